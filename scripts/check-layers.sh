#!/usr/bin/env bash
# The application's folders are stacked in layers (scripts/layers.txt, lowest first). A file
# may include headers of its own layer's group and of lower layers; an include that points up,
# or across to another group of the same layer, is printed, and the check fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files -co --exclude-standard 'src/*.h' 'src/*.cpp')
# shellcheck disable=SC2086
grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files | awk -v rules=scripts/layers.txt -v files="$files" '
    BEGIN {
        split(files, list, /\n/); for (i in list) present[list[i]] = 1
        while ((getline line < rules) > 0) {
            if (line ~ /^[[:space:]]*(#|$)/) continue
            split(line, f, /[[:space:]]+/)
            glob = f[3]; gsub(/\./, "\\.", glob); gsub(/\*/, ".*", glob)
            n++; re[n] = "^" glob "$"; layer[n] = f[1]; group[n] = f[2]
        }
    }
    function rank(path,   i) {
        for (i = 1; i <= n; i++) if (path ~ re[i]) { g = group[i]; return layer[i] }
        g = ""; return 0
    }
    {
        split($0, loc, ":"); file = loc[1]
        target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
        if (!(("src/" target) in present)) next   # a library header
        from = rank(file); from_group = g
        to = rank("src/" target); to_group = g
        if (from == 0) { print file ": no layer in " rules; bad++; next }
        if (to > from || (to == from && to_group != from_group)) {
            printf "%s:%s: %s (%s, layer %d) includes %s (%s, layer %d)\n", file, loc[2], file, from_group, from, target, to_group, to
            bad++
        }
    }
    END { if (bad) { printf "%d includes point up or across\n", bad; exit 1 } }'

#!/usr/bin/env bash
# The application's folders are stacked in layers (scripts/layers.txt, lowest first). A file
# may include headers of its own layer's group and of lower layers, and no file reaches into a
# folder whose layer stands above the file's own; every folder of src/ has a folder rule, and a
# rule that names files has a comment above it that says why. The layers of a top folder of src/
# follow one another with no other folder's layer between them: else each of the two folders
# would stand both above and below the other, and neither could be read or moved without the
# other. A file of src/ or libs/ declares its code in its folder's namespace, the folder's path
# below src/ or libs/ with "::" between the names (src/engine/core/ is engine::core), so that a
# qualified name says where its code lives; it opens another folder's namespace only to
# forward-declare types, so as to name them without including their headers, and std only to
# specialise its templates. What breaks one of these is printed, and the check fails. README.md's
# layer list, between its two layer markers, is written from the same rules: the check fails
# when it differs.
#   check-layers.sh                 the check
#   check-layers.sh --readme        prints the README's layer list
#   check-layers.sh --write-readme  rewrites the list in README.md
set -euo pipefail
cd "$(dirname "$0")/.."
rules=scripts/layers.txt
readme=README.md
begin='<!-- layers: scripts/check-layers.sh --readme -->'
end='<!-- /layers -->'

# Reads the rules into re[], layer[], group[], pattern[] and folder[] (a "src/x/*" rule) and
# notes in unexplained[] the line of each rule naming files that has no comment above it (a run
# of such rules may share one comment). rank(path) and folder_rank(dir) give the layer of the
# first rule (of any rule, of folder rules) that matches, with its group in g.
read_rules='
    function read_rules(   line, f, glob, explained, number) {
        while ((getline line < rules) > 0) {
            number++
            if (line ~ /^[[:space:]]*#/) { explained = 1; continue }
            if (line ~ /^[[:space:]]*$/) { explained = 0; continue }
            split(line, f, /[[:space:]]+/)
            glob = f[3]; gsub(/\./, "\\.", glob); gsub(/\*/, ".*", glob)
            n++; re[n] = "^" glob "$"; layer[n] = f[1]; group[n] = f[2]; pattern[n] = f[3]
            folder[n] = f[3] ~ /\/\*$/
            if (folder[n]) explained = 0
            else if (!explained) unexplained[n] = number
        }
    }
    function rank(path,   i) {
        for (i = 1; i <= n; i++) if (path ~ re[i]) { g = group[i]; return layer[i] }
        g = ""; return 0
    }
    function folder_rank(dir,   i) {
        for (i = 1; i <= n; i++) if (folder[i] && (dir "/") ~ re[i]) { g = group[i]; return layer[i] }
        g = ""; return 0
    }
    function dir_of(path) { sub(/\/[^\/]*$/, "", path); return path }
'

# One table row per layer: its groups, each with its folders and then the files rules name.
layer_list() {
    awk -v rules="$rules" "$read_rules"'
        BEGIN {
            read_rules()
            print "| Layer | Groups and their folders |"
            print "|------:|--------------------------|"
            for (i = 1; i <= n; i++) {
                if (layer[i] + 0 > top) top = layer[i] + 0
                key = layer[i] SUBSEP group[i]
                if (!(key in places)) { groups[layer[i]] = groups[layer[i]] (groups[layer[i]] == "" ? "" : SUBSEP) group[i]; places[key] = "" }
                if (folder[i]) { place = pattern[i]; sub(/\*$/, "", place); folders[key] = folders[key] ", `" place "`" }
                else files[key] = files[key] ", `" pattern[i] "`"
            }
            for (l = 1; l <= top; l++) {
                if (!(l in groups)) continue
                split(groups[l], names, SUBSEP); row = ""
                for (k = 1; k in names; k++) {
                    key = l SUBSEP names[k]
                    row = row (k > 1 ? "; " : "") names[k] ": " substr(folders[key] files[key], 3)
                }
                printf "| %d | %s |\n", l, row
            }
        }'
}

# README.md with the lines between the two markers replaced by the file in $1.
readme_with() {
    awk -v begin="$begin" -v end="$end" -v list="$1" '
        $0 == end { skipping = 0 }
        !skipping { print }
        $0 == begin { while ((getline line < list) > 0) print line; skipping = 1 }' "$readme"
}

case "${1:-}" in
    --readme) layer_list; exit 0 ;;
    --write-readme)
        grep -Fxq "$begin" "$readme" || { echo "$readme has no line $begin" >&2; exit 1; }
        list=$(mktemp); layer_list > "$list"
        readme_with "$list" > "$readme.new" && mv "$readme.new" "$readme"; rm -f "$list"
        exit 0 ;;
    "") ;;
    *) echo "usage: $0 [--readme | --write-readme]" >&2; exit 2 ;;
esac

failed=0
files=$(git ls-files -co --exclude-standard 'src/*.h' 'src/*.cpp')
# shellcheck disable=SC2086
grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files | awk -v rules="$rules" -v files="$files" "$read_rules"'
    BEGIN {
        read_rules()
        for (i = 1; i <= n; i++)
            if (i in unexplained) { printf "%s:%d: %s names files without a comment above it that says why\n", rules, unexplained[i], pattern[i]; bad++ }
        # Only folder rules place a top folder: a rule that names files is an exception its
        # comment explains.
        for (i = 1; i <= n; i++) {
            if (!folder[i] || !match(pattern[i], /^src\/[^\/]+\//)) continue
            top = substr(pattern[i], 1, RLENGTH); l = layer[i] + 0
            if (!(top in low)) { tops[++ntops] = top; low[top] = high[top] = l }
            if (l < low[top]) low[top] = l
            if (l > high[top]) high[top] = l
            if (!((top, l) in holds)) holders[l] = holders[l] ", " top
            holds[top, l] = 1
        }
        for (k = 1; k <= ntops; k++) {
            top = tops[k]; held = ""; others = ""
            for (l = low[top]; l <= high[top]; l++)
                if ((top, l) in holds) held = held ", " l
                else if (l in holders) others = others "; " l " is in " substr(holders[l], 3)
            if (others != "") { printf "%s: holds layers %s, not one run (%s)\n", top, substr(held, 3), substr(others, 3); bad++ }
        }
        split(files, list, /\n/)
        for (i in list) {
            present[list[i]] = 1
            dir = dir_of(list[i])
            if (!(dir in seen) && folder_rank(dir) == 0) { print dir "/: no folder rule in " rules; bad++ }
            seen[dir] = 1
        }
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
            bad++; next
        }
        # A file that a rule names lower than its folder would let the folders of the layers
        # between include its folder.
        dir = dir_of("src/" target)
        if (dir == dir_of(file)) next
        to = folder_rank(dir); to_group = g
        if (to > from || (to == from && to_group != from_group)) {
            printf "%s:%s: %s (%s, layer %d) includes %s from %s/ (%s, layer %d)\n", file, loc[2], file, from_group, from, target, dir, to_group, to
            bad++
        }
    }
    END { if (bad) { printf "%d faults in the layers\n", bad; exit 1 } }' || failed=1

# Comments, literals and preprocessor lines may hold any text, so they are blanked out first. A
# namespace inside a file's own namespace block is a helper of the file and may be called anything.
sources=$(git ls-files -co --exclude-standard 'src/*/*.h' 'src/*/*.cpp' 'libs/*/*.h' 'libs/*/*.cpp')
# shellcheck disable=SC2086
awk '
    # The code of a line outside comments and literals, carrying an open /* comment or raw
    # string (raw holds the text that closes it) on to the next line.
    function code_of(s,   out, pre, c, rest, i) {
        out = ""
        while (s != "") {
            if (comment) {
                if (!(i = index(s, "*/"))) return out
                s = substr(s, i + 2); comment = 0; out = out " "; continue
            }
            if (raw != "") {
                if (!(i = index(s, raw))) return out
                s = substr(s, i + length(raw)); raw = ""; out = out "\"\""; continue
            }
            if (!match(s, /\/[\/*]|["\x27]/)) return out s
            pre = substr(s, 1, RSTART - 1); c = substr(s, RSTART, 1); rest = substr(s, RSTART)
            out = out pre
            if (rest ~ /^\/\//) return out
            if (rest ~ /^\/\*/) { comment = 1; s = substr(rest, 3); continue }
            if (c == "\"" && pre ~ /(^|[^A-Za-z0-9_])(u8|[uUL])?R$/ && match(rest, /^"[^ ()\\]*\(/)) {
                raw = ")" substr(rest, 2, RLENGTH - 2) "\""; s = substr(rest, RLENGTH + 1); continue
            }
            # In a number, a quote only separates digits.
            if (c != "\"" && match(pre, /[A-Za-z0-9_.]+$/) && substr(pre, RSTART, 1) ~ /[0-9]/) { out = out c; s = substr(rest, 2); continue }
            if (c == "\"" ? !match(rest, /^"([^"\\]|\\.)*"/) : !match(rest, /^\x27([^\x27\\]|\\.)*\x27/)) return out
            out = out c c; s = substr(rest, RLENGTH + 1)
        }
        return out
    }
    # Whether a block of another folder only forward-declares its types, which a header does to
    # name them without including them.
    function forward_only(body,   name) {
        name = "[[:space:]]+[A-Za-z_][A-Za-z_0-9]*[[:space:]]*"
        gsub("template[[:space:]]*<[^;{}]*>[[:space:]]*(class|struct|union)" name ";", " ", body)
        gsub("(class|struct|union|enum([[:space:]]+(class|struct))?)" name "(:[^;{}]*)?;", " ", body)
        while (gsub("namespace[[:space:]]+[A-Za-z_][A-Za-z_0-9:]*[[:space:]]*[{][[:space:]]*[}]", " ", body)) ;
        return body !~ /[^[:space:]]/
    }
    FNR == 1 {
        want = FILENAME; sub(/^[^\/]*\//, "", want); sub(/\/[^\/]*$/, "", want); gsub(/\//, "::", want)
        depth = 0; comment = 0; raw = ""; directive = 0; header = 0; foreign = 0
    }
    {
        starts_directive = !comment && raw == "" && !directive && /^[[:space:]]*#/
        s = code_of($0)
        if (directive || starts_directive) { directive = /\\$/; next }
        if (foreign) body = body " " s
        while (match(s, /[A-Za-z_][A-Za-z_0-9]*|::|[{};=]/)) {
            t = substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
            if (header) {
                if (t == "{") {
                    header = 0; depth = 1
                    foreign = !(name == "" || name == "std" || name == want || index(name, want "::") == 1)
                    body = s
                } else if (t == "=" || t == ";") header = 0
                else if (t != "inline") name = name t
            } else if (t == "namespace" && depth == 0) { header = 1; name = ""; line = FNR }
            else if (t == "{") depth++
            else if (t == "}" && --depth == 0 && foreign) {
                if (!forward_only(substr(body, 1, length(body) - length(s) - 1))) {
                    printf "%s:%d: declares namespace %s, not its folder\x27s %s\n", FILENAME, line, name, want
                    bad++
                }
                foreign = 0
            }
        }
    }
    END { if (bad) { printf "%d faults in the namespaces\n", bad; exit 1 } }' $sources || failed=1

if grep -Fxq "$begin" "$readme"; then
    list=$(mktemp)
    layer_list > "$list"
    if ! readme_with "$list" | cmp -s - "$readme"; then
        echo "$readme: the layer list differs from $rules; run scripts/check-layers.sh --write-readme to rewrite it (--readme prints it)"
        failed=1
    fi
    rm -f "$list"
fi
exit $failed

#!/usr/bin/env bash
# build-cost.sh - where a build's time went, read from Ninja's own log.
#
#   bash scripts/build-cost.sh [LOG] [--top N]
#   bash scripts/build-cost.sh --compare BEFORE_LOG [LOG]
#
#   LOG         a .ninja_log (default: build/.ninja_log of this tree)
#   --top N     how many of the slowest steps to list (default 25)
#   --compare   task-seconds per folder of BEFORE_LOG beside LOG's, with the ratio
#
# Task-seconds add up every step's own time, so they stay comparable between machines with
# different core counts: a cold build on N idle cores takes at least task-seconds / N. Step
# times grow when other processes share the cores, so compare logs made under the same load.
#
# A step belongs to the folder of its source (objects) or of its output (links, archives),
# cut to two levels (src/engine, tests/world, libs/rune; the benchmarks together as bench);
# steps of a target that CMake puts at the top of the build tree (Dear ImGui's core) are named
# after the target. Only the newest entry of each output counts, so a log of several
# incremental builds shows the last cost of every step.
set -euo pipefail

log="$(dirname "$0")/../build/.ninja_log"
before=""
top=25
while [ $# -gt 0 ]; do
  case "$1" in
    --top) top=${2:?--top needs a number}; shift 2 ;;
    --compare) before=${2:?--compare needs the log to compare with}; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "build-cost: unknown option: $1" >&2; exit 2 ;;
    *) log=$1; shift ;;
  esac
done
for f in "$log" ${before:+"$before"}; do
  [ -f "$f" ] || { echo "build-cost: no Ninja log at $f (build first)" >&2; exit 1; }
done

# Prints one line per step of a log: seconds, kind (compile/link/other), folder, output.
steps() {
  awk -F'\t' '
    /^#/ { next }
    { last[$4] = $0 }
    END {
      for (out in last) {
        split(last[out], f, "\t")
        # One edge with several outputs is logged once per output; count it once.
        edge = f[1] SUBSEP f[2] SUBSEP f[5]
        if (edge in seen) continue
        seen[edge] = 1
        secs = (f[2] - f[1]) / 1000
        path = out
        sub("^" ENVIRON["BUILD_ABS"] "/", "", path)
        kind = "other"
        if (path ~ /\.(o|obj)$/) kind = "compile"
        else if (path ~ /\.(a|so)$/ || path !~ /\.[A-Za-z0-9_]+$/ && path !~ /CMakeFiles/) kind = "link"
        folder = path
        if (match(path, /CMakeFiles\/[^\/]+\.dir\//)) {
          bin = substr(path, 1, RSTART - 1)
          target = substr(path, RSTART + 11, RLENGTH - 11 - 5)
          rel = substr(path, RSTART + RLENGTH)
          if (bin == "") folder = target
          else if (rel ~ /^(__\/|usr\/)/ || rel !~ /\//) folder = bin
          else folder = bin rel
        } else if (path ~ /^(\/|CMakeFiles\/)/) {
          folder = "cmake"
        }
        sub(/\/[^\/]*$/, "", folder)
        if (folder == path) folder = "(top)"
        n = split(folder, parts, "/")
        folder = parts[1] (n > 1 && parts[1] != "bench" ? "/" parts[2] : "")
        printf "%.3f\t%s\t%s\t%s\n", secs, kind, folder, path
      }
    }' "$1"
}

# Task-seconds per folder: folder, steps, seconds.
per_folder() {
  steps "$1" | awk -F'\t' '{ n[$3]++; s[$3] += $1 } END { for (d in n) printf "%s\t%d\t%.1f\n", d, n[d], s[d] }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
folder_of_log() { (cd "$(dirname "$1")" && pwd); }

if [ -n "$before" ]; then
  BUILD_ABS=$(folder_of_log "$before") per_folder "$before" | sort > "$tmp/before"
  BUILD_ABS=$(folder_of_log "$log") per_folder "$log" | sort > "$tmp/after"
  join -t $'\t' -a 1 -a 2 -e 0 -o 0,1.3,2.3 "$tmp/before" "$tmp/after" \
    | sort -t $'\t' -k2,2nr \
    | awk -F'\t' '
        BEGIN { printf "%-24s %10s %10s %7s\n", "folder", "before s", "after s", "after/before" }
        { b += $2; a += $3
          printf "%-24s %10.0f %10.0f %7s\n", $1, $2, $3, ($2 > 0 ? sprintf("%.0f%%", 100 * $3 / $2) : "-") }
        END { printf "%-24s %10.0f %10.0f %7.0f%%\n", "total", b, a, (b > 0 ? 100 * a / b : 0) }'
  exit 0
fi

BUILD_ABS=$(folder_of_log "$log") steps "$log" > "$tmp/steps"

awk -F'\t' '
  { n++; s += $1; k[$2] += $1; c[$2]++ }
  END {
    printf "%d steps, %.0f task-seconds (compile %.0f in %d, link %.0f in %d, other %.0f in %d)\n",
           n, s, k["compile"], c["compile"], k["link"], c["link"], k["other"], c["other"]
    printf "at least %.0f min on 2 idle cores, %.0f min on 8\n", s / 120, s / 480
  }' "$tmp/steps"

echo
printf '%-24s %6s %10s %6s   %s\n' folder steps task-s share "slowest step"
awk -F'\t' '
  { n[$3]++; s[$3] += $1; t += $1; if ($1 > m[$3]) { m[$3] = $1; w[$3] = $4 } }
  END { for (d in n) printf "%s\t%d\t%.1f\t%.1f\t%.0f s %s\n", d, n[d], s[d], 100 * s[d] / t, m[d], w[d] }' \
  "$tmp/steps" | sort -t $'\t' -k3,3nr \
  | awk -F'\t' '{ printf "%-24s %6d %10.0f %5.1f%%   %s\n", $1, $2, $3, $4, $5 }'

echo
echo "slowest $top steps (seconds):"
sort -t $'\t' -k1,1nr "$tmp/steps" | head -n "$top" | awk -F'\t' '{ printf "%8.1f  %s\n", $1, $4 }'

#!/usr/bin/env bash
# Each program of scripts/ once per engine, each in a process of its own: CPU time (user +
# system) and peak resident memory, as `rune run` runs a mod's script (under its 1 GiB limit,
# with the collector's passes) beside Lua 5.4 and LuaJIT 2.1's interpreter (`luajit -joff`).
# Memory "beyond start-up" takes off each engine's empty program. Checksums must agree.
# usage: bench/rune_vm/per_process.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
rune="${1:-$here/../../build}/libs/rune/rune"
scripts="$here/scripts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
have_luajit=$(command -v luajit >/dev/null && echo 1 || echo 0)

programs=(
  "fib 30 fib(30)" "sieve 2000000 sieve to 2M" "strings 200000 string building 200k"
  "fields 1000000 struct field updates 1M" "calls 1000000 closure + method calls 1M"
  "vec_sort 200000 Vec push + sort 200k" "nbody 20000 n-body Objects 20k steps"
  "nbody_struct 20000 n-body structs 20k steps" "methods 1000000 struct methods 1M"
  "objects 200000 Object literals 200k" "words 700000 split + count words 700k"
  "sort_structs 200000 sort_by structs 200k x2" "interp 1000000 enum match loop 1M"
  "grid_path 300 grid search 300x300" "parse_exprs 200000 tokenize + parse 200k"
  "list_drop 50000 linked list 50k x20 dropped" "list_unlink 50000 linked list 50k x20 unlinked"
  "map_churn 40000 HashMap insert/remove/iterate 40k x5"
)

# Runs a command; prints "cpu_seconds peak_kib output" (bash's own timing, to the millisecond).
measure() {
  local out cpu kib
  TIMEFORMAT="%3U %3S"
  { time out=$(/usr/bin/time -f "%M" -o "$work/kib" "$@") ; } 2> "$work/cpu"
  read -r user sys < "$work/cpu"
  read -r kib < "$work/kib"
  echo "$(echo "$user + $sys" | bc) $kib $out"
}

echo 'pub fn main() { }' > "$work/empty.rn"
# The first process to take tens of MB after the machine has been idle pays the kernel's
# reclaim of those pages in system time (a quarter of a second for the sieve's 32 MB, whichever
# engine comes first), so one throwaway run takes them before anything is measured.
lua5.4 -e 'local t = {} for i = 1, 4000000 do t[i] = i end'
read -r _ rune0 _ <<< "$(measure "$rune" run "$work/empty.rn")"
read -r _ lua0 _ <<< "$(measure lua5.4 -e '')"
jit0=0
[ "$have_luajit" = 1 ] && read -r _ jit0 _ <<< "$(measure luajit -joff -e '')"
printf "empty program: Rune %.1f MB, Lua 5.4 %.1f MB, LuaJIT %.1f MB\n\n" \
  "$(echo "$rune0 / 1024" | bc -l)" "$(echo "$lua0 / 1024" | bc -l)" "$(echo "$jit0 / 1024" | bc -l)"
echo "| Program | Rune s | Lua 5.4 s | LuaJIT -joff s | Rune/Lua | Rune/LuaJIT | Rune MB | Lua MB | LuaJIT MB | beyond start-up, Rune / Lua MB | Rune/Lua |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for entry in "${programs[@]}"; do
  read -r name size label <<< "$entry"
  { cat "$scripts/programs.rn"; echo "pub fn main() { println!(\"{}\", $name($size)); }"; } > "$work/$name.rn"
  read -r rt rk rout <<< "$(measure "$rune" run "$work/$name.rn")"
  read -r lt lk lout <<< "$(measure lua5.4 -e "local P = dofile('$scripts/programs.lua'); print(P.$name($size))")"
  jt=0 jk=0 jout=$lout
  [ "$have_luajit" = 1 ] && read -r jt jk jout <<< "$(measure luajit -joff "$here/luajit_programs.lua" "$scripts/programs.lua" "$name" "$size")"
  if [ "$rout" != "$lout" ] || [ "$jout" != "$lout" ]; then
    echo "$label: checksums differ: rune $rout, lua $lout, luajit $jout" >&2
    exit 1
  fi
  ratio() { if [ "$(echo "$2 > 0" | bc)" = 1 ]; then printf "%.2fx" "$(echo "$1 / $2" | bc -l)"; else echo "-"; fi; }
  mb() { printf "%.1f" "$(echo "$1 / 1024" | bc -l)"; }
  rb=$((rk > rune0 ? rk - rune0 : 0)) lb=$((lk > lua0 ? lk - lua0 : 0))
  # Below a megabyte beyond start-up either way, the ratio is the allocators' noise.
  mem_ratio="-"
  [ "$lb" -ge 1024 ] && mem_ratio=$(ratio "$rb" "$lb")
  printf "| %s | %.3f | %.3f | %.3f | %s | %s | %s | %s | %s | %s / %s | %s |\n" "$label" "$rt" "$lt" "$jt" \
    "$(ratio "$rt" "$lt")" "$(ratio "$rt" "$jt")" "$(mb "$rk")" "$(mb "$lk")" "$(mb "$jk")" "$(mb "$rb")" "$(mb "$lb")" \
    "$mem_ratio"
done

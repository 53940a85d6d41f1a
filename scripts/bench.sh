#!/usr/bin/env bash
# Builds, then runs every benchmark program in full under the headless display and prints
# their figures. Arguments go to each program (for example --benchmark_filter=Rune).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
status=0
for program in $(find build/bench -mindepth 2 -maxdepth 2 -type f -executable -name '*_bench' | sort); do
    echo "== ${program#build/bench/}"
    tests/with-xvfb.sh "$program" "$@" || status=1
done
exit $status

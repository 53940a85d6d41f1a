#!/usr/bin/env bash
# Host code (the app in src/ and the mod runtime) reaches the script engine only through its
# public embedding headers (module.h, bind.h, native.h, vm.h, value_helpers.h, ...), so the
# engine's heap layouts (objects.h) and standard library internals (stdlib/) can change
# without touching the app. Prints each offending include and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
if found=$(grep -rnE '#[[:space:]]*include[[:space:]]*[<"]rune/(objects\.h|stdlib/)' src libs/mod_runtime); then
    echo "engine internals included by host code (use rune/value_helpers.h, rune/bind.h, rune/module.h):"
    echo "$found"
    exit 1
fi

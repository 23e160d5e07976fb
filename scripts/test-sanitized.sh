#!/usr/bin/env bash
# Builds every target with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer into a
# folder of its own (default build-sanitized/) and runs the tests there through scripts/test.sh.
# Arguments go to ctest as in test.sh (for example -R 'tst_mail'). Any report fails its test: ASan
# and UBSan stop the program at the first one, LSan fails it at exit. The leaks suppressed, and
# why, are listed in scripts/sanitizers/lsan.supp; the tests that host the browser engine go
# without the new/delete size check (tests/CMakeLists.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVELO_BUILD:-$root/build-sanitized}"
export TARVELO_BUILD="$build"

# build.sh configures only a folder that has never been configured; switch the option on here.
grep -qs '^TARVELO_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" \
  || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELO_SANITIZE=ON >/dev/null

# The build runs tools it has just made (the help file's writer), so these hold for it as well.
# Options already in the environment come last and win (fast_unwind_on_malloc=0 gives whole
# stacks through libraries built without frame pointers).
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

exec "$root/scripts/test.sh" "$@"

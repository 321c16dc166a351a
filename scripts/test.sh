#!/usr/bin/env bash
# Installs what is missing, builds the program and runs every test headless; builds it again with
# link-time checks of the one-definition rule; then builds and runs the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and, where clang and its libFuzzer are
# installed, builds the fuzz target of the sheet builder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/packages.sh"

# Whether clang can build a libFuzzer program here.
have_libfuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local probe ok=0
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
    clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || ok=1
    rm -rf "$probe"
    return $ok
}

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_into build
# The browser edition, which the browser tests load in headless Chromium.
"$ROOT/scripts/web.sh" --build
# Tests run on Qt's offscreen platform; a private session bus keeps Qt's accessibility bridge
# from starting stray bus daemons.
unset PRINTER LPDEST
export QT_QPA_PLATFORM=offscreen
# Folders of this run's own, removed at its end.
SCRATCH=()
trap 'rm -rf "${SCRATCH[@]}"' EXIT
# Qt wants a private runtime folder; CI as root has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    SCRATCH+=("$XDG_RUNTIME_DIR")
fi
dbus-run-session -- ctest --test-dir "$ROOT/build" --output-on-failure -j"$(nproc)"

# The whole program built once more as one optimised unit per program: a name defined twice in
# different ways anywhere in the project fails this build (the one-definition rule), and the plain
# code's tests run again under the optimiser that sees across files.
ODR="-flto=auto -Wodr -Werror=odr"
build_into build-odr -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$ODR" -DCMAKE_EXE_LINKER_FLAGS="$ODR" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ODR" -DCMAKE_MODULE_LINKER_FLAGS="$ODR"
ctest --test-dir "$ROOT/build-odr" --output-on-failure -j"$(nproc)" \
    -R '^(TestDice|TestSkills|TestCareer|TestBenefits|TestReplayCode|TestCharacterSheet|TestCharacterJson|TestFormModel|TestFormReplay|TestBatchPlayer|TestBatchProgram|TestBatchJson|TestBatchStats|TestBatchReplay|Fuzz.*)$'

# The same suite under the sanitizers, in a folder of its own. Any report fails its test: an
# address error stops the program, undefined behaviour aborts rather than being told and passed
# over, and a leak fails the program at its exit. Qt and the system libraries are not built with
# the sanitizers; the reports of theirs that are no fault are suppressed in asan.supp and
# lsan.supp, each with why.
SANITIZE="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
build_into build-asan -DCMAKE_CXX_FLAGS="$SANITIZE" -DCMAKE_EXE_LINKER_FLAGS="$SANITIZE" \
    -DCMAKE_SHARED_LINKER_FLAGS="$SANITIZE" -DCMAKE_MODULE_LINKER_FLAGS="$SANITIZE"
# Tests run some children as another user (saves as nobody), and the checkout may lie in a folder
# only its owner may enter (root's home is 0700): the children read the suppressions from copies
# that anyone may read.
SHARED=$(mktemp -d)
SCRATCH+=("$SHARED")
install -m 0644 "$ROOT/scripts/asan.supp" "$ROOT/scripts/lsan.supp" "$SHARED/"
chmod 0755 "$SHARED"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:suppressions=$SHARED/asan.supp \
    LSAN_OPTIONS=suppressions=$SHARED/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    dbus-run-session -- ctest --test-dir "$ROOT/build-asan" --output-on-failure -j"$(nproc)" \
        -E '^TestForm1Access$'
# TestForm1Access is left out above: under the sanitizers the screen reader it drives does not
# come up in its minute (the window's code it runs is in the other window tests there).

# The fuzz target, with clang's libFuzzer; its saved inputs also run as a test in both builds
# above, so without clang only the open-ended search is missing.
if have_libfuzzer; then
    cmake -S "$ROOT" -B "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DBUILD_TESTING=OFF
    cmake --build "$ROOT/build-fuzz" -j"$(nproc)" --target FuzzSheet FuzzPaper
    # Runs the saved inputs once through the fuzzers' own builds.
    "$ROOT/build-fuzz/bin/FuzzSheet" -runs=0 "$ROOT/fuzz/corpus"
    LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0 \
        "$ROOT/build-fuzz/bin/FuzzPaper" -runs=0 "$ROOT/fuzz/paper-corpus"
else
    echo "clang with libFuzzer is not installed: the fuzz target is not built."
fi

#!/usr/bin/env bash
# Builds, then runs every test with the Vulkan validation layer on.
# --sanitize: the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/; any sanitizer report fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "")
    bash scripts/build.sh
    BUILD_DIR=build
    ;;
  --sanitize)
    bash scripts/install-deps.sh
    BUILD_DIR=build-sanitize
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON > /dev/null
    cmake --build "$BUILD_DIR"
    # A failed allocation comes back as null, so the program's own out-of-memory handling is what runs.
    # Reports exit with 66, which no program here uses, so a report in a velmora run that a test
    # expects to fail with 1 still fails the test.
    export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:strict_string_checks=1:exitcode=66"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=66"
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize]" >&2
    exit 2
    ;;
esac

export VELMORA_VULKAN_VALIDATION=1
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600

#!/usr/bin/env bash
# Fuzzes the host's PNG, Radiance HDR and raw-frame readers with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer: scripts/fuzz.sh [SECONDS] (default 60). Builds with clang into
# build-fuzz; libFuzzer leaves any failing input there (crash-*, timeout-*, oom-*), and
# build-fuzz/bin/ReaderFuzz FILE replays one.
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION="${1:-60}"
bash scripts/install-deps.sh --fuzz
SANITIZERS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_LIBFUZZER=ON -DCMAKE_C_FLAGS="$SANITIZERS" -DCMAKE_CXX_FLAGS="$SANITIZERS -fsanitize=fuzzer-no-link" > /dev/null
cmake --build build-fuzz --target ReaderFuzz ReaderLibFuzzer
cd build-fuzz
bin/ReaderFuzz --write-seeds fuzz-corpus
bin/ReaderLibFuzzer -max_total_time="$DURATION" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 fuzz-corpus

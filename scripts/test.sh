#!/usr/bin/env bash
# Builds, then runs every test with the Vulkan validation layer on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export VELMORA_VULKAN_VALIDATION=1
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600

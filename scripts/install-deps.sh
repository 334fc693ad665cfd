#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with (with --fuzz, also those of
# scripts/fuzz.sh); does nothing when they are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers
  libshaderc-dev glslang-dev spirv-tools libspirv-cross-c-shared-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libspng-dev zlib1g-dev libpng-dev
  time
)
# scripts/fuzz.sh builds with clang and its sanitizer and fuzzer runtimes.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

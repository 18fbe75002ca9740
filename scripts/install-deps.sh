#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need, and any named as arguments,
# when any is missing.
set -euo pipefail
packages=(
  "$@"
  cmake ninja-build g++ pkg-config binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev libfmt-dev libpolyclipping-dev libgmp-dev libxxhash-dev
  libfast-float-dev libminizip-dev zlib1g-dev libexpat1-dev libolecf-dev libbfio-dev
  libxlsxwriter-dev
  libreoffice-calc-nogui python3-openpyxl
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

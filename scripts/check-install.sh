#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, then builds the example host against the
# installed copy twice (through find_package and through pkg-config) and runs both.
#   scripts/check-install.sh <build-dir>
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix"
libdir=$(dirname "$(find "$prefix" -name 'libvelmo_core.so.*.*.*' -print -quit)")
test -L "$libdir/libvelmo_core.so"
test -L "$libdir/libvelmo_core.so.0"

cmake -S examples/consumer -B "$prefix/consumer-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$prefix/consumer-cmake"
hosts=("$prefix/consumer-cmake/velmo_example_host")

cc -std=c11 -Wall -Wextra -Werror -DVELMO_EXAMPLE_LINKED examples/example_host.c \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs velmo_core) \
  -Wl,-rpath,"$libdir" -o "$prefix/pkg-config-host"
hosts+=("$prefix/pkg-config-host")

for host in "${hosts[@]}"; do
  # Each must load the installed copy, not the build tree's.
  ldd "$host" | grep -F "$libdir/libvelmo_core.so.0" >/dev/null
  "$host" unused examples/requests >/dev/null
done
echo "installed copy: find_package and pkg-config consumers built and ran"

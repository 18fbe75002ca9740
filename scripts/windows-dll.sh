#!/usr/bin/env bash
# Cross-builds velmo_core.dll with MinGW-w64 and runs every test under Wine:
#   scripts/windows-dll.sh [build-dir] [extra cmake arguments]
# Run as root on Debian: it installs the cross compiler and Wine, and fetches the Debian source
# packages of the dependencies that Debian does not build for MinGW. Those are built once per
# build folder into a private prefix inside it; nothing fetched lands in the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
wine=/usr/lib/wine/wine64
jobs=${VELMO_JOBS:-4}
# Root fetches the sources itself, into a build folder the sandbox user may not reach.
apt_options=(-qq -o DPkg::Lock::Timeout=600 -o APT::Sandbox::User=root)

install_tools() {
  local packages=(
    cmake ninja-build dpkg-dev make m4
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 libz-mingw-w64-dev
    rapidjson-dev libxxhash-dev libfast-float-dev libgtest-dev libgmock-dev
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update "${apt_options[@]}"
    apt-get install -y "${apt_options[@]}" --no-install-recommends "${missing[@]}"
  fi
  # Source packages need deb-src entries for the suites the machine already uses.
  if ! apt-get source --print-uris -qq zlib > /dev/null 2>&1; then
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        > /etc/apt/sources.list.d/velmo-deb-src.sources
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
        > /etc/apt/sources.list.d/velmo-deb-src.list
    fi
    apt-get update "${apt_options[@]}"
  fi
}

# Runs a build step with its output in deps/build/NAME.log, shown when the step fails.
logged() {
  local name=$1
  shift
  if ! "$@" >> "$deps/build/$name.log" 2>&1; then
    tail -n 30 "$deps/build/$name.log" >&2
    echo "building $name for Windows failed; its log: $deps/build/$name.log" >&2
    exit 1
  fi
}

# Dependency builds use the same toolchain; they are static and need no emulator.
dep_cmake() {
  local name=$1 dir=$2
  shift 2
  logged "$name" cmake -S "$dir" -B "$deps/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMO_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@"
  logged "$name" cmake --build "$deps/build/$name" --parallel "$jobs" --target install
}

# An autotools package, configured out of its source tree unless DEP_IN_TREE is set (libyal's
# packages find their bundled libraries' headers only from inside it).
dep_configure() {
  local name=$1 dir=$2 where=$deps/build/$1
  shift 2
  [[ -z ${DEP_IN_TREE:-} ]] || where=$dir
  mkdir -p "$where"
  (cd "$where" &&
   logged "$name" "$dir/configure" --host=$triple --prefix="$prefix" --disable-shared \
     --enable-static --with-pic CC=$triple-gcc-posix CXX=$triple-g++-posix "$@" &&
   logged "$name" make -j"$jobs" &&
   logged "$name" make install)
}

# The source of a Debian package, unpacked under deps/src: the current version first, else the
# one in the release's main suite (the security suite's sources are not reachable everywhere).
fetch_source() {
  local package=$1 codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  (cd "$deps/src" && { apt-get source "${apt_options[@]}" "$package" > /dev/null 2>&1 ||
                       apt-get source "${apt_options[@]}" "$package/$codename" > /dev/null; })
  find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1
}

# Everything the DLL, the tests and the benchmarks link, built once per build folder.
build_dependencies() {
  rm -rf "$deps"
  mkdir -p "$deps/src" "$deps/build" "$prefix/include" "$prefix/lib/pkgconfig"
  local dir

  # zlib as Debian builds it for MinGW, its static library alone, so that nothing links the DLL.
  cp /usr/$triple/include/{zlib,zconf}.h "$prefix/include/"
  cp /usr/$triple/lib/libz.a "$prefix/lib/"

  # Header-only libraries as Debian ships them.
  cp -r /usr/include/rapidjson "$prefix/include/"
  cp /usr/include/xxhash.h "$prefix/include/"
  cp -r /usr/include/fast_float "$prefix/include/"

  dir=$(fetch_source fmtlib)
  dep_cmake fmt "$dir" -DFMT_DOC=OFF -DFMT_TEST=OFF

  dir=$(fetch_source expat)
  # Debian's patches test XML_DTD for 1, as its configure script defines it; CMake's header
  # template defines it empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$dir/expat/expat_config.h.cmake"
  dep_cmake expat "$dir/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_FUZZERS=OFF

  # Clipper and zlib's minizip have no build of their own worth configuring: a few sources.
  dir=$(fetch_source libpolyclipping)
  mkdir -p "$prefix/include/polyclipping" "$deps/build/polyclipping"
  cp "$dir/cpp/clipper.hpp" "$prefix/include/polyclipping/"
  $triple-g++-posix -O2 -c "$dir/cpp/clipper.cpp" -o "$deps/build/polyclipping/clipper.o"
  $triple-ar rcs "$prefix/lib/libpolyclipping.a" "$deps/build/polyclipping/clipper.o"
  write_pc polyclipping "-lpolyclipping" "-I\${includedir}/polyclipping"

  dir=$(fetch_source zlib)
  mkdir -p "$prefix/include/minizip" "$deps/build/minizip"
  cp "$dir"/contrib/minizip/{ioapi,unzip,zip,crypt}.h "$prefix/include/minizip/"
  for f in ioapi unzip zip; do
    $triple-gcc-posix -O2 -c "$dir/contrib/minizip/$f.c" -o "$deps/build/minizip/$f.o"
  done
  $triple-ar rcs "$prefix/lib/libminizip.a" "$deps/build/minizip"/*.o
  write_pc minizip "-lminizip -lz" "-I\${includedir}/minizip"

  dir=$(fetch_source gmp)
  # Debian's source leaves the manual out; its folder still takes part in the build.
  [[ -f $dir/doc/Makefile.in ]] ||
    { mkdir -p "$dir/doc" && printf 'all install clean distclean check:\n' > "$dir/doc/Makefile.in"; }
  dep_configure gmp "$dir" --enable-cxx

  dir=$(fetch_source libxlsxwriter)
  # On the minizip above, as Debian builds it, rather than its own copy.
  dep_cmake xlsxwriter "$dir" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=ON
  sed -i 's/-lxlsxwriter -lz/-lxlsxwriter -lminizip -lz/' "$prefix/lib/pkgconfig/xlsxwriter.pc"

  dep_cmake googletest /usr/src/googletest -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF

  dir=$(fetch_source benchmark)
  dep_cmake benchmark "$dir" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DGIT_VERSION=0.0.0

  # The compound-file reader, libolecf on libbfio. Their sources include three Windows headers by
  # the mixed-case names of Microsoft's SDK, which MinGW spells in lower case.
  local shims=$deps/build/windows-header-shims
  mkdir -p "$shims"
  for header in Synchapi Processthreadsapi Threadpoolapiset; do
    printf '#include <%s.h>\n' "${header,,}" > "$shims/$header.h"
  done
  local libyal=(CPPFLAGS="-I$shims" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig")
  dir=$(fetch_source libbfio)
  DEP_IN_TREE=1 dep_configure bfio "$dir" "${libyal[@]}"
  # The Debian part of this package's source is not always on the mirror; its original tarball,
  # which is all the build needs, is.
  (cd "$deps/src" && apt-get source "${apt_options[@]}" --tar-only libolecf > /dev/null &&
   tar -xzf libolecf_*.orig.tar.gz)
  dir=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "libolecf-*" | head -n 1)
  DEP_IN_TREE=1 dep_configure olecf "$dir" "${libyal[@]}" --with-libbfio="$prefix"

  touch "$deps/complete"
}

write_pc() {
  cat > "$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: $1
Description: $1 built for Windows
Version: 0
Libs: -L\${libdir} $2
Cflags: $3
PC
}


# The DLL needs nothing beyond Windows' own system libraries. That it exports only the velmo_*
# names the header declares is a test, which reads the export table where it loads the DLL.
check_imports() {
  local dll=$1 imports
  imports=$($triple-objdump -p "$dll" | sed -n 's/^\tDLL Name: //p')
  echo "$(basename "$dll") imports:" $imports
  if grep -qiv -E '^(kernel32|msvcrt)\.dll$' <<< "$imports"; then
    echo "$(basename "$dll") needs a DLL that Windows does not have" >&2
    exit 1
  fi
}

main() {
  build=${1:-build-windows}
  shift || true
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  deps=$build/deps
  prefix=$deps/prefix

  install_tools
  [[ -f $deps/complete ]] || time build_dependencies

  # One Wine prefix per build folder, set up before test discovery starts Wine in parallel.
  export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [[ -d $WINEPREFIX ]] || "$wine" wineboot --init

  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVELMO_WINDOWS_PREFIX="$prefix" -DVELMO_TESTS=ON -DVELMO_BENCH=ON "$@"
  cmake --build "$build" --parallel "$jobs"
  check_imports "$build/velmo_core.dll"
  # Under Wine, with many test processes starting at once, a process now and then dies before its
  # first test and prints nothing; such a test gets one more run. A failing test fails both.
  ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)" \
    --repeat until-pass:2
  "$wine" "$build/examples/velmo_example_host.exe" "$build/velmo_core.dll" examples/requests
}

# Everything above is read before anything runs, so editing this file cannot disturb a run.
main "$@"
exit

# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads variant, for
# std::thread and std::mutex). VELMO_WINDOWS_PREFIX names the folder holding the dependencies
# built for Windows; programs built here run through Wine, tests included.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMO_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMO_TRIPLE}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMO_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${VELMO_TRIPLE} ${VELMO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the Windows builds' files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${VELMO_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${VELMO_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Every program and the DLL carry their C and C++ runtimes inside, so that they need no MinGW DLL
# beside them on the host machine (the prefix holds static libraries only).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

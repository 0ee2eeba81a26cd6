# Cross-compiles the programs for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF \
#     -DDUNMARROW_EXAMPLE_ARCHIVE=build/examples/example.dat
# (BUILD_TESTING=ON adds only the probes the Linux-built suite runs beside
# the programs.) The picture libraries, which Debian has no mingw-w64
# package of, come first from Debian's source packages:
#   scripts/windows-libraries.sh build-windows
# (make windows runs it). The programs are linked statically (C and C++
# runtimes, winpthread, zlib, libspng and libsquish), so the .exe needs no
# DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DUNMARROW_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX-threads variant: its C++ runtime has std::mutex and
# std::condition_variable (over winpthread), which the pool of workers locks
# and waits on; this GCC's win32 variant has neither. The workers themselves
# are winpthread's threads (src/pipeline/worker_thread.cpp), whose library comes
# with either variant.
set(CMAKE_C_COMPILER ${DUNMARROW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUNMARROW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DUNMARROW_MINGW_TRIPLE}-windres)

# Headers and libraries (zlib among them) come from the cross root only,
# and libspng and libsquish from the static build that
# scripts/windows-libraries.sh leaves in the build folder; programs run
# during the build come from the host.
if(NOT DUNMARROW_WINDOWS_LIBRARIES)
  set(DUNMARROW_WINDOWS_LIBRARIES ${CMAKE_BINARY_DIR}/debian-libraries)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${DUNMARROW_MINGW_TRIPLE} ${DUNMARROW_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Take libz.a, not the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# -static takes winpthread's archive too, not the import library of
# libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# libdeflate has no mingw package; zlib alone inflates, with the same output.
set(DUNMARROW_LIBDEFLATE OFF CACHE BOOL "Inflate with libdeflate where it can")

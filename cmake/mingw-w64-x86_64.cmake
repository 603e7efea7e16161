# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads variant, for std::thread), against the libraries that
# scripts/windows.sh builds into its cache, one prefix per library:
#   $ORVANE_WIN_CACHE/prefix/<library>   (default /var/cache/orvane/win64)
# Programs are linked against the shared C and C++ runtime
# (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll), as Qt and the
# other libraries are: one C++ runtime in the process, so exceptions and
# standard-library objects cross the DLL boundaries safely. The DLLs go next
# to the programs when they are packaged; tests run under Wine through
# scripts/windows/wine-run.sh, which puts them on Wine's search path.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ORVANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORVANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT ORVANE_WIN_CACHE)
  if(DEFINED ENV{ORVANE_WIN_CACHE})
    set(ORVANE_WIN_CACHE $ENV{ORVANE_WIN_CACHE})
  else()
    set(ORVANE_WIN_CACHE /var/cache/orvane/win64)
  endif()
endif()
# try_compile projects read this file again: hand them the cache's place.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANE_WIN_CACHE)

file(GLOB ORVANE_WIN_PREFIXES LIST_DIRECTORIES true ${ORVANE_WIN_CACHE}/prefix/*)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_TRIPLET} ${ORVANE_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries' .pc files.
set(pc_dirs /usr/${ORVANE_MINGW_TRIPLET}/lib/pkgconfig)
foreach(prefix IN LISTS ORVANE_WIN_PREFIXES)
  list(APPEND pc_dirs ${prefix}/lib/pkgconfig ${prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" pc_dirs "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
unset(pc_dirs)

# Qt's moc, rcc and uic run on the build machine: Debian's qt6-base-dev.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# ctest and gtest_discover_tests run the Windows programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh)

# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build (cross-built with cmake/toolchain-mingw64.cmake): one
# statically linked file per program, GoogleTest built from Debian's sources,
# and the tests run under Wine in a prefix of the build folder's own.

# MinGW's libstdc++, libgcc and winpthread go into the .exe: it needs no DLL
# beside it, only Windows' own.
add_link_options(-static -static-libgcc -static-libstdc++)
# Windows 10 and later; std::min and std::max stay the standard library's.
add_compile_definitions(NOMINMAX _WIN32_WINNT=0x0A00)

# GoogleTest from Debian's googletest package, built with this compiler (it
# names its targets GTest::gtest and GTest::gtest_main itself).
set(KORVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(CMAKE_CROSSCOMPILING)
  # Every test (and CTest's listing of a test program's cases) runs through
  # Wine with the build folder's own prefix, made by scripts/build-windows.sh.
  find_program(KORVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(KORVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
                 @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
  # Listing a test program's cases needs Wine's prefix, which is made after
  # the build: list them when the tests run.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

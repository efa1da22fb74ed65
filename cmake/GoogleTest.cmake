# GoogleTest from Debian's sources, built with whichever toolchain this tree uses, so the win64
# tree gets Windows test executables.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# GoogleTest looks for Python for its own tests only, which are not built here.
set(CMAKE_DISABLE_FIND_PACKAGE_Python TRUE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
unset(CMAKE_DISABLE_FIND_PACKAGE_Python)
include(GoogleTest)

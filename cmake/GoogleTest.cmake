# GoogleTest from Debian's sources, built with whichever toolchain this tree uses, so the win64
# tree gets Windows test executables.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# GoogleTest looks for Python for its own tests only, which are not built here.
set(CMAKE_DISABLE_FIND_PACKAGE_Python TRUE)
# The test framework needs no link-time optimisation; the policy lets its older CMake code honour
# that choice without a warning.
set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
set(solvane_lto ${CMAKE_INTERPROCEDURAL_OPTIMIZATION})
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# In a sanitized tree the framework compiles unoptimised, as the tests' own sources do there.
if(SOLVANE_SANITIZED_TREE)
  foreach(framework gtest gtest_main gmock gmock_main)
    target_compile_options(${framework} PRIVATE -O0)
  endforeach()
endif()
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${solvane_lto})
unset(CMAKE_DISABLE_FIND_PACKAGE_Python)
include(GoogleTest)

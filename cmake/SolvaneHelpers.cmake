if(SOLVANE_WIN64)
  set(SOLVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  set(SOLVANE_WINE ${CMAKE_BINARY_DIR}/wine-run)
endif()

# Wine lanes (tests/wine-lane.sh): a prefix with a display and a server of its own, made by a
# fixture at the start of a test run, so that tests that use a display run beside those of other
# lanes and one at a time within their lane. solvane_wine_lane(NAME DPI) declares a lane;
# solvane_in_wine_lane(NAME tests...) runs tests in it, and must be called where they are added.
function(solvane_wine_lane lane dpi)
  set(prefix ${CMAKE_BINARY_DIR}/wineprefix-${lane})
  set(script ${CMAKE_SOURCE_DIR}/tests/wine-lane.sh)
  add_test(NAME wine_lane_${lane} COMMAND sh ${script} start ${prefix} ${dpi})
  add_test(NAME wine_lane_${lane}_stop COMMAND sh ${script} stop ${prefix})
  set_tests_properties(wine_lane_${lane} PROPERTIES FIXTURES_SETUP wine_lane_${lane})
  set_tests_properties(wine_lane_${lane}_stop PROPERTIES FIXTURES_CLEANUP wine_lane_${lane})
endfunction()

function(solvane_in_wine_lane lane)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_lane_${lane} RESOURCE_LOCK wine_lane_${lane})
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-${lane})
endfunction()

# The three instruction-set builds of every audio kernel. A kernel source (*.simd.cpp) is
# compiled once per build with its own flags and its own SIMD_NS namespace, so the linker can
# never merge an AVX instantiation into the SSE path.
set(SOLVANE_SIMD_BUILDS sse avx avx2)
set(SOLVANE_SIMD_FLAGS_sse -msse2)
set(SOLVANE_SIMD_FLAGS_avx -mavx)
set(SOLVANE_SIMD_FLAGS_avx2 -mavx2 -mfma)
set(SOLVANE_SIMD_LEVEL_sse 1)
set(SOLVANE_SIMD_LEVEL_avx 2)
set(SOLVANE_SIMD_LEVEL_avx2 3)

# solvane_add_simd_sources(<target> <sources...>): compiles each source three times into
# <target>'s object files.
function(solvane_add_simd_sources target)
  if(NOT ARGN)
    return()
  endif()
  foreach(build IN LISTS SOLVANE_SIMD_BUILDS)
    set(objlib ${target}_simd_${build})
    add_library(${objlib} OBJECT ${ARGN})
    target_compile_options(${objlib} PRIVATE ${SOLVANE_SIMD_FLAGS_${build}})
    target_compile_definitions(${objlib} PRIVATE SIMD_NS=${build} SIMD_LEVEL=${SOLVANE_SIMD_LEVEL_${build}})
    target_include_directories(${objlib} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objlib}>)
  endforeach()
  # The algorithm kernels' bodies take most of a sanitized tree's compile time at -O2; -O1 keeps
  # them as checked (same code, same arithmetic) in much less.
  if(SOLVANE_SANITIZED_TREE)
    foreach(src IN LISTS ARGN)
      if(src MATCHES "Kernels\\.simd\\.cpp$")
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS -O1)
      endif()
    endforeach()
  endif()
endfunction()

# solvane_test_program(<targets...>): programs this tree's tests run. The target test_programs
# builds them and nothing else, which is all a sanitizer or fuzz tree needs for its tests.
function(solvane_test_program)
  set_property(GLOBAL APPEND PROPERTY SOLVANE_TEST_PROGRAMS ${ARGN})
endfunction()

# solvane_add_gtest(<name> SOURCES ... LIBS ...): a GoogleTest executable that runs in this tree,
# natively or under Wine. Native tests are discovered one by one; under Wine the executable is one
# test, because discovery would start Wine once per test.
function(solvane_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # In a sanitized tree the tests' own sources, heavy with templates and instrumentation, would
  # take most of the build at -O2; the code under test keeps its flags.
  if(SOLVANE_SANITIZED_TREE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  solvane_test_program(${name})
  if(SOLVANE_WIN64)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

if(SOLVANE_WIN64)
  set(SOLVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(SOLVANE_WINE_LANE ${CMAKE_SOURCE_DIR}/tests/wine-lane.sh)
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
  # The lane's owner is ctest itself, the parent of the shell that each fixture starts.
  add_test(NAME wine_lane_${lane} COMMAND sh -c "exec sh \"$0\" start \"$1\" ${dpi} $PPID"
                                          ${SOLVANE_WINE_LANE} ${prefix})
  add_test(NAME wine_lane_${lane}_stop COMMAND sh -c "exec sh \"$0\" stop \"$1\" $PPID" ${SOLVANE_WINE_LANE}
                                               ${prefix})
  # Another run in this tree that holds the lane is waited for (up to 3300 s in the script).
  set_tests_properties(wine_lane_${lane} PROPERTIES FIXTURES_SETUP wine_lane_${lane} TIMEOUT 3600)
  set_tests_properties(wine_lane_${lane}_stop PROPERTIES FIXTURES_CLEANUP wine_lane_${lane})
endfunction()

# The lane "display" is the run's own display and prefix (./dev starts it as a lane of its own run).
function(solvane_in_wine_lane lane)
  if(lane STREQUAL "display")
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK gui_display)
    return()
  endif()
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_lane_${lane} RESOURCE_LOCK wine_lane_${lane})
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-${lane})
endfunction()

# solvane_gtest_shards(<name> <program> LANES <lanes...> [SHARDS <n>] [FILTER <filter>]
#                      [ENVIRONMENT <var=value>...] [TIMEOUT <seconds>])
# The tests of the GoogleTest program <program> that <filter> selects, as <n> ctest entries
# <name>_shard<i> (one entry <name> when <n> is 1) that run in the lanes given in turn: lanes share a
# long run. GoogleTest's sharding gives every selected test to exactly one shard, and a shard that
# runs no test fails (wine-run), so a shard count beyond the tests selected shows.
function(solvane_gtest_shards name program)
  cmake_parse_arguments(ARG "" "SHARDS;FILTER;TIMEOUT" "LANES;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  set(args --gtest_color=no)
  if(DEFINED ARG_FILTER)
    list(APPEND args --gtest_filter=${ARG_FILTER})
  endif()
  list(LENGTH ARG_LANES lane_count)
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    set(entry ${name})
    set(environment ${ARG_ENVIRONMENT})
    if(ARG_SHARDS GREATER 1)
      set(entry ${name}_shard${index})
      list(APPEND environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
    add_test(NAME ${entry} COMMAND ${program} ${args})
    if(environment)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(ARG_TIMEOUT)
      set_tests_properties(${entry} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    math(EXPR lane_index "${index} % ${lane_count}")
    list(GET ARG_LANES ${lane_index} lane)
    solvane_in_wine_lane(${lane} ${entry})
  endforeach()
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
  # The product's per-build sources (the kernels, the voice's render, inlined vector code all
  # through) take most of a sanitized tree's compile time at -O2; -O1 keeps them as checked (same
  # code, same arithmetic) in much less. A test's own per-build sources keep their flags.
  if(SOLVANE_SANITIZED_TREE AND NOT target MATCHES "_tests$")
    foreach(build IN LISTS SOLVANE_SIMD_BUILDS)
      target_compile_options(${target}_simd_${build} PRIVATE -O1)
    endforeach()
  endif()
endfunction()

# solvane_test_program(<targets...>): programs this tree's tests run. The target test_programs
# builds them and nothing else, which is all a sanitizer or fuzz tree needs for its tests.
function(solvane_test_program)
  set_property(GLOBAL APPEND PROPERTY SOLVANE_TEST_PROGRAMS ${ARGN})
endfunction()

# solvane_add_gtest(<name> [NO_ENTRY] SOURCES ... LIBS ...): a GoogleTest executable that runs in
# this tree, natively or under Wine. Native tests are discovered one by one; under Wine the
# executable is one test, because discovery would start Wine once per test, unless NO_ENTRY says
# that the caller declares its entries (solvane_gtest_shards).
function(solvane_add_gtest name)
  cmake_parse_arguments(ARG "NO_ENTRY" "" "SOURCES;LIBS" ${ARGN})
  # In a sanitized tree the tests' own sources, heavy with templates and instrumentation, would
  # take most of the build at -O2; the code under test keeps its flags. There each folder of tests
  # also compiles as one unit, which emits the test framework's and the library's templates once
  # instead of once a file (a third of the time): the names at file scope of the tests in one
  # folder, those in unnamed namespaces too, must differ, or these trees do not compile. The units
  # are written here rather than by CMake's unity build, whose units include every source by its
  # absolute path: a clone elsewhere would then miss every unit in ccache. These include each
  # source by its path under the source tree, whose folder is an include directory of the target.
  set(sources ${ARG_SOURCES})
  if(SOLVANE_SANITIZED_TREE)
    set(sources)
    set(groups)
    foreach(src IN LISTS ARG_SOURCES)
      if(src MATCHES "\\.cpp$")
        get_filename_component(path "${src}" ABSOLUTE)
        file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${path}")
        get_filename_component(folder "${path}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" group)
        list(APPEND groups ${group})
        string(APPEND unit_${group} "#include \"${path}\"\n")
      else()
        list(APPEND sources ${src})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(group IN LISTS groups)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}_units/${group}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${unit_${group}}")
      list(APPEND sources ${unit})
    endforeach()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(SOLVANE_SANITIZED_TREE)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    # A fixture in a test file's unnamed namespace is the base of its tests' classes: GCC warns of
    # that only where the file is included, as a unit's files are.
    target_compile_options(${name} PRIVATE -O0 $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  solvane_test_program(${name})
  if(SOLVANE_WIN64)
    if(NOT ARG_NO_ENTRY)
      add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

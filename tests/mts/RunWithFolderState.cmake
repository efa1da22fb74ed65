# cmake -DWINE=... -DTESTS=... -DSUITE=... -DPREFIX=... [-DLIBRARY=dll] -P RunWithFolderState.cmake
# Puts LIBRARY into the Wine prefix's MTS-ESP folder as LIBMTS.dll (or leaves the folder without
# one), runs one suite of the Wine tests in a process of its own, and always leaves the folder
# without it. The prefix is the one the Wine wrapper uses: WINEPREFIX when set, else PREFIX.
cmake_minimum_required(VERSION 3.20)
if(DEFINED ENV{WINEPREFIX} AND NOT "$ENV{WINEPREFIX}" STREQUAL "")
  set(PREFIX "$ENV{WINEPREFIX}")
endif()
set(folder "${PREFIX}/drive_c/Program Files/Common Files/MTS-ESP")
set(installed "${folder}/LIBMTS.dll")
file(REMOVE "${installed}")
if(LIBRARY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${LIBRARY}" "${installed}")
endif()
execute_process(COMMAND ${WINE} ${TESTS} --gtest_color=no --gtest_filter=${SUITE}.* RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE "${installed}")
message(STATUS "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SUITE}: exit status ${rc}")
endif()
if(NOT out MATCHES "PASSED  \\] [1-9]")
  message(FATAL_ERROR "${SUITE}: no test ran")
endif()

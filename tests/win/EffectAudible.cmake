# cmake -DWINE=... -DHOST=... -DDLL=... -DSOX=... -DWORK=folder -DPARAMS=Name=value@@Name=value
#       -P EffectAudible.cmake
# Renders the same notes through the product twice, dry and with PARAMS set, on a copy of the
# plug-in in a folder of its own, and fails unless both renders are healthy and sounding and the
# difference between them is audible: its RMS (measured by sox on wet minus dry) must be at least
# 1% of the dry RMS, that is no more than 40 dB below the signal.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/FreshPluginCopy.cmake)

set(notes "0:57:100:0.6,0:64:90:0.6,0.7:60:110:0.5")
set(param_args)
string(REPLACE "@@" ";" PARAMS "${PARAMS}")
foreach(p IN LISTS PARAMS)
  list(APPEND param_args --param "${p}")
endforeach()

foreach(kind dry wet)
  set(args render ${copy} --rate 48000 --block 256 --seconds 2 --notes ${notes} --out ${WORK}/${kind}.wav)
  if(kind STREQUAL "wet")
    list(APPEND args ${param_args})
  endif()
  execute_process(COMMAND ${WINE} ${HOST} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${kind}: exit ${rc}\n${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${kind} render failed")
  endif()
  if(NOT out MATCHES "left: peak 0\\.[0-9]*[1-9]" OR NOT out MATCHES "nan: 0\ninf: 0\ndenormal: 0\n")
    message(FATAL_ERROR "the ${kind} render is silent or unhealthy")
  endif()
endforeach()

# RMS of both channels together: sox's "RMS lev dB" of the whole file.
function(rms_db out_var)
  execute_process(COMMAND ${SOX} ${ARGN} -n stats RESULT_VARIABLE rc ERROR_VARIABLE stats OUTPUT_VARIABLE ignored)
  if(NOT rc EQUAL 0 OR NOT stats MATCHES "RMS lev dB +(-?[0-9.]+|-inf)")
    message(FATAL_ERROR "sox could not measure ${ARGN}:\n${stats}")
  endif()
  string(REGEX MATCH "RMS lev dB +(-?[0-9.]+|-inf)" line "${stats}")
  set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

rms_db(dry_db ${WORK}/dry.wav)
rms_db(diff_db -m -v 1 ${WORK}/wet.wav -v -1 ${WORK}/dry.wav)
message(STATUS "dry RMS ${dry_db} dB, difference RMS ${diff_db} dB")
if(diff_db STREQUAL "-inf")
  message(FATAL_ERROR "the effect changed nothing")
endif()
# CMake's math is integer-only: whole dB are close enough.
string(REGEX REPLACE "\\..*" "" dry_whole "${dry_db}")
string(REGEX REPLACE "\\..*" "" diff_whole "${diff_db}")
math(EXPR margin "${diff_whole} - (${dry_whole})")
if(margin LESS -40)
  message(FATAL_ERROR "the difference lies ${margin} dB below the dry signal: not audible enough")
endif()
message(STATUS "the difference lies ${margin} dB from the dry signal")

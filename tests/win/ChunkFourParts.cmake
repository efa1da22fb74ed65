# cmake -DWINE=... -DHOST=... -DDLL=... -DWORK=folder -P ChunkFourParts.cmake
# A four-part state goes out as a chunk and comes back through the command-line host, each run on a
# copy of the plug-in in a folder of its own:
#   - an instance whose init patch has four parts ("NumInitParts=4"), edited through host
#     parameters of parts 2 to 4, writes its chunk;
#   - a fresh instance with a one-part init patch restores it with four parts, and its own chunk
#     restored by a third instance comes back byte for byte, with the same audio;
#   - each part restored on its own (the others muted) sounds.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/FreshPluginCopy.cmake)

# Host indices: 4 synth parameters, then 602 per part; "Mute" is a part's 5th parameter, "Output
# Level" its 9th.
function(mute_index part out)
  math(EXPR i "4 + ${part} * 602 + 4")
  set(${out} ${i} PARENT_SCOPE)
endfunction()

function(run out_var)
  execute_process(COMMAND ${WINE} ${HOST} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${HOST} ${ARGN}\nexit ${rc}\n${out}${err}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "exit status ${rc}")
  endif()
  if(NOT out MATCHES "nan: 0\ninf: 0\n")
    message(FATAL_ERROR "non-finite samples")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(init_parts count)
  file(WRITE "${WORK}/Solvane FM.cfg" "NumInitParts=${count}\n")
endfunction()

function(expect_parts file count)
  file(READ "${file}" text)
  if(NOT text MATCHES "^Patch=[^\n]*\nVer=8\nParts=${count}\n")
    message(FATAL_ERROR "${file} does not hold ${count} parts")
  endif()
endfunction()

# The body of a chunk without its "#N#" program marker.
function(chunk_body file out)
  file(READ "${file}" text)
  string(REGEX REPLACE "#[0-9]+#$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(notes --rate 48000 --block 128 --frames 19200 --notes 0.01:69:100:0.2)

# Four parts, all sounding, with an edit in part 4.
init_parts(4)
mute_index(1 m1)
mute_index(2 m2)
mute_index(3 m3)
math(EXPR level3 "4 + 3 * 602 + 8")
run(out render ${copy} --frames 256 --param ${m1}=n0 --param ${m2}=n0 --param ${m3}=n0 --param ${level3}=n0.3
    --chunk-out ${WORK}/a.txt)
expect_parts(${WORK}/a.txt 4)

init_parts(1)
run(out_b render ${copy} ${notes} --chunk-in ${WORK}/a.txt --chunk-out ${WORK}/b.txt --out ${WORK}/b.wav)
expect_parts(${WORK}/b.txt 4)
chunk_body(${WORK}/a.txt body_a)
chunk_body(${WORK}/b.txt body_b)
if(NOT body_a STREQUAL body_b)
  message(FATAL_ERROR "the restored state differs from the saved one")
endif()
run(out_c render ${copy} ${notes} --chunk-in ${WORK}/b.txt --chunk-out ${WORK}/c.txt --out ${WORK}/c.wav)
file(SHA256 ${WORK}/b.txt hash_b)
file(SHA256 ${WORK}/c.txt hash_c)
if(NOT hash_b STREQUAL hash_c)
  message(FATAL_ERROR "getChunk after setChunk of its own chunk differs")
endif()
file(SHA256 ${WORK}/b.wav wav_b)
file(SHA256 ${WORK}/c.wav wav_c)
if(NOT wav_b STREQUAL wav_c)
  message(FATAL_ERROR "the instance restored from another instance's chunk sounds different")
endif()

# Each part on its own.
foreach(solo 0 1 2 3)
  init_parts(4)
  set(params)
  foreach(p 0 1 2 3)
    mute_index(${p} m)
    if(p EQUAL solo)
      list(APPEND params --param ${m}=n0)
    else()
      list(APPEND params --param ${m}=n1)
    endif()
  endforeach()
  run(out render ${copy} --frames 256 ${params} --chunk-out ${WORK}/solo${solo}.txt)
  init_parts(1)
  run(out render ${copy} ${notes} --chunk-in ${WORK}/solo${solo}.txt)
  if(NOT out MATCHES "left: peak ([0-9.]+)")
    message(FATAL_ERROR "no peak in the report")
  endif()
  if(CMAKE_MATCH_1 LESS 0.01)
    message(FATAL_ERROR "part ${solo} restored alone is silent (peak ${CMAKE_MATCH_1})")
  endif()
endforeach()

file(READ "${WORK}/SolvaneFMLog.txt" log)
if(log MATCHES "Exception!")
  message(FATAL_ERROR "the log reports an exception:\n${log}")
endif()

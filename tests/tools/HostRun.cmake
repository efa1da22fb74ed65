# cmake -DWINE=... -DHOST=... -DWORK=folder [-DDLL=file -DDLL_AS=relative/path] [-DDIRS=a@@b]
#       [-DSEED=relative=text@@...] [-DREPLACED=relative@@...]
#       -DARGS=a@@{work}/b -DEXPECT_EXIT=N [-DEXPECT_OUT=regex@@regex] [-DEXPECT_ERR=regex]
#       [-DEXPECT_FILES=relative@@relative] -P HostRun.cmake
# Runs the host in a fresh folder (copying the plug-in to DLL_AS inside it, making the folders DIRS
# and the files SEED with their texts) and checks its exit status, its output and the files it
# leaves: afterwards the folder holds EXPECT_FILES besides the plug-in copy, and nothing else, and
# each SEED file holds its text still unless it is one of REPLACED, which must hold another. {work}
# in the arguments stands for the folder.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(kept)
if(DEFINED DLL_AS)
  get_filename_component(dll_dir "${WORK}/${DLL_AS}" DIRECTORY)
  file(MAKE_DIRECTORY "${dll_dir}")
  file(COPY_FILE "${DLL}" "${WORK}/${DLL_AS}")
  list(APPEND kept "${DLL_AS}")
endif()
string(REPLACE "@@" ";" DIRS "${DIRS}")
foreach(dir IN LISTS DIRS)
  file(MAKE_DIRECTORY "${WORK}/${dir}")
endforeach()
string(REPLACE "@@" ";" SEED "${SEED}")
string(REPLACE "@@" ";" REPLACED "${REPLACED}")
foreach(seed IN LISTS SEED)
  string(REGEX REPLACE "=.*" "" name "${seed}")
  string(REGEX REPLACE "^[^=]*=" "" text "${seed}")
  file(WRITE "${WORK}/${name}" "${text}")
endforeach()
string(REPLACE "@@" ";" ARGS "${ARGS}")
string(REPLACE "{work}" "${WORK}" ARGS "${ARGS}")
string(REPLACE "@@" ";" EXPECT_FILES "${EXPECT_FILES}")

# The run and its checks of exit status and output, as for every host test.
include(${CMAKE_CURRENT_LIST_DIR}/../fixture/RunHost.cmake)

file(GLOB_RECURSE found RELATIVE "${WORK}" "${WORK}/*")
set(expected ${EXPECT_FILES} ${kept})
list(SORT found)
list(SORT expected)
if(NOT "${found}" STREQUAL "${expected}")
  message(FATAL_ERROR "the folder holds \"${found}\", expected \"${expected}\"")
endif()
foreach(name IN LISTS EXPECT_FILES)
  file(SIZE "${WORK}/${name}" size)
  if(size EQUAL 0)
    message(FATAL_ERROR "\"${name}\" is empty")
  endif()
endforeach()
foreach(seed IN LISTS SEED)
  string(REGEX REPLACE "=.*" "" name "${seed}")
  string(REGEX REPLACE "^[^=]*=" "" text "${seed}")
  set(now "")
  if(EXISTS "${WORK}/${name}")
    file(READ "${WORK}/${name}" now)
  endif()
  if(name IN_LIST REPLACED AND now STREQUAL text)
    message(FATAL_ERROR "\"${name}\" still holds its old text")
  elseif(NOT name IN_LIST REPLACED AND NOT now STREQUAL text)
    message(FATAL_ERROR "\"${name}\" lost its old text")
  endif()
endforeach()

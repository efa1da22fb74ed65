# Fails when an object of a SIMD build defines a shared (weak or unique) symbol outside its build's
# namespace: the linker keeps one copy of such a symbol for the whole program, which could put code
# compiled for AVX on the SSE path. Strong symbols need no check: three builds defining the same
# one would not link.
# Arguments: NM, BUILDS (names separated by |), OBJECTS_<build> (object files separated by |).
string(REPLACE "|" ";" builds "${BUILDS}")
set(failures 0)
foreach(build IN LISTS builds)
  string(REPLACE "|" ";" objects "${OBJECTS_${build}}")
  if(NOT objects)
    continue()
  endif()
  execute_process(COMMAND ${NM} -C --defined-only ${objects}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on the ${build} objects")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [WVu] (.*)$")
      set(name "${CMAKE_MATCH_1}")
      string(FIND "${name}" "Synth::${build}::" inside)
      if(inside EQUAL -1)
        message("leaves the ${build} namespace: ${name}")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} shared symbols of SIMD builds lie outside their build's namespace")
endif()
message("every shared symbol of the SIMD builds lies in its build's namespace")

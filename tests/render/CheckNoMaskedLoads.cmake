# Fails when an object holds a masked load or store (vmaskmovps/pd, vpmaskmovd/q). The algorithm
# step must never form one: a masked load whose lanes are all off still takes a microcode assist
# when its address is invalid, and the compiler forms them where a loop picks per lane between a
# voice record and a null pointer.
# Arguments: OBJDUMP, OBJECTS (object files separated by |), NAME (only the objects whose path
# contains it are read; at least one must).
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked)
foreach(object IN LISTS objects)
  string(FIND "${object}" "${NAME}" found)
  if(NOT found EQUAL -1)
    list(APPEND checked "${object}")
  endif()
endforeach()
if(NOT checked)
  message(FATAL_ERROR "no object of ${NAME} among: ${OBJECTS}")
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${checked}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${checked}")
endif()
string(REGEX MATCHALL "[^\n]*v(p)?maskmov[^\n]*" masked "${listing}")
if(masked)
  list(LENGTH masked count)
  foreach(line IN LISTS masked)
    message("masked load or store: ${line}")
  endforeach()
  message(FATAL_ERROR "${count} masked loads or stores in ${NAME}")
endif()
message("no masked load or store in ${NAME}")

# Fails when a function of a linked binary holds a masked load or store (vmaskmovps/pd,
# vpmaskmovd/q). The algorithm step must never form one: a masked load whose lanes are all off
# still takes a microcode assist when its address is invalid, and the compiler forms them where a
# loop picks per lane between a voice record and a null pointer. The linked binary, not the
# objects: with link-time optimisation the objects hold no machine code yet.
# Arguments: OBJDUMP, BINARY, FUNCTIONS (an extended regular expression over demangled function
# names: only the functions it matches are read; at least one must).
set(program [=[
/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); inside = fn ~ functions; read += inside; next }
inside && /\tv(p)?maskmov/ { print "masked load or store in " fn ": " $0; masked++ }
END {
    if (read == 0) { print "no function matches " functions; exit 2 }
    if (masked > 0) { print masked " masked loads or stores in " read " functions matching " functions; exit 1 }
    print "no masked load or store in " read " functions matching " functions
}
]=])
execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${BINARY}
                COMMAND awk -v "functions=${FUNCTIONS}" "${program}"
                OUTPUT_VARIABLE report RESULTS_VARIABLE statuses)
message("${report}")
list(GET statuses 0 objdump_status)
list(GET statuses 1 check_status)
if(NOT objdump_status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${BINARY}")
endif()
if(NOT check_status EQUAL 0)
  message(FATAL_ERROR "the masked-load check failed on ${BINARY}")
endif()

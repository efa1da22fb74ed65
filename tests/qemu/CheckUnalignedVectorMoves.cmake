# Fails when a Windows binary holds an aligned 256-bit-capable vector move (vmovaps, vmovapd,
# vmovdqa). GCC cannot keep the stack 32-byte aligned on Win64, so AVX spills must be assembled as
# unaligned moves (-Wa,-muse-unaligned-vector-move), at the link too where link-time optimisation
# generates the code; one aligned move to a misaligned slot crashes the host.
# Arguments: OBJDUMP, BINARY.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BINARY}
                COMMAND awk "/\\tvmova(ps|pd)|\\tvmovdqa/ { n++; if (n <= 5) print } END { print n + 0 \" aligned vector moves\"; exit n > 0 }"
                OUTPUT_VARIABLE report RESULTS_VARIABLE statuses)
message("${report}")
list(GET statuses 0 objdump_status)
list(GET statuses 1 check_status)
if(NOT objdump_status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${BINARY}")
endif()
if(NOT check_status EQUAL 0)
  message(FATAL_ERROR "${BINARY} holds aligned vector moves")
endif()

# Fails when a linked binary holds AVX code outside the AVX and AVX2 builds, or AVX2 code outside
# the AVX2 build (see SimdCode.awk), or holds no code of those builds at all.
# Arguments: OBJDUMP, BINARY.
execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${BINARY}
                COMMAND awk -v "avx=Synth::avx::|AVX[(]" -v "avx2=Synth::avx2::|AVX2[(]"
                        -f ${CMAKE_CURRENT_LIST_DIR}/SimdCode.awk
                OUTPUT_VARIABLE report RESULTS_VARIABLE statuses)
message("${report}")
list(GET statuses 0 objdump_status)
list(GET statuses 1 check_status)
if(NOT objdump_status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${BINARY}")
endif()
if(NOT check_status EQUAL 0)
  message(FATAL_ERROR "${BINARY} mixes the builds' code")
endif()

# Reads `objdump -d` of a Windows binary and fails on an aligned vector move (vmovaps, vmovapd,
# vmovdqa). GCC cannot keep the stack 32-byte aligned on Win64, so AVX spills must be assembled as
# unaligned moves (-Wa,-muse-unaligned-vector-move), at the link too where link-time optimisation
# generates the code; one aligned move to a misaligned slot crashes the host.
/\tvmova(ps|pd)|\tvmovdqa/ { n++; if (n <= 5) print }
END { print n + 0 " aligned vector moves"; exit n > 0 }

# Reads `objdump -d -C` of a linked binary and fails when a function whose demangled name matches
# `functions` (an extended regular expression) holds a masked load or store (vmaskmovps/pd,
# vpmaskmovd/q). The algorithm step must never form one: a masked load whose lanes are all off
# still takes a microcode assist when its address is invalid, and the compiler forms them where a
# loop picks per lane between a voice record and a null pointer. Exit status 1 on a masked access,
# 2 when no function matches.
/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); inside = fn ~ functions; read += inside; next }
inside && /\tv(p)?maskmov/ { print "masked load or store in " fn ": " $0; masked++ }
END {
    if (read == 0) { print "no function matches " functions; exit 2 }
    if (masked > 0) { print masked " masked loads or stores in " read " functions matching " functions; exit 1 }
    print "no masked load or store in " read " functions matching " functions
}

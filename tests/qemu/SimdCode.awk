# Reads `objdump -d -C --no-show-raw-insn` of a linked binary and checks, function by function,
# that AVX code lies only in the AVX and AVX2 builds and AVX2 code (FMA, 256-bit integer
# operations, gathers) only in the AVX2 build. The objects of a build cannot show this once the
# linker optimises across them: it may merge one inline function of two builds into one copy, or
# inline one build's code into another's, and only the linked code tells.
# Variables: avx, avx2 (extended regular expressions over demangled function names: where AVX,
# resp. AVX2, code may lie). Exit status 1 when a function breaks the rule, 2 when the binary
# holds no AVX or no AVX2 code at all (then it is not a binary with the three builds).

function prefix(word)
{
    return word ~ /^(lock|rep|repz|repe|repnz|repne|notrack|bnd|data16|addr32|cs|ds|es|ss|fs|gs|\{vex\}|\{vex3\}|\{evex\})$/
}

function isVex(op)
{
    return op ~ /^v/ && op !~ /^(verr|verw|vmcall|vmlaunch|vmresume|vmxon|vmxoff|vmread|vmwrite|vmptrld|vmptrst|vmclear|vmfunc)$/
}

# AVX2 and FMA only: AVX has 256-bit floats but no 256-bit integer operations.
function isAvx2(op, operands)
{
    if (op ~ /^vf(n)?m(add|sub|addsub|subadd)/ || op ~ /^vp?gather/ || op ~ /^vpbroadcast/ ||
        op ~ /^vbroadcasti128$/ || op ~ /^v(insert|extract)i128$/ || op ~ /^vperm2i128$/ ||
        op ~ /^vperm(d|q|ps|pd)$/ || op ~ /^vpmaskmov/ || op ~ /^vps(ll|rl|ra)v/ || op ~ /^vpblendd$/)
        return 1
    return op ~ /^vp/ && op !~ /^(vptest|vpermil|vperm2f128)/ && operands ~ /%ymm/
}

function finish()
{
    if (fn == "")
        return
    if (vex && fn !~ avx && fn !~ avx2) {
        print "AVX code outside the AVX builds: " fn " (" vexExample ")"
        failures++
    } else if (wide && fn !~ avx2) {
        print "AVX2 code outside the AVX2 build: " fn " (" wideExample ")"
        failures++
    }
    if (vex && fn ~ avx && fn !~ avx2)
        avxFunctions++
    if (wide && fn ~ avx2)
        avx2Functions++
    vex = wide = 0
}

/^[0-9a-f]+ <.*>:$/ {
    finish()
    fn = $0
    sub(/^[0-9a-f]+ </, "", fn)
    sub(/>:$/, "", fn)
    next
}

/^ *[0-9a-f]+:\t/ {
    n = split($0, field, "\t")
    text = field[2]
    count = split(text, word, " ")
    i = 1
    while (i < count && prefix(word[i]))
        i++
    op = word[i]
    operands = ""
    for (j = i + 1; j <= count; j++)
        operands = operands " " word[j]
    if (isVex(op) && !vex) {
        vex = 1
        vexExample = text
    }
    if (isVex(op) && !wide && isAvx2(op, operands)) {
        wide = 1
        wideExample = text
    }
}

END {
    finish()
    if (failures > 0) {
        print failures " functions hold code of a build they do not belong to"
        exit 1
    }
    if (avxFunctions == 0 || avx2Functions == 0) {
        print "found " avxFunctions " AVX and " avx2Functions " AVX2 functions: not a binary with the three builds"
        exit 2
    }
    print "AVX code only in the AVX builds (" avxFunctions " AVX functions), AVX2 code only in the AVX2 build (" avx2Functions " functions)"
}

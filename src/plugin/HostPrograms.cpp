/*
 * Puts the program number at the end of a chunk's text and reads it back, and keeps the number and
 * time given to chunkRead so that later admit calls can refuse switches by them.
 */
#include "plugin/HostPrograms.h"

#include <charconv>

namespace Synth {

void ChunkTrailer::append(std::string& text, std::int32_t program)
{
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, program);
    text += '#';
    text.append(digits, res.ptr);
    text += '#';
}

std::int32_t ChunkTrailer::readProgram(std::string_view chunk)
{
    const std::size_t size = chunk.size();
    if (size < 2 || chunk[size - 1] != '#')
        return s_noProgram;
    // The opening sign lies 1 to 4 places before the closing one, and inside the chunk.
    for (std::size_t back = 2; back <= 5 && back <= size; ++back) {
        // The sign nearest the closing one wins: in "x#12#", size 5, back = 4 gives i = 1 and
        // leaves "12" to parse.
        const std::size_t i = size - back;
        if (chunk[i] != '#')
            continue;
        const char* pFirst = chunk.data() + i + 1;
        const char* pLast = chunk.data() + size - 1;
        std::int32_t program = 0;
        if (std::from_chars(pFirst, pLast, program).ec != std::errc{})
            program = 0;
        return program == -1 ? s_noProgram : program;
    }
    return s_noProgram;
}

void ProgramWindow::chunkRead(std::int32_t restoredProgram, std::int64_t nowNs)
{
    _restoredProgram = restoredProgram;
    _chunkTimeNs = nowNs;
}

bool ProgramWindow::admit(std::int32_t n, std::int32_t currentProgram, std::int64_t nowNs)
{
    if (_chunkTimeNs != 0 && nowNs - _chunkTimeNs < s_windowNs)
        return false;
    const bool bAdmit = n >= 0 && n != currentProgram && n != _restoredProgram && n != s_noProgram;
    // The first call past the window uses the restored number up, whichever program it asks for,
    // so that number alone no longer refuses a later switch.
    _restoredProgram = s_noProgram;
    return bAdmit;
}

}  // namespace Synth

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Synth {

// The program number that names no program: the host's own patch, or no program carried by a
// chunk.
inline constexpr std::int32_t s_noProgram = 255;

// The host chunk's trailer: the patch text is followed by "#", the current program number in
// decimal and "#". The trailer is recognised only at the very end of a chunk, with at most three
// characters between its two number signs.
namespace ChunkTrailer {

// Appends "#", the program and "#".
void append(std::string& text, std::int32_t program);

// The program a chunk carries: the leading decimal integer between the trailer's number signs (0
// when there are no digits), with -1 meaning none; s_noProgram for a chunk without a trailer.
// Only the chunk's own bytes are looked at, however short it is.
std::int32_t readProgram(std::string_view chunk);

}  // namespace ChunkTrailer

// When a host's program switch is obeyed. A host that restores a chunk often follows it with a
// switch to the program it remembers, which would replace the restored state by the stored
// program. So for just over two seconds after a chunk was read every switch is ignored, and a
// switch to the program the chunk itself carried is ignored once more after that.
class ProgramWindow
{
public:
    static constexpr std::int64_t s_windowNs = 2'001'000'000;

    // A chunk carrying `restoredProgram` was read at `nowNs` (steady clock).
    void chunkRead(std::int32_t restoredProgram, std::int64_t nowNs);

    // Whether a switch to program n, with `currentProgram` current, is to be carried out.
    bool admit(std::int32_t n, std::int32_t currentProgram, std::int64_t nowNs);

    std::int32_t getRestoredProgram() const { return _restoredProgram; }
    // 0 until a chunk was read.
    std::int64_t getChunkTime() const { return _chunkTimeNs; }

private:
    std::int32_t _restoredProgram = s_noProgram;
    std::int64_t _chunkTimeNs = 0;
};

}  // namespace Synth

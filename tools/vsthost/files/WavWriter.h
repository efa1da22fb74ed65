#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace VstHost {

// Writes a 32-bit float stereo WAV file (IEEE float format, with a fact chunk) to a seekable stream:
// the header first with empty sizes, then the frames as they come, and the sizes at `finish`.
class WavWriter
{
public:
    static constexpr std::uint32_t s_headerBytes = 58;  // RIFF 12 + fmt 26 + fact 12 + data header 8
    static constexpr std::uint32_t s_bytesPerFrame = 8;
    // The most frames whose file stays within the format's 4 GiB.
    static constexpr std::uint64_t s_maxFrames = (0xFFFFFFFFull - s_headerBytes) / s_bytesPerFrame;

    WavWriter(std::ostream& out, std::uint32_t sampleRate);

    void write(const float* left, const float* right, std::int32_t frames);
    // Fills in the sizes; throws std::runtime_error when the stream failed or the file would pass
    // the format's 4 GiB limit.
    void finish();
    std::uint64_t getFrames() const { return _frames; }

private:
    std::ostream& _out;
    std::uint32_t _sampleRate;
    std::streampos _start;
    std::uint64_t _frames = 0;
    std::vector<char> _buffer;
};

}  // namespace VstHost

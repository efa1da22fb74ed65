/*
 * Streams interleaved stereo frames behind a header of fixed size. The constructor notes where the
 * stream stands and writes a header for zero frames, write appends and counts, and finish returns
 * to the noted place to write the header again with the real count. finish must come last, and it
 * is also where stream errors are reported.
 */
#include "vsthost/files/WavWriter.h"

#include <cstring>
#include <stdexcept>

namespace VstHost {

namespace {

constexpr std::uint32_t s_headerBytes = WavWriter::s_headerBytes;
constexpr std::uint32_t s_bytesPerFrame = WavWriter::s_bytesPerFrame;

void put16(char* p, std::uint16_t v)
{
    // Low byte first by shifting, as WAV asks, whatever the machine's own byte order.
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

void put32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void makeHeader(char* h, std::uint32_t sampleRate, std::uint32_t frames)
{
    // This fits 32 bits because finish refuses more than s_maxFrames before it calls here.
    std::uint32_t dataBytes = frames * s_bytesPerFrame;
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 frames give 800 data bytes and 850 here.
    put32(h + 4, s_headerBytes - 8 + dataBytes);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, 18);
    put16(h + 20, 3);  // IEEE float
    put16(h + 22, 2);  // channels
    put32(h + 24, sampleRate);
    put32(h + 28, sampleRate * s_bytesPerFrame);
    put16(h + 32, s_bytesPerFrame);
    put16(h + 34, 32);
    put16(h + 36, 0);  // no extension
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, frames);
    std::memcpy(h + 50, "data", 4);
    put32(h + 54, dataBytes);
}

}  // namespace

WavWriter::WavWriter(std::ostream& out, std::uint32_t sampleRate) : _out(out), _sampleRate(sampleRate)
{
    // The WAV data need not begin at the stream's position 0.
    _start = _out.tellp();
    char header[s_headerBytes];
    makeHeader(header, sampleRate, 0);
    _out.write(header, s_headerBytes);
}

void WavWriter::write(const float* left, const float* right, std::int32_t frames)
{
    _buffer.resize(static_cast<size_t>(frames) * s_bytesPerFrame);
    char* p = _buffer.data();
    for (std::int32_t i = 0; i < frames; ++i) {
        // The floats' bits are copied into integers so that put32 can set their byte order.
        std::uint32_t l, r;
        std::memcpy(&l, &left[i], 4);
        std::memcpy(&r, &right[i], 4);
        put32(p, l);
        put32(p + 4, r);
        p += s_bytesPerFrame;
    }
    _out.write(_buffer.data(), static_cast<std::streamsize>(_buffer.size()));
    _frames += static_cast<std::uint64_t>(frames);
}

void WavWriter::finish()
{
    if (_frames > s_maxFrames)
        throw std::runtime_error("the render is too long for a WAV file (4 GiB)");
    char header[s_headerBytes];
    makeHeader(header, _sampleRate, static_cast<std::uint32_t>(_frames));
    // Kept so that the stream stands behind the last frame again afterwards.
    std::streampos end = _out.tellp();
    _out.seekp(_start);
    _out.write(header, s_headerBytes);
    _out.seekp(end);
    _out.flush();
    // A stream's failure state lasts until cleared, so this also catches a write that failed
    // earlier.
    if (!_out)
        throw std::runtime_error("writing the WAV file failed");
}

}  // namespace VstHost

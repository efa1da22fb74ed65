/*
 * Builds a complete PNG file in memory. encodePng lays the pixels out as filtered rows, wraps them
 * in a zlib stream and frames that with the signature and the header, data and end chunks; chunk
 * adds the length and checksum to each. Numbers are written high byte first through put32, except
 * the lengths of the stored blocks, which deflate wants low byte first.
 */
#include "vsthost/files/PngImage.h"

#include <algorithm>
#include <array>
#include <string>

namespace VstHost {

namespace {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> s_table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // One step per bit of the index, with the standard CRC-32 polynomial in its
            // bit-reversed form, which goes with shifting right.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverted on the way in and out, so an earlier result passed as `crc` continues that
    // checksum, and 0 starts a new one.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = s_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is taken after
    // the length is written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> encodePng(const std::uint32_t* pPixels, int width, int height)
{
    // The raw picture: each row a filter byte 0 and its RGB triples.
    std::vector<std::uint8_t> raw;
    // A picture of 2 by 1 pixels takes 1 + 3 * 2 = 7 bytes.
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pPixels[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
        }
    }
    // zlib stream of stored blocks of at most 65535 bytes, with the Adler-32 of the raw data.
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so even an empty picture gets the final block the stream must
    // have. 70000 bytes become blocks of 65535 and 4465.
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        // The lowest bit marks the last block; the two type bits above it are 0 for "stored".
        z.push_back(at + n == raw.size() ? 1 : 0);
        // The 16-bit length, then its complement as a check: 7 bytes give 07 00 F8 FF.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    // Reducing at every byte keeps both sums far below 32 bits, however large the picture.
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter method, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace VstHost

#pragma once

#include "patch/disk/SafeFileWrite.h"

#include <cstddef>
#include <fstream>
#include <limits>

namespace Patch::Test {

// A writer that makes its file and writes only the first bytes of it, then fails, as a disk that
// fills up would; with s_cannotCreate it cannot make the file at all, as in a folder the user may
// not write to.
class FailingWriter final : public FileWriter
{
public:
    static constexpr std::size_t s_cannotCreate = std::numeric_limits<std::size_t>::max();

    explicit FailingWriter(std::size_t failAfter) : _failAfter(failAfter) {}

    FileWriteResult writeNewFile(const std::filesystem::path& path, std::string_view bytes) override
    {
        ++_calls;
        if (_failAfter == s_cannotCreate)
            return {"no file can be made in its folder"};
        std::ofstream os(path, std::ios::binary);
        _written = bytes.size() < _failAfter ? bytes.size() : _failAfter;
        os.write(bytes.data(), static_cast<std::streamsize>(_written));
        if (_written == bytes.size())
            return {};
        return {"not all of it could be written (the disk may be full)"};
    }

    std::size_t bytesWritten() const { return _written; }
    int calls() const { return _calls; }

private:
    std::size_t _failAfter;
    std::size_t _written = 0;
    int _calls = 0;
};

}  // namespace Patch::Test

#include "common/ProcessLog.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <ostream>
#include <streambuf>

namespace Solvane {

namespace {

enum class Target
{
    StandardError,
    File,
    Nowhere
};

struct LogState
{
    // Recursive: a fault inside a write may log itself from the same thread (the vectored handler
    // runs on the faulting thread).
    std::recursive_mutex mutex;
    Target target = Target::StandardError;
    std::ofstream file;
};

// Never destroyed: writers that run while the process ends (other statics' destructors, a fault
// during exit) still find it.
LogState& state()
{
    static LogState* const s_pState = new LogState;
    return *s_pState;
}

// Unbuffered: every piece goes straight to ProcessLog::write.
class LogBuffer : public std::streambuf
{
protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        ProcessLog::write(std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        ProcessLog::write(std::string_view(&ch, 1));
        return c;
    }
};

}  // namespace

void ProcessLog::write(std::string_view text) noexcept
{
    LogState& s = state();
    try {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        switch (s.target) {
        case Target::StandardError:
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
            break;
        case Target::File:
            s.file.write(text.data(), static_cast<std::streamsize>(text.size()));
            s.file.flush();
            // A failed write (a full disk) must not end every later one.
            s.file.clear();
            break;
        case Target::Nowhere:
            break;
        }
    } catch (...) {
    }
}

std::ostream& ProcessLog::stream()
{
    static LogBuffer* const s_pBuffer = new LogBuffer;
    static std::ostream* const s_pStream = new std::ostream(s_pBuffer);
    return *s_pStream;
}

bool ProcessLog::openFile(const std::filesystem::path& path, bool bEmpty)
{
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    s.file.clear();
    s.file.open(path, std::ios::out | (bEmpty ? std::ios::trunc : std::ios::app));
    s.target = s.file.is_open() ? Target::File : Target::Nowhere;
    return s.target == Target::File;
}

void ProcessLog::closeFile()
{
    LogState& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    s.file.clear();
    s.target = Target::Nowhere;
}

}  // namespace Solvane

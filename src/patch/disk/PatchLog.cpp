/*
 * Builds each log line whole in memory, then hands it to the stream set by setStream or, when none
 * is set, to the process's log. The stream is not owned and must outlive its use here.
 */
#include "patch/disk/PatchLog.h"

#include "common/ProcessLog.h"

#include <atomic>
#include <ostream>
#include <string>

namespace Patch {

namespace {

std::atomic<std::ostream*> s_pStream{nullptr};

}  // namespace

void PatchLog::line(std::string_view text)
{
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text);
    whole += '\n';
    std::ostream* pStream = s_pStream.load(std::memory_order_acquire);
    if (pStream == nullptr) {
        Solvane::ProcessLog::write(whole);
        return;
    }
    pStream->write(whole.data(), static_cast<std::streamsize>(whole.size()));
    pStream->flush();
}

void PatchLog::fileLine(std::string_view reason, const std::filesystem::path& path)
{
    std::string text(reason);
    text += "\tin file: ";
    // Taken as UTF-8 bytes, so the name does not pass through the system's narrow encoding.
    const std::u8string utf8 = path.u8string();
    text.append(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    line(text);
}

void PatchLog::setStream(std::ostream* pStream)
{
    // Release pairs with the acquire in line(), so a thread that sees the pointer also sees the
    // stream fully built.
    s_pStream.store(pStream, std::memory_order_release);
}

}  // namespace Patch

#include "synth/tuning/MtsClientHold.h"

#include "synth/voice/Note.h"

#include <mutex>

namespace Synth {

namespace {
// The count and the client change together, so a hold dropped on one thread while another is
// taken on a second thread never leaves the process without its client.
std::mutex s_mutex;
std::int32_t s_holds = 0;
}  // namespace

MtsClientHold::MtsClientHold()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_holds++ == 0)
        Note::s_registerMTSClient();
}

MtsClientHold::~MtsClientHold()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (--s_holds == 0)
        Note::s_deregisterMTSClient();
}

std::int32_t MtsClientHold::s_count()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_holds;
}

}  // namespace Synth

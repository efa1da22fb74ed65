// The host's chunk as the plug-in receives it: any bytes through setChunk. An accepted chunk is a
// fixed point (the chunk the plug-in then gives, set again, gives itself back); a refused one
// leaves the state as it was.
#include "FuzzPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const Fuzz::FuzzPlugin& plugin = Fuzz::FuzzPlugin::instance();
    plugin.forgetHostPatches();
    const std::vector<std::uint8_t> before = plugin.getChunk();
    if (!plugin.setChunk(pData, size)) {
        if (plugin.getChunk() != before)
            Fuzz::fail("a refused chunk changed the state");
        return 0;
    }
    const std::vector<std::uint8_t> first = plugin.getChunk();
    if (!plugin.setChunk(first.data(), first.size()))
        Fuzz::fail("the plug-in refused its own chunk");
    if (plugin.getChunk() != first)
        Fuzz::fail("an accepted chunk is not a fixed point of get, set, get");
    return 0;
}

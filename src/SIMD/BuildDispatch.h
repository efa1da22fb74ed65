#pragma once

#include <cstdint>

namespace Synth {

// Picks the build of a processor level among the three builds' entries: 1 the SSE build, 2 the
// AVX build, every other value the AVX2-with-FMA build. Called when an object is built or a
// render call begins, never per sample. Not for kernel sources (it lives outside the builds'
// namespaces).
template <class EntryT>
constexpr EntryT pickBuild(std::int32_t level, EntryT sse, EntryT avx, EntryT avx2)
{
    return level == 1 ? sse : level == 2 ? avx : avx2;
}

}  // namespace Synth

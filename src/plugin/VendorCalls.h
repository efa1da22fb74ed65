#pragma once

#include <cstdint>

// Questions a host may ask Solvane FM through effVendorSpecific, by the call's index (its `index`
// argument); a plug-in that does not know a call answers 0, so a host that gets 0 knows nothing.
namespace VendorCalls {

// Whether the engine serves the sample rate and the block size the host set last. A rate it
// cannot serve leaves it silent and the interface has no other answer: without this call a host
// could read the refusal only in the plug-in's log, which a folder the user cannot write has not.
inline constexpr std::int32_t s_rateServed = 0x53764652;  // 'SvFR'
inline constexpr std::intptr_t s_served = 1;
inline constexpr std::intptr_t s_notServed = 2;

// Whether the open editor shows every change the host has made, its delivery done (s_caughtUp)
// or still under way (s_catchingUp): a host that takes pictures of the editor, or compares it
// with a fresh one, waits for it rather than for a guessed time. Asked on the editor's thread;
// elsewhere, or without an editor, the answer is 0.
inline constexpr std::int32_t s_editorCaughtUp = 0x53764543;  // 'SvEC'
inline constexpr std::intptr_t s_caughtUp = 1;
inline constexpr std::intptr_t s_catchingUp = 2;

}  // namespace VendorCalls

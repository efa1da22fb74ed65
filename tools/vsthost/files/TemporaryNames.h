#pragma once

#include <filesystem>

namespace VstHost {

// The names of the host's own files beside an output while it is written: short whatever the
// length of the output's name (a name near the system's 255-character limit still has room for
// them), and tied to the output by a key made from its name, so that what a killed run left for
// an output is found and cleared at the next run for it.
//
//   ~vsthost-KEY-RANDOM.tmp   the new file being written
//   ~vsthost-KEY-RANDOM.old   the old file, moved aside for a moment while the new ones go in
namespace TemporaryNames {

// A fresh name for the new file of `target`, of its own for every call and every process.
std::filesystem::path newFileBeside(const std::filesystem::path& target);
// A fresh name for the old file of `target` while it is moved aside.
std::filesystem::path asideNameBeside(const std::filesystem::path& target);

// Clears what an earlier run for `target` that was killed left beside it: its new files go, and an
// old file moved aside comes back when nothing took its place (the run died between the two
// moves), else goes. The `NAME.partial` files of earlier versions of the host go too. Nothing a
// run still under way uses can be lost: at worst that run fails.
void clearLeftoversOf(const std::filesystem::path& target);

}  // namespace TemporaryNames

}  // namespace VstHost

#pragma once

#include "patch/disk/ReplaceSteps.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// Every state on disk that a save (the plug-in's or the host's) passes through, as a process
// killed right after that step leaves it: at each step the hook copies the target's folder whole,
// with the times of its files. A kill leaves the disk as it is at that instant and runs nothing
// after, so each copy is what the next save or run of the file meets. After the new bytes are
// written a second copy has them cut short, as a kill part way through the write leaves them. A
// file the dying process held shut to others (the save lock on Windows, which the system removes
// with the process) is not copied.
class KilledReplaces
{
public:
    struct State
    {
        Patch::ReplaceStep step;
        std::filesystem::path folder;
        // Killed while the new bytes were still being written.
        bool bCutShort = false;
    };

    // Watches the saves of every target in `folder`; the copies go in folders under `copies`.
    KilledReplaces(std::filesystem::path folder, std::filesystem::path copies)
        : _folder(comparable(folder)), _copies(std::move(copies))
    {
        std::filesystem::create_directories(_copies);
        Patch::setReplaceStepHook([this](Patch::ReplaceStep step, const std::filesystem::path& target) {
            if (comparable(target.parent_path()) != _folder)
                return;
            take(step, false);
            if (step == Patch::ReplaceStep::NewFileWritten)
                take(step, true);
        });
    }
    ~KilledReplaces() { Patch::setReplaceStepHook(nullptr); }
    KilledReplaces(const KilledReplaces&) = delete;
    KilledReplaces& operator=(const KilledReplaces&) = delete;

    const std::vector<State>& states() const { return _states; }

    static const char* nameOf(Patch::ReplaceStep step)
    {
        switch (step) {
        case Patch::ReplaceStep::NewFileWritten:
            return "new file written";
        case Patch::ReplaceStep::NewFileWhole:
            return "new file named whole";
        case Patch::ReplaceStep::OldFileKept:
            return "old file kept";
        case Patch::ReplaceStep::NewFileInPlace:
            return "new file in place";
        case Patch::ReplaceStep::OldFileBack:
            return "old file back";
        case Patch::ReplaceStep::KeptFileDropped:
            return "kept file dropped";
        }
        return "?";
    }

    static std::string describe(const State& state)
    {
        return std::string("killed after: ") + nameOf(state.step) + (state.bCutShort ? " (cut short)" : "");
    }

private:
    // The folder's path in one spelling, whatever its separators and a separator at its end.
    static std::filesystem::path comparable(const std::filesystem::path& folder)
    {
        std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
        return path.has_filename() ? path : path.parent_path();
    }

    void take(Patch::ReplaceStep step, bool bCutShort)
    {
        const std::filesystem::path copy = _copies / std::to_string(_states.size());
        std::filesystem::create_directories(copy);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(_folder, ec)) {
            if (!entry.is_regular_file(ec))
                continue;
            const std::filesystem::path to = copy / entry.path().filename();
            if (!std::filesystem::copy_file(entry.path(), to, ec))
                continue;
            if (bCutShort && entry.path().extension() == ".part")
                std::filesystem::resize_file(to, std::filesystem::file_size(to, ec) / 2, ec);
            std::filesystem::last_write_time(to, entry.last_write_time(ec), ec);
        }
        _states.push_back({step, copy, bCutShort});
    }

    std::filesystem::path _folder;
    std::filesystem::path _copies;
    std::vector<State> _states;
};

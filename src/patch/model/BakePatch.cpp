#include "patch/model/BakePatch.h"

#include "Effects/FxReverbParams.h"
#include "Parameters/ParamChangeContext.h"
#include "patch/disk/SystemNarrowPath.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <array>
#include <mutex>

namespace Patch {

namespace {

// A "Synth" root with its own reverb group and four parts, none of them bound to an engine. Built
// on first use and kept until the module unloads; one user at a time, whichever instance asks.
class DetachedSynth
{
public:
    static DetachedSynth& get()
    {
        static DetachedSynth s_synth;
        return s_synth;
    }

    std::mutex& getMutex() { return _mutex; }

    // The root with the first `count` parts in its part list.
    Synth::SynthParams& withParts(int count)
    {
        while (_synth.getPartCount() > count)
            _synth.removePart(_parts[static_cast<std::size_t>(_synth.getPartCount() - 1)].get());
        while (_synth.getPartCount() < count)
            _synth.addPart(_parts[static_cast<std::size_t>(_synth.getPartCount())].get());
        return _synth;
    }

    Synth::PartParams& getPart(int index) { return *_parts[static_cast<std::size_t>(index)]; }

private:
    DetachedSynth()
    {
        for (auto& pPart : _parts)
            pPart = std::make_unique<Synth::DetachedPartParams>(&_synth);
    }

    std::mutex _mutex;
    FxReverbParams _reverb{&_synth};
    Synth::SynthParams _synth{_reverb};
    std::array<std::unique_ptr<Synth::DetachedPartParams>, PatchBase::s_maxParts> _parts;
};

constexpr ParamChangeContext s_bakeContext =
    ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, true);

// The patch's file, or its name when it has none.
std::string sourceName(const PatchBase& patch)
{
    const std::filesystem::path path = patch.getPath();
    return path.empty() ? patch.getName() : systemNarrowFromPath(path.filename());
}

Synth::SynthParams& applyWithParts(DetachedSynth& detached, PatchBase& patch,
                                   const ParamChangeContext& context)
{
    // Whatever the readers raise becomes the patch error that names the file.
    int count = 0;
    try {
        patch.ensureLoaded();
        count = patch.getPartCount();
        patch.applyWithEdits(detached.withParts(count), context);
    } catch (const PatchException&) {
        throw;
    } catch (const std::exception& e) {
        throw PatchException(sourceName(patch) + " (" + e.what() + ")");
    }
    for (int i = 0; i < count; ++i) {
        try {
            patch.getPart(i).applyWithEdits(detached.getPart(i), context);
        } catch (const PatchException& e) {
            if (patch.getPath().empty())
                throw;
            throw PatchException(e.detail() + " in " + sourceName(patch));
        } catch (const std::exception& e) {
            throw PatchException(patch.getPart(i).getName() + " (" + e.what() + ") in " + sourceName(patch));
        }
    }
    return detached.withParts(count);
}

}  // namespace

std::unique_ptr<Patch> bakePatch(PatchBase& patch)
{
    DetachedSynth& detached = DetachedSynth::get();
    std::lock_guard<std::mutex> lock(detached.getMutex());
    const Synth::SynthParams& synth = applyWithParts(detached, patch, s_bakeContext);
    return std::make_unique<Patch>(synth, patch, false, false);
}

void applyToDetached(PatchBase& patch, const ParamChangeContext& context)
{
    DetachedSynth& detached = DetachedSynth::get();
    std::lock_guard<std::mutex> lock(detached.getMutex());
    // The caller's context but no lock may hold back a value, and no control is reached.
    ParamChangeContext trial = s_bakeContext;
    trial.origin = context.origin;
    applyWithParts(detached, patch, trial);
}

}  // namespace Patch

/*
 * Drives one plug-in instance through the VST dispatcher in the role of its host, and holds the
 * helpers the fuzz targets call around it. The first call to instance() builds the plug-in, which
 * then lives on from input to input, so accepted chunks can leave patches behind that
 * forgetHostPatches() trims. Broken expectations end in fail(), which aborts the process, while a
 * bank refused by its reader is an ordinary null result.
 */
#include "FuzzPlugin.h"

#include "Parameters/ParameterBase.h"
#include "patch/library/DirNode.h"
#include "patch/library/InitPatchNode.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/PatchBase.h"
#include "patch/model/PatchException.h"
#include "patch/state/PatchStateManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <unistd.h>

namespace Fuzz {

namespace {

class NullBuffer : public std::streambuf
{
protected:
    // No buffer is set, so each character lands here; not_eof reports success even for an eof
    // value, and the stream never turns bad.
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

VstTimeInfo s_time{};

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&s_time);
    default:
        return 0;
    }
}

}  // namespace

FuzzPlugin& FuzzPlugin::instance()
{
    static FuzzPlugin s_instance;
    return s_instance;
}

FuzzPlugin::FuzzPlugin()
{
    static NullBuffer s_nullBuffer;
    static std::ostream s_nullLog(&s_nullBuffer);
    // The log is in place before the plug-in is built, and the buffer and stream are static
    // because the plug-in keeps running after this constructor returns.
    SynthPlugin::setLogStream(&s_nullLog);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("solvane-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    s_time.tempo = 120.0;
    s_time.sampleRate = 48000.0;
    s_time.flags = kVstTempoValid;
    _pPlugin = new SynthPlugin(&hostCallback, folder);
    _pEffect = _pPlugin->getAeffect();
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 512);
    dispatch(effMainsChanged, 0, 1);
    // The plug-in lives as long as the process: its destruction would write the preferences file
    // into a folder the run removes below.
    std::atexit([] {
        // atexit takes a plain function pointer, so the lambda cannot capture folder and builds
        // the same path again from the process id.
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("solvane-fuzz-" + std::to_string(getpid())));
    });
}

std::vector<std::uint8_t> FuzzPlugin::getChunk() const
{
    void* pData = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &pData);
    if (size < 0)
        fail("getChunk answered a negative size");
    if (size > 0 && pData == nullptr)
        fail("getChunk answered a size without data");
    const auto* p = static_cast<const std::uint8_t*>(pData);
    // Copied, so the result can still be compared after later calls; a size of 0 with a null
    // pointer gives an empty vector.
    return std::vector<std::uint8_t>(p, p + size);
}

bool FuzzPlugin::setChunk(const std::uint8_t* pData, std::size_t size) const
{
    std::vector<std::uint8_t> copy(pData, pData + size);
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(size), copy.empty() ? nullptr : copy.data()) != 0;
}

void FuzzPlugin::forgetHostPatches() const
{
    Patch::PatchStateManager& state = _pPlugin->getPatchState();
    Patch::RootDirNode* pRoot = state.getLibrary().getRoot();
    // Backwards, so a removal shifts only children already visited; child 0 is left alone.
    for (int i = pRoot->getChildCount() - 1; i > 0; --i) {
        const Patch::PatchBase* pPatch = Patch::patchOfNode(pRoot->getChild(i));
        if (pPatch != nullptr && pPatch->isFromHost() && !pPatch->isCurrent()) {
            Patch::TreePathT path(pRoot);
            path.descend(i);
            state.removeNode(path);
        }
    }
}

void quietReaderLogs()
{
    static const bool s_quiet = [] {
        // With badbit set, later output to cerr is dropped; fail() writes through stdio and still
        // gets out.
        std::cerr.setstate(std::ios::badbit);
        return true;
    }();
    (void)s_quiet;
}

std::unique_ptr<Patch::Bank> readBank(const std::string& bytes, const std::string& fileName)
{
    std::istringstream is(bytes, std::ios::in | std::ios::binary);
    try {
        return std::make_unique<Patch::Bank>(is, bytes.size(), fileName, true);
    } catch (const Patch::PatchException&) {
        // Only PatchException counts as a refusal; any other exception leaves this function.
        return nullptr;
    }
}

void checkHostParams(SynthPlugin& plugin)
{
    const int count = plugin.getParams().getHostParamCount();
    for (int i = 0; i < count; ++i) {
        const ParameterBase* pParam = plugin.getParams().getHostParam(i);
        if (pParam == nullptr)
            continue;
        const float value = pParam->getNormalised();
        // NaN fails both range comparisons, so isfinite has to catch it.
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            fail("host parameter " + std::to_string(i) + " holds " + std::to_string(value));
    }
}

void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

}  // namespace Fuzz

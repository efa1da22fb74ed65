#pragma once

#include "patch/model/Bank.h"
#include "plugin/SynthPlugin.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Fuzz {

// The plug-in as a host holds it, for the targets that drive its public entries: created once per
// process in a folder of its own (its preferences file lives there), opened, given a rate and a
// block size and resumed. Its exception lines go nowhere: a fuzz run would drown in them.
class FuzzPlugin
{
public:
    static FuzzPlugin& instance();

    AEffect* effect() const { return _pEffect; }
    SynthPlugin& plugin() const { return *_pPlugin; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const
    {
        return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
    }
    std::vector<std::uint8_t> getChunk() const;
    // The plug-in reads the bytes during the call only; they are copied, so it may not write into
    // the fuzzer's own input.
    bool setChunk(const std::uint8_t* pData, std::size_t size) const;
    // Every chunk the plug-in accepts stays in its library's root until the next scan, and each
    // later program walk passes them all: a run of a million chunks would slow to a crawl. The
    // targets drop the ones no longer current after each input.
    void forgetHostPatches() const;

private:
    FuzzPlugin();

    SynthPlugin* _pPlugin = nullptr;
    AEffect* _pEffect = nullptr;
};

// Stops the run with a message the fuzzer records beside the input, as a finding.
[[noreturn]] void fail(const std::string& what);

// The readers log what they skip on the standard error stream: the run's output stays readable
// without it.
void quietReaderLogs();

// A bank file's bytes through the bank reader; none when it refuses them.
std::unique_ptr<Patch::Bank> readBank(const std::string& bytes, const std::string& fileName);

// A finding unless every host parameter of the plug-in holds a finite normalised value in 0..1.
void checkHostParams(SynthPlugin& plugin);

// Reads the fuzzer's input as a sequence of small numbers; past the end every read is 0.
class ByteReader
{
public:
    ByteReader(const std::uint8_t* pData, std::size_t size) : _p(pData), _end(pData + size) {}
    bool atEnd() const { return _p == _end; }
    std::uint8_t u8() { return _p == _end ? 0 : *_p++; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }

private:
    const std::uint8_t* _p;
    const std::uint8_t* _end;
};

}  // namespace Fuzz

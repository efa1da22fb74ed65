#pragma once

#include "patch/model/PatchBase.h"
#include "patch/sysex/Voice4Op.h"
#include "patch/sysex/Voice6Op.h"

#include <memory>
#include <string>

namespace Patch {

// A voice of a System Exclusive dump as a part: the decoded voice, which it converts into the
// synth's parameters whenever it is applied. It holds no text and is never saved as it is; a
// patch that holds it is baked into a native patch first.
class SysExPart : public PartBase
{
public:
    static constexpr std::size_t s_nameLength = 10;

    std::uint32_t getVersion() const override { return 0; }
    std::string getText() const override { return {}; }
    // The voice's name stays what the dump says; a new name stays pending until the part is baked.
    void commitName() override {}
    bool isNative() const override { return false; }
    std::string getStoredName() const override { return _storedName; }

protected:
    explicit SysExPart(std::string storedName) : _storedName(std::move(storedName)) {}
    SysExPart(const SysExPart&) = default;
    std::size_t getNameLimit() const override { return s_nameLength; }

private:
    std::string _storedName;
};

class SysExPart6Op final : public SysExPart
{
public:
    explicit SysExPart6Op(Voice6Op voice) : SysExPart(voice.name), _voice(std::move(voice)) {}

    std::unique_ptr<PartBase> clone() const override { return std::make_unique<SysExPart6Op>(*this); }
    int getType() const override { return 1; }
    void applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const override
    {
        _voice.applyTo(part, context);
    }

    const Voice6Op& getVoice() const { return _voice; }

private:
    Voice6Op _voice;
};

class SysExPart4Op final : public SysExPart
{
public:
    explicit SysExPart4Op(Voice4Op voice) : SysExPart(voice.name), _voice(std::move(voice)) {}

    std::unique_ptr<PartBase> clone() const override { return std::make_unique<SysExPart4Op>(*this); }
    int getType() const override { return 2; }
    void applyToPart(Synth::PartParams& part, const ParamChangeContext& context) const override
    {
        _voice.applyTo(part, context);
    }

    const Voice4Op& getVoice() const { return _voice; }

private:
    Voice4Op _voice;
};

}  // namespace Patch

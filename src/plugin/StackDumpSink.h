#pragma once

// Where a stack dump goes: the walk reports to a sink, frame by frame.

#include "plugin/LogFormat.h"

#include <cstdint>
#include <string>

class StackDumpSink
{
public:
    // Before the walk.
    virtual void begin() = 0;
    // One frame, outermost last. module and symbol are null when the lookup failed.
    virtual void frame(std::uint64_t address, const char* module, const char* symbol) = 0;
    // After the walk, also when it ended early.
    virtual void end() = 0;

protected:
    ~StackDumpSink() = default;
};

// Appends one "address;module;symbol;" record per frame to a text, each ending in "~", which the
// exception handler turns into line breaks when it writes the text. Detached, it writes nothing.
class StackDumpLineSink final : public StackDumpSink
{
public:
    void attach(std::string* pText) { _pText = pText; }
    void detach() { _pText = nullptr; }

    void begin() override {}
    void end() override {}

    void frame(std::uint64_t address, const char* module, const char* symbol) override
    {
        if (_pText == nullptr)
            return;
        std::string& text = *_pText;
        text += "0x";
        Synth::LogFormat::appendPointer(text, address);
        text += ';';
        text += module != nullptr ? module : "Unknown";
        text += ';';
        text += symbol != nullptr ? symbol : "<No Info>";
        text += ";~";
    }

private:
    std::string* _pText = nullptr;
};

#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace VstHost {

// The host's exit statuses: each failure a script may want to tell apart has its own number.
enum class ExitCode : int
{
    success = 0,
    failure = 1,         // the plug-in refused a request (chunk, program, parameter)
    usage = 2,           // the command line is wrong
    dllMissing = 10,     // no file at the plug-in's path
    dllUnloadable = 11,  // the file exists but the system cannot load it as a DLL
    entryMissing = 12,   // neither "VSTPluginMain" nor "main" is exported
    nullEffect = 13,     // the entry returned no effect
    wrongMagic = 14,     // the returned record does not start with 'VstP'
    inputError = 15,     // a notes list, MIDI, chunk, patch or bank file cannot be read
    outputError = 16,    // the WAV, chunk, patch or bank file cannot be written
    saveConflict = 17,   // the bank was saved by someone else meanwhile: this run's save is refused
};

// A failure that ends the host with its exit status and a message for the user.
class HostError : public std::runtime_error
{
public:
    HostError(ExitCode code, const std::string& message) : std::runtime_error(message), _code(code) {}
    ExitCode getCode() const { return _code; }

private:
    ExitCode _code;
};

// Tells the user why a command ended and gives its exit status: a host error's own, any other
// failure's the general one.
inline int reportCommandFailure(const std::exception& ex, std::ostream& err)
{
    err << "vsthost: " << ex.what() << "\n";
    const auto* pHostError = dynamic_cast<const HostError*>(&ex);
    return static_cast<int>(pHostError != nullptr ? pHostError->getCode() : ExitCode::failure);
}

}  // namespace VstHost

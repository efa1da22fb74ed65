#pragma once

#include <cstdint>
#include <string>

namespace VstHost {

class HostSession;

// The program a user names on the command line: its number ("6"), or its name as the plug-in
// lists it, without regard to case and blanks ("glass" is "Glass"). A name reaches the first
// program that carries it, so it stays with the sound when a bank added beside the plug-in moves
// the numbers. Throws HostError (failure) when the plug-in has no such program.
std::int32_t findProgram(HostSession& session, const std::string& choice);

}  // namespace VstHost

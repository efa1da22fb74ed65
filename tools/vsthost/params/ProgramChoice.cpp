/*
 * Turns the user's text into a program index: one to nine digits are a number checked against the
 * plug-in's program count, and anything else is compared in squashed form with the indexed program
 * names.
 */
#include "vsthost/params/ProgramChoice.h"

#include "vsthost/HostError.h"
#include "vsthost/params/Squashed.h"
#include "vsthost/session/HostSession.h"

#include <algorithm>

namespace VstHost {

std::int32_t findProgram(HostSession& session, const std::string& choice)
{
    const std::int32_t count = session.getEffect()->numPrograms;
    // At most nine digits, so std::stoi cannot overflow; "1234567890" is looked up as a name
    // instead.
    const bool bNumber = !choice.empty() && choice.size() <= 9 &&
                         std::all_of(choice.begin(), choice.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (bNumber) {
        const std::int32_t program = std::stoi(choice);
        if (program >= count)
            throw HostError(ExitCode::failure, "program " + choice + " does not exist (the plug-in has " +
                                                   std::to_string(count) + ")");
        return program;
    }
    // Blanks alone squash to nothing and match no program, not even an unnamed one.
    const std::string wanted = squashed(choice);
    for (std::int32_t i = 0; i < count; ++i)
        if (!wanted.empty() && squashed(session.getText(effGetProgramNameIndexed, i, -1)) == wanted)
            return i;
    throw HostError(ExitCode::failure, "the plug-in has no program named \"" + choice +
                                           "\" (vsthost info --programs lists them)");
}

}  // namespace VstHost

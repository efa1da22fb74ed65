/*
 * Passes each line to the installed sink, or to standard output without one, and swallows
 * exceptions from either, so that error handlers can call it.
 */
#include "platform/ui/ErrorLog.h"

#include <iostream>

namespace ui {

namespace {

std::function<void(const std::string&)>& sink()
{
    static std::function<void(const std::string&)> s_sink;
    return s_sink;
}

}  // namespace

void logError(const std::string& line)
{
    try {
        if (sink())
            sink()(line);
        else
            std::cout << "GUI: " << line << std::endl;
    } catch (...) {
        // Reporting must never become the next failure.
    }
}

void setErrorSink(std::function<void(const std::string&)> s)
{
    sink() = std::move(s);
}

}  // namespace ui

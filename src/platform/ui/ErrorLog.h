#pragma once

#include <functional>
#include <string>

// Where the window layer reports what it must not let through to the host: an exception thrown
// while a window handled a message, a failed drawing call. The plug-in's log is its standard
// output (redirected to the log file beside the module); tests install a recorder.
namespace ui {

void logError(const std::string& line);
// An empty sink restores the standard output.
void setErrorSink(std::function<void(const std::string&)> sink);

}  // namespace ui

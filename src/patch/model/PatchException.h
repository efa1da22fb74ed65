#pragma once

#include <stdexcept>
#include <string>

namespace Patch {

// A patch, part, bank or chunk text that cannot be loaded; the detail names what.
class PatchException : public std::runtime_error
{
public:
    explicit PatchException(const std::string& detail)
        : std::runtime_error("Patch or Part is invalid/corrupt and can't be loaded:\t" + detail),
          _detail(detail)
    {}

    const std::string& detail() const { return _detail; }

private:
    std::string _detail;
};

// A file that the system would not let be read (another program holds it open without sharing,
// no rights, a failing drive): no fault of its contents. The text names the file and the system's
// reason.
class FileReadError : public std::runtime_error
{
public:
    explicit FileReadError(const std::string& text) : std::runtime_error(text) {}
};

// A file's reading given up half-way because its reader was asked to stop (the library is
// closing): no fault of the file, and nothing to report.
class ReadStopped : public std::runtime_error
{
public:
    ReadStopped() : std::runtime_error("reading stopped") {}
};

}  // namespace Patch

#include "vsthost/files/HostFiles.h"

#include "vsthost/HostError.h"

#include <iterator>
#include <system_error>

namespace VstHost {

std::filesystem::path pathFromUtf8(const std::string& path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (std::filesystem::equivalent(pathFromUtf8(a), pathFromUtf8(b), error))
        return true;
    std::error_code errorA, errorB;
    const std::filesystem::path canonicalA = std::filesystem::weakly_canonical(pathFromUtf8(a), errorA);
    const std::filesystem::path canonicalB = std::filesystem::weakly_canonical(pathFromUtf8(b), errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path, const char* what)
{
    std::error_code error;
    if (!std::filesystem::exists(pathFromUtf8(path), error) && !error)
        throw HostError(ExitCode::inputError, std::string("no such ") + what + " \"" + path + "\"");
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        throw HostError(ExitCode::inputError, std::string("cannot read the ") + what + " \"" + path + "\"");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OutputFile::OutputFile(const std::string& path, const char* what, Mode mode) : _path(path), _what(what)
{
    std::error_code error;
    const bool bExisted = std::filesystem::exists(pathFromUtf8(path), error);
    _stream.open(pathFromUtf8(path),
                 std::ios::binary | (mode == Mode::truncate ? std::ios::trunc : std::ios::app));
    if (!_stream)
        throw HostError(ExitCode::outputError, std::string("cannot write the ") + what + " \"" + path + "\"");
    // A truncated file has lost its old contents anyway; a probed one is only ours when new.
    _bRemove = mode == Mode::truncate || !bExisted;
    if (mode == Mode::probe)
        _stream.close();
}

OutputFile::~OutputFile()
{
    if (_bKeep || !_bRemove)
        return;
    _stream.close();
    std::error_code ignored;
    std::filesystem::remove(pathFromUtf8(_path), ignored);
}

void OutputFile::close()
{
    _stream.close();
    if (!_stream)
        throw HostError(ExitCode::outputError,
                        std::string("cannot write the ") + _what + " \"" + _path + "\"");
}

void OutputFile::replaceWith(const std::vector<std::uint8_t>& bytes)
{
    _stream.open(pathFromUtf8(_path), std::ios::binary | std::ios::trunc);
    // From here on the old contents are gone: a failure removes the file.
    _bRemove = true;
    _stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    close();
}

}  // namespace VstHost

#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

// A new, empty folder under the system's temporary folder, named `prefix` and a random suffix that
// its creation proves unused: creating a folder fails where the name exists, so a folder of another
// run (another process, clone or tree running the same tests at that moment, or one left behind) is
// never taken or removed. A name made from the test alone, or from a count each process starts at
// 0, is the same in every run. The caller removes it.
inline std::filesystem::path makeTempFolder(const std::string& prefix)
{
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    std::random_device source;
    std::mt19937_64 pick((static_cast<std::uint64_t>(source()) << 32) ^ source());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = temp / (prefix + "-" + std::to_string(pick() % 1000000000u));
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec))
            return folder;
        if (ec)
            throw std::filesystem::filesystem_error("cannot make a test folder", folder, ec);
    }
    throw std::runtime_error("no free name for a test folder beginning " + prefix);
}

// A folder made by makeTempFolder for the holder's life, removed with what it holds when the holder
// goes (as far as it can be: a file still open stays).
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder(const std::string& prefix) : _path(makeTempFolder(prefix)) {}
    ~ScopedTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// An empty folder `name` inside a folder of this process's own, made at the first call and removed
// with everything in it when the process ends: tests that each run in a process of their own leave
// nothing behind, and runs side by side never share one. A folder of that name made earlier in the
// process is emptied.
inline std::filesystem::path freshFolderOfProcess(const std::string& name)
{
    static const ScopedTempFolder s_process("solvane-tests");
    const std::filesystem::path folder = s_process.path() / name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace testsupport

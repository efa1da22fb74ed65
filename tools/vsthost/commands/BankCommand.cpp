#include "vsthost/commands/BankCommand.h"

#include "vsthost/HostError.h"
#include "vsthost/files/HostFiles.h"
#include "vsthost/files/PatchFiles.h"
#include "vsthost/params/ProgramChoice.h"
#include "vsthost/session/HostSession.h"

#include "patch/disk/SafeFileWrite.h"
#include "patch/disk/SaveLock.h"

#include <filesystem>
#include <memory>
#include <set>

namespace VstHost {

namespace {

using PatchFiles::PatchText;

std::string readText(const std::string& path, const char* what)
{
    const std::vector<std::uint8_t> bytes = readWholeFile(path, what);
    return std::string(bytes.begin(), bytes.end());
}

// The patches of one input file: a patch file or chunk gives one, a bank all of its own.
std::vector<PatchText> patchesOf(const std::string& path)
{
    const std::string bytes = readText(path, "patch, chunk or bank file");
    try {
        if (PatchFiles::isPatchText(bytes))
            return {PatchFiles::readPatchText(bytes)};
        return PatchFiles::readBank(bytes).patches;
    } catch (const std::exception& e) {
        const std::string what = PatchFiles::isPatchText(bytes)
                                     ? "is a patch the plug-in cannot read: "
                                     : "is neither a patch, a chunk nor a good bank the plug-in can read: ";
        throw HostError(ExitCode::inputError, "\"" + path + "\" " + what + e.what());
    }
}

// The plug-in, loaded on the first --program.
class ProgramSource
{
public:
    ProgramSource(const ModuleLoader& loader, std::string dllPath)
        : _loader(loader), _dllPath(std::move(dllPath))
    {}
    ~ProgramSource()
    {
        if (_pSession)
            _pSession->close();
    }

    PatchText take(const std::string& choice)
    {
        if (!_pSession) {
            _pModule = _loader(_dllPath);
            _pSession = std::make_unique<HostSession>();
            _pSession->create(_pModule->getEntry());
        }
        const std::int32_t program = findProgram(*_pSession, choice);
        _pSession->setProgram(program);
        const std::vector<std::uint8_t> chunk = _pSession->getChunk();
        try {
            return PatchFiles::readPatchText(std::string(chunk.begin(), chunk.end()));
        } catch (const std::exception& e) {
            throw HostError(ExitCode::failure,
                            "program " + std::to_string(program) + " gives no patch text: " + e.what());
        }
    }

private:
    const ModuleLoader& _loader;
    std::string _dllPath;
    std::unique_ptr<PluginModule> _pModule;
    std::unique_ptr<HostSession> _pSession;
};

// The name made unique among `taken` by " 2", " 3"..., cut to fit a patch name.
std::string uniqueName(const std::string& name, const std::set<std::string>& taken)
{
    if (taken.count(name) == 0)
        return name;
    for (int n = 2;; ++n) {
        const std::string suffix = " " + std::to_string(n);
        const std::string candidate = name.substr(0, PatchFiles::s_maxPatchName - suffix.size()) + suffix;
        if (taken.count(candidate) == 0)
            return candidate;
    }
}

void printBank(const PatchFiles::Bank& bank, std::ostream& out)
{
    out << "bank: \"" << bank.name << "\", " << bank.patches.size() << " patch"
        << (bank.patches.size() == 1 ? "" : "es") << (bank.bLocked ? ", locked" : "") << "\n";
    for (size_t i = 0; i < bank.patches.size(); ++i) {
        const PatchText& p = bank.patches[i];
        out << "  " << i + 1 << ": \"" << p.name << "\", " << p.parts << " part" << (p.parts == 1 ? "" : "s")
            << ", " << p.text.size() << " bytes\n";
    }
}

// Writes the bank unless someone else saved it since `readStamp` was taken (another vsthost run,
// the plug-in's editor): the plug-in's own save lock is held from the check to the move, so of two
// saves at once exactly one wins and the other is refused as changed on disk, never lost unseen.
// The bank goes in by one rename over the old one.
void saveBank(const std::string& path, const Patch::FileStamp& readStamp, std::string_view bytes)
{
    const std::filesystem::path target = pathFromUtf8(path);
    const Patch::SaveLock lock(target);
    const std::string refused = "the bank \"" + path + "\" was not written: ";
    if (lock.getState() == Patch::SaveLock::State::Busy)
        throw HostError(ExitCode::saveConflict,
                        refused + "another save of it was still under way (run again once it is done)");
    if (lock.getState() == Patch::SaveLock::State::CannotCreate)
        throw HostError(ExitCode::outputError, "cannot write the bank file \"" + path +
                                                   "\": no file can be made in its folder (" +
                                                   lock.getSystemReason() + ")");
    const Patch::FileStamp now = Patch::stampOf(target);
    if (now.bKnown && !(now == readStamp))
        throw HostError(ExitCode::saveConflict,
                        refused +
                            (readStamp.bKnown ? "it was changed on disk since it was read"
                                              : "it was made on disk since this run began") +
                            " (by another program, another run or the plug-in); run again to add to the "
                            "bank as it is now");
    OutputFile file(path, "bank file");
    file.write(bytes);
    file.commit();
}

}  // namespace

void runBank(const HostOptions& options, const ModuleLoader& loader, std::ostream& out)
{
    std::error_code error;
    // A run or save of the bank killed part way may have left it under another name: it is back
    // before the bank is looked at, so that it is never taken for a new one.
    settleLeftoversOf(pathFromUtf8(options.bankPath));
    // Taken before the file is read: a save that lands after this moment is seen at writing.
    const Patch::FileStamp readStamp = Patch::stampOf(pathFromUtf8(options.bankPath));
    const bool bExists = std::filesystem::exists(pathFromUtf8(options.bankPath), error);
    PatchFiles::Bank bank;
    if (bExists) {
        const std::string bytes = readText(options.bankPath, "bank file");
        try {
            bank = PatchFiles::readBank(bytes);
        } catch (const std::exception& e) {
            throw HostError(ExitCode::inputError,
                            "\"" + options.bankPath + "\" is no bank the plug-in can read: " + e.what());
        }
    } else if (options.bankInputs.empty()) {
        throw HostError(ExitCode::inputError, "no such bank file \"" + options.bankPath + "\"");
    } else {
        const std::u8string stem = pathFromUtf8(options.bankPath).stem().u8string();
        bank.name.assign(stem.begin(), stem.end());
    }
    if (options.bankInputs.empty() && options.bankName.empty()) {
        printBank(bank, out);
        return;
    }
    if (bank.bLocked)
        throw HostError(ExitCode::failure, "the bank \"" + options.bankPath + "\" is locked");
    // Refused as the plug-in refuses to save over a read-only bank: replacing the file would drop
    // the user's mark with it.
    if (Patch::isMarkedReadOnly(pathFromUtf8(options.bankPath)))
        throw HostError(ExitCode::outputError,
                        "cannot write the bank file \"" + options.bankPath + "\": the file is read-only");
    if (!options.bankName.empty())
        bank.name = options.bankName;
    if (bank.name.size() > PatchFiles::s_maxLine || bank.name.find('\n') != std::string::npos)
        throw HostError(ExitCode::usage, "a bank name holds at most " +
                                             std::to_string(PatchFiles::s_maxLine) +
                                             " characters and no line break");

    std::set<std::string> taken;
    for (const PatchText& p : bank.patches)
        taken.insert(p.name);
    ProgramSource programs(loader, options.dllPath);
    for (const BankInput& input : options.bankInputs) {
        const std::vector<PatchText> patches =
            input.program ? std::vector<PatchText>{programs.take(*input.program)} : patchesOf(input.path);
        for (const PatchText& patch : patches) {
            const std::string name = uniqueName(patch.name, taken);
            if (name != patch.name)
                out << "renamed \"" << patch.name << "\" to \"" << name
                    << "\": the bank holds a patch of that name\n";
            bank.patches.push_back(name == patch.name ? patch : PatchFiles::renamed(patch, name));
            taken.insert(name);
        }
    }
    saveBank(options.bankPath, readStamp, PatchFiles::writeBank(bank));
    printBank(bank, out);
    out << "wrote: " << options.bankPath << "\n";
}

}  // namespace VstHost

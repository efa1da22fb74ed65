#pragma once

#include "patch/library/LibraryListener.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace Patch {

class DirNode;
class LibraryNode;

// What the library gives the folder scans. Once the library stops (its destructor began), the
// scans stop at their next check, no file becomes a node and nothing is notified.
class ScanSink
{
public:
    // File-type flags: bit 0 the file becomes a bank, bit 1 a single patch, bit 2 native format.
    enum FileType : int
    {
        BankFile = 1,
        SinglePatchFile = 2,
        NativeFormat = 4,
    };

    virtual ~ScanSink() = default;
    virtual bool keepScanning() const = 0;
    virtual int getFileTypeFlags(const std::filesystem::path& extension) = 0;
    // None for a file that holds nothing the library shows; the reader's exception when it cannot
    // be read.
    virtual std::unique_ptr<LibraryNode> makeNode(const std::filesystem::path& path, bool bInRootFolder) = 0;
    virtual void notifyFolderChanged(DirNode& folder, const LibraryEventContext& context) = 0;
    virtual std::mutex& getTreeMutex() = 0;
};

}  // namespace Patch

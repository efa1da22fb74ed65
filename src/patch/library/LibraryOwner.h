#pragma once

#include "patch/library/LibraryListener.h"

#include <memory>
#include <string>

namespace Patch {

class PartBase;
class PatchBase;

// Shows the user a message: kind 1 is a warning.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void messageBox(const std::string& text, int kind) = 0;
};

// What the library asks of the patch state that owns it. The loads may wait for the GUI thread
// (an editor rebinding its widgets), so the library never calls them holding one of its mutexes.
class LibraryOwner
{
public:
    virtual ~LibraryOwner() = default;
    virtual int getMaxParts() = 0;
    virtual PatchBase& getInitPatch() = 0;
    // The init patch when it can be had without waiting; none while another thread holds the
    // owner's lock.
    virtual PatchBase* tryGetInitPatch() { return &getInitPatch(); }
    virtual std::unique_ptr<PartBase> copyInitPart() = 0;
    virtual int getCurrentPartIndex() = 0;
    // Both raise PatchException when the patch or part cannot be loaded, changing nothing.
    virtual void loadPatch(PatchBase& patch, const LibraryEventContext& context) = 0;
    virtual void loadPart(PartBase& part, const LibraryEventContext& context) = 0;
    // None while there is nobody to show messages to.
    virtual ErrorReporter* getErrorReporter() = 0;
    // A scan or a patch folder update has changed the patches, and so the host's program names.
    // Called on the worker thread with no library mutex held; must not wait.
    virtual void programsChanged() {}
};

}  // namespace Patch

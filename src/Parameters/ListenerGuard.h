#pragma once

#include <mutex>

// Guards the listener references that the parameter model reads on every change, on any thread,
// the host's audio thread included. Readers never wait and never lock: they enter a read section,
// load the published list and walk it. Writers (registration, on the GUI thread) publish a new
// list and retire the old one; a retired list is freed only when no read section that could
// still see it is open. A writer that removes a listener waits until every walk that might still
// call it has ended, so the listener may be destroyed afterwards; the audio thread never waits on
// the GUI thread, the GUI thread waits at most for walks already in flight.
class ListenerGuard {
public:
    class ReadSection {
    public:
        ReadSection();
        ~ReadSection();
        ReadSection(const ReadSection&) = delete;
        ReadSection& operator=(const ReadSection&) = delete;

    private:
        unsigned _slot;
    };

    // Serialises writers; held while a list is replaced and its old version retired.
    static std::mutex& writeMutex();

    // Hands over an unpublished list (caller holds writeMutex). It is freed at once when no reader
    // is active, else by a later collection.
    static void retire(void* p, void (*deleter)(void*));

    // Waits until every read section open now has closed, then frees what was retired before.
    // Called inside a read section of the calling thread (a listener removing itself during a
    // walk), it cannot wait for itself: it returns at once and leaves the freeing for later.
    // Caller holds writeMutex.
    static void waitForReaders();

    // True while the calling thread is inside a read section.
    static bool isReading();
};

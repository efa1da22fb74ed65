#pragma once

// Whether state may be changed directly from the calling thread. The plug-in answers it by asking
// the host for the calling thread's process level; the patch state hands the answer on as the
// bAsync flag of its changes, so that a change made off the GUI thread reaches the editor by
// posting.
class ThreadCheck
{
public:
    // True when changes made on the calling thread must reach the editor by posting.
    virtual bool isAsync() = 0;

protected:
    ~ThreadCheck() = default;
};

#pragma once

#include "platform/vst/VstAbi.h"

class AudioEffect;

// The editor as the host sees it: a rectangle, a window opened inside the
// host's parent window, idle time and keys. The plug-in's editor overrides what
// it shows.
class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* pEffect = nullptr) : _pEffect(pEffect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // The plug-in this editor belongs to.
    virtual AudioEffect* getEffect() { return _pEffect; }
    // Hands the host the editor's size; false when there is none to give.
    virtual bool getRect(ERect** ppRect)
    {
        *ppRect = nullptr;
        return false;
    }
    // Opens the editor inside the host's window; true when it is open.
    virtual bool open(void* pParentWindow)
    {
        _pSystemWindow = pParentWindow;
        return true;
    }
    virtual void close() { _pSystemWindow = nullptr; }
    virtual bool isOpen() const { return _pSystemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& keyCode) { return false; }
    virtual bool onKeyUp(VstKeyCode& keyCode) { return false; }
    // A wheel turn over the editor that the host hands on; false: not used.
    virtual bool onWheel(float distance) { return false; }
    virtual bool setKnobMode(VstInt32 mode) { return false; }

    // How the host's calls reach open and close. A second open while open is answered as done and
    // keeps the first window (hosts do send it); a failed open leaves the editor closed, whatever
    // the override stored before it failed; close and idle reach a closed editor not at all.
    bool openFromHost(void* pParentWindow)
    {
        if (isOpen())
            return true;
        if (pParentWindow != nullptr && open(pParentWindow))
            return isOpen();
        _pSystemWindow = nullptr;
        return false;
    }
    bool closeFromHost()
    {
        if (!isOpen())
            return false;
        close();
        _pSystemWindow = nullptr;
        return true;
    }
    bool idleFromHost()
    {
        if (!isOpen())
            return false;
        idle();
        return true;
    }

    void* getSystemWindow() const { return _pSystemWindow; }

protected:
    AudioEffect* _pEffect;
    void* _pSystemWindow = nullptr;
};

#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "editor/logic/partlist/VoiceCells.h"
#include "editor/logic/partlist/VoiceStates.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiObjects.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace Editor {

// The main window's strip of the current part's voices: one cell per voice, plain while the voice
// is off, in the sounding or the releasing look while it plays. It reads the engine's activity
// records in place (no copy, no lock) and is repainted only when the main window's timer finds
// the engine's voices-changed event set. The background with the block frames and the empty
// cells is rendered once into a cache; the two state looks are small bitmaps stamped onto the
// active cells.
//
// Threads: the window and everything else here belong to the GUI thread; the audio thread writes
// the records' state and change bytes meanwhile, which are atomic (a cell may show a state one
// tick old). The records must outlive the binding: the main window rebinds before the engine
// frees a part.
class VoiceDisplay : public Controls::CustomWnd, public Controls::ThemeClient
{
public:
    explicit VoiceDisplay(Controls::BackgroundProvider* provider);
    ~VoiceDisplay() override;

    static SIZE getDesignSize() { return {s_voiceDisplayWidth, s_voiceDisplayHeight}; }

    // Binds the current part's records (count of them); null keeps the cells but paints nothing.
    void setSource(VoiceActivity* records, int count);
    // Marks the cell area for a repaint without erasing; nothing before a source has given cells.
    void invalidateCells();
    void onThemeChanged() override;

    const std::vector<PixelRect>& cells() const { return _cells; }
    int cellCount() const { return _cellCount; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void layout();
    void dropDrawings();
    void paint();
    void buildCache(HDC compatible, const RECT& client);
    void buildStateBitmaps(HDC compatible);

    Controls::BackgroundProvider* _pProvider;
    VoiceActivity* _pRecords = nullptr;
    std::vector<PixelRect> _cells;
    ui::Bitmap _stateBitmaps[2];
    ui::MemDc _cache;
    ui::Bitmap _cacheBitmap;
    HGDIOBJ _cacheOldBitmap = nullptr;
    int _cellCount = 0;
    std::vector<std::uint8_t> _states;
};

}  // namespace Editor

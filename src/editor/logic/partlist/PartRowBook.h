#pragma once

#include "editor/logic/partlist/PartRowLayout.h"

#include <array>
#include <mutex>
#include <span>

namespace Synth {
class PartParams;
}

namespace Editor {

// The part list's record of its rows: which of its four row objects (slots) shows which row, and
// which part each row is bound to. At rest it holds the invariant: row i has index i, rows
// 0 .. n-1 are bound to the engine's parts 0 .. n-1 in order, and while n < 4 one unbound row, the
// placeholder, follows them.
//
// The record changes on whichever thread changes the part list (the GUI thread for the editor's
// own commands, the host's thread when it loads a patch), always under the record's mutex, and at
// once: a change from another thread never waits for the GUI thread, and a later change builds on
// it. The windows follow on the GUI thread from a snapshot (View). The record also knows which of
// its parts such a snapshot has handed to the GUI thread: a part removed before any did was never
// within that thread's reach, and need not be kept for it.
//
// Lock order: the mutex is the innermost lock of the part list. Callers may hold the patch state's
// lock when they take it; nothing is called while it is held (no engine, patch state, window or
// host call), so it can never be part of a cycle.
class PartRowBook
{
public:
    static constexpr int s_slotCount = s_partListMaxRows;

    struct Row
    {
        int slot = -1;
        Synth::PartParams* part = nullptr;  // null: the placeholder
    };

    // The rows at one moment, in row order; row i has index i.
    struct View
    {
        std::array<Row, s_slotCount> rows{};
        int count = 0;

        int slotRow(int slot) const;  // the row a slot shows, or -1 when the slot is unused
    };

    class Access;
    // The record, locked for as long as the answer lives.
    Access lock();

private:
    struct Slot
    {
        int index = -1;  // -1: unused
        Synth::PartParams* part = nullptr;
        bool bHandedOver = false;  // the part has been in a view handed to the GUI thread
    };

    void bind(int slot, int index, Synth::PartParams* part);
    int appendRow(Synth::PartParams* part);
    int unusedSlot() const;

    std::mutex _mutex;
    std::array<Slot, s_slotCount> _slots{};
    std::array<int, s_slotCount> _order{};  // the slot of each row
    int _count = 0;
};

class PartRowBook::Access
{
public:
    explicit Access(PartRowBook& book) : _lock(book._mutex), _book(book) {}

    // The rows for the engine's parts as they are now, with the placeholder after them; row i in
    // slot i.
    void reset(std::span<Synth::PartParams* const> parts);
    // No rows (the list's window is gone).
    void clear();
    // A part was appended at the back: the placeholder becomes its row (or a first row is made) and
    // a new placeholder follows while there are fewer than four rows. Answers the slot of the part's
    // row; a part already bound keeps its row.
    int bindAdded(Synth::PartParams* part);
    // Part `index` is gone: with four bound rows and the last part gone, that row turns into the
    // placeholder; otherwise the row goes, the rows after it move up one and a placeholder follows
    // the last part. False when no bound row has that index.
    bool removePart(int index);

    View view() const;
    // The view the GUI thread brings its windows in step with, or reads a part to act on: every
    // part in it counts as within that thread's reach from now on (wasHandedOver).
    View handOver();
    // Whether a handed-over view held the part bound to row `index` (false when none is bound).
    bool wasHandedOver(int index) const;
    int rowCount() const { return _book._count; }
    int boundCount() const;
    // Whether the rows are bound to exactly these parts in this order, with the placeholder when
    // there are fewer than four.
    bool matches(std::span<Synth::PartParams* const> parts) const;

private:
    std::lock_guard<std::mutex> _lock;
    PartRowBook& _book;
};

inline PartRowBook::Access PartRowBook::lock()
{
    return Access(*this);
}

}  // namespace Editor

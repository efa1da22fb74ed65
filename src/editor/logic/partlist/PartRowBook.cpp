/*
 * Keeps two tables in step: _order gives the slot of each row, and a slot's index gives its row
 * back. Changes go through Access, which holds the mutex for its whole lifetime, so its methods
 * call each other without locking again. As std::mutex is not recursive, a thread must let one
 * Access go before it calls lock() once more. Slots keep their identity while rows move, so a row
 * object can follow its part to another row.
 */
#include "editor/logic/partlist/PartRowBook.h"

namespace Editor {

int PartRowBook::View::slotRow(int slot) const
{
    for (int i = 0; i < count; ++i)
        if (rows[static_cast<std::size_t>(i)].slot == slot)
            return i;
    return -1;
}

void PartRowBook::bind(int slot, int index, Synth::PartParams* part)
{
    Slot& s = _slots[static_cast<std::size_t>(slot)];
    // Must come before the part is overwritten: the mark survives only when the same part is bound
    // again, so a new part in an old slot starts as not handed over.
    s.bHandedOver = s.bHandedOver && s.part == part;
    s.index = index;
    s.part = part;
}

int PartRowBook::unusedSlot() const
{
    for (int s = 0; s < s_slotCount; ++s)
        if (_slots[static_cast<std::size_t>(s)].index < 0)
            return s;
    return -1;
}

int PartRowBook::appendRow(Synth::PartParams* part)
{
    const int slot = unusedSlot();
    if (slot < 0)
        return -1;
    // The new row's number is the old count, so the count goes up last.
    _order[static_cast<std::size_t>(_count)] = slot;
    bind(slot, _count, part);
    ++_count;
    return slot;
}

void PartRowBook::Access::reset(std::span<Synth::PartParams* const> parts)
{
    // Frees all slots first, so that the lowest unused one matches the row number; the hand-over
    // marks are lost too.
    clear();
    const int bound =
        static_cast<int>(parts.size()) < s_slotCount ? static_cast<int>(parts.size()) : s_slotCount;
    for (int i = 0; i < bound; ++i)
        _book.appendRow(parts[static_cast<std::size_t>(i)]);
    if (bound < s_slotCount)
        _book.appendRow(nullptr);
}

void PartRowBook::Access::clear()
{
    for (Slot& s : _book._slots)
        s = Slot{};
    // _order keeps its old entries, which is harmless because reads stop at _count.
    _book._count = 0;
}

int PartRowBook::Access::bindAdded(Synth::PartParams* part)
{
    for (int i = 0; i < _book._count; ++i) {
        const int slot = _book._order[static_cast<std::size_t>(i)];
        if (_book._slots[static_cast<std::size_t>(slot)].part == part)
            return slot;
    }
    int slot = -1;
    const int last = _book._count - 1;
    if (last >= 0 &&
        _book._slots[static_cast<std::size_t>(_book._order[static_cast<std::size_t>(last)])].part ==
            nullptr) {
        // The placeholder's slot is reused in place, so its row keeps its number.
        slot = _book._order[static_cast<std::size_t>(last)];
        _book.bind(slot, last, part);
    } else {
        slot = _book.appendRow(part);
    }
    // Binding the fourth part fills the last slot, and no placeholder follows.
    if (slot >= 0 && _book._count < s_slotCount)
        _book.appendRow(nullptr);
    return slot;
}

bool PartRowBook::Access::removePart(int index)
{
    // Checked against the bound rows, so the placeholder itself can't be removed.
    if (index < 0 || index >= boundCount())
        return false;
    const int bound = boundCount();
    if (bound == s_slotCount && index == s_slotCount - 1) {
        _book.bind(_book._order[static_cast<std::size_t>(index)], index, nullptr);
        return true;
    }
    // Read before the loop overwrites this entry. With four bound rows and index 1 removed, slots
    // 0 1 2 3 become 0 2 3, and the freed slot 1 returns at the end as the placeholder.
    const int gone = _book._order[static_cast<std::size_t>(index)];
    _book._slots[static_cast<std::size_t>(gone)] = Slot{};
    for (int i = index; i + 1 < _book._count; ++i) {
        const int slot = _book._order[static_cast<std::size_t>(i + 1)];
        _book._order[static_cast<std::size_t>(i)] = slot;
        _book._slots[static_cast<std::size_t>(slot)].index = i;
    }
    --_book._count;
    // With fewer bound rows, the existing placeholder has already moved up with the others.
    if (bound == s_slotCount)
        _book.appendRow(nullptr);
    return true;
}

PartRowBook::View PartRowBook::Access::view() const
{
    View v;
    v.count = _book._count;
    for (int i = 0; i < _book._count; ++i) {
        const int slot = _book._order[static_cast<std::size_t>(i)];
        const Slot& s = _book._slots[static_cast<std::size_t>(slot)];
        v.rows[static_cast<std::size_t>(i)] = {slot, s.part};
    }
    return v;
}

PartRowBook::View PartRowBook::Access::handOver()
{
    for (int i = 0; i < _book._count; ++i)
        _book._slots[static_cast<std::size_t>(_book._order[static_cast<std::size_t>(i)])].bHandedOver = true;
    return view();
}

bool PartRowBook::Access::wasHandedOver(int index) const
{
    if (index < 0 || index >= _book._count)
        return false;
    const Slot& s = _book._slots[static_cast<std::size_t>(_book._order[static_cast<std::size_t>(index)])];
    // handOver marks the placeholder's slot as well, so the null check is needed here.
    return s.part != nullptr && s.bHandedOver;
}

int PartRowBook::Access::boundCount() const
{
    int n = 0;
    for (int i = 0; i < _book._count; ++i)
        n += _book._slots[static_cast<std::size_t>(_book._order[static_cast<std::size_t>(i)])].part != nullptr
                 ? 1
                 : 0;
    return n;
}

bool PartRowBook::Access::matches(std::span<Synth::PartParams* const> parts) const
{
    const int n = static_cast<int>(parts.size());
    if (n < 1 || n > s_slotCount || _book._count != partListRowCount(n))
        return false;
    for (int i = 0; i < _book._count; ++i) {
        const Slot& s = _book._slots[static_cast<std::size_t>(_book._order[static_cast<std::size_t>(i)])];
        // Past the last part the expected binding is null, which is the placeholder. Parts are
        // compared by address.
        Synth::PartParams* const expected = i < n ? parts[static_cast<std::size_t>(i)] : nullptr;
        if (s.index != i || s.part != expected)
            return false;
    }
    return true;
}

}  // namespace Editor

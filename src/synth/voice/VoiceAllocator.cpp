/*
 * Turns key events into work for the voices of a part: each event marks voice slots with flags
 * (start, released, kill), and the take functions later hand these marks over voice by voice. Poly
 * notes use free voices first and then steal, while the mono modes replay one note on voices 0 and
 * up and remember the keys still held under it. The active order, the free-voice bits, the key
 * counts and the modulation states describe the same set of voices, so they have to change
 * together. freeVoice gives a voice back, and resize uses it for the voices it cuts off.
 */
#include "synth/voice/VoiceAllocator.h"

#include "common/Assert.h"
#include "synth/part/NoteSlotTable.h"

#include <algorithm>

namespace Synth {

namespace {

constexpr int s_midiKeys = 128;

// A mask of the lowest `count` bits: 3 gives binary 111. A 64-bit shift by 64 is undefined in C++,
// hence the separate case for a full word.
std::uint64_t lowBits(int count)
{
    return count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
}

}  // namespace

VoiceAllocator::VoiceAllocator(NoteSlotTable& noteSlots, const ByteParam& voiceMode,
                               const ByteParam& unisonVoices, const ByteParam& voices)
    : _noteSlots(noteSlots), _voiceMode(voiceMode), _unisonVoices(unisonVoices), _voices(voices)
{
    // Slots and notes keep plain pointers to these states, so the storage is reserved up front and
    // does not move while it is filled.
    _modStates.reserve(s_maxVoices);
    for (int voice = 0; voice < s_maxVoices; ++voice) {
        _slots[static_cast<std::size_t>(voice)].voiceIndex = static_cast<std::uint8_t>(voice);
        _modStates.emplace_back(_noteSlots);
    }
}

int VoiceAllocator::getUnisonCount() const
{
    // Both settings are read as signed bytes, so a stored 255 counts as -1 and ends up as 0
    // voices, which noteOn ignores.
    const int unison = std::min(static_cast<std::int8_t>(_voices.getValue()),
                                static_cast<std::int8_t>(_unisonVoices.getValue()));
    // "Voices" may have been raised since the last resize: a note never takes more voices than
    // there are slots.
    return std::clamp(unison, 0, static_cast<int>(_voiceCount));
}

// Counts the voices assigned to a key, including released ones still ringing. The slot table hears
// only of the edges: going 0 to 4 adds the key once, 4 to 3 does nothing, and 1 to 0 removes it.
void VoiceAllocator::changeKeyCount(std::uint8_t key, int delta)
{
    const int before = _keyCounts[key];
    const int after = before + delta;
    _keyCounts[key] = static_cast<std::int8_t>(after);
    if (before == 0 && after > 0)
        _noteSlots.addKey(key);
    else if (before > 0 && after == 0)
        _noteSlots.removeKey(key);
}

// Leaves the key count, the active order and the free bits to the caller. A voice that already had
// a note must first have left its old modulation state.
void VoiceAllocator::assign(int voice, const NoteEvent& event, int unisonIndex, int unisonCount,
                            Note::StartKind kind, VoiceModState* pState)
{
    VoiceSlot& slot = _slots[voice];
    slot.note = Note(event, static_cast<std::uint8_t>(unisonIndex), static_cast<std::uint8_t>(unisonCount),
                     kind, pState);
    pState->setSlot(voice);
    // Voices can share one state, so the note-on reaches its values through the first slot and not
    // once per unison voice.
    if (pState->isFirstSlot(voice))
        pState->getValues().noteOn(event.channel, event.key, event.velocity);
    // Assigned, not or-ed: a Released or Kill mark left from the voice's previous note must not
    // carry over to the new one.
    slot.flags = VoiceSlot::Pending | VoiceSlot::Assigned | VoiceSlot::Start;
    _bMayHavePending = true;
}

// The note and the shared values can get different velocities: a note-off of velocity 0 for a note
// struck at 100 releases the note with 100 but passes 0 to the values.
void VoiceAllocator::releaseSlot(VoiceSlot& slot, std::uint8_t releaseVelocity, std::uint8_t valuesVelocity)
{
    slot.note.setRelease(releaseVelocity);
    VoiceModState* pState = slot.note.getModState();
    if (pState != nullptr && pState->isFirstSlot(slot.voiceIndex))
        pState->getValues().noteOff(valuesVelocity);
    slot.flags |= VoiceSlot::Pending | VoiceSlot::Released;
    _bMayHavePending = true;
}

// Undoes the key count and state use of one assignment, so it must run once per assignment. The
// note and flags stay, and callers still read them afterwards.
void VoiceAllocator::unassign(int voice)
{
    VoiceSlot& slot = _slots[voice];
    changeKeyCount(slot.note.getKey(), -1);
    if (VoiceModState* pState = slot.note.getModState())
        pState->toggleSlot(voice);
}

VoiceModState* VoiceAllocator::findFreeModState()
{
    for (VoiceModState& state : _modStates)
        if (state.isFree())
            return &state;
    // One state per voice and a voice about to be given a note holds none: one is always free.
    SOLVANE_ASSERT(false);
    return nullptr;
}

void VoiceAllocator::activate(int voice)
{
    _activeOrder.push_back(static_cast<std::uint8_t>(voice));
    _freeVoices.flip(voice);
}

void VoiceAllocator::insertActiveSorted(int voice)
{
    const auto it =
        std::lower_bound(_activeOrder.begin(), _activeOrder.end(), static_cast<std::uint8_t>(voice));
    _activeOrder.insert(it, static_cast<std::uint8_t>(voice));
    _freeVoices.flip(voice);
}

void VoiceAllocator::noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity)
{
    if (key >= s_midiKeys)
        return;
    const int c = getUnisonCount();
    if (c <= 0)
        return;
    const NoteEvent event{channel, key, velocity};
    const VoiceMode mode = getVoiceMode();
    if (isMono()) {
        // Counted before monoNoteOn takes the old voices off their key. Striking the same key
        // again with two voices goes 2, 4, 2, so the key never leaves the slot table in between.
        changeKeyCount(key, c);
        monoNoteOn(event, false, c);
        return;
    }

    int u = 0;
    VoiceModState* pState = nullptr;
    if (_keyCounts[key] > 0) {
        if (mode == VoiceMode::Poly) {
            // The old voices of a repeated key ring out while the new note takes others. Being
            // released, they are also the first to be stolen.
            for (const std::uint8_t voice : _activeOrder) {
                VoiceSlot& slot = _slots[voice];
                if (slot.isAssigned() && slot.note.getKey() == key && !slot.isReleased())
                    releaseSlot(slot, slot.note.getVelocity(), 0);
            }
        } else {
            // "P.Retrig": the key's voices play the new note, and move to the back of the order.
            BitVectorT<std::uint64_t> reused;
            // Reuses at most c voices. With two on the key and c = 4, u leaves this loop at 2 and
            // the loop below finds the other two. The key count stays as it is, since a reused
            // voice keeps its key.
            for (auto it = _activeOrder.begin(); it != _activeOrder.end() && u < c;) {
                const int voice = *it;
                VoiceSlot& slot = _slots[voice];
                if (!slot.isAssigned() || slot.note.getKey() != key) {
                    ++it;
                    continue;
                }
                it = _activeOrder.erase(it);
                reused.set(voice);
                pState = slot.note.getModState();
                pState->toggleSlot(voice);
                assign(voice, event, u, c, Note::StartKind::Retrigger, pState);
                ++u;
            }
            // Appended only after the walk, which would otherwise meet the same voices again at
            // the back of the order.
            for (const int voice : reused)
                _activeOrder.push_back(static_cast<std::uint8_t>(voice));
        }
    }

    for (; u < c; ++u) {
        if (static_cast<int>(_activeOrder.size()) < _voiceCount) {
            const int voice = _freeVoices.front();
            pState = findFreeModState();
            changeKeyCount(key, 1);
            assign(voice, event, u, c, Note::StartKind::New, pState);
            activate(voice);
            continue;
        }
        // Steal: the oldest released voice, else the oldest of all.
        auto it = std::find_if(_activeOrder.begin(), _activeOrder.end(),
                               [this](std::uint8_t voice) { return _slots[voice].isReleased(); });
        if (it == _activeOrder.end())
            it = _activeOrder.begin();
        const int voice = *it;
        _activeOrder.erase(it);
        VoiceModState* pOld = _slots[voice].note.getModState();
        unassign(voice);
        // Asked after unassign, because the old state is free only once its last voice has left
        // it. A state already chosen for this note is kept.
        if (pState == nullptr)
            pState = pOld != nullptr && pOld->isFree() ? pOld : findFreeModState();
        changeKeyCount(key, 1);
        assign(voice, event, u, c, Note::StartKind::Retrigger, pState);
        _activeOrder.push_back(static_cast<std::uint8_t>(voice));
    }
}

// Starts a note on voices 0 to c-1, all sharing one modulation state. The caller has already added
// c to the key's count; the unassign calls here take off the old note's share.
void VoiceAllocator::monoNoteOn(const NoteEvent& event, bool bFromNoteOff, int c)
{
    Note::StartKind kind = Note::StartKind::New;
    VoiceModState* pState = nullptr;
    VoiceSlot& first = _slots[0];
    if (!first.isAssigned()) {
        // Voice 0 has finished while others of the last note still sound: they are taken over by
        // the new note below, so they give up their old one first.
        for (int voice = 1; voice < c; ++voice)
            if (_slots[voice].isAssigned())
                unassign(voice);
        pState = &_modStates.front();
        if (!pState->isFree())
            pState = findFreeModState();
    } else {
        VoiceModState* pFirstState = first.note.getModState();
        const bool bLegato = getVoiceMode() == VoiceMode::MonoLegato;
        unassign(0);
        if (first.isReleased()) {
            // A return to a held key arrives here with voice 0 just released by noteOff, and still
            // counts as legato in that mode. A fresh key after a release retriggers.
            kind = bFromNoteOff && bLegato ? Note::StartKind::Legato : Note::StartKind::Retrigger;
        } else {
            kind = bLegato ? Note::StartKind::Legato : Note::StartKind::Retrigger;
            // The interrupted note goes to the front, so the latest held key returns first.
            // Playing 60, 64, 67 leaves 64, 60 waiting, and letting go of 67 brings back 64.
            _heldNotes.push_front(
                NoteEvent{first.note.getChannel(), first.note.getKey(), first.note.getVelocity()});
        }
        // Voices 1 .. c-1 play the new note; sounding voices beyond it stop at once. In the mono
        // modes the active order is in ascending voice index.
        for (int voice = 1; voice < _voiceCount; ++voice) {
            if (isActive(voice)) {
                if (voice < c) {
                    unassign(voice);
                } else {
                    // A stopped voice stays assigned and active until freeVoice settles its key
                    // count and state.
                    _slots[voice].flags |= VoiceSlot::Pending | VoiceSlot::Kill;
                    _bMayHavePending = true;
                }
            } else if (voice < c) {
                insertActiveSorted(voice);
            }
        }
        pState = pFirstState != nullptr && pFirstState->isFree() ? pFirstState : findFreeModState();
    }
    for (int voice = 0; voice < c; ++voice) {
        assign(voice, event, voice, c, kind, pState);
        if (!isActive(voice))
            insertActiveSorted(voice);
    }
}

void VoiceAllocator::noteOff(std::uint8_t key, std::uint8_t velocity)
{
    if (key >= s_midiKeys)
        return;
    bool bFound = false;
    for (const std::uint8_t voice : _activeOrder) {
        VoiceSlot& slot = _slots[voice];
        if (!slot.isAssigned() || slot.note.getKey() != key)
            continue;
        bFound = true;
        // The start has not been taken yet. It is kept: takeNoteOn hands it over and leaves
        // Pending set, so the release can follow.
        if (slot.has(VoiceSlot::Pending) && slot.has(VoiceSlot::Start))
            slot.flags |= VoiceSlot::Released;
        else if (!slot.isReleased())
            releaseSlot(slot, velocity != 0 ? velocity : slot.note.getVelocity(), velocity);
    }
    if (!isMono())
        return;
    const auto held = std::find_if(_heldNotes.begin(), _heldNotes.end(),
                                   [key](const NoteEvent& event) { return event.key == key; });
    if (held != _heldNotes.end()) {
        // The key was only waiting under the sounding note, so letting it go just forgets it.
        _heldNotes.erase(held);
        return;
    }
    // A key-off that matches no voice must not bring back a held note.
    if (_heldNotes.empty() || !bFound)
        return;
    // Copied, since pop_front destroys the element.
    const NoteEvent event = _heldNotes.front();
    _heldNotes.pop_front();
    const int c = getUnisonCount();
    if (c <= 0)
        return;
    changeKeyCount(event.key, c);
    monoNoteOn(event, true, c);
}

void VoiceAllocator::setSustain(std::uint8_t /*channel*/, bool bDown)
{
    // Only stores the pedal. Notes released while it is down are marked as usual, and
    // hasPendingEvent withholds them until it is up.
    _bSustain = bDown;
}

void VoiceAllocator::releaseAll()
{
    for (VoiceSlot& slot : _slots)
        if (slot.isAssigned() && !slot.isReleased())
            releaseSlot(slot, slot.note.getVelocity(), slot.note.getVelocity());
}

void VoiceAllocator::polyPressure(std::uint8_t /*channel*/, std::uint8_t key, std::uint8_t value)
{
    // A key without an assigned voice has no entry in the slot table, so its pressure is dropped.
    if (key < s_midiKeys && _keyCounts[key] > 0)
        _noteSlots.setPressure(key, value);
}

bool VoiceAllocator::hasPendingEvent(int voice) const
{
    const VoiceSlot& slot = _slots[voice];
    if (!slot.has(VoiceSlot::Pending))
        return false;
    // The pedal holds back a release but not a kill.
    return slot.has(VoiceSlot::Kill) || !(slot.isReleased() && _bSustain);
}

// A kill outranks whatever else waits: a voice marked to stop is neither started (it would sound
// its old note) nor released (it would ring out), and the pending flag stays for takeKill.
const Note* VoiceAllocator::takeNoteOn(int voice)
{
    VoiceSlot& slot = _slots[voice];
    if (!slot.has(VoiceSlot::Start) || slot.has(VoiceSlot::Kill))
        return nullptr;
    slot.flags &= static_cast<std::uint8_t>(~VoiceSlot::Start);
    if (!slot.isReleased())
        slot.flags &= static_cast<std::uint8_t>(~VoiceSlot::Pending);
    return &slot.note;
}

const Note* VoiceAllocator::takeNoteOff(int voice)
{
    VoiceSlot& slot = _slots[voice];
    // Tests neither Pending nor the pedal, and Released stays set after the call, so
    // hasPendingEvent has to be asked first.
    if (!slot.isReleased() || slot.has(VoiceSlot::Kill))
        return nullptr;
    slot.flags &= static_cast<std::uint8_t>(~VoiceSlot::Pending);
    return &slot.note;
}

bool VoiceAllocator::takeKill(int voice)
{
    VoiceSlot& slot = _slots[voice];
    if (!slot.has(VoiceSlot::Kill))
        return false;
    // Kill itself stays set and keeps blocking starts and releases until the slot is freed or
    // given a new note.
    slot.flags &= static_cast<std::uint8_t>(~VoiceSlot::Pending);
    return true;
}

// Takes a position in the active order, not a voice index, and returns the position of the voice
// that follows. With 4, 1, 6, freeing position 1 leaves 4, 6 and returns 1, where 6 now stands.
int VoiceAllocator::freeVoice(int position)
{
    SOLVANE_ASSERT(position >= 0 && position < static_cast<int>(_activeOrder.size()));
    const int voice = _activeOrder[position];
    VoiceSlot& slot = _slots[voice];
    // Must come before clear, because it reads the key and the state from the note.
    unassign(voice);
    slot.note.clear();
    slot.flags = 0;
    _freeVoices.set(voice);
    _activeOrder.erase(_activeOrder.begin() + position);
    return position;
}

bool VoiceAllocator::allReleased() const
{
    // Also true when no voice is active.
    return std::none_of(_activeOrder.begin(), _activeOrder.end(), [this](std::uint8_t voice) {
        return _slots[voice].isAssigned() && !_slots[voice].isReleased();
    });
}

void VoiceAllocator::resize(int count)
{
    count = std::clamp(count, 0, s_maxVoices);
    if (count == _voiceCount)
        return;
    if (count < _voiceCount) {
        for (int position = 0; position < static_cast<int>(_activeOrder.size());) {
            if (_activeOrder[position] >= count)
                position = freeVoice(position);
            else
                ++position;
        }
        // freeVoice has just marked the removed voices as free. Masking, for example with the low
        // 4 bits when going from 8 to 4, keeps noteOn from picking them.
        _freeVoices = BitVectorT<std::uint64_t>(_freeVoices.word() & lowBits(count));
    } else {
        for (int voice = _voiceCount; voice < count; ++voice) {
            VoiceSlot& slot = _slots[static_cast<std::size_t>(voice)];
            slot.note.clear();
            slot.flags = 0;
            _freeVoices.set(voice);
        }
    }
    _voiceCount = static_cast<std::uint8_t>(count);
    _noteSlots.resize(count);
}

// Clears the shared tables as a whole instead of freeing voice by voice. The voice count and the
// pedal state survive.
void VoiceAllocator::reset()
{
    for (VoiceSlot& slot : _slots) {
        slot.note.clear();
        slot.flags = 0;
    }
    _freeVoices = BitVectorT<std::uint64_t>(lowBits(_voiceCount));
    for (VoiceModState& state : _modStates)
        state.clear();
    _activeOrder.clear();
    _heldNotes.clear();
    _keyCounts.fill(0);
    _noteSlots.reset();
}

}  // namespace Synth

#pragma once

#include "Parameters/ParamStorage.h"
#include "Parameters/ParameterT.h"
#include "SIMD/BitVectorT.h"
#include "synth/voice/Note.h"
#include "synth/voice/VoiceModState.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace Synth {

class NoteSlotTable;

// The allocator's record of one voice: the note it is to play and what the render still has to
// do with it. Slot n belongs to voice n for the allocator's whole life.
struct VoiceSlot
{
    enum Flag : std::uint8_t
    {
        Pending = 0x01,   // an event (start, release or kill) waits for the render
        Assigned = 0x02,  // the slot holds a note
        Start = 0x04,     // the start is not delivered yet
        Released = 0x08,  // a note-off has been received
        Kill = 0x10,      // the voice must stop at once and be freed
    };

    Note note;
    std::uint8_t voiceIndex = 0;
    std::uint8_t flags = 0;

    bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
    bool isAssigned() const { return has(Assigned); }
    bool isReleased() const { return has(Released); }
};

// A part's assignment of voices to notes by "Voice Mode" and unison count. It keeps the order in
// which voices were assigned (oldest first, for stealing), the held keys of the mono modes, the
// number of voices per key and the sustain pedal, and leaves for each voice a pending start,
// release or kill that the part render takes once per step. It never touches a voice itself.
//
// Everything runs on the thread that renders the part; `resize` and `reset` with the part's mutex
// held.
class VoiceAllocator
{
public:
    // The part's byte parameters that the allocator reads at the moment of use.
    using ByteParam = ParameterT<std::uint8_t, BoundValueT<std::uint8_t>>;

    enum class VoiceMode : std::uint8_t
    {
        Mono = 0,
        MonoLegato = 1,
        PolyRetrigger = 2,
        Poly = 3,
    };
    static constexpr int s_maxVoices = 64;

    VoiceAllocator(NoteSlotTable& noteSlots, const ByteParam& voiceMode, const ByteParam& unisonVoices,
                   const ByteParam& voices);

    // MIDI from the part's dispatch. Keys above 127 are not MIDI keys and are ignored.
    void noteOn(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);
    // A note-off, or a note-on of velocity 0.
    void noteOff(std::uint8_t key, std::uint8_t velocity);
    // Controller 64. While down, no pending event of a released voice is delivered.
    void setSustain(std::uint8_t channel, bool bDown);
    // Controller 123: releases every sounding voice; the held keys of the mono modes stay.
    void releaseAll();
    void polyPressure(std::uint8_t channel, std::uint8_t key, std::uint8_t value);

    // The render's side, once per step for each voice of the active order. A voice with both a
    // pending start and a pending note-off is started at one step and released at the next.
    bool hasPendingEvent(int voice) const;
    // The note to start the voice with, or null.
    const Note* takeNoteOn(int voice);
    // The note to release the voice with (its release velocity), or null.
    const Note* takeNoteOff(int voice);
    // Whether the voice must stop at once; the render then frees it.
    bool takeKill(int voice);
    // Whether a walk of the active order may find a pending event: set whenever an event is left
    // for a voice, and kept by the render after a walk that left one waiting (a start with its
    // note-off, a release the pedal holds back), so the render skips the walk while every voice
    // just plays on.
    bool mayHavePendingEvents() const { return _bMayHavePending; }
    void walked(bool bPendingLeft) { _bMayHavePending = bPendingLeft; }
    // Frees the voice at `position` of the active order and answers the position that follows.
    int freeVoice(int position);
    // No voice of the active order is assigned and unreleased.
    bool allReleased() const;

    // The part's number of voices (at most 64). Every slot and per-note state of all 64 voices lives
    // as long as the allocator: a voice, a note or the part's note that still names the state of a
    // voice taken away must find it where it was.
    void resize(int count);
    // Every voice free, no held key. The sustain pedal stays as it is.
    void reset();

    // The voices oldest assignment first.
    const std::deque<std::uint8_t>& getActiveOrder() const { return _activeOrder; }
    const VoiceSlot& getSlot(int voice) const { return _slots[voice]; }
    int getVoiceCount() const { return _voiceCount; }
    int getKeyCount(std::uint8_t key) const { return _keyCounts[key]; }
    bool isSustained() const { return _bSustain; }
    // The held keys of the mono modes, most recent first.
    const std::deque<NoteEvent>& getHeldNotes() const { return _heldNotes; }
    // One state per voice the part can have, made at construction and never moved.
    const std::vector<VoiceModState>& getModStates() const { return _modStates; }
    std::uint64_t getFreeVoices() const { return _freeVoices.word(); }

private:
    VoiceMode getVoiceMode() const { return static_cast<VoiceMode>(_voiceMode.getValue() & 3); }
    bool isMono() const
    {
        const VoiceMode mode = getVoiceMode();
        return mode == VoiceMode::Mono || mode == VoiceMode::MonoLegato;
    }
    int getUnisonCount() const;

    void changeKeyCount(std::uint8_t key, int delta);
    void assign(int voice, const NoteEvent& event, int unisonIndex, int unisonCount, Note::StartKind kind,
                VoiceModState* pState);
    void releaseSlot(VoiceSlot& slot, std::uint8_t releaseVelocity, std::uint8_t valuesVelocity);
    // Takes a still-assigned voice's note away before the voice gets another: its key count and
    // its bit in its modulation state.
    void unassign(int voice);
    void monoNoteOn(const NoteEvent& event, bool bFromNoteOff, int unisonCount);
    VoiceModState* findFreeModState();
    bool isActive(int voice) const { return !_freeVoices.test(voice); }
    void activate(int voice);
    void insertActiveSorted(int voice);

    NoteSlotTable& _noteSlots;
    const ByteParam& _voiceMode;
    const ByteParam& _unisonVoices;
    const ByteParam& _voices;
    std::array<VoiceSlot, s_maxVoices> _slots;
    std::deque<std::uint8_t> _activeOrder;
    std::deque<NoteEvent> _heldNotes;
    BitVectorT<std::uint64_t> _freeVoices;
    std::uint8_t _voiceCount = 0;
    bool _bMayHavePending = false;
    std::vector<VoiceModState> _modStates;
    std::array<std::int8_t, 128> _keyCounts{};
    bool _bSustain = false;
};

}  // namespace Synth

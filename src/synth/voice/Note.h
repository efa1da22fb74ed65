#pragma once

#include <atomic>
#include <cstdint>

namespace Synth {

class VoiceModState;

// The three bytes a note is built from.
struct NoteEvent
{
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

// The two bytes of a note-off.
struct NoteOffEvent
{
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

// The note a voice plays: which key, channel and velocity started it, how it started, which voice
// of its unison group it is, and the per-note modulation state the group shares. Notes are plain
// values, copied between the allocator's slots, the held-note stack and the voices.
class Note
{
public:
    enum class StartKind : std::uint8_t
    {
        New = 0,
        Retrigger = 1,
        Legato = 2,
    };
    static constexpr std::uint8_t s_noKey = 255;
    static constexpr std::uint8_t s_notReleased = 255;

    // An empty note.
    Note() { clear(); }
    // A note built by the allocator. Each build flips the process-wide alternating bit and keeps
    // the new value, so successive notes alternate.
    Note(const NoteEvent& event, std::uint8_t unisonIndex, std::uint8_t unisonCount, StartKind startKind,
         VoiceModState* pModState);

    void clear();

    // A voice starts playing `note`: takes all of it.
    void init(const Note& note);
    // A voice continues legato into `newNote`: takes its key and its release velocity (not
    // released); velocity, channel, unison place and modulation state stay.
    void legatoUpdate(const Note& newNote);

    // A note-off of velocity 0 releases with the note-on velocity.
    void setReleaseVelocity(const NoteOffEvent& noteOff);
    void setRelease(std::uint8_t releaseVelocity) { _releaseVelocity = releaseVelocity; }

    // The value of the modulation source "Uni #": spread evenly from +1 (first voice) to -1 (last).
    float getUnisonValue() const;
    // A per-voice factor the envelopes apply, so that the voices of a unison group drift apart.
    float getUnisonSpread() const;

    // The frequency in Hz of this note's key by the part's "Tuning" (A4 in Hz), "Transpose"
    // (signed steps), "Scale" (0..13) and "Key" (0..11).
    float getFrequency(float tuning, int transpose, int scale, int key) const;

    std::uint8_t getChannel() const { return _channel; }
    std::uint8_t getKey() const { return _key; }
    std::uint8_t getVelocity() const { return _velocity; }
    std::uint8_t getReleaseVelocity() const { return _releaseVelocity; }
    StartKind getStartKind() const { return _startKind; }
    std::uint8_t getUnisonIndex() const { return _unisonIndex; }
    std::uint8_t getUnisonCount() const { return _unisonCount; }
    std::uint8_t getAlternatingBit() const { return _alternatingBit; }
    VoiceModState* getModState() const { return _pModState; }
    bool isEmpty() const { return _key == s_noKey; }
    bool isReleased() const { return _releaseVelocity != s_notReleased; }

    // The process's MTS-ESP client: registered by the first MIDI event queue of the process and
    // released by the last (see MtsClientHold).
    static void s_registerMTSClient();
    static void s_deregisterMTSClient();
    // Whether the tuning master wants the note-on of `key` on `channel` dropped; asked by the MIDI
    // dispatch of a part whose scale is MTS-ESP. False without a library or a connected master.
    static bool s_shouldFilterMTSNote(std::uint8_t key, std::uint8_t channel);

    // The value of a per-note modulation source, id 8 ("AT P") to 17 ("Uni #"), for a voice
    // playing this note, in the build named by the suffix (4 floats into pOut in the SSE build, 8
    // in the others), with the polarity (0 bipolar, 1 monopolar, any other rectified). "Uni #"
    // needs no modulation state; every other source is 0 (without polarity) while the note has no
    // modulation state or that state no key. The key pressure is always the per-frame value, so
    // `bStepLevel` changes nothing here.
    void getSourceValueSSE(int sourceId, int polarity, bool bStepLevel, float* pOut) const;
    void getSourceValueAVX(int sourceId, int polarity, bool bStepLevel, float* pOut) const;
    void getSourceValueAVX2(int sourceId, int polarity, bool bStepLevel, float* pOut) const;

    // The detune offset of a voice playing this note: x (the part's detune and the voice's detune
    // routings, 0..1, per frame) times a factor that spreads the unison group around the note: the
    // first two voices by 1/48, the middle of three not at all, the others by about 1/144, upward
    // or downward by the alternating bit. In the build named by the suffix (4 floats at pX and
    // pOut in the SSE build, 8 in the others).
    void unisonOffsetSSE(const float* pX, float* pOut) const;
    void unisonOffsetAVX(const float* pX, float* pOut) const;
    void unisonOffsetAVX2(const float* pX, float* pOut) const;

protected:
    // Which two of the modulation state's per-note values a refresh reads: 0 and 1 (the note-on
    // random and velocity) when a note starts, 2 and 3 (the note-off random and velocity) when
    // the note takes a new key and release velocity.
    enum class PerNoteValues : std::uint8_t
    {
        Start = 0,
        Legato = 2,
    };

private:
    // Refreshes the per-note values kept beside this note from its key and the modulation state.
    // A voice's note keeps none (a voice reads the shared modulation state directly); the part's
    // note keeps the values of the part's last delivered note (PartNote).
    virtual void refreshVoiceValues(PerNoteValues values);

    std::uint8_t _channel;
    std::uint8_t _key;
    std::uint8_t _velocity;
    std::uint8_t _releaseVelocity;
    StartKind _startKind;
    std::uint8_t _unisonIndex;
    std::uint8_t _unisonCount;
    std::uint8_t _alternatingBit;
    VoiceModState* _pModState;

    // Flipped by the note builds of every part; it only has to alternate roughly, but it is atomic
    // so that parts on different threads never race on it.
    static std::atomic<std::uint8_t> s_alternatingBit;
};

}  // namespace Synth

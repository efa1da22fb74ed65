/*
 * Builds, copies and releases the note value a voice plays, and derives its unison position,
 * envelope spread and frequency from the stored bytes. Pitch goes through `Tuning` and the tuning
 * master's calls to the process's one client, so notes share no state except the alternating bit.
 */
#include "synth/voice/Note.h"

#include "synth/tuning/MtsEspClient.h"
#include "synth/tuning/Tuning.h"

namespace Synth {

std::atomic<std::uint8_t> Note::s_alternatingBit{0};

// fetch_xor returns the bit before the flip, so the second xor recovers the new value: the first
// note built gets 1, the next 0.
Note::Note(const NoteEvent& event, std::uint8_t unisonIndex, std::uint8_t unisonCount, StartKind startKind,
           VoiceModState* pModState)
    : _channel(event.channel), _key(event.key), _velocity(event.velocity), _releaseVelocity(s_notReleased),
      _startKind(startKind), _unisonIndex(unisonIndex), _unisonCount(unisonCount),
      _alternatingBit(
          static_cast<std::uint8_t>(s_alternatingBit.fetch_xor(1, std::memory_order_relaxed) ^ 1)),
      _pModState(pModState)
{}

// A unison count of 1 makes an empty note read as a lone voice, with value 0 and spread 1.
void Note::clear()
{
    _channel = 255;
    _key = s_noKey;
    _velocity = 255;
    _releaseVelocity = s_notReleased;
    _startKind = StartKind::New;
    _unisonIndex = 0;
    _unisonCount = 1;
    _alternatingBit = 0;
    _pModState = nullptr;
}

void Note::init(const Note& note)
{
    *this = note;
    // Runs after the copy because an override works from the new key and modulation state;
    // assignment leaves the object's dynamic type alone.
    refreshVoiceValues(PerNoteValues::Start);
}

void Note::legatoUpdate(const Note& newNote)
{
    // The start kind and alternating bit stay too, so the detune direction does not flip in
    // mid-note.
    _key = newNote._key;
    _releaseVelocity = newNote._releaseVelocity;
    refreshVoiceValues(PerNoteValues::Legato);
}

void Note::refreshVoiceValues(PerNoteValues /*values*/)
{
    // A voice reads its per-note values from the shared modulation state; it keeps no copy.
}

void Note::setReleaseVelocity(const NoteOffEvent& noteOff)
{
    // The substitute keeps the release strength meaningful: note-on 100 and note-off 0 store 100.
    // The event's key is not compared here.
    _releaseVelocity = noteOff.velocity != 0 ? noteOff.velocity : _velocity;
}

float Note::getUnisonValue() const
{
    static constexpr float s_values[3][4] = {
        {1.0f, -1.0f, -1.0f, -1.0f},
        {1.0f, 0.0f, -1.0f, -1.0f},
        {1.0f, 0.333f, -0.333f, -1.0f},
    };
    if (_unisonCount == 1)
        return 0.0f;
    // Rows for 2 and 3 voices; every other count reads the 4-voice row. An index past its group's
    // last voice reads that last voice's value.
    const int row = _unisonCount == 2 ? 0 : _unisonCount == 3 ? 1 : 2;
    // Voice index 2 of 4 reads row 2, column 2: -0.333.
    return s_values[row][_unisonIndex < 3 ? _unisonIndex : 3];
}

// The factors of a full group of 2, 3 or 4 average 1, as in 1.1, 0.9 and 1.0 for three voices.
float Note::getUnisonSpread() const
{
    switch (_unisonIndex) {
    case 0:
        return _unisonCount == 1 ? 1.0f : 1.1f;
    case 1:
        return 0.9f;
    case 2:
        return _unisonCount == 3 ? 1.0f : 1.0333333f;
    default:
        return 0.96666664f;
    }
}

float Note::getFrequency(float tuning, int transpose, int scale, int key) const
{
    return Tuning::frequency(tuning, transpose, scale, key, _key, _channel);
}

void Note::s_registerMTSClient()
{
    MtsEspClient::s_registerProcessClient();
}

void Note::s_deregisterMTSClient()
{
    MtsEspClient::s_deregisterProcessClient();
}

bool Note::s_shouldFilterMTSNote(std::uint8_t key, std::uint8_t channel)
{
    // A key above 127 is never filtered.
    return MtsEspClient::s_processShouldFilterNote(key, channel);
}

}  // namespace Synth

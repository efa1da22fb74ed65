#pragma once

#include <cstdint>

namespace Synth {

class OperatorParams;
class Voice;

// One operator of a voice as its render sees it. The first four lane vectors hold, one value per
// frame of the current step, the operator's feedback amount, phase, depth and amplitude: the
// operator render fills them and the algorithm step gathers them voice by voice. The vectors are
// sized for 8 lanes (the SSE build uses the first 4 of each) and lie on 32-byte boundaries so that
// every build reads them with aligned loads.
class alignas(32) OperatorState
{
public:
    static constexpr int s_laneVectors = 6;
    static constexpr int s_lanes = 8;
    // The order of the vectors the algorithm step reads.
    enum class Lane : std::uint8_t
    {
        FeedbackAmount = 0,
        Phase = 1,
        Depth = 2,
        Amplitude = 3,
    };

    // Raises std::logic_error when the object does not lie on a 32-byte boundary.
    OperatorState(int index, OperatorParams& group, Voice& voice);
    OperatorState(const OperatorState&) = delete;
    OperatorState& operator=(const OperatorState&) = delete;

    int getIndex() const { return _index; }
    OperatorParams& getGroup() const { return _group; }
    Voice& getVoice() const { return _voice; }

    // The phase accumulator in radians.
    double getPhase() const { return _phase; }
    void setPhase(double phase) { _phase = phase; }

    float* lanes(Lane lane) { return _lanes[static_cast<int>(lane)]; }
    const float* lanes(Lane lane) const { return _lanes[static_cast<int>(lane)]; }
    // The first 32 floats: the four vectors the algorithm step reads.
    const float* stepLanes() const { return _lanes[0]; }
    float* laneVector(int i) { return _lanes[i]; }

    bool isFinished() const { return _bFinished != 0; }

private:
    std::uint8_t _index;
    std::int32_t _counter = 0;
    OperatorParams& _group;
    Voice& _voice;
    double _phase = 0.0;
    alignas(32) float _lanes[s_laneVectors][s_lanes] = {};
    std::int32_t _sampleCount = 0;
    std::uint8_t _bFinished = 1;
};

}  // namespace Synth

#pragma once

#include <modules/voice_filter_base.h>

namespace OndrelEngine
{

/** A tuned feedback comb, a plucked-string style resonator: its delay follows "Tune" and, with
    "Keytrack", the voice's pitch; the feedback path is damped, dispersed by "Stiffness" through
    an allpass and DC-blocked; delay changes crossfade between two taps; "Mix Mode" mixes before
    or after the comb. Each voice takes its delay line from the voice's arena at its start and
    stays dry without one (also when the module is bypassed at that moment). Runs the first one or
    two channels. */
class FilterComb final : public VoiceFilterBase
{
public:
    explicit FilterComb (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    /** Floats of the delay line (two channels interleaved, or one); the memory a voice takes
        holds a few more. */
    static constexpr int32_t lineFloats = 12800;
    static constexpr int32_t lineBytes = 51232;

    double tune = 0.3728118; ///< row 3: 30 Hz .. 10 kHz
    int32_t keytrack = 0;    ///< row 4
    double feedback = 0.5;   ///< row 5: -100 % .. 100 %
    double damping = 1.0;    ///< row 6: 20 Hz .. 25 kHz, the top switching the damping off
    double stiffness = 0.0;  ///< row 7: percent
    double mix = 1.0;        ///< row 8: -100 % .. 100 %
    int32_t mixMode = 1;     ///< row 9: "Pre", "Post"

    static const Param table[];

private:
    float longestPeriod = 1470.0f; ///< samples of a 30 Hz period
    float dcCoefficient = 20.0f / 44100.0f;
    float samplePeriod = 1.0f / 44100.0f;
};

Module* createFilterComb (const char* typeName, void* parent);

} // namespace OndrelEngine

#pragma once

#include <modules/voice_filter_base.h>

namespace OndrelEngine
{

/** A short modulated delay line with feedback, mixed with the dry signal: the delay (0.1 to
    20 ms) may follow the voice's pitch, move with the module's routings each block, or with the
    voice's own audio each sample ("Audio", "Audio^2"), which bends the signal's phase by itself.
    Each voice takes its ring from the voice's arena at its start and stays dry without one (also
    when the module is bypassed at that moment). Runs the first one or two channels. */
class FilterPhaseMod final : public VoiceFilterBase
{
public:
    explicit FilterPhaseMod (void* owner) noexcept;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum DelayMode : int32_t
    {
        linearMode = 0,
        logMode = 1,
        audioMode = 2,
        audioSquaredMode = 3
    };

    /** The ring: interleaved left/right frames in its first floats, the rest of the memory a voice
        takes lying beyond the part that wraps. */
    static constexpr int32_t ringFloats = 12800;
    static constexpr int32_t ringBytes = 51232;

    /** The longest read in frames that the ring holds with its four-frame window: reads of up to
        1.49 × 20 ms fit up to about 214 kHz, and are held here above it. */
    static constexpr float longestRead = 6393.0f;

    double delay = 0.5;      ///< row 3: 0.1 ms × 200^value
    int32_t delayMode = 0;   ///< row 4
    int32_t keytrack = 0;    ///< row 5
    double feedback = 0.0;   ///< row 6
    double mix = 1.0;        ///< row 7
    int32_t invertPhase = 0; ///< row 8

    static const Param table[];

private:
    float twentyMs = 882.0f; ///< samples in 20 ms
};

Module* createFilterPhaseMod (const char* typeName, void* parent);

} // namespace OndrelEngine

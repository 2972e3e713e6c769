#pragma once

#include <engine/filter.h>
#include <engine/voice/sample_oscillator.h>
#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{
class Mapping;
class Zone;
struct StreamChunk;
struct StreamedSample;
class BlockDataMapper;

/** The oscillator's own reading of a zone's sample: the frames of the sample's first resident
    chunk between the zone's start and end, or its start and loop end with the loop repeating
    (and the frames before the loop end crossfaded with those before the loop start when the zone
    asks for a loop crossfade). Every bound is limited to the chunk, so a state text's positions
    never reach outside the data. Plain data: it lives in the voice. */
struct SampleOscReader
{
    const StreamChunk* chunk = nullptr;
    const StreamedSample* sample = nullptr;
    BlockDataMapper* mapper = nullptr;
    int32_t channels = 1;
    /** The first and last playable frame (inclusive); with a loop the last is the loop end - 1. */
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    /** The loop: its first frame and length (0 without a loop). */
    int64_t loopStart = 0;
    int64_t loopLength = 0;
    /** The loop crossfade: its first frame, length (0 without one), curve (0..1) and weight step. */
    int64_t crossfadeStart = 0;
    int64_t crossfadeLength = 0;
    float crossfadeCurve = 0.0f;
    float crossfadeStep = 0.0f;

    /** Sets the bounds from the zone over the chunk. */
    void init (const StreamChunk& firstChunk, const StreamedSample& source, const Zone& zone,
               BlockDataMapper* dataMapper) noexcept;

    /** A position wrapped into the loop when it has passed the loop end (or, reading backwards,
        lies before the loop start); unchanged without a loop. */
    int64_t wrap (int64_t position, int direction) const noexcept;

    /** Writes count frames, interleaved by the sample's channels, from position on in direction
        (+1 or -1), wrapping into the loop; frames outside the playable range are silent. The
        position moves on by the frames written. */
    void read (float* destination, int count, int64_t& position, int direction) const noexcept;
};

/** A per-voice oscillator that plays, on top of the voice's own sample, a zone of one of the
    instrument's stand-alone mappings ("Mapping", 1-based), found by the voice's key (plus
    "Key Shift") and velocity when the voice starts. It streams the zone's sample through its own
    resampler, continuously or in overlapping grains (size, speed, tempo tracking, random pitch and
    position, optionally pitch-synchronous starts), and adds it at its level to the voice; a mono
    voice becomes stereo for a stereo sample. */
class FilterSampleOsc final : public VoiceFilterBase
{
public:
    explicit FilterSampleOsc (void* owner);
    ~FilterSampleOsc() override;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    void endVoice (void* slotState) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;
    int32_t getNumModulatableParameters() const noexcept override { return numTargets; }
    float* getModulationDestination (void* slotState, int32_t index) noexcept override;

    enum Row : int32_t
    {
        mappingRow = modRoutingsRow + 1,
        keyShiftRow,
        tuneRow,
        keytrackRow,
        samplePosRow,
        mixRow,
        grainModeRow,
        grainSizeRow,
        sampleSpeedRow,
        tempoTrackRow,
        randomPitchRow,
        randomPosRow,
        deGlitchRow,
        equalPowerFadeRow
    };

    /** The modulation targets in order; "Mix" multiplies and starts from the zone's gain. */
    enum Target : int32_t
    {
        tuneTarget = 0,
        samplePosTarget,
        mixTarget,
        grainSizeTarget,
        sampleSpeedTarget,
        randomPitchTarget,
        randomPosTarget,
        numTargets
    };

    static const Param table[];

    /** One block is rendered into the module's buffers, then added to the voice. */
    static constexpr int maxBlock = 64;
    /** Input frames of one segment at the highest ratio, with room for the extra frame of a new
        grain and the resampler's rounding. */
    static constexpr int maxReadFrames = static_cast<int> (SampleOsc::maxRatio) * (maxBlock + 2) + 4;

    int32_t mapping = 1;
    int32_t keyShift = 0;
    double tune = 0.5;
    int32_t keytrack = 1;
    double samplePos = 0.0;
    double mix = 1.0;
    int32_t grainMode = 0;
    double grainSize = 0.75;
    double sampleSpeed = 0.75;
    int32_t tempoTrack = 0;
    double randomPitch = 0.0;
    double randomPos = 0.0;
    int32_t deGlitch = 0;
    double equalPowerFade = 0.0;

    /** Voices playing through the module now. */
    int32_t activeVoices = 0;
    /** What an attached meter shows: grain A's place in the sample (0..1), the position row with
        its modulation (0..1) and the level; all 0 once the last voice has ended. */
    double meterValues[3]{};

    struct VoiceData;

private:
    EngineContext* context = nullptr;
    uint32_t meterStamp = 0xffffffffu;
    /** Stands in for the voice's pitch when "Keytrack" is off. */
    float constantPitch = 0.0f;
    /** The shortest grain and the frames of 0.1 ms at the output rate. */
    double minimumGrain = 0.0;
    double grainScale = 0.0;

    float readBuffer[maxReadFrames * 2]{};
    float inputLeft[maxReadFrames]{};
    float inputRight[maxReadFrames]{};
    float grainALeft[maxBlock + 2]{};
    float grainARight[maxBlock + 2]{};
    float grainBLeft[maxBlock + 2]{};
    float grainBRight[maxBlock + 2]{};

    void renderBlock (VoiceData& state, int frames) noexcept;
    int readGrain (VoiceData& state, bool second, double ratio, int frames, int into) noexcept;
    void planNextGrain (VoiceData& state, double position, double ratio, double grainFrames) noexcept;
    double randomisedPosition (const VoiceData& state, double position) const noexcept;
    void resetSums (VoiceData& state) noexcept;
};
} // namespace OndrelEngine

#pragma once

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/effect_tail.h>

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{

/** "EffectGrainPitch": a granular delay and pitch shifter on a bus. Six seconds of the stereo
    input (plus feedback) are recorded into a line written backwards, and up to eight overlapping
    windowed grains read it, each at its own pitch and direction around a delay time that is free
    or tempo-synced. Grain size, density, spacing on a musical grid, alternating or random pitch and
    pan, random delay and size, an optional alignment of consecutive grains on the input's pitch
    period ("De-Glitch"), a low cut, a soft limiter and dry/wet/mix gains complete it.

    A grain is never longer than the line, and its reads never leave the recorded six seconds:
    a grain whose pitch would carry it past the write position or past the oldest frame is
    shortened and its start delay held so that every read stays inside the line. */
class EffectGrainPitch final : public Effect
{
public:
    explicit EffectGrainPitch (void* owner) noexcept;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        delayRow = 3,
        syncRow,
        randomDelayRow,
        feedbackRow,
        grainSizeRow,
        tempoTrackRow,
        randomSizeRow,
        densityRow,
        snapToGridRow,
        directionRow,
        pitchRow,
        deGlitchRow,
        altPitchRow,
        randomPitchRow,
        altPanRow,
        randomPanRow,
        lowCutRow,
        limiterRow,
        dryRow,
        wetRow,
        mixRow
    };

    /** Values of "Direction". */
    enum Direction : int32_t
    {
        forward = 0,
        reverse,
        alternate,
        random
    };

    static constexpr int32_t maxGrains = 8;
    /** Decimated values the De-Glitch period search looks at. */
    static constexpr int32_t historyLength = 1024;

    static const Param table[];

    //==============================================================================
    double delay = 0.0;
    int32_t sync = 0;
    double randomDelay = 0.0, feedback = 0.0, grainSize = 0.6;
    int32_t tempoTrack = 0;
    double randomSize = 0.0, density = 0.5;
    int32_t snapToGrid = 0, direction = forward;
    double pitch = 0.5;
    int32_t deGlitch = 0;
    double altPitch = 0.0, randomPitch = 0.0, altPan = 0.5, randomPan = 0.0, lowCut = 0.0, limiter = 1.0;
    double dry = 0.629960525, wet = 0.629960525, mix = 0.5;

    //==============================================================================
    /** One sounding grain. It reads the line twice a sample, half a step apart, and weights the
        sum of both reads by its window and its gains. */
    struct Grain
    {
        /** Float index of the frame read next (its left sample); the other read is the next
            older frame, two floats up. */
        int32_t position = 0;
        /** Where between that frame and the next older one the read lies, 0..1. */
        float fraction = 0.0f;
        /** Frames moved per half sample; negative moves toward newer audio. */
        float step = 0.0f;
        /** Window phase, from just above -1 to 1, and its advance per sample: in double precision,
            so that a grain of hundreds of thousands of samples ends when its length says. */
        double phase = 0.0, increment = 0.0;
        float leftGain = 0.0f, rightGain = 0.0f;

        /** Adds one sample of the grain into the sums; false (and nothing added) once it has
            ended. `size` is the line's main length in floats. */
        bool render (const float* line, int32_t size, float& left, float& right) noexcept;
    };

    /** The lag of the strongest repetition in the De-Glitch history, in samples, between 27.5 Hz
        and 32 semitones above; 0 when the history shows none (silence, for one). */
    double detectPeriod() const noexcept;

    /** The grain's distance behind the newest frame of the line, in frames (fraction included). */
    double grainDelay (const Grain& grain) const noexcept;

    /** The line: 12 × int(rate) floats and 2 guard floats, frames written downwards with the left
        sample at the lower index. */
    FloatBuffer line;
    Grain grains[maxGrains];
    int32_t grainCount = 0;
    /** Samples until the next grain starts; `never` after a grain at Density 0. */
    int64_t samplesToNextGrain = 0;
    static constexpr int64_t never = INT64_MAX;
    /** Flips at every grain: it alternates direction, pan and pitch. */
    float sign = 1.0f;
    /** The delay in samples, the beat length it was taken from (a synced delay follows the
        tempo), and the grid in beats (0 without one). */
    double delaySamples = 0.0;
    double delayBeatLength = 0.0;
    double grid = 0.0;
    float previousLeft = 0.0f, previousRight = 0.0f;
    float lowCutLeft = 0.0f, lowCutRight = 0.0f, lowCutCoefficient = 0.0f;
    float envelope = 0.0f, release = 0.0f;
    float outputLeft = 0.0f, outputRight = 0.0f;
    ValueRamp feedbackRamp, wetRamp, dryRamp;
    float dryMixGain = 1.0f, wetMixGain = 1.0f;
    /** Set by switching Bypass off (on the thread that sets rows); the audio thread clears the
        line at its next block. */
    std::atomic<bool> clearPending{false};

    /** De-Glitch: the decimated, smoothed mono signal at the delay, each value stored twice so
        that the last `historyLength` of them start at `historyIndex` without a wrap. */
    float history[2 * historyLength] = {};
    float historyEntry = 0.0f;
    int32_t historyIndex = 1, decimationCounter = 1, decimation = 2;
    float smoothedMono = 0.0f, smoothing = 0.0f;
    int32_t deGlitchPosition = 0;
    EffectTail tail;

private:
    /** Made for the play edition: every random draw comes from the 15-bit generator. */
    const bool playEdition;

    void updateDelay() noexcept;
    void updateFilters() noexcept;
    void updateGains() noexcept;
    float overlap() const noexcept;
    int64_t nextGrainWait (double spacingBase, double length, float m, double songPosition) const noexcept;
    void spawnGrain (double songPosition) noexcept;
    void addToHistory (const float* data, int32_t size) noexcept;
    int32_t wrapIndex (int64_t index) const noexcept;
};

} // namespace OndrelEngine

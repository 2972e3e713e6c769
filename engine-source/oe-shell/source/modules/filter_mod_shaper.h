#pragma once

#include <modules/routed_filter.h>

#include <cstdint>

namespace OndrelEngine
{
struct StreamedSample;

/** Plays the sample of a zone of a chosen mapping as a control signal: its first channel into the
    voice's Event Param 0, a second one into Event Param 1, once per block (interpolated between
    two frames, following the zone's loop). The audio passes unchanged. The frames are read from
    the sample's resident regions; frames outside them read as 0. */
class FilterModWaveform final : public RoutedFilter
{
public:
    explicit FilterModWaveform (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        mappingRow = 3,
        keyRow,
        keytrackRow,
        tempoTrackRow,
        startPosRow,
        speedRow
    };

    /** Reads one frame of the sample (every channel, at most two) from its resident regions into
        `out`; false, with zeros, when no loaded region holds it. */
    static bool readFrame (const StreamedSample& sample, int32_t frame, float* out) noexcept;

    static const Param table[];

    int32_t mapping = 1, key = -1, keytrack = 1, tempoTrack = 0;
    double startPos = 0.0, speed = 0.5;
};

/** Bends a routing sum through a linear, logarithmic or exponential curve into one of the voice's
    eight event parameters, once per block. The audio passes unchanged. */
class FilterModShaper final : public RoutedFilter
{
public:
    explicit FilterModShaper (void* owner) noexcept;

    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        inputRow = 3,
        curveRow,
        outputRow
    };

    enum Curve : int32_t
    {
        linear = 0,
        logarithmic,
        exponential
    };

    /** The curve of an input x (2 × Input - 1 plus the routings). */
    static float shape (int32_t curve, float x) noexcept;

    static const Param table[];

    double input = 0.5;
    int32_t curve = linear, output = 0;
};

/** Follows the level of the voice's audio at its place in the chain (peak or RMS, with attack and
    release), or a routed input, into one of the voice's event parameters and, optionally, a MIDI
    controller of the instrument (the loudest voice of a block wins). The audio passes unchanged. */
class FilterEnvFollower final : public RoutedFilter
{
public:
    explicit FilterEnvFollower (void* owner) noexcept;

    void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept override;
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;
    int32_t getVoiceStateBytes() const noexcept override;

    enum Row : int32_t
    {
        attackRow = 3,
        releaseRow,
        modeRow,
        rangeRow,
        destRow,
        outputCcRow,
        scalingRow
    };

    enum Mode : int32_t
    {
        peakMode = 0,
        rmsMode,
        modInputMode
    };

    enum Scaling : int32_t
    {
        noScaling = 0,
        volumeScaling,
        preFadeScaling
    };

    /** The per-sample coefficient of a normalised time t: 1 - exp(-exp(base - 6.7 t) / rate),
        with the time constant exp(6.7 t - base) seconds (base 7.8 for attacks, 5.5 for
        releases). */
    static float timeCoefficient (float t, float base, float negativePeriod) noexcept;

    /** The drum edition's table; getTable() gives the current edition's (the play edition has no
        "Scaling"). */
    static const Param table[];
    static const Param* getTable() noexcept;

    double attack = 0.5, release = 0.5;
    int32_t mode = peakMode, range = 0, dest = 0, outputCc = 0, scaling = noScaling;

    /** -1 / sample rate, set by every voice start. */
    float negativePeriod = -1.0f / 44100.0f;
    EngineContext* context = nullptr;
    /** The instrument's controller values (0..1), found at a voice start; null when none. */
    const float* controllerValues = nullptr;
    /** The clock of the block that last wrote the controller, and whether one did. */
    uint32_t lastWriteClock = 0;
    bool hasWritten = false;
    /** What this module wrote last, compared with when the instrument's values are not known. */
    float lastWrittenValue = 0.0f;
};

} // namespace OndrelEngine

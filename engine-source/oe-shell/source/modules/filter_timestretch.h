#pragma once

#include <engine/voice/phase_vocoder.h>
#include <modules/voice_filter_base.h>

#include <cstdint>

namespace OndrelEngine
{

/** The settings a stretched voice's sample playback reads, with the reader itself behind them:
    while a voice's `stretch` points at `reader`, the voice reads its zone's sample through this
    phase vocoder instead of resampling it directly. FilterTimestretch writes the values every
    block and hands them to the reader in its own terms (applyToReader). */
struct alignas (16) TimeStretchState
{
    /** The input advance relative to normal speed (0 … 16). */
    float rate = 1.0f;
    /** How the reader scales the spectral envelope's frequency axis (1 leaves formants alone). */
    float formantFactor = 1.0f;
    /** How closely the formant envelope follows the spectrum: the envelope's one-pole
        coefficient (0 … 0.27). */
    float resolution = 0.2f;
    /** How far a bin's magnitude may change, relative to itself, before its phase starts afresh
        (0.2 … 101.2): higher values smear transients less often into new phases. */
    float smoothing = 6.7f;
    /** When set at the voice's start, the sample's end rings on with a decaying tail. */
    bool endDecaySwitch = false;
    /** The tail's decay and its damping of the higher bins, both normalised (1: none). */
    float endDecay = 0.0f;
    float endDamping = 1.0f;

    PhaseVocoder reader;

    /** Hands rate, formant factor, resolution, smoothing and, with the end-decay switch, the
        tail's decay and damping to the reader, each held to a range the reader takes (NaN at
        the neutral or low end). The switch itself reaches the reader only through start(). */
    void applyToReader() noexcept;

    /** Called once before the voice's reading starts: applies the values and lets the reader
        ring on at the sample's end when the switch is set. */
    void start() noexcept;
};

/** "FilterTimestretch": hands the voice's sample playback to a phase vocoder and steers it every
    block: the speed through the sample independent of the pitch ("Keytrack"), following the host
    tempo against the zone's "Orig Tempo" ("Tempo Track"), a formant shift that may follow the
    pitch ("Formant Track"), the reader's smoothing and resolution, and the decay and damping of a
    tail after the sample's end ("End Decay", "End Damping"). */
class FilterTimestretch final : public VoiceFilterBase
{
public:
    explicit FilterTimestretch (void* owner) noexcept;

    /** Row 8 also derives the formant tracking factor. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Takes the record and the reader state from the voice's arena and makes the voice read
        through it; a bypassed module, a voice of three or more channels, one already stretched
        or an arena without room leave the voice as it is. */
    void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept override;

    /** Rewrites the reader's values from the rows, the voice's pitch and the tempo. */
    void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept override;

    /** The record and the reader state (with room to align it to 16 bytes). */
    int32_t getVoiceStateBytes() const noexcept override;

    static Module* create (const char* typeName, void* parent);

    /** 4^(−f), exactly 1 when |f| < 0.001; held to 2^−10 … 2^10, NaN giving 1. */
    static float formantFactorOf (double f) noexcept;

    //==============================================================================
    enum Row : int32_t
    {
        speedRow = 3,
        keytrackRow,
        tempoTrackRow,
        smoothingRow,
        formantShiftRow,
        formantTrackRow,
        endDecayRow,
        endDampingRow,
        formantResolutionRow
    };

    enum Target : int32_t
    {
        speedTarget = 0,
        formantShiftTarget,
        endDecayTarget,
        endDampingTarget,
        numTargets
    };

    struct VoiceState
    {
        float sums[numTargets];
        float root;          ///< the zone's root key in octaves above key 60
        const float* pitch;  ///< the voice's pitch in octaves above key 60
        const double* tempo; ///< the host tempo, or null without a context (taken as 120)
        float speedBase;     ///< 2, or 240 / "Orig Tempo" with "Tempo Track"
        TimeStretchState* reader;
    };

    double speed = 0.5;
    int32_t keytrack = 1;
    int32_t tempoTrack = 0;
    double smoothing = 25.0;
    double formantShift = 0.5;
    double formantTrack = 100.0;
    double endDecay = 0.0;
    double endDamping = 1.0;
    double formantResolution = 75.0;

    /** 0.5 − "Formant Track" × 0.005: how much of the pitch's distance from the root the formants
        are moved back by. */
    double formantTracking = 0.0;

private:
    double rateFor (const VoiceState& state, float difference, float speedSum) const noexcept;
};

} // namespace OndrelEngine

#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <modules/allpass_crossover.h>
#include <modules/effect_tail.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{

class FftHolder;
class Instrument;

/** "EffectPitchShifter": a stereo pitch shifter of ±12 semitones a channel. A phase vocoder
    (1024-point Hann frames, hop 256, four overlaps) turns the input into a stream of the same
    spectra, and a four-point resampler reads that stream at the pitch ratio; the vocoder makes
    frames whenever the reader needs them, so an upward shift repeats frames and a downward one
    skips them, and Freeze keeps making frames from the last analysis. Range runs the analysis at a
    half, a third or a quarter of the rate behind a cheap low-pass. The formant stage moves or
    keeps the spectral envelope; the correction detects the pitch of each channel and steers its
    ratio towards the nearest allowed note of a twelve-note scale, on the instrument's tuning grid.

    All frame memory is one aligned array made in the constructor; processing allocates nothing.
    The wet path is late by the frame and overlap lengths, and the dry path is not delayed. */
class EffectPitchShifter final : public Effect
{
public:
    /** Makes the transform and the frame memory, and finds the instrument whose tuning the
        correction follows (none when the effect is not on a bus of an instrument). When memory
        runs out the effect leaves its bus alone. */
    explicit EffectPitchShifter (void* parent) noexcept;
    ~EffectPitchShifter() override;

    //==============================================================================
    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    //==============================================================================
    enum Row : int32_t
    {
        shiftLeftRow = 3,
        shiftRightRow,
        linkRow,
        freezeRow,
        rangeRow,
        dryRow,
        wetRow,
        mixRow,
        formantShiftRow,
        formantTrackingRow,
        tuningCorrectionRow,
        scaleCorrectionRow,
        correctionSpeedRow,
        /** The play edition's last row, in place of Formant Shift; it changes nothing. */
        testRow = formantShiftRow
    };

    static const Param table[];
    /** The play edition's rows: rows 0 to 10, then "Test". */
    static const Param playTable[];

    static constexpr int frameSize = 1024;
    static constexpr int numBins = frameSize / 2;
    static constexpr int overlaps = 4;
    static constexpr int hopSize = frameSize / overlaps;
    static constexpr int tailLength = 4096;
    /** Window, synthesis phases and 32 frame buffers, with room to spare. */
    static constexpr int arrayFloats = 34880;
    static constexpr int maxPeaks = 512;

    // Rows.
    double shiftLeft = 0.5, shiftRight = 0.5;
    int32_t link = 1, freeze = 0, range = 0;
    double dry = 0.0, wet = 1.0, mix = 0.5;
    double formantShift = 0.5, formantTracking = 1.0, tuningCorrection = 0.0;
    /** One entry a pitch class (0 the class of C), 1 where the note is allowed. */
    int32_t scale[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    double correctionSpeed = 0.75;
    double test = 0.5;

    //==============================================================================
    /** One of the four staggered analysis frames: both channels' windowed input being filled,
        the spectrum of the last frame it completed, and that spectrum as magnitude and phase
        (index 2k the magnitude of bin k, 2k + 1 its phase; index 0 holds the DC value, 1 is 0). */
    struct AnalysisSlot
    {
        int32_t fill = 0;
        float* input[2] = {};
        float* spectrum[2] = {};
        float* polar[2] = {};
    };

    /** One of a channel's four staggered synthesis frames, read through the window. */
    struct SynthesisSlot
    {
        int32_t position = 0;
        float* frame = nullptr;
    };

    struct Channel
    {
        /** Shift in semitones; the stream's read rate (ratio / decimation). */
        float shift = 0.0f;
        float streamRate = 1.0f;
        /** Floats of the spectrum that synthesis writes; the rest is zero. */
        int32_t binLimit = frameSize;
        /** The correction's factor on the ratio (1 while correction is off). */
        float multiplier = 1.0f;
        /** Frames to come with phases taken straight from the analysis: 15, 7, 3, 1, then 0. */
        int32_t resetCounter = 15;
        /** Distance from the newest stream sample but one, in stream samples (0..1]. */
        float readPosition = 0.0f;
        /** The last four stream samples, newest first. */
        float history[4] = {};
        SynthesisSlot slots[overlaps];
        AllpassCrossover crossover;
    };

    //==============================================================================
    /** Offset in semitones of each pitch class towards the nearest allowed class (the lower one
        on a tie); all 0 when every class or none is allowed. */
    float scaleOffsets[12] = {};
    int32_t allowedNotes = 12;
    bool correctionActive = false;
    float speedFactor = 0.0f;

    ValueRamp dryGain, wetGain;
    float dryFactor = 1.0f, wetFactor = 1.0f;

    /** Decimation of the analysis and its countdown (at a ≥ 2 every a-th low-passed sample is
        analysed). */
    int32_t decimation = 1;
    int32_t countdown = 1;

    Channel channels[2];
    AnalysisSlot analysis[overlaps];
    /** The three most recently analysed slots. */
    int32_t oldest = 0, previous = 0, newest = 0;

    /** The pitch class of the last detection, 0..1 (shown while a meter is attached). */
    double meterValue = 0.0;
    EffectTail tail;
    /** The play edition runs the older form: no formant stage or correction, one reset frame, and
        a synthesis of the spectral peaks alone (synthesiseOlderFrame). */
    const bool playEdition;

private:
    void updateRange() noexcept;
    void updateShift (int channel) noexcept;
    void updateGains() noexcept;
    void updateScale() noexcept;
    void updateCorrectionActive() noexcept;

    void feedAnalysis (float left, float right) noexcept;
    void analyseFrame (AnalysisSlot& slot) noexcept;
    void shapeFormants() noexcept;
    void synthesiseFrame (SynthesisSlot& slot, int channel) noexcept;
    void correctPitch (int channel, int32_t numPeaks) noexcept;
    /** The play edition's synthesis of one channel's frame into `out` (`limit` floats). */
    void synthesiseOlderFrame (float* out, int channel, bool resetFrame, int32_t limit) noexcept;
    /** Phase-reset frames to come after a prepare or a wake: 15 (in the play edition 1). */
    int32_t resetFrames() const noexcept { return playEdition ? 1 : 15; }
    float nextStreamSample (int channel) noexcept;
    double tuningOctaves() const noexcept;

    struct ArrayDeleter
    {
        void operator() (float* p) const noexcept;
    };

    std::unique_ptr<FftHolder> fft;
    std::unique_ptr<float[], ArrayDeleter> memory;
    float* window = nullptr;
    float* synthesisPhases = nullptr;
    const Instrument* instrument = nullptr;
    int32_t peaks[maxPeaks] = {};
    float envelope[numBins] = {};
};

} // namespace OndrelEngine

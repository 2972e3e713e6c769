#pragma once

#include <cstdint>

namespace OndrelEngine
{

/** The sample oscillator's resampler: a second-order interpolator that turns input frames at
    `ratio` input frames per output frame into output frames, for one or two channels. Its state is
    plain data so that it lives in the voice and a grain's resampler can be handed to the next. */
struct SampleOscResampler
{
    float last[2]{};    ///< the last input frame taken, per channel
    float current[2]{}; ///< the output frame being built
    float next[2]{};    ///< the frame after it
    double phase = 0.0;

    /** Clears the history (a new grain starts from silence). */
    void reset() noexcept { *this = SampleOscResampler{}; }

    /** Renders `frames` output frames into left (and right, when not null) from the input channels
        (inputRight null for a mono input, whose value then feeds both outputs), taking input frames
        in order as the phase passes whole frames. Takes at most inputFrames frames; past them the
        last input frame is held. Returns the number of input frames taken. */
    int process (float* left, float* right, int frames, const float* inputLeft, const float* inputRight,
                 int inputFrames, double ratio) noexcept;
};

/** The pure parts of the sample oscillator's arithmetic, shared by its voice code and its tests. */
namespace SampleOsc
{
/** The highest playback ratio (input frames per output frame). */
inline constexpr double maxRatio = 16.0;

/** The 0-based index of the mapping that a "Mapping" row value chooses among `mappingCount`
    mappings, or -1 when it chooses none (below 1 or beyond the list): the voice plays nothing. */
int32_t mappingIndex (int32_t mappingRow, int32_t mappingCount) noexcept;

/** The output level of "Mix" × its modulation sum: 0 when not above 0 (or not a number), 1 from
    1 on, its square between. */
float levelTarget (float mix) noexcept;

/** The two grain weights at crossfade phase h (0..1): the incoming grain's smoothstep and the
    outgoing grain's complement, both raised by (h - h²)² × equalPower × 0.03312 for an
    "Equal Power Fade" of equalPower percent. */
void grainWeights (double h, double equalPower, float& incoming, float& outgoing) noexcept;

/** A grain's length in frames: 0.1 ms × 10000^size frames at the scale (frames per 0.1 ms), the
    size limited to 1.5, at least minimum. */
double grainLength (double size, double scale, double minimum) noexcept;

/** The grain travel per output frame for a "Sample Speed" value (0.5 stands still, below plays
    backwards) at the unity playback ratio, × tempoFactor (1 without tempo tracking). */
double grainStep (double speed, double unityRatio, double tempoFactor) noexcept;

/** The de-glitch period in frames: two periods of the zone's root note (its "Root Key" less its
    "Tune", note 0 at 8.1758 Hz) at the sample's rate. */
double deGlitchPeriod (double sampleRate, double rootKey, double zoneTune) noexcept;

/** The grain start target nearest to target, at or behind it or at or ahead of it, that lies a
    whole number of periods from position, so that a new grain keeps the waveform's phase. */
double alignToPeriod (double target, double position, double period) noexcept;

/** The frame a normalised position chooses between startFrame and endFrame; the position is
    limited to 0..1 first (NaN to 0). */
int64_t framePosition (double position, int64_t startFrame, int64_t endFrame) noexcept;
} // namespace SampleOsc

} // namespace OndrelEngine

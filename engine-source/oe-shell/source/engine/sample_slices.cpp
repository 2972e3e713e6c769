/*
 * Runs a mono signal through aubio's onset detector one hop at a time and returns the frame
 * positions it finds, with their count in front. Detector owns the aubio objects for one call and
 * frees them on every way out. Reported positions are corrected, limited to the sample and kept
 * strictly increasing before they are copied to the result.
 */
#include <engine/sample_slices.h>

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace OndrelEngine
{
namespace SampleSlices
{
namespace
{
constexpr const char* onsetMethod = "hfc";
constexpr float onsetThreshold = 0.3f;
constexpr float onsetSilenceDb = -70.0f;
constexpr float shortestGapMs = 30.0f;

/** About 3 ms: 64 frames up to 40 kHz, 128 at 44.1 and 48 kHz, 256 at 96 kHz. */
int hopSizeFor (int sampleRate) noexcept
{
    int hop = 64;

    // The hop doubles while the rate is at least 640 times the hop: 44100 passes 40960 but not
    // 81920, so it stops at 128.
    while (hop < 4096 && sampleRate >= hop * 2 * 320)
        hop *= 2;

    return hop;
}

struct Detector
{
    aubio_onset_t* onset = nullptr;
    fvec_t* input = nullptr;
    fvec_t* output = nullptr;

    // Each of the three creations can fail on its own, so isValid must be checked before use and
    // the destructor tests each pointer.
    Detector (uint_t hop, uint_t rate)
        : onset (new_aubio_onset (onsetMethod, 4 * hop, hop, rate)), input (new_fvec (hop)),
          output (new_fvec (1))
    {
        if (onset != nullptr)
        {
            aubio_onset_set_threshold (onset, onsetThreshold);
            aubio_onset_set_silence (onset, onsetSilenceDb);
            aubio_onset_set_minioi_ms (onset, shortestGapMs);
        }
    }

    ~Detector()
    {
        if (onset != nullptr)
            del_aubio_onset (onset);
        if (input != nullptr)
            del_fvec (input);
        if (output != nullptr)
            del_fvec (output);
    }

    bool isValid() const noexcept { return onset != nullptr && input != nullptr && output != nullptr; }

    // A copy would free the same aubio objects twice.
    Detector (const Detector&) = delete;
    Detector& operator= (const Detector&) = delete;
};
} // namespace

std::unique_ptr<int32_t[]> analyse (const float* mono, int32_t frames, double sampleRate)
{
    if (mono == nullptr || frames < 1 || !std::isfinite (sampleRate) || sampleRate < 1.0 ||
        sampleRate > 1.0e6)
        return nullptr;

    const int rate = static_cast<int> (sampleRate);
    const int hop = hopSizeFor (rate);
    Detector detector (static_cast<uint_t> (hop), static_cast<uint_t> (rate));

    if (!detector.isValid())
        return nullptr;

    std::vector<int32_t> onsets;
    // Silence after the end pushes out the onsets the detector reports late.
    const int64_t total = static_cast<int64_t> (frames) + aubio_onset_get_delay (detector.onset) + 5 * hop;

    for (int64_t fed = 0; fed < total; fed += hop)
    {
        for (int i = 0; i < hop; ++i)
        {
            const int64_t index = fed + i;
            const float v = index < frames ? mono[index] : 0.0f;
            // NaN and infinity are fed as silence, since they would otherwise spread through the
            // detector's spectral sums.
            detector.input->data[i] = std::isfinite (v) ? v : 0.0f;
        }

        aubio_onset_do (detector.onset, detector.input, detector.output);

        if (detector.output->data[0] <= 0.0f)
            continue;

        // Positions are reported less the detector's delay; one in the first hops wraps around.
        auto position = static_cast<int64_t> (aubio_onset_get_last (detector.onset));

        // No onset can lie beyond what has been fed, so a larger value is a negative one wrapped
        // around. With 32-bit uint_t, 4294967200 becomes -96 and is then clamped to frame 0.
        if (position > fed + hop)
            position -= static_cast<int64_t> (1) << (8 * sizeof (uint_t));

        position = std::clamp<int64_t> (position, 0, frames - 1);

        // Clamping can put two onsets on the same frame, the first or the last; only one is kept.
        if (onsets.empty() || position > onsets.back())
            onsets.push_back (static_cast<int32_t> (position));
    }

    // A sample without onsets gives an array holding just 0, so null is left to mean failure.
    std::unique_ptr<int32_t[]> result (new (std::nothrow) int32_t[onsets.size() + 1]);

    if (result == nullptr)
        return nullptr;

    result[0] = static_cast<int32_t> (onsets.size());
    std::copy (onsets.begin(), onsets.end(), result.get() + 1);
    return result;
}
} // namespace SampleSlices
} // namespace OndrelEngine

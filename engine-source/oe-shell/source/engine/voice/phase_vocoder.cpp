#include <engine/voice/phase_vocoder.h>

#include <engine/sample_pool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OndrelEngine
{
namespace
{
constexpr int hop = PhaseVocoder::blockFrames;
constexpr float halfPi = 1.5707964f;
constexpr float pi = 3.1415927f;
constexpr float threeHalfPi = 4.712389f;
constexpr float twoPi = 6.2831855f;

/** The fastest stretch: bounds the analyses one block may run. */
constexpr float maxRate = 16.0f;

/** A tail whose factor reached 1 would never end (and grow beyond it): the slowest tail still
    falls 60 dB in about 6900 blocks. */
constexpr float slowestTailFactor = 0.999f;

/** atan2 (y, x) within about 0.005 rad, never dividing by zero.

    This and the helpers below evaluate both sides of every choice and then select, rather than
    branching on every bin; fourBins below does the same four bins at a time. */
inline float fastAtan2 (float y, float x) noexcept
{
    const float a = std::fabs (y) + 1.0e-10f;
    const bool right = x >= 0.0f;
    const float difference = x - a, sum = a + x, reflected = a - x;
    const float r = (right ? difference : sum) / (right ? sum : reflected);
    const float base = right ? 0.7853982f : 2.3561945f;
    const float angle = base + (0.1919f * r * r - 0.9724f) * r;
    return y < 0.0f ? -angle : angle;
}

/** The phase modulo 2π, in (−2π, 2π) as fmod gives it. The phases handled stay within a few
    turns, so truncating through an integer gives std::trunc's value without its library call. */
inline float wrapPhase (float phase) noexcept
{
    return phase - twoPi * static_cast<float> (static_cast<int> (phase / twoPi));
}

/** Writes the bin of magnitude m and phase φ (−2π … 2π) as re = m cos φ, im = m sin φ, the same
    convention as fastAtan2 (im, re). The polynomials give sin φ and −cos φ from the quarter turn u
    nearest to φ. */
inline void polarToBin (float m, float phase, float* bin) noexcept
{
    const bool nonNegative = phase >= 0.0f;
    const bool belowPi = phase < pi, aboveMinusPi = phase >= -pi;
    const bool nearHalf = nonNegative ? belowPi : aboveMinusPi;
    const float quarter = nearHalf ? halfPi : threeHalfPi;
    const float down = phase - quarter, up = phase + quarter;
    const float u = nonNegative ? down : up;
    const float s = nonNegative == nearHalf ? 1.0f : -1.0f;
    const float u2 = u * u;
    const float sine = s * m * (1.0f - (0.5f - 0.0388f * u2) * u2);
    const float minusCosine = s * m * u * (1.0f - (0.163f - 0.0062f * u2) * u2);
    bin[0] = -minusCosine;
    bin[1] = sine;
}

#if defined(__SSE2__)
/** The helpers above, four bins at a time: the same operations in the same order, so the bins
    come out with the same bits as one at a time. The loops over a frame's bins run through
    these; the bins past the last whole group of four go through the scalar helpers. */
namespace fourBins
{
using Vec = __m128;

inline Vec all (float v) noexcept
{
    return _mm_set1_ps (v);
}

inline Vec select (Vec mask, Vec a, Vec b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline Vec negate (Vec v) noexcept
{
    return _mm_xor_ps (v, all (-0.0f));
}

inline Vec wrapPhase (Vec phase) noexcept
{
    const Vec turns = _mm_cvtepi32_ps (_mm_cvttps_epi32 (_mm_div_ps (phase, all (twoPi))));
    return _mm_sub_ps (phase, _mm_mul_ps (all (twoPi), turns));
}

inline Vec fastAtan2 (Vec y, Vec x) noexcept
{
    const Vec zero = _mm_setzero_ps();
    const Vec a = _mm_add_ps (_mm_andnot_ps (all (-0.0f), y), all (1.0e-10f));
    const Vec right = _mm_cmpge_ps (x, zero);
    const Vec difference = _mm_sub_ps (x, a), sum = _mm_add_ps (a, x), reflected = _mm_sub_ps (a, x);
    const Vec r = _mm_div_ps (select (right, difference, sum), select (right, sum, reflected));
    const Vec base = select (right, all (0.7853982f), all (2.3561945f));
    const Vec angle = _mm_add_ps (
        base, _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (_mm_mul_ps (all (0.1919f), r), r), all (0.9724f)), r));
    return _mm_xor_ps (angle, _mm_and_ps (_mm_cmplt_ps (y, zero), all (-0.0f)));
}

/** Writes four bins' real and imaginary parts, interleaved, from bin on. */
inline void polarToBin (Vec m, Vec phase, float* bin) noexcept
{
    const Vec nonNegative = _mm_cmpge_ps (phase, _mm_setzero_ps());
    const Vec nearHalf =
        select (nonNegative, _mm_cmplt_ps (phase, all (pi)), _mm_cmpge_ps (phase, all (-pi)));
    const Vec quarter = select (nearHalf, all (halfPi), all (threeHalfPi));
    const Vec u = select (nonNegative, _mm_sub_ps (phase, quarter), _mm_add_ps (phase, quarter));
    const Vec s = select (_mm_xor_ps (nonNegative, nearHalf), all (-1.0f), all (1.0f));
    const Vec u2 = _mm_mul_ps (u, u);
    const Vec sm = _mm_mul_ps (s, m);
    const Vec sine = _mm_mul_ps (
        sm,
        _mm_sub_ps (all (1.0f), _mm_mul_ps (_mm_sub_ps (all (0.5f), _mm_mul_ps (all (0.0388f), u2)), u2)));
    const Vec minusCosine = _mm_mul_ps (
        _mm_mul_ps (sm, u),
        _mm_sub_ps (all (1.0f), _mm_mul_ps (_mm_sub_ps (all (0.163f), _mm_mul_ps (all (0.0062f), u2)), u2)));
    const Vec re = negate (minusCosine);
    _mm_storeu_ps (bin, _mm_unpacklo_ps (re, sine));
    _mm_storeu_ps (bin + 4, _mm_unpackhi_ps (re, sine));
}

/** Four bools as a mask, and back. */
inline Vec loadFlags (const bool* flags) noexcept
{
    int32_t word;
    std::memcpy (&word, flags, sizeof (word));
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (word), zero), zero);
    return _mm_castsi128_ps (_mm_cmpgt_epi32 (words, zero));
}

inline void storeFlags (bool* flags, Vec mask) noexcept
{
    const __m128i ones = _mm_and_si128 (_mm_castps_si128 (mask), _mm_set1_epi32 (1));
    const __m128i halves = _mm_packs_epi32 (ones, ones);
    const int32_t word = _mm_cvtsi128_si32 (_mm_packus_epi16 (halves, halves));
    std::memcpy (flags, &word, sizeof (word));
}
} // namespace fourBins
#endif
} // namespace

PhaseVocoder::PhaseVocoder()
{
    std::fill (std::begin (inputRing), std::end (inputRing), 0.0f);
    std::fill (std::begin (outputRing), std::end (outputRing), 0.0f);
    std::fill (std::begin (synthesisPhase), std::end (synthesisPhase), 0.0f);
    std::fill (std::begin (framePhase), std::end (framePhase), 0.0f);
    std::fill (std::begin (sideLeadsBin), std::end (sideLeadsBin), false);

    for (auto& slot : spectra)
        for (auto& spectrum : slot)
        {
            std::fill (std::begin (spectrum.magnitude), std::end (spectrum.magnitude), 0.0f);
            std::fill (std::begin (spectrum.phase), std::end (spectrum.phase), 0.0f);
        }
}

PhaseVocoder::~PhaseVocoder() = default;

void PhaseVocoder::start (PhaseVocInput& source, int numChannels, const SharedWorkArea& area) noexcept
{
    input = &source;
    work = &area;
    ended = numChannels < 1 || numChannels > maxChannels;

    if (ended)
        return;

    channels = numChannels;
    frameClock = 1.0f;
    analysedFrames = 0;
    synthesisedFrames = 0;
    inputPosition = 0;
    outputPosition = frameSize - hop; // one hop before the ring's start
    newer = 0;
    fluxFactor = 1.282f;
    fluxAverage = 0.0f;
    transient = true;
    emptyReads = 0;
    inTail = false;

    for (auto& slot : spectra)
        for (auto& spectrum : slot)
        {
            std::fill (std::begin (spectrum.magnitude), std::end (spectrum.magnitude), 0.0f);
            std::fill (std::begin (spectrum.phase), std::end (spectrum.phase), 0.0f);
        }

    std::fill (std::begin (synthesisPhase), std::end (synthesisPhase), 0.0f);
    std::fill (std::begin (sideLeadsBin), std::end (sideLeadsBin), false);
    readInput (inputRing, frameSize);

    const int floats = frameSize * channels;

    if (formantRatio == 1.0f)
    {
        // What the frames before the first would have added: the output starts at full level at once.
        window = area.window;
        const float* fill = area.startupFill();

        for (int n = 0; n < frameSize; ++n)
            for (int c = 0; c < channels; ++c)
                outputRing[n * channels + c] = inputRing[n * channels + c] * fill[n];
    }
    else
    {
        // Formant correction changes the first frame, so no copy of the input can stand in for
        // the frames before it: the first frame alone covers its first quarter.
        window = area.startupWindow();
        std::fill (outputRing, outputRing + floats, 0.0f);
    }

    analyse (false);
}

int PhaseVocoder::readInput (float* frames, int count) noexcept
{
    int delivered = count;
    input->read (frames, delivered);
    delivered = std::clamp (delivered, 0, count);
    std::fill (frames + delivered * channels, frames + count * channels, 0.0f);

    // A NaN or an infinity (a damaged float sample) would stay in the accumulated phases and the
    // transient detector's average for the rest of the note: it is stretched as silence.
    for (int i = 0; i < delivered * channels; ++i)
        if (!std::isfinite (frames[i]))
            frames[i] = 0.0f;

    return delivered;
}

bool PhaseVocoder::analyse (bool skipTransform) noexcept
{
    ++analysedFrames;

    if (skipTransform)
    {
        updateFlux (1.0f);
    }
    else
    {
        const int slot = 1 - newer;
        auto& mid = spectra[slot][0];
        transformFrame (0, mid);

        if (channels == 2)
        {
            auto& side = spectra[slot][1];
            transformFrame (1, side);

            for (int k = 1; k < numBins; ++k)
                side.phase[k] -= mid.phase[k];
        }

        float flux = 1.0f;

        if (fluxAverage != 0.0f)
        {
            const auto& previous = spectra[newer][0];

            for (int k = 1; k < numBins; ++k)
                flux += std::fabs (mid.magnitude[k] - previous.magnitude[k]);
        }

        updateFlux (flux);

        if (formantRatio != 1.0f)
            correctFormants (mid, channels == 2 ? &spectra[slot][1] : nullptr);

        newer = slot;
    }

    if (ended || inTail)
        return false;

    float* destination = inputRing + inputPosition * channels;
    const int delivered = readInput (destination, hop);
    inputPosition = (inputPosition + hop) & (frameSize - 1);

    if (delivered < hop && tailAllowed && analysedFrames > 2)
        beginTail();

    return delivered > 0;
}

void PhaseVocoder::transformFrame (int channel, Spectrum& result) noexcept
{
    float* bins = work->spectrum;
    // The frame starts at the ring's input position and wraps at its end: two plain runs.
    const int beforeWrap = frameSize - inputPosition;

    if (channels == 1)
    {
        const float* ring = inputRing + inputPosition;

        for (int n = 0; n < beforeWrap; ++n)
            bins[n] = ring[n] * window[n];

        for (int n = beforeWrap; n < frameSize; ++n)
            bins[n] = inputRing[n - beforeWrap] * window[n];
    }
    else
    {
        const float sign = channel == 0 ? 1.0f : -1.0f;
        const float* ring = inputRing + 2 * inputPosition;

        for (int n = 0; n < beforeWrap; ++n)
            bins[n] = 0.5f * (ring[2 * n] + sign * ring[2 * n + 1]) * window[n];

        for (int n = beforeWrap; n < frameSize; ++n)
        {
            const float* frame = inputRing + 2 * (n - beforeWrap);
            bins[n] = 0.5f * (frame[0] + sign * frame[1]) * window[n];
        }
    }

    work->fft.forward (bins);

    result.magnitude[0] = bins[0];
    result.phase[0] = bins[1];

    int k = 1;

#if defined(__SSE2__)
    for (; k + 4 <= numBins; k += 4)
    {
        const __m128 first = _mm_loadu_ps (bins + 2 * k), second = _mm_loadu_ps (bins + 2 * k + 4);
        const __m128 x = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (result.magnitude + k, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (x, x), _mm_mul_ps (y, y))));
        _mm_storeu_ps (result.phase + k, fourBins::fastAtan2 (y, x));
    }
#endif

    for (; k < numBins; ++k)
    {
        const float x = bins[2 * k], y = bins[2 * k + 1];
        result.magnitude[k] = std::sqrt (x * x + y * y);
        result.phase[k] = fastAtan2 (y, x);
    }
}

void PhaseVocoder::updateFlux (float flux) noexcept
{
    if (flux > fluxFactor * fluxAverage)
    {
        // Raised past the jump, so that the frames just after it do not count as onsets again.
        fluxAverage = fluxFactor * flux;

        if (flux > 10.0f)
            transient = true;
    }

    fluxAverage += 0.2f * (flux - fluxAverage);
}

void PhaseVocoder::correctFormants (Spectrum& mid, Spectrum* side) noexcept
{
    // The transforms are done with the work area's spectrum buffer: it holds the envelope now.
    float* envelope = work->spectrum;
    const float b = std::clamp (envelopeSmoothing, 0.0f, 1.0f);

    // Smoothed down from the top bin and back up again, so that the envelope does not lag
    // towards either end.
    float v = mid.magnitude[numBins - 1] + 1.0e-8f;

    for (int k = numBins - 1; k >= 1; --k)
    {
        v += (mid.magnitude[k] - v) * b;
        envelope[k] = v;
    }

    for (int k = 2; k < numBins; ++k)
    {
        v += (envelope[k] - v) * b;
        envelope[k] = v;
    }

    envelope[0] = envelope[1];

    // Guards the division where smoothing 1 follows a silent bin exactly.
    constexpr float floor = 1.0e-20f;
    const float ratio = std::clamp (formantRatio, 0.0f, static_cast<float> (numBins));
    const auto step = static_cast<int64_t> (ratio * 65536.0f);
    int64_t source = step;
    int lastSource = -1;
    float factor = 1.0f;
    int k = 1;

    for (; k < numBins && (source >> 16) < numBins; ++k, source += step)
    {
        const int index = static_cast<int> (source >> 16);

        if (index != lastSource)
        {
            factor = envelope[index] / std::max (envelope[k], floor);
            lastSource = index;
        }

        mid.magnitude[k] *= factor;

        if (side != nullptr)
            side->magnitude[k] *= factor;
    }

    for (; k < numBins; ++k)
    {
        mid.magnitude[k] *= factor;

        if (side != nullptr)
            side->magnitude[k] *= factor;
    }

    mid.magnitude[0] *= factor;
    mid.phase[0] *= factor;

    if (side != nullptr)
    {
        side->magnitude[0] *= factor;
        side->phase[0] *= factor;
    }
}

const float* PhaseVocoder::nextBlock() noexcept
{
    if (ended)
        return nullptr;

    if (inTail)
    {
        if (!synthesiseTail())
        {
            ended = true;
            return nullptr;
        }

        return outputRing + outputPosition * channels;
    }

    bool readNothing = false;

    while (frameClock >= 1.0f && !inTail && !ended)
    {
        // Far behind, a frame only consumes its input: only the last two are synthesised from.
        if (!analyse (frameClock >= 3.0f))
            readNothing = true;

        frameClock -= 1.0f;
    }

    if (ended)
        return nullptr;

    frameClock += rate > 0.0f ? std::min (rate, maxRate) : 0.0f;

    if (readNothing)
    {
        // The rings still hold the input's last frames: a few more blocks play them out.
        if (emptyReads == 7)
        {
            ended = true;
            return nullptr;
        }

        ++emptyReads;
    }

    synthesise();
    return outputRing + outputPosition * channels;
}

void PhaseVocoder::synthesise() noexcept
{
    const float effectiveRate = rate > 0.0f ? std::min (rate, maxRate) : 0.0f;
    // The first frame takes every analysis phase as it is, silent bins too (a threshold of −1
    // alone would pass over bins that are 0 in both frames).
    const bool first = synthesisedFrames == 0;
    float threshold = -1.0f;

    if (!first)
    {
        threshold = resetThreshold;

        if (effectiveRate < 1.0f)
            threshold *= 3.0f - 2.0f * effectiveRate;

        if (transient)
            threshold = std::min (threshold, 0.1f);
    }

    // Slow stretches glide between the two frames' magnitudes instead of holding the older.
    const float fraction = effectiveRate < 0.3f ? frameClock : 0.0f;
    const auto& olderMid = spectra[1 - newer][0];
    const auto& newerMid = spectra[newer][0];
    const auto& olderSide = spectra[1 - newer][channels - 1];
    const auto& newerSide = spectra[newer][channels - 1];
    float* bins = work->spectrum;

    bins[0] = olderMid.magnitude[0];
    bins[1] = olderMid.phase[0];

    // Every bin on its own, in selects rather than branches, four at a time as far as they go.
    const bool stereo = channels == 2;
    int k = 1;

#if defined(__SSE2__)
    {
        using namespace fourBins;
        const Vec stereoMask = stereo ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : _mm_setzero_ps();
        const Vec firstMask = first ? _mm_castsi128_ps (_mm_set1_epi32 (-1)) : _mm_setzero_ps();
        const Vec fractions = all (fraction), thresholds = all (threshold);

        for (; k + 4 <= numBins; k += 4)
        {
            const Vec n = _mm_loadu_ps (newerMid.magnitude + k);
            const Vec older = _mm_loadu_ps (olderMid.magnitude + k);
            const Vec o = _mm_add_ps (older, _mm_mul_ps (_mm_sub_ps (n, older), fractions));
            const Vec newerSideMagnitude = _mm_loadu_ps (newerSide.magnitude + k);
            const Vec olderSideMagnitude = _mm_loadu_ps (olderSide.magnitude + k);
            const Vec sideOlder =
                _mm_add_ps (olderSideMagnitude,
                            _mm_mul_ps (_mm_sub_ps (newerSideMagnitude, olderSideMagnitude), fractions));
            const Vec wasSide = loadFlags (sideLeadsBin + k);
            const Vec sideLeads = select (stereoMask, _mm_cmpgt_ps (sideOlder, o), wasSide);
            const Vec sidePhase = _mm_loadu_ps (olderSide.phase + k);
            const Vec held = _mm_loadu_ps (synthesisPhase + k);
            const Vec handedOver = wrapPhase (
                _mm_add_ps (held, _mm_mul_ps (select (sideLeads, all (1.0f), all (-1.0f)), sidePhase)));
            const Vec carried =
                select (_mm_and_ps (stereoMask, _mm_xor_ps (sideLeads, wasSide)), handedOver, held);
            storeFlags (sideLeadsBin + k, sideLeads);

            const Vec leadIsSide = _mm_and_ps (stereoMask, sideLeads);
            const Vec leadOlder = select (leadIsSide, sideOlder, o);
            const Vec leadNewer = select (leadIsSide, newerSideMagnitude, n);
            const Vec offset = _mm_and_ps (leadIsSide, sidePhase);

            const Vec olderMidPhase = _mm_loadu_ps (olderMid.phase + k);
            const Vec newerMidPhase = _mm_loadu_ps (newerMid.phase + k);
            const Vec olderSidePhase = wrapPhase (_mm_add_ps (olderMidPhase, sidePhase));
            const Vec newerSidePhase =
                wrapPhase (_mm_add_ps (newerMidPhase, _mm_loadu_ps (newerSide.phase + k)));
            const Vec olderPhase = select (sideLeads, olderSidePhase, olderMidPhase);
            const Vec newerPhase = select (sideLeads, newerSidePhase, newerMidPhase);

            const Vec change = _mm_andnot_ps (all (-0.0f), _mm_sub_ps (leadNewer, leadOlder));
            const Vec reset =
                _mm_or_ps (firstMask, _mm_cmplt_ps (_mm_mul_ps (thresholds, leadOlder), change));
            const Vec advanced = wrapPhase (_mm_sub_ps (_mm_add_ps (carried, newerPhase), olderPhase));
            const Vec lead = select (reset, olderPhase, carried);
            _mm_storeu_ps (synthesisPhase + k, select (reset, newerPhase, advanced));

            const Vec phase = wrapPhase (_mm_sub_ps (lead, offset));
            _mm_storeu_ps (framePhase + k, phase);
            polarToBin (o, phase, bins + 2 * k);
        }
    }
#endif

    for (; k < numBins; ++k)
    {
        const float n = newerMid.magnitude[k];
        float o = olderMid.magnitude[k];
        o += (n - o) * fraction;

        // The louder of mid and side carries the bin's phase from frame to frame, the other
        // following at its analysed distance; a silent mid has no phase advance to lend its side.
        float sideOlder = olderSide.magnitude[k];
        sideOlder += (newerSide.magnitude[k] - sideOlder) * fraction;
        const bool louderSide = sideOlder > o;
        const bool wasSide = sideLeadsBin[k];
        const bool sideLeads = stereo ? louderSide : wasSide;
        const float sidePhase = olderSide.phase[k];
        const float held = synthesisPhase[k];
        const float handedOver = wrapPhase (held + (sideLeads ? 1.0f : -1.0f) * sidePhase);
        const float carried = stereo && sideLeads != wasSide ? handedOver : held;

        sideLeadsBin[k] = sideLeads;
        const bool leadIsSide = stereo && sideLeads;
        const float leadOlder = leadIsSide ? sideOlder : o;
        const float leadNewer = leadIsSide ? newerSide.magnitude[k] : n;
        // The leading phase minus the mid phase, in the frame output now.
        const float offset = leadIsSide ? sidePhase : 0.0f;

        const float olderSidePhase = wrapPhase (olderMid.phase[k] + sidePhase);
        const float newerSidePhase = wrapPhase (newerMid.phase[k] + newerSide.phase[k]);
        const float olderPhase = sideLeads ? olderSidePhase : olderMid.phase[k];
        const float newerPhase = sideLeads ? newerSidePhase : newerMid.phase[k];

        // A bin that changed too much to carry its phase on starts again from the analysis, the
        // synthesis phase running one frame ahead of the output as always.
        const bool changed = threshold * leadOlder < std::fabs (leadNewer - leadOlder);
        const bool reset = first | changed;
        const float advanced = wrapPhase (carried + newerPhase - olderPhase);
        const float lead = reset ? olderPhase : carried;
        synthesisPhase[k] = reset ? newerPhase : advanced;

        const float phase = wrapPhase (lead - offset);
        framePhase[k] = phase;
        polarToBin (o, phase, bins + 2 * k);
    }

    overlapAddFrame (olderSide, newerSide, fraction);
    transient = false;
    window = work->window;
    ++synthesisedFrames;
}

void PhaseVocoder::overlapAddFrame (const Spectrum& olderSide, const Spectrum& newerSide, float fraction) noexcept
{
    float* bins = work->spectrum;
    outputPosition = (outputPosition + hop) & (frameSize - 1);
    work->fft.inverse (bins);
    overlapAdd (0);

    if (channels == 2)
    {
        bins[0] = olderSide.magnitude[0];
        bins[1] = olderSide.phase[0];

        int k = 1;

#if defined(__SSE2__)
        const __m128 fractions = _mm_set1_ps (fraction);

        for (; k + 4 <= numBins; k += 4)
        {
            const __m128 older = _mm_loadu_ps (olderSide.magnitude + k);
            const __m128 o = _mm_add_ps (
                older, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (newerSide.magnitude + k), older), fractions));
            const __m128 phase = fourBins::wrapPhase (
                _mm_add_ps (_mm_loadu_ps (framePhase + k), _mm_loadu_ps (olderSide.phase + k)));
            fourBins::polarToBin (o, phase, bins + 2 * k);
        }
#endif

        for (; k < numBins; ++k)
        {
            float o = olderSide.magnitude[k];
            o += (newerSide.magnitude[k] - o) * fraction;
            polarToBin (o, wrapPhase (framePhase[k] + olderSide.phase[k]), bins + 2 * k);
        }

        work->fft.inverse (bins);
        overlapAdd (1);
    }
}

bool PhaseVocoder::synthesiseTail() noexcept
{
    auto& olderMid = spectra[1 - newer][0];
    const auto& newerMid = spectra[newer][0];
    float largest = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto& older = spectra[1 - newer][c];
        older.magnitude[0] = older.magnitude[0] * tailFactor + 1.0e-16f;
        older.magnitude[1] = older.magnitude[1] * tailFactor + 1.0e-16f;
        float gain = tailFactor;

        for (int k = 2; k < numBins; ++k)
        {
            gain *= tailBinTilt;
            older.magnitude[k] = older.magnitude[k] * gain + 1.0e-16f;
        }

        older.phase[0] = older.phase[0] * gain * tailBinTilt + 1.0e-16f;

        for (int k = 1; k < numBins; ++k)
            largest = std::max (largest, older.magnitude[k]);
    }

    if (largest < 1.0e-6f)
        return false;

    float* bins = work->spectrum;
    bins[0] = olderMid.magnitude[0];
    bins[1] = olderMid.phase[0];

    const auto& olderSide = spectra[1 - newer][channels - 1];
    const auto& newerSide = spectra[newer][channels - 1];

    for (int k = 1; k < numBins; ++k)
    {
        // The bins ring on at the frequencies of the last two frames analysed.
        const float lead = synthesisPhase[k];
        const float olderPhase = leadPhase (k, olderMid, olderSide);
        synthesisPhase[k] = wrapPhase (lead + leadPhase (k, newerMid, newerSide) - olderPhase);
        const float phase = wrapPhase (lead - (sideLeadsBin[k] ? olderSide.phase[k] : 0.0f));
        framePhase[k] = phase;
        polarToBin (olderMid.magnitude[k], phase, bins + 2 * k);
    }

    overlapAddFrame (olderSide, olderSide, 0.0f);
    ++synthesisedFrames;
    return true;
}

float PhaseVocoder::leadPhase (int bin, const Spectrum& mid, const Spectrum& side) const noexcept
{
    return sideLeadsBin[bin] ? wrapPhase (mid.phase[bin] + side.phase[bin]) : mid.phase[bin];
}

void PhaseVocoder::overlapAdd (int channel) noexcept
{
    // The frame lands from the new output position on; its last quarter starts the ring's oldest
    // block afresh, which was handed out last time.
    const float* frame = work->spectrum;
    constexpr int added = frameSize - hop;

    // The ring wraps once within the frame, and the frame's added part ends at a block boundary,
    // so it lands in runs without either test inside them.
    const auto forRuns = [this] (auto&& apply)
    {
        int n = 0;

        for (const int end : {added, frameSize})
            while (n < end)
            {
                const int position = (outputPosition + n) & (frameSize - 1);
                const int run = std::min (end - n, frameSize - position);
                apply (n, position, run, end == added);
                n += run;
            }
    };

    if (channels == 1)
    {
        forRuns (
            [&] (int from, int position, int run, bool adds)
            {
                float* out = outputRing + position;
                const float* in = frame + from;
                const float* w = window + from;

                if (adds)
                    for (int n = 0; n < run; ++n)
                        out[n] += in[n] * w[n];
                else
                    for (int n = 0; n < run; ++n)
                        out[n] = in[n] * w[n];
            });

        return;
    }

    if (channel == 0)
    {
        forRuns (
            [&] (int from, int position, int run, bool adds)
            {
                float* out = outputRing + 2 * position;
                const float* in = frame + from;
                const float* w = window + from;

                if (adds)
                    for (int n = 0; n < run; ++n)
                    {
                        const float value = in[n] * w[n];
                        out[2 * n] += value;
                        out[2 * n + 1] += value;
                    }
                else
                    for (int n = 0; n < run; ++n)
                    {
                        const float value = in[n] * w[n];
                        out[2 * n] = value;
                        out[2 * n + 1] = value;
                    }
            });

        return;
    }

    forRuns (
        [&] (int from, int position, int run, bool)
        {
            float* out = outputRing + 2 * position;
            const float* in = frame + from;
            const float* w = window + from;

            for (int n = 0; n < run; ++n)
            {
                const float value = in[n] * w[n];
                out[2 * n] += value;
                out[2 * n + 1] -= value;
            }
        });
}

bool PhaseVocoder::hasRingingTail() const noexcept
{
    return inTail || (tailAllowed && tailDecay > 0.0f && analysedFrames > 2 && !ended);
}

void PhaseVocoder::finish() noexcept
{
    if (ended || inTail)
        return;

    if (hasRingingTail())
        beginTail();
    else
        ended = true;
}

void PhaseVocoder::beginTail() noexcept
{
    tailAllowed = false;

    if (!(tailDecay > 0.0f))
        return;

    inTail = true;
    tailFactor = std::clamp (std::log (tailDecay) * 0.034f + 1.0f, 0.0f, slowestTailFactor);
    const float dull = 1.0f - tailTilt;
    tailBinTilt = tailTilt >= 1.0f ? 1.0f : std::clamp (1.0f - 0.004f * dull * dull, 0.0f, 1.0f);
}
} // namespace OndrelEngine

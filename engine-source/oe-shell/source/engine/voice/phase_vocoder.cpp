#include <engine/voice/phase_vocoder.h>

#include <engine/sample_pool.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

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

/** atan2 (y, x) within about 0.005 rad, never dividing by zero. */
inline float fastAtan2 (float y, float x) noexcept
{
    const float a = std::fabs (y) + 1.0e-10f;
    float r, base;

    if (x >= 0.0f)
    {
        r = (x - a) / (a + x);
        base = 0.7853982f;
    }
    else
    {
        r = (a + x) / (a - x);
        base = 2.3561945f;
    }

    const float angle = base + (0.1919f * r * r - 0.9724f) * r;
    return y < 0.0f ? -angle : angle;
}

/** The phase modulo 2π, in (−2π, 2π) as fmod gives it. */
inline float wrapPhase (float phase) noexcept
{
    return phase - twoPi * std::trunc (phase / twoPi);
}

/** Writes the bin of magnitude m and phase φ (−2π … 2π) as re = m cos φ, im = m sin φ, the same
    convention as fastAtan2 (im, re). The polynomials give sin φ and −cos φ from the quarter turn u
    nearest to φ. */
inline void polarToBin (float m, float phase, float* bin) noexcept
{
    float u, s;

    if (phase >= 0.0f)
    {
        u = phase < pi ? phase - halfPi : phase - threeHalfPi;
        s = phase < pi ? 1.0f : -1.0f;
    }
    else
    {
        u = phase >= -pi ? phase + halfPi : phase + threeHalfPi;
        s = phase >= -pi ? -1.0f : 1.0f;
    }

    const float u2 = u * u;
    const float sine = s * m * (1.0f - (0.5f - 0.0388f * u2) * u2);
    const float minusCosine = s * m * u * (1.0f - (0.163f - 0.0062f * u2) * u2);
    bin[0] = -minusCosine;
    bin[1] = sine;
}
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

    if (channels == 1)
    {
        for (int n = 0; n < frameSize; ++n)
            bins[n] = inputRing[(inputPosition + n) & (frameSize - 1)] * window[n];
    }
    else
    {
        const float sign = channel == 0 ? 1.0f : -1.0f;

        for (int n = 0; n < frameSize; ++n)
        {
            const float* frame = inputRing + 2 * ((inputPosition + n) & (frameSize - 1));
            bins[n] = 0.5f * (frame[0] + sign * frame[1]) * window[n];
        }
    }

    work->fft.forward (bins);

    result.magnitude[0] = bins[0];
    result.phase[0] = bins[1];

    for (int k = 1; k < numBins; ++k)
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

    for (int k = 1; k < numBins; ++k)
    {
        const float n = newerMid.magnitude[k];
        float o = olderMid.magnitude[k];
        o += (n - o) * fraction;

        // The louder of mid and side carries the bin's phase from frame to frame, the other
        // following at its analysed distance; a silent mid has no phase advance to lend its side.
        float leadOlder = o, leadNewer = n;
        float offset = 0.0f; // leading phase minus mid phase, in the frame output now

        if (channels == 2)
        {
            float sideOlder = olderSide.magnitude[k];
            sideOlder += (newerSide.magnitude[k] - sideOlder) * fraction;
            const bool sideLeads = sideOlder > o;

            if (sideLeads != sideLeadsBin[k])
                synthesisPhase[k] =
                    wrapPhase (synthesisPhase[k] + (sideLeads ? 1.0f : -1.0f) * olderSide.phase[k]);

            sideLeadsBin[k] = sideLeads;

            if (sideLeads)
            {
                leadOlder = sideOlder;
                leadNewer = newerSide.magnitude[k];
                offset = olderSide.phase[k];
            }
        }

        const float olderPhase = leadPhase (k, olderMid, olderSide);
        const float newerPhase = leadPhase (k, newerMid, newerSide);
        float lead;

        if (first || threshold * leadOlder < std::fabs (leadNewer - leadOlder))
        {
            // The bin changed too much to carry its phase on: start again from the analysis, the
            // synthesis phase running one frame ahead of the output as always.
            synthesisPhase[k] = newerPhase;
            lead = olderPhase;
        }
        else
        {
            lead = synthesisPhase[k];
            synthesisPhase[k] = wrapPhase (lead + newerPhase - olderPhase);
        }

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

        for (int k = 1; k < numBins; ++k)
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

    if (channels == 1)
    {
        for (int n = 0; n < frameSize; ++n)
        {
            float& out = outputRing[(outputPosition + n) & (frameSize - 1)];
            const float value = frame[n] * window[n];
            out = n < added ? out + value : value;
        }

        return;
    }

    if (channel == 0)
    {
        for (int n = 0; n < frameSize; ++n)
        {
            float* out = outputRing + 2 * ((outputPosition + n) & (frameSize - 1));
            const float value = frame[n] * window[n];
            out[0] = n < added ? out[0] + value : value;
            out[1] = n < added ? out[1] + value : value;
        }

        return;
    }

    for (int n = 0; n < frameSize; ++n)
    {
        float* out = outputRing + 2 * ((outputPosition + n) & (frameSize - 1));
        const float value = frame[n] * window[n];
        out[0] += value;
        out[1] -= value;
    }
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

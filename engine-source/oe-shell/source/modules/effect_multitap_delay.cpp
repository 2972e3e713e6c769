/*
 * Runs a stereo delay of up to sixteen taps that all read one interleaved line, which is written
 * downwards so that older frames lie at higher indices. Parameter changes only set targets and
 * coefficients; process moves the gains, the base time and the tap delays towards them. In each
 * block the feedback tap is read sample by sample while input plus feedback is filtered, saturated
 * and written. The other taps are then read from the recorded write positions and every audible
 * tap is summed. With Chaos up, that sum is shaped and added back into the line before the dry and
 * wet mix. prepare must run first, as it sizes the line and supplies the context that process
 * requires.
 */
#include <modules/effect_multitap_delay.h>

#include <engine/audio/buffer_ops.h>
#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <modules/effect_side_input.h>
#include <modules/effect_stereo_delay.h>
#include <modules/ringing_tail.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** A stored plain number held to its row's range, NaN giving the low end. */
double limitPlain (double value, double low, double high) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

/** Frames a block may overwrite after the reads of its taps' positions, plus the read's reach. */
constexpr int32_t lineReserve = 68;
} // namespace

// clang-format off
const Param EffectMultiTapDelay::table[] = {
    moduleTypeRow ("EffectMultiTapDelay"),
    effectBypassParam,
    effectModsParam,
    {"Time", nullptr, 0.0, 0.5, 8.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Sync", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "sec|beats", nullptr},
    {"Input Width", "%", -100.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback Tap", nullptr, 1.0, 16.0, 16.0, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Tap Time", "%", 0.0, 100.0, 100.0, 0u, 16, PT::Real, PK::Decimals2, nullptr, nullptr},
    {"Tap Level", "%", 0.0, 0.0, 100.0, 0u, 16, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Tap Pan", "%", -100.0, 0.0, 100.0, 0u, 16, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Tap Filter", "%", -100.0, 0.0, 100.0, 0u, 16, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Resonance", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Low Cut", "Hz", 20.0, 0.0, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Cut", "kHz", 1.0, 1.0, 25.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Saturation", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Chaos", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Glide Time", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectMultiTapDelay::EffectMultiTapDelay (void* owner) noexcept
    : Effect (owner), playEdition (getEdition() == Edition::play)
{
    width.current = 1.0f;
    // One entry per table row, in the same order: three nulls for the leading common rows, then a
    // member for each row from Time to Glide Time. The array members hold the sixteen values of
    // the Tap rows. Moving a row in the table without moving its entry here would bind it to
    // another member.
    void* storage[] = {nullptr,      nullptr, nullptr,  &time,  &sync,       &inputWidth, &feedback,
                       &feedbackTap, tapTime, tapLevel, tapPan, tapFilter,   &resonance,  &lowCut,
                       &highCut,     &dry,    &wet,     &mix,   &saturation, &chaos,      &glideTime};
    bindParameters (table, storage);

    // A new module has one audible tap: the last, at the full base time, which also feeds back.
    for (int k = 0; k < numTaps; ++k)
    {
        // Even spacing in percent of the base time: tap 0 gets 6.25, tap 7 gets 50 and tap 15 gets
        // 100.
        tapTime[k] = 6.25 * (k + 1);
        tapLevel[k] = k == numTaps - 1 ? 100.0 : 0.0;
        tapPan[k] = tapFilter[k] = 0.0;
    }
}

bool EffectMultiTapDelay::setParameter (int32_t row, const ValueRef& ref)
{
    // Read before the base call stores the new value; afterwards the change from bypassed to
    // active could no longer be seen.
    const int32_t bypassBefore = bypass;

    if (!Effect::setParameter (row, ref))
        return false;

    // Without a context there is no sample rate to derive coefficients from. Values stored that
    // early still count, because prepare derives the low cut, high cut, tap gains and tap filters
    // itself.
    const bool prepared = context != nullptr;

    switch (row)
    {
        case bypassRow:
            // Coming back from a bypass starts from a silent line (the play edition keeps the line).
            if (bypassBefore != 0 && bypass == 0 && !playEdition)
                clearPending = true;

            if (prepared)
                updateLowCut();

            // The bypass state is part of the feedback target: a bypassed module aims at 0, so
            // repeats stop being fed back.
            updateFeedback();
            break;
        case inputWidthRow:
            // Maps the normalised 0..1 to -0.5..0.5, the factor on the side signal. 0.5 keeps left
            // and right apart, 0 writes mono and -0.5 swaps the channels.
            width.target = static_cast<float> (clampNormalised (inputWidth)) - 0.5f;
            break;
        case feedbackRow:
            updateFeedback();
            break;
        case lowCutRow:
            if (prepared)
                updateLowCut();

            // The feedback target depends on Low Cut as well, so it has to follow this row too.
            updateFeedback();
            break;
        case tapLevelRow:
        case tapPanRow:
            if (prepared)
                updateTapGains();
            break;
        case tapFilterRow:
            if (prepared)
                updateTapFilters();
            break;
        case resonanceRow:
            // Must come before the two updates below: the tap gains use levelScale and the tap
            // filters use resonanceD, both set here.
            updateResonance();

            if (prepared)
            {
                updateTapGains();
                updateTapFilters();
            }
            break;
        case highCutRow:
            if (prepared)
                updateHighCut();
            break;
        case dryRow:
            dryGain.target = squaredUnit (dry) * mixDry;
            break;
        case wetRow:
            wetGain.target = squaredUnit (wet) * mixWet;
            break;
        case mixRow:
            updateMix();
            break;
        case chaosRow:
            chaosGain.target = squaredUnit (chaos);
            break;
        default:
            break;
    }

    return true;
}

void EffectMultiTapDelay::updateFeedback() noexcept
{
    // The tap read has a gain of 2, so the gain around the loop is about Feedback².
    const auto low = static_cast<float> (clampNormalised (lowCut));
    // With Feedback and Low Cut both at 1 the target is 0.5 - 0.02 = 0.48, a loop gain of 0.96
    // after the read's factor of 2.
    feedbackGain.target = bypass != 0 ? 0.0f : squaredUnit (feedback) * 0.5f - low * low * 0.02f;
}

void EffectMultiTapDelay::updateMix() noexcept
{
    // The Dry and Wet rows multiply by the stored mixDry and mixWet, so these are refreshed before
    // both targets are formed again.
    mixDry = mixGains (static_cast<float> (clampNormalised (mix)), mixWet);
    wetGain.target = squaredUnit (wet) * mixWet;
    dryGain.target = squaredUnit (dry) * mixDry;
}

void EffectMultiTapDelay::updateResonance() noexcept
{
    const double r = clampNormalised (resonance);
    // The filter's d falls exponentially with resonance: about 22.2 at 0, 1 at 0.5 and 0.045 at 1.
    resonanceD = static_cast<float> (std::exp ((0.5 - r) * 6.2));
    // A narrower band passes less of the signal, so the level rises with resonance. Level 100
    // gives 0.841 at resonance 0, which updateTapGains squares to 0.707; at resonance 1 the
    // squared gain is about 11 times as large.
    levelScale = static_cast<float> (0.008408833 / (1.0 - 0.7 * r));
}

void EffectMultiTapDelay::updateLowCut() noexcept
{
    const double v = clampNormalised (lowCut);
    // Runs exponentially from 20 Hz to 2 kHz. The bottom of the range drops to 2 Hz, which leaves
    // the filter little more than removal of a constant offset.
    const double hertz = v < 0.001 ? 2.0 : 20.0 * std::exp (4.60517 * v);
    const auto x = static_cast<float> (hertz / context->sampleRate);
    // Close to 2πx for low corners, with a correction that bends it down as x grows. At 48 kHz, 2
    // kHz gives x = 0.0417 and a coefficient of about 0.232 instead of 0.262.
    lowCutCoefficient = x > 0.548f ? 1.0f : x * (6.2831855f + 18.0f * (x * x - x));
}

void EffectMultiTapDelay::updateHighCut() noexcept
{
    const double v = clampNormalised (highCut);
    // Covers 1 kHz to 25 kHz; at the very top 1 MHz stands for an open filter and leads to the
    // largest coefficient at ordinary sample rates.
    const double hertz = v > 0.999 ? 1000000.0 : std::exp (3.2188 * v) * 1000.0;
    const auto x = static_cast<float> (hertz / context->sampleRate);
    const float c = x > 0.5234f ? 1.33f : x * (6.2831855f + 15.0f * (x * x - x));
    // The cap decides the open setting, since 1.33 also ends at 1.217. There the low-pass
    // recursion multiplies its old state by 1 - 1.217 = -0.217, so it still decays.
    highCutCoefficient = std::min (c, 1.217f);
}

void EffectMultiTapDelay::updateTapGains() noexcept
{
    for (int k = 0; k < numTaps; ++k)
    {
        // Pan -100..100 becomes 0..1. At the centre b is 0.207 and each side gets 0.707; fully to
        // one side that side gets 1 and the other 0. With level 100, no resonance and the read's
        // factor of 2, a centred tap thus comes out at 0.707 * 0.707 * 2 = 1.
        const auto p = static_cast<float> (limitPlain (tapPan[k], -100.0, 100.0) * 0.005 + 0.5);
        const float b = (p - p * p) * 0.828427f;
        const float level = static_cast<float> (limitPlain (tapLevel[k], 0.0, 100.0)) * levelScale;
        const float k2 = level * level;
        taps[k].gainTarget[0] = (1.0f - p + b) * k2;
        taps[k].gainTarget[1] = (p + b) * k2;
    }
}

void EffectMultiTapDelay::updateTapFilter (DelayTap& tap, double filterValue) noexcept
{
    const double filter = limitPlain (filterValue, -100.0, 100.0);
    const double r = clampNormalised (resonance);

    // A centred filter without resonance is switched off. With these two values the recursion
    // passes its input straight through from a cleared state, and addTapOutput recognises exactly
    // this pair as unfiltered.
    if (std::abs (filter) + r < 0.01)
    {
        tap.coefficientA = 1.0f;
        tap.coefficientB = 0.0f;
        return;
    }

    // 50 Hz at -100, about 774 Hz at 0, 12 kHz at +100; d is 1/Q.
    const auto e = static_cast<float> (
        std::min (std::exp ((filter - 100.0) * 0.027403) * 12000.0 / context->sampleRate, 0.3));
    // The limit on d * e below keeps coefficientA at or under about 1.008 however wide the band
    // is. Without it, the low-resonance value of 22.2 would drive the coefficient far off at high
    // centre frequencies.
    float d = resonanceD;

    if (d * e > 0.25f)
        d = 0.25f / e;

    const float w = (6.2831855f - (d + e) * e * 9.0f) * e;
    tap.coefficientA = w * d;
    tap.coefficientB = w / d;
}

void EffectMultiTapDelay::updateTapFilters() noexcept
{
    for (int k = 0; k < numTaps; ++k)
        updateTapFilter (taps[k], tapFilter[k]);
}

void EffectMultiTapDelay::prepare (EngineContext& engineContext)
{
    // Comes first because the updates below take the sample rate from the context.
    Effect::prepare (engineContext);
    const auto eightSeconds = static_cast<int32_t> (8.0f * engineContext.sampleRate);
    // The play edition's base reaches its whole maxDelay (64 frames past 8 s) at Time 1 in "sec";
    // its line is one reserve longer, so that such a tap's reads stay inside it.
    maxDelay = (playEdition ? 64 : lineReserve) + eightSeconds;
    longestTapDelay = static_cast<double> (playEdition ? maxDelay : eightSeconds);
    tail.counter = -1;
    tail.length = maxDelay;
    // Two floats per frame plus four guard floats past the end. At 48 kHz outside the play edition
    // that is 2 * (384000 + 68) = 768136 floats and the guard.
    line.setSize (2 * (static_cast<int32_t> (longestTapDelay) + lineReserve), 4);
    shortestTapDelay = 0.01 * engineContext.sampleRate;
    updateLowCut();
    updateHighCut();

    for (int c = 0; c < 2; ++c)
        feedbackY[c] = feedbackZ[c] = 0.0f;

    clearPending = false;
    // Has to precede the gain and filter updates, which use its results.
    updateResonance();
    updateTapGains();
    updateTapFilters();

    for (auto& tap : taps)
    {
        tap.rampFactor = minuteFactor;

        for (int c = 0; c < 2; ++c)
            tap.y[c] = tap.z[c] = 0.0f;
    }
}

double EffectMultiTapDelay::baseTarget() const noexcept
{
    const double t = clampNormalised (time);
    const double length =
        limitRowInteger (sync, 0, 1) != 0 ? 8.0 * context->samplesPerBeat : static_cast<double> (maxDelay);
    // The square gives finer control of short times: Time 0.5 is a quarter of the full length,
    // about 2 s in "sec" or 2 beats in "beats". Halving a base that is too long keeps it on a
    // power-of-two division of the beat: 576000 samples for 8 beats at 40 BPM and 48 kHz become
    // 288000.
    double base = t * t * length;

    // A tempo that no caller should give (an infinite beat) still ends the halving.
    if (!(base <= 1.0e12))
        base = base == base ? static_cast<double> (maxDelay) : 0.0;

    // The play edition halves only a base beyond maxDelay, so Time 1 in "sec" keeps the full length.
    while (playEdition ? base > maxDelay : base >= maxDelay)
        base *= 0.5;

    // The result is in samples per percent, so that tapTarget can multiply it directly by a Tap
    // Time in percent.
    return base / 100.0;
}

double EffectMultiTapDelay::tapTarget (int index, double unit) const noexcept
{
    // A stored Tap Time beyond 100 % would read past the line: every tap stays inside it.
    const double samples = std::floor (limitPlain (tapTime[index], 0.0, 1.0e9) * unit);
    // The floor of 10 ms applies even at Tap Time 0. Goals are whole samples unless a bound takes
    // over.
    return std::min (std::max (samples, shortestTapDelay), longestTapDelay);
}

void EffectMultiTapDelay::stepDown (int32_t& position) noexcept
{
    // On wrapping, the newest first four floats are copied behind the end, so a read that starts
    // on the last frame can run on without wrapping. The copy must wait until now: before the
    // wrap, the frames at the end still continue into the values of the previous pass.
    if (--position < 0)
    {
        const int32_t length = line.getSize();
        float* data = line.getData();
        position = length - 1;
        std::copy_n (data, 4, data + length);
    }
}

void EffectMultiTapDelay::read (int32_t base, double delay, float span, float& left,
                                float& right) const noexcept
{
    // Two linear reads, at the delay and a span further, as weights on three frames.
    const double t = limitPlain (delay, 0.0, longestTapDelay);
    const auto m = static_cast<int32_t> (t);
    const auto f = static_cast<float> (t - m);
    // How far the second read reaches into the third frame; negative if it stays between the first
    // two. Span must not exceed 1, or a fourth frame would be needed.
    const float k = f - (1.0f - span);
    const int32_t length = line.getSize();
    // The delay limit keeps 2 * m below the line length, so one subtraction is enough to wrap. The
    // start is then at most length - 2, and data[5] falls on the last guard float.
    int32_t p = base + 2 * m;

    if (p >= length)
        p -= length;

    const float* data = line.getData() + p;

    // Example: f = 0.75 and span 0.5 read at 0.75 and 1.25, giving k = 0.25 and weights 0.25, 1.5
    // and 0.25. The weights add up to 2 in both branches.
    if (k >= 0.0f)
    {
        const float w0 = 1.0f - f, w1 = f + 1.0f - k;
        left = data[0] * w0 + data[2] * w1 + data[4] * k;
        right = data[1] * w0 + data[3] * w1 + data[5] * k;
    }
    else
    {
        // A resting tap on a whole sample has f = 0 and span 0.5, hence k = -0.5 and weights 1.5
        // and 0.5.
        const float w0 = 1.0f - f - k, w1 = f + 1.0f + k;
        left = data[0] * w0 + data[2] * w1;
        right = data[1] * w0 + data[3] * w1;
    }
}

void EffectMultiTapDelay::addTapOutput (DelayTap& tap, const float* inLeft, const float* inRight,
                                        int frames) noexcept
{
    float increment[2];
    bool steady = true;

    for (int c = 0; c < 2; ++c)
    {
        // Each block covers part of the remaining distance in a straight line; within 0.00001 the
        // gain snaps to its target, which lets a fading tap reach exactly 0 and become inactive.
        if (std::abs (tap.gainTarget[c] - tap.gain[c]) >= 0.00001f)
        {
            increment[c] = (tap.gainTarget[c] - tap.gain[c]) * tap.rampFactor;
            steady = false;
        }
        else
        {
            tap.gain[c] = tap.gainTarget[c];
            increment[c] = 0.0f;
        }
    }

    const bool filtered = !(tap.coefficientA == 1.0f && tap.coefficientB == 0.0f);
    const float* in[2] = {inLeft, inRight};
    float* sums[2] = {sumLeft, sumRight};

    for (int c = 0; c < 2; ++c)
    {
        const float start = tap.gain[c];

        if (!filtered && steady)
        {
            // The filter is skipped here, so its state is cleared and a later filter setting
            // starts from rest, not from old values. While a gain still moves, an unfiltered tap
            // takes the general loop below.
            tap.y[c] = tap.z[c] = 0.0f;

            for (int i = 0; i < frames; ++i)
                sums[c][i] += in[c][i] * start;

            continue;
        }

        float y = tap.y[c], z = tap.z[c];

        for (int i = 0; i < frames; ++i)
        {
            y += (in[c][i] - y - z) * tap.coefficientA;
            z += y * tap.coefficientB;
            sums[c][i] += y * (start + static_cast<float> (i) * increment[c]);
        }

        tap.y[c] = y;
        tap.z[c] = z;
        tap.gain[c] = start + static_cast<float> (frames) * increment[c];
    }
}

void EffectMultiTapDelay::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);

    if (context == nullptr || n == 0 || channelMask == 0 || line.getData() == nullptr)
        return;

    float* data = line.getData();
    const int32_t length = line.getSize();

    if (clearPending)
    {
        // The clear requested by setParameter happens here, ahead of any read in this block. It
        // includes the guard, which would otherwise still hold old audio.
        clearPending = false;
        std::fill_n (data, length + line.getGuardSize(), 0.0f);
        line.position = 0;
        tail.counter = -1;
    }

    // Taken before the end of this function marks the channels as used, so that it reflects the
    // incoming signal.
    const bool hadInput = (bus.usedMask & 3u) != 0;
    bool wasIdle = false;

    if (!tail.startBlock (bus, n, wasIdle))
        return;

    if (wasIdle)
    {
        // After an idle stretch nothing audible needs smoothing: gains jump to their targets, and
        // the negative times below mean "no position yet", so each delay starts at its goal
        // instead of gliding there.
        for (auto* ramp : {&width, &feedbackGain, &dryGain, &wetGain, &chaosGain})
        {
            ramp->current = ramp->target;
            ramp->step = 0.0f;
        }

        baseTime = -1.0;

        for (auto& tap : taps)
            tap.delay = -1.0;
    }

    const float rate = minuteFactor;

    for (auto* ramp : {&width, &feedbackGain, &dryGain, &wetGain, &chaosGain})
        ramp->start (rate);

    // The share of the remaining distance covered per sample. Glide Time 0, 0.5 and 1 give time
    // constants of about 31 ms, 0.31 s and 3.1 s. The base time and then each tap's delay are
    // smoothed with it, one after the other.
    const double glide = std::exp (2.3 - 4.6 * clampNormalised (glideTime)) * 3.2 * context->samplePeriod;
    const double target = baseTarget();
    baseTime = baseTime >= 0.0 ? baseTime + n * glide * (target - baseTime) : target;

    // The feedback tap is read sample by sample, before each write.
    const int fedBack = limitRowInteger (feedbackTap, 1, numTaps) - 1;
    auto& feedbackTapState = taps[fedBack];
    double change = 0.0;
    {
        // The feedback tap is moved even when its own level is 0, because the loop still depends
        // on it.
        const double tapGoal = tapTarget (fedBack, baseTime);

        if (feedbackTapState.delay >= 0.0)
            change = (tapGoal - feedbackTapState.delay) * glide;
        else
            feedbackTapState.delay = tapGoal;
    }

    const auto sat = static_cast<float> (clampNormalised (saturation));
    const float satT = 0.2f * sat + 0.5f;
    const float satU = 0.5f * sat * sat + 0.001f;
    // The clip point sits at the peak of the cubic, so the curve flattens out smoothly. At
    // Saturation 0.5, satT = 0.6 and satU = 0.126 give satV = 0.63, a small-signal gain of 1.2 and
    // a peak of about 0.504. The 0.001 in satU keeps the division finite at 0.
    const float satV = 0.5f * std::sqrt (satT / (3.0f * satU));
    const auto channels = writableChannels (bus, spare, n);
    float* left = channels.left;
    float* right = channels.right;
    const float widthAtStart = width.current;
    const float lowCoefficient = lowCutCoefficient, highCoefficient = highCutCoefficient;
    int32_t write = line.position;
    // The read moves 1 - change frames per sample, and the two reads lie half that far apart: 0.5
    // at rest, 1 when the delay shrinks by a sample per sample. This averages more widely as the
    // tap plays faster.
    float span = std::min (static_cast<float> (std::abs (1.0 - change)) * 0.5f, 1.0f);

    for (int i = 0; i < n; ++i)
    {
        // Kept for the other taps, which are read after the loop but must count their delay from
        // this frame.
        positions[i] = write;
        read (write, feedbackTapState.delay + change * i, span, readLeft[i], readRight[i]);

        float y[2];
        const float in[2] = {left[i], right[i]};
        const float raw[2] = {readLeft[i], readRight[i]};

        for (int c = 0; c < 2; ++c)
        {
            feedbackGain.current += feedbackGain.step;
            const float x = feedbackGain.current * raw[c] + in[c] + 1.0e-8f;
            // A low-pass whose second state accumulates the lows and subtracts them from the next
            // input, so one pair of states does both the high and the low cut.
            feedbackY[c] += (x - feedbackY[c] - feedbackZ[c]) * highCoefficient;
            feedbackZ[c] += feedbackY[c] * lowCoefficient;
            y[c] = feedbackY[c];

            if (sat > 0.0f)
            {
                // h is twice the input, held to ±2 * satV.
                const float h = std::abs (y[c] + satV) - std::abs (y[c] - satV);
                y[c] = h * (satT - satU * h * h);
            }
        }

        const float mid = (y[0] + y[1]) * 0.5f;
        const float side = y[0] - y[1];
        // The right sample goes in first at the odd index, then the left at the even one, so the
        // write position ends on a whole frame. The small constant keeps a silent line clear of
        // denormal values.
        stepDown (write);
        data[write] = mid - width.current * side + 1.0e-8f;
        width.current += width.step;
        stepDown (write);
        data[write] = mid + width.current * side + 1.0e-8f;
    }

    line.position = write;
    feedbackTapState.delay += n * change;
    std::fill_n (sumLeft, n, 0.0f);
    std::fill_n (sumRight, n, 0.0f);

    const auto isActive = [] (const DelayTap& tap)
    {
        // A tap with a zero target stays active until its gain has faded, which avoids a click.
        return tap.gainTarget[0] != 0.0f || tap.gainTarget[1] != 0.0f ||
               std::abs (tap.gain[0]) + std::abs (tap.gain[1]) > 1.0e-6f;
    };

    // Must run before the loop below, which reuses readLeft and readRight for the other taps.
    if (isActive (feedbackTapState))
        addTapOutput (feedbackTapState, readLeft, readRight, n);

    for (int k = 0; k < numTaps; ++k)
    {
        if (k == fedBack)
            continue;

        auto& tap = taps[k];

        if (!isActive (tap))
        {
            // A tap that is turned up again starts at its goal instead of sweeping from a stale
            // delay.
            tap.delay = -1.0;
            continue;
        }

        const double tapGoal = tapTarget (k, baseTime);
        double r = 0.0;

        if (tap.delay >= 0.0)
            r = (tapGoal - tap.delay) * glide;
        else
            tap.delay = tapGoal;

        span = std::min (static_cast<float> (std::abs (1.0 - r)) * 0.5f, 1.0f);

        for (int i = 0; i < n; ++i)
            read (positions[i], tap.delay + r * i, span, readLeft[i], readRight[i]);

        addTapOutput (tap, readLeft, readRight, n);
        tap.delay += n * r;
    }

    if (chaosGain.target + chaosGain.current > 0.0f)
    {
        // The taps' sum goes back into this block's frames, with the width as the block saw it.
        width.current = widthAtStart;
        // The shaper below clips at ±0.5, so h stays within ±1. At Saturation 1 the cubic is flat
        // at that limit and peaks at 1/3; at 0 it is a plain clip at 0.5.
        const float curve = sat / 6.0f;
        int32_t p = write + 2 * n;

        if (p >= length)
            p -= length;

        for (int i = 0; i < n; ++i)
        {
            chaosGain.current += chaosGain.step;
            float shaped[2];
            const float sums[2] = {sumLeft[i], sumRight[i]};

            for (int c = 0; c < 2; ++c)
            {
                const float x = sums[c] * chaosGain.current;
                const float h = std::abs (x + 0.5f) - std::abs (x - 0.5f);
                shaped[c] = h * (0.5f - curve * h * h);
            }

            const float mid = (shaped[0] + shaped[1]) * 0.5f;
            // The sign is opposite to the writing loop because here the even index, which holds
            // the left channel, is served first.
            const float side = shaped[1] - shaped[0];
            const int32_t q = p == 0 ? length - 1 : p - 1;
            const float first = mid - width.current * side;
            width.current += width.step;
            const float second = mid + width.current * side;
            data[p] += first;
            data[q] += second;

            // The guard mirrors the first floats once the write position has wrapped past them.
            if (p < 4 && p < write)
                data[length + p] = data[p];

            if (q < 4 && q < write)
                data[length + q] = data[q];

            p -= 2;

            if (p < 0)
                p += length;
        }
    }
    else
    {
        // Keeps the ramp where the per-sample steps would have taken it.
        chaosGain.current += chaosGain.step * static_cast<float> (n);
    }

    for (int i = 0; i < n; ++i)
    {
        // The bus is overwritten only now, since left and right hold the dry input that the
        // writing loop needed.
        dryGain.current += dryGain.step;
        wetGain.current += wetGain.step;
        left[i] = dryGain.current * left[i] + wetGain.current * sumLeft[i];
        right[i] = dryGain.current * right[i] + wetGain.current * sumRight[i];
    }

    bus.usedMask |= channelMask;

    if (!hadInput)
        holdTailWhileRinging (tail, bus, channelMask, n);
}

} // namespace OndrelEngine

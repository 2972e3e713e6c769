/*
 * Splits audio into three bands and puts that to use in two effects. BandSplit holds the filters
 * and their state per channel; EffectCrossover keeps the low band on its own bus and adds the
 * other two to the buses that follow, while EffectMultiband applies drive, a level-dependent gain
 * and an output gain to each band and sums them again. Cutoffs are recomputed when their row or
 * the sample rate changes, but the slope is read in each block that carries signal, and a change
 * of slope clears the filters. Both effects need prepare before process, which does nothing
 * without a context.
 */
#include <modules/effect_crossover.h>

#include <engine/containers/effect_bus.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;

constexpr float twoPi = 6.2831855f;

/** The crossover frequencies as fractions of the sample rate (16^v scaling). */
float lowCutoff (double value, float samplePeriod) noexcept
{
    // 2.7726 is the natural logarithm of 16, so the range runs from 50 to 800 Hz. A value of 0.5
    // gives 200 Hz, which at 48 kHz is the fraction 0.00417.
    return 50.0f * std::exp (2.7726f * unitValue (value)) * samplePeriod;
}

float highCutoff (double value, float samplePeriod) noexcept
{
    return 500.0f * std::exp (2.7726f * unitValue (value)) * samplePeriod;
}

constexpr const char* slopeItems = "6 dB/oct|12 dB/oct|24 dB/oct";
} // namespace

//==============================================================================
void BandSplit::setLowCutoff (float fraction) noexcept
{
    // Coefficients for all slopes are set together, the one-pole factor and the steep filters
    // alike, so a change of slope needs no new design.
    kl = twoPi * fraction;
    lowSplit[0].setCutoff (fraction);
    lowSplit[1].setCutoff (fraction);
}

void BandSplit::setHighCutoff (float fraction) noexcept
{
    // The divisor holds the one-pole factor down at high cutoffs. For 8 kHz at 44.1 kHz the plain
    // product would be 1.14, and with the divisor it is about 0.77; the low cutoff stays far from
    // that range and needs no such correction.
    kh = twoPi * fraction / (2.7f * fraction + 1.0f);
    highSplit[0].setCutoff (fraction);
    highSplit[1].setCutoff (fraction);
}

void BandSplit::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        h1[c] = h2[c] = h3[c] = l1[c] = l2[c] = l3[c] = 0.0f;
        lowSplit[c].clearState();
        highSplit[c].clearState();
    }
}

// Splits one sample of channel c, first at the high cutoff and then splitting the lower part at
// the low one. At the two gentler slopes low and mid come out at four times the input and high at
// twice, so callers have to scale. State is kept per channel, and each channel must be fed every
// sample in order.
void BandSplit::split (int32_t slope, int c, float u, float& low, float& mid, float& high) noexcept
{
    if (slope == slope24)
    {
        const float lowPass = highSplit[c].tick (u);
        high = highSplit[c].highTimesTwo();
        low = lowSplit[c].tick (lowPass);
        mid = lowSplit[c].highTimesTwo();
        return;
    }

    const float previous = h1[c];
    const float next = previous + (u - previous) * kh;
    // Twice the sum of the old and new filter state, which is four times their average; this is
    // where the gain of 4 in the low and mid bands comes from.
    const float sum = 2.0f * (previous + next);

    if (slope == slope6)
    {
        h1[c] = next;
        l1[c] += (sum - l1[c]) * kl;
        low = l1[c];
        mid = sum - l1[c];
        // The three outputs add up exactly: low plus mid is the sum above, and twice high is 4u
        // minus that sum, so low + mid + 2 * high is 4u.
        high = 2.0f * u - previous - next;
        return;
    }

    // Two cascaded one-poles a side.
    h2[c] += (sum - h2[c]) * kh;
    const float lowSide = h2[c];
    // This is the high-passed signal with its sign turned and doubled. An offset on the input
    // cancels out in the difference, so a tiny one is added again here to keep h3 from sinking
    // into denormal numbers during silence.
    const float q = next + previous - 2.0f * u + 1.0e-8f;
    const float h3Next = h3[c] + (q - h3[c]) * kh;
    high = (h3[c] + h3Next) * 0.5f - q;
    h1[c] = next;
    h3[c] = h3Next;

    l1[c] += (lowSide - l1[c]) * kl;
    l2[c] += (l1[c] - l2[c]) * kl;
    low = l2[c];
    // As with q, the difference would lose the offset, so it is added anew. Subtracting m from its
    // own low-pass leaves mid with its sign inverted against low and high; two second-order sides
    // are half a turn apart at the cutoff, and the inversion lets them add there instead of
    // cancelling.
    const float m = lowSide - l1[c] + 1.0e-8f;
    l3[c] += (m - l3[c]) * kl;
    mid = l3[c] - m;
}

//==============================================================================
// clang-format off
const Param EffectCrossover::table[] = {
    moduleTypeRow ("EffectCrossover"),
    effectBypassParam,
    effectModsParam,
    {"Low Freq", "Hz", 50.0, 0.5, 800.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"High Freq", "Hz", 500.0, 0.5, 8000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Slope", nullptr, 0.0, 1.0, 2.0, 0u, 1, PT::Integer, 0, slopeItems, nullptr},
    endOfParams,
};
// clang-format on

EffectCrossover::EffectCrossover (void* parentObject) noexcept : Effect (parentObject)
{
    void* storage[] = {nullptr, nullptr, nullptr, &lowFreq, &highFreq, &slope};
    bindParameters (table, storage);
}

void EffectCrossover::designLow() noexcept
{
    bands.setLowCutoff (lowCutoff (lowFreq, samplePeriod));
}

void EffectCrossover::designHigh() noexcept
{
    bands.setHighCutoff (highCutoff (highFreq, samplePeriod));
}

bool EffectCrossover::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    if (row == lowFreqRow)
        designLow();
    else if (row == highFreqRow)
        designHigh();

    return true;
}

void EffectCrossover::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tail.counter = -1;
    // A quarter of a second, 12000 frames at 48 kHz.
    tail.length = static_cast<int32_t> (0.25f * engineContext.sampleRate);

    // The cutoffs are stored as fractions of the sample rate, so they have to be designed anew
    // when the rate changes, even if no parameter did.
    if (engineContext.samplePeriod != samplePeriod)
    {
        samplePeriod = engineContext.samplePeriod;
        designLow();
        designHigh();
    }

    // No slope has this value, so the next block that renders clears the filter state.
    slopeInUse = -1;
}

// Finds the buses that take the mid and high bands, or leaves both null. Only a bus with a
// negative position code directly below an instrument has such neighbours: code -1 sends mid to -2
// and high to -3. In the other cases process still splits but only the low band is heard.
void EffectCrossover::findBandBuses (AudioBus*& midBus, AudioBus*& highBus) noexcept
{
    midBus = highBus = nullptr;
    // The void pointer has to become a Module pointer first, as a dynamic_cast cannot start from
    // void.
    auto* owner = parent != nullptr ? dynamic_cast<EffectBus*> (static_cast<Module*> (parent)) : nullptr;

    if (owner == nullptr || owner->parent == nullptr || owner->positionCode >= 0)
        return;

    auto* instrument = dynamic_cast<Instrument*> (static_cast<Module*> (owner->parent));

    if (instrument == nullptr)
        return;

    // The next bus and the one after it by their output codes; past the end of the list those
    // codes name the instrument's own output.
    bool isFxBus = false;
    midBus = instrument->findOutputBus (owner->positionCode - 1, isFxBus);
    highBus = instrument->findOutputBus (owner->positionCode - 2, isFxBus);
}

namespace
{
/** Makes the first two channels of a bus that takes a band ready to be added into: a channel
    that held no signal in this block is zeroed first (an output's buffers may hold anything). */
float* const* prepareBandBus (AudioBus* target, const AudioBus& own, int frames,
                              float* (&channels)[2]) noexcept
{
    channels[0] = channels[1] = nullptr;

    // The effect's own bus is excluded, since adding a band there would mix it into input that has
    // not been split yet.
    if (target == nullptr || target == &own)
        return nullptr;

    // A mono target takes only the left channel; the other pointer stays null and process skips
    // it.
    for (int c = 0; c < std::min (target->channels, 2); ++c)
    {
        if (target->channelPointers[c] == nullptr)
            continue;

        // Mid and high may both go to the same bus. The first call zeroes the channel and sets its
        // bit, so the second finds the bit set and leaves the contents alone.
        if ((target->usedMask & (1u << c)) == 0)
            std::fill_n (target->channelPointers[c], frames, 0.0f);

        target->usedMask |= 1u << c;
        channels[c] = target->channelPointers[c];
    }

    return channels;
}
} // namespace

void EffectCrossover::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);
    bool wasIdle = false;

    // startBlock stands last so that the tail is not touched when the block cannot be processed
    // anyway.
    if (context == nullptr || n == 0 || channelMask == 0 || !tail.startBlock (bus, n, wasIdle))
        return;

    const int32_t activeSlope = limitRowInteger (slope, BandSplit::slope6, BandSplit::slope24);

    // The slopes share state variables but store different signals in them, so values left by one
    // would be heard as a jump in another.
    if (activeSlope != slopeInUse)
    {
        slopeInUse = activeSlope;
        bands.clear();
    }

    bus.usedMask |= channelMask;

    AudioBus* midBus = nullptr;
    AudioBus* highBus = nullptr;
    findBandBuses (midBus, highBus);
    float* midChannels[2];
    float* highChannels[2];
    prepareBandBus (midBus, bus, n, midChannels);
    prepareBandBus (highBus, bus, n, highChannels);

    const int channels = channelMask == 3u ? 2 : 1;

    for (int c = 0; c < channels; ++c)
    {
        float* own = bus.channelPointers[c];
        float* toMid = midChannels[c];
        float* toHigh = highChannels[c];

        for (int i = 0; i < n; ++i)
        {
            float low = 0.0f, mid = 0.0f, high = 0.0f;
            // The factor 0.25 here and the doubling of high below undo the gains of split. At 6
            // dB/oct a steady input of 1 gives low near 1 and the others near 0, and the three
            // bands always sum to the input. The small offset keeps the filters out of denormal
            // numbers.
            bands.split (activeSlope, c, 0.25f * own[i] + 1.0e-8f, low, mid, high);
            own[i] = low;

            if (toMid != nullptr)
                toMid[i] += mid;

            if (toHigh != nullptr)
                toHigh[i] += 2.0f * high;
        }
    }
}

//==============================================================================
// clang-format off
// The rows both editions list.
#define OE_MULTIBAND_SHARED_ROWS                                                                       \
    moduleTypeRow ("EffectMultiband"),                                                                 \
    effectBypassParam,                                                                                 \
    effectModsParam,                                                                                   \
    {"Low Drive", "dB", 0.0, 0.5, 24.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},       \
    {"Mid Drive", "dB", 0.0, 0.5, 24.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},       \
    {"High Drive", "dB", 0.0, 0.5, 24.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},      \
    {"Low Out", "dB", 0.0, 0.79, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},             \
    {"Mid Out", "dB", 0.0, 0.79, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},             \
    {"High Out", "dB", 0.0, 0.79, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},            \
    {"Low Attack", "ms", 0.001, 0.5, 250.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},        \
    {"Mid Attack", "ms", 0.001, 0.5, 250.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},        \
    {"High Attack", "ms", 0.001, 0.5, 250.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},       \
    {"Low Release", "s", 0.01, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},     \
    {"Mid Release", "s", 0.01, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},     \
    {"High Release", "s", 0.01, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},    \
    {"Low Freq", "Hz", 50.0, 0.5, 800.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},      \
    {"High Freq", "Hz", 500.0, 0.5, 8000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},   \
    {"Slope", nullptr, 0.0, 0.0, 2.0, 0u, 1, PT::Integer, 0, slopeItems, nullptr},                     \
    {"Soft Knee", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},       \
    {"Overshoot", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr}

const Param EffectMultiband::table[] = {
    OE_MULTIBAND_SHARED_ROWS,
    {"Upwards Comp", ": 1", 1.0, 0.0, 20.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Release Curve", nullptr, 0.0, 0.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Exp|Log", nullptr},
    endOfParams,
};

// The play edition's limiters have no upward compression and always recover exponentially: its
// table ends before those two rows, whose values stay at 0 ("Exp").
const Param EffectMultiband::playTable[] = {
    OE_MULTIBAND_SHARED_ROWS,
    endOfParams,
};

#undef OE_MULTIBAND_SHARED_ROWS
// clang-format on

EffectMultiband::EffectMultiband (void* parentObject) noexcept : Effect (parentObject)
{
    // The pointers follow the table rows, with each group in the order low, mid, high. updateBand
    // relies on this when it takes the band index as the distance from the group's first row. The
    // shorter table uses only the first twenty entries.
    void* storage[] = {nullptr,     nullptr,     nullptr,      &drive[0],    &drive[1],  &drive[2],
                       &out[0],     &out[1],     &out[2],      &attack[0],   &attack[1], &attack[2],
                       &release[0], &release[1], &release[2],  &lowFreq,     &highFreq,  &slope,
                       &softKnee,   &overshoot,  &upwardsComp, &releaseCurve};
    bindParameters (getEdition() == Edition::play ? playTable : table, storage);
}

void EffectMultiband::updateBand (int32_t row) noexcept
{
    if (row >= lowDriveRow && row <= highDriveRow)
    {
        // The exponential spans a factor of 1 to 16, so a value of 0.5 is a gain of 4, about 12
        // dB. High gets twice the base factor because split delivers it at half the level of the
        // other bands.
        const int k = row - lowDriveRow;
        // 0 dB to 24 dB, with the split's own gain folded in.
        driveGain[k].target = (k == 2 ? 0.5f : 0.25f) * std::exp (2.773f * unitValue (drive[k]));
    }
    else if (row >= lowOutRow && row <= highOutRow)
    {
        const int k = row - lowOutRow;
        // The cube gives a fader curve: 0.79 becomes 0.493, about -6 dB.
        const float v = unitValue (out[k]);
        outGain[k].target = v * v * v;
    }
    else if (row >= lowAttackRow && row <= highAttackRow)
    {
        const int k = row - lowAttackRow;
        // A rate per second, whose inverse is the time constant: about 6 µs at 0, 0.9 ms at 0.5
        // and 135 ms at 1. At 48 kHz the middle setting closes 2.3 % of the distance to the target
        // per frame.
        const double rate = std::exp (12.0 - 10.0 * clampNormalised (attack[k]));
        attackCoefficient[k] = 1.0f - std::exp (-samplePeriod * static_cast<float> (rate));
    }
    else if (row >= lowReleaseRow && row <= highReleaseRow)
    {
        const int k = row - lowReleaseRow;
        // Time constants from about 11 ms at 0 through 0.32 s at 0.5 to 9 s at 1.
        const float rate = std::exp (4.5f - 6.7f * unitValue (release[k]));
        releaseCoefficient[k] = 1.0f - std::exp (-samplePeriod * rate);
    }
    else if (row == lowFreqRow)
    {
        bands.setLowCutoff (lowCutoff (lowFreq, samplePeriod));
    }
    else if (row == highFreqRow)
    {
        bands.setHighCutoff (highCutoff (highFreq, samplePeriod));
    }
}

bool EffectMultiband::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    // "Slope" and the rows after it are read by every block.
    updateBand (row);
    return true;
}

void EffectMultiband::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    tailCounter = -1;

    if (engineContext.samplePeriod != samplePeriod)
    {
        samplePeriod = engineContext.samplePeriod;

        // Runs through the attack, release and frequency rows, which lie next to each other in the
        // table and are the ones that depend on the sample period. Drive and output gains do not,
        // so they are left out.
        for (int32_t row = lowAttackRow; row <= highFreqRow; ++row)
            updateBand (row);
    }

    slopeInUse = -1;

    for (auto& gain : bandGain)
        gain = 1.0f;
}

void EffectMultiband::updateMeter() noexcept
{
    // Shown as 1 minus the gain: a gain of 0.25 reads 0.75, and a band raised by upward
    // compression reads below 0. The smallest gain is therefore the largest reduction.
    for (int k = 0; k < 3; ++k)
        meterValues[k] = 1.0 - static_cast<double> (bandGain[k]);

    meterLargest = 1.0 - static_cast<double> (std::min ({bandGain[0], bandGain[1], bandGain[2]}));
}

void EffectMultiband::process (AudioBus& bus, int32_t frames)
{
    // Three or more values show each band's reduction, fewer the largest of them.
    const bool perBand = meter != nullptr && meter->valueCount >= 3;
    // Stands before the early returns and receives addresses, not values, so it covers every way
    // out of process and can see what is written to the meter fields later in the block.
    const MeterShownAtEnd shown (*this, perBand ? meterValues : &meterLargest, perBand ? 3 : 1);

    const int n = effectBlockLength (frames);
    const uint32_t channelMask = stereoChannelMask (bus);

    if (context == nullptr || n == 0 || channelMask == 0)
        return;

    if ((bus.usedMask & 3u) == 0)
    {
        // A sum of 3 is what three gains at rest give. Until then each silent block adds the block
        // length times the release factor, so 64 frames at 0.0001 move a gain from 0.5 to 0.5064;
        // a gain above 1 drops to 1 at once.
        if (bandGain[0] + bandGain[1] + bandGain[2] >= 3.0f)
        {
            meterValues[0] = meterValues[1] = meterValues[2] = meterLargest = 0.0;
            tailCounter = -1;
            return;
        }

        // The band gains recover without touching the audio; the bus is kept rendering (its
        // channels stay silent) until they are back at 1, so that they do not freeze part way.
        for (int k = 0; k < 3; ++k)
            bandGain[k] = std::min (bandGain[k] + static_cast<float> (n) * releaseCoefficient[k], 1.0f);

        updateMeter();
        bus.usedMask |= channelMask;
        return;
    }

    // The first block with signal after a rest starts at the set gains, so no ramp from outdated
    // values is heard.
    if (tailCounter < 0)
    {
        for (int k = 0; k < 3; ++k)
        {
            driveGain[k].current = driveGain[k].target;
            outGain[k].current = outGain[k].target;
        }

        tailCounter = 0;
    }

    const int32_t activeSlope = limitRowInteger (slope, BandSplit::slope6, BandSplit::slope24);

    if (activeSlope != slopeInUse)
    {
        slopeInUse = activeSlope;
        bands.clear();
    }

    for (int k = 0; k < 3; ++k)
    {
        driveGain[k].start (minuteFactor);
        outGain[k].start (minuteFactor);
    }

    // A negative knee offset lets peaks pass above full scale.
    const float knee = unitValue (softKnee);
    // The offset is added to the peak p before it is compared with 1, so reduction starts at 1 -
    // offset and the settled output is p / (p + offset). With a knee of 0.5 and no overshoot a
    // peak of 0.8 becomes about 0.62. With overshoot and a knee of 0 the offset is -3, and
    // reduction starts only above a peak of 4.
    const float offset = overshoot != 0 ? 3.0f * knee - 3.0f : knee;
    const float upward = unitValue (upwardsComp);
    // The constants make the upward curve meet the limiter: at level 1 it gives upA / 1.1 + upP,
    // which is 1 for every setting. At 0.5 they are 0.275 and 0.75, so a level of 0.1 aims for a
    // gain of 2.125. upQ is the curve's value at level 0 and its ceiling.
    const float upA = 1.1f * upward * upward;
    const float upP = 1.0f - upward * upward;
    const float upQ = 10.0f * upA + upP;
    const bool logRelease = releaseCurve != 0;

    float* left = bus.channelPointers[0];
    float* right = channelMask == 3u ? bus.channelPointers[1] : nullptr;
    float d[3], o[3];

    for (int k = 0; k < 3; ++k)
    {
        d[k] = driveGain[k].current;
        o[k] = outGain[k].current;
    }

    for (int i = 0; i < n; ++i)
    {
        float band0[3], band1[3] = {0.0f, 0.0f, 0.0f};
        bands.split (activeSlope, 0, left[i] + 1.0e-8f, band0[0], band0[1], band0[2]);

        if (right != nullptr)
            bands.split (activeSlope, 1, right[i] + 1.0e-8f, band1[0], band1[1], band1[2]);

        for (int k = 0; k < 3; ++k)
        {
            d[k] += driveGain[k].step;
            band0[k] *= d[k];
            band1[k] *= d[k];

            // Both channels share one gain per band, set by the louder one, which keeps the stereo
            // image in place. On a mono bus band1 stays zero and has no say.
            const float level = std::max (std::abs (band0[k]), std::abs (band1[k])) + offset;
            float target = 1.0f;

            // A negative offset can push the level below 0, where the upward curve would divide by
            // a value near zero or turn negative; upQ takes its place there.
            if (level > 1.0f)
                target = 1.0f / level;
            else if (upward > 0.0f)
                target = level > 0.0f ? upA / (level + 0.1f) + upP : upQ;

            // A reference, so the gain carries over from frame to frame and from block to block. A
            // target below it uses the attack factor: from 1 towards 0.5 with a factor of 0.0226
            // the next gain is 0.9887.
            float& g = bandGain[k];

            if (logRelease && target >= g)
                g *= 1.0f + releaseCoefficient[k]; // a constant rate in decibels, not held at the target
            else
                g += (target - g) * (target >= g ? releaseCoefficient[k] : attackCoefficient[k]);

            o[k] += outGain[k].step;
        }

        // The gain already includes this frame's level, but there is no look-ahead, so the start
        // of a sudden peak passes partly unreduced until the attack has caught up.
        left[i] =
            o[0] * bandGain[0] * band0[0] + o[1] * bandGain[1] * band0[1] + o[2] * bandGain[2] * band0[2];

        if (right != nullptr)
            right[i] =
                o[0] * bandGain[0] * band1[0] + o[1] * bandGain[1] * band1[1] + o[2] * bandGain[2] * band1[2];
    }

    // The loop worked on local copies of the ramps; storing them lets the next block go on from
    // where this one ended.
    for (int k = 0; k < 3; ++k)
    {
        driveGain[k].current = d[k];
        outGain[k].current = o[k];
    }

    bus.usedMask |= channelMask;
    updateMeter();
}

} // namespace OndrelEngine

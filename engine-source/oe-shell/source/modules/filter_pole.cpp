/*
 * Implements one-pole, two-pole and saturating feedback filters that rework a voice's audio in
 * place, block by block. In each, startVoice turns the sample period into a cutoff scale kept in
 * the module and takes the voice's state, so it has to run before processVoice. processVoice
 * multiplies that scale by PoleCutoff::ratio of the cutoff plus its modulation, derives the
 * block's coefficients and runs the recursion over the clamped channels and frames. The filter
 * memory belongs to the voice and is written back after the block, so a voice's blocks must arrive
 * in order.
 */
#include <modules/filter_pole.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
// Shared by all the tables below, so a change here moves the range or default of every filter in
// this group.
constexpr Param cutoffParam{
    "Cutoff", "Hz",   20.0, 0.549, 25000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency,
    nullptr,  nullptr};
constexpr Param resonanceParam{"Resonance", "%",     0.0,    0.0, 100.0, 0u, 1, ParameterType::Normalized,
                               0,           nullptr, nullptr};

constexpr Param lp6Table[] = {moduleTypeRow ("FilterLP6"), voiceBypassParam, voiceModRoutingsParam,
                              cutoffParam, endOfParams};
constexpr Param hp6Table[] = {moduleTypeRow ("FilterHP6"), voiceBypassParam, voiceModRoutingsParam,
                              cutoffParam, endOfParams};
constexpr Param lp12Table[] = {moduleTypeRow ("FilterLP12"),
                               voiceBypassParam,
                               voiceModRoutingsParam,
                               cutoffParam,
                               resonanceParam,
                               endOfParams};
constexpr Param hp12Table[] = {moduleTypeRow ("FilterHP12"),
                               voiceBypassParam,
                               voiceModRoutingsParam,
                               cutoffParam,
                               resonanceParam,
                               endOfParams};
constexpr Param bp6Table[] = {moduleTypeRow ("FilterBP6"),
                              voiceBypassParam,
                              voiceModRoutingsParam,
                              cutoffParam,
                              resonanceParam,
                              endOfParams};
constexpr Param lp24Table[] = {moduleTypeRow ("FilterLP24"),
                               voiceBypassParam,
                               voiceModRoutingsParam,
                               cutoffParam,
                               resonanceParam,
                               endOfParams};
// The rows must stay in the order of the storage array in the FilterMS12 constructor, where index
// 3 is the cutoff.
constexpr Param ms12Table[] = {
    moduleTypeRow ("FilterMS12"),
    voiceBypassParam,
    voiceModRoutingsParam,
    cutoffParam,
    resonanceParam,
    {"Mode", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, 0, "LP|HP", nullptr},
    {"Tweak", "%", 0.0, 0.0, 100.0, 0u, 1, ParameterType::Normalized, 0, nullptr, nullptr},
    endOfParams};

int channelsToProcess (int channels) noexcept
{
    // The per-voice states and the work buffers hold maxChannels entries, so a larger count would
    // index past them; a negative one becomes 0 and the loops do nothing.
    return std::clamp (channels, 0, VoiceWorkBuffers::maxChannels);
}

int framesToProcess (int frames) noexcept
{
    return std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
}

/** The coefficients of one block of the two-pole core. */
struct TwoPoleBlock
{
    // With t the prewarped cutoff and k the damping, g = 1 / (1 + t(t + k)) and h = g × t; they
    // solve the core's feedback within the sample instead of delaying it by one.
    float g, h, t;
    float a;                         ///< the one-pole stages' coefficient (FilterLP24)
    float dampingStart, dampingStep; ///< the high-pass output's damping ramp
};

// The response is a template argument, so its branch is settled at compile time and costs nothing
// in the sample loop.
template <FilterTwoPole::Response response>
inline float twoPoleSample (FilterTwoPole::ChannelState& s, float x, int i, const TwoPoleBlock& b) noexcept
{
    const float bp = b.g * s.s1 + b.h * (x - s.s2);
    const float lp = s.s2 + b.t * bp;
    // Trapezoidal integrators: each state becomes twice the new output minus its old value, so bp
    // and lp must both be computed before either state changes.
    s.s1 = 2.0f * bp - s.s1;
    s.s2 = 2.0f * lp - s.s2;

    if constexpr (response == FilterTwoPole::Response::lowPass12)
        return lp;
    else if constexpr (response == FilterTwoPole::Response::bandPass6)
        return bp;
    else if constexpr (response == FilterTwoPole::Response::highPass12)
        return x - (b.dampingStart + static_cast<float> (i) * b.dampingStep) * bp - lp;
    else
    {
        // Two one-pole stages in series add another 12 dB per octave to the core's 12. The second
        // reads p1 after its update, so no extra sample of delay comes between them.
        s.p1 += (lp - s.p1) * b.a;
        s.p2 += (s.p1 - s.p2) * b.a;
        return s.p2;
    }
}

void flushChannel (FilterTwoPole::ChannelState& s) noexcept
{
    flushTiny (s.s1);
    flushTiny (s.s2);
    flushTiny (s.p1);
    flushTiny (s.p2);
}

/** Runs the core over the channels in place, two channels in one pass (their recursions are
    independent, so the pair costs little more than one), an odd last channel alone. */
template <FilterTwoPole::Response response>
void runTwoPole (FilterTwoPole::ChannelState* states, float (*buffers)[VoiceWorkBuffers::maxFrames],
                 int channels, int count, const TwoPoleBlock& block) noexcept
{
    int c = 0;

    for (; c + 1 < channels; c += 2)
    {
        // The recursion runs on copies: the buffers are floats as well, and each store into them
        // could otherwise force the states to be read again. The copies must be written back after
        // the loop.
        auto left = states[c], right = states[c + 1];
        float* l = buffers[c];
        float* r = buffers[c + 1];

        for (int i = 0; i < count; ++i)
        {
            l[i] = twoPoleSample<response> (left, l[i], i, block);
            r[i] = twoPoleSample<response> (right, r[i], i, block);
        }

        flushChannel (left);
        flushChannel (right);
        states[c] = left;
        states[c + 1] = right;
    }

    if (c < channels)
    {
        auto single = states[c];
        float* x = buffers[c];

        for (int i = 0; i < count; ++i)
            x[i] = twoPoleSample<response> (single, x[i], i, block);

        flushChannel (single);
        states[c] = single;
    }
}
} // namespace

//==================================================================================================
float PoleCutoff::ratio (float position) noexcept
{
    // 1250 is 25000 / 20, so positions 0 to 1 span 20 Hz to 25 kHz as a factor over 20 Hz.
    // Modulation adds to the position and so works in octaves: about 0.0972 doubles the frequency.
    return std::exp (7.13089991f * position); // ln 1250
}

float PoleCutoff::prewarp (float w) noexcept
{
    // tan has its pole at π/2, about 1.571, and turns negative beyond it, which would upset the
    // core. From 1.54 on the result is held at tan (1.54); a NaN fails the comparison and gets the
    // same value.
    return w < 1.54f ? std::tan (w) : 32.4611397f;
}

float PoleCutoff::stageCoefficient (float scale, float ratio, float w) noexcept
{
    // Written as a negated comparison so that a NaN also ends here.
    if (!(static_cast<double> (w) < 1.727))
        return 1.0f;

    // With w = scale × ratio this is 2w − 1.5w² + 0.39213w³. It rises steadily from 0 and reaches
    // 1 at w = 1.727, so it meets the constant above without a jump; w = 0.5 gives about 0.674.
    return scale * (2.0f * ratio + scale * ratio * ratio * (0.39213f * w - 1.5f));
}

float twoPoleDamping (float resonance) noexcept
{
    // The damping falls with the square of the distance from full resonance: 0 gives 2, 0.5 gives
    // 0.5375 and 1 gives 0.05. Sums outside 0..1 are held at the nearer end, and a NaN, failing
    // both tests, gets 0.05. It never reaches 0, so the core always loses some energy.
    const float b = 1.0f - resonance;

    if (b > 1.0f)
        return 2.0f;

    if (!(b >= 0.0f))
        return 0.05f;

    return 0.05f + 1.95f * b * b;
}

//==================================================================================================
FilterOnePole::FilterOnePole (void* owner, Response r) noexcept : VoiceFilterBase (owner), response (r)
{
    void* storage[] = {nullptr, nullptr, nullptr, &cutoff};
    bindParameters (response == Response::lowPass ? lp6Table : hp6Table, storage);
}

Module* FilterOnePole::createLowPass (const char*, void* parent)
{
    return new FilterOnePole (parent, Response::lowPass);
}

Module* FilterOnePole::createHighPass (const char*, void* parent)
{
    return new FilterOnePole (parent, Response::highPass);
}

int32_t FilterOnePole::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterOnePole::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    cutoffScale = PoleCutoff::onePoleScale (samplePeriod);
    takeVoiceState (slotState, voice, getVoiceStateBytes());
}

float FilterOnePole::coefficient (Response r, float u) noexcept
{
    // For small u this is close to 2πu, and the cubic bends it to meet 1 at u = 0.548. At 1 the
    // output simply equals the input; u = 0.1 gives about 0.466.
    if (r == Response::lowPass)
        return u < 0.548f ? u * ((u * u - u) * 18.0f + 6.28318548f) : 1.0f;

    // Here the limit is 2, which the fraction reaches at about u = 2.26. The high-pass output
    // equals (x − y) × (1 − a / 2), so a coefficient of 2 closes the filter completely.
    return u < 2.26f ? u * 6.28318548f / (2.7f * u + 1.0f) : 2.0f;
}

void FilterOnePole::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                  int& channelCount) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed())
    {
        resetSums (state->sums);
        return;
    }

    // The sum has to be read before resetSums clears it for the next block.
    const float u = cutoffScale * PoleCutoff::ratio (static_cast<float> (cutoff) + state->sums[0]);
    resetSums (state->sums);
    const float a = coefficient (response, u);
    const int count = framesToProcess (frames);
    const int channels = channelsToProcess (channelCount);

    // The coefficient ramps across the block from the previous block's value, reaching it on
    // the sample after the block; the first block after a start jumps.
    const float start = state->previousCoefficient > 0.0f ? state->previousCoefficient : a;
    // Block of 4, from 0.2 to 0.6: the step is 0.1 and the samples use 0.2, 0.3, 0.4 and 0.5; the
    // next block starts at 0.6. An empty block skips the division by zero.
    const float step = count > 0 ? (a - start) / static_cast<float> (count) : 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        float* samples = work.channels[c];
        float y = state->state[c];

        if (response == Response::lowPass)
        {
            for (int i = 0; i < count; ++i)
            {
                y += (samples[i] - y) * (start + static_cast<float> (i) * step);
                samples[i] = y;
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const float x = samples[i];
                const float next = y + (x - y) * (start + static_cast<float> (i) * step);
                // Subtracts the mean of the low-pass state before and after the sample, the
                // trapezoidal low-pass output, from the input. That is why the old y is kept until
                // this line is done.
                samples[i] = x - (y + next) * 0.5f;
                y = next;
            }
        }

        flushTiny (y);
        state->state[c] = y;
    }

    state->previousCoefficient = a;
}

//==================================================================================================
FilterTwoPole::FilterTwoPole (void* owner, Response r) noexcept : VoiceFilterBase (owner), response (r)
{
    void* storage[] = {nullptr, nullptr, nullptr, &cutoff, &resonance};
    // Indexed by the enumerator's value, so this order must follow the order of Response.
    const Param* tables[] = {lp12Table, hp12Table, bp6Table, lp24Table};
    bindParameters (tables[static_cast<int> (response)], storage);
}

Module* FilterTwoPole::createLowPass12 (const char*, void* parent)
{
    return new FilterTwoPole (parent, Response::lowPass12);
}

Module* FilterTwoPole::createHighPass12 (const char*, void* parent)
{
    return new FilterTwoPole (parent, Response::highPass12);
}

Module* FilterTwoPole::createBandPass6 (const char*, void* parent)
{
    return new FilterTwoPole (parent, Response::bandPass6);
}

Module* FilterTwoPole::createLowPass24 (const char*, void* parent)
{
    return new FilterTwoPole (parent, Response::lowPass24);
}

int32_t FilterTwoPole::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterTwoPole::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    cutoffScale = PoleCutoff::twoPoleScale (samplePeriod);
    takeVoiceState (slotState, voice, getVoiceStateBytes());
}

void FilterTwoPole::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                  int& channelCount) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed())
    {
        resetSums (state->sums);
        return;
    }

    const float ratio = PoleCutoff::ratio (static_cast<float> (cutoff) + state->sums[0]);
    const float w = cutoffScale * ratio;
    const float t = PoleCutoff::prewarp (w);
    // Unlike FilterMultiMode, the modulated resonance goes in unclamped, as twoPoleDamping holds
    // it to its range itself.
    const float k = twoPoleDamping (static_cast<float> (resonance) + state->sums[1]);
    resetSums (state->sums);

    const float g = 1.0f / (1.0f + t * (t + k));
    const float h = g * t;
    const int count = framesToProcess (frames);
    const int channels = channelsToProcess (channelCount);

    // Only the high-pass output uses the damping directly; it ramps there over 64 samples from
    // the previous block's value, whatever the block's length (the first block jumps).
    float dampingStart = k;
    float dampingStep = 0.0f;

    // The core's g and h take the new damping at once; just the term subtracted from the output
    // glides.
    if (response == Response::highPass12)
    {
        if (state->rampMarker != 0.0f)
        {
            dampingStart = state->previousDamping;
            dampingStep = (k - dampingStart) / 64.0f;
        }
        else
        {
            // Serves as a flag that a previous damping exists; any non-zero value will do.
            state->rampMarker = t;
        }
    }

    const float a =
        response == Response::lowPass24 ? PoleCutoff::stageCoefficient (cutoffScale, ratio, w) : 0.0f;

    const TwoPoleBlock block{g, h, t, a, dampingStart, dampingStep};

    switch (response)
    {
        case Response::lowPass12:
            runTwoPole<Response::lowPass12> (state->channel, work.channels, channels, count, block);
            break;
        case Response::highPass12:
            runTwoPole<Response::highPass12> (state->channel, work.channels, channels, count, block);
            break;
        case Response::bandPass6:
            runTwoPole<Response::bandPass6> (state->channel, work.channels, channels, count, block);
            break;
        case Response::lowPass24:
            runTwoPole<Response::lowPass24> (state->channel, work.channels, channels, count, block);
            break;
    }

    // Keeps the value the ramp reached, so short blocks approach the target step by step: 16
    // frames cover a quarter of the remaining distance, and the next block sets out from there.
    if (response == Response::highPass12)
        state->previousDamping = dampingStart + static_cast<float> (count) * dampingStep;
}

//==================================================================================================
FilterMS12::FilterMS12 (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr, nullptr, nullptr, &cutoff, &resonance, &mode, &tweak};
    bindParameters (ms12Table, storage);
}

Module* FilterMS12::create (const char*, void* parent)
{
    return new FilterMS12 (parent);
}

int32_t FilterMS12::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterMS12::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // 20π × sample period, which makes w in processVoice π × frequency / sample rate, the argument
    // a bilinear one-pole expects for tan.
    cutoffScale = 62.8318558f * samplePeriod;
    takeVoiceState (slotState, voice, getVoiceStateBytes());
}

float FilterMS12::saturate (float u) noexcept
{
    // z is twice u clipped to ±1. The gain is 1 for small values, 0.5 gives about 0.458, and from
    // ±1 on the result stays at about ±0.666.
    const float z = std::abs (u + 1.0f) - std::abs (u - 1.0f);
    return z * (0.5f - 0.04175f * z * z);
}

void FilterMS12::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                               int& channelCount) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed())
    {
        resetSums (state->sums);
        return;
    }

    const float w = cutoffScale * PoleCutoff::ratio (static_cast<float> (cutoff) + state->sums[0]);
    // Held at tan (1.5), short of the pole at π/2. At 44.1 kHz that happens from about 21 kHz
    // upward, so the top of the cutoff range has no further effect there.
    const float t = w < 1.5f ? std::tan (w) : 14.1014204f;
    const float rho = static_cast<float> (resonance) + state->sums[1];
    resetSums (state->sums);

    // The feedback amount: 0.5 gives 1.5125, and the curve reaches 2.05 at 1, where the constant
    // takes over. Negative and NaN resonances keep 0, which means no feedback.
    float d = 0.0f;

    if (rho >= 1.0f)
        d = 2.05f;
    else if (rho >= 0.0f)
        d = rho * (4.0f - 1.95f * rho);

    const float e = 1.0f / (1.0f + t);
    const float f = 1.0f - e;
    // As e is 1 − f, the denominator equals 1 − d × f × e. f × e is at most 0.25 and d at most
    // 2.05, so it stays at or above about 0.49 and the division cannot blow up.
    const float g = 1.0f / (f * d * f + (1.0f - f * d));
    const float h = (d - f * d) * e;
    const bool highPass = mode != 0;
    const int count = framesToProcess (frames);
    const int channels = channelsToProcess (channelCount);

    for (int c = 0; c < channels; ++c)
    {
        float* samples = work.channels[c];
        float s1 = state->s[c][0], s2 = state->s[c][1], s3 = state->s[c][2];

        for (int i = 0; i < count; ++i)
        {
            const float x = samples[i];

            if (!highPass)
            {
                const float a = f * (x - s1);
                const float v = s1 + a;
                s1 += 2.0f * a;
                // The input to the saturator is v plus the feedback, a high-passed d × y. As y
                // itself depends on q, g and h give the solution of the linear loop, and the
                // saturator is applied to that result.
                const float q = saturate (g * (v + h * s2 - e * s3));
                const float b = f * (q - s2);
                const float y = s2 + b;
                s2 += 2.0f * b;
                // Third one-pole, fed with d × y; what it leaves over, e × (d × y − s3), is the
                // feedback. It needs this sample's y, so it comes after the second stage.
                s3 += 2.0f * f * (d * y - s3);
                samples[i] = y;
            }
            else
            {
                const float o = x - s1;
                const float a = f * o;
                s1 += 2.0f * a;
                // Here the input is high-passed first (o − a), and the feedback is d × q sent
                // through a high-pass (s2) and then a low-pass (s3). The s2 and s3 terms are what
                // those stages contribute from the past; g accounts for the present sample.
                const float q = saturate (g * ((o - a) - f * e * s2 + e * s3));
                const float dq = d * q - s2;
                const float b = f * dq;
                s2 += 2.0f * b;
                // dq − b is the high-passed feedback, the input of the low-pass stage, so dq and b
                // must be those of this sample.
                s3 += 2.0f * f * (dq - b - s3);
                // The output is the saturator's own result, so this mode stays within about
                // ±0.666, while the low-pass mode returns the stage after it.
                samples[i] = q;
            }
        }

        state->s[c][0] = s1;
        state->s[c][1] = s2;
        state->s[c][2] = s3;
    }
}

} // namespace OndrelEngine

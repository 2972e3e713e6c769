/*
 * Two resonant filters that run their cores twice per sample and share the cutoff law and the
 * half-band allpass pair. Each startVoice sets the module's cutoff scale and takes a state record;
 * processVoice then adds the modulation sums to the rows, derives coefficients once a block,
 * clears the sums and filters the work buffers in place. A frequency coefficient of 0 in the
 * record marks a voice's first block, which takes its coefficients at once, while later blocks
 * ramp to theirs over 64 samples. The state-variable filter limits its resonance by raising the
 * damping with signal energy, the ladder by saturating its feedback.
 */
#include <modules/filter_svf_ladder.h>

#include <engine/edition.h>
#include <engine/random.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
constexpr Param cutoffParam{
    "Cutoff", "Hz",   20.0, 0.549, 25000.0, 0u, 1, ParameterType::Normalized, ParameterKind::Frequency,
    nullptr,  nullptr};
constexpr Param resonanceParam{"Resonance", "%",     0.0,    0.0, 100.0, 0u, 1, ParameterType::Normalized,
                               0,           nullptr, nullptr};

// The row order has to match the storage array in the constructor and the Row enum, whose first
// entry is 3.
constexpr Param stateVariableTable[] = {moduleTypeRow ("FilterStateVariable"),
                                        voiceBypassParam,
                                        voiceModRoutingsParam,
                                        cutoffParam,
                                        resonanceParam,
                                        {"Low/High", "%", -100.0, 0.0, 100.0, 0u, 1,
                                         ParameterType::Normalized, ParameterKind::Decimals0, nullptr,
                                         nullptr},
                                        {"Notch/Peak", "%", 0.0, 1.0, 100.0, 0u, 1, ParameterType::Normalized,
                                         ParameterKind::Decimals0, nullptr, nullptr},
                                        endOfParams};

constexpr Param ladderTable[] = {
    moduleTypeRow ("FilterLadder"),
    voiceBypassParam,
    voiceModRoutingsParam,
    cutoffParam,
    resonanceParam,
    {"Reso Low Cut", "Hz", 0.0, 20.0, 1000.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 5.0, 6.0, 0u, 1, ParameterType::Integer, 0, "HP|BP|LP6|LP12|LP18|LP24|HP6",
     nullptr},
    endOfParams};

// The play edition's ladder has no "HP6".
constexpr Param playLadderTable[] = {
    moduleTypeRow ("FilterLadder"),
    voiceBypassParam,
    voiceModRoutingsParam,
    cutoffParam,
    resonanceParam,
    {"Reso Low Cut", "Hz", 0.0, 20.0, 1000.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
    {"Mode", nullptr, 0.0, 5.0, 5.0, 0u, 1, ParameterType::Integer, 0, "HP|BP|LP6|LP12|LP18|LP24", nullptr},
    endOfParams};

constexpr float branchP = 0.208f;
constexpr float branchQ = 0.682f;

/** Both cores add this to every input sample, so that their states never decay into denormal
    numbers. */
constexpr float denormalOffset = 1.0e-8f;

/** 1250^position (20 Hz × this is the cutoff). */
float cutoffRatio (float position) noexcept
{
    // 7.1309 is ln 1250, so position 0 gives 1 and position 1 gives 1250. The default 0.549 gives
    // about 50.1, a cutoff near 1003 Hz.
    return std::exp (7.1309f * position);
}

/** One sample of the state-variable core at the doubled rate: two sub-samples, the second with
    zero input, then decimated; returns the output sample. */
float runStateVariable (StateVariableCore::Channel& ch, HalfBandPair& hb, float x, float f, float q, float wL,
                        float wB, float wH) noexcept
{
    // The order matters: band integrates the previous high, low integrates the band just updated,
    // and high is solved last from both. That is why high is kept in the channel between calls.
    ch.band += f * ch.high;
    ch.low += f * ch.band;
    ch.high = x - q * ch.band - ch.low;
    const float y1 = wL * ch.low + wB * ch.band + wH * ch.high;

    ch.band += f * ch.high;
    ch.low += f * ch.band;
    ch.high = -q * ch.band - ch.low;
    const float y2 = wL * ch.low + wB * ch.band + wH * ch.high;

    HalfBandPair::allpass (y1, branchP, hb.p1);
    HalfBandPair::allpass (hb.held, branchQ, hb.q1);
    // Decimation keeps one output for two sub-samples: one branch of y2 plus the other branch of
    // y1, the sample before it. They are summed, not averaged, which makes up for the level halved
    // by the zero-valued second input.
    const float p = HalfBandPair::allpass (y2, branchP, hb.p2);
    const float o = HalfBandPair::allpass (y1, branchQ, hb.q2);
    hb.held = y2;
    return p + o;
}

void runStages (FilterLadder::Channel& ch, float w, float g) noexcept
{
    // Each stage follows the value its predecessor has just taken, so all four move within one
    // sub-sample; another order would add delay to the loop.
    ch.s1 += (w - ch.s1) * g;
    ch.s2 += (ch.s1 - ch.s2) * g;
    ch.s3 += (ch.s2 - ch.s3) * g;
    ch.s4 += (ch.s3 - ch.s4) * g;
}

/** One sample of the ladder at the doubled rate: the input and the first feedback sample are
    interpolated up, the stages run twice, and the mode picks the output. */
float runLadder (FilterLadder::Channel& ch, HalfBandPair& hb, float x, float g, float k, float beta, float n,
                 int32_t mode) noexcept
{
    // z follows the saturator's mean at the rate beta, and subtracting it keeps DC out of the
    // feedback. Since k is never positive, the fourth stage comes back inverted.
    const float e1 = FilterLadder::saturate ((ch.s4 - n * x) * k) - ch.z;
    ch.z += beta * e1;
    const float u = e1 + x;
    // Interpolation needs both branch outputs at both sub-samples, hence a state for each. The
    // second branch takes the previous sub-sample, so held may only be overwritten after this sum.
    const float w1 =
        HalfBandPair::allpass (u, branchP, hb.p1) + HalfBandPair::allpass (hb.held, branchQ, hb.q1);
    hb.held = u;
    runStages (ch, w1, g);

    // No input enters here: this sub-sample carries only the feedback, taken from the s4 the first
    // run has just updated.
    const float e2 = FilterLadder::saturate (ch.s4 * k) - ch.z;
    ch.z += beta * e2;
    const float w2 =
        HalfBandPair::allpass (e2, branchP, hb.p2) + HalfBandPair::allpass (hb.held, branchQ, hb.q2);
    hb.held = e2;
    runStages (ch, w2, g);

    // Only the state after the second run is heard. With H as one stage's response, highPass is (1
    // - H)²(1 + H), which has a double zero at DC, and bandPass is -3H²(1 - H)², two low-pass and
    // two high-pass slopes. The default case serves highPass6.
    switch (mode)
    {
        case FilterLadder::highPass:
            return w2 - ch.s1 - ch.s2 + ch.s3;
        case FilterLadder::bandPass:
            return 3.0f * (2.0f * ch.s3 - ch.s4 - ch.s2);
        case FilterLadder::lowPass6:
            return ch.s1;
        case FilterLadder::lowPass12:
            return ch.s2;
        case FilterLadder::lowPass18:
            return ch.s3;
        case FilterLadder::lowPass24:
            return ch.s4;
        default:
            return w2 - 0.85f * ch.s4;
    }
}
} // namespace

//==================================================================================================
void StateVariableCore::process (float* left, float* right, int count, const Parameters& p) noexcept
{
    // Coefficients, once a block.
    const float f0 = belowOr (p.cutoffScale * cutoffRatio (static_cast<float> (p.cutoff) + sums[0]), 1.1938f);

    // The damping law only holds for resonances within 0..1 (beyond, the frequency correction
    // below turns negative and the core diverges), so the total is held there.
    const float v = clampUnit (1.0f - static_cast<float> (p.resonance) - sums[1]);
    // No resonance gives a damping of 2.0 and full resonance -0.1. The sign changes near 0.78,
    // above which the core oscillates by itself.
    const float w = 2.1f * v * v - 0.1f;
    const float newF = f0 * (1.0f - 0.00696583f * f0 * w);
    // The highest damping allowed falls as the frequency coefficient rises. It drops below 1 once
    // newF passes about 1.13, and the ceiling follows it down.
    const float a = 3.0f - 1.77f * newF;
    const float ceiling = std::min (a, 1.0f);
    const float newD = std::min (a, w);

    // Position b moves the weights from low to high. With h = 1, b = 0.5 gives low 0, high 0 and
    // band 1.0; with h = 0 it gives low 0.5, high 0.5 and band 0, the notch. Low and high together
    // never exceed 1, so the divisor below stays at 0.2 or more.
    const float b = clampUnit (static_cast<float> (p.lowHigh) + sums[2]);
    const float np = static_cast<float> (p.notchPeak) + sums[3];
    const float h = clampUnit (np * np * np);
    const float b2 = (h + 1.0f) * b;
    const float newH = std::max (b2 - h, 0.0f);
    const float newL = std::max (1.0f - b2, 0.0f);
    const float newB = 1.2f - 0.24f / (1.2f - newL - newH);

    for (auto& sum : sums)
        sum = 0.0f;

    // The first block takes the values at once; a self-oscillating setting seeds the integrators
    // so that it sounds without input. Later blocks ramp over 64 samples.
    float stepF = 0.0f, stepD = 0.0f, stepL = 0.0f, stepB = 0.0f, stepH = 0.0f;

    if (f == 0.0f)
    {
        f = newF;
        d = newD;
        q = newD;
        wL = newL;
        wB = newB;
        wH = newH;

        if (d < 0.0f)
        {
            // At full resonance d is -0.1, so a pure low-pass starts with band at -0.2 and low at
            // 0. Both channels get the same seed.
            for (auto& ch : channel)
            {
                ch.low = wB * (0.1f - d);
                ch.band = (wH - wL) * (0.1f - d);
            }
        }
    }
    else
    {
        // Steps start from the value reached so far, so a block shorter than 64 samples leaves no
        // jump behind. The damping in use, q, has no step because it follows d in the loop.
        stepF = (newF - f) / 64.0f;
        stepD = (newD - d) / 64.0f;
        stepL = (newL - wL) / 64.0f;
        stepB = (newB - wB) / 64.0f;
        stepH = (newH - wH) / 64.0f;
    }

    for (int i = 0; i < count; ++i)
    {
        // The signal's energy raises the damping toward its ceiling, which bounds the peak.
        if (d >= ceiling)
        {
            q = d;
        }
        else
        {
            auto& l = channel[0];
            // One damping serves both channels, driven by their mean energy, so a loud side does
            // not get a different resonance from a quiet one.
            float energy = l.band * l.band + l.low * l.low;

            if (right != nullptr)
            {
                auto& r = channel[1];
                energy = (energy + r.band * r.band + r.low * r.low) * 0.5f;
            }

            // A one-pole follower toward energy + d. With d = -0.1 the oscillation settles where
            // the energy reaches 0.1, as q is then 0; that is an amplitude of about 0.32.
            q += 0.01f * (energy + d - q);
            q = std::min (q, ceiling);
        }

        left[i] = runStateVariable (channel[0], decimator[0], left[i] + denormalOffset, f, q, wL, wB, wH);

        if (right != nullptr)
            right[i] =
                runStateVariable (channel[1], decimator[1], right[i] + denormalOffset, f, q, wL, wB, wH);

        // The ramp ends after 64 samples; stepping on in a longer block would overshoot the goals.
        if (i < 64)
        {
            f += stepF;
            d += stepD;
            wL += stepL;
            wB += stepB;
            wH += stepH;
        }
    }
}

//==================================================================================================
FilterStateVariable::FilterStateVariable (void* owner) noexcept : VoiceFilterBase (owner)
{
    void* storage[] = {nullptr,           nullptr,         nullptr,          &values.cutoff,
                       &values.resonance, &values.lowHigh, &values.notchPeak};
    bindParameters (stateVariableTable, storage);
}

Module* FilterStateVariable::create (const char*, void* parent)
{
    return new FilterStateVariable (parent);
}

int32_t FilterStateVariable::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (StateVariableCore));
}

void FilterStateVariable::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // 62.83 is 20π: the usual 2π × 20 Hz is halved because the core runs twice per sample. At 44.1
    // kHz the default cutoff gives a coefficient of about 0.071. All voices of the module share
    // this value.
    values.cutoffScale = 62.8318558f * samplePeriod;
    takeVoiceState (slotState, voice, getVoiceStateBytes());
}

void FilterStateVariable::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                        int& channelCount) noexcept
{
    auto* core = static_cast<StateVariableCore*> (slotState);

    if (core == nullptr)
        return;

    // The sums are cleared even when nothing is filtered, so modulation from skipped blocks cannot
    // pile up and reach the first block that runs again.
    if (isBypassed() || channelCount <= 0)
    {
        resetSums (core->sums);
        return;
    }

    core->process (work.channels[0], channelCount >= 2 ? work.channels[1] : nullptr,
                   std::clamp (frames, 0, VoiceWorkBuffers::maxFrames), values);
}

//==================================================================================================
FilterLadder::FilterLadder (void* owner) noexcept
    : VoiceFilterBase (owner), playEdition (getEdition() == Edition::play)
{
    void* storage[] = {nullptr, nullptr, nullptr, &cutoff, &resonance, &resoLowCut, &mode};
    // Both tables have seven rows in the same order, so one storage array fits either; they differ
    // only in the range and names of Mode.
    bindParameters (playEdition ? playLadderTable : ladderTable, storage);
}

Module* FilterLadder::create (const char*, void* parent)
{
    return new FilterLadder (parent);
}

int32_t FilterLadder::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceState));
}

void FilterLadder::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // 20 Hz over the doubled rate is 10 × samplePeriod; the π that the state-variable scale
    // includes is left to the polynomial for g.
    cutoffScale = 10.0f * samplePeriod;
    takeVoiceState (slotState, voice, getVoiceStateBytes());
}

float FilterLadder::saturate (float v) noexcept
{
    // p stays at 1 above 0.45 and at -1 below -0.55, which flattens the curve at 0.81 and -1.19.
    // Between them it is steepest toward the negative end, with a slope of 3.6 at 0 that counts
    // toward the loop gain. The lopsided limits create DC, which z takes out.
    const float p = std::abs (v + 0.55f) - std::abs (v - 0.45f);
    return 2.0f * p - p * std::abs (p) - 0.19f;
}

void FilterLadder::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                 int& channelCount) noexcept
{
    auto* state = static_cast<VoiceState*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed() || channelCount <= 0)
    {
        resetSums (state->sums);
        return;
    }

    // Coefficients, once a block: a is the cutoff over the doubled rate.
    const float a =
        belowOr (cutoffScale * cutoffRatio (static_cast<float> (cutoff) + state->sums[0]), 0.181f);
    // Read before the sums are cleared on the next line; the cutoff above depends on the same
    // order.
    const float r = clampUnit (static_cast<float> (resonance) + state->sums[1]);
    resetSums (state->sums);

    // Close to 2πa for low cutoffs: a = 0.0114 gives about 0.070. At a = 0.181 it reaches about
    // 1.0, where a stage takes over its input whole.
    const float newG = (6.2831855f - 13.2f * a + 50.0f * a * a) * a;
    // For low cutoffs this nears -0.648 r. Times the saturator's slope of 3.6 and the
    // interpolator's gain of 2 that is a loop gain of about 4.67 r, which passes the 4 that four
    // equal stages need to oscillate near r = 0.86.
    const float kr = ((14.0616f * a + 1.1988f - 29.16f * a * a) * a - 0.648f) * r;
    // The two lines meet at g = 0.8533, both at about -0.198, so the limit has no jump. Both it
    // and kr are negative, so the larger one is the weaker feedback.
    const float limit = newG >= 0.853333f ? 0.4f * newG - 0.539f : 0.55f * newG - 0.667f;
    const float newK = std::max (limit, kr);
    // NaN is replaced first because clamp would pass it through. A low cut of 0 makes beta 0, so z
    // stays where it is.
    const float lowCut =
        static_cast<float> (std::clamp (std::isnan (resoLowCut) ? 0.0 : resoLowCut, 0.0, 1000.0));
    const float beta = lowCut * cutoffScale * 0.156f;
    const int32_t output = limitRowInteger (mode, highPass, playEdition ? lowPass24 : highPass6);
    // The input enters one sub-sample in two, so 2 subtracts it once on average. The loop then
    // feeds back only the difference between output and input, and the pass band keeps its level
    // as resonance rises. The high-pass modes feed back s4 alone.
    const float n = output == highPass || output == highPass6 ? 0.0f : 2.0f;

    float stepG = 0.0f, stepK = 0.0f;

    if (state->g == 0.0f)
    {
        // A voice above 85 % starts from a small random seed, so that it oscillates without
        // input and two voices started together differ.
        state->channel[0].z = 0.0f;
        state->channel[1].z = 0.0f;

        if (r > 0.85f)
        {
            // u spans ±6 after scaling, so full resonance seeds at most 0.0225 × 6 = 0.135, and
            // the seed shrinks to 0 toward r = 0.85. Both channels share one draw.
            const float delta = r - 0.85f;
            const auto u = static_cast<float> (drawEngineRandom() & 0x7fffffffu);
            const float seed = delta * delta * (u * 12.0f / 2147483648.0f - 6.0f);

            for (auto& ch : state->channel)
            {
                ch.s1 = seed;
                ch.s2 = -seed;
                ch.s3 = seed;
                ch.s4 = -seed;
            }
        }

        state->g = newG;
        state->k = newK;
    }
    else
    {
        stepG = (newG - state->g) / 64.0f;
        stepK = (newK - state->k) / 64.0f;
    }

    const int count = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    float* left = work.channels[0];
    float* right = channelCount >= 2 ? work.channels[1] : nullptr;

    for (int i = 0; i < count; ++i)
    {
        // g and k are read from the state and stepped there after both channels have run, so left
        // and right use the same coefficients and a short block resumes its ramp from where it
        // stopped.
        left[i] = runLadder (state->channel[0], state->interpolator[0], left[i] + denormalOffset, state->g,
                             state->k, beta, n, output);

        if (right != nullptr)
            right[i] = runLadder (state->channel[1], state->interpolator[1], right[i] + denormalOffset,
                                  state->g, state->k, beta, n, output);

        if (i < 64)
        {
            state->g += stepG;
            state->k += stepK;
        }
    }
}

} // namespace OndrelEngine

/*
 * Adds the sum of up to four phase-modulated operators to a voice's audio. Setting a parameter
 * derives gains and wave shapes ahead of time, so a block only combines them with the modulation
 * sums. Each block looks up its wavetable, turns pitch and sums into increments and target gains,
 * resets the sums, then runs the operators sample by sample. Modulators reach their targets
 * through phase offsets that live in the voice's state and act one sample later. A negative first
 * gain marks a voice that has not yet run a block.
 */
#include <modules/filter_fm_osc.h>

#include <engine/containers/group.h>
#include <engine/containers/wavetable.h>
#include <engine/voice/play_host.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace OndrelEngine
{
namespace
{
using PT = ParameterType;
using PK = ParameterKind;
constexpr uint32_t multiplies = ParameterFlags::Modulated;
constexpr uint32_t target = ParameterFlags::ModulationDestination;
constexpr int32_t decimals3 = 24;

/** 32.703197 Hz, the pitch of MIDI note 24, from which the pitch law counts. */
constexpr float lowestNote = 32.703197f;
/** The sine polynomial peaks at 1/74.498; three times that restores a Level of 1 to a gain of 3. */
constexpr float polynomialGain = 223.494f;
// The cubic coefficient of u * (u^4 + shape * u^2 + 0.084306195) at which the curve is flat at u =
// ±0.25, like the crest of a sine.
constexpr float sineShape = -0.5523188f;
/** Waves of a wavetable are already normalised to about ±1. */
constexpr float waveScale = 0.013423179f;
/** Gains and feedback move to a new target over this many samples. */
constexpr float rampSamples = 64.0f;

float nonNegative (float value) noexcept
{
    // The comparison also fails for NaN, which therefore becomes 0.
    return value > 0.0f ? value : 0.0f;
}

/** The fraction of a phase, truncated toward zero; a phase that is not finite gives 0. */
float fractionOf (float phase) noexcept
{
    const float fraction = phase - std::trunc (phase);
    return std::abs (fraction) < 1.0f ? fraction : 0.0f;
}
} // namespace

// clang-format off
const Param FilterFMOsc::table[] = {
    moduleTypeRow ("FilterFMOsc"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Tune", "semi", -36, 0.5, 36, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"HF Damping", nullptr, 24, 72, 108, 0u, 1, PT::Integer, PK::Note, nullptr, nullptr},
    {"Wavetable", nullptr, -1, -1, 999, 0u, 1, PT::Integer, 0, "-", nullptr},
    {"Op1", nullptr, 0, 1, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Op1 Wave", nullptr, 1, 1, 999, 0u, 1, PT::Integer, PK::Decimals1, nullptr, nullptr},
    {"Op1 Level", "dB", -100, 0.6935, 9.54, multiplies, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Op2", nullptr, 0, 1, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Op2 Ratio", nullptr, 0, 1, 32, target, 1, PT::Real, decimals3, nullptr, nullptr},
    {"Op2 Wave", nullptr, 1, 1, 999, 0u, 1, PT::Integer, PK::Decimals1, nullptr, nullptr},
    {"Op2 Level", "dB", -100, 0, 9.54, multiplies, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Op2 Dest", nullptr, 0, 1, 1, 0u, 1, PT::Integer, 0, "Out|Op1", nullptr},
    {"Op3", nullptr, 0, 1, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Op3 Ratio", nullptr, 0, 1, 32, target, 1, PT::Real, decimals3, nullptr, nullptr},
    {"Op3 Wave", nullptr, 1, 1, 999, 0u, 1, PT::Integer, PK::Decimals1, nullptr, nullptr},
    {"Op3 Level", "dB", -100, 0, 9.54, multiplies, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Op3 Dest", nullptr, 0, 0, 2, 0u, 1, PT::Integer, 0, "Out|Op1|Op2", nullptr},
    {"Op4", nullptr, 0, 1, 1, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Op4 Ratio", nullptr, 0, 1, 32, target, 1, PT::Real, decimals3, nullptr, nullptr},
    {"Op4 Wave", nullptr, 1, 1, 999, 0u, 1, PT::Integer, PK::Decimals1, nullptr, nullptr},
    {"Op4 Feedback", "%", 0, 0, 100, multiplies, 1, PT::Real, PK::Decimals0, nullptr, nullptr},
    {"Op4 Level", "dB", -100, 0, 9.54, multiplies, 1, PT::Normalized, PK::Fader, nullptr, nullptr},
    {"Op4 Dest", nullptr, 0, 3, 3, 0u, 1, PT::Integer, 0, "Out|Op1|Op2|Op3", nullptr},
    {"Start Phase", "deg", 0, 0, 180, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

FilterFMOsc::FilterFMOsc (void* owner) noexcept : VoiceFilterBase (owner)
{
    // One pointer per table row, in table order; the first three rows have no storage here. A row
    // added to the table needs its pointer at the same place.
    void* const storage[] = {nullptr,     nullptr,    nullptr,     &tune,       &hfDamping,   &wavetable,
                             &opOn[0],    &opWave[0], &opLevel[0], &opOn[1],    &opRatio[1],  &opWave[1],
                             &opLevel[1], &opDest[1], &opOn[2],    &opRatio[2], &opWave[2],   &opLevel[2],
                             &opDest[2],  &opOn[3],   &opRatio[3], &opWave[3],  &op4Feedback, &opLevel[3],
                             &opDest[3],  &startPhase};
    bindParameters (table, storage);
}

FilterFMOsc::~FilterFMOsc()
{
    freeTexts();
}

bool FilterFMOsc::setParameter (int32_t row, const ValueRef& ref)
{
    if (!VoiceFilterBase::setParameter (row, ref))
        return false;

    // Must follow the base's store, because derive() reads the members and not the reference.
    derive (row);
    return true;
}

void FilterFMOsc::derive (int32_t row) noexcept
{
    // Operator k's switch, wave and level rows, by operator.
    static constexpr int32_t switchRows[] = {op1Row, op2Row, op3Row, op4Row};
    static constexpr int32_t waveRows[] = {op1WaveRow, op2WaveRow, op3WaveRow, op4WaveRow};
    static constexpr int32_t levelRows[] = {op1LevelRow, op2LevelRow, op3LevelRow, op4LevelRow};

    // Twelve notes double the ratio and note 24 gives 1: note 72 gives 2^6 * 0.25 = 16.
    if (row == hfDampingRow)
        dampingRatio =
            std::exp (0.057762265f * static_cast<float> (limitRowInteger (hfDamping, 24, 108))) * 0.25f;

    for (int k = 0; k < 4; ++k)
    {
        if (row == switchRows[k] || row == levelRows[k])
        {
            // A level beyond 0..1 (a state text's) would reach far beyond +9.54 dB.
            const auto level = static_cast<float> (clampNormalised (opLevel[k]));
            // The cube makes the fader's law: 0.6935 cubed is about 0.3335, which times 223.494
            // and the polynomial's peak of 1/74.498 gives an amplitude of 1, or 0 dB.
            gain[k] = opOn[k] != 0 ? polynomialGain * level * level * level : 0.0f;
        }

        if (row == waveRows[k])
        {
            // The same row bends the polynomial or picks a wave of the wavetable. Wave 50 bends
            // the shape by 0.5 * 0.25 to -0.6773; from 100 up the bend stays at its end value.
            const int32_t wave = limitRowInteger (opWave[k], 1, 999);
            const float bend = static_cast<float> (wave) / 100.0f;
            shape[k] = wave < 100 ? sineShape - 0.5f * bend * bend : -1.0523188f;
        }
    }
}

int32_t FilterFMOsc::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceData));
}

void FilterFMOsc::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // Cycles per sample at note 24, the base of every frequency in processVoice().
    baseIncrement = lowestNote * samplePeriod;
    auto* state = static_cast<VoiceData*> (takeVoiceState (slotState, voice, getVoiceStateBytes()));

    if (state == nullptr)
        return;

    resetSums (state->sums);
    // The pointer is kept, not the value, so each block reads the pitch afresh.
    state->pitch = &voice.getControlBlock (1).pitch;
    state->host = voice.group != nullptr ? voice.group->playHost : nullptr;
    // Makes the first block take its gains at once and set the start phases instead of ramping.
    state->gains[0] = -1.0f;
    state->dcCoefficient = 6.2831853f * 30.0f * samplePeriod;
    state->waves = nullptr;
    // Equals the wanted number for a wavetable of -1, so a voice without a wavetable makes no
    // look-up.
    state->lookedUp = 0;
    state->lookupDue = false;
}

// Looks the wavetable up only when its number changes or its tables were replaced, rather than in
// every block. The fade leaves a negative first gain alone, since overwriting it would hide that
// the voice is new.
void FilterFMOsc::fetchWaves (VoiceData& state) noexcept
{
    // A build that replaced the cached tables makes the voice look again.
    if (state.waves != nullptr && state.waves->replaced.load (std::memory_order_acquire))
    {
        state.waves = nullptr;
        state.lookupDue = true;
    }

    // Widened before the addition so that the largest 32-bit number cannot overflow.
    const int64_t wanted = static_cast<int64_t> (wavetable) + 1;

    if (wanted == state.lookedUp && !state.lookupDue)
        return;

    state.lookedUp = wanted;
    state.lookupDue = false;

    // The operators fade in again over the block from the new waves.
    if (state.gains[0] >= 0.0f)
        std::fill (std::begin (state.gains), std::end (state.gains), 0.0f);

    auto* source = state.host != nullptr && wavetable >= 0 ? state.host->getWavetable (wavetable) : nullptr;
    const auto* tables = source != nullptr ? source->getTables() : nullptr;
    // Waves shorter than two samples or an empty table leave the pointer null, and the operators
    // fall back to the polynomial.
    state.waves = tables != nullptr && tables->numWaves > 0 && tables->topLength >= 2 ? tables : nullptr;
}

void FilterFMOsc::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<VoiceData*> (slotState);

    if (state == nullptr)
        return;

    if (isBypassed())
    {
        // Modulation gathered while bypassed must not pile up into the first block that sounds
        // again.
        resetSums (state->sums);
        return;
    }

    // Comes before the gains and waves are read, as it can change both.
    fetchWaves (*state);
    auto& s = *state;
    float* sums = s.sums;

    // The waves each operator reads (from 1, held to the wavetable's count) at the full length.
    const float* waveOf[4]{};
    int32_t length = 0;

    if (s.waves != nullptr)
    {
        length = s.waves->topLength;

        for (int k = 0; k < 4; ++k)
            waveOf[k] = s.waves->table (length, limitRowInteger (opWave[k], 1, s.waves->numWaves) - 1);
    }

    const float tuneValue = static_cast<float> (clampNormalised (tune));
    // Pitch and its modulation count in octaves, and the tune factor spans six of them: 4.158883
    // is 6 ln 2. A tune of 0.5 gives 2^3 = 8, so pitch 0 sounds at 8 * 32.703 = 261.6 Hz.
    float f0 = std::exp (0.6931472f * (*s.pitch + sums[tuneTarget]) + 4.158883f * tuneValue) * baseIncrement;

    // Written as a negated comparison so that NaN is caught too.
    if (!(f0 >= 0.0f))
        f0 = 0.0f;

    static constexpr int ratioTargets[] = {0, op2RatioTarget, op3RatioTarget, op4RatioTarget};
    static constexpr int levelTargets[] = {op1LevelTarget, op2LevelTarget, op3LevelTarget, op4LevelTarget};
    float increments[4];
    increments[0] = belowOr (f0, 0.5f);

    // Ratio modulation is relative: a ratio of 2 with a sum of 0.5 gives 3. The limit of 0.5 cycle
    // per sample is half the sample rate.
    for (int k = 1; k < 4; ++k)
        increments[k] =
            belowOr (std::abs (static_cast<float> (opRatio[k]) * (1.0f + sums[ratioTargets[k]]) * f0), 0.5f);

    // Modulators are turned down above the damping note, so high notes stay as bright as it.
    const float dampingIncrement = baseIncrement * dampingRatio;
    // One octave above the damping note gives 0.5. The division is reached only with f0 above
    // zero. Operators 2 to 4 get this factor even when they go straight to the output.
    const float damp = f0 > dampingIncrement ? dampingIncrement / f0 : 1.0f;
    const float scale = s.waves != nullptr ? waveScale : 1.0f;
    float targets[4];

    for (int k = 0; k < 4; ++k)
        targets[k] = nonNegative (gain[k] * sums[levelTargets[k]] * (k == 0 ? 1.0f : damp)) * scale;

    // Dividing by operator 4's own gain makes the feedback depth independent of its level.
    const auto feedbackPercent = static_cast<float> (std::clamp (op4Feedback, 0.0, 100.0));
    // The two summed outputs peak at 2 * gain / 74.498, so 100 % swings the phase by up to about
    // 39 * 2 / 74.498 = 1.05 cycles at full modulation level. The small constant avoids a division
    // by zero when operator 4 is off.
    const float feedbackTarget =
        feedbackPercent > 0.0f ? 0.0039f * feedbackPercent * feedbackPercent / (gain[3] + 1.0e-6f) : 0.0f;

    float gainSteps[4]{};
    float feedbackStep = 0.0f;

    if (s.gains[0] < 0.0f)
    {
        std::copy (std::begin (targets), std::end (targets), s.gains);
        s.feedback = feedbackTarget;
        // The polynomial crosses zero at a phase of 0.25, so its operators start there without a
        // jump.
        const float start = s.waves != nullptr ? 0.0f : 0.25f;
        std::fill (std::begin (s.phases), std::end (s.phases), start);
        const float shift = static_cast<float> (startPhase) + sums[startPhaseTarget];

        // Only operator 1 is shifted; a full Start Phase of 1 is half a cycle, or 180 degrees.
        if (shift != 0.0f)
            s.phases[0] = std::fmod (std::abs (0.5f * shift), 1.0f) + start;

        if (!std::isfinite (s.phases[0]))
            s.phases[0] = start;
    }
    else
    {
        // A block of 32 samples covers half the way, and the next one computes its step from where
        // this one stopped.
        for (int k = 0; k < 4; ++k)
            gainSteps[k] = (targets[k] - s.gains[k]) / rampSamples;

        feedbackStep = (feedbackTarget - s.feedback) / rampSamples;
    }

    // Every sum has been read by now; the next block's modulation starts afresh.
    resetSums (sums);

    // 0 is the output and d is operator d, at index d - 1. The ranges let an operator reach only
    // lower ones, so operator 4's feedback is the only loop.
    const int destinations[4] = {0, limitRowInteger (opDest[1], 0, 1), limitRowInteger (opDest[2], 0, 2),
                                 limitRowInteger (opDest[3], 0, 3)};
    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    float* left = work.channels[0];
    float* right = channels >= 2 ? work.channels[1] : nullptr;
    const int mask = length - 1;

    for (int n = 0; n < frames; ++n)
    {
        float y[4];

        for (int k = 0; k < 4; ++k)
        {
            float q;

            if (waveOf[k] != nullptr)
            {
                // The mask wraps negative positions as well, given a length that is a power of
                // two: for 2048 samples, -512 becomes 1536.
                q = waveOf[k]
                          [static_cast<int> (static_cast<float> (length) * fractionOf (s.phases[k])) & mask];
            }
            else
            {
                // Folds the phase into a triangle from 0.25 at phase 0 through 0 at 0.25 to -0.25
                // at 0.5, which the polynomial rounds into a sine.
                const float u = std::abs (fractionOf (s.phases[k]) - 0.5f) - 0.25f;
                const float u2 = u * u;
                q = u * (u2 * u2 + shape[k] * u2 + 0.084306195f);
            }

            y[k] = s.gains[k] * q;
            // Takes back the offset added for this sample, so modulation shifts the phase without
            // accumulating in it.
            s.phases[k] -= s.offsets[k];
            s.offsets[k] = 0.0f;
        }

        // Summing the last two outputs smooths the feedback, which would otherwise tend to
        // oscillate between samples at high depth.
        s.offsets[3] = s.feedback * (y[3] + s.previousY4);
        s.previousY4 = y[3];
        float out = y[0] - s.dc;

        for (int k = 1; k < 4; ++k)
        {
            if (destinations[k] == 0)
                out += y[k];
            else
                s.offsets[destinations[k] - 1] += y[k];
        }

        // Tracks the slow average that is subtracted from the next output, a high-pass at about 30
        // Hz against the constant level modulation can produce.
        s.dc += s.dcCoefficient * out;
        left[n] += out;

        if (right != nullptr)
            right[n] += out;

        for (int k = 0; k < 4; ++k)
        {
            s.gains[k] += gainSteps[k];
            // The 6 whole cycles do not change the sound but keep the phase positive under
            // negative offsets; the polynomial's fold is wrong for a negative fraction.
            s.phases[k] += increments[k] + 6.0f + s.offsets[k];
        }

        s.feedback += feedbackStep;
    }

    // Drops the whole cycles gathered in the block, which would cost the phase its float
    // precision.
    for (int k = 0; k < 4; ++k)
        s.phases[k] = fractionOf (s.phases[k]);

    // A non-finite value would feed back into every later sample, so the tracker starts again from
    // zero.
    if (!std::isfinite (s.dc))
        s.dc = 0.0f;
}
} // namespace OndrelEngine

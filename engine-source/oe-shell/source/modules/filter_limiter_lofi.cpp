/*
 * Processes a voice's audio in place with a peak limiter, a sample-rate and bit-depth reducer, or
 * a frequency shifter. Each filter keeps its running values in a per-voice state that startVoice()
 * prepares and processVoice() carries from block to block. A block first combines parameters with
 * the modulation sums, then resets the sums, and then works through the samples. The sums must
 * therefore be read before the reset. Parameters belong to the module and are shared by its
 * voices.
 */
#include <modules/filter_limiter_lofi.h>

#include <modules/filter_mod_shaper.h>

#include <engine/random.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using PF = ParameterFlags;

/** A float held to low..high, NaN giving `otherwise`. */
float limitFloat (float value, float low, float high, float otherwise) noexcept
{
    // NaN fails all three comparisons and so reaches the last choice.
    return value >= low ? (value <= high ? value : high) : (value < low ? low : otherwise);
}

//==============================================================================
struct LimiterState
{
    float sums[2]; ///< Attack, Release
    float envelope;
};

// The phase is the age, in samples, of a hold that is due, and a hold is due only while it is
// above zero. It never exceeds 1, since each hold takes off at least one sample before the next is
// added.
struct LoFiState
{
    float sums[5]; ///< Sample Rate, Jitter, Bit Depth, Bit Bias, Slew Rate (the first two are read)
    const float* tune;
    float phase;
    struct Channel
    {
        // The pending value is the output of the previous sample, kept back so that a step can
        // still correct it; the correction is what the last step leaves for the next sample.
        float previousInput, held, pending, correction;
    } channels[2];
};

/** The two allpass chains of the Hilbert pair, six first-order stages each. */
constexpr float chainA[6] = {0.9989119f, 0.99120384f, 0.9700421f, 0.9196042f, 0.7095899f, 0.10223375f};
// The two coefficient sets give outputs about 90 degrees apart over most of the band, while each
// chain passes all frequencies at equal level.
constexpr float chainB[6] = {0.9961192f, 0.98247117f, 0.95299226f, 0.8476858f, 0.47251996f, -0.48686132f};

struct ShifterState
{
    // Read at the top of a block in processVoice(), where the first three are added and the last
    // multiplies.
    float sums[4]; ///< Range, Depth, Feedback (added), Mix (a factor)
    float lastOutput[2];
    float currentMix, currentFeedback;
    const float* tune;
    double cosine, sine;
    /** 1 / sample rate, negative until the first block. */
    float period;
    /** Per stage, chain and channel (lanes: A0, B0, A1, B1): the stage's last output; and the
        chains' last inputs. */
    alignas (16) float stageOutputs[6][4];
    alignas (16) float lastInputs[4];
};

// Runs one sample through six stages of y = c * (previous y - x) + previous x. Each stage's
// previous input is the old output of the stage before it, so only the chain's own last input
// needs extra storage. Stage 2 of lane 3 with a stride of 4 lies at index 11.
float allpassChain (const float* coefficients, float x, float* outputs, int lane, int stride,
                    float& lastInput) noexcept
{
    float input = x;
    float previousInput = lastInput;
    lastInput = x;

    for (int stage = 0; stage < 6; ++stage)
    {
        float& y = outputs[stage * stride + lane];
        const float next = coefficients[stage] * (y - input) + previousInput;
        // The old output must be saved before it is overwritten, as the next stage needs it as its
        // previous input.
        previousInput = y;
        y = next;
        input = next;
    }

    return input;
}
} // namespace

//==============================================================================
const Param FilterLimiter::table[] = {
    moduleTypeRow ("FilterLimiter"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Attack", "s", 0.01, 0.5, 1.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    {"Release", "s", 0.1, 0.5, 10.0, 0u, 1, PT::Normalized, PK::Time, nullptr, nullptr},
    endOfParams,
};

FilterLimiter::FilterLimiter (void* owner) noexcept : RoutedFilter (owner)
{
    // Follows the table row by row; the first three rows have no storage here.
    void* storage[] = {nullptr, nullptr, nullptr, &attack, &release};
    bindParameters (table, storage);
}

int32_t FilterLimiter::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (LimiterState));
}

void FilterLimiter::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    negativePeriod = -samplePeriod;
    startState<LimiterState> (slotState, voice);
}

void FilterLimiter::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = static_cast<LimiterState*> (slotState);

    if (state == nullptr)
        return;

    if (bypass != 0)
    {
        // The limiter starts again without gain reduction when the bypass ends.
        state->envelope = 0.0f;
        resetModulationSums (parameters, state->sums);
        return;
    }

    // The modulation is added to the normalised setting, before the conversion to a time.
    const float attackStep = FilterEnvFollower::timeCoefficient (static_cast<float> (attack) + state->sums[0],
                                                                 7.8f, negativePeriod);
    const float releaseStep = FilterEnvFollower::timeCoefficient (
        static_cast<float> (release) + state->sums[1], 5.5f, negativePeriod);
    resetModulationSums (parameters, state->sums);

    const int k = std::clamp (channels, 1, VoiceWorkBuffers::maxChannels);
    float envelope = state->envelope;

    for (int i = 0; i < frames; ++i)
    {
        // The small offset keeps the envelope from sinking into denormal numbers during silence.
        float detector = std::abs (work.channels[0][i]) + 1.0e-8f;

        // The loudest channel drives one shared gain, so limiting does not shift the stereo image.
        for (int c = 1; c < k; ++c)
            detector = std::max (detector, std::abs (work.channels[c][i]));

        // Rises at the attack rate and falls at the release rate.
        envelope += (detector - envelope) * (detector > envelope ? attackStep : releaseStep);

        // An envelope of 2 turns a sample of 1.5 into 0.75; at or below 1 the audio is untouched.
        // The gain follows the envelope and not the sample, so with the envelope still at 1.25 a
        // peak of 2 leaves as 1.6.
        if (envelope > 1.0f)
            for (int c = 0; c < k; ++c)
                work.channels[c][i] /= envelope;
    }

    state->envelope = envelope;
}

//==============================================================================
const Param FilterLoFi::table[] = {
    moduleTypeRow ("FilterLoFi"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Sample Rate", "Hz", 250.0, 0.5, 25000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Jitter", "%", 0.0, 0.0, 50.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},
    {"Keytrack", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Bit Depth", nullptr, 2.0, 1.0, 16.0, 0u, 1, PT::Normalized, PK::Decimals1, nullptr, nullptr},
    {"Bit Bias", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Slew Rate", "%", 0.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

FilterLoFi::FilterLoFi (void* owner) noexcept : RoutedFilter (owner)
{
    void* storage[] = {nullptr,   nullptr,   nullptr,  &sampleRate, &jitter,
                       &keytrack, &bitDepth, &bitBias, &slewRate};
    bindParameters (table, storage);
}

bool FilterLoFi::setParameter (int32_t row, const ValueRef& ref)
{
    if (!VoiceFilterBase::setParameter (row, ref))
        return false;

    // Steps per unit of amplitude, computed only when the row changes: 2 bits give 2 and 16 bits
    // give 2^15 = 32768.
    if (row == bitDepthRow)
        levels = std::exp2 (14.0 * clampNormalised (bitDepth) + 1.0);

    return true;
}

int32_t FilterLoFi::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (LoFiState));
}

void FilterLoFi::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    // The number of samples in 4 ms, the hold length at 250 Hz: 192 at 48 kHz.
    holdScale = samplePeriod > 0.0f ? 0.004f / samplePeriod : 0.0f;

    if (auto* state = startState<LoFiState> (slotState, voice))
    {
        state->tune = &voice.controls.pitch;
        // Makes the first sample start a hold.
        state->phase = 1.0f;
    }
}

void FilterLoFi::processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
{
    auto* state = stateToProcess<LoFiState> (slotState);

    if (state == nullptr)
        return;

    // 1. The hold length: one new held sample every n samples (250 Hz at the bottom).
    float b = -4.6051702f * (static_cast<float> (sampleRate) + state->sums[0]);

    // One octave up halves the hold length, so the reduced rate follows the note.
    if (keytrack != 0)
        b -= 0.6931472f * *state->tune;

    float n = 1.0f;
    // The top setting gives -4.605, just under the threshold, and counts as no reduction. A
    // setting of 0.5 gives exp (-2.303) * 192 = 19.2 samples at 48 kHz, or 2500 Hz.
    const bool reduced = b > -4.6f;

    if (reduced)
        // Held below 2^24 samples, so that the phase stays a number that later blocks come back from.
        n = std::clamp (std::exp (std::min (b, 80.0f)) * holdScale, 1.0f, 16777216.0f);
    else
        state->phase = 1.0f;

    // 2. Jitter.
    float z = static_cast<float> (jitter) + state->sums[1];

    // Squares the amount for finer control near zero; negative values and NaN become 0, and values
    // from 1 up become 1.
    if (z != 0.0f)
        z = z > 0.0f ? (z < 1.0f ? z * z : 1.0f) : 0.0f;

    // A fresh seed from 0 to 1 for each block; the jitter sequence below continues from it.
    float e = static_cast<float> (drawEngineRandom() & 0x7fffffffu) * 4.656612873e-10f;

    resetModulationSums (parameters, state->sums);

    // Without rate reduction or jitter every sample starts a hold exactly one sample back and
    // nothing is spread over the next samples, so the held value can go out at once: the input
    // one sample late rather than two.
    const bool atOnce = !reduced && z == 0.0f;

    // 3. The rounding stage, off at 16 bits with the slew limit open.
    const auto slew = static_cast<float> (clampNormalised (slewRate));
    const auto l = static_cast<float> (levels);
    // At 32768 levels the sum passes the limit only with the slew rate at about 0.99 or more;
    // either a lower depth or a lower slew rate turns the stage on.
    const bool rounding = static_cast<double> (slew) + levels < 32768.99;
    // Moves the rounding point: 0 rounds to the nearest step and 0.5 always rounds down. With 2
    // levels, 0.3 becomes 0.5 without bias and 0 with full bias.
    const auto bias = static_cast<float> (0.5 * clampNormalised (bitBias));
    const float slewBase = 0.8f * slew + 0.2f;
    // The largest change from one held value to the next, from 0.2^4 = 0.0016 to 1; a slew rate of
    // 0.5 gives 0.6^4 = 0.13.
    const float sigma = slewBase * slewBase * slewBase * slewBase;

    // 4. Per sample, one phase shared by both channels.
    const int count = channels >= 2 ? 2 : 1;
    float phase = state->phase;

    for (int i = 0; i < frames; ++i)
    {
        const bool holds = phase > 0.0f;

        for (int c = 0; c < count; ++c)
        {
            auto& ch = state->channels[c];
            const float x = work.channels[c][i];
            float nextCorrection = ch.correction;
            float later = 0.0f;

            if (holds)
            {
                // Reads the input at the moment the hold began, between two samples: a phase of
                // 0.25 takes three quarters of the new sample and one quarter of the previous one.
                float s = x + (ch.previousInput - x) * phase;

                if (rounding)
                {
                    s = (std::floor (s * l + 1000.5f - bias) - 1000.0f) / l;
                    // The limit counts from the last held value, which also replaces a NaN.
                    s = limitFloat (s, ch.held - sigma, ch.held + sigma, ch.held);
                }

                const float delta = s - ch.held;
                ch.held = s;
                // Spreads the step over neighbouring samples to soften its aliasing. At a phase of
                // 0.25 this sample gets the old value plus a quarter of the step, and the previous
                // one is changed by 0.25 * (0.0625 - 0.25) = -0.047 of it; the next gets the
                // opposite amount.
                nextCorrection = (phase - 1.0f) * delta + ch.correction;
                const float edge = 0.25f * (phase * phase - phase);
                ch.pending += edge * delta;
                later = -edge * delta;
            }

            // Written before the pending value is replaced below, which makes the output one
            // sample late. The pending value is kept up in both cases, so a later block can change
            // over.
            work.channels[c][i] = atOnce ? ch.held + nextCorrection : ch.pending;
            ch.previousInput = x;
            ch.pending = ch.held + nextCorrection;
            ch.correction = later;
        }

        // Done after the channel loop, because both channels must see the same phase.
        if (holds)
        {
            phase -= n;

            if (z != 0.0f)
            {
                // A chaotic sequence that stays between 0 and 1. It can only lengthen a hold: 20
                // samples with an amount of 0.25 and a value of 0.8 become 24.
                e = 3.9995f * e * (1.0f - e);
                phase -= z * n * e;
            }
        }

        // A mono voice still fills the second buffer, while its channel count stays 1.
        if (count == 1)
            work.channels[1][i] = work.channels[0][i];

        phase += 1.0f;
    }

    state->phase = phase;
}

//==============================================================================
const Param FilterFreqShifter::table[] = {
    moduleTypeRow ("FilterFreqShifter"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Mode", nullptr, 0.0, 0.0, 3.0, 0u, 1, PT::Integer, 0, "Up|Down|Up/Down|Down/Up", nullptr},
    {"Range", "Hz", 0.05, 0.6, 5000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    {"Keytrack", nullptr, 0.0, 1.0, 1.0, 0u, 1, PT::Integer, PK::Switch, "Off|On", nullptr},
    {"Depth", "%", -100.0, 1.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Feedback", "%", 0.0, 0.0, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0.0, 1.0, 100.0, PF::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};

FilterFreqShifter::FilterFreqShifter (void* owner) noexcept : RoutedFilter (owner)
{
    // Follows the table row by row, like the storage of the other filters.
    void* storage[] = {nullptr, nullptr, nullptr, &mode, &range, &keytrack, &depth, &feedback, &mix};
    bindParameters (table, storage);
}

int32_t FilterFreqShifter::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (ShifterState));
}

void FilterFreqShifter::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    if (auto* state = startState<ShifterState> (slotState, voice))
    {
        // The sign marks a voice that has not run yet; the first block turns it positive.
        state->period = -samplePeriod;
        state->tune = &voice.controls.pitch;
        // The oscillator needs a start value other than zero, as from zero it would never move.
        state->cosine = 1.0;
    }
}

void FilterFreqShifter::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                      int& channels) noexcept
{
    auto* state = stateToProcess<ShifterState> (slotState);

    if (state == nullptr)
        return;

    // 1. Feedback and mix, ramped over 64 samples after the first block.
    const float feedbackTarget =
        limitFloat (0.5f * (static_cast<float> (feedback) + state->sums[2]), 0.0f, 0.5f, 0.0f);
    // The mix sum is a factor, unlike the others. Feedback above is halved, so 100 % returns half
    // of the last output.
    const float mixTarget = limitFloat (static_cast<float> (mix) * state->sums[3], 0.0f, 1.0f, 0.0f);

    // The first block takes the settings at once, without a ramp from zero.
    if (state->period < 0.0f)
    {
        state->period = -state->period;
        state->currentFeedback = feedbackTarget;
        state->currentMix = mixTarget;
    }

    const float feedbackStep = (feedbackTarget - state->currentFeedback) / 64.0f;
    const float mixStep = (mixTarget - state->currentMix) / 64.0f;

    // 2. The shift in hertz.
    float r = static_cast<float> (range) + state->sums[0];

    // Equals ln 2 / 11.512925, so one octave of pitch doubles the shift.
    if (keytrack != 0)
        r += 0.0602059991f * *state->tune;

    // Exponential from 0.05 to 5000 Hz: 0.6 gives 0.05 * 1000 = 50 Hz. NaN fails the comparison
    // and gives the top value.
    const float shift = r < 1.0f ? 0.05f * std::exp (11.512925465f * r) : 5000.0f;

    // 3. The depth, bipolar around 0.5.
    float d = 2.0f * static_cast<float> (depth) - 1.0f;

    if (state->sums[1] != 0.0f)
        d += 2.0f * state->sums[1];

    // A negative depth shifts the other way, 0 does not shift, and NaN counts as 0.
    d = limitFloat (d, -1.0f, 1.0f, 0.0f);
    resetModulationSums (parameters, state->sums);

    // 4. The direction; the split modes give the second channel the other sideband.
    const float direction = mode == downMode || mode == downUpMode ? -1.0f : 1.0f;
    const bool split = mode == upDownMode || mode == downUpMode;

    // The two sidebands need two channels, so a mono voice is copied and becomes stereo for
    // whatever comes after.
    if (split && channels < 2)
    {
        std::copy_n (work.channels[0], std::max (frames, 0), work.channels[1]);
        channels = 2;
    }

    // 5. The oscillator step, corrected for the two-multiply oscillator's frequency error.
    double w = static_cast<double> (shift) * d * direction * state->period;
    // Approximates 2 sin (pi * w), the multiplier that makes the oscillator turn at exactly w
    // cycles per sample: 5000 Hz at 48 kHz gives 0.6429 instead of 2 pi w = 0.6545.
    w = w * (6.2831853 - 10.25 * w * w);
    const double u = 0.5 + 0.06775 * w * w;

    // 6.
    const int count = channels >= 2 ? 2 : 1;
    float feedbackNow = state->currentFeedback;
    float mixNow = state->currentMix;
    double cosine = state->cosine, sine = state->sine;

    for (int i = 0; i < frames; ++i)
    {
        // The sine must use the cosine just updated; with both taken from the old values the
        // amplitude would grow.
        cosine -= sine * w;
        const double nextSine = sine + cosine * w;
        // The sine runs half a step apart from the cosine, so the mean of two neighbours lines
        // them up, and the factor restores the level the averaging loses.
        const auto sineBar = static_cast<float> ((sine + nextSine) * u);
        sine = nextSine;
        const auto cosineNow = static_cast<float> (cosine);

        for (int c = 0; c < count; ++c)
        {
            const float x = work.channels[c][i];
            // Feeds back the shifted signal before the mix, so each pass shifts it again and the
            // mix does not alter the feedback.
            const float v = x + feedbackNow * state->lastOutput[c];
            const float a =
                allpassChain (chainA, v, &state->stageOutputs[0][0], 2 * c, 4, state->lastInputs[2 * c]);
            const float b = allpassChain (chainB, v, &state->stageOutputs[0][0], 2 * c + 1, 4,
                                          state->lastInputs[2 * c + 1]);
            // The sign before the second product picks the sideband; split modes flip it for the
            // second channel alone.
            const float output = c == 1 && split ? a * cosineNow - b * sineBar : a * cosineNow + b * sineBar;
            state->lastOutput[c] = output;
            work.channels[c][i] = x + (output - x) * mixNow;
        }

        mixNow += mixStep;
        feedbackNow += feedbackStep;
    }

    // Kept with the oscillator's values so that ramps and rotation go on without a jump in the
    // next block.
    state->currentFeedback = feedbackNow;
    state->currentMix = mixNow;
    state->cosine = cosine;
    state->sine = sine;
}

} // namespace OndrelEngine

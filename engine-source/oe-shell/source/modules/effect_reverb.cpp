/*
 * Sums a stereo bus to mono, runs it through a pre-delay, two cut filters and two input allpasses,
 * and lets the result circulate in four cross-coupled delay lines, from which the left and right
 * wet signals are tapped. Parameter changes only store derived targets and bump a change counter;
 * the next processed block turns them into filter coefficients, since those depend on the sample
 * rate. Preparation must come before processing, because it sizes every buffer and forces that
 * recalculation. Gains and the high cut glide across blocks, and a tail counter keeps the effect
 * running after the input stops.
 */
#include <modules/effect_reverb.h>

#include <engine/audio/mix_gains.h>
#include <engine/edition.h>
#include <modules/effect_side_input.h>
#include <modules/stereo_effect_block.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{

void ReverbParts::BufferAllpass::prepare (int32_t size, float newCoefficient)
{
    // At least one slot is kept, so a zero length still leaves a valid index to read and step
    // from.
    buffer.setSize (std::max (size, 1), 0);
    readIndex = stepBack (0, buffer.getSize());
    coefficient = newCoefficient;
}

namespace
{
using PT = ParameterType;
using PK = ParameterKind;
using ReverbParts::onePoleCoefficient;

/** Each line's length is the one before it times 2^(−1/4). */
constexpr float lineRatio = 0.8409f;
} // namespace

// clang-format off
// The rows after Time, alike in both editions.
#define OE_REVERB_ROWS_AFTER_TIME                                                                       \
    {"Pre Delay", "ms", 0.0, 0.283, 200.0, 0u, 1, PT::Normalized, PK::SquareLaw, nullptr, nullptr},     \
    {"Low Cut", "Hz", 20.0, 0.5, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},       \
    {"High Cut", "kHz", 2.0, 0.7, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},        \
    {"Damping", "kHz", 2.0, 0.7, 20.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},         \
    {"Dry", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},                \
    {"Wet", "dB", -100.0, 0.629960525, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr},        \
    {"Low Damping", "Hz", 20.0, 0.0, 2000.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},   \
    {"Mix", "%", 0.0, 0.5, 100.0, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},              \
    {"Input Trim", "dB", -100.0, 1.0, 0.0, 0u, 1, PT::Normalized, PK::Fader, nullptr, nullptr}

const Param EffectReverb::table[] = {
    moduleTypeRow ("EffectReverb"),
    effectBypassParam,
    effectModsParam,
    {"Time", "s", 0.1, 0.5, 60.0, ParameterFlags::InfinityAtMaximum, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    OE_REVERB_ROWS_AFTER_TIME,
    endOfParams,
};

// The play edition shows the longest Time as its 60 s rather than as endless.
const Param EffectReverb::playTable[] = {
    moduleTypeRow ("EffectReverb"),
    effectBypassParam,
    effectModsParam,
    {"Time", "s", 0.1, 0.5, 60.0, 0u, 1, PT::Normalized, PK::Frequency, nullptr, nullptr},
    OE_REVERB_ROWS_AFTER_TIME,
    endOfParams,
};

#undef OE_REVERB_ROWS_AFTER_TIME
// clang-format on

EffectReverb::EffectReverb (void* owner) noexcept : Effect (owner)
{
    // Entries pair with table rows by position, so a row moved or added in the tables must move
    // here and in the row switch too. The first three are null because those rows are not bound
    // here.
    void* storage[] = {nullptr,  nullptr, nullptr, &time,       &preDelay, &lowCut,   &highCut,
                       &damping, &dry,    &wet,    &lowDamping, &mix,      &inputTrim};
    bindParameters (getEdition() == Edition::play ? playTable : table, storage);
    // The derived values are worked out from the default settings here, so that they match even if
    // no parameter is ever set.
    updateTime();
    updateLevels();
}

void EffectReverb::updateTime() noexcept
{
    // Bypass counts as a Time of 0: the feedback becomes 0, so what the delay lines still hold
    // stops recirculating from the next processed block.
    double a = bypass != 0 ? 0.0 : clampNormalised (time);
    // The curve 2a - a² spreads the short times: a setting of 0.5 gives 0.75, and 1 stays 1.
    a *= 2.0 - a;

    if (a >= 0.1)
    {
        // At a = 0.1 this gives 0 and at a = 1 it gives 0.99999, so the loop gain stays just below
        // 1 even at the longest Time. A setting of 0.5 gives k = 0.722 and a line coefficient of
        // about 0.654. Both branches meet at a = 0.1, with coefficients 0.1 and 0.2, so sweeping
        // Time makes no jump there.
        const double k = (a - 0.1) * 1.1111;
        feedback = static_cast<float> (k);
        lineCoefficient = static_cast<float> (0.1 + 0.6 * k * (2.0 - k));
        inputCoefficient = a >= 0.5 ? 0.6f : static_cast<float> (a + 0.1);
    }
    else
    {
        feedback = 0.0f;
        lineCoefficient = static_cast<float> (a);
        inputCoefficient = 0.2f;
    }
}

// Only ramp targets are set here; processing moves the current gains towards them. The faders are
// squared and the trim is cubed, so a trim of 0.5 gives a gain of 0.125.
void EffectReverb::updateLevels() noexcept
{
    float wetGain = 1.0f;
    dryMix = mixGains (static_cast<float> (clampNormalised (mix)), wetGain);
    wetMix = wetGain;
    const double d = clampNormalised (dry), w = clampNormalised (wet), t = clampNormalised (inputTrim);
    dryRamp.target = static_cast<float> (d * d) * dryMix;
    wetRamp.target = static_cast<float> (w * w * 0.707) * wetMix;
    inputRamp.target = static_cast<float> (t * t * t);
}

bool EffectReverb::setParameter (int32_t row, const ValueRef& ref)
{
    if (!Effect::setParameter (row, ref))
        return false;

    switch (row)
    {
        case bypassRow:
        case timeRow:
            updateTime();
            break;
        case preDelayRow:
        {
            const double x = clampNormalised (preDelay);
            preDelaySeconds = 0.2 * x * x;
            break;
        }
        case lowCutRow:
            lowCutHz = ReverbParts::lowCornerHz (lowCut);
            break;
        case highCutRow:
            highCutHz = ReverbParts::highCornerHz (highCut);
            break;
        case dampingRow:
            dampingHz = ReverbParts::highCornerHz (damping);
            break;
        case lowDampingRow:
            lowDampingHz = ReverbParts::lowCornerHz (lowDamping);
            break;
        case dryRow:
        case wetRow:
        case mixRow:
        case inputTrimRow:
            updateLevels();
            break;
        default:
            break;
    }

    // Counted for every accepted row, even those that need no new coefficients; several changes
    // between two blocks still cost one recalculation.
    ++changeCounter;
    return true;
}

void EffectReverb::prepare (EngineContext& engineContext)
{
    Effect::prepare (engineContext);
    const float sr = engineContext.sampleRate;
    tail.length = static_cast<int32_t> (0.25f * sr);
    tail.counter = -1;
    // The unequal counters make the next processed block compute its coefficients, which the new
    // sample rate has made stale.
    changeCounter = 1;
    appliedChanges = 0;

    // Slightly longer than the 0.2 s maximum of Pre Delay, so the longest distance still fits
    // behind the write position.
    preDelayLine.setSize (static_cast<int32_t> (0.201f * sr), 0);
    preDelayDistance = 0;
    inputA.prepare (static_cast<int32_t> (0.01f * sr), inputA.coefficient);
    inputB.prepare (static_cast<int32_t> (0.00585f * sr), inputB.coefficient);

    float length = 0.2f * sr;

    for (int i = 0; i < numLines; ++i)
    {
        if (i > 0)
            length *= lineRatio;

        // The length stays a float from line to line, so truncation does not add up. At 48 kHz the
        // first line has 9600 samples: 2088 go to its allpass and 7512 to its delay. The minimum
        // of 2 and the clamp to total - 1 leave the delay at least one sample.
        const auto total = std::max (static_cast<int32_t> (length), 2);
        const float share = i == 1 ? 0.2741699963254929f : 0.217503f;
        const auto allpassDelay = std::clamp (static_cast<int32_t> (share * length), 0, total - 1);
        auto& line = lines[i];
        line.allpass.prepare (allpassDelay + 1, line.allpass.coefficient);
        line.delay.setSize (total - allpassDelay, 0);
        line.dampState = 0.0f;
        line.lastOutput = 0.0f;
    }

    cutState = highState = 0.0f;
    lowDampState[0] = lowDampState[1] = 0.0f;
    highCutTarget = 1.0f;
    highCutNow = 1.0f;
}

void EffectReverb::updateCoefficients() noexcept
{
    const float sr = context->sampleRate;
    dampingCoefficient = onePoleCoefficient (static_cast<float> (dampingHz / sr));
    lowDampingCoefficient = onePoleCoefficient (static_cast<float> (lowDampingHz / sr));
    lowCutCoefficient = onePoleCoefficient (static_cast<float> (lowCutHz / sr));
    highCutTarget = onePoleCoefficient (static_cast<float> (highCutHz / sr));

    // The two longest lines get a weaker allpass, at most 0.8409 · 0.7 = 0.589.
    for (int i = 0; i < numLines; ++i)
        lines[i].allpass.coefficient = i < 2 ? lineRatio * lineCoefficient : lineCoefficient;

    inputA.coefficient = inputCoefficient;
    inputB.coefficient = 1.2f * inputCoefficient;
}

void EffectReverb::process (AudioBus& bus, int32_t frames)
{
    const int n = effectBlockLength (frames);

    if (context == nullptr || n == 0 || preDelayLine.getData() == nullptr)
        return;

    const float sr = context->sampleRate;
    const int32_t lineSize = preDelayLine.getSize();
    const auto wantedDistance = std::clamp (static_cast<int32_t> (sr * preDelaySeconds), 0, lineSize - 1);
    // Read before the block marks its own output in the mask, which would otherwise pass for
    // input.
    const bool hasInput = (bus.usedMask & 3u) != 0;
    bool restart = false;

    if (!tail.startBlock (bus, n, restart))
        return;

    // After a pause there is nothing to glide from, so gains and pre-delay distance jump straight
    // to their goals.
    if (restart)
    {
        inputRamp.current = inputRamp.target;
        dryRamp.current = dryRamp.target;
        wetRamp.current = wetRamp.target;
        preDelayDistance = wantedDistance;
        highCutNow = highCutTarget;
    }

    if (changeCounter != appliedChanges)
    {
        appliedChanges = changeCounter;
        updateCoefficients();
    }

    // While the pre-delay changes, the feed dips through the high cut: the jump to the new distance
    // happens once the coefficient is near 0, and the coefficient then ramps back.
    const float r = minuteFactor;
    float highCutStep = 0.0f;

    if (wantedDistance == preDelayDistance)
    {
        if (std::abs (highCutTarget - highCutNow) < r)
            highCutNow = highCutTarget;
        else
            highCutStep = (highCutTarget - highCutNow) * r;
    }
    else
    {
        // The step is proportional to what is left, so the coefficient shrinks without reaching 0,
        // hence the threshold. The jump takes effect in this block, and the climb back begins in
        // the next one if the wanted distance has not moved again.
        highCutStep = -r * highCutNow;

        if (highCutNow < r)
            preDelayDistance = wantedDistance;
    }

    inputRamp.start (r);
    dryRamp.start (r);
    wetRamp.start (r);

    const auto stereo = writableChannels (bus, spare, n);
    float* left = stereo.left;
    float* right = stereo.right;
    float* pre = preDelayLine.getData();
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // Both inputs are kept because the outputs are written over them, while the dry mix still
        // needs them.
        const float u = left[i], v = right[i];
        inputRamp.current += inputRamp.step;
        dryRamp.current += dryRamp.step;
        wetRamp.current += wetRamp.step;

        preDelayLine.position = ReverbParts::stepBack (preDelayLine.position, lineSize);
        // The tiny offset keeps the recursive filters and lines from sinking into denormal numbers
        // on silence.
        pre[preDelayLine.position] = (u + v) * inputRamp.current + 1.0e-8f;
        // Writing runs backwards, so older samples lie at higher indices and a distance of 0 reads
        // the sample just written. One wrap is enough, as the distance is below the line size:
        // with size 9648, position 9000 and distance 1000, the index is 352.
        int32_t readAt = preDelayLine.position + preDelayDistance;
        readAt -= readAt >= lineSize ? lineSize : 0;
        const float s = pre[readAt];

        const float d = s - cutState;
        cutState += d * lowCutCoefficient;
        highState += (d - highState) * highCutNow;
        const float an = inputB.tick (inputA.tick (highState));

        float q[numLines];

        // All four outputs are read before any line is written, because each line's input depends
        // on all of them. The slot one step back is the oldest, and the write below reuses it.
        for (int k = 0; k < numLines; ++k)
        {
            const auto& delay = lines[k].delay;
            q[k] = delay.getData()[ReverbParts::stepBack (delay.position, delay.getSize())];
        }

        for (int k = 0; k < 2; ++k)
        {
            lowDampState[k] += (q[k] - lowDampState[k]) * lowDampingCoefficient;
            q[k] -= lowDampState[k];
        }

        // Together with the subtraction below, each line receives feedback · (half the sum of all
        // outputs - its own) plus half the input. This mixing keeps energy, so feedback alone sets
        // the loss: outputs 1, 0, 0, 0 return as -g/2, g/2, g/2, g/2, whose squares add up to g².
        const float t = ((q[0] + q[1] + q[2] + q[3]) * feedback + an) * 0.5f + 1.0e-8f;

        for (int k = 0; k < numLines; ++k)
        {
            auto& line = lines[k];
            const float f = t - feedback * q[k];
            line.dampState += (f - line.dampState) * dampingCoefficient;
            line.lastOutput = line.allpass.tick (line.dampState);
            auto& delay = line.delay;
            delay.position = ReverbParts::stepBack (delay.position, delay.getSize());
            delay.getData()[delay.position] = line.lastOutput;
        }

        const float we = wetRamp.current, dr = dryRamp.current;
        // The wet signal is taken from what enters the delays, not from their far ends, so it does
        // not wait for a full pass.
        left[i] = (lines[0].lastOutput - lines[3].lastOutput) * we + dr * u;
        right[i] = (lines[1].lastOutput - lines[2].lastOutput) * we + dr * v;
        peak = std::max ({peak, std::abs (left[i]), std::abs (right[i])});
        highCutNow += highCutStep;
    }

    // denormal-free silence for the lines' tails
    for (auto* state : {&cutState, &highState, &lowDampState[0], &lowDampState[1]})
        if (std::abs (*state) < 1.0e-30f)
            *state = 0.0f;

    bus.usedMask |= bus.channels > 1 ? 3u : 1u;

    // Refilling the counter while the output is above 1e-6 lets long reverbs outlast the
    // quarter-second tail; that countdown only runs out once the ringing has faded.
    if (!hasInput && peak > 1.0e-6f)
        tail.counter = tail.length;
}

} // namespace OndrelEngine

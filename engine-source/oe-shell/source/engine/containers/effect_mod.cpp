/*
 * Modulates one Normalized row of the parent effect: a source value is smoothed, optionally shaped
 * by a curve and turned into a step sequence, then scaled and added to the user's value. While
 * attached, the effect's row entry points at the modulator's base, so user edits land there, and
 * the result is written through target. Modulators of the same row form a chain in list order,
 * each writing into the base of the next; the last one limits the sum and makes the effect take it
 * over. bindToEffect supplies the target, prepareForBus the context and the source pointers;
 * update then runs once per block.
 */
#include <engine/containers/effect_mod.h>

#include <engine/containers/container_host.h>
#include <engine/containers/container_support.h>
#include <engine/engine_context.h>
#include <engine/modulation/mod_source.h>
#include <engine/random.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
constexpr double twoPi = 6.283185307179586;
} // namespace

// clang-format off
const Param EffectMod::table[] = {
    moduleTypeRow ("EffectMod"),
    {"Active", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Source", nullptr, 0, 0, 5, 0, 1, PT::Integer, 0,
     "Constant|Pitch Bend|Aftertouch|MIDI CC|Env Follower|Prev Mod", nullptr},
    {"CC", nullptr, 0, 1, 127, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Smooth", "s", 0.01, 0, 10, 0, 1, PT::Normalized, 11, nullptr, nullptr},
    {"LFO", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Steps", nullptr, -1, 0, 1, 0, 0, PT::Real, 23, nullptr, nullptr},
    {"Start", nullptr, 0, 0, 128, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Length", nullptr, 1, 16, 128, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Rate", nullptr, 0.01, 0.5, 100, 0, 1, PT::Normalized, 12, nullptr, nullptr},
    {"Sync", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "per sec|per beat", nullptr},
    {"Retrig", nullptr, 0, 1, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Randomize", "%", 0, 0, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Ramp", "%", 0, 1, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Rate Mod", "x", 0.01, 0.5, 100, 0, 1, PT::Normalized, 12, nullptr, nullptr},
    {"Depth Mod", "%", -100, 0.5, 100, 0, 1, PT::Normalized, 21, nullptr, nullptr},
    {"Invert", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Depth", "%", 0, 0.5, 100, 0, 1, PT::Normalized, 5, nullptr, nullptr},
    {"Dest", nullptr, 0, 0, 0, 0, 1, PT::Integer, 0, nullptr, nullptr},
    {"Curve Active", nullptr, 0, 0, 1, 0, 1, PT::Integer, 1, "Off|On", nullptr},
    {"Curve", nullptr, -1, 0, 1, 0, curvePoints, PT::Real, 24, nullptr, nullptr},
    endOfParams,
};
// clang-format on

EffectMod::EffectMod (void* parentObject) noexcept : EffectModBase (parentObject)
{
    // Each modulator owns a copy of the rows, because the item list and the maximum of "Dest"
    // depend on the effect it sits in.
    std::copy (std::begin (table), std::end (table), rows);
    buildDestList (static_cast<const Module*> (parentObject));

    void* storage[] = {nullptr,  &active,   &source, &cc,    &smooth, &lfo,         steps,
                       &start,   &length,   &rate,   &sync,  &retrig, &randomize,   &ramp,
                       &rateMod, &depthMod, &invert, &depth, &dest,   &curveActive, curve};
    setupParameters (rows, storage, false);

    // A new modulator starts with one sine cycle of 16 steps.
    for (int32_t k = 0; k < 16; ++k)
        steps[k] = std::sin (twoPi * k / 16.0);

    stepCount = 16;
    // "Steps" has a variable length, so its entry is pointed at the array by hand, and its count
    // must follow stepCount from here on.
    values[stepsRow].values = steps;
    values[stepsRow].count = stepCount;
    deriveAll();
}

EffectMod::~EffectMod()
{
    // Removed on its own, the modulator gives its row back; with its effect it just goes.
    if (auto* effect = getEffect(); effect != nullptr && !effect->destroying)
        detach();

    freeTexts();
    delete[] destListHeap;
}

// Joins the names of the effect's Normalized rows into the item text of "Dest". The walk runs
// twice, first to measure and then to write: rows "Mix" and "Time" give "Mix|Time", 8 characters
// plus the terminator, and a maximum of 1. bindToEffect counts rows by the same type test, so the
// two must stay in step.
void EffectMod::buildDestList (const Module* effect) noexcept
{
    size_t textLength = 0;
    int32_t entries = 0;

    auto walk = [&] (char* out)
    {
        textLength = 0;
        entries = 0;

        for (int32_t row = 0; effect != nullptr && row < effect->parameterCount; ++row)
        {
            const auto& param = effect->parameters[row];

            if (param.type != ParameterType::Normalized)
                continue;

            const size_t nameLength = std::strlen (param.name);
            const size_t separator = entries > 0 ? 1 : 0;

            if (out != nullptr)
            {
                if (separator != 0)
                    out[textLength] = '|';

                std::memcpy (out + textLength + separator, param.name, nameLength);
            }

            textLength += separator + nameLength;
            ++entries;
        }
    };

    walk (nullptr);
    char* text = destListInline;

    if (entries > 0 && textLength + 1 > sizeof (destListInline))
    {
        destListHeap = new (std::nothrow) char[textLength + 1];
        text = destListHeap;
    }

    // With no row to modulate, or no memory for the text, the list becomes "-", which bindToEffect
    // takes as no destination.
    if (entries == 0 || text == nullptr)
    {
        rows[destRow].items = "-";
        rows[destRow].maximum = 0;
        return;
    }

    walk (text);
    text[textLength] = 0;
    rows[destRow].items = text;
    rows[destRow].maximum = entries - 1;
}

void EffectMod::deriveAll() noexcept
{
    // A setting of 0.5 means no rate modulation, and a zero exponent lets update skip the exp. At
    // 1 the exponent is about 4.605, so a full source value speeds the steps up about 100 times;
    // at 0 it slows them as much.
    rateModExponent =
        std::abs (rateMod - 0.5) > 0.0005 ? static_cast<float> ((rateMod - 0.5) * 9.21034) : 0.0f;
    // Maps 0, 0.5 and 1 to -1, 0 and 1 with a flat slope at both ends; the sign later selects how
    // the source scales the steps.
    depthModFactor = static_cast<float> ((6.0 - 4.0 * depthMod) * depthMod * depthMod - 1.0);
    depthFactor = static_cast<float> (depth * depth);

    if (invert != 0)
        depthFactor = -depthFactor;
}

Effect* EffectMod::getEffect() const noexcept
{
    return dynamic_cast<Effect*> (static_cast<Module*> (parent));
}

// Gives back the current row, then attaches to the one "Dest" selects by counting Normalized rows
// only: with the types Text, Normalized, Integer, Normalized, a "Dest" of 1 means row 3. The
// attached flag is set even when no row is found, so that a later change of "Dest" binds again.
void EffectMod::bindToEffect()
{
    detach();
    attached = true;
    auto* effect = getEffect();

    if (effect == nullptr || dest < 0 || rows[destRow].items[0] == '-')
        return;

    int32_t normalised = 0;

    for (int32_t row = 0; row < effect->parameterCount; ++row)
    {
        if (effect->parameters[row].type != ParameterType::Normalized)
            continue;

        if (normalised++ == dest)
        {
            attachTo (row);
            return;
        }
    }
}

// Links this modulator into the row's chain between its nearest neighbours in the effect's list.
// With A before B, the row entry shows A's base, A writes into B's base, and B writes into the
// effect's own field. In each case base first takes the value found at the target, so that
// attaching causes no jump.
void EffectMod::attachTo (int32_t row) noexcept
{
    auto* effect = getEffect();
    EffectMod* earlier = nullptr;
    EffectMod* later = nullptr;
    bool seenSelf = false;

    for (auto* module : effect->effectMods)
    {
        if (module == this)
        {
            seenSelf = true;
            continue;
        }

        auto* other = dynamic_cast<EffectMod*> (module);

        if (other == nullptr || other->attachedRow != row)
            continue;

        if (!seenSelf)
            earlier = other;
        else if (later == nullptr)
            later = other;
    }

    attachedRow = row;

    if (earlier != nullptr)
    {
        // Joins the chain after the nearest earlier modulator of the row.
        target = earlier->target;
        base = *target;
        earlier->target = &base;
        earlier->lastInChain = false;
        lastInChain = later == nullptr;
        return;
    }

    auto& entry = effect->values[row];

    if (later != nullptr)
    {
        // Becomes the chain's first: the effect's entry now shows this modulator's base.
        target = &later->base;
        base = later->base;
        entry.values = &base;
        lastInChain = false;
        return;
    }

    // The only modulator of the row: it takes over the effect's field as its target, and the entry
    // shows base instead, so that modulation does not overwrite what the user set.
    target = static_cast<double*> (entry.values);
    base = *target;
    entry.values = &base;
    lastInChain = true;
}

// Takes this modulator out of its chain and closes the gap. A predecessor simply inherits the
// target; if this was the first, the user's value moves on to the next base or back into the
// effect's field. The last one remaining on the row becomes the end of the chain, and with none
// left the effect derives its state from the restored value.
void EffectMod::detach() noexcept
{
    auto* effect = getEffect();
    const int32_t row = attachedRow;

    if (effect == nullptr || row <= 0 || target == nullptr)
    {
        attachedRow = 0;
        target = nullptr;
        return;
    }

    EffectMod* writer = nullptr;
    EffectMod* lastOther = nullptr;

    for (auto* module : effect->effectMods)
    {
        auto* other = dynamic_cast<EffectMod*> (module);

        if (other == nullptr || other == this || other->attachedRow != row)
            continue;

        if (other->target == &base)
            writer = other;

        lastOther = other;
    }

    auto& entry = effect->values[row];

    if (writer != nullptr)
        writer->target = target;
    else if (entry.values == &base)
    {
        // The user's value goes back into whatever this modulator wrote.
        *target = base;
        entry.values = target;
    }
    else
        *target = base;

    attachedRow = 0;
    target = nullptr;
    lastInChain = false;

    if (lastOther != nullptr)
        lastOther->lastInChain = true;
    else
        rederive (row);
}

// Passes the value in the effect's field through its setParameter, so that whatever it derives
// from the row follows. The entry is redirected only for that call; otherwise the modulated value
// would be stored over the user's.
void EffectMod::rederive (int32_t row) noexcept
{
    auto* effect = getEffect();
    auto& entry = effect->values[row];
    auto* shown = entry.values;
    double* storage = lastInChain && target != nullptr ? target : static_cast<double*> (entry.values);
    const double value = *storage;

    // The effect stores and derives from its own field, whatever its entry shows meanwhile.
    entry.values = storage;
    effect->setParameter (row, ValueRef{&value, 0});
    entry.values = shown;
}

double EffectMod::referencePosition (const EngineContext& engineContext) noexcept
{
    return engineContext.scriptBarStart >= 0.0 ? engineContext.scriptBarStart : engineContext.barStart;
}

void EffectMod::updateSource() noexcept
{
    // Starts from a constant, so that sourceValue can be read even without a host or before
    // prepareForBus has set the envelope and output pointers. Pointers are kept rather than
    // values, so update sees controller changes without another call.
    sourceValue = &constantOne;
    const auto* host = findContainerHost (this);
    const float* controllers = host != nullptr ? host->getControllerValues (-1) : nullptr;

    switch (source)
    {
        case 1:
            if (controllers != nullptr)
                sourceValue = controllers + ContainerHost::pitchBendValue;
            break;
        case 2:
            if (controllers != nullptr)
                sourceValue = controllers + ContainerHost::aftertouchValue;
            break;
        case 3:
            if (controllers != nullptr)
                sourceValue = controllers + std::clamp (cc, 0, 127);
            break;
        case 4:
            if (envelopeValue != nullptr)
                sourceValue = envelopeValue;
            break;
        case 5:
            if (outputSlot != nullptr)
                sourceValue = outputSlot;
            break;
        default:
            break;
    }
}

void EffectMod::updateSmoothing() noexcept
{
    if (context == nullptr)
        return;

    // A setting of 1 gives about 10 s and 0.5 about 0.32 s; values up to 0.01 are taken directly
    // as seconds. The time is at least one block, for which update then reaches the source value
    // in a single step.
    const double seconds = smooth > 0.01 ? std::exp (6.909 * smooth - 4.605) : std::max (smooth, 0.0);
    const double samples =
        std::max (seconds * context->sampleRate, static_cast<double> (std::max (1, context->blockSize)));
    smoothingCoefficient = 1.0 / samples;
}

void EffectMod::updateRate() noexcept
{
    if (context == nullptr)
        return;

    // Settings 0, 0.5 and 1 give 0.01, 1 and 100 steps. stepRate is per beat when synced and per
    // sample otherwise, so update multiplies by beatsPerSample only in the synced case.
    const double perSecond = 0.01 * std::exp (9.210340372 * std::clamp (rate, 0.0, 1.0));
    stepRate = sync != 0 ? ModSource::snapBeats (perSecond) : perSecond * context->samplePeriod;
}

// Pass true only while "Sync" is on, since elapsed beats are multiplied by stepRate.
void EffectMod::startSteps (bool synced) noexcept
{
    const int32_t count = clampedLength();

    if (synced && context != nullptr)
    {
        double reference = referencePosition (*context);
        const double song = context->beatPosition;

        if (reference > song)
            reference = reference < song + 0.1 ? song : 0.0;

        // Phase runs down from 1 to 0 within a step. At beat 9.75 with reference 8 and 2 steps per
        // beat, 3.5 steps have passed: with 16 steps the index is 3 and the phase 0.5.
        const double elapsed = std::max (0.0, (song - reference) * stepRate);
        const double whole = std::floor (elapsed);
        stepIndex = static_cast<int32_t> (std::fmod (std::min (whole, 1.0e9), static_cast<double> (count)));
        phase = 1.0 - (elapsed - whole);
        nextStepValue = stepAt (clampedStart() + stepIndex);
        nextStep();
    }
    else
    {
        // Parks on the last step with no phase left, so that the next update moves on to index 0
        // and plays the first step, already loaded here.
        phase = 0.0;
        stepIndex = count - 1;
        currentStep = nextStepValue = stepAt (clampedStart());
    }

    rampLength = ramp;

    if (context != nullptr)
        lastClock = context->sampleClock.load (std::memory_order_relaxed);
}

// Expects stepIndex to be the step now starting. The current value is the one prepared earlier,
// not a fresh read, so a randomized step is held at the same value the ramp was gliding towards.
void EffectMod::nextStep() noexcept
{
    currentStep = nextStepValue;
    const int32_t following = stepIndex + 1 >= clampedLength() ? 0 : stepIndex + 1;
    double value = stepAt (clampedStart() + following);

    if (randomize > 0.0)
    {
        // u lies from 0 to just under 2, so the factor ranges from 1 - 2 × randomize up to 1: at
        // 0.5 a step shrinks at most to 0, at 1 it can also change sign.
        const double u = static_cast<double> (drawEngineRandom() & 0x7fffffffu) * (1.0 / 1073741824.0);
        value *= 1.0 - randomize * (2.0 - u);
    }

    nextStepValue = value;
    // A jump of 0.99 or more, as in a square pattern, switches hard unless the ramp covers
    // practically the whole step.
    rampLength = std::abs (currentStep - nextStepValue) >= 0.99 && ramp <= 0.99 ? 0.0 : ramp;
}

void EffectMod::prepareForBus (EngineContext& engineContext, float& busEnvelope,
                               float& busPreviousMod) noexcept
{
    context = &engineContext;
    envelopeValue = &busEnvelope;
    outputSlot = &busPreviousMod;
    // The order matters: the source needs the pointers set above, smoothing starts at the current
    // source value, and startSteps uses the rate. The closing update writes a first value without
    // advancing time.
    updateSource();
    smoothed = *sourceValue;
    updateSmoothing();
    updateRate();
    startSteps (sync != 0);
    update (0, 0);
}

void EffectMod::update (int32_t frames, int32_t restartCode) noexcept
{
    double b = base;

    if (active != 0 && context != nullptr)
    {
        smoothed += (static_cast<double> (*sourceValue) + 1e-8 - smoothed) *
                    std::min (1.0, frames * smoothingCoefficient);
        double v = smoothed;

        if (curveActive != 0)
        {
            const bool bipolar = source == 1 || source == 5;
            // Brings -1..1 or 0..1 onto the curve's 0..127; an unipolar 0.5 gives 63.5, halfway
            // between points 63 and 64. NaN becomes 0 before the cast to an index.
            double f = bipolar ? (v + 1.0) * 63.5 : v * 127.0;
            f = std::isnan (f) ? 0.0 : std::clamp (f, 0.0, 127.0);
            const auto i = static_cast<int32_t> (f);
            const double next = i + 1 < curvePoints ? curve[i + 1] : 0.0;
            v = curve[i] + (next - curve[i]) * (f - i);
            curve[curvePoints + 1] = i;
        }

        if (lfo != 0)
        {
            const uint32_t clock = context->sampleClock.load (std::memory_order_relaxed);

            if (restartCode != 0)
            {
                // With "Retrig" off, a synced sequence realigns with the song and a free one runs
                // on; lastClock is then left alone, so the next update makes up this block's time.
                if (retrig == 0)
                {
                    if (sync != 0)
                        startSteps (true);
                }
                else
                {
                    const bool synced = context->scriptBarStart >= 0.0 && sync != 0 &&
                                        std::abs (context->beatPosition - context->scriptBarStart) > 0.01;
                    startSteps (synced);
                }
            }
            else
            {
                double advance = static_cast<double> (clock - lastClock) * stepRate;

                if (sync != 0)
                    advance *= context->beatsPerSample;

                if (rateModExponent != 0.0f)
                    advance *= std::exp (rateModExponent * v);

                phase -= advance;
                lastClock = clock;
            }

            if (phase <= 0.0)
            {
                const int32_t count = clampedLength();

                if (phase <= -1.0)
                {
                    // Several steps may pass in one block: at phase -2.3, two are skipped here and
                    // the code below takes the third, leaving a phase of 0.7.
                    const double skipped = std::floor (-phase);
                    stepIndex = static_cast<int32_t> (
                        std::fmod (stepIndex + std::min (skipped, 1.0e9), static_cast<double> (count)));
                    phase += skipped;
                }

                stepIndex = stepIndex + 1 >= count ? 0 : stepIndex + 1;
                phase += 1.0;
                // The element behind the last step records the step being played; setParameter
                // refuses slots from maxSteps on, so an edit cannot overwrite it.
                steps[maxSteps] = clampedStart() + stepIndex;
                nextStep();
            }

            // The step glides into the next one during its last ramp fraction.
            double w = currentStep;

            if (phase < rampLength && rampLength > 0.0)
                w = nextStepValue + (currentStep - nextStepValue) * phase / rampLength;

            const double t = depthModFactor;
            // At t = 1 the steps are multiplied by the source, at t = -1 by 1 minus the source,
            // and at 0 they stay as they are.
            w *= t > 0.0 ? t * (smoothed - 1.0) + 1.0 : t * smoothed + 1.0;
            v = w;
        }

        if (outputSlot != nullptr)
            *outputSlot = static_cast<float> (v);

        b += v * depthFactor;
    }

    if (target == nullptr)
        return;

    // Sums inside the chain are not limited: 0.9 + 0.4 - 0.5 ends at 0.8, whereas limiting after
    // the first modulator would give 0.5.
    if (!lastInChain)
    {
        *target = b;
        return;
    }

    const double limited = std::isnan (b) ? 0.0 : std::clamp (b, 0.0, 1.0);

    // An unchanged value spares the effect a setParameter call in each block.
    if (limited == *target)
        return;

    *target = limited;
    rederive (attachedRow);
}

bool EffectMod::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == stepsRow && row < parameterCount)
    {
        // The list holds at most maxSteps values; the editor's values behind them are no steps.
        if (ref.slot < 0 || ref.slot >= maxSteps)
            return false;

        if (ref.slot >= stepCount)
        {
            // Fills the gap before a slot written past the end: with 16 steps, writing slot 20
            // zeroes 16 to 19 and makes the count 21.
            for (int32_t i = stepCount; i < ref.slot; ++i)
                steps[i] = 0.0;

            stepCount = ref.slot + 1;
            values[stepsRow].count = stepCount;
        }
    }

    if (!EffectModBase::setParameter (row, ref))
        return false;

    switch (row)
    {
        case rateModRow:
        case depthModRow:
        case invertRow:
        case depthRow:
            deriveAll();
            break;

        case destRow:
            // Before the first bindToEffect, "Dest" is only stored, and the row is looked up when
            // binding happens.
            if (attached)
                bindToEffect();
            break;

        case sourceRow:
        case ccRow:
            updateSource();
            break;

        case smoothRow:
            updateSmoothing();
            break;

        case rateRow:
        case syncRow:
            updateRate();
            break;

        default:
            break;
    }

    return true;
}

} // namespace OndrelEngine

/*
 * Turns a parameter's stored wave settings into an offset at a given time, and keeps a list of
 * such settings by parameter index. The settings live in "mod" child trees; cached values bound to
 * those trees feed getValue(), so setters, undo and direct tree edits reach it by the same path.
 * The list finds or makes the child trees and owns the entry objects, but shrinking it deletes
 * only the objects. Stored numbers are checked again on use, since a loaded tree bypasses the
 * setters.
 */
#include "effect_modulation.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier modulationModId { "mod_id" };
const juce::Identifier modulationTypeId { "mod_type" };
const juce::Identifier modulationStartId { "mod_start" };
const juce::Identifier modulationPeriodId { "mod_period" };
const juce::Identifier modulationAmpId { "mod_amp" };
const juce::Identifier modulationTreeType { "mod" };

/** The fractional part with the sign of its argument, as modf gives it. */
double modulationFraction (double x) noexcept
{
    // Negative input keeps its sign: -1.25 gives -0.25, so waves built on this go negative before
    // time 0.
    double whole = 0.0;
    return std::modf (x, &whole);
}

/** Writes made while building an object go around the undo manager while it replays: it would
    drop them rather than record them inside the replay.
*/
juce::UndoManager* modulationBuildUndoManager (juce::UndoManager* um) noexcept
{
    return um != nullptr && um->isPerformingUndoRedo() ? nullptr : um;
}

/** A stored period as getValue() uses it: never below the minimum, which also stands in for
    anything that is not a finite number.
*/
double modulationUsablePeriod (double beats) noexcept
{
    // The finite test is needed as well as the comparison, because infinity would pass the latter.
    return std::isfinite (beats) && beats >= EffectModulationSettings::minimumPeriod
               ? beats
               : EffectModulationSettings::minimumPeriod;
}

/** A region length as the Sweep wave divides by it: the minimum period stands in for a length
    that is 0, negative or not finite (short valid regions keep their own length).
*/
double modulationUsableLength (double beats) noexcept
{
    return std::isfinite (beats) && beats > 0.0 ? beats : EffectModulationSettings::minimumPeriod;
}
} // namespace

//==============================================================================
EffectModulationSettings::EffectModulationSettings (juce::UndoManager* um, const juce::ValueTree& modTree, int parameterIndex)
    : state (modTree), undoManager (um), modId (parameterIndex)
{
    // The fallbacks passed here are only what a missing property reads as; nothing is written to
    // the tree. They differ from the defaults of writeDefaults(), which apply to a tree without a
    // type.
    start.referTo (state, modulationStartId, undoManager, 0.0);
    period.referTo (state, modulationPeriodId, undoManager, 0.0);
    amount.referTo (state, modulationAmpId, undoManager, 0.0);
    kind.referTo (state, modulationTypeId, undoManager, 0);

    // The type property alone marks a tree as initialised. A tree that has it but lacks, say, a
    // period is left as it is and reads 0 there, which getValue() raises to the minimum.
    if (! state.hasProperty (modulationTypeId))
        writeDefaults (modulationBuildUndoManager (undoManager));
}

EffectModulationSettings::~EffectModulationSettings() = default;

void EffectModulationSettings::setDefaults()
{
    writeDefaults (undoManager);
}

void EffectModulationSettings::writeDefaults (juce::UndoManager* um)
{
    state.setProperty (modulationTypeId, (int) Sweep, um);
    state.setProperty (modulationPeriodId, 1.0, um);
    state.setProperty (modulationStartId, 0.5, um);
    state.setProperty (modulationAmpId, 0.0, um);
    state.setProperty (modulationModId, modId, um);
}

void EffectModulationSettings::setKind (int newKind) { kind = newKind; }

void EffectModulationSettings::setPeriod (double beats)
{
    // Finiteness is tested first because the result of jmax with a NaN depends on the argument
    // order.
    period = std::isfinite (beats) ? juce::jmax (beats, minimumPeriod) : minimumPeriod;
}

void EffectModulationSettings::setStart (double newStart) { start = newStart; }

void EffectModulationSettings::setAmount (double newAmount) { amount = newAmount; }

int EffectModulationSettings::getKind() const noexcept { return kind.get(); }
double EffectModulationSettings::getPeriod() const noexcept { return period.get(); }
double EffectModulationSettings::getStart() const noexcept { return start.get(); }
double EffectModulationSettings::getAmount() const noexcept { return amount.get(); }

bool EffectModulationSettings::isActive() const noexcept
{
    const auto k = kind.get();
    return k >= Sweep && k <= Triangle;
}

float EffectModulationSettings::getValue (double regionLength, double time) const noexcept
{
    const auto k = kind.get();

    // Tests the local copy rather than calling isActive(), so this check and the switch below work
    // on the same reading of the kind.
    if (k < Sweep || k > Triangle)
        return 0.0f;

    // The corrections below change local copies only; the stored settings keep what was loaded.
    auto a = amount.get();
    auto s = start.get();
    const auto p = modulationUsablePeriod (period.get());

    if (! std::isfinite (a))
        a = 0.0;

    // 0.5 cancels the -0.5 in the offset, so an unusable start shifts nothing.
    if (! std::isfinite (s))
        s = 0.5;

    if (! std::isfinite (time))
        time = 0.0;

    double wave = 0.0;

    switch (k)
    {
        case Sweep:
            // Not wrapped: a time beyond the region's length gives a wave above 1.
            wave = time / modulationUsableLength (regionLength);
            break;
        case Sine:
            // Rises from 0 at the start of a period to 1 at its middle and back. A phase that
            // overflows to infinity makes fmod return NaN, which the test on the offset turns into
            // 0.
            wave = (1.0 - std::cos (std::fmod (juce::MathConstants<double>::twoPi * time / p,
                                               juce::MathConstants<double>::twoPi)))
                   / 2.0;
            break;
        case Saw:
            wave = modulationFraction (time / p);
            break;
        case Square:
            // The amount goes through single precision first, as the effects always read it.
            a = (double) (float) juce::jlimit (-(double) std::numeric_limits<float>::max(),
                                               (double) std::numeric_limits<float>::max(), a);
            // The low half comes first and includes the midpoint: with a period of 2 beats, beat 1
            // gives 0 and beat 1.5 gives 1.
            wave = modulationFraction (time / p) > 0.5 ? 1.0 : 0.0;
            break;
        case Triangle:
        {
            const auto f = modulationFraction (time / p);
            // Both slopes meet at 1 in the middle: fractions 0.25 and 0.75 each give 0.5.
            wave = f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
            break;
        }
        default:
            break;
    }

    // Amount 0.4, wave 0.5 and start 0.75 give 0.2 + 0.25 = 0.45.
    const auto offset = a * wave + s - 0.5;

    if (std::isnan (offset))
        return 0.0f; // huge amount and start of opposite signs

    // Limited while still a double, since casting a value outside the float range is undefined
    // behaviour.
    constexpr auto floatLimit = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-floatLimit, floatLimit, offset);
}

juce::String EffectModulationSettings::getModulationKindName (int k)
{
    switch (k)
    {
        case Sweep: return "Sweep";
        case Sine: return "Sine";
        case Saw: return "Saw";
        case Square: return "Square";
        case Triangle: return "Triangle";
        default: return "None";
    }
}

//==============================================================================
EffectModulationList::EffectModulationList (juce::UndoManager* um, const juce::ValueTree& paramTree, int count)
    : undoManager (um), state (paramTree), declaredCount (juce::jmax (0, count))
{
    const auto buildUndoManager = modulationBuildUndoManager (undoManager);

    // With a declared count of 2 and stored ids 0 and 3, entry 0 binds to its tree, entry 1 gets a
    // new one, and the missing id 2 ends the loop, so id 3 gets no entry.
    for (int i = 0;; ++i)
    {
        auto child = state.getChildWithProperty (modulationModId, i);

        if (! child.isValid())
        {
            if (i >= declaredCount)
                break;

            child = juce::ValueTree (modulationTreeType);
            state.appendChild (child, buildUndoManager);
            child.setProperty (modulationModId, i, buildUndoManager);
        }

        // A child made just above has no type yet, so this constructor fills in its defaults.
        entries.push_back (std::make_unique<EffectModulationSettings> (undoManager, child, i));
    }
}

EffectModulationList::~EffectModulationList()
{
    // Destroys the entries from the last index to the first.
    while (! entries.empty())
        entries.pop_back();
}

EffectModulationSettings* EffectModulationList::getEntry (int index) const noexcept
{
    if (index < 0 || index >= size())
        return nullptr;

    return entries[(size_t) index].get();
}

EffectModulationSettings& EffectModulationList::appendEntryFor (int index)
{
    auto child = state.getChildWithProperty (modulationModId, index);

    if (! child.isValid())
    {
        child = juce::ValueTree (modulationTreeType);
        state.appendChild (child, undoManager);
        child.setProperty (modulationModId, index, undoManager);
    }

    // The entry lands at the end of the vector, so the index must equal size() for position and id
    // to agree; copyFrom() passes exactly that.
    entries.push_back (std::make_unique<EffectModulationSettings> (undoManager, child, index));
    return *entries.back();
}

void EffectModulationList::copyFrom (const EffectModulationList& other)
{
    if (&other == this)
        return;

    // The declared count is the measure here, so entries the other list holds beyond it are not
    // copied.
    const auto count = other.getDeclaredCount();

    while (size() > count)
        entries.pop_back();

    declaredCount = count;

    while (size() < count)
        appendEntryFor (size());

    for (int i = 0; i < count; ++i)
    {
        const auto* source = other.getEntry (i);

        // The other list can hold fewer entries than it declares after removeEntry(); the
        // remaining entries here then keep their settings.
        if (source == nullptr)
            break;

        auto& destination = *entries[(size_t) i];
        destination.setKind (source->getKind());
        destination.setAmount (source->getAmount());
        destination.setPeriod (source->getPeriod());
        destination.setStart (source->getStart());
    }
}

void EffectModulationList::removeEntry (int index)
{
    // Removing index 1 of three leaves the entry with id 2 at position 1, so position and
    // getModId() differ from then on. The declared count does not change, and pointers to the
    // removed entry dangle.
    if (index >= 0 && index < size())
        entries.erase (entries.begin() + index);
}

#include "effect_modulation.h"

#include "editor_effect.h"

#include <cmath>

namespace
{
const juce::Identifier modulationModId { "mod_id" };
const juce::Identifier modulationTypeId { "mod_type" };
const juce::Identifier modulationStartId { "mod_start" };
const juce::Identifier modulationPeriodId { "mod_period" };
const juce::Identifier modulationAmpId { "mod_amp" };
const juce::Identifier modulationTreeType { "mod" };
const juce::Identifier modulationParamType { "param" };
const juce::Identifier effectRegionLengthId { "length" };
const juce::Identifier effectRegionPositionId { "playbackPosition" };

/** The fractional part with the sign of its argument, as modf gives it. */
double modulationFraction (double x) noexcept
{
    double whole = 0.0;
    return std::modf (x, &whole);
}
} // namespace

//==============================================================================
EffectModulationSettings::EffectModulationSettings (juce::UndoManager* um, const juce::ValueTree& modTree, int parameterIndex)
    : state (modTree), undoManager (um), modId (parameterIndex)
{
    start.referTo (state, modulationStartId, undoManager, 0.0);
    period.referTo (state, modulationPeriodId, undoManager, 0.0);
    amount.referTo (state, modulationAmpId, undoManager, 0.0);
    kind.referTo (state, modulationTypeId, undoManager, 0);

    if (! state.hasProperty (modulationTypeId))
        setDefaults();
}

EffectModulationSettings::~EffectModulationSettings() = default;

void EffectModulationSettings::setDefaults()
{
    setKind (Sweep);
    setPeriod (1.0);
    setStart (0.5);
    setAmount (0.0);
    state.setProperty (modulationModId, modId, undoManager);
}

void EffectModulationSettings::setKind (int newKind) { kind = newKind; }

void EffectModulationSettings::setPeriod (double beats)
{
    period = std::isnan (beats) ? minimumPeriod : juce::jmax (beats, minimumPeriod);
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

    if (k < Sweep || k > Triangle)
        return 0.0f;

    const auto a = amount.get();
    const auto s = start.get();
    auto p = period.get();

    if (! (p >= minimumPeriod))
        p = minimumPeriod;

    double wave = 0.0;

    switch (k)
    {
        case Sweep:
            wave = regionLength > 0.0 ? time / regionLength : 0.0;
            break;
        case Sine:
            wave = (1.0 - std::cos (std::fmod (juce::MathConstants<double>::twoPi * time / p,
                                               juce::MathConstants<double>::twoPi)))
                   / 2.0;
            break;
        case Saw:
            wave = modulationFraction (time / p);
            break;
        case Square:
            return (float) ((double) (float) a * (modulationFraction (time / p) > 0.5 ? 1.0 : 0.0) + s - 0.5);
        case Triangle:
        {
            const auto f = modulationFraction (time / p);
            wave = f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
            break;
        }
        default:
            break;
    }

    return (float) (a * wave + s - 0.5);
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
    for (int i = 0;; ++i)
    {
        auto child = state.getChildWithProperty (modulationModId, i);

        if (! child.isValid())
        {
            if (i >= declaredCount)
                break;

            child = juce::ValueTree (modulationTreeType);
            state.appendChild (child, undoManager);
            child.setProperty (modulationModId, i, undoManager);
        }

        entries.push_back (std::make_unique<EffectModulationSettings> (undoManager, child, i));
    }
}

EffectModulationList::~EffectModulationList()
{
    while (! entries.empty())
        entries.pop_back();
}

EffectModulationSettings* EffectModulationList::getEntry (int index) const noexcept
{
    if (index < 0 || index >= size())
        return nullptr;

    return entries[(size_t) index].get();
}

//==============================================================================
EditorEffectRegion::EditorEffectRegion (const juce::ValueTree& regionTree, juce::UndoManager* um, EditorEffect* owner)
    : state (regionTree), effect (owner)
{
    auto param = state.getOrCreateChildWithName (modulationParamType, um);
    modulations = std::make_unique<EffectModulationList> (um, param,
                                                          effect != nullptr ? effect->getNumAutomatableParameters() : 0);
}

EditorEffectRegion::~EditorEffectRegion() = default;

double EditorEffectRegion::getLength() const
{
    return (double) state.getProperty (effectRegionLengthId, 0.0);
}

double EditorEffectRegion::getPlaybackPosition() const
{
    return (double) state.getProperty (effectRegionPositionId, 0.0);
}

bool EditorEffectRegion::isLinked() const
{
    return effect != nullptr && effect->isLinkedModulation();
}

const EffectModulationList& EditorEffectRegion::getModulationList() const
{
    if (isLinked())
        return effect->getModulations();

    return *modulations;
}

EffectModulationSettings* EditorEffectRegion::getParameterPoint (int parameterIndex) const
{
    return getModulationList().getEntry (parameterIndex);
}

/*
 * Binds effect parameters to the "value" property of child trees and converts between stored 0..1
 * positions, real values, choices and text. Edits go through a Value into the tree, and a cached
 * value on the same property serves the reads. For modulated playback, startModulation() sets up a
 * block, then getNextRealValue() adds the modulation offset for each sample, limits the sum and
 * maps it to a real value. Positions are limited on reading, because the tree may hold any number.
 */
#include "effect_value.h"

#include <cmath>

namespace
{
const juce::Identifier effectValueProperty { "value" };
} // namespace

double limitEffectPosition (double position) noexcept
{
    // NaN fails both comparisons inside jlimit and would come through unchanged. Infinities need
    // no such test; they end at 0 or 1.
    if (std::isnan (position))
        return 0.0;

    return juce::jlimit (0.0, 1.0, position);
}

//==============================================================================
EffectValue::EffectValue (const juce::String& valueId, const juce::String& valueLabel, juce::ValueTree& effectState,
                          juce::UndoManager* undoManager, const juce::String& suffix, bool valueFlag)
    : unitSuffix (suffix), id (valueId), label (valueLabel), flag (valueFlag)
{
    // The child is found by id, so two values with one id under the same effect state would share
    // their setting.
    child = effectState.getOrCreateChildWithName (id, undoManager);
    value.referTo (child.getPropertyAsValue (effectValueProperty, undoManager));
    cached.referTo (child, effectValueProperty, undoManager, 0.0);
}

EffectValue::~EffectValue() = default;

juce::String EffectValue::getTextForValue (double normalisedValue) const
{
    const auto v = (double) fromNormalised ((float) normalisedValue);

    // The negated comparison also sends NaN, negative and small values here; 99.5 shows as
    // "99.50".
    if (! (v >= 100.0) || ! std::isfinite (v))
        return juce::String (v, 2);

    if (v < 1000.0)
        return juce::String (v, 1);

    if (v < 10000.0)
        return juce::String (juce::roundToInt (v));

    // One decimal is cut, not rounded: 12990 gives 12 thousands and 129 - 120 = 9 hundreds, shown
    // as "12.9k".
    const auto thousands = (juce::int64) std::floor (v / 1000.0);
    const auto hundreds = (juce::int64) std::floor (v / 100.0) - 10 * thousands;
    return juce::String (thousands) + "." + juce::String (hundreds) + "k";
}

float EffectValue::getValueForText (const juce::String& text) const
{
    auto t = text;

    if (unitSuffix.isNotEmpty() && t.endsWith (unitSuffix))
        t = t.dropLastCharacters (unitSuffix.length());

    // Text without a leading number parses as 0, which is then mapped like any typed value.
    return toNormalised ((float) t.getDoubleValue());
}

float EffectValue::fromNormalised (float position) const { return position; }

float EffectValue::toNormalised (float realValue) const { return realValue; }

double EffectValue::getNormalisedValue() const noexcept
{
    return limitEffectPosition (cached.get());
}

float EffectValue::getRealValue() const
{
    return fromNormalised ((float) getNormalisedValue());
}

void EffectValue::setNormalisedValue (double position)
{
    // Stored without limiting; getNormalisedValue() limits it when it is read back.
    value.setValue (position);
}

float EffectValue::getModulatedValue (double regionLength, double time, const EffectModulationSettings& source) const noexcept
{
    // The sum is limited again, since a position of 0.8 with an offset of 0.45 would leave the
    // scale and is held at 1.
    return (float) limitEffectPosition (getNormalisedValue() + (double) source.getValue (regionLength, time));
}

void EffectValue::startModulation (const EffectModulationSettings* source, double regionLength, int numSamples) noexcept
{
    // The source pointer is set only when modulation is on, which lets getNextRealValue()
    // dereference it after testing the flag alone. The source is not owned and must live until the
    // next call here.
    modulated = source != nullptr && source->isActive() && numSamples > 0;
    modulationSource = modulated ? source : nullptr;
    modulationLength = regionLength;
    // A region length of 4 over 512 samples gives a step of 0.0078125. The first sample is at time
    // 0 and the last one step before the end.
    modulationStep = numSamples > 0 ? regionLength / numSamples : 0.0;
    modulationCounter = 0;
}

float EffectValue::getNextRealValue() noexcept
{
    if (! modulated)
        return getRealValue();

    // Time is computed from the sample count instead of summing steps, so rounding errors do not
    // build up over a long block.
    const auto n = modulationCounter++;
    return fromNormalised (getModulatedValue (modulationLength, n * modulationStep, *modulationSource));
}

void EffectValue::skipSamples (int numSamples) noexcept
{
    // Moves the wave on without computing it, keeping later samples at their right time; a
    // negative count cannot rewind it.
    if (numSamples > 0)
        modulationCounter += numSamples;
}

//==============================================================================
RangeMappedEffectValue::RangeMappedEffectValue (const juce::String& valueId, const juce::String& valueLabel,
                                                juce::ValueTree& effectState, juce::UndoManager* undoManager,
                                                const juce::String& suffix, bool valueFlag,
                                                juce::NormalisableRange<float> valueRange)
    : EffectValue (valueId, valueLabel, effectState, undoManager, suffix, valueFlag), range (valueRange)
{
}

RangeMappedEffectValue::~RangeMappedEffectValue() = default;

float RangeMappedEffectValue::fromNormalised (float position) const
{
    // Limiting first keeps the result within the range, and a NaN position gives the range's
    // start.
    return range.convertFrom0to1 ((float) limitEffectPosition ((double) position));
}

float RangeMappedEffectValue::toNormalised (float realValue) const
{
    if (std::isnan (realValue))
        return 0.0f;

    return (float) limitEffectPosition ((double) range.convertTo0to1 (realValue));
}

//==============================================================================
EffectSelectionValue::EffectSelectionValue (const juce::String& valueId, const juce::String& valueLabel,
                                            juce::ValueTree& effectState, juce::UndoManager* undoManager,
                                            const juce::StringArray& options)
    : id (valueId), label (valueLabel), choices (options)
{
    child = effectState.getOrCreateChildWithName (id, undoManager);
    value.referTo (child.getPropertyAsValue (effectValueProperty, undoManager));
    cached.referTo (child, effectValueProperty, undoManager, 0.0);
}

EffectSelectionValue::~EffectSelectionValue() = default;

int EffectSelectionValue::getIndexForValue (double normalisedValue) const noexcept
{
    const auto count = choices.size();

    if (count == 0)
        return -1;

    // Each choice covers an equal band: of four, position 0.5 gives index 2. Position 1 would give
    // 4, one past the end, so it is held at 3.
    return juce::jmin (count - 1, (int) std::floor (count * limitEffectPosition (normalisedValue)));
}

int EffectSelectionValue::getIndex() const noexcept
{
    return getIndexForValue (cached.get());
}

juce::String EffectSelectionValue::getTextForValue (double normalisedValue) const
{
    // An empty list gives index -1, for which StringArray returns an empty string.
    return choices[getIndexForValue (normalisedValue)];
}

float EffectSelectionValue::getValueForText (const juce::String& text) const
{
    const auto count = choices.size();

    if (count == 0)
        return -1.0f;

    // Gives the lower edge of the choice's band: the third of four gives 0.5. Text that is no
    // choice has index -1 and gives a negative result, here -0.25.
    return (float) choices.indexOf (text) / (float) count;
}

//==============================================================================
EffectToggleValue::EffectToggleValue (const juce::String& valueId, const juce::String& valueLabel,
                                      juce::ValueTree& effectState, juce::UndoManager* undoManager)
    : id (valueId), label (valueLabel)
{
    child = effectState.getOrCreateChildWithName (id, undoManager);
    value.referTo (child.getPropertyAsValue (effectValueProperty, undoManager));
    // A toggle whose property is missing reads as off, and nothing is written for it.
    cached.referTo (child, effectValueProperty, undoManager, false);
}

EffectToggleValue::~EffectToggleValue() = default;

bool EffectToggleValue::isOn() const noexcept { return cached.get(); }

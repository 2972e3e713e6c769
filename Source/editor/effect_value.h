#pragma once

#include "effect_modulation.h"

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

//==============================================================================
/**
    Converts between an effect parameter's stored position and the text a control shows or the
    user types.
*/
class EffectValueSliderTranslator
{
public:
    virtual ~EffectValueSliderTranslator() = default;

    /** The display text of a stored position (0..1). */
    virtual juce::String getTextForValue (double normalisedValue) const = 0;

    /** The stored position that a typed text stands for. */
    virtual float getValueForText (const juce::String& text) const = 0;
};

//==============================================================================
/**
    The position of a stored effect position: not a number reads as 0, anything else is limited
    to 0..1. Every read of a stored position goes through it, because sessions and presets are
    files the user can edit.
*/
double limitEffectPosition (double position) noexcept;

//==============================================================================
/**
    One parameter of an effect: a child tree of the effect's state, named by the parameter id,
    whose property "value" holds the parameter's position (0..1) in its range.

    The value object adds the mapping between position and real value, the display text, the
    parsing of typed text, a cached copy for the audio code and the cursor through which an
    effect region modulates the value while audio is processed. The plain class maps a position
    to itself; RangeMappedEffectValue maps it onto a range.

    Threads: built and edited on the message thread. The render thread works on a clone of the
    effect and reads only the cached position and the modulation cursor of that clone's values.
*/
class EffectValue : public EffectValueSliderTranslator
{
public:
    /** Gets or creates (through the undo manager) the child of the state tree named by the id and
        refers to its "value" property. The property is not written: a new child reads as 0.

        @param unitSuffix  removed from the end of typed text before it is read ("Hz", "db")
        @param flag        a plain flag kept with the value (see getFlag())
    */
    EffectValue (const juce::String& id, const juce::String& label, juce::ValueTree& effectState,
                 juce::UndoManager* undoManager, const juce::String& unitSuffix, bool flag);

    ~EffectValue() override;

    //==============================================================================
    /** The display text of the real value fromNormalised (x): 2 decimals below 100, 1 decimal up
        to 1000, whole numbers up to 10000, then thousands with a truncated hundreds digit and
        "k" (12.3k). The unit is not appended.
    */
    juce::String getTextForValue (double normalisedValue) const override;

    /** Removes the unit suffix from the end, reads the leading number (0 when there is none)
        and returns toNormalised of it.
    */
    float getValueForText (const juce::String& text) const override;

    /** Real value of a position; the plain class returns its argument. */
    virtual float fromNormalised (float position) const;

    /** Position of a real value; the plain class returns its argument. */
    virtual float toNormalised (float realValue) const;

    //==============================================================================
    /** The stored position from the cached copy, limited (limitEffectPosition()). Safe on the
        render thread of a clone.
    */
    double getNormalisedValue() const noexcept;

    /** fromNormalised of getNormalisedValue(): what the audio code uses while unmodulated. */
    float getRealValue() const;

    /** Writes the position through the undo manager; the effect's listeners hear of it. */
    void setNormalisedValue (double position);

    /** The juce::Value on the "value" property, for controls that bind to it. */
    juce::Value& getValueObject() noexcept { return value; }

    /**
        The position moved by a modulation: the stored position plus the source's offset at the
        time within a region of the given length, limited to 0..1 (not a number gives 0). The
        caller applies fromNormalised(). Reads the cached position, so it is safe on the render
        thread of a clone.
    */
    float getModulatedValue (double regionLength, double time, const EffectModulationSettings& source) const noexcept;

    //==============================================================================
    /**
        Sets up the modulation cursor for one processing block of numSamples samples that covers
        a region of the given length: the value is modulated when the source is not null and
        active (kind other than None); sample k of the block then stands for time k * length /
        numSamples. Call once per block before getNextRealValue().
    */
    void startModulation (const EffectModulationSettings* source, double regionLength, int numSamples) noexcept;

    /** The real value for the next sample of the block: while modulated, fromNormalised of
        getModulatedValue() at the cursor's time, the cursor then moving on by one sample;
        otherwise getRealValue().
    */
    float getNextRealValue() noexcept;

    /** Moves the cursor on by a number of samples without reading (for effects that read once
        per sub-block).
    */
    void skipSamples (int numSamples) noexcept;

    /** True between startModulation() with an active source and the next startModulation(). */
    bool isModulated() const noexcept { return modulated; }

    //==============================================================================
    /** The parameter id, which is also the child tree's type. */
    const juce::String& getId() const noexcept { return id; }

    /** The parameter's label ("Freq 1"). */
    const juce::String& getLabel() const noexcept { return label; }

    /** The unit suffix given at construction. */
    const juce::String& getUnitSuffix() const noexcept { return unitSuffix; }

    /** The flag given at construction; nothing here reads it. */
    bool getFlag() const noexcept { return flag; }

    /** The position a double click on a control restores; -1 when the value has none. */
    float getDefaultValue() const noexcept { return defaultValue; }

    /** Sets the position a double click restores (the effect's natural rest position). */
    void setDefaultValue (float position) noexcept { defaultValue = position; }

    /** True when a default position was set. */
    bool hasDefaultValue() const noexcept { return defaultValue >= 0.0f; }

private:
    double modulationStep = 0.0;
    double modulationLength = 0.0;
    int modulationCounter = 0;
    const EffectModulationSettings* modulationSource = nullptr;
    juce::ValueTree child;
    juce::Value value;
    juce::CachedValue<double> cached;
    float defaultValue = -1.0f;
    juce::String unitSuffix;
    juce::String id;
    juce::String label;
    bool flag = false;
    bool modulated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectValue)
};

//==============================================================================
/**
    Shows on each knob the value its effect value is modulated to at a time of a playing region:
    entry p of the list modulates the p-th pair. A knob whose index has no entry stops showing a
    modulated value, and repaints when it showed one. The knob has setModulatedValue (float) and
    a getKnobLook() with hasSecondPosition.
*/
template <typename Knob, size_t numKnobs>
void showModulatedKnobValues (const std::pair<EffectValue*, Knob*> (&shown)[numKnobs], double regionLength,
                              double position, const EffectModulationList& modulations)
{
    for (int p = 0; p < (int) numKnobs; ++p)
    {
        auto [value, knob] = shown[p];

        if (const auto* point = modulations.getEntry (p))
        {
            knob->setModulatedValue (value->getModulatedValue (regionLength, position, *point));
        }
        else if (knob->getKnobLook().hasSecondPosition)
        {
            knob->getKnobLook().hasSecondPosition = false;
            knob->repaint();
        }
    }
}

//==============================================================================
/**
    An EffectValue whose position maps onto a range (start, end, interval, skew): the real value
    is the range's value at the position, limited to 0..1 first; a real value maps back to a
    position limited to 0..1. Neither direction snaps to the interval.
*/
class RangeMappedEffectValue : public EffectValue
{
public:
    RangeMappedEffectValue (const juce::String& id, const juce::String& label, juce::ValueTree& effectState,
                            juce::UndoManager* undoManager, const juce::String& unitSuffix, bool flag,
                            juce::NormalisableRange<float> range);

    ~RangeMappedEffectValue() override;

    float fromNormalised (float position) const override;
    float toNormalised (float realValue) const override;

    /** The range given at construction. */
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

private:
    juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeMappedEffectValue)
};

//==============================================================================
/**
    A choice parameter: an ordered list of option names and a stored position 0..1 in the
    child tree named by the id. The current option is min (count - 1, floor (count * position)),
    so both the editors' index / (count - 1) and index / count decode to the same option.
*/
class EffectSelectionValue : public EffectValueSliderTranslator
{
public:
    /** Gets or creates the child tree named by the id; the property is not written. */
    EffectSelectionValue (const juce::String& id, const juce::String& label, juce::ValueTree& effectState,
                          juce::UndoManager* undoManager, const juce::StringArray& choices);

    ~EffectSelectionValue() override;

    /** The option name at the position's index; empty when the index is outside the list. */
    juce::String getTextForValue (double normalisedValue) const override;

    /** The index of the first option equal to the text (case-sensitive) divided by the count;
        -1 / count for a text that is no option.
    */
    float getValueForText (const juce::String& text) const override;

    /** The current option index from the cached position (limited first); -1 without options.
        Safe on the render thread of a clone.
    */
    int getIndex() const noexcept;

    /** The index a position stands for: min (count - 1, floor (count * limited position)). */
    int getIndexForValue (double normalisedValue) const noexcept;

    /** The juce::Value on the "value" property. */
    juce::Value& getValueObject() noexcept { return value; }

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::StringArray& getChoices() const noexcept { return choices; }

private:
    juce::ValueTree child;
    juce::Value value;
    juce::CachedValue<double> cached;
    juce::String id;
    juce::String label;
    juce::StringArray choices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSelectionValue)
};

//==============================================================================
/** An on/off parameter: a bool in the "value" property of the child tree named by the id. */
class EffectToggleValue
{
public:
    /** Gets or creates the child tree named by the id; the property is not written, so a new
        toggle reads false.
    */
    EffectToggleValue (const juce::String& id, const juce::String& label, juce::ValueTree& effectState,
                       juce::UndoManager* undoManager);

    ~EffectToggleValue();

    /** The cached state. Safe on the render thread of a clone. */
    bool isOn() const noexcept;

    /** The juce::Value on the "value" property. */
    juce::Value& getValueObject() noexcept { return value; }

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getLabel() const noexcept { return label; }

private:
    juce::ValueTree child;
    juce::Value value;
    juce::CachedValue<bool> cached;
    juce::String id;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectToggleValue)
};

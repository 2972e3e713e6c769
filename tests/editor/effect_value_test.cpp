/*
 * Checks effect values, which keep a position from 0 to 1 in a child of the effect's state and
 * present it as a number, an option, a switch or text. The tests write the stored property
 * directly or go through the value objects, then compare the readings, with NaN, infinite and
 * out-of-range input among the cases. Modulation builds on this: a settings entry yields an
 * offset, startModulation sets it up for a number of samples, and getNextRealValue returns one
 * limited reading and moves on.
 */
#include <editor/effect_value.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<double>::infinity();

juce::ValueTree makeModulation (int kind, double start, double period, double amount)
{
    juce::ValueTree mod ("mod");
    mod.setProperty ("mod_id", 0, nullptr);
    mod.setProperty ("mod_type", kind, nullptr);
    mod.setProperty ("mod_start", start, nullptr);
    mod.setProperty ("mod_period", period, nullptr);
    mod.setProperty ("mod_amp", amount, nullptr);
    return mod;
}
} // namespace

//==============================================================================
TEST (EffectValue, StoredPositionsAreLimited)
{
    struct Case
    {
        juce::var stored;
        double position;    // what every reader sees
        float frequency;    // the 20..20000 Hz range with skew 0.3 at that position
        int choice;         // of five options
    };

    const juce::NormalisableRange<float> range (20.0f, 20000.0f, 0.0f, 0.3f);

    // The option index is the position times the number of options, cut to a whole number and
    // capped at the last one: 0.25 * 5 = 1.25 gives 1, while 1.0 * 5 = 5 is capped at 4. NaN and
    // text without a number read as 0, and an infinity goes to the end on its side.
    const Case cases[] = {
        { juce::var(), 0.0, 20.0f, 0 }, // never written
        { 0.0, 0.0, 20.0f, 0 },
        { 0.25, 0.25, range.convertFrom0to1 (0.25f), 1 },
        { 0.8, 0.8, range.convertFrom0to1 (0.8f), 4 },
        { 1.0, 1.0, 20000.0f, 4 },      // not a sixth option
        { -1.0, 0.0, 20.0f, 0 },
        { 7.5, 1.0, 20000.0f, 4 },
        { notANumber, 0.0, 20.0f, 0 },
        { infinity, 1.0, 20000.0f, 4 },
        { -infinity, 0.0, 20.0f, 0 },
        { "0.5", 0.5, range.convertFrom0to1 (0.5f), 2 }, // as read back from XML
        { "rubbish", 0.0, 20.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        juce::ValueTree state ("Eq");
        RangeMappedEffectValue freq ("freq_1", "Freq 1", state, nullptr, "Hz", true, range);
        EffectValue plain ("plain", "Plain", state, nullptr, {}, false);
        EffectSelectionValue type ("type_1", "Type 1", state, nullptr,
                                   { "Bell", "LowShelf", "HighShelf", "LowCut", "HighCut" });

        // The property is written after construction and past the setters, so the limit has to be
        // applied on reading. A void case is skipped, which leaves the child without the property.
        for (const auto* id : { "freq_1", "plain", "type_1" })
            if (! c.stored.isVoid())
                state.getChildWithName (id).setProperty ("value", c.stored, nullptr);

        EXPECT_EQ (freq.getNormalisedValue(), c.position);
        EXPECT_FLOAT_EQ (freq.getRealValue(), c.frequency);
        EXPECT_EQ (plain.getRealValue(), (float) c.position);
        EXPECT_EQ (type.getIndex(), c.choice);
    }
}

TEST (EffectValue, ConstructionMakesTheChildButNoValue)
{
    juce::UndoManager um;
    juce::ValueTree state ("PANNER");
    EffectValue pan ("pan", "Pan", state, &um, {}, false);

    const auto child = state.getChildWithName ("pan");
    ASSERT_TRUE (child.isValid());
    EXPECT_FALSE (child.hasProperty ("value"));
    EXPECT_EQ (pan.getId(), "pan");
    EXPECT_EQ (pan.getLabel(), "Pan");
    EXPECT_FALSE (pan.hasDefaultValue());

    // A second value on the same id shares the child rather than adding one.
    EffectValue again ("pan", "Pan", state, &um, {}, false);
    EXPECT_EQ (state.getNumChildren(), 1);

    // Both objects read the property of the one child, so the second sees the edit and its undo
    // without being told. Once undone, the position reads 0, like that of a value not yet written.
    pan.setNormalisedValue (0.75);
    EXPECT_EQ (again.getNormalisedValue(), 0.75);
    um.undo();
    EXPECT_EQ (again.getNormalisedValue(), 0.0);
}

TEST (EffectValue, RealValuesMapBackToLimitedPositions)
{
    juce::ValueTree state ("X");
    RangeMappedEffectValue gain ("gain_1", "Gain 1", state, nullptr, "db", true, { -36.0f, 36.0f, 0.0f, 1.0f });

    struct Case
    {
        float real, position;
    };

    // The position is (real + 36) / 72, so a gain of 0 gives 36 / 72 = 0.5. Numbers outside the
    // range end at 0 or 1, and NaN goes to 0 instead of passing through.
    const Case cases[] = {
        { -36.0f, 0.0f }, { 0.0f, 0.5f }, { 36.0f, 1.0f }, { 100.0f, 1.0f }, { -100.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (gain.toNormalised (c.real), c.position) << c.real;

    EXPECT_FLOAT_EQ (gain.fromNormalised (-1.0f), -36.0f); // an unset default of -1
    EXPECT_FLOAT_EQ (gain.fromNormalised (std::numeric_limits<float>::quiet_NaN()), -36.0f);
}

TEST (EffectValue, DisplayAndTypedText)
{
    juce::ValueTree state ("X");
    EffectValue plain ("v", "V", state, nullptr, "Hz", false);

    // The number of decimals follows the value before rounding: 99.999 still gets two and shows
    // 100.00, 999.96 gets one, and 9999.6 gets none and shows 10000 without the k that starts at
    // 10000.0.
    const std::pair<double, const char*> shown[] = {
        { 99.999, "100.00" }, { 999.96, "1000.0" }, { 9999.6, "10000" }, { 10000.0, "10.0k" },
        { 20000.0, "20.0k" },  { 12345.0, "12.3k" }, { -6.0, "-6.00" },  { 123.44, "123.4" },
    };

    for (const auto& [real, text] : shown)
        EXPECT_EQ (plain.getTextForValue (real), text) << real;

    EXPECT_FLOAT_EQ (plain.getValueForText ("250 Hz"), 250.0f);
    EXPECT_FLOAT_EQ (plain.getValueForText ("250Hz"), 250.0f);
    EXPECT_FLOAT_EQ (plain.getValueForText ("Hz"), 0.0f);
    EXPECT_FLOAT_EQ (plain.getValueForText ("loud"), 0.0f);

    const juce::NormalisableRange<float> range (20.0f, 20000.0f, 0.0f, 0.3f);
    RangeMappedEffectValue freq ("f", "F", state, nullptr, "Hz", false, range);
    // A plain value returns the typed number itself, 250 above, whereas a range-mapped one returns
    // the position for it, with the skew of the range applied.
    EXPECT_NEAR (freq.getValueForText ("1000 Hz"), range.convertTo0to1 (1000.0f), 1.0e-6);
    EXPECT_EQ (freq.getTextForValue (1.0), "20.0k");
}

TEST (EffectSelectionValue, OptionsAndTexts)
{
    juce::ValueTree state ("X");
    EffectSelectionValue type ("type_1", "Type 1", state, nullptr,
                               { "Bell", "LowShelf", "HighShelf", "LowCut", "HighCut" });

    EXPECT_EQ (type.getTextForValue (0.25), "LowShelf");
    // Two scales meet here. getValueForText gives index / count, so LowCut is 3 / 5 = 0.6, while
    // the editors write 3 / 4 = 0.75. Multiplied by 5 and cut, both give 3, so either position
    // selects the same option.
    EXPECT_EQ (type.getTextForValue (0.75), "LowCut");   // index / (count - 1) as the editors write it
    EXPECT_EQ (type.getTextForValue (1.0), "HighCut");
    EXPECT_EQ (type.getTextForValue (notANumber), "Bell");
    EXPECT_FLOAT_EQ (type.getValueForText ("HighShelf"), 0.4f);
    // Text that matches no option has the index -1 and so gives -1 / 5 = -0.2, which its sign
    // tells apart from a real option.
    EXPECT_FLOAT_EQ (type.getValueForText ("highshelf"), -0.2f); // case matters
    EXPECT_EQ (type.getIndexForValue (type.getValueForText ("LowCut")), 3);

    EffectSelectionValue empty ("e", "E", state, nullptr, {});
    // With no options there is no last index to cap at, so a caller has to expect -1 before using
    // the result as an index.
    EXPECT_EQ (empty.getIndex(), -1);
    EXPECT_EQ (empty.getTextForValue (0.5), "");
}

TEST (EffectToggleValue, ReadsFalseUntilSet)
{
    juce::ValueTree state ("GRAINSTRETCH");
    EffectToggleValue hard ("grainHard", "Hard", state, nullptr);
    EXPECT_FALSE (hard.isOn());
    // Assigning to the juce::Value writes the tree's property, so the change shows in isOn() and
    // in the stored child alike.
    hard.getValueObject() = true;
    EXPECT_TRUE (hard.isOn());
    EXPECT_TRUE ((bool) state.getChildWithName ("grainHard")["value"]);
}

//==============================================================================
TEST (EffectModulationSettings, OffsetsPerKind)
{
    struct Case
    {
        int kind;
        double start, period, amount, length, time;
        float expected;
    };

    // The offset is amount * w + (start - 0.5). For the falling sweep, w is 2 / 4, which gives
    // -1.0 * 0.5 + 0.2 = -0.3. For the saw with period 2, beat 1.5 is 0.75 of a cycle.
    const Case cases[] = {
        { 1, 0.5, 1.0, 0.0, 4.0, 3.0, 0.0f },     // defaults move nothing
        { 0, 0.9, 1.0, 1.0, 4.0, 1.0, 0.0f },     // none ignores the start too
        { 9, 0.9, 1.0, 1.0, 4.0, 1.0, 0.0f },     // unknown kinds are none
        { 1, 0.5, 1.0, 1.0, 4.0, 0.0, 0.0f },     // sweep
        { 1, 0.5, 1.0, 1.0, 4.0, 3.0, 0.75f },
        { 1, 0.7, 1.0, -1.0, 4.0, 2.0, -0.3f },
        { 2, 0.5, 1.0, 1.0, 4.0, 0.0, 0.0f },     // sine
        { 2, 0.5, 1.0, 1.0, 4.0, 0.5, 1.0f },
        { 2, 0.5, 1.0, 1.0, 4.0, 1.0, 0.0f },
        { 3, 0.5, 2.0, 1.0, 4.0, 1.5, 0.75f },    // saw
        { 4, 0.5, 1.0, 0.5, 4.0, 0.25, 0.0f },    // square
        { 4, 0.5, 1.0, 0.5, 4.0, 0.75, 0.5f },
        { 5, 0.5, 1.0, 1.0, 4.0, 0.25, 0.5f },    // triangle
        { 5, 0.5, 1.0, 1.0, 4.0, 0.75, 0.5f },
        { 5, 0.5, 1.0, 1.0, 4.0, 0.5, 1.0f },
        { 1, 0.5, 1.0, 1.0, 0.0, 0.0, 0.0f },     // a region without length
        { 3, 0.5, 0.0, 1.0, 4.0, 1.0 / 128.0, 0.5f }, // a stored period of 0 reads as 1/64
    };

    for (const auto& c : cases)
    {
        const EffectModulationSettings mod (nullptr, makeModulation (c.kind, c.start, c.period, c.amount), 0);
        EXPECT_NEAR (mod.getValue (c.length, c.time), c.expected, 1.0e-6)
            << "kind " << c.kind << " at " << c.time;
    }

    EffectModulationSettings fresh (nullptr, juce::ValueTree ("mod"), 4);
    EXPECT_EQ (fresh.getKind(), EffectModulationSettings::Sweep);
    EXPECT_EQ (fresh.getStart(), 0.5);
    EXPECT_EQ (fresh.getPeriod(), 1.0);
    EXPECT_EQ ((int) fresh.getState()["mod_id"], 4);
    fresh.setPeriod (0.001);
    EXPECT_EQ (fresh.getPeriod(), EffectModulationSettings::minimumPeriod);
    EXPECT_EQ (EffectModulationSettings::getModulationKindName (7), "None");
    EXPECT_EQ (EffectModulationSettings::getModulationKindName (2), "Sine");
}

TEST (EffectValue, ModulationCursorWalksTheRegion)
{
    juce::ValueTree state ("X");
    RangeMappedEffectValue mix ("mix", "Mix", state, nullptr, {}, false, { 0.0f, 1.0f });
    mix.setNormalisedValue (0.5);

    const EffectModulationSettings sweep (nullptr, makeModulation (1, 0.5, 1.0, 1.0), 0);
    constexpr int numSamples = 8;

    mix.startModulation (&sweep, 2.0, numSamples);
    ASSERT_TRUE (mix.isModulated());

    // Sample n lies n / 8 of the way through the region, so the sweep adds n / 8 to the base of
    // 0.5. At n = 4 the sum reaches 1.0, and the limit holds it there for the rest.
    for (int n = 0; n < numSamples; ++n)
        EXPECT_FLOAT_EQ (mix.getNextRealValue(), juce::jmin (1.0f, 0.5f + (float) n / numSamples)) << n;

    // Sub-block readers move the cursor on without reading.
    mix.startModulation (&sweep, 2.0, numSamples);
    // Starting again put the cursor back to the first sample, so after skipping two the next
    // reading is sample 2: 0.5 + 2 / 8 = 0.75.
    mix.skipSamples (2);
    EXPECT_FLOAT_EQ (mix.getNextRealValue(), 0.75f);

    const EffectModulationSettings none (nullptr, makeModulation (0, 0.9, 1.0, 1.0), 0);

    // Kind None counts as no modulation even with its start at 0.9, just like a null source.
    // Either one has to replace the sweep started before it, or the two readings would go on
    // rising instead of staying at 0.5.
    for (const auto* source : { &none, static_cast<const EffectModulationSettings*> (nullptr) })
    {
        mix.startModulation (source, 2.0, numSamples);
        EXPECT_FALSE (mix.isModulated());
        EXPECT_FLOAT_EQ (mix.getNextRealValue(), 0.5f);
        EXPECT_FLOAT_EQ (mix.getNextRealValue(), 0.5f);
    }

    // A position pushed below 0 by the modulation is limited, and so is a stored NaN.
    const EffectModulationSettings down (nullptr, makeModulation (1, 0.0, 1.0, -1.0), 0);
    // Half way through, the offset is -1.0 * 0.5 + (0.0 - 0.5) = -1.0, which takes 0.5 to -0.5 and
    // so to the limit of 0. The NaN stored next reads as position 0, to which the sweep adds 0.5.
    EXPECT_EQ (mix.getModulatedValue (2.0, 1.0, down), 0.0f);
    state.getChildWithName ("mix").setProperty ("value", notANumber, nullptr);
    EXPECT_EQ (mix.getModulatedValue (2.0, 1.0, sweep), 0.5f);
}

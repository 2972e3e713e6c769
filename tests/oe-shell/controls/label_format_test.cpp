// What a formatted label shows for its format and the value that feeds it.

#include "../ui/ui_test_models.h"

#include <controls/label_format.h>
#include <oe-shell/engine/row_script.h>
#include <ui/ui_context.h>
#include <ui/ui_property.h>

#include <engine/oe_parameter.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct FormatCase
{
    const char* format;
    UiPropertyValue value;
    const char* shown;
};

TEST (LabelFormat, PlaceholdersOfANumber)
{
    const FormatCase cases[] = {
        {"$VALUE", 0.5, "0.500000"},
        {"$.2VALUE", 0.5, "0.50"},
        {"$.0VALUE", 0.6, "1"},
        {"$.0VALUE", 3.14159, "3"},
        {"Level $.1VALUE", 0.26, "Level 0.3"},
        {"$.2VALUE", -0.004, "-0.00"},
        // Every occurrence, each with its own decimals.
        {"Gain $.1VALUE $.1VALUE", 3.14159, "Gain 3.1 3.1"},
        {"$.1VALUE / $.3VALUE", 2.0, "2.0 / 2.000"},
        {"$.3VALUE$.1VALUE$.3VALUE", 2.0, "2.0002.02.000"},
        {"$.02VALUE", 1.0, "1.00"},
        // The unit is empty; the display text of a plain value is its text.
        {"$VALUE$UNIT", 0.5, "0.500000"},
        {"$UNIT$UNIT x", 0.5, " x"},
        {"$TEXT_VALUE", 0.25, "0.250000"},
        {"[$TEXT_VALUE|$VALUE]", 1.5, "[1.500000|1.500000]"},
        // An integer counts as its number.
        {"$.2VALUE $VALUE", 7, "7.00 7"},
        // Not placeholders: stays as written.
        {"$.VALUE", 1.0, "$.VALUE"},
        {"$.1VALU", 1.0, "$.1VALU"},
        {"$.x1VALUE", 1.0, "$.x1VALUE"},
        {"$value $TEXTVALUE $", 1.0, "$value $TEXTVALUE $"},
        {"$$VALUE", 1.0, "$1.000000"},
        {"$.$.1VALUE", 1.0, "$.1.0"},
        {"no placeholder", 1.0, "no placeholder"},
        {"", 1.0, ""},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.format);
        EXPECT_EQ (expandLabelFormat (testCase.format, UiProperty (testCase.value)), testCase.shown);
    }
}

TEST (LabelFormat, DecimalCountsBeyondFifteenShowFifteen)
{
    // A count no integer holds would make an integer parse throw; a very large one would make the
    // number formatting itself fail. Either shows fifteen decimals.
    const FormatCase cases[] = {
        {"$.15VALUE", 0.5, "0.500000000000000"},
        {"$.16VALUE", 0.5, "0.500000000000000"},
        {"$.2147483647VALUE", 0.5, "0.500000000000000"},
        {"$.2147483648VALUE", 0.5, "0.500000000000000"},
        {"$.99999999999999999999999999VALUE x $.1VALUE", 0.5, "0.500000000000000 x 0.5"},
        {"$.000000000000000000000000001VALUE", 0.5, "0.5"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.format);
        EXPECT_EQ (expandLabelFormat (testCase.format, UiProperty (testCase.value)), testCase.shown);
    }
}

TEST (LabelFormat, ValuesWithoutANumberGiveMinusOneToTheDecimalPlaceholder)
{
    const FormatCase cases[] = {
        {"$.2VALUE|$VALUE", true, "-1.00|1"},
        {"$.1VALUE|$VALUE", std::string ("loud"), "-1.0|loud"},
        {"$.1VALUE|$VALUE", std::vector<double>{1.5, 2.0}, "-1.0|1.5000002.000000"},
        {"$.1VALUE|$VALUE", std::vector<std::string>{"a", "b"}, "-1.0|ab"},
        {"$.1VALUE|$VALUE", std::vector<bool>{true, false}, "-1.0|10"},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.format);
        EXPECT_EQ (expandLabelFormat (testCase.format, UiProperty (testCase.value)), testCase.shown);
    }
}

TEST (LabelFormat, AnEntryWithoutValueShowsTheDefaults)
{
    const UiProperty unbound;

    EXPECT_EQ (expandLabelFormat ("$.2VALUE", unbound), "-1.00");
    EXPECT_EQ (expandLabelFormat ("[$VALUE][$TEXT_VALUE][$UNIT]", unbound), "[][][]");
}

TEST (LabelFormat, AReplacingTextIsNotSearchedAgain)
{
    const UiProperty text (std::string ("$UNIT $.1VALUE $VALUE"));

    EXPECT_EQ (expandLabelFormat ("<$VALUE>", text), "<$UNIT $.1VALUE $VALUE>");
    EXPECT_EQ (expandLabelFormat ("<$TEXT_VALUE>", text), "<$UNIT $.1VALUE $VALUE>");
}

// The format's own words are the label's title, the inserted values its value: the parts that the
// script of the parameter behind the label may hide, one or both.
TEST (LabelFormat, TheWordsAreTheTitleAndTheInsertedValuesTheValue)
{
    struct PartsCase
    {
        bool withTitle, withValue;
        const char* shown;
    };

    const UiProperty level (-3.25);

    for (const auto& c : {PartsCase{true, true, "Volume -3.2 dB"}, PartsCase{false, true, "-3.2"},
                          PartsCase{true, false, "Volume  dB"}, PartsCase{false, false, ""}})
    {
        SCOPED_TRACE (std::string (c.withTitle ? "title" : "no title") + ", " +
                      (c.withValue ? "value" : "no value"));
        EXPECT_EQ (expandLabelFormat ("Volume $.1VALUE dB", level, c.withTitle, c.withValue), c.shown);
    }

    // An inserted text is the value whatever it holds.
    EXPECT_EQ (expandLabelFormat ("<$VALUE>", UiProperty (std::string ("a b")), false, true), "a b");
}

//==============================================================================
/** An instrument with a stepped parameter that names its steps and a real one with a unit, and
    the processor's side of a UI context over them. */
class ParameterOwner : public oeuitest::StubUiContextOwner
{
public:
    enum Id : int32_t
    {
        sustain,
        gain
    };

    ParameterOwner()
    {
        using engine_test::controlRow;
        using PT = OndrelEngine::ParameterType;

        engine.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        engine_test::RowScript::addTo (
            *engine.getInstrument(),
            {controlRow ("Sustain", PT::Integer, 0, 1, 3, 0, nullptr, "Off|On|Latch|Damper"),
             controlRow ("Gain", PT::Real, 0, 25, 100, 0, "dB")});
        engine.rebuildPublishedParameters();

        for (const auto& parameter : engine.getPublishedParameters())
        {
            auto entry = std::make_unique<ParameterEntry>();
            entry->parameter = parameter.get();
            entries[parameter->index] = std::move (entry);
        }
    }

    ParameterEntry* getParameterEntry (int32_t id) override
    {
        const auto found = entries.find (id);
        return found != entries.end() ? found->second.get() : nullptr;
    }

    OndrelEngine::OEPub engine;
    std::map<int32_t, std::unique_ptr<ParameterEntry>> entries;
};

class LabelFormatOfParameter : public ::testing::Test
{
protected:
    LabelFormatOfParameter() : context (UiContext::create (isolate, &owner, nullptr)) {}
    ~LabelFormatOfParameter() override { UiContext::destroy (isolate); }

    v8::Isolate* const isolate = oeuitest::fakeIsolate (6);
    ParameterOwner owner;
    UiContext& context;
};

TEST_F (LabelFormatOfParameter, TextValueIsTheParametersOwnText)
{
    const auto sustain = UiProperty::forParameter (&context, ParameterOwner::sustain);
    const auto gain = UiProperty::forParameter (&context, ParameterOwner::gain);

    EXPECT_EQ (expandLabelFormat ("$TEXT_VALUE ($VALUE, $.0VALUE)", sustain), "On (1.000000, 1)");

    owner.entries.at (ParameterOwner::sustain)->parameter->setValue (2.0);
    EXPECT_EQ (expandLabelFormat ("$TEXT_VALUE", sustain), "Latch") << "read as the call runs";

    // The parameter has a unit of its own, but the label's unit text stays empty.
    EXPECT_EQ (expandLabelFormat ("$.1VALUE$UNIT", gain), "25.0");
}
} // namespace

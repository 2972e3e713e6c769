#include <ui/control_type_registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
/** A factory that makes no model and notes which factory the table called with which type. */
ControlFactory noting (std::vector<std::string>& calls, const ControlTypeTable& table,
                       std::string factoryName)
{
    return [&calls, &table, factoryName] (v8::Isolate*, const YAML::Node& node)
    {
        calls.push_back (factoryName + " for " + table.typeOf (node));
        return static_cast<UiModelBase*> (nullptr);
    };
}
} // namespace

TEST (ControlTypeTableTest, TheBuiltInTypesKeepTheirOrderWhateverOrderTheirFilesRegisterIn)
{
    // Every built-in type but "slider", which comes with "knob", as each model file registers its
    // own; two types of other components interleaved.
    std::vector<std::string> registrations;

    for (const auto& name : ControlTypeTable::builtInTypeNames())
        if (name != "slider")
            registrations.push_back (name);

    std::vector<std::string> calls;

    for (const auto seed : {1u, 7u, 42u})
    {
        SCOPED_TRACE (seed);
        auto shuffled = registrations;
        std::shuffle (shuffled.begin(), shuffled.end(), std::mt19937 (seed));
        shuffled.insert (shuffled.begin() + 5, "extra_first");
        shuffled.insert (shuffled.begin() + 12, "extra_second");

        ControlTypeTable table;

        for (const auto& name : shuffled)
            table.registerType (name, noting (calls, table, name));

        auto expected = ControlTypeTable::builtInTypeNames();
        expected.push_back ("extra_first");
        expected.push_back ("extra_second");
        EXPECT_EQ (table.getTypeNames(), expected);
    }

    EXPECT_EQ (ControlTypeTable::builtInTypeNames().size(), 23u);
    EXPECT_EQ (ControlTypeTable::builtInTypeNames().front(), "waveform");
    EXPECT_EQ (ControlTypeTable::builtInTypeNames().back(), "windowproxy");
}

TEST (ControlTypeTableTest, ASliderNodeIsMadeByTheKnobsFactoryAndKeepsItsOwnTypeName)
{
    std::vector<std::string> calls;
    ControlTypeTable table;
    table.registerType ("label", noting (calls, table, "label factory"));
    table.registerType ("knob", noting (calls, table, "first knob factory"));

    EXPECT_EQ (table.getTypeNames(), (std::vector<std::string>{"label", "knob", "slider"}));

    for (const auto* yaml : {"slider: ~\nid: s", "knob: ~", "label: ~"})
    {
        const auto node = YAML::Load (yaml);
        EXPECT_EQ (table.create (table.typeOf (node), nullptr, node), nullptr);
    }

    // The knob's factory registered again serves both names; each name is listed once.
    table.registerType ("knob", noting (calls, table, "second knob factory"));
    const auto slider = YAML::Load ("slider: ~");
    table.create (table.typeOf (slider), nullptr, slider);

    EXPECT_EQ (table.getTypeNames(), (std::vector<std::string>{"label", "knob", "slider"}));
    EXPECT_EQ (calls,
               (std::vector<std::string>{"first knob factory for slider", "first knob factory for knob",
                                         "label factory for label", "second knob factory for slider"}));
}

TEST (ControlTypeTableTest, ANodeHasATypeOnlyWhenItNamesExactlyOneRegisteredType)
{
    std::vector<std::string> calls;
    ControlTypeTable table;

    for (const auto& name : ControlTypeTable::builtInTypeNames())
        table.registerType (name, noting (calls, table, name));

    struct Case
    {
        const char* yaml;
        std::string expectedType;
    };

    const Case cases[] = {
        {"knob:\nid: k\nx: 4", "knob"},
        {"slider: ~", "slider"},
        {"windowproxy:\nwidth: 640", "windowproxy"},
        // The type key's value is never looked at.
        {"label: a text", "label"},
        {"label: 12", "label"},
        {"label: {text: hi}", "label"},
        {"label: [1, 2]", "label"},
        // Two types, whichever comes first in the node or in the table.
        {"knob: ~\nlabel: ~", ""},
        {"label: ~\nknob: ~", ""},
        {"knob: ~\nslider: ~", ""},
        {"waveform: ~\nwindowproxy: ~", ""},
        // No registered type: names only look alike, or the node is no map.
        {"id: k\nwidth: 4", ""},
        {"Knob: ~", ""},
        {"knob ~", ""},
        {"[knob]", ""},
        {"knob", ""},
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaml);
        EXPECT_EQ (table.typeOf (YAML::Load (c.yaml)), c.expectedType);
    }

    EXPECT_EQ (table.create ("", nullptr, YAML::Load ("knob: ~\nlabel: ~")), nullptr);
    EXPECT_EQ (table.create ("mystery", nullptr, YAML::Load ("mystery: ~")), nullptr);
    EXPECT_FALSE (table.findFactory ("mystery"));
    EXPECT_TRUE (calls.empty());
}

// The key handling mixin: the text a script receives for a key, the description's flag words,
// and the way from a key press on a control to the script.

#include <ui/keyable.h>

#include <gtest/gtest.h>

TEST (KeyText, ModifiersComeFirstInTheirOrder)
{
    using KP = juce::KeyPress;
    using MK = juce::ModifierKeys;

    struct Case
    {
        KP key;
        const char* expected;
    };

    const Case cases[] = {
        {KP ('s', MK (MK::ctrlModifier | MK::shiftModifier), 'S'), "ctrl + shift + S"},
        {KP ('a', MK (MK::altModifier | MK::shiftModifier | MK::ctrlModifier), 'a'), "ctrl + shift + alt + A"},
        {KP ('a', MK(), 'a'), "A"},
        {KP (KP::returnKey), "return"},
        {KP (KP::escapeKey), "escape"},
        {KP (KP::leftKey, MK (MK::altModifier), 0), "alt + cursor left"},
        {KP (KP::F5Key), "F5"},
        {KP (KP::numberPad7), "numpad 7"},
        // A slash typed with shift on some layouts is still the slash alone.
        {KP ('7', MK (MK::shiftModifier), '/'), "/"},
        {KP (KP::numberPadDivide, MK (MK::ctrlModifier), '/'), "ctrl + numpad /"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeKeyPress (c.key), c.expected);
}

TEST (KeyYaml, OnlyYamlBooleanWordsSetTheFlag)
{
    struct Case
    {
        const char* yaml;
        int expected; // -1: the flag is left alone
    };

    const Case cases[] = {
        {"{consume_event: Yes}", 1}, {"{consume_event: YES}", 1},  {"{consume_event: y}", 1},
        {"{consume_event: true}", 1}, {"{consume_event: On}", 1},  {"{consume_event: off}", 0},
        {"{consume_event: N}", 0},   {"{consume_event: FALSE}", 0}, {"{consume_event: yEs}", -1},
        {"{consume_event: maybe}", -1}, {"{consume_event: 1}", -1}, {"{consume_event: ~}", -1},
        {"{consume_event: [true]}", -1}, {"{}", -1},
    };

    for (const auto& c : cases)
    {
        for (const bool before : {false, true})
        {
            bool flag = before;
            EXPECT_EQ (readYamlFlag (YAML::Load (c.yaml)["consume_event"], flag), c.expected != -1) << c.yaml;
            EXPECT_EQ (flag, c.expected == -1 ? before : c.expected == 1) << c.yaml;
        }
    }
}

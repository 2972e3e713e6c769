#include <engine/containers/script.h>
#include <engine/instrument.h>
#include <engine/script/script_program.h>

#include <gtest/gtest.h>

#include <string>

using namespace OndrelEngine;

TEST (BuiltinsInterface, InitShapesTheDeclaredControls)
{
    Instrument instrument (nullptr);
    auto* script = new Script (&instrument);
    auto& scripts = const_cast<ModuleList&> (instrument.getList (Instrument::List::scripts));
    ASSERT_TRUE (scripts.insert (0, script));

    const std::string source = "on init\n"
                               "    declare knob\n"
                               "    declare time\n"
                               "    declare level\n"
                               "    declare label\n"
                               "    declare plain\n"
                               "    declare ids[4]\n"
                               "    ui_knob(knob, 0, 100, 1)\n"
                               "    ui_knob(time, 0, 1000, 1)\n"
                               "    ui_slider(level, -60, 0)\n"
                               "    ui_label(label, 1, 1)\n"
                               "    set_knob_unit(knob, KNOB_UNIT_MS)\n"
                               "    set_knob_unit(time, 9)\n"
                               "    set_knob_defval(knob, 25)\n"
                               "    set_knob_label(knob, \"fast\")\n"
                               "    prop_exp(time, 10, 5000, 0)\n"
                               "    prop_decibels(level, 0, 6)\n"
                               "    set_text(label, \"hello\")\n"
                               "    ids[0] = get_ui_id(knob)\n"
                               "    ids[1] = get_ui_id(label)\n"
                               "    ids[2] = get_ui_id(plain)\n"
                               "    set_control_par(get_ui_id(level), CONTROL_PAR_MIN_VALUE, -90)\n"
                               "    set_control_par(get_ui_id(level), CONTROL_PAR_MAX_VALUE, 12)\n"
                               "    set_control_par(get_ui_id(level), CONTROL_PAR_UNIT, KNOB_UNIT_DB)\n"
                               "    set_control_par(get_ui_id(time), CONTROL_PAR_VALUE, 300)\n"
                               "    set_control_par(9, CONTROL_PAR_VALUE, 300)\n"
                               "    set_control_par_str(get_ui_id(label), CONTROL_PAR_TEXT, \"changed\")\n"
                               "    hide_part(knob, HIDE_PART_BG)\n"
                               "    ids[3] = get_control_par(get_ui_id(knob), CONTROL_PAR_MAX_VALUE)\n"
                               "end on\n";
    char* text = const_cast<char*> (source.c_str());
    ASSERT_TRUE (script->setParameter (Script::scriptRow, {&text, 0}));
    ASSERT_NE (script->getProgram(), nullptr) << (script->status != nullptr ? script->status : "");
    ASSERT_GE (script->getNumControls(), 4);

    const auto* knob = script->getControl (0);
    const auto* time = script->getControl (1);
    const auto* level = script->getControl (2);
    const auto* label = script->getControl (3);

    EXPECT_STREQ (knob->unit, "ms");
    EXPECT_EQ (knob->defaultValue, 25);
    EXPECT_STREQ (knob->displayText, "fast");
    EXPECT_STREQ (time->unit, "") << "an unknown unit changes nothing";
    EXPECT_EQ (time->valueType, ScriptControl::timeValue);
    EXPECT_EQ (time->secondMinimum, 10);
    EXPECT_EQ (time->secondMaximum, 5000);
    EXPECT_EQ (level->valueType, ScriptControl::continuousValue);
    EXPECT_EQ (level->displayMaximum, 6);
    EXPECT_EQ (level->minimum, -90);
    EXPECT_EQ (level->maximum, 12);
    EXPECT_STREQ (level->unit, "dB");
    EXPECT_STREQ (label->displayText, "changed");

    auto& program = *script->getProgram();
    const auto integer = [&program] (const char* name, int element)
    { return program.variables[static_cast<std::size_t> (program.findVariable (name))].integers[element]; };

    EXPECT_EQ (integer ("ids", 0), 1);
    EXPECT_EQ (integer ("ids", 1), 4);
    EXPECT_EQ (integer ("ids", 2), 0) << "a variable without a control";
    EXPECT_EQ (integer ("ids", 3), 0) << "the other control builtins give 0";
    EXPECT_EQ (integer ("time", 0), 300);
}

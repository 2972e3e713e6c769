/*
 * Compiles short scripts into a Script module and checks what their user interface calls leave in
 * three places: the script's variables, its control objects and the module's parameter rows.
 * Setting the script row both compiles the source and runs its "on init", so the results can be
 * read as soon as that call returns. Controls and their rows count from 0, while the ids a script
 * gets from get_ui_id count from 1, with 0 for no control. The program has to be checked for null
 * before a variable is read, since variables are reached through it. One case also changes a
 * control's row as a host would and runs the callback that follows from it.
 */
#include <engine/containers/script.h>
#include <engine/instrument.h>
#include <engine/script/script_program.h>

#include <gtest/gtest.h>

#include <string>

using namespace OndrelEngine;

namespace
{
/** An instrument with one script module, compiled from the source; its program stays null on a
    compile error (the status says why). */
struct InterfaceScript
{
    // The module goes into the instrument's list before it gets its source, so "on init" runs with
    // the script already in place. Compile errors do not stop construction: each user of the
    // fixture checks getProgram() before reading variables.
    explicit InterfaceScript (const std::string& source)
    {
        script = new Script (&instrument);
        auto& scripts = const_cast<ModuleList&> (instrument.getList (Instrument::List::scripts));
        EXPECT_TRUE (scripts.insert (0, script));
        // A row's value is passed by address: a text row takes the address of a char pointer, not
        // the characters themselves, just as an integer row takes the address of an int.
        char* text = const_cast<char*> (source.c_str());
        // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE (script->setParameter (Script::scriptRow, {&text, 0}));
    }

    // Needs a compiled program and a name the script declares: the index found is used as it
    // comes, without a check for a missing name.
    ScriptVariable& variable (const char* name)
    {
        auto& program = *script->getProgram();
        return program.variables[static_cast<std::size_t> (program.findVariable (name))];
    }

    // A plain variable is read as element 0, an array by its index, which must lie within the
    // declared size.
    int32_t integer (const char* name, int element) { return variable (name).integers[element]; }

    std::string text (const char* name, int element)
    {
        // The elements of a text array lie in one block, textSize characters apart, so element 2
        // starts at 2 * textSize. The returned string is a copy that ends at the element's
        // terminating zero.
        return variable (name).texts + element * ScriptVariable::textSize;
    }

    /** The module's row of control n. */
    const Param& row (int n) { return script->parameters[Script::numFixedRows + n]; }

    // Constructed before the constructor's body runs, which hands its address to the new Script.
    Instrument instrument{nullptr};
    Script* script = nullptr;
};
} // namespace

// Several calls touch the same control on purpose: the later one has to win where both write the
// same field, and leave the rest alone where they do not.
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
                               "    ids[3] = get_control_par(get_ui_id(knob), CONTROL_PAR_MAX_VALUE)\n"
                               "end on\n";
    char* text = const_cast<char*> (source.c_str());
    ASSERT_TRUE (script->setParameter (Script::scriptRow, {&text, 0}));
    ASSERT_NE (script->getProgram(), nullptr) << (script->status != nullptr ? script->status : "");
    // Six variables are declared but only four get a ui_ call; "plain" and "ids" stay without a
    // control. The check guards the getControl calls below.
    ASSERT_GE (script->getNumControls(), 4);

    // Index 0 here is the control whose id is 1 in the script; the label at index 3 has id 4.
    const auto* knob = script->getControl (0);
    const auto* time = script->getControl (1);
    const auto* level = script->getControl (2);
    const auto* label = script->getControl (3);

    EXPECT_STREQ (knob->unit, "ms");
    EXPECT_EQ (knob->defaultValue, 25);
    // set_knob_label on a knob and set_text on a label both end up in displayText.
    EXPECT_STREQ (knob->displayText, "fast");
    EXPECT_STREQ (time->unit, "") << "an unknown unit changes nothing";
    EXPECT_EQ (time->valueType, ScriptControl::timeValue);
    // The bounds given to prop_exp are kept as a second range, apart from the 0 to 1000 the knob
    // was declared with.
    EXPECT_EQ (time->secondMinimum, 10);
    EXPECT_EQ (time->secondMaximum, 5000);
    EXPECT_EQ (level->valueType, ScriptControl::continuousValue);
    // The 6 comes from prop_decibels and survives the later CONTROL_PAR_MAX_VALUE of 12, which
    // goes to maximum: the two are separate fields.
    EXPECT_EQ (level->displayMaximum, 6);
    // Declared as -60 to 0; set_control_par replaced both ends.
    EXPECT_EQ (level->minimum, -90);
    EXPECT_EQ (level->maximum, 12);
    EXPECT_STREQ (level->unit, "dB");
    // CONTROL_PAR_TEXT replaces the "hello" that set_text stored before it.
    EXPECT_STREQ (label->displayText, "changed");

    auto& program = *script->getProgram();
    const auto integer = [&program] (const char* name, int element)
    { return program.variables[static_cast<std::size_t> (program.findVariable (name))].integers[element]; };

    EXPECT_EQ (integer ("ids", 0), 1);
    EXPECT_EQ (integer ("ids", 1), 4);
    EXPECT_EQ (integer ("ids", 2), 0) << "a variable without a control";
    // This element is filled after the call on id 9, which names no control, so that call did not
    // end the callback.
    EXPECT_EQ (integer ("ids", 3), 100) << "the knob's declared maximum";
    // Setting CONTROL_PAR_VALUE writes the control's variable, so the script and the control agree
    // on the value.
    EXPECT_EQ (integer ("time", 0), 300);
}

// What a setter stores, the matching getter gives back: the range, the value, the unit, the
// hidden parts, the MIDI controller and the help text; a label's text with the lines added below
// it; a table's steps filled in order. Ids that name no control and parameters no control holds
// read as 0 or the empty text.
TEST (BuiltinsInterface, GettersGiveBackWhatTheControlHolds)
{
    // The order of the script's lines matters: got[3] is read between hiding the title and hiding
    // the whole control, got[8] after both, and got[5] only once PROP_MIN has moved the minimum
    // from 0 to 5.
    InterfaceScript fixture ("on init\n"
                             "    declare knob\n"
                             "    declare label\n"
                             "    declare text name\n"
                             "    declare steps[4]\n"
                             "    declare got[10]\n"
                             "    declare text words[5]\n"
                             "    ui_knob(knob, 0, 100, 1)\n"
                             "    ui_label(label, 1, 1)\n"
                             "    ui_text_edit(name)\n"
                             "    ui_table(steps, 4, 1, 100)\n"
                             "    set_control_par(get_ui_id(knob), CONTROL_PAR_MAX_VALUE, 80)\n"
                             "    set_control_par(get_ui_id(knob), CONTROL_PAR_VALUE, 42)\n"
                             "    set_knob_unit(knob, KNOB_UNIT_HZ)\n"
                             "    hide_part(knob, HIDE_PART_TITLE)\n"
                             "    set_prop_param(get_ui_id(knob), PROP_MIDI_CC, 74)\n"
                             "    set_prop_param(get_ui_id(knob), PROP_MIN, 5)\n"
                             "    got[0] = get_control_par(get_ui_id(knob), CONTROL_PAR_MAX_VALUE)\n"
                             "    got[1] = get_control_par(get_ui_id(knob), CONTROL_PAR_VALUE)\n"
                             "    got[2] = get_control_par(get_ui_id(knob), CONTROL_PAR_UNIT)\n"
                             "    got[3] = get_control_par(get_ui_id(knob), CONTROL_PAR_HIDE)\n"
                             "    got[4] = get_prop_param(get_ui_id(knob), PROP_MIDI_CC)\n"
                             "    got[5] = get_control_par(get_ui_id(knob), CONTROL_PAR_MIN_VALUE)\n"
                             "    got[6] = get_control_par(99, CONTROL_PAR_VALUE)\n"
                             "    got[7] = get_control_par(get_ui_id(knob), CONTROL_PAR_POS_X)\n"
                             "    set_control_par(get_ui_id(knob), CONTROL_PAR_HIDE, HIDE_WHOLE_CONTROL)\n"
                             "    got[8] = get_control_par(get_ui_id(knob), CONTROL_PAR_HIDE)\n"
                             "    set_control_help(knob, \"The filter's cutoff\")\n"
                             "    words[0] = get_control_par_str(get_ui_id(knob), CONTROL_PAR_HELP)\n"
                             "    words[1] = get_control_par_str(get_ui_id(knob), CONTROL_PAR_UNIT)\n"
                             "    set_control_par_str(get_ui_id(label), CONTROL_PAR_TEXT, \"first\")\n"
                             "    add_text_line(label, \"second\")\n"
                             "    words[2] = get_control_par_str(get_ui_id(label), CONTROL_PAR_TEXT)\n"
                             "    add_text_line(name, \"typed\")\n"
                             "    words[3] = get_control_par_str(get_ui_id(name), CONTROL_PAR_TEXT)\n"
                             "    words[4] = get_control_par_str(0, CONTROL_PAR_TEXT)\n"
                             "    add_step(steps, 10)\n"
                             "    add_step(steps, 20)\n"
                             "    add_step(steps, \"30\")\n"
                             "    add_step(steps, 40)\n"
                             "    add_step(steps, 50)\n"
                             "    add_step(knob, 7)\n"
                             "end on\n");
    auto* script = fixture.script;
    ASSERT_NE (script->getProgram(), nullptr) << (script->status != nullptr ? script->status : "");

    // One element of "got" with the number it should hold; the text tells which call failed.
    struct Read
    {
        int element;
        int32_t expected;
        const char* what;
    };

    // The unit reads as a number here and as "Hz" in words[1]: both come from the one
    // set_knob_unit call. The value 42 lies inside the new range of 5 to 80.
    for (const auto& read : {Read{0, 80, "the maximum set"}, Read{1, 42, "the value set"},
                             Read{2, 2, "the unit set (KNOB_UNIT_HZ)"}, Read{3, 2, "the title hidden"},
                             Read{4, 74, "the MIDI controller"}, Read{5, 5, "the minimum set as a property"},
                             Read{6, 0, "an id of no control"}, Read{7, 0, "a position no control holds"},
                             Read{8, 255, "the whole control hidden"}})
        EXPECT_EQ (fixture.integer ("got", read.element), read.expected) << read.what;

    EXPECT_EQ (fixture.text ("words", 0), "The filter's cutoff");
    EXPECT_EQ (fixture.text ("words", 1), "Hz");
    EXPECT_EQ (fixture.text ("words", 2), "first\nsecond") << "a line below the text";
    EXPECT_EQ (fixture.text ("words", 3), "typed") << "an empty text takes the line alone";
    // Id 0 is what get_ui_id returns for a variable without a control, so passing it on is
    // harmless and reads as empty.
    EXPECT_EQ (fixture.text ("words", 4), "");

    // The third step was given as the text "30" and is stored as the number 30. Were the fifth
    // step to overwrite the last element instead of being dropped, step 3 would hold 50, not 40.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fixture.integer ("steps", i), 10 * (i + 1)) << "step " << i << "; the fifth finds no room";

    EXPECT_EQ (fixture.integer ("knob", 0), 42) << "a knob has no steps to add";

    // The rows the module built show what the script set.
    const auto& knobRow = fixture.row (0);
    // The row follows the later setters, not the 0 to 100 of ui_knob.
    EXPECT_DOUBLE_EQ (knobRow.minimum, 5.0);
    EXPECT_DOUBLE_EQ (knobRow.maximum, 80.0);
    EXPECT_STREQ (knobRow.unit, "Hz");
    EXPECT_EQ (script->getControl (0)->midiController, 74);
    EXPECT_EQ (script->getControl (0)->hiddenParts, 255);
    // The label is the second control, hence the row one past the first control's.
    EXPECT_STREQ (script->getText (Script::numFixedRows + 1), "first\nsecond")
        << "the label's row shows the added line";
}

// The property builtins give a control the value type their name says, which its row takes:
// a switch, a stepped integer row, a text, a meter, a waveform, a square-law range and a linear
// one; the ranged rows show the middle of the control's range (500 of 0 to 1000) on their curve.
TEST (BuiltinsInterface, PropertyBuiltinsReshapeTheControlsRow)
{
    // The controls are created in the order a to h, which is the order of the cases below. The
    // values of f, g and h are assigned after their property calls and still count in the knob's
    // own range of 0 to 1000.
    InterfaceScript fixture ("on init\n"
                             "    declare a\n"
                             "    declare b\n"
                             "    declare c\n"
                             "    declare d\n"
                             "    declare e\n"
                             "    declare f\n"
                             "    declare g\n"
                             "    declare h\n"
                             "    ui_knob(a, 0, 100, 1)\n"
                             "    ui_knob(b, 0, 10, 1)\n"
                             "    ui_knob(c, 0, 100, 1)\n"
                             "    ui_knob(d, 0, 100, 1)\n"
                             "    ui_knob(e, 0, 100, 1)\n"
                             "    ui_knob(f, 0, 1000, 1)\n"
                             "    ui_knob(g, 0, 1000, 1)\n"
                             "    ui_knob(h, 0, 1000, 1)\n"
                             "    prop_boolean(a)\n"
                             "    prop_stepped(b)\n"
                             "    prop_text(c)\n"
                             "    set_text(c, \"words\")\n"
                             "    prop_meter(d)\n"
                             "    prop_waveform(e, 0)\n"
                             "    prop_squared(f, 10, 500, 0, 0)\n"
                             "    prop_linear(g, 10, 500, 0)\n"
                             "    prop_linear(h, 0, 8, 0)\n"
                             "    f = 500\n"
                             "    g = 500\n"
                             "    h = 500\n"
                             "end on\n");
    auto* script = fixture.script;
    ASSERT_NE (script->getProgram(), nullptr) << (script->status != nullptr ? script->status : "");

    struct Case
    {
        const char* call;
        int32_t type, kind;
        double minimum, maximum;
        const char* middle; // the row's text at the middle of the control's range, when it has one
    };

    using PT = ParameterType;
    // Entry i describes control i, so a new case needs its knob at the same place in the script.
    // The middles follow from the range: squared gives 10 + 490 * 0.5 * 0.5 = 132.50, linear gives
    // 10 + 490 * 0.5 = 255.00. The two prop_linear entries show that the range alone changes the
    // row's kind and the number of decimals.
    const Case cases[] = {
        {"prop_boolean", PT::Integer, 1, 0, 1, nullptr},
        {"prop_stepped", PT::Integer, 0, 0, 10, nullptr},
        {"prop_text", PT::Text, 2, 0, 0, nullptr},
        {"prop_meter", PT::Normalized, 4, 0, 100, nullptr},
        {"prop_waveform", PT::Text, 14, 0, 0, nullptr},
        {"prop_squared", PT::Normalized, 5, 10, 500, "132.50"},
        {"prop_linear", PT::Normalized, 23, 10, 500, "255.00"},
        {"prop_linear up to 10", PT::Normalized, 0, 0, 8, "4.000"},
    };

    for (int i = 0; i < static_cast<int> (std::size (cases)); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.call);
        const auto& row = fixture.row (i);
        EXPECT_EQ (row.type, c.type);
        EXPECT_EQ (row.kind, c.kind);

        // Text rows have no range to compare; the zeros in their cases are only fillers.
        if (row.type != PT::Text)
        {
            EXPECT_DOUBLE_EQ (row.minimum, c.minimum);
            EXPECT_DOUBLE_EQ (row.maximum, c.maximum);
        }

        if (c.middle != nullptr)
        {
            char text[256];
            // These rows are Normalized, so the formatter takes the control's normalized position,
            // 0.5 for 500 of 0 to 1000, and applies the row's curve itself.
            Param::formatValue (row, text, script->getControl (i)->normalized);
            EXPECT_STREQ (text, c.middle);
        }
    }

    EXPECT_STREQ (script->getText (Script::numFixedRows + 2), "words");
}

// A step with a name (add_step with a text that is no number) names the control's next value,
// from its minimum up, so that its row and the host show the names; the range grows to hold the
// names. A number still fills a table's next element. Once the rows are built (a callback after
// "on init") the steps stay as they were published.
TEST (BuiltinsInterface, ANamedStepNamesTheControlsNextValue)
{
    // "mode" starts with room for two values, 0 and 1, and gets three names, the last through a
    // text variable; "level" gets one name for eleven values.
    InterfaceScript fixture ("on init\n"
                             "    declare mode\n"
                             "    declare level\n"
                             "    declare text word\n"
                             "    declare steps[3]\n"
                             "    ui_knob(mode, 0, 1, 1)\n"
                             "    ui_knob(level, 0, 10, 1)\n"
                             "    ui_table(steps, 3, 1, 100)\n"
                             "    prop_stepped(mode)\n"
                             "    prop_stepped(level)\n"
                             "    add_step(mode, \"Off\")\n"
                             "    add_step(mode, \"Low\")\n"
                             "    word = \"High\"\n"
                             "    add_step(mode, word)\n"
                             "    add_step(level, \"Quiet\")\n"
                             "    add_step(steps, \"Loud\")\n"
                             "    add_step(steps, 7)\n"
                             "end on\n"
                             "on ui_control(mode)\n"
                             "    add_step(mode, \"Later\")\n"
                             "    level = 3\n"
                             "end on\n");
    auto* script = fixture.script;
    ASSERT_NE (script->getProgram(), nullptr) << (script->status != nullptr ? script->status : "");

    // Formats a value as the control's row shows it. The rows asked here are stepped, so the value
    // is the plain number and not a normalized position.
    const auto shown = [&fixture] (int control, double value)
    {
        char text[256];
        Param::formatValue (fixture.row (control), text, value);
        return std::string (text);
    };

    const auto& mode = fixture.row (0);
    // The row holds the names as one text, separated by bars, in the order they were added.
    EXPECT_STREQ (mode.items, "Off|Low|High");
    EXPECT_DOUBLE_EQ (mode.maximum, 2.0) << "grown from 1 to hold the third name";

    for (const auto& [value, text] :
         std::vector<std::pair<double, std::string>>{{0, "Off"}, {1, "Low"}, {2, "High"}})
        EXPECT_EQ (shown (0, value), text);

    EXPECT_DOUBLE_EQ (fixture.row (1).maximum, 10.0) << "a range with room for the names keeps its end";
    EXPECT_EQ (shown (1, 0), "Quiet");
    EXPECT_EQ (shown (1, 5), "5") << "a value without a name shows its number";
    // The refused name did not use up a place either: 7 landed in element 0, not 1.
    EXPECT_EQ (fixture.integer ("steps", 0), 7) << "the name filled no element of the table";

    // The host switches the mode: its callback's step comes after the rows were built.
    const int one = 1;
    // This stores the new value as a host's change; the callback that belongs to it is run by the
    // next call.
    ASSERT_TRUE (script->setParameter (Script::rowOfControl (0), {&one, 0}));
    script->runPendingControls (false);
    // Without this the two checks below would also pass if the callback had not run. "level = 3"
    // stands after the add_step, so it shows as well that the late step did not end the callback.
    ASSERT_EQ (fixture.integer ("level", 0), 3) << "the callback ran";
    EXPECT_STREQ (fixture.row (0).items, "Off|Low|High");
    // The control's own list is unchanged too, not just the text its row shows.
    EXPECT_EQ (script->getControl (0)->items.size(), 3u);
}

/*
 * Compiles small scripts inside a playing instrument and checks what they leave behind: parameter
 * rows, variable values, voice counts and printed text. A test adds a source through
 * ScriptedInstrument, reads the rows that follow the fixed ones, then changes controls with
 * setParameter and sends notes with handleMidi. Variables are read back through valueOf, in the
 * script's own units, while rows carry normalised values. Callbacks set off by a control are
 * checked after a block has been processed, so the order of setParameter, handleMidi and block
 * matters. Compiling can print to standard output, which is why the tests capture it around that
 * step.
 */
#include "script_fixture.h"

#include <engine/engine_output.h>

#include <cstring>
#include <thread>

using namespace script_test;

namespace
{
// Looks a control's row up by name. A name that is missing or lands among the fixed rows records a
// failure but doesn't stop the test, so the index falls back to row 0 to keep the returned
// reference valid.
const Param& rowNamed (Script& script, const char* name)
{
    const auto row = Module::findParameter (script.parameters, name, -1);
    EXPECT_GE (row, static_cast<int32_t> (Script::numFixedRows)) << name;
    return script.parameters[row >= 0 ? row : 0];
}

int32_t rowIndex (Script& script, const char* name)
{
    return Module::findParameter (script.parameters, name, -1);
}

// Writes slot 0 of a row as a double from 0 to 1. The row maps that onto the control's declared
// range, so callers compare the variable with the scaled number.
void setNormalized (Script& script, const char* name, double value)
{
    EXPECT_TRUE (script.setParameter (rowIndex (script, name), {&value, 0})) << name;
}
} // namespace

TEST (ScriptModule, DeclaredControlsBecomeRowsByValueTypeAndKind)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare on_off
    declare push
    declare gain
    declare pan
    declare slide
    declare attack
    declare hold
    declare mode
    declare caption
    declare text name
    declare steps[8]
    declare shown
    declare meter
    ui_switch(on_off)
    ui_button(push)
    ui_knob(gain, 0, 1000, 1000)
    ui_knob(pan, -64, 63, 1)
    set_unit_text(pan, "L/R")
    ui_slider(slide, 0, 127)
    ui_knob(attack, 10, 5000, 1)
    make_time(attack, 10, 5000)
    ui_knob(hold, 0, 5000, 1)
    make_time(hold, 0, 5000)
    ui_menu(mode)
    add_menu_item(mode, "Soft", 0)
    add_menu_item(mode, "Hard", 1)
    ui_label(caption, 1, 1)
    ui_text_edit(name)
    ui_table(steps, 4, 2, 100)
    ui_value_edit(shown, 0, 10, 10)
    set_display_text(shown, "fixed")
    ui_level_meter(meter)
end on
)");
    // Ends the capture begun before the compile. The text is dropped here because this test looks
    // at the status instead.
    testing::internal::GetCapturedStdout();
    ASSERT_NE (script.getProgram(), nullptr) << (script.status != nullptr ? script.status : "");

    struct Case
    {
        const char* name;
        int32_t type, kind;
        double minimum, maximum;
        int32_t count;
        const char* items;
        const char* unit;
    };

    using PT = ParameterType;
    // Rows are expected in the order of the declare lines, not of the ui_ calls. A knob's range is
    // divided by its last argument: gain's 0 to 1000 over 1000 gives 0 to 1, while pan's -64 to 63
    // over 1 stays as it is. Times come out as thousandths, so attack's 10 to 5000 becomes 0.01 to
    // 5. The lower bound of hold is 0 in the script but 0.01 in its row, and its kind differs from
    // that of attack.
    const Case cases[] = {
        {"on_off", PT::Integer, 1, 0, 1, 1, "Off|On", ""},
        {"push", PT::Integer, 1, 0, 0, 1, "Off|On", ""},
        {"gain", PT::Normalized, 24, 0, 1, 1, nullptr, ""},
        {"pan", PT::Normalized, 9, -64, 63, 1, nullptr, ""},
        {"slide", PT::Normalized, 21, 0, 127, 1, nullptr, ""},
        {"attack", PT::Normalized, 12, 0.01, 5, 1, nullptr, ""},
        {"hold", PT::Normalized, 11, 0.01, 5, 1, nullptr, ""},
        {"mode", PT::Integer, 0, 0, 1, 1, "Soft|Hard", ""},
        {"caption", PT::Text, 2, 0, 0, 1, nullptr, ""},
        {"name", PT::Text, 0, 0, 0, 1, nullptr, ""},
        {"steps", PT::Integer, 0, 0, 100, 8, nullptr, ""},
        {"shown", PT::Normalized, 26, 0, 1, 1, nullptr, ""},
        {"meter", PT::Normalized, 4, 0, 0, 1, nullptr, ""},
    };

    // Stops the test on a wrong count, since the loop below indexes one row per case.
    ASSERT_EQ (script.parameterCount, Script::numFixedRows + static_cast<int32_t> (std::size (cases)));

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        const auto& row = script.parameters[Script::numFixedRows + static_cast<int32_t> (i)];
        EXPECT_STREQ (row.name, c.name) << "declaration order";
        EXPECT_EQ (row.type, c.type);
        EXPECT_EQ (row.kind, c.kind);
        EXPECT_DOUBLE_EQ (row.minimum, c.minimum);
        EXPECT_DOUBLE_EQ (row.maximum, c.maximum);
        EXPECT_EQ (row.count, c.count);

        // A null items entry, as for steps, leaves the row's items unchecked.
        if (c.items != nullptr && row.type == PT::Integer)
        {
            EXPECT_STREQ (row.items, c.items);
        }

        // A null unit and an empty one count as the same. The row of pan is expected without a
        // unit even though the script sets a unit text for it.
        EXPECT_STREQ (row.unit != nullptr ? row.unit : "", c.unit);
    }

    // The display text shows whatever the value.
    const auto& shown = rowNamed (script, "shown");
    ASSERT_NE (shown.formatter, nullptr);
    char text[256] = {};
    shown.formatter->getText (text, 0.7);
    EXPECT_STREQ (text, "fixed");
    // A fixed display text can't be parsed back into a value, so typed text gives 0 whatever
    // number it holds.
    EXPECT_EQ (shown.formatter->valueFromText ("3"), 0.0);

    // A normalised row sets its variable over the declared range.
    setNormalized (script, "gain", 0.5);
    // 0 + 0.5 * 1000 = 500, in the script's units rather than the row's 0 to 1.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "gain"), 500);
    setNormalized (script, "pan", 1.0);
    // The top of the range: -64 + 1.0 * 127 = 63.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "pan"), 63);

    // A text edit keeps at most 127 characters, and its row reads the variable's text.
    const std::string longText (300, 'x');
    // A text value is passed as the address of a char pointer, so the pointer needs a variable of
    // its own.
    const char* longPointer = longText.c_str();
    ASSERT_TRUE (script.setParameter (rowIndex (script, "name"), {&longPointer, 0}));
    EXPECT_EQ (std::strlen (script.getText (rowIndex (script, "name"))), 127u);
}

// Starts from a script that compiles and has one control, so that the first failing source has a
// row to remove. The same script object then takes the sources one after another.
TEST (ScriptModule, AFailedCompileLeavesTheFixedRowsAndSaysWhy)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript ("on init\n    declare knob\n    ui_knob(knob, 0, 10, 1)\nend on\n");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ (script.parameterCount, Script::numFixedRows + 1);

    struct Case
    {
        const char* source;
        const char* status;
        bool failedToLoad;
    };

    const Case cases[] = {
        {"on init\n    declare knob\n    knob = \n end on\n", "Line 3: ", true},
        {"on note\n    ui_knob(missing, 0, 10, 1)\nend on\n", "Line 2: ", true},
        {"", "", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        testing::internal::CaptureStdout();
        ScriptedInstrument::setSource (script, c.source);
        const auto printed = testing::internal::GetCapturedStdout();

        if (c.failedToLoad)
        {
            EXPECT_EQ (script.getProgram(), nullptr);
        }

        EXPECT_EQ (script.parameterCount, Script::numFixedRows) << "only the fixed rows";
        const std::string status = script.status != nullptr ? script.status : "";
        // Finding the text at position 0 means the status starts with it, so the wording after the
        // line number may change without breaking the test.
        EXPECT_EQ (status.rfind (c.status, 0), 0u) << status;

        if (!status.empty())
        {
            // The printed form is the status followed by an empty line.
            EXPECT_NE (printed.find (status + "\n\n"), std::string::npos) << printed;
        }

        EXPECT_EQ (printed.find ("Script failed to load!") != std::string::npos, c.failedToLoad) << printed;
    }

    // A note still plays without the script.
    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    // The last source set was the empty one, so one voice shows that the note reached the group.
    EXPECT_EQ (playing.group().voices, 1);
}

// Sets four controls, compiles a slightly changed source into the same script and checks which
// values survive. A value is kept when its control is declared persistent and its range is
// unchanged.
TEST (ScriptModule, RecompilingKeepsPersistentControlsAndRunsTheirCallbackOnce)
{
    ScriptedInstrument playing;
    const std::string before = R"(on init
    declare persistent cutoff
    declare persistent level
    declare plain
    declare persistent steps[3]
    declare calls
    ui_knob(cutoff, 0, 1000, 1)
    ui_knob(level, 0, 100, 1)
    ui_knob(plain, 0, 100, 1)
    ui_table(steps, 3, 1, 10)
end on
on ui_control(cutoff)
    calls = calls + 1
end on
)";
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (before);
    // Gives cutoff 250, level 50 and plain 50 in script units, all different from the 0 that a
    // fresh compile leaves.
    setNormalized (script, "cutoff", 0.25);
    setNormalized (script, "level", 0.5);
    setNormalized (script, "plain", 0.5);
    const int32_t steps[] = {7, 8, 9};

    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE (script.setParameter (rowIndex (script, "steps"), {&steps[i], i}));

    // The same controls, one with another range, and the callback counting again from zero.
    std::string after = before;
    // 25 is the length of the replaced ui_knob call. It must follow the literal if that is edited,
    // or the source ends up with stray or missing characters.
    after.replace (after.find ("ui_knob(level, 0, 100, 1)"), 25, "ui_knob(level, 0, 200, 1)");
    ScriptedInstrument::setSource (script, after);
    testing::internal::GetCapturedStdout();

    ASSERT_NE (script.getProgram(), nullptr);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "cutoff"), 250) << "persistent, same range";
    // The row gives the normalised value, 250 / 1000 = 0.25, where valueOf gives the variable
    // itself.
    EXPECT_DOUBLE_EQ (script.getNumber (rowIndex (script, "cutoff")), 0.25);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "calls"), 1) << "its callback ran once";
    // The old value of 50 would also fit the new range of 0 to 200, but a changed range is enough
    // to drop it.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "level"), 0) << "another range";
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "plain"), 0) << "not persistent";

    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ (static_cast<int32_t> (script.getNumber (rowIndex (script, "steps"), i)), steps[i]);
}

// The note callback ignores its event, so the voice count tells whether the callback ran: 0 voices
// when it did, 1 when bypass let the note through.
TEST (ScriptModule, BypassSwitchesTheEventCallbacksButNotTheControls)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare notes
    declare releases
    declare changes
    declare knob
    ui_knob(knob, 0, 10, 1)
end on
on note
    notes = notes + 1
    ignore_event(EVENT_ID)
end on
on release
    releases = releases + 1
end on
on ui_control(knob)
    changes = changes + 1
end on
)");
    testing::internal::GetCapturedStdout();
    ASSERT_NE (script.getProgram(), nullptr);

    // 0x90 is a note-on and 0x80 a note-off, both on the first MIDI channel.
    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    playing.instrument->handleMidi (0x80, 60, 0, 0.0f);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "notes"), 1);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "releases"), 0) << "an ignored note has no release";
    EXPECT_EQ (playing.group().voices, 0) << "ignored";

    // The bypass row takes an integer, so the value is passed as the address of an int32_t and not
    // of a double as for the knobs.
    const int32_t on = 1;
    ASSERT_TRUE (script.setParameter (Script::bypassRow, {&on, 0}));
    playing.instrument->handleMidi (0x90, 62, 100, 0.0f);
    playing.instrument->handleMidi (0x80, 62, 0, 0.0f);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "notes"), 1) << "bypassed";
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "releases"), 0) << "bypassed";
    EXPECT_EQ (playing.group().voices, 1) << "the note went on to the group";

    // Bypass is still on here. The change is followed by a block before the count is read.
    setNormalized (script, "knob", 0.5);
    playing.block();
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "changes"), 1) << "controls still run";

    const int32_t off = 0;
    ASSERT_TRUE (script.setParameter (Script::bypassRow, {&off, 0}));
    playing.instrument->handleMidi (0x90, 64, 100, 0.0f);
    // The count goes from 1 to 2: the note sent during bypass was not counted later.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "notes"), 2);
}

// Changes a control declared sync from a second thread and shows that its callback waits for the
// next block, where it runs before that block's notes. The step counter records the order of the
// callbacks.
TEST (ScriptModule, ASynchronousControlChangedFromAnotherThreadRunsOnTheAudioThread)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare sync knob
    declare seen
    declare order
    declare step
    ui_knob(knob, 0, 100, 1)
end on
on ui_control(knob)
    note_thread
    step = step + 1
    seen = knob
    order = step
end on
on note
    step = step + 1
end on
)");
    testing::internal::GetCapturedStdout();
    ASSERT_NE (script.getProgram(), nullptr);
    // Resets the record to the id that stands for no thread, so that a later match with this
    // thread must come from a callback run after this point.
    lastCallbackThread().store (std::thread::id());

    std::thread editor ([&] { setNormalized (script, "knob", 0.42); });
    // Joining first makes sure the change is complete before the variables are read, so a value of
    // 0 means the callback was put off and not that the editor was late.
    editor.join();
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "seen"), 0) << "not on the thread that changed it";
    EXPECT_EQ (lastCallbackThread().load(), std::thread::id());

    // The next block: its note comes after the control's callback.
    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    playing.block();
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "seen"), 42);
    // The control's callback raises step to 1 and stores it in order. Had the note come first,
    // step would already be 1 and order would be 2.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "order"), 1) << "before the block's events";
    EXPECT_EQ (lastCallbackThread().load(), std::this_thread::get_id());

    playing.block();
    // One control callback and one note make 2. A callback repeated in the second block would make
    // 3.
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "step"), 2) << "the callback ran once";
}

// Declares five switches more than there are rows for. The extra ones still exist as controls of
// the script, but the row count stops at the limit.
TEST (ScriptModule, ControlsPastTheRowLimitGetNoRow)
{
    std::string source = "on init\n";

    for (int i = 0; i < Script::maxControlRows + 5; ++i)
        source += "    declare k" + std::to_string (i) + "\n    ui_switch(k" + std::to_string (i) + ")\n";

    source += "end on\n";

    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (source);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ (script.getNumControls(), Script::maxControlRows + 5);
    EXPECT_EQ (script.parameterCount, Script::numFixedRows + Script::maxControlRows);
    // A null name marks the end of the rows, so the table needs room for one row beyond the full
    // count.
    EXPECT_EQ (script.parameters[script.parameterCount].name, nullptr) << "the row after the last is empty";
}

// This source compiles, but its init callback loops forever and has to be stopped. The script is
// then dropped as if it had failed to compile.
TEST (ScriptModule, AFailingInitDiscardsTheProgramAndItsControls)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare knob
    ui_knob(knob, 0, 10, 1)
    while 1
        knob = knob + 1
    end while
end on
on note
    ignore_event(EVENT_ID)
end on
)");
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (script.getProgram(), nullptr);
    EXPECT_EQ (script.parameterCount, Script::numFixedRows);
    EXPECT_NE (printed.find ("1:4 "), std::string::npos) << "the stopped line: " << printed;

    playing.instrument->handleMidi (0x90, 60, 100, 0.0f);
    // The script's note callback would have ignored this note, so one voice proves that it is no
    // longer run.
    EXPECT_EQ (playing.group().voices, 1) << "the instrument plays without the script";
}

// The first callback changes the second control in the middle of an expression, while the 1000 is
// waiting to be added to the result of poke. Running the second callback at that moment would
// evaluate 5 * 7 + 1 in between, so it has to wait until the first one has finished.
TEST (ScriptModule, AControlChangedInsideAControlCallbackRunsAfterIt)
{
    ScriptedInstrument playing;
    testing::internal::CaptureStdout();
    auto& script = playing.addScript (R"(on init
    declare first
    declare second
    declare x
    declare y
    ui_switch(first)
    ui_switch(second)
end on
on ui_control(first)
    x = 1000 + poke(6, 1)
end on
on ui_control(second)
    y = 5 * 7 + 1
end on
)");
    testing::internal::GetCapturedStdout();
    // The script pokes row 6 by number, so this stops the test if the fixed rows change and the
    // number no longer means the second control.
    ASSERT_EQ (rowIndex (script, "second"), 6);

    const int32_t on = 1;
    ASSERT_TRUE (script.setParameter (rowIndex (script, "first"), {&on, 0}));
    // Two blocks leave room for the second callback, which is set off while the first one runs.
    playing.block();
    playing.block();

    EXPECT_EQ (ScriptedInstrument::valueOf (script, "x"), 1000) << "its stack was left alone";
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "y"), 36);
    EXPECT_EQ (ScriptedInstrument::valueOf (script, "second"), 1);
}

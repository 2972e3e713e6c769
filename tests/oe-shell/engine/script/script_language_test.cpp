/*
 * Compiles small scripts from strings, runs them through the interpreter and compares the
 * resulting variables, run status and printed lines with expected values. Nearly every case goes
 * through Script, which pairs a compiled program with the context it runs in; a ScriptPosition
 * supplied per run holds where a waiting callback continues. Variables belong to the program, so
 * they survive from one callback to the next and are shared by overlapping runs. Most tests build
 * their source with initScript, whose fixed header decides the line numbers that errors report.
 * Later tests add a table of small native functions to check how arguments and results pass
 * through the context's cells.
 */
#include <engine/engine_output.h>
#include <engine/script/script_compiler.h>
#include <engine/script/script_interpreter.h>

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace OndrelEngine;

namespace
{
// Gives the compiler the builtins and constants of the same edition. A null result means the
// source was rejected, and message then holds the reason.
std::unique_ptr<ScriptProgram> compileDrum (const std::string& source, std::string& message)
{
    return ScriptCompiler::compile (source.c_str(), message, getScriptBuiltins (Edition::drum),
                                    getScriptConstants (Edition::drum));
}

// Records a failure but still returns, since EXPECT does not end the test. Callers therefore have
// to check for null before they run the program.
std::unique_ptr<ScriptProgram> compileOrFail (const std::string& source)
{
    std::string message;
    auto program = compileDrum (source, message);
    EXPECT_NE (program, nullptr) << message << "\n" << source;
    return program;
}

/** A program and the context it runs in. */
struct Script
{
    explicit Script (const std::string& source) : program (compileOrFail (source)) {}

    // The caller owns position and must keep it for as long as the run may be resumed. The program
    // is dereferenced without a check, so it must have compiled.
    ScriptRunResult run (ScriptCallback callback, ScriptPosition& position, bool direct = false)
    {
        return ScriptInterpreter::start (*program, context, program->getCallbackAddress (callback), direct,
                                         position);
    }

    // The position ends with this call, so an init callback that waits could not be resumed from
    // here. Use run with a position of your own for that.
    ScriptRunResult runInit()
    {
        ScriptPosition position;
        return run (ScriptCallback::init, position);
    }

    // An unknown name fails the test and then falls back to the first variable, which keeps the
    // index from going negative. The program must therefore declare at least one variable.
    const ScriptVariable& variable (const char* name) const
    {
        const int32_t index = program->findVariable (name);
        EXPECT_GE (index, 0) << name;
        return program->variables[static_cast<std::size_t> (index < 0 ? 0 : index)];
    }

    // The element is not checked against the array's size, so the caller must stay inside it. The
    // default of 0 reads a plain variable, or the first element of an array.
    int32_t integer (const char* name, int32_t element = 0) const
    {
        return variable (name).integers[element];
    }

    // A real shares the integer storage as raw float bits. Copying the bytes recovers it, where a
    // cast from int32_t would convert the bit pattern as a number.
    float real (const char* name) const
    {
        float value;
        std::memcpy (&value, variable (name).integers, sizeof (value));
        return value;
    }

    std::string text (const char* name) const { return variable (name).texts; }

    std::unique_ptr<ScriptProgram> program;
    // Kept between runs, so the slot, lent built-in variables and last message stay set until
    // something changes them.
    ScriptCallContext context;
};

/** An "on init" that declares the usual variables, then runs `body`. */
std::string initScript (const std::string& body)
{
    return "on init\n"
           "    declare x\n"
           "    declare y\n"
           "    declare real r\n"
           "    declare text t\n"
           "    declare a[3]\n"
           "    declare b\n" +
           body + "\nend on\n";
}

// A count of zero or less gives an empty string.
std::string repeated (const char* text, int count)
{
    std::string result;

    for (int i = 0; i < count; ++i)
        result += text;

    return result;
}

// The named variable is read at element 0, so a case that names the array "a" checks a[0] only.
struct IntegerCase
{
    const char* body;
    const char* variable;
    int32_t expected;
};
} // namespace

//==============================================================================
TEST (ScriptLanguage, IntegerExpressions)
{
    // Division and mod truncate toward zero: -7 / 2 is -3 and -7 mod 3 is -1. Dividing by zero
    // gives 0, and overflow wraps, so 2147483647 + 1 is INT32_MIN. A shift by 33 acts as a shift
    // by 1, while a negative count leaves the value alone. Converting a real drops its fraction,
    // so 7.5 becomes 7 and -2.9 becomes -2. The loop adds 1 to 100 into y, which makes 5050.
    const IntegerCase cases[] = {
        {"x = 2 + 3 * 4", "x", 14},
        {"x = (2 + 3) * 4", "x", 20},
        {"x = 10 - 4 - 3", "x", 3},
        {"x = 1 + 2 * 3 - -4", "x", 11},
        {"x = -(3 - 5)", "x", 2},
        {"x = 7 / 2", "x", 3},
        {"x = -7 / 2", "x", -3},
        {"x = -7 mod 3", "x", -1},
        {"x = 7 mod -3", "x", 1},
        {"x = 5 / 0", "x", 0},
        {"x = 5 mod 0", "x", 0},
        {"x = 2147483647 + 1", "x", INT32_MIN},
        {"x = 65536 * 65536", "x", 0},
        {"x = (0 - 2147483647 - 1) / -1", "x", INT32_MIN},
        {"x = 1 < 2 and 3 > 4", "x", 0},
        {"x = 1 < 2 or 3 > 4", "x", 1},
        {"x = not 1 == 1", "x", 0},
        {"x = not 0 and 2", "x", 1},
        {"x = (3 <= 3) + (3 >= 4) + (3 != 3) + (2 == 2)", "x", 2},
        {"x = sh_left(1, 33)", "x", 2},
        {"x = sh_right(-8, 1)", "x", -4},
        {"x = sh_left(5, -1)", "x", 5},
        {"x = abs(-5) + abs(5)", "x", 10},
        {"x = $ALL_GROUPS + %ALL_GROUPS", "x", -2},
        {"x = ENGINE_PAR_VOLUME + MARK_3", "x", 4},
        {"x = real_to_int(2.5 * 3.0)", "x", 7},
        {"x = real_to_int(-2.9)", "x", -2},
        {"x = real_to_int(7.0 / 0.0)", "x", 0},
        {"x = 3\n    inc(x)\n    inc(x)\n    dec(y)", "x", 5},
        {"dec(y)", "y", -1},
        {"x = num_elements(a) + array_length(x)", "x", 3},
        {"a[0] = 5\n    a[2] = a[0] + 1\n    x = a[2] * a[1]", "a", 5},
        {"a[0] = 5\n    a[2] = a[0] + 1", "x", 0},
        {"x = 0\n    while x < 100\n        y = y + x + 1\n        x = x + 1\n    end while", "y", 5050},
        {"if 2 > 1\n        x = 1\n    else\n        x = 2\n    end if", "x", 1},
        {"if 0\n        x = 1\n    else\n        if 1\n            x = 3\n        end if\n    end if", "x",
         3},
        {"if 0\n        x = 1\n    end if", "x", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        // Each case compiles its own program, so no values carry over from the case before.
        Script script (initScript (c.body));

        // The failed compilation is already recorded. Skipping here avoids running a null program
        // and still lets the remaining cases report, which an ASSERT would not.
        if (script.program == nullptr)
            continue;

        EXPECT_EQ (script.runInit().status, ScriptRunResult::finished);
        EXPECT_EQ (script.integer (c.variable), c.expected);
    }
}

TEST (ScriptLanguage, RealsAreThirtyTwoBitFloats)
{
    // The results are compared exactly, without a tolerance, so literals and arithmetic have to
    // round as a C++ float does. A real division by zero gives 0 rather than infinity.
    const struct
    {
        const char* body;
        float expected;
    } cases[] = {
        {"r = int_to_real(7) / 2.0", 3.5f}, {"r = -1.5 * 2.0 + 0.25", -2.75f},
        {"r = 0.1 + 0.2", 0.1f + 0.2f},     {"r = 1.0 / 0.0", 0.0f},
        {"r = NI_MATH_PI", 3.14159274f},    {"if 2.5 > 2.25\n        r = 1.0\n    end if", 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        Script script (initScript (c.body));

        if (script.program == nullptr)
            continue;

        script.runInit();
        EXPECT_EQ (script.real ("r"), c.expected);
    }
}

TEST (ScriptLanguage, TextsJoinAndAreCutTo126Characters)
{
    const std::string hundred (100, 'h');
    // Joining binds more loosely than addition: "x" & -3 + 1 first makes -2, then "x-2". Integers
    // become decimal text. Both a long literal and a long join are cut, so 100 + 100 characters
    // leave 126. In t & t & t all three operands read the old value, because the store comes last.
    const struct
    {
        std::string body;
        std::string expected;
    } cases[] = {
        {"t = \"a\" & 5 & \"b\"", "a5b"},
        {"t = 12", "12"},
        {"t = \"x\" & -3 + 1", "x-2"},
        {"t = \"\" & \"\"", ""},
        {"x = 7\n    t = \"x=\" & x", "x=7"},
        {"t = \"" + std::string (130, 'q') + "\"", std::string (126, 'q')},
        {"t = \"" + hundred + "\" & \"" + hundred + "\"", std::string (126, 'h')},
        {"t = \"ab\"\n    t = t & t & t", "ababab"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        Script script (initScript (c.body));

        if (script.program == nullptr)
            continue;

        script.runInit();
        EXPECT_EQ (script.text ("t"), c.expected);
    }
}

TEST (ScriptLanguage, TextArraysKeepEachElement)
{
    // Index 3 is one past the end, so that write is dropped. In the join, names[1] was never set
    // and names[5] lies outside; both read as empty text, which leaves "high2" followed by "low".
    Script script ("on init\n"
                   "    declare text names[3]\n"
                   "    declare text shown\n"
                   "    names[0] = \"low\"\n"
                   "    names[2] = \"high\" & 2\n"
                   "    names[3] = \"outside\"\n"
                   "    shown = names[2] & names[1] & names[0] & names[5]\n"
                   "end on\n");
    ASSERT_NE (script.program, nullptr);
    script.runInit();

    const auto& names = script.variable ("names");
    EXPECT_STREQ (names.texts, "low");
    // The elements lie in one character block at a fixed distance of textSize, however short their
    // texts are, so element 2 starts at twice that size.
    EXPECT_STREQ (names.texts + 2 * ScriptVariable::textSize, "high2");
    EXPECT_EQ (script.text ("shown"), "high2low");
}

TEST (ScriptLanguage, ElementIndexesOutsideAnArrayAreChecked)
{
    // Writes outside are dropped (the neighbouring variables stay), reads outside give 0.
    Script script (initScript ("a[3] = 9\n"
                               "    a[-1] = 9\n"
                               "    a[2147483647] = 9\n"
                               "    x = a[-1] + a[3] + a[0 - 2147483647 - 1] + 1\n"
                               "    inc(b)\n"
                               "    MIDI_DRAG_DATA[1] = 5\n"
                               "    MIDI_DRAG_DATA[0] = 4\n"
                               "    y = MIDI_DRAG_DATA[0] + MIDI_DRAG_DATA[1]"));
    ASSERT_NE (script.program, nullptr);

    // One integer stands behind the built-in variable. A default ScriptVariable accepts index 0
    // but not 1, so the write of 5 is dropped and y becomes 4 + 0.
    int32_t dragStorage[1] = {};
    ScriptVariable dragData;
    dragData.integers = dragStorage;
    // The context keeps a pointer, so the variable and its storage must outlive the run.
    script.context.builtInVariables[static_cast<int> (ScriptBuiltInVariable::midiDragData)] = &dragData;

    EXPECT_EQ (script.runInit().status, ScriptRunResult::finished);
    // The three reads outside the array, including one at the smallest 32-bit index, add 0 each
    // and leave the final 1.
    EXPECT_EQ (script.integer ("x"), 1);
    EXPECT_EQ (script.integer ("b"), 1);
    EXPECT_EQ (script.integer ("r"), 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (script.integer ("a", i), 0);

    EXPECT_EQ (dragStorage[0], 4);
    EXPECT_EQ (script.integer ("y"), 4);
}

TEST (ScriptLanguage, BuiltInVariablesReadTheCurrentEvent)
{
    Script script ("on init\n"
                   "    declare played\n"
                   "end on\n"
                   "on note\n"
                   "    played = EVENT_NOTE * 1000 + $EVENT_VELOCITY + HOST_CHORD\n"
                   "end on\n");
    ASSERT_NE (script.program, nullptr);

    // The variables point straight at these locals, so the script reads whatever they hold when
    // the callback runs: 60 * 1000 + 100.
    int32_t note = 60;
    int32_t velocity = 100;
    ScriptVariable noteVariable, velocityVariable;
    noteVariable.integers = &note;
    velocityVariable.integers = &velocity;
    script.context.builtInVariables[static_cast<int> (ScriptBuiltInVariable::eventNote)] = &noteVariable;
    script.context.builtInVariables[static_cast<int> (ScriptBuiltInVariable::eventVelocity)] =
        &velocityVariable;

    ScriptPosition position;
    EXPECT_EQ (script.run (ScriptCallback::note, position).status, ScriptRunResult::finished);
    EXPECT_EQ (script.integer ("played"), 60100); // HOST_CHORD, lent by nobody, reads 0
}

//==============================================================================
TEST (ScriptLanguage, CompileErrorsNameTheirLine)
{
    // Expected lines follow from counting the newlines in each source. An error belongs to the
    // line where the compiler notices it: an "if" left open is reported at the "end on" that meets
    // it, but a callback still open at the end of the source is reported at its own first line.
    // Integers and reals never convert implicitly here, declarations belong in init, and init must
    // come before the other callbacks.
    const struct
    {
        const char* source;
        const char* expected;
    } cases[] = {
        {"x = 1", "Line 1: "},
        {"function f() {\n}", "Line 1: "},
        {"on init\n    x = 1\nend on", "Line 2: "},
        {"on init\n    declare x\n    x = 1.5\nend on", "Line 3: "},
        {"on init\n    declare real r\n    r = 1\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = 1 + int_to_real(1)\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = \"a\" == \"a\"\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = 1.5 & \"a\"\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = 1.5 mod 2.0\nend on", "Line 3: "},
        {"on init\n    declare x\n    if 1.5\n    end if\nend on", "Line 3: "},
        {"on init\n    if 1\nend on", "Line 3: "},
        {"on init\n    else\nend on", "Line 2: "},
        {"on init\n    declare x\nend on\non note\n    declare y\nend on", "Line 5: "},
        {"on note\nend on\non init\nend on", "Line 3: "},
        {"on note\nend on\non note\nend on", "Line 3: "},
        {"on init\n    declare a[0]\nend on", "Line 2: "},
        {"on init\n    declare a[1000001]\nend on", "Line 2: "},
        {"on init\n    declare n\n    declare a[n]\nend on", "Line 3: "},
        {"on init\n    declare x\n    declare x\nend on", "Line 3: "},
        {"on init\n    declare wait\nend on", "Line 2: "},
        {"on init\n    declare EVENT_ID\nend on", "Line 2: "},
        {"on init\n    declare while\nend on", "Line 2: "},
        {"on init\n    message(\"a\", 1)\nend on", "Line 2: "},
        {"on init\n    declare x\n    x = wait(1)\nend on", "Line 3: "},
        {"on init\n    declare x\n    inc(5)\nend on", "Line 3: "},
        {"on init\n    declare text t\n    t = \"abc\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = 2147483648\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = (1 + 2\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = 1 2\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = 1 # 2\nend on", "Line 3: "},
        {"on init\nend on\non note\n    EVENT_ID = 1\nend on", "Line 4: "},
        {"on init\n    declare a[2]\n    a = 1\nend on", "Line 3: "},
        {"on init\n    declare x\n    x[0] = 1\nend on", "Line 3: "},
        {"on init\n    declare x\n    x = UNKNOWN_NAME\nend on", "Line 3: "},
        {"on foo\nend on", "Line 1: "},
        {"on init\n    declare x\nend on\non ui_control(x)\nend on\non ui_control(x)\nend on", "Line 6: "},
        {"on init\nend on\non ui_control(nothing)\nend on", "Line 3: "},
        {"on init\n    declare x\n\n", "Line 1: "},
        {"on init\non note\nend on", "Line 2: "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        std::string message;
        EXPECT_EQ (compileDrum (c.source, message), nullptr);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ (message.rfind (c.expected, 0), 0u) << message;
        EXPECT_GT (message.size(), std::strlen (c.expected)) << "a reason follows the line";
    }

    // Nesting beyond any real script is an error, not a crash of the compiling thread.
    for (const char* opening : {"(", "-", "not "})
    {
        SCOPED_TRACE (opening);
        std::string message;
        const auto source = initScript ("x = " + repeated (opening, 100000) + "1");
        EXPECT_EQ (compileDrum (source, message), nullptr);
        EXPECT_EQ (message.rfind ("Line 8: ", 0), 0u) << message;
    }
}

TEST (ScriptLanguage, TextLayoutCommentsAndNames)
{
    // CR before LF is skipped, comments run to the line's end, "$" and "%" are no part of a
    // variable's name, and a builtin without arguments may leave out its parentheses.
    Script script ("on init // the first callback\r\n"
                   "    declare $count // an integer\r\n"
                   "\r\n"
                   "    // a line of its own\r\n"
                   "    declare %list[2]\r\n"
                   "    count = 3\r\n"
                   "    $list[1] = count + %count + list[1]\r\n"
                   "end on\r\n"
                   "on ui_control($count)\r\n"
                   "    inc(count)\r\n"
                   "end on\r\n");
    ASSERT_NE (script.program, nullptr);
    script.runInit();
    // All three spellings reach the same variables: 3 + 3 + 0 gives 6.
    EXPECT_EQ (script.integer ("list", 1), 6);
    EXPECT_EQ (script.program->findVariable ("$count"), script.program->findVariable ("count"));

    // Control callbacks are found by the index of their variable, not by a ScriptCallback value,
    // so the run helper cannot start them and the interpreter is called directly.
    const int32_t address =
        script.program->getControlCallbackAddress (script.program->findVariable ("count"));
    ASSERT_GE (address, 0);
    ScriptPosition position;
    EXPECT_EQ (ScriptInterpreter::start (*script.program, script.context, address, true, position).status,
               ScriptRunResult::finished);
    EXPECT_EQ (script.integer ("count"), 4);
    // A callback the script does not define has the address -1.
    EXPECT_EQ (script.program->getCallbackAddress (ScriptCallback::note), -1);
}

TEST (ScriptLanguage, CallbacksAreNamedAsTheEventsThatRunThem)
{
    // The numbers 7, 8 and 17 are the enum values of the callbacks. Renumbering the enum or
    // attaching a name to another value makes the comparison below fail.
    Script script ("on init\n    declare seen\nend on\n"
                   "on new_event\n    seen = 7\nend on\n"
                   "on pgs_changed\n    seen = 8\nend on\n"
                   "on phantom_release\n    seen = 17\nend on\n");
    ASSERT_NE (script.program, nullptr);

    for (const auto callback :
         {ScriptCallback::newEvent, ScriptCallback::pgsChanged, ScriptCallback::phantomRelease})
    {
        ScriptPosition position;
        script.run (callback, position);
        EXPECT_EQ (script.integer ("seen"), static_cast<int32_t> (callback));
    }
}

//==============================================================================
TEST (ScriptLanguage, SeventeenCellsOverflowEitherHalfOfTheStack)
{
    // Each "1 + (" keeps its left operand on the stack until the innermost value is reached.
    const std::string fits = initScript ("x = " + repeated ("1 + (", 15) + "1" + repeated (")", 15));
    // Fifteen levels hold 15 operands plus the innermost value, which is 16 cells and fits. The
    // sixteenth level needs a seventeenth cell and overflows. The limit is the same for direct
    // runs and runs from event processing.
    const std::string overflows = initScript ("x = " + repeated ("1 + (", 16) + "1" + repeated (")", 16));

    for (const bool direct : {false, true})
    {
        SCOPED_TRACE (direct ? "direct" : "from event processing");
        Script good (fits);
        Script bad (overflows);
        ASSERT_NE (bad.program, nullptr);

        ScriptPosition position;
        EXPECT_EQ (good.run (ScriptCallback::init, position, direct).status, ScriptRunResult::finished);
        EXPECT_EQ (good.integer ("x"), 16);

        // Capturing has to begin before the run, because the error is printed while the script
        // executes.
        testing::internal::CaptureStdout();
        EXPECT_EQ (bad.run (ScriptCallback::init, position, direct).status, ScriptRunResult::failed);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_NE (printed.find ("1:8 Stack overflow"), std::string::npos) << printed;
        // The store follows the whole expression, so a run that fails while evaluating leaves x at
        // 0. Its position must not count as suspended either, or the event would be resumed.
        EXPECT_EQ (bad.integer ("x"), 0);
        EXPECT_FALSE (position.isSuspended());
    }
}

TEST (ScriptLanguage, ARunawayLoopStopsWithAPrintedLine)
{
    Script script (initScript ("while 1\n        x = x + 1\n    end while\n    y = 1"));
    ASSERT_NE (script.program, nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ (script.runInit().status, ScriptRunResult::failed);
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_NE (printed.find ("Too many instructions"), std::string::npos) << printed;
    // What the loop did before it was stopped remains in x, while the statement after the loop is
    // never reached and y stays 0.
    EXPECT_GT (script.integer ("x"), 0);
    EXPECT_EQ (script.integer ("y"), 0);
}

TEST (ScriptLanguage, TheInstructionBudgetRenewsAtEachWait)
{
    // Each pass of the outer loop stays within the budget, all four together do not.
    Script script ("on init\n    declare passes\n    declare i\nend on\n"
                   "on note\n"
                   "    while passes < 4\n"
                   "        i = 0\n"
                   "        while i < 400000\n"
                   "            i = i + 1\n"
                   "        end while\n"
                   "        passes = passes + 1\n"
                   "        wait(10)\n"
                   "    end while\n"
                   "end on\n");
    ASSERT_NE (script.program, nullptr);

    ScriptPosition position;
    auto result = script.run (ScriptCallback::note, position);
    int waits = 0;

    // The same position goes into every resume, since it carries the place and state of the
    // waiting run.
    while (result.status == ScriptRunResult::suspended)
    {
        ++waits;
        result = ScriptInterpreter::resume (*script.program, script.context, position);
    }

    EXPECT_EQ (result.status, ScriptRunResult::finished);
    // The fourth pass also waits before the outer condition is tested again, so there are four
    // suspensions and the last resume finishes.
    EXPECT_EQ (waits, 4);
    EXPECT_EQ (script.integer ("passes"), 4);
}

TEST (ScriptLanguage, WaitsSuspendOnlyTheirOwnEvent)
{
    Script script ("on init\n    declare step\n    declare trace[8]\n    declare n\nend on\n"
                   "on note\n"
                   "    step = step + 1\n"
                   "    trace[n] = step\n"
                   "    n = n + 1\n"
                   "    wait(step * 1000)\n"
                   "    trace[n] = 100 + step\n"
                   "    n = n + 1\n"
                   "    wait(0)\n"
                   "    delay(-5)\n"
                   "    trace[n] = 200\n"
                   "    n = n + 1\n"
                   "end on\n");
    ASSERT_NE (script.program, nullptr);

    // Each event has its own position, so two runs of the same callback can wait at once.
    ScriptPosition first, second;
    const auto a = script.run (ScriptCallback::note, first);
    const auto b = script.run (ScriptCallback::note, second);

    EXPECT_EQ (a.status, ScriptRunResult::suspended);
    EXPECT_EQ (a.waitMicroseconds, 1000);
    EXPECT_EQ (b.status, ScriptRunResult::suspended);
    EXPECT_EQ (b.waitMicroseconds, 2000);

    // The second resumes first; each continues after its own wait, and "step" is shared.
    EXPECT_EQ (ScriptInterpreter::resume (*script.program, script.context, second).status,
               ScriptRunResult::finished);
    EXPECT_EQ (ScriptInterpreter::resume (*script.program, script.context, first).status,
               ScriptRunResult::finished);
    // This run has already finished. Resuming its position again reports finished and executes
    // nothing more.
    EXPECT_EQ (ScriptInterpreter::resume (*script.program, script.context, first).status,
               ScriptRunResult::finished);

    // The starts write 1 and 2. The second event then writes 100 + 2 and 200, and the first does
    // the same: it also gives 102, not 101, because step was raised to 2 while it waited. Waits of
    // zero or less do not suspend, so each resume runs through to 200.
    const int32_t expected[] = {1, 2, 102, 200, 102, 200};

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (script.integer ("trace", i), expected[i]) << i;
}

TEST (ScriptLanguage, MessagesShowTheScriptSlotAndTheLine)
{
    std::string source = "on init\n    declare x\n    x = 42\n";

    while (std::count (source.begin(), source.end(), '\n') < 11)
        source += "\n";

    source += "    message(\"value \" & x)\n" // line 12
              "    message(\"\")\n"
              "    print(x)\n"
              "end on\n";
    Script script (source);
    ASSERT_NE (script.program, nullptr);

    testing::internal::CaptureStdout();
    script.runInit();
    // Slots count from 0 but are printed from 1, so slot 2 appears as "3:".
    script.context.scriptSlot = 2;
    script.runInit();
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (printed, "1:12 value 42\n1:14 42\n3:12 value 42\n3:14 42\n");
    EXPECT_STREQ (script.context.message, "42");
}

//==============================================================================
TEST (ScriptLanguage, TheEditionsDifferInTheirConversions)
{
    const char* source = "on init\n    declare real r\n    r = int_to_real(2)\nend on\n";
    std::string message;

    EXPECT_NE (ScriptCompiler::compile (source, message, getScriptBuiltins (Edition::drum),
                                        getScriptConstants (Edition::drum)),
               nullptr);
    EXPECT_EQ (ScriptCompiler::compile (source, message, getScriptBuiltins (Edition::play),
                                        getScriptConstants (Edition::play)),
               nullptr);
    EXPECT_EQ (message.rfind ("Line 3: ", 0), 0u) << message;
}

#if OE_ENGINE_TESTS_COUNT_ALLOCATIONS
TEST (ScriptLanguage, RunningCallbacksAllocatesNothing)
{
    Script script ("on init\n"
                   "    declare notes[128]\n"
                   "    declare text last\n"
                   "    declare count\n"
                   "    declare real level\n"
                   "end on\n"
                   "on note\n"
                   "    count = count + 1\n"
                   "    notes[count mod 128] = notes[count mod 128] + 1\n"
                   "    last = \"note \" & count & \" of \" & num_elements(notes)\n"
                   "    level = level + int_to_real(count mod 7) / 3.0\n"
                   "    if count mod 1000 == 0\n"
                   "        message(last)\n"
                   "    end if\n"
                   "    wait(100000)\n"
                   "    notes[count mod 128] = notes[count mod 128] - 1\n"
                   "end on\n");
    ASSERT_NE (script.program, nullptr);

    ScriptPosition positions[16];
    // Starts at -1 so that a count that was never taken cannot pass as 0.
    int allocations = -1;

    {
        // Messages sent inside this scope are queued instead of printed, and flushQueued below
        // prints them once the scope has ended.
        EngineOutput::AudioThreadScope audioThread;

        allocations = svtest_alloc::countAllocationsDuring (
            [&]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    auto& position = positions[i % 16];

                    // The 16 positions are reused in turn. From the seventeenth note on, each one
                    // still waits from 16 notes earlier, so that run is finished before the
                    // position takes a new one.
                    if (position.isSuspended())
                        ScriptInterpreter::resume (*script.program, script.context, position);

                    script.run (ScriptCallback::note, position);
                }
            });
    }

    // Capturing starts after the counted section, which keeps its own allocations out of the
    // result.
    testing::internal::CaptureStdout();
    EngineOutput::flushQueued();
    EXPECT_NE (testing::internal::GetCapturedStdout().find ("1:13 note 1000 of 128"), std::string::npos);

    EXPECT_EQ (allocations, 0);
    // The counter rises before the wait, so it counts starts and not resumes.
    EXPECT_EQ (script.integer ("count"), 10000);
    EXPECT_EQ (script.text ("last"), "note 10000 of 128");
}
#endif

//==============================================================================
namespace
{
// Builtins are plain functions without captured state, so their counter has to live outside them.
int32_t callCount = 0;

/** a * 100 + b * 10 + c: argument k of n sits at index + k - n. */
void argumentOrder (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t a = context.cells[index - 2].value;
    const int32_t b = context.cells[index - 1].value;
    const int32_t c = context.cells[index].value;
    // Three arguments shrink to one result, which goes where the first argument was. The index
    // must end on that cell, and all arguments must be read before it is overwritten: 1, 2, 3 give
    // 123.
    index -= 2;
    context.setCellValue (index, a * 100 + b * 10 + c);
}

/** The element x after the array argument's start, or -1 outside. */
void elementAfter (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto& array = context.cells[index - 1];
    // Adding in 64 bits keeps a large offset from wrapping back into the array before the range
    // check.
    const int64_t element = static_cast<int64_t> (array.index) + context.cells[index].value;
    --index;
    const bool inside = array.reference != nullptr && array.reference->holdsIndex (element);
    context.setCellValue (index, inside ? array.reference->integers[element] : -1);
}

void nextCount (ScriptCallContext& context, int32_t& index) noexcept
{
    // Without arguments there is no cell to reuse, so the result takes a new one above the top.
    ++index;
    context.setCellValue (index, ++callCount);
}

/** 1 when an "i" argument still refers to a text. */
void isText (ScriptCallContext& context, int32_t& index) noexcept
{
    // A text passed for an "i" parameter arrives unconverted, and its reference tells it apart
    // from a plain number.
    const auto* reference = context.cells[index].reference;
    context.setCellValue (index, reference != nullptr && reference->isText() ? 1 : 0);
}

void upper (ScriptCallContext& context, int32_t& index) noexcept
{
    // The argument may be a number or a text, so it is brought into text form before its
    // characters are read.
    cellAsText (context, index);
    char text[ScriptVariable::textSize];
    std::strcpy (text, context.cellText (index));

    // Works on the local copy, so a text the cell refers to is not changed in place. Digits,
    // spaces and punctuation pass through.
    for (char* c = text; *c != 0; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char> (*c - 'a' + 'A');

    context.setCellText (index, text);
}

// The first letter of a signature is the result and the rest are the arguments, so "iai" takes an
// array and an integer and returns an integer. The table is passed without a length; the null row
// marks its end and has to stay last.
const ScriptBuiltin conventionBuiltins[] = {
    {"argument_order", "iiii", ScriptBuiltin::callsFunction, argumentOrder},
    {"element_after", "iai", ScriptBuiltin::callsFunction, elementAfter},
    {"is_text", "ii", ScriptBuiltin::callsFunction, isText},
    {"next_count", "i", ScriptBuiltin::callsFunction, nextCount},
    {"upper", "ss", ScriptBuiltin::callsFunction, upper},
    {nullptr, nullptr, 0, nullptr},
};
} // namespace

TEST (ScriptLanguage, BuiltinsFollowTheCallingConvention)
{
    const std::string source = initScript (
        "a[1] = 7\n"
        "    a[2] = 9\n"
        "    x = argument_order(1, 2, 3) + 1000 * (next_count + next_count())\n"
        "    y = element_after(a[1], 1) * 100 + element_after(a, 0) * 10 - element_after(a[2], 1)\n"
        "    b = is_text(\"abc\") * 10 + is_text(t) * 100 + is_text(5)\n"
        "    t = upper(\"note \" & x) & upper(\"!\")");
    std::string message;
    auto program = ScriptCompiler::compile (source.c_str(), message, conventionBuiltins,
                                            getScriptConstants (Edition::drum));
    ASSERT_NE (program, nullptr) << message;

    // Makes the expected sum hold when the test runs more than once in a process.
    callCount = 0;
    ScriptCallContext context;
    ScriptPosition position;
    EXPECT_EQ (ScriptInterpreter::start (*program, context,
                                         program->getCallbackAddress (ScriptCallback::init), false, position)
                   .status,
               ScriptRunResult::finished);

    // The index is not checked, so only names declared in the script may be asked for.
    const auto value = [&] (const char* name)
    { return program->variables[program->findVariable (name)].integers[0]; };
    // next_count gives 1 and then 2, with or without parentheses, so their sum is 3.
    EXPECT_EQ (value ("x"), 123 + 1000 * 3);
    // From a[1], one further is a[2], which is 9. The bare array starts at a[0], which is 0. One
    // past a[2] is outside and gives -1, so subtracting it adds 1.
    EXPECT_EQ (value ("y"), 900 + 0 + 1);
    EXPECT_EQ (value ("b"), 110);
    // x was stored before this line of the script ran, so the text shows 3123.
    EXPECT_STREQ (program->variables[program->findVariable ("t")].texts, "NOTE 3123!");
}

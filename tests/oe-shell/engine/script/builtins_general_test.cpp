/*
 * Checks the script builtins that need no note event: the tables that describe them, then maths,
 * random numbers, texts, arrays, persistent keys and timing. Most tests put a statement into a
 * script with initScript, run it and read variables such as x, y, z, t, a and b back by name.
 * Table-driven tests build a new script per row, so variables start afresh. The random tests share
 * the engine's global generator and must reset it before each sequence they want to replay.
 */
#include "builtins_test_script.h"

#include <engine/random.h>

#include <cmath>
#include <vector>

using namespace builtins_test;

namespace
{
int32_t countRows (const ScriptBuiltin* table)
{
    return getNumScriptBuiltins (table);
}

// Looks a builtin up by name in one edition's table. A null result means that the edition lacks
// it, which the table test uses to tell the editions apart.
const ScriptBuiltin* row (Edition edition, const char* name)
{
    const auto* table = getScriptBuiltins (edition);
    const int32_t index = findScriptBuiltin (table, name, static_cast<int32_t> (std::strlen (name)));
    return index >= 0 ? &table[index] : nullptr;
}
} // namespace

//==============================================================================
TEST (BuiltinsTables, BothEditionsHoldTheirFullSets)
{
    // Exact totals, so adding or removing a builtin in either table means changing the number here
    // as well.
    EXPECT_EQ (countRows (getScriptBuiltins (Edition::drum)), 256);
    EXPECT_EQ (countRows (getScriptBuiltins (Edition::play)), 235);

    // A sample of each family, with its signature and instruction, in both editions.
    const struct
    {
        const char* name;
        // The first letter is the result, with '-' for none, and the others are the arguments in
        // order. "fi" for int_to_real is a real made from an integer; "-viii" for ui_knob is no
        // result, a variable and three integers.
        const char* signature;
        int32_t drumInstruction;
        bool inPlay;
    } cases[] = {
        {"BAR_POS_PPQ", "i", 1, true},
        {"CURRENT_EVENT", "i", 1, true},
        {"abs", "ii", 22, true},
        {"sh_left", "iii", 9, true},
        {"dec", "-v", 23, true},
        {"inc", "-v", 24, true},
        {"int_to_real", "fi", 32, false},
        {"real_to_int", "if", 33, false},
        {"set_module_param", "-iiiii", 25, true},
        {"get_module_param", "iiiiiv", 1, true},
        {"array_find_range", "iaii", 1, false},
        {"get_zone_id", "iiii", 1, false},
        {"identify_chord_and_bass", "ivvv", 1, true},
        {"load_array", "ivi", 1, true},
        {"mf_find_event_at", "iiiii", 1, true},
        {"ui_knob", "-viii", 1, true},
        {"set_control_arr", "-iiii", 1, true},
        {"will_never_terminate", "-i", 1, true},
        {"zone_slice_length", "iii", 1, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* drum = row (Edition::drum, c.name);
        ASSERT_NE (drum, nullptr);
        EXPECT_STREQ (drum->signature, c.signature);
        EXPECT_EQ (drum->instruction, c.drumInstruction);
        EXPECT_NE (drum->function, nullptr);

        const auto* play = row (Edition::play, c.name);
        // Stops on a mismatch either way: a builtin missing from play, or one that should exist
        // only in drum. Null is a valid outcome for the latter.
        ASSERT_EQ (play != nullptr, c.inPlay);

        if (play != nullptr)
        {
            // The editions share the instruction number except where drum uses 25, as for
            // set_module_param; play has 1 there.
            EXPECT_EQ (play->instruction, c.drumInstruction == 25 ? 1 : c.drumInstruction);
        }
    }

    // Every row's signature is well formed: a result letter, then argument letters.
    for (const auto edition : {Edition::drum, Edition::play})
    {
        const auto* table = getScriptBuiltins (edition);

        // The table ends with a row whose name is null, so a new row must go before it.
        for (int32_t i = 0; table[i].name != nullptr; ++i)
        {
            SCOPED_TRACE (table[i].name);
            ASSERT_NE (table[i].function, nullptr);
            EXPECT_NE (std::strchr ("-ifs", table[i].signature[0]), nullptr);

            // Arguments may also be a variable or an array, 'v' and 'a', which are not allowed as
            // a result.
            for (const char* letter = table[i].signature + 1; *letter != 0; ++letter)
                EXPECT_NE (std::strchr ("ifsva", *letter), nullptr);
        }
    }
}

//==============================================================================
TEST (BuiltinsGeneral, RealMaths)
{
    // Inputs outside a function's domain give a fixed number and not NaN or infinity. log gives
    // -100 for zero and below, sqrt uses the magnitude, and acos and asin clamp to -1..1, so
    // asin(-5.0) is minus half of pi. pow gives 0 when the result is undefined or too large for a
    // float, as with 10 to the 100th. Halves round away from zero. ceil and floor of 3000000000
    // show that the value doesn't pass through a 32-bit integer.
    const struct
    {
        const char* expression;
        float expected;
    } cases[] = {
        {"round(2.5)", 3.0f},
        {"round(-2.5)", -3.0f},
        {"round(1.4)", 1.0f},
        {"ceil(3000000000.0)", 3.0e9f},
        {"floor(-3000000000.0)", -3.0e9f},
        {"ceil(1.2)", 2.0f},
        {"floor(-1.2)", -2.0f},
        {"exp(80.0)", 1.0148e33f},
        {"exp(0.0)", 1.0f},
        {"log(0.0)", -100.0f},
        {"log(-1.0)", -100.0f},
        {"sqrt(-4.0)", 2.0f},
        {"pow(2.0, 10.0)", 1024.0f},
        {"pow(0.0, 2.0)", 0.0f},
        {"pow(10.0, 100.0)", 0.0f},
        {"pow(-1.0, 0.5)", 0.0f},
        {"acos(2.0)", 0.0f},
        {"asin(-5.0)", -1.5707964f},
        {"atan(1.0)", 0.7853982f},
        {"cos(0.0)", 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expression);
        TestScript script (initScript (std::string ("r = ") + c.expression));
        ASSERT_NE (script.program, nullptr);
        script.run();
        EXPECT_FLOAT_EQ (script.real ("r"), c.expected);
    }

    // The number of decimals is limited to 0..10: 20 gives ten digits and -3 gives none. -2.5
    // without decimals prints as -2, although round(-2.5) is -3.
    TestScript text (initScript ("t = real_to_string(2.71828, 3) & \"|\" & real_to_string(1.5, 20) & \"|\" & "
                                 "real_to_string(-2.5, -3)"));
    text.run();
    EXPECT_EQ (text.text ("t"), "2.718|1.5000000000|-2");
}

TEST (BuiltinsGeneral, IntegerHelpers)
{
    // lsb and msb split a number into its low 7 bits and the rest: 1000 = 7 * 128 + 104. msb keeps
    // the sign and rounds down, so -1000 gives -8. Shift counts wrap at 32, which makes a shift by
    // 33 a shift by 1. Reversed bounds in in_range contain nothing, not even 3 between 5 and 1.
    const struct
    {
        const char* expression;
        int32_t expected;
    } cases[] = {
        {"lsb(1000)", 1000 & 127},
        {"msb(1000)", 7},
        {"msb(-1000)", -8},
        {"in_range(5, 1, 5)", 1},
        {"in_range(0, 1, 5)", 0},
        {"in_range(3, 5, 1)", 0},
        {"abs(-7)", 7},
        {"sh_left(1, 33)", 2},
        {"sh_right(-8, 1)", -4},
        {"sh_left(3, 0)", 3},
        {"by_marks(5)", -5},
        {"output_channel_name(2)", 0}, // text; checked below
    };

    for (const auto& c : cases)
    {
        // This row yields text, which can't be read from the integer x, so it is left to the
        // separate script after the loop.
        if (std::strcmp (c.expression, "output_channel_name(2)") == 0)
            continue;

        SCOPED_TRACE (c.expression);
        TestScript script (initScript (std::string ("x = ") + c.expression));
        ASSERT_NE (script.program, nullptr);
        script.run();
        EXPECT_EQ (script.integer ("x"), c.expected);
    }

    TestScript channel (initScript ("t = output_channel_name(2)"));
    channel.run();
    // Channels count from 0 in scripts, but their names count from 1.
    EXPECT_EQ (channel.text ("t"), "3");
}

TEST (BuiltinsGeneral, RandomDrawsFromTheEngineGeneratorOnlyForARealRange)
{
    // Equal or reversed bounds give the first bound and leave the generator alone.
    resetEngineRandom();
    // z is drawn last on purpose. If either of the first two calls used up a number, z would no
    // longer match the first draw after a reset.
    TestScript bounds (initScript ("x = random(7, 7)\ny = random(9, 3)\nz = random(0, 1000)"));
    bounds.run();
    EXPECT_EQ (bounds.integer ("x"), 7);
    EXPECT_EQ (bounds.integer ("y"), 9);

    // Resetting again replays the sequence the script saw, so the expected value can be worked out
    // with the same draw.
    resetEngineRandom();
    const uint32_t s = drawEngineRandom() & 0x7fffffffu;
    // The upper half is folded into the lower before the remainder is taken. The divisor is 1000 -
    // 0 + 1 = 1001, since both bounds can be drawn.
    EXPECT_EQ (bounds.integer ("z"), static_cast<int32_t> ((s ^ (s >> 16)) % 1001))
        << "the first draw after reset";

    // A wide range never leaves its bounds, and a negative low bound works.
    TestScript wide (initScript ("while y < 200\n"
                                 "    x = random(-5, 5)\n"
                                 "    if x < -5 or x > 5\n"
                                 "        z = z + 1\n"
                                 "    end if\n"
                                 "    a[x + 5] = 1\n"
                                 "    y = y + 1\n"
                                 "end while\n"
                                 "x = random(0 - 2147483647 - 1, 2147483647)"));
    wide.run();
    EXPECT_EQ (wide.integer ("z"), 0);
    EXPECT_EQ (wide.integer ("a", 0) + wide.integer ("a", 10 - 1 - 4), 2)
        << "both ends and the middle turn up";

    // The play edition draws twice from its own 15-bit generator.
    resetEngineRandom();
    TestScript play (initScript ("x = random(0, 99999)"), Edition::play);
    play.run();
    resetEngineRandom();
    // Two separate statements fix the order of the draws: the first gives the low 15 bits and the
    // second the high ones. Swapping them would change the expected number.
    const auto first = static_cast<uint32_t> (drawRandom15());
    const auto second = static_cast<uint32_t> (drawRandom15());
    EXPECT_EQ (play.integer ("x"), static_cast<int32_t> ((second * 32768u + first) % 100000u));
}

//==============================================================================
TEST (BuiltinsGeneral, Texts)
{
    // In string_range a negative start counts from the end, so -3 in "abcdef" is the 'd', and a
    // count of -1 takes the rest. A start before the first character gives an empty text. In
    // string_find a negative start also searches backwards: -3 in "abcabc" is index 3, and the
    // nearest "bc" at or before it is at 1, not 4. Integers are read as their decimal text, except
    // by character_code, which gives 0.
    const struct
    {
        const char* statement;
        const char* expected; // text of t, or the decimal of x
    } cases[] = {
        {"t = string_range(\"abcdef\", -3, 2)", "de"},
        {"t = string_range(\"abcdef\", -3, 0)", ""},
        {"t = string_range(\"abcdef\", 2, -1)", "cdef"},
        {"t = string_range(\"abcdef\", 6, 1)", ""},
        {"t = string_range(\"abcdef\", -7, 2)", ""},
        {"t = string_range(12345, 1, 3)", "234"},
        {"x = string_find(\"abcabc\", \"bc\", 0)", "1"},
        {"x = string_find(\"abcabc\", \"bc\", 2)", "4"},
        {"x = string_find(\"abcabc\", \"bc\", -1)", "4"},
        {"x = string_find(\"abcabc\", \"bc\", -3)", "1"},
        {"x = string_find(\"abcabc\", \"bc\", -6)", "-1"},
        {"x = string_find(\"abcabc\", \"bc\", 6)", "-1"},
        {"x = string_find(\"abcabc\", \"x\", 0)", "-1"},
        {"x = string_length(\"hello\")", "5"},
        {"x = string_length(-120)", "4"},
        {"x = character_code(\"AB\", 1)", "66"},
        {"x = character_code(\"AB\", 128)", "0"},
        {"x = character_code(\"AB\", -1)", "0"},
        {"x = character_code(65, 0)", "0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        TestScript script (initScript (c.statement));
        ASSERT_NE (script.program, nullptr);
        script.run();

        // The first letter of the statement tells which variable holds the result, so a new row
        // has to start with t or x.
        if (c.statement[0] == 't')
            EXPECT_EQ (script.text ("t"), c.expected);
        else
            EXPECT_EQ (std::to_string (script.integer ("x")), c.expected);
    }

    // A long range is cut to a text slot's 126 characters.
    std::string long120 (120, 'x');
    TestScript cut (initScript ("t = \"" + long120 + "\" & \"" + long120 +
                                "\"\nt = string_range(t, 0, 500)\n"
                                "x = string_length(t)"));
    cut.run();
    EXPECT_EQ (cut.integer ("x"), 126);
}

TEST (BuiltinsGeneral, MessagesPrintSlotLineAndText)
{
    TestScript script ("on init\n"
                       "    declare x\n"
                       "    message(\"\")\n"
                       "    message(\"hello\")\n"
                       "    x = 42\n"
                       "    print(x)\n"
                       "end on\n");
    testing::internal::CaptureStdout();
    script.run();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "1:4 hello\n1:6 42\n");
    // The context keeps the text of the last message, without slot and line.
    EXPECT_STREQ (script.context.message, "42");

    // Slots count from 0 here and from 1 in the output, so slot 2 prints as 3.
    script.context.scriptSlot = 2;
    testing::internal::CaptureStdout();
    script.run();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "3:4 hello\n3:6 42\n");
}

//==============================================================================
TEST (BuiltinsGeneral, ArraysCheckEveryIndex)
{
    // Each row starts from the digits in `fill`, with b all zero. The sign of the sort argument
    // picks the order and, when negative, the count: -3 sorts 7, 3, 9 into 3, 7, 9 and leaves the
    // rest. array_fill stops at the end of either array: from a[8] only 5 and 4 remain, and from
    // b[7] there is room for three. A plain variable acts as an array of one element. Copying a
    // text clears b, including the 1 set just before.
    const struct
    {
        const char* statements;
        const char* array;
        std::vector<int32_t> expected;
    } cases[] = {
        // Sorting: descending, the first three only, all ascending.
        {"array_sort(a, 1)", "a", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"array_sort(a, -3)", "a", {3, 7, 9, 1, 8, 2, 6, 0, 5, 4}},
        {"array_sort(a, -10)", "a", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"sort(a, 0)", "a", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Copy and fill, limited to both arrays.
        {"array_copy(a, b)", "b", {7, 3, 9, 1, 8, 2, 6, 0, 5, 4}},
        {"b[4] = 1\nt = \"5\"\narray_copy(t, b)", "b", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"y = 5\narray_copy(y, b)", "b", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"array_fill(a[8], b[1], 100)", "b", {0, 5, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"array_fill(a[0], b[7], 100)", "b", {0, 0, 0, 0, 0, 0, 0, 7, 3, 9}},
        {"y = -1\narray_fill(y, b[8], 5)", "b", {0, 0, 0, 0, 0, 0, 0, 0, -1, 0}},
        {"array_fill(a, b[3], 0)", "b", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Elements outside the array: reads give 0, writes are dropped.
        {"b[0] = a[10]\nb[1] = a[-1]\nb[10] = 5\nb[-1] = 5\nb[2] = pgs_get_key_val(a, 10)",
         "b",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"inc(y)\ninc(y)\ndec(z)\nb[0] = y\nb[9] = z", "b", {2, 0, 0, 0, 0, 0, 0, 0, 0, -1}},
    };

    // Each digit from 0 to 9 occurs once, so a search has a single right answer and a sorted array
    // equals its own indices.
    const char* fill = "a[0] = 7\na[1] = 3\na[2] = 9\na[3] = 1\na[4] = 8\na[5] = 2\na[6] = 6\na[7] = 0\na[8] "
                       "= 5\na[9] = 4\n";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statements);
        TestScript script (initScript (std::string (fill) + c.statements));
        ASSERT_NE (script.program, nullptr);
        script.run();

        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ (script.integer (c.array, i), c.expected[static_cast<std::size_t> (i)]) << i;
    }

    // array_find_range takes a start element, a value and a count, and returns an index from the
    // beginning of the array: from a[2], the value 6 is found at 6. The 7 sits at a[0], before the
    // start, and gives -1. array_find_max(a[1], 4) looks at 3, 9, 1, 8. array_sum(a, 2, 3) adds 9
    // + 1 + 8 = 18, and a count past the end is cut, so elements 8 and 9 give 9. num_elements of a
    // plain variable is 0.
    const struct
    {
        const char* expression;
        int32_t expected;
    } queries[] = {
        {"array_find(a, 8)", 4},
        {"search(a, 42)", -1},
        {"array_find_range(a[2], 6, 5)", 6},
        {"array_find_range(a[2], 7, 10)", -1},
        {"array_find_range(a[7], 4, 100)", 9},
        {"array_find_max(a[1], 4)", 9},
        {"array_find_min(a[4], 100)", 0},
        {"array_find_max(a[3], 0)", 0},
        {"array_sum(a, 2, 3)", 18},
        {"array_sum(a, 8, 50)", 9},
        {"array_sum(a, -5, 6)", 7}, // elements 0 .. -5 + 6
        {"array_equal(a, b)", 0},
        {"array_find_difference(a, a)", -1},
        {"array_length(a)", 10},
        {"num_elements(x)", 0},
    };

    for (const auto& q : queries)
    {
        SCOPED_TRACE (q.expression);
        TestScript script (initScript (std::string (fill) + "x = " + q.expression));
        ASSERT_NE (script.program, nullptr);
        script.run();
        EXPECT_EQ (script.integer ("x"), q.expected);
    }

    // x is taken while the arrays are still equal; only then does b[6] change, which both later
    // searches have to deal with.
    TestScript equal (initScript (std::string (fill) +
                                  "array_copy(a, b)\nx = array_equal(a, b)\nb[6] = 99\n"
                                  "y = array_find_difference(a, b)\nz = array_find_difference(a[7], b[7])"));
    equal.run();
    EXPECT_EQ (equal.integer ("x"), 1);
    EXPECT_EQ (equal.integer ("y"), 6);
    EXPECT_EQ (equal.integer ("z"), -1) << "the difference lies before both starts";
}

TEST (BuiltinsGeneral, PersistentKeys)
{
    // Index 10 is one past the end of a key made for ten elements, so that write must do no harm.
    // A text can be stored under t and read back although t never became an integer key.
    TestScript script (initScript ("pgs_create_key(a, 10)\n"
                                   "pgs_create_key(t, 1)\n"
                                   "x = pgs_key_exists(a)\n"
                                   "y = pgs_key_exists(t)\n"
                                   "pgs_set_key_val(a, 3, 33)\n"
                                   "pgs_set_key_val(a, 10, 44)\n"
                                   "z = pgs_get_key_val(a, 3)\n"
                                   "pgs_set_str_key_val(t, \"saved\")\n"
                                   "lines[1] = pgs_get_str_key_val(t)\n"
                                   "lines[0] = pgs_get_str_key_val(a)"));
    script.run();
    EXPECT_EQ (script.integer ("x"), 1);
    EXPECT_EQ (script.integer ("y"), 0) << "only integer variables become keys";
    EXPECT_EQ (script.integer ("z"), 33);
    EXPECT_EQ (script.text ("lines", 1), "saved");
    EXPECT_EQ (script.text ("lines", 0), "0") << "no text: an integer 0";
}

TEST (BuiltinsGeneral, TimingFollowsTheEngineContext)
{
    TestScript script (initScript ("x = BAR_POS_PPQ\n"
                                   "y = ENGINE_UPTIME\n"
                                   "z = SONG_POS_PPQ\n"
                                   "a[0] = ms_to_ticks(500000)\n"
                                   "a[1] = ticks_to_ms(960)\n"
                                   "a[2] = BAR_POS_USEC\n"
                                   "reset_ksp_timer\n"
                                   "a[3] = KSP_TIMER\n"
                                   "set_bar_start(1920)"));
    // A rate whose period a float holds exactly.
    script.engine.sampleRate = 65536.0f;
    script.engine.samplePeriod = 1.0f / 65536.0f;
    script.engine.sampleClock = 131072;
    script.engine.blockOffset = 0;
    // The bar started at beat 8, so the position is 1.5 beats into it: 1.5 * 960 = 1440 ticks, or
    // 750000 microseconds at two beats per second. The song position is 9.5 * 960 = 9120 ticks.
    script.engine.beatPosition = 9.5;
    script.engine.barStart = 8.0;
    script.engine.beatsPerSample = 0.0;
    script.runtime.beatsPerSecond = 2.0;
    script.runtime.barLengthBeats = 4.0;
    script.runtime.quarterMicroseconds = 500000.0;
    script.run();

    EXPECT_EQ (script.integer ("x"), 1440) << "a beat and a half into the bar";
    // 131072 frames at 65536 Hz are 2 seconds, given in milliseconds.
    EXPECT_EQ (script.integer ("y"), 2000);
    EXPECT_EQ (script.integer ("z"), 9120);
    // Despite its name, ms_to_ticks takes microseconds: 500000 is one quarter here, so 960 ticks.
    // ticks_to_ms is the reverse.
    EXPECT_EQ (script.integer ("a", 0), 960);
    EXPECT_EQ (script.integer ("a", 1), 500000);
    EXPECT_EQ (script.integer ("a", 2), 750000);
    EXPECT_EQ (script.integer ("a", 3), 0);
    // The script passes ticks and the engine stores beats: 1920 / 960 = 2.
    EXPECT_DOUBLE_EQ (script.engine.scriptBarStart, 2.0);

    // A position before the bar start wraps into the previous bar.
    script.engine.beatPosition = 7.0;
    script.run();
    // 7 - 8 = -1 beat, plus a bar of 4 beats is 3, and 3 * 960 = 2880. The bar start that the
    // script set to 2 in the first run does not enter into this.
    EXPECT_EQ (script.integer ("x"), 2880);

    TestScript timer (initScript ("x = KSP_TIMER"));
    timer.engine.sampleRate = 65536.0f;
    timer.engine.samplePeriod = 1.0f / 65536.0f;
    timer.engine.sampleClock = 65536 + 100;
    timer.engine.blockOffset = 12;
    // The current frame includes the offset in the block: 65636 + 12 = 65648. Less the base of
    // 32880 that leaves 32768 frames, half a second. Leaving out the offset would make the timer
    // 12 frames short.
    timer.runtime.timerBase = 32768 + 112;
    timer.run();
    EXPECT_EQ (timer.integer ("x"), 500000);

    // Whole seconds at 48 kHz stay whole: the float period alone would truncate them a millisecond
    // short.
    TestScript uptime (initScript ("x = TIME_MSEC"));
    uptime.engine.sampleRate = 48000.0f;
    uptime.engine.samplePeriod = 1.0f / 48000.0f;
    uptime.engine.sampleClock = 96000;
    uptime.run();
    EXPECT_EQ (uptime.integer ("x"), 2000);
}

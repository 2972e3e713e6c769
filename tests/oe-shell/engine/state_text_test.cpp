/*
 * Exercises the text form in which module trees are saved, from single tokens and numbers up to
 * whole instruments. The reader turns text into a tree of modules by matching member names to
 * parameter rows, and returns null and prints its messages when it fails. The writer turns a tree
 * back into text that the reader accepts. The tests capture the reader's output and compare it
 * exactly, so message wording and order are part of what they hold fixed. Tests of the tree use
 * small module types or the engine's own, which must be registered by name before a read can
 * create them.
 */
#include "model_test_types.h"

#include <engine/containers/container_types.h>
#include <engine/engine_text.h>
#include <engine/instrument.h>
#include <engine/state_text.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace model_test;

namespace
{
// Releases texts that the engine allocated, which go back through freeText and not through delete.
struct TextDeleter
{
    void operator() (char* text) const { freeText (text); }
};

using OwnedText = std::unique_ptr<char, TextDeleter>;

/** Reads a text while capturing what the reader prints. */
struct ReadResult
{
    std::unique_ptr<Module> root;
    std::string output;

    // Null when the read failed and also when the root is a module of another type, so tests check
    // it before use.
    TestNode* node() const { return dynamic_cast<TestNode*> (root.get()); }
};

// Takes ownership of the tree that was read. The capture is ended before returning, so a failed
// read leaves no capture open for the next one.
ReadResult readCapturing (const std::string& text)
{
    ReadResult result;
    ::testing::internal::CaptureStdout();
    result.root.reset (readModuleTree (text.c_str(), nullptr));
    result.output = ::testing::internal::GetCapturedStdout();
    return result;
}

// Writes a tree and checks the reported length against the text. A null result becomes an empty
// string, which callers can test for.
std::string write (Module* module)
{
    // A value no result here should have, so a writer that leaves the length untouched is noticed.
    // When there is no text the length must be 0.
    std::size_t length = 12345;
    OwnedText text (writeModuleTree (module, &length));
    EXPECT_EQ (length, text != nullptr ? std::strlen (text.get()) : 0u);
    return text != nullptr ? std::string (text.get(), length) : std::string();
}

/** The line message for a failure right after `failureMarker`'s first occurrence in `text`. */
std::string lineMessage (const std::string& text, const std::string& failureMarker, int line)
{
    const auto failure = text.find (failureMarker) + failureMarker.size();
    // The message quotes at most 50 characters before the failure. A failure at offset 70 quotes
    // from 20, and one at offset 31 quotes from the start of the text.
    const auto start = failure > 50 ? failure - 50 : 0;
    return " deserialize failed at line " + std::to_string (line) + ": " +
           text.substr (start, failure - start) + "\n";
}

std::string repeat (const std::string& chunk, int times)
{
    std::string result;
    // The depth tests repeat a chunk 100000 times, so the space is taken once.
    result.reserve (chunk.size() * (size_t)times);

    for (int i = 0; i < times; ++i)
        result += chunk;

    return result;
}

/** A table in which the lenient match of one row also takes the next row's exact name. */
class TestTwins : public Module
{
public:
    explicit TestTwins (void* parentObject) : Module (parentObject)
    {
        // One address per row, in the order of the rows. The first is null because the type row
        // has no variable here, and the end row has no entry.
        void* storage[] = {nullptr, &gain, &upper, &lower};
        setupParameters (rows, storage, false);
    }

    double gain = 0.0, upper = 0.0, lower = 0.0;

    // Low Key and low key differ just in case. Key matching ignores case, so the key low key fits
    // the first of them before its exact name is reached.
    static constexpr Param rows[] = {
        moduleTypeRow ("TestTwins"),
        {"Gain", nullptr, 0.0, 0.0, 10.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
        {"Low Key", nullptr, 0.0, 0.0, 127.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
        {"low key", nullptr, 0.0, 0.0, 127.0, 0u, 1, ParameterType::Real, 0, nullptr, nullptr},
        endOfParams,
    };
};

// Counts matches that don't overlap, since the search goes on behind each one found.
size_t occurrences (const std::string& text, const std::string& chunk)
{
    size_t count = 0;

    for (auto at = text.find (chunk); at != std::string::npos; at = text.find (chunk, at + chunk.size()))
        ++count;

    return count;
}
} // namespace

//==============================================================================
TEST (StateTextTokens, KindsValuesAndWhereTheCursorStops)
{
    // Expected result of reading one token from the start of a text.
    struct Case
    {
        const char* text;
        int32_t kind;
        const char* raw;  // string tokens: the raw text
        double number;    // number tokens
        int32_t consumed; // bytes the cursor moved
    };

    // Commas and colons are skipped like white space, so the first text moves the cursor 8 bytes
    // to reach its brace. Strings may use either quote and keep their escapes unresolved, and one
    // without an end runs to the end of the text. End also stands for anything that starts no
    // token: in the text with +5 the cursor passes the two spaces and stays on the plus sign.
    const Case cases[] = {
        {" \t\r\n,:,{", StateToken::ObjectStart, nullptr, 0, 8},
        {"}", StateToken::ObjectEnd, nullptr, 0, 1},
        {"[", StateToken::ArrayStart, nullptr, 0, 1},
        {",]", StateToken::ArrayEnd, nullptr, 0, 2},
        {"'single'", StateToken::String, "single", 0, 8},
        {"\"dou'ble\"", StateToken::String, "dou'ble", 0, 9},
        {"\"a\\\"b\" x", StateToken::String, "a\\\"b", 0, 6},
        {"'it\\'s'", StateToken::String, "it\\'s", 0, 7},
        {"\"open to the end", StateToken::String, "open to the end", 0, 16},
        {"\"ends in \\", StateToken::String, "ends in \\", 0, 10},
        {"-12.5e2,", StateToken::Number, nullptr, -1250.0, 7},
        {"7 ", StateToken::Number, nullptr, 7.0, 1},
        {"true", StateToken::True, nullptr, 0, 4},
        {" false", StateToken::False, nullptr, 0, 6},
        {"null}", StateToken::Null, nullptr, 0, 4},
        {"", StateToken::End, nullptr, 0, 0},
        {"  +5", StateToken::End, nullptr, 0, 2},
        {"\xc3\xa9", StateToken::End, nullptr, 0, 0},
        {"nul", StateToken::End, nullptr, 0, 0},
        {"x", StateToken::End, nullptr, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const char* cursor = c.text;
        // The cursor is passed by reference and moves past the token, so the start is kept in
        // c.text for the comparison.
        const auto token = nextToken (cursor);
        EXPECT_EQ (token.kind, c.kind);
        EXPECT_EQ (cursor - c.text, c.consumed);

        if (c.raw != nullptr)
        {
            // The token points into the source text and has no terminator of its own, so the
            // length has to be used.
            EXPECT_EQ (std::string (token.start, token.length), c.raw);
        }

        if (c.kind == StateToken::Number)
        {
            EXPECT_DOUBLE_EQ (token.number, c.number);
        }
    }
}

TEST (StateTextTokens, EscapesResolveAsTheWriterMakesThem)
{
    struct Case
    {
        const char* raw;
        const char* text;
    };

    const Case cases[] = {
        {"plain", "plain"},
        {"q\\\"q \\\\ \\/", "q\"q \\ /"},
        {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"a\\u00e9b", "ab"},
        {"a\\u12", "a"},
        {"\\x", "x"},
        {"end\\", "end"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raw);
        char out[64];
        const auto length = unescapeText (out, c.raw, std::strlen (c.raw));
        // Built from the returned length, so the check doesn't depend on a terminator.
        EXPECT_EQ (std::string (out, length), c.text);
    }
}

TEST (StateTextNumbers, ParseAndFormat)
{
    struct Parse
    {
        const char* text;
        double value;
        int32_t consumed;
    };

    // Unlike a token, a number parsed directly may start with a plus sign. A lone minus is
    // consumed and gives 0, while abc consumes nothing, so the end pointer tells the two apart. An
    // exponent too large for a double gives infinity.
    const Parse parses[] = {
        {"0.629961", 0.629961, 8},
        {"-36", -36.0, 3},
        {"+4.5", 4.5, 4},
        {"1e2", 100.0, 3},
        {"2.5E-1x", 0.25, 6},
        {"12.", 12.0, 3},
        {"-", 0.0, 1},
        {"abc", 0.0, 0},
        {"1e999", HUGE_VAL, 5},
        {"123456789012", 123456789012.0, 12},
    };

    for (const auto& c : parses)
    {
        SCOPED_TRACE (c.text);
        const char* end = nullptr;
        EXPECT_EQ (parseNumber (c.text, &end), c.value) << "the nearest double, exactly";
        EXPECT_EQ (end - c.text, c.consumed);
    }

    struct Fixed
    {
        double value;
        int32_t decimals;
        const char* text;
    };

    // Halves are rounded away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13. A negative
    // value that rounds to zero loses its sign, so -0.004 gives 0.00. Not-a-number is written as
    // zero, which keeps the text readable as a number, and 5.0e9 shows that values beyond 32 bits
    // work.
    const Fixed fixeds[] = {
        {0.5, 10, "0.5000000000"},
        {12.0, 1, "12.0"},
        {-36.0, 1, "-36.0"},
        {0.125, 2, "0.13"},
        {-0.125, 2, "-0.13"},
        {-0.004, 2, "0.00"},
        {-0.005, 2, "-0.01"},
        {2.0, 0, "2"},
        {0.629961, 10, "0.6299610000"},
        {5.0e9, 1, "5000000000.0"},
        {std::nan (""), 2, "0.00"},
    };

    for (const auto& c : fixeds)
    {
        SCOPED_TRACE (c.text);
        char out[48];
        // The returned length leaves out the terminator.
        const auto length = formatFixed (out, c.value, c.decimals);
        EXPECT_STREQ (out, c.text);
        EXPECT_EQ (length, (int32_t)std::strlen (c.text));
    }

    char out[16];
    // The magnitude of INT_MIN doesn't fit in an int, so simply negating it would overflow. The
    // result is ten digits and a sign.
    EXPECT_EQ (formatInt (out, INT_MIN), 11);
    EXPECT_STREQ (out, "-2147483648");
    formatInt (out, 0);
    EXPECT_STREQ (out, "0");
    formatInt (out, -905);
    EXPECT_STREQ (out, "-905");
}

TEST (StateTextHelpers, CopiesAndComparisons)
{
    char buffer[8];
    // The limit counts characters without the terminator: six are copied and a seventh byte ends
    // the text, which the buffer of 8 can hold. A shorter text stops at its own end.
    EXPECT_EQ (copyText (buffer, "sample.wav", 6), 6);
    EXPECT_STREQ (buffer, "sample");
    EXPECT_EQ (copyText (buffer, "ab", 6), 2);
    EXPECT_STREQ (buffer, "ab");

    // Size 3 rounds up to 8, and 8 more make 16 bytes, so bytes 3 to 15 must be zero.
    OwnedText padded (copyPadded ("abc", 3));
    EXPECT_STREQ (padded.get(), "abc");
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ (padded.get()[i], 0) << "zero-filled to 8 past the size rounded up to 8";

    // With a length, just that many characters are compared. With -1 the first text is compared to
    // its end, so note matches NOTEs but notes doesn't match NOTE.
    EXPECT_TRUE (equalsIgnoringCase ("Note_On", "NOTE_ON and more", 7));
    EXPECT_TRUE (equalsIgnoringCase ("note", "NOTEs", -1));
    EXPECT_FALSE (equalsIgnoringCase ("notes", "NOTE", -1));
    EXPECT_FALSE (equalsIgnoringCase (nullptr, "x", 1));

    // Case and the kind of slash make no difference to a path. Two null paths don't count as the
    // same one.
    EXPECT_TRUE (samePath ("Samples/Kick.WAV", "samples\\kick.wav"));
    EXPECT_FALSE (samePath ("Samples/Kick.wav", "Samples/Kick.wa"));
    EXPECT_FALSE (samePath (nullptr, nullptr));
}

//==============================================================================
TEST_F (ModelTest, ReaderStoresValuesByRowForm)
{
    // One text covers the forms a member may take: a missing colon, both quotes, a key in lower
    // case with underscores, a scalar for an array and an array for a scalar. Children appears
    // twice, and the second list works on what the first one stored.
    const auto result = readCapturing (
        "{ 'Module' 'TestNode' 'Tune' -2.5, \"Name\":\"x\", 'Gain':0.25, 'pitch_bend_range':24,"
        " 'Offsets':0.75, 'Mode':'Auto', 'Shift':'Low', 'Voices':7, 'Solo':'On', 'Module':'Other',"
        " 'Label':null, 'Data':[5,-6,7.9], 'Children':[{'Module':'TestNode'},{'Module':'TestNode','Tune':1}],"
        " 'Leaves':[{'Module':'TestLeaf','Value':[2,3],'Tag':'a\\u0041b\\x'}], 'Children':[null] }");
    ASSERT_NE (result.node(), nullptr) << result.output;
    EXPECT_EQ (result.output, "");

    const auto& node = *result.node();
    EXPECT_DOUBLE_EQ (node.tune, -2.5) << "members in any order, separators optional";
    EXPECT_STREQ (node.name, "x");
    EXPECT_DOUBLE_EQ (node.gain, 0.25);
    EXPECT_EQ (node.bend, 24) << "a key in lower case with underscores";
    EXPECT_DOUBLE_EQ (node.offsets[0], 0.75) << "an array row given a scalar sets slot 0";
    EXPECT_DOUBLE_EQ (node.offsets[1], 0.25);
    EXPECT_EQ (node.mode, 2);
    EXPECT_EQ (node.shift, -2) << "items count from the row's minimum";
    // The text gives 7 for this row and On for the next. Both are passed over without a message,
    // as the empty output above shows.
    EXPECT_EQ (node.voices, 0) << "status values are not read";
    EXPECT_EQ (node.solo, 0) << "internal values are not read";
    EXPECT_STREQ (node.typeName, "TestNode");
    EXPECT_EQ (node.label, nullptr);
    // Fractions are cut off, not rounded: 7.9 is stored as 7.
    EXPECT_EQ (node.data, (std::vector<int32_t>{5, -6, 7}));
    ASSERT_EQ (node.children.size(), 1) << "null at slot 0 removed the first child";
    EXPECT_DOUBLE_EQ (static_cast<TestNode*> (node.children[0])->tune, 1.0);
    EXPECT_EQ (node.children[0]->parent, &node);
    ASSERT_EQ (node.leaves.size(), 1);
    auto* leaf = static_cast<TestLeaf*> (node.leaves[0]);
    EXPECT_DOUBLE_EQ (leaf->value, 2.0) << "a scalar given an array keeps its first element";
    EXPECT_STREQ (leaf->tag, "abx");
}

// A key must go to the first row it matches, wherever the previous member was found. In the first
// text the key Low Key stores 1 and low key then overwrites it with 5 in the same row. A search
// that carried on from the last row found would reach the exact name instead and set lower.
TEST_F (ModelTest, MembersFindTheFirstMatchingRowWhateverTheirOrder)
{
    ASSERT_TRUE (registerModuleType ("TestTwins", &createModuleOf<TestTwins>));

    const char* texts[] = {
        "{'Module':'TestTwins','Low Key':1,'low key':5,'Gain':2}",
        "{'Module':'TestTwins','Gain':2,'low key':5}",
        "{'Module':'TestTwins','low key':5,'Gain':2}",
    };

    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        const auto result = readCapturing (text);
        auto* twins = dynamic_cast<TestTwins*> (result.root.get());
        ASSERT_NE (twins, nullptr) << result.output;
        EXPECT_DOUBLE_EQ (twins->upper, 5.0) << "\"Low Key\" is the first row that \"low key\" matches";
        EXPECT_DOUBLE_EQ (twins->lower, 0.0);
    }

    // Removes the type again, so that it exists for this test alone.
    unregisterModuleType ("TestTwins");
}

// Numbers are fitted to the type of their row without a message, and the read continues. Values
// not named in a case keep their defaults: mode 1, bend 12 and offsets of 0.25.
TEST_F (ModelTest, ReaderHoldsNumbersToTheirRows)
{
    struct Case
    {
        const char* member;
        int32_t mode;
        int32_t bend;
        std::vector<double> offsets;
    };

    // Fractions are cut towards zero, so -0.9 gives 0, and numbers beyond 32 bits stop at the
    // limits of int. The offsets row has four slots: a longer list fills them and skips the rest,
    // even an object or a nested array, and a shorter list leaves the other slots as they were.
    const Case cases[] = {
        {"'Mode':2.9", 2, 12, {0.25, 0.25, 0.25, 0.25}},
        {"'Mode':-0.9", 0, 12, {0.25, 0.25, 0.25, 0.25}},
        {"'Pitch Bend Range':1e12", 1, INT_MAX, {0.25, 0.25, 0.25, 0.25}},
        {"'Pitch Bend Range':-1e12", 1, INT_MIN, {0.25, 0.25, 0.25, 0.25}},
        {"'Offsets':[1,2,3,4,5,{'Module':'Nothing'},[6]]", 1, 12, {1, 2, 3, 4}},
        {"'Offsets':[1,2]", 1, 12, {1, 2, 0.25, 0.25}},
        {"'Offsets':[]", 1, 12, {0.25, 0.25, 0.25, 0.25}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member);
        // Tune follows the member under test, so it is set just when the reader stopped at the
        // right place.
        const auto result = readCapturing (std::string ("{'Module':'TestNode',") + c.member + ",'Tune':3}");
        ASSERT_NE (result.node(), nullptr) << result.output;
        EXPECT_EQ (result.output, "");
        EXPECT_EQ (result.node()->mode, c.mode);
        EXPECT_EQ (result.node()->bend, c.bend);
        EXPECT_EQ (std::vector<double> (result.node()->offsets, result.node()->offsets + 4), c.offsets);
        EXPECT_DOUBLE_EQ (result.node()->tune, 3.0) << "reading goes on after the member";
    }
}

TEST_F (ModelTest, ReaderMessages)
{
    struct Case
    {
        std::string text;
        bool reads;
        std::string output;
    };

    const std::string longName (200, 'n');
    const std::string notFoundTail = " parameter not found in TestNode module!";
    // The message is cut to 127 characters before the line end. The name alone has 200, so what
    // remains is 127 times the letter n.
    const std::string longMessage = (longName + notFoundTail).substr (0, 127) + "\n";

    const std::vector<Case> cases = {
        {"{'Module':'TestNode','Bogus':[1,2],'Tune':3}", true,
         "Bogus parameter not found in TestNode module!\n"},
        {"{'Module':'TestNode','" + longName + "':1}", true, longMessage},
        {"{'Module':'TestNode','Mode':'Maybe'}", true, " no value matches string: Maybe\n"},
        {"{'Module':'TestNode','Mode':'" + std::string (150, 'm') + "'}", true,
         " no value matches string: " + std::string (100, 'm') + "\n"},
        {"{'Module':'TestNode','Tune':true}", false,
         "expected a parameter value\n missing }\n" +
             lineMessage ("{'Module':'TestNode','Tune':true", "true", 1)},
        {"{'Module':'TestNode','Tune':'x'}", false,
         "not a string param\n missing }\n" + lineMessage ("{'Module':'TestNode','Tune':'x'}", "'x'", 1)},
        {"{'Module':'TestNode','Name':5}", false,
         "not a numeric param\n missing }\n" + lineMessage ("{'Module':'TestNode','Name':5}", ":5", 1)},
        {"{'Module':'TestNode','Tune':{'Module':'TestLeaf'}}", false,
         "not a module param\n missing }\n" + lineMessage ("{'Module':'TestNode','Tune':{", ":{", 1)},
        {"{'Module':'TestNode','Tune':null}", false,
         "not a nullable param\n missing }\n" + lineMessage ("{'Module':'TestNode','Tune':null}", "null", 1)},
        {"{'Module':'TestNode','Offsets':[1,[2]]}", false,
         "expected a parameter value\n missing }\n" +
             lineMessage ("{'Module':'TestNode','Offsets':[1,[", ",[", 1)},
        {"{'Name':'x','Module':'TestNode'}", false,
         "could not create module\n" + lineMessage ("{'Name'", "'Name'", 1)},
        {"{'Module':'Nothing'}", false,
         "could not create module\n" + lineMessage ("{'Module':'Nothing'", "'Nothing'", 1)},
        {"{'Module':5}", false, "could not create module\n" + lineMessage ("{'Module':5", ":5", 1)},
        {"{'Module':'TestNode' 5}", false, " missing }\n" + lineMessage ("{'Module':'TestNode' 5", " 5", 1)},
        {"{'Module':'TestNode','Tune':3", false,
         " missing }\n" + lineMessage ("{'Module':'TestNode','Tune':3", ":3", 1)},
        {"{'Module':'TestNode',\n'Children':[{'Module':'TestNode',\r\n'Mode':false}]}", false,
         "expected a parameter value\n missing }\n missing }\n" +
             lineMessage ("{'Module':'TestNode',\n'Children':[{'Module':'TestNode',\r\n'Mode':false", "false",
                          3)},
        {"[{'Module':'TestNode'}]", false, ""},
        {"", false, ""},
        {"  'Module'", false, ""},
        {"\xef\xbb\xbf{'Module':'TestLeaf'}", true, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 80));
        const auto result = readCapturing (c.text);
        // Compares success alone, as the root may be a TestLeaf, for which node() would give null.
        EXPECT_EQ (result.root != nullptr, c.reads);
        EXPECT_EQ (result.output, c.output);
    }
}

TEST_F (ModelTest, AChildFailureRemovesTheWholeTree)
{
    // The list is shared by the tests, so names left from an earlier one have to go first.
    destroyedNames().clear();
    const auto result = readCapturing ("{'Module':'TestNode','Leaves':[{'Module':'TestLeaf','Tag':'kept?'},"
                                       "{'Module':'TestLeaf','Value':false}]}");
    EXPECT_EQ (result.root, nullptr);
    // The second leaf fails before it gets a tag and is recorded as leaf. It goes first because it
    // never reached the parent's list, and the first leaf follows when the parent is destroyed.
    EXPECT_EQ (destroyedNames(), (std::vector<std::string>{"leaf", "kept?"}))
        << "the failing child, then what its parent already held";
}

// Both types can be created, so the refusal comes from the list the child is meant for. The
// refused child must be destroyed exactly once.
TEST_F (ModelTest, ReaderRefusesAChildOfTheWrongTypeForItsList)
{
    destroyedNames().clear();
    const std::string text = "{'Module':'TestNode','Children':[{'Module':'TestLeaf','Tag':'wrong'}]}";
    const auto result = readCapturing (text);
    EXPECT_EQ (result.root, nullptr);
    // The refusal has no message of its own. The position is just behind the child's closing
    // brace, because the child is read completely before it is offered to the list.
    EXPECT_EQ (result.output, " missing }\n" + lineMessage (text, "'wrong'}", 1));
    EXPECT_EQ (destroyedNames(), (std::vector<std::string>{"wrong"}));

    // The other way round: a TestNode is refused by a list of leaves.
    const auto nested = readCapturing ("{'Module':'TestNode','Leaves':[{'Module':'TestNode'}]}");
    EXPECT_EQ (nested.root, nullptr);
}

// A reader that followed nesting without a limit would run out of stack on this text. The depth
// limit must turn it into an ordinary failed read.
TEST_F (ModelTest, ReaderRefusesNestingBeyondItsDepthWithoutExhaustingTheStack)
{
    const int depth = 100000;
    const std::string text =
        repeat ("{'Module':'TestNode','Children':[", depth) + "{'Module':'TestNode'}" + repeat ("]}", depth);
    const auto result = readCapturing (text);
    EXPECT_EQ (result.root, nullptr);
    // The first module beyond the limit can't be created, and reading ends there. Each of the
    // maxModuleDepth modules already open then reports its missing }, while the position is
    // printed once.
    EXPECT_EQ (occurrences (result.output, "could not create module\n"), 1u);
    EXPECT_EQ (occurrences (result.output, " missing }\n"), (size_t)maxModuleDepth);
    EXPECT_EQ (occurrences (result.output, " deserialize failed at line 1: "), 1u);

    // The deepest tree allowed still reads.
    const std::string deepest = repeat ("{'Module':'TestNode','Children':[", maxModuleDepth - 1) +
                                "{'Module':'TestNode'}" + repeat ("]}", maxModuleDepth - 1);
    const auto allowed = readCapturing (deepest);
    ASSERT_NE (allowed.root, nullptr) << allowed.output;

    // Follows the first child down from the root. The text has maxModuleDepth - 1 wrappers around
    // one innermost module, so the count must equal the limit.
    int levels = 1;
    for (auto* node = allowed.node(); node->children.size() > 0;
         node = static_cast<TestNode*> (node->children[0]))
        ++levels;

    EXPECT_EQ (levels, maxModuleDepth);
}

// The third argument tells the reader how many modules the new tree will sit below, so that a part
// read on its own can't make the whole tree too deep.
TEST_F (ModelTest, ASubtreeCountsTheModulesAboveIt)
{
    const char* text = "{'Module':'TestNode','Children':[{'Module':'TestNode'}]}";
    ::testing::internal::CaptureStdout();
    // The text is two modules deep. With maxModuleDepth - 2 above it the total is exactly the
    // limit, and one more above it goes over.
    std::unique_ptr<Module> fits (readModuleTree (text, nullptr, maxModuleDepth - 2));
    std::unique_ptr<Module> tooDeep (readModuleTree (text, nullptr, maxModuleDepth - 1));
    const auto output = ::testing::internal::GetCapturedStdout();

    EXPECT_NE (fits, nullptr);
    EXPECT_EQ (tooDeep, nullptr);
    // Must be at the very start of the output, which also shows that the first read printed
    // nothing.
    EXPECT_EQ (output.rfind ("could not create module\n missing }\n deserialize failed at line 1: ", 0), 0u)
        << output;
}

// The writer keeps to the same depth limit as the reader, so a text it produces is never too deep
// to load.
TEST_F (ModelTest, WriterRefusesATreeTooDeepToReadBack)
{
    TestNode root (nullptr);
    TestNode* deepest = &root;

    // Starts at 1 because the root is the first level. The loop adds maxModuleDepth - 1 modules,
    // which makes the tree as deep as allowed.
    for (int level = 1; level < maxModuleDepth; ++level)
    {
        Module* child = new TestNode (deepest);
        ASSERT_TRUE (deepest->setParameter (TestNode::childrenRow, {&child, 0}));
        deepest = static_cast<TestNode*> (child);
    }

    const auto text = write (&root);
    ASSERT_FALSE (text.empty());
    const auto result = readCapturing (text);
    EXPECT_NE (result.root, nullptr) << "the deepest tree a text may hold";

    Module* oneMore = new TestNode (deepest);
    ASSERT_TRUE (deepest->setParameter (TestNode::childrenRow, {&oneMore, 0}));
    std::size_t length = 99;
    // One module too many gives no text at all, not a shortened one, and the length is set to 0.
    EXPECT_EQ (writeModuleTree (&root, &length), nullptr);
    EXPECT_EQ (length, 0u);
}

// The value of an unknown member must be passed over as a whole, however deep it is, so that the
// members after it are still read.
TEST_F (ModelTest, UnlistedMembersAreSkippedWhole)
{
    const int depth = 100000;
    // The first two values nest 100000 deep, far beyond what one call per level could be expected
    // to bear. The third holds closing brackets inside a string, which must not count as the end
    // of anything, and a module that must not be created.
    const std::vector<std::string> values = {
        repeat ("[", depth) + repeat ("]", depth),
        repeat ("{'a':", depth) + "1" + repeat ("}", depth),
        "{'Module':'TestLeaf','Value':3,'Inner':{'List':[1,[2,'}]'],{}]}}",
        "[[1,2],[3],'x']",
    };

    for (const auto& value : values)
    {
        SCOPED_TRACE (value.substr (0, 40));
        const auto result =
            readCapturing ("{'Module':'TestNode','Bogus':" + value + ",'Tune':4,'Mode':'Off'}");
        ASSERT_NE (result.node(), nullptr) << result.output.substr (0, 200);
        // Exactly one message, so nothing inside the skipped value is reported.
        EXPECT_EQ (result.output, "Bogus parameter not found in TestNode module!\n");
        EXPECT_DOUBLE_EQ (result.node()->tune, 4.0);
        EXPECT_EQ (result.node()->mode, 0);
    }
}

TEST_F (ModelTest, AVariableRowTakesAtMostItsCapOfValues)
{
    std::string text = "{'Module':'TestNode','Data':[";

    // Leaves a comma behind the last value, which the reader skips like any separator.
    for (int i = 0; i < maxVariableValues + 5; ++i)
        text += std::to_string (i) + ",";

    text += "],'Tune':2}";
    const auto result = readCapturing (text);
    ASSERT_NE (result.node(), nullptr);
    EXPECT_EQ (result.output, "");
    ASSERT_EQ (result.node()->data.size(), (size_t)maxVariableValues);
    // The values count up from 0, so the last one kept is one less than the cap.
    EXPECT_EQ (result.node()->data.back(), maxVariableValues - 1);
    EXPECT_DOUBLE_EQ (result.node()->tune, 2.0) << "the values past the cap are read and ignored";
}

//==============================================================================
TEST_F (ModelTest, WriterLayout)
{
    TestNode node (nullptr);
    // Covers what the writer does to characters: tabs, quotes and backslashes are escaped, \r\n
    // and \n\r each become a single \n, the control character \x01 is dropped, and bytes above
    // ASCII stay as they are.
    const char* name = "Lead\t\"A\"\r\nB\\\x01\n\r\xc3\xa9";
    node.setParameter (TestNode::nameRow, {&name, 0});

    // The current size is the index of the next free slot, so 3 goes to slot 0 and -4 to slot 1.
    for (int32_t value : {3, -4})
        node.setParameter (TestNode::dataRow, {&value, static_cast<int32_t> (node.data.size())});

    auto* leaf = new TestLeaf (&node);
    leaf->value = 2.5;
    auto* zone = new TestZone (&node);
    zone->rootKey = 61;
    const char* sample = "Kick.wav";
    // Row 3 is the sample, behind the type, the root key and the volume.
    zone->setParameter (3, {&sample, 0});
    node.leaves.insert (0, leaf);
    node.leaves.insert (1, zone);

    // Lines end in CR LF and each level adds two spaces. Members follow the order of the rows. An
    // empty list of modules still takes two lines, while plain values stay on one, and a Zone is
    // written on a single line. Voices and Solo are written although the reader ignores them.
    const std::string expected =
        "{\r\n"
        "  \"Module\": \"TestNode\",\r\n"
        "  \"Name\": \"Lead\\t\\\"A\\\"\\nB\\\\\\n\xc3\xa9\",\r\n"
        "  \"Label\": \"untitled\",\r\n"
        "  \"Gain\": 0.629961,\r\n"
        "  \"Tune\": 0.0,\r\n"
        "  \"Mode\": \"On\",\r\n"
        "  \"Pitch Bend Range\": 12,\r\n"
        "  \"Offsets\": [ 0.25, 0.25, 0.25, 0.25 ],\r\n"
        "  \"Data\": [ 3, -4 ],\r\n"
        "  \"Voices\": 0,\r\n"
        "  \"Solo\": \"Off\",\r\n"
        "  \"Shift\": \"Mid\",\r\n"
        "  \"Children\": [\r\n"
        "  ],\r\n"
        "  \"Leaves\": [\r\n"
        "    {\r\n"
        "      \"Module\": \"TestLeaf\",\r\n"
        "      \"Value\": 2.5,\r\n"
        "      \"Tag\": null\r\n"
        "    },\r\n"
        "    { \"Module\": \"Zone\", \"Root Key\": 61, \"Volume\": 0.5, \"Sample\": \"Kick.wav\" }\r\n"
        "  ]\r\n"
        "}\r\n";
    EXPECT_EQ (write (&node), expected);

    // Preset so that the 0 expected for a null module must come from the writer.
    std::size_t length = 99;
    EXPECT_EQ (writeModuleTree (nullptr, &length), nullptr);
    EXPECT_EQ (length, 0u);
}

TEST_F (ModelTest, WriterValueForms)
{
    struct Case
    {
        double tune;
        int32_t mode;
        int32_t dataCount;
        const char* tuneText;
        const char* modeText;
        const char* dataText;
    };

    // Reals are rounded to ten decimals and lose trailing zeros, but keep one digit after the
    // point. The tiny negative value rounds to 0.0 without a sign. Modes 3 and -1 have no item
    // text, so the number itself is written. An empty value list keeps both of its inner spaces.
    const Case cases[] = {
        {0.5, 0, 0, "0.5", "\"Off\"", "[  ]"},
        {12.0, 2, 1, "12.0", "\"Auto\"", "[ 0 ]"},
        {-36.0, 3, 0, "-36.0", "3", "[  ]"},
        {-0.00000000004, -1, 0, "0.0", "-1", "[  ]"},
        {1.23456789016, 1, 0, "1.2345678902", "\"On\"", "[  ]"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tuneText);
        TestNode node (nullptr);
        node.tune = c.tune;
        node.mode = c.mode;
        const int32_t zero = 0;

        for (int32_t i = 0; i < c.dataCount; ++i)
            node.setParameter (TestNode::dataRow, {&zero, i});

        const auto text = write (&node);
        // The comma and line end are part of the search, so extra digits behind the value would
        // fail.
        EXPECT_NE (text.find (std::string ("\"Tune\": ") + c.tuneText + ",\r\n"), std::string::npos) << text;
        EXPECT_NE (text.find (std::string ("\"Mode\": ") + c.modeText + ",\r\n"), std::string::npos);
        EXPECT_NE (text.find (std::string ("\"Data\": ") + c.dataText + ",\r\n"), std::string::npos);
    }
}

TEST_F (ModelTest, WrittenTextReadsBackToTheSameTree)
{
    // The numbers here have at most nine decimals, so ten are enough to bring back the same
    // doubles, which the later checks compare exactly.
    const auto first =
        readCapturing ("{'Module':'TestNode','Name':'two\\r\\nlines','Label':null,'Gain':0.1,'Tune':-35."
                       "123456789,'Mode':'Off',"
                       "'Pitch Bend Range':-7,'Offsets':[0.1,0.2,0.3,0.4],'Data':[1,2,3],'Shift':'High',"
                       "'Children':[{'Module':'TestNode','Name':'inner','Leaves':[{'Module':'Zone','Root "
                       "Key':12,'Sample':'a\\\\b'}]}],"
                       "'Leaves':[{'Module':'TestLeaf','Value':9.75,'Tag':'t\\tq\\\"'}]}");
    ASSERT_NE (first.node(), nullptr) << first.output;
    EXPECT_STREQ (first.node()->name, "two\r\nlines");

    const auto text = write (first.root.get());
    EXPECT_NE (text.find ("\"Name\": \"two\\nlines\""), std::string::npos) << "a CR LF pair is one escape";

    const auto second = readCapturing (text);
    ASSERT_NE (second.node(), nullptr) << second.output;
    EXPECT_EQ (second.output, "");
    EXPECT_STREQ (second.node()->name, "two\nlines") << "and reads back as one line feed";
    EXPECT_EQ (second.node()->tune, first.node()->tune);
    EXPECT_EQ (second.node()->gain, first.node()->gain);
    EXPECT_EQ (second.node()->data, first.node()->data);
    // From the first save on, the text no longer changes. The name lost its carriage return in
    // that save, so comparing the first tree's name with the second's would fail.
    EXPECT_EQ (write (second.root.get()), text);
}

//==============================================================================
namespace
{
/** The engine's own module types, registered for one test. */
class EngineTypesStateTextTest : public ::testing::Test
{
protected:
    // The container types and the instrument are registered separately. Without them the reader
    // could not create the modules named in the texts.
    void SetUp() override
    {
        ASSERT_TRUE (registerContainerTypes());
        Instrument::registerType();
    }

    // Undoes both registrations, so that the type names are free for the next test.
    void TearDown() override
    {
        unregisterContainerTypes();
        unregisterModuleType ("Instrument");
    }
};
} // namespace

TEST_F (EngineTypesStateTextTest, TheDefaultInstrumentTextReadsIntoOneScriptAndOneVoiceGroup)
{
    const auto result = readCapturing ("{ 'Module':'Instrument', 'Scripts':[{'Module':'Script'}], 'Voice "
                                       "Groups':[{'Module':'VoiceGroup'}] }");
    auto* instrument = dynamic_cast<Instrument*> (result.root.get());
    ASSERT_NE (instrument, nullptr) << result.output;
    EXPECT_EQ (result.output, "");

    // The entries are indexed like the parameter rows, and the count of a list row is its number
    // of modules. The lookup accepts voice_groups for Voice Groups, and a list that the text
    // doesn't mention has a count of 0.
    const auto* entries = instrument->getValueEntries();
    EXPECT_EQ (entries[Module::findParameter (instrument->parameters, "Scripts", -1)].count, 1);
    EXPECT_EQ (entries[Module::findParameter (instrument->parameters, "voice_groups", -1)].count, 1);
    EXPECT_EQ (entries[Module::findParameter (instrument->parameters, "Groups", -1)].count, 0);
}

TEST_F (EngineTypesStateTextTest, AnInstrumentIsWrittenAsItsMembersNestAndReadsBack)
{
    // The text gives Voice Groups before Groups and leaves out most members. The writer adds the
    // missing ones, so the checks below look for fragments and not for the whole text.
    const auto first =
        readCapturing ("{'Module':'Instrument','Voice Groups':[{'Module':'VoiceGroup'}],"
                       "'Groups':[{'Module':'Group','Name':'Keys',"
                       "'Zones':[{'Module':'Zone','Sample':'Piano\\\\C3.wav','Root Key':60}]}]}");
    ASSERT_NE (first.root, nullptr) << first.output;
    const auto text = write (first.root.get());

    EXPECT_EQ (text.rfind ("{\r\n  \"Module\": \"Instrument\",\r\n  \"", 0), 0u) << text.substr (0, 60);
    EXPECT_NE (
        text.find (",\r\n  \"Voice Groups\": [\r\n    {\r\n      \"Module\": \"VoiceGroup\",\r\n      \""),
        std::string::npos);
    EXPECT_NE (text.find ("\r\n    }\r\n  ],\r\n"), std::string::npos)
        << "the voice group's end at four spaces";
    // The zone's backslash was one character in memory and is escaped again in the text. Eight
    // spaces place the zone three lists deep in the layout: instrument, group, zone.
    EXPECT_NE (
        text.find ("\"Zones\": [\r\n        { \"Module\": \"Zone\", \"Sample\": \"Piano\\\\C3.wav\", "),
        std::string::npos)
        << "a zone on one line";
    // The five characters are a line end, the root's closing brace and a last line end.
    EXPECT_EQ (text.substr (text.size() - 5), "\r\n}\r\n");

    const auto second = readCapturing (text);
    ASSERT_NE (second.root, nullptr) << second.output;
    EXPECT_EQ (second.output, "");
    EXPECT_EQ (write (second.root.get()), text);
}

TEST_F (EngineTypesStateTextTest, AChildInTheWrongListFailsTheRead)
{
    // Zone, VoiceGroup and Group are registered types that read well in their proper lists, so the
    // list they stand in is what fails here. The last text has the misplaced module one level
    // further down.
    const char* texts[] = {
        "{'Module':'Instrument','Groups':[{'Module':'Zone'}]}",
        "{'Module':'Instrument','Scripts':[{'Module':'VoiceGroup'}]}",
        "{'Module':'Instrument','Groups':[{'Module':'Group','Zones':[{'Module':'Group'}]}]}",
    };

    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        const auto result = readCapturing (text);
        EXPECT_EQ (result.root, nullptr);
        EXPECT_NE (result.output.find (" deserialize failed at line 1: "), std::string::npos);
    }
}

// The first script is split into two literals because A is a hex digit: joined together, the
// letters behind \x05 would become part of the escape.
TEST_F (EngineTypesStateTextTest, AScriptWithLineEndsOrCharactersTheWriterChangesReadsBackAsItsSave)
{
    // The script compiles when it is read and its status is saved with it. The first save holds
    // its text as the writer gives it (a lone carriage return as a line feed, other control
    // characters dropped), whose compile may say otherwise than the text first read did; from
    // then on a save reads back to the same text.
    for (const char* script : {"(crip AAAA\x05" "AAAA[AAAA Path", "(c\rCondition", "a = 1\n\rb = \x01"})
    {
        SCOPED_TRACE (script);
        // The script is put between single quotes as it is, so a script added to the list must not
        // contain one.
        const auto first = readCapturing (std::string ("{'Module':'Instrument','Scripts':[{'Module':'Script','Script':'")
                                          + script + "'}]}");
        // The scripts are malformed on purpose. A script that doesn't compile must not make the
        // instrument unreadable.
        ASSERT_NE (first.root, nullptr) << first.output;

        // One round of writing and reading settles the characters the writer changes. The
        // comparison therefore starts with the text written from this second tree.
        const auto saved = readCapturing (write (first.root.get()));
        ASSERT_NE (saved.root, nullptr) << saved.output;
        const auto text = write (saved.root.get());

        const auto again = readCapturing (text);
        ASSERT_NE (again.root, nullptr) << again.output;
        EXPECT_EQ (write (again.root.get()), text);
    }
}

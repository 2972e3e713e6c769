/*
 * Checks the path from raw bytes to a parsed value. readTextWithinSize turns a stream into valid
 * UTF-8 text within a size and a time limit, and readBoundedJson parses such text after testing it
 * for size, depth and forms that JUCE's parser misreads. checkJsonWithinLimits makes the size and
 * depth test alone, for use before another parser. The two differ on failure: a refused stream
 * leaves the caller's text as it was, while refused JSON clears the caller's value. Two stream
 * classes imitate web answers whose length is unknown or that do not end.
 */
#include <foundation/sv_bounded_json_reader.h>

#include <gtest/gtest.h>

namespace
{
/** depth arrays or objects, each inside the one before, closed again when closed is true. */
juce::String nested (int depth, bool objects, bool closed = true)
{
    // nested (2, false) gives [[1]], and with closed false it gives [[1. The number inside adds no
    // level, so depth is exactly what the limit is compared with.
    return juce::String::repeatedString (objects ? "{\"a\":" : "[", depth) + "1" +
           (closed ? juce::String::repeatedString (objects ? "}" : "]", depth) : juce::String());
}

/** A stream of given bytes that, like a web answer without a Content-Length, cannot tell how
    long it is.
*/
class StreamOfUnknownLength : public juce::MemoryInputStream
{
public:
    // The last argument makes the stream copy the bytes, so it does not depend on the caller's
    // string.
    explicit StreamOfUnknownLength (const juce::String& text)
        : juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true)
    {
    }

    // JUCE streams answer -1 when the length is not known, so a reader cannot refuse this one up
    // front.
    juce::int64 getTotalLength() override { return -1; }
};

TEST (BoundedJsonReader, RefusesWhatNestsTooDeepOrIsTooLargeAndParsesTheRest)
{
    // Small limits keep the texts at the boundary short. Both are inclusive: 8 levels pass and 9
    // fail, and 1000 bytes pass and 1001 fail.
    JsonReadLimits limits;
    limits.maxDepth = 8;
    limits.maxBytes = 1000;

    struct Case
    {
        const char* name;
        juce::String text;
        const char* error; // empty: parses
    };

    // The largest text is 996 letters plus two quotes and two brackets, which makes 1000 bytes. In
    // the surplus case, a depth count that sank below zero would let the nine levels after it
    // through.
    const Case cases[] = {
        {"arrays as deep as allowed", nested (8, false), ""},
        {"objects as deep as allowed", nested (8, true), ""},
        {"arrays one deeper", nested (9, false), "nests deeper than 8 levels"},
        {"objects one deeper", nested (9, true), "nests deeper than 8 levels"},
        {"arrays 300 deep, never closed", nested (300, false, false), "nests deeper"},
        {"objects 100 deep, never closed", nested (100, true, false), "nests deeper"},
        {"surplus closing brackets hide no opening ones", "[1]]]]]]]]]]" + nested (9, false), "nests deeper"},
        {"brackets in double-quoted strings do not count",
         "[\"" + juce::String::repeatedString ("[{", 50) + "\"]", ""},
        // JUCE's parser takes single-quoted strings too: a double quote inside one starts nothing.
        {"a single-quoted string holding a double quote", "['\"'," + nested (9, false) + "]", "nests deeper"},
        {"an escaped quote ends no string", "[\"\\\"" + nested (9, false) + "\"]", ""},
        {"the largest text", "[\"" + juce::String::repeatedString ("x", 996) + "\"]", ""},
        {"one byte more", "[\"" + juce::String::repeatedString ("x", 997) + "\"]", "larger than 1000 bytes"},
        {"not JSON, within the limits", "[1,", "Unexpected EOF"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts with a value, so that finding it void afterwards shows it was cleared and not
        // merely left alone.
        juce::var value (42);
        const auto result = readBoundedJson (c.text, value, limits);

        if (juce::String (c.error).isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_TRUE (value.isArray() || value.isObject());
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.error)) << result.getErrorMessage();
            EXPECT_TRUE (value.isVoid()) << "a refused text leaves no value";
        }

        // The same check stands before nlohmann's parser, on the bytes alone.
        EXPECT_EQ (checkJsonWithinLimits (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), limits).failed(),
                   juce::String (c.error).isNotEmpty() && !juce::String (c.error).startsWith ("Unexpected"));
    }
}

TEST (BoundedJsonReader, TheDefaultLimitsRefuseWhatWouldOverflowTheStackBeforeItIsParsed)
{
    // Parsed as it stands, this text ends the process.
    for (const auto objects : {false, true})
    {
        juce::var value;
        const auto result = readBoundedJson (nested (200000, objects), value);
        EXPECT_TRUE (result.getErrorMessage().contains ("nests deeper than 64 levels"))
            << result.getErrorMessage();
    }

    // Exactly 64 levels, the default limit, still parse.
    juce::var value;
    EXPECT_TRUE (readBoundedJson (nested (JsonReadLimits().maxDepth, true), value).wasOk());
}

/** A stream that never ends, a byte at a time, a millisecond apart: an answer trickling in. */
class EndlessTrickle : public juce::InputStream
{
public:
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return false; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    // Delivers one byte however many are asked for, and does not return 0 for a real request, so a
    // reader gets no sign that the stream has ended.
    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0)
            return 0;

        juce::Thread::sleep (1);
        *static_cast<char*> (destination) = 'x';
        ++position;
        return 1;
    }

    juce::int64 position = 0;
};

TEST (BoundedJsonReader, GivesUpAStreamStillArrivingAfterTheTimeLimit)
{
    EndlessTrickle in;
    juce::String text ("kept");
    // The size limit is 1,073,741,824 bytes. At a millisecond or more per byte, the 50 ms run out
    // long before it is reached.
    const auto result = readTextWithinSize (in, 1 << 30, text, 50);

    EXPECT_TRUE (result.getErrorMessage().contains ("took longer than 50 ms")) << result.getErrorMessage();
    EXPECT_EQ (text, "kept");
    // Shows that reading had begun, so the stream was given up on the way and not turned down at
    // the start.
    EXPECT_GT (in.position, 0);
}

TEST (BoundedJsonReader, ReadsAStreamUpToItsSizeLimitOnly)
{
    const auto text = juce::String::repeatedString ("x", 100);

    struct Case
    {
        const char* name;
        juce::int64 maxBytes;
        bool announcesLength;
        bool read;
    };

    // When the length is announced, 100 against a limit of 99 settles the matter at once.
    // Otherwise the reader has to meet the hundredth byte to know that the text is too large.
    const Case cases[] = {
        {"a stream of the largest size", 100, true, true},
        {"a stream one byte larger, refused by its length", 99, true, false},
        {"a stream of unknown length and the largest size", 100, false, true},
        {"a stream of unknown length, one byte larger", 99, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::InputStream> in;

        if (c.announcesLength)
            in =
                std::make_unique<juce::MemoryInputStream> (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
        else
            in = std::make_unique<StreamOfUnknownLength> (text);

        juce::String read ("kept");
        const auto result = readTextWithinSize (*in, c.maxBytes, read);
        EXPECT_EQ (result.wasOk(), c.read) << result.getErrorMessage();
        EXPECT_EQ (read, c.read ? text : juce::String ("kept"));

        if (!c.read)
        {
            EXPECT_TRUE (result.getErrorMessage().contains ("larger than 99 bytes"));
        }
    }
}
} // namespace

TEST (BoundedJsonReader, ReadsBytesThatAreNotUtf8AsReplacementCharacters)
{
    // U+FFFD, written as its three UTF-8 bytes.
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    struct Case
    {
        const char* name;
        std::string bytes;
        juce::String expected;
    };

    // Every bad byte gets its own replacement, not every bad sequence, so the three-byte surrogate
    // gives three. The literals are split before a 1 because a hex escape would otherwise take
    // that digit in.
    const Case cases[] = {
        {"well-formed text as it is", "Kick \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5",
         juce::String (juce::CharPointer_UTF8 ("Kick \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"))},
        {"lead bytes without their continuation (found by the fuzzer)", "0\xde\xde" "1", "0" + replacement + replacement + "1"},
        {"a stray continuation byte", "a\x80z", "a" + replacement + "z"},
        {"an overlong form, byte by byte", "\xc0\xaf", replacement + replacement},
        {"a surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"above U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"a sequence cut short at the end", "x\xe2\x82", "x" + replacement + replacement},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reads the raw bytes directly. Passing them through a juce::String first could change
        // what is being tested.
        juce::MemoryInputStream in (c.bytes.data(), c.bytes.size(), false);
        juce::String text;
        ASSERT_TRUE (readTextWithinSize (in, 1000, text).wasOk());
        EXPECT_EQ (text, c.expected);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int)text.getNumBytesAsUTF8()));
    }

    // A service answer holding such bytes still parses, with the replacement in its string.
    const std::string answer ("[{\"name\":\"Kick 0\xde\xde" "1.wav\"}]");
    juce::MemoryInputStream in (answer.data(), answer.size(), false);
    juce::String text;
    ASSERT_TRUE (readTextWithinSize (in, 1000, text).wasOk());
    juce::var value;
    ASSERT_TRUE (readBoundedJson (text, value).wasOk());
    EXPECT_EQ (value[0]["name"].toString(), "Kick 0" + replacement + replacement + "1.wav");
}

TEST (BoundedJsonReader, RefusesWhatJucesParserWouldMisreadBeforeParsing)
{
    // The fuzzer's finds: JUCE's parser takes whatever follows a minus sign as a digit ("[-be31"),
    // makes an object's empty key an Identifier, which cannot be empty, and reads a number's first
    // digits and its exponent into integers that too many digits overflow.
    const std::pair<const char*, const char*> refused[] = {
        {"[-be31]", "minus sign"}, {"[- x]", "minus sign"}, {"{\"a\":-}", "minus sign"},
        {"[1,-", "minus sign"}, {"-", "minus sign"}, {"{\"\":1}", "empty key"},
        {"{\"a\":{'' :1}}", "empty key"}, {"[{\"a\":1,\"\"\t:2}]", "empty key"},
        {"[{\"\"uuid\":1}]", "empty key"}, {"[2222222222222222222222]", "digits"},
        {"{\"a\":-1234567890123456789.5}", "digits"}, {"[2.5e5511111111111]", "exponent"},
        {"[1E-00012345678901]", "exponent"},
    };

    // The limits lie close to the accepted text below: 19 digits before the point are refused and
    // 18 pass, and an exponent of 11 digits after its leading zeros is refused while one of 9
    // passes.
    for (const auto& [text, error] : refused)
    {
        SCOPED_TRACE (text);
        juce::var value (42);
        const auto result = readBoundedJson (text, value);
        EXPECT_TRUE (result.getErrorMessage().contains (error)) << result.getErrorMessage();
        EXPECT_TRUE (value.isVoid());
    }

    juce::var value;
    // Near misses that must still parse: a space between a minus and its digit, a minus or an
    // escaped quote inside a string, many digits after the point, and exponents padded with zeros.
    ASSERT_TRUE (readBoundedJson ("[-1, - 2, -0.5e-3, \"-b\", '-x', \"\\\"-\", {\"k\":\"\"}, \"\", {\"\\\\\":0}, [{\"k\":[\"\", \"\"]}], 123456789012345678, 0.12345678901234567890123, 1.5e+00000000000000000003, 1e-000123456789]", value).wasOk());
    EXPECT_EQ ((int)value[0], -1);
    EXPECT_EQ ((int)value[1], -2);
    EXPECT_EQ (value[3].toString(), "-b");
    EXPECT_EQ (value[5].toString(), "\"-");
    // Beyond 2^53, where a double no longer holds each integer, so a detour through floating point
    // would show up here.
    EXPECT_EQ ((juce::int64)value[10], 123456789012345678);
    // The exponent is 3 once its leading zeros are dropped, so 1.5e3 is 1500.
    EXPECT_DOUBLE_EQ ((double)value[12], 1500.0);
}

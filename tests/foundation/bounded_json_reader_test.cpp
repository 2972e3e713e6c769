#include <foundation/sv_bounded_json_reader.h>

#include <gtest/gtest.h>

namespace
{
/** depth arrays or objects, each inside the one before, closed again when closed is true. */
juce::String nested (int depth, bool objects, bool closed = true)
{
    return juce::String::repeatedString (objects ? "{\"a\":" : "[", depth) + "1" +
           (closed ? juce::String::repeatedString (objects ? "}" : "]", depth) : juce::String());
}

/** A stream of given bytes that, like a web answer without a Content-Length, cannot tell how
    long it is.
*/
class StreamOfUnknownLength : public juce::MemoryInputStream
{
public:
    explicit StreamOfUnknownLength (const juce::String& text)
        : juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true)
    {
    }

    juce::int64 getTotalLength() override { return -1; }
};

TEST (BoundedJsonReader, RefusesWhatNestsTooDeepOrIsTooLargeAndParsesTheRest)
{
    JsonReadLimits limits;
    limits.maxDepth = 8;
    limits.maxBytes = 1000;

    struct Case
    {
        const char* name;
        juce::String text;
        const char* error; // empty: parses
    };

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
    const auto result = readTextWithinSize (in, 1 << 30, text, 50);

    EXPECT_TRUE (result.getErrorMessage().contains ("took longer than 50 ms")) << result.getErrorMessage();
    EXPECT_EQ (text, "kept");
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

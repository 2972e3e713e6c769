#include <librarytree/sv_natural_order_key.h>

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace
{
int signOf (int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

/** The key's answer for both orders of the pair against compareNatural(), case ignored. */
void expectSameAnswers (const NaturalOrderKey::Maker& maker, const juce::String& a, const juce::String& b)
{
    const auto keyA = maker.makeKey (a), keyB = maker.makeKey (b);
    EXPECT_EQ (signOf (NaturalOrderKey::compare (keyA, keyB)), signOf (a.compareNatural (b, false)))
        << "\"" << a.toStdString() << "\" against \"" << b.toStdString() << "\"";
    EXPECT_EQ (signOf (NaturalOrderKey::compare (keyB, keyA)), signOf (b.compareNatural (a, false)))
        << "\"" << b.toStdString() << "\" against \"" << a.toStdString() << "\"";
}

juce::String fromUtf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** Runs the body once in the C locale and once in a UTF-8 one where the system has it, as the
    character classes of text beyond ASCII differ between them; the locale is restored after.
*/
template <typename Body> void inEachLocale (Body&& body)
{
    const std::string previous = std::setlocale (LC_ALL, nullptr);

    for (const char* locale : {"C", "C.UTF-8"})
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;

        SCOPED_TRACE (locale);
        body();
    }

    std::setlocale (LC_ALL, previous.c_str());
}

TEST (NaturalOrderKey, AnswersAsCompareNaturalOnTrickyPairs)
{
    const std::vector<std::pair<juce::String, juce::String>> pairs = {
        // case and plain text
        {"abc", "ABC"}, {"a", "B"}, {"A", "b"}, {"abc", "abd"}, {"ab", "abc"}, {"", ""}, {"", "a"},
        {"Zebra", "apple"}, {"a_b", "aB"}, {"[x]", "x"}, {"-", "_"}, {"a.wav", "a.WAV"}, {"a-1", "a_1"},
        // numbers, with and without leading zeros
        {"2", "10"}, {"Track 2", "Track 10"}, {"Abc 10", "aBC 2"}, {"x01", "x1"}, {"x010", "x01"},
        {"x007", "x07"}, {"x0", "x"}, {"0", "00"}, {"001", "01"}, {"1.5", "1.10"}, {"a9b", "a10b"},
        {"a10b", "a10c"}, {"99999999999999999999999", "100000000000000000000000"}, {"1a", "1A2"},
        {"Sound 000123.wav", "Sound 000124.wav"}, {"Sound 000123.wav", "Sound 0123.wav"}, {"12", "12a"},
        {"12 a", "12a"}, {"007 x", "7 x"}, {"a 1", "a 01"}, {"v1.02", "v1.2"}, {"1", "a"}, {"1", "-"},
        // whitespace: runs, leading, trailing, other kinds
        {" a", "a"}, {"a ", "a"}, {"a  b", "a b"}, {"a b", "ab"}, {"a\tb", "a b"}, {"a\nb", "a  b"},
        {"  ", ""}, {" ", "  "}, {"a ", "a b"}, {"a b ", "a b"}, {"\t1", "1"}, {"x 2", "x  10"}, {"x 2", "x10"},
        // beyond ASCII: letters, case pairs, spaces and digits of other scripts
        {fromUtf8 ("\xc3\xa9t\xc3\xa9"), fromUtf8 ("\xc3\x89T\xc3\x89")}, {fromUtf8 ("\xc3\xa9"), "e"},
        {fromUtf8 ("stra\xc3\x9f" "e"), "strasse"}, {fromUtf8 ("\xce\xb1\xce\xb2"), fromUtf8 ("\xce\x91\xce\x92")},
        {fromUtf8 ("i"), fromUtf8 ("\xc4\xb0")}, {fromUtf8 ("\xc4\xb1"), "I"}, {fromUtf8 ("\xe6\x97\xa5\xe6\x9c\xac"), "abc"},
        {fromUtf8 ("a\xc2\xa0" "b"), "a b"}, {fromUtf8 ("a\xe3\x80\x80" "b"), "a b"}, {fromUtf8 ("a\xe2\x80\x83" "b"), "ab"},
        {fromUtf8 ("x\xef\xbc\x91"), "x1"}, {fromUtf8 ("x\xd9\xa3"), "x3"}, {fromUtf8 ("\xf0\x9f\x8e\xb5 loop"), "loop"},
        {fromUtf8 ("\xf0\x9f\x8e\xb5"), fromUtf8 ("\xf0\x9f\x8e\xb6")}, {fromUtf8 ("\xe2\x85\xa0"), fromUtf8 ("\xe2\x85\xb0")},
        {fromUtf8 ("\xc3\xbf"), fromUtf8 ("\xc5\xb8")}, {fromUtf8 ("a\xcc\x81"), fromUtf8 ("\xc3\xa1")},
    };

    inEachLocale ([&]
    {
        const NaturalOrderKey::Maker maker;

        for (const auto& [a, b] : pairs)
            expectSameAnswers (maker, a, b);
    });
}

TEST (NaturalOrderKey, TextThatIsNotValidUtf8AnswersAsCompareNatural)
{
    // Broken sequences: a lead byte without its continuation (before whitespace, a digit, the
    // end), a sequence cut short, a code point beyond 0x10ffff. (A continuation byte without
    // its lead cannot be tried: juce::String would not copy such a text whole.)
    const char* const broken[] = {"a\xe2 b", "x\xc3", "a\xe3\x80 1", "\xf8\x88\x80\x80z", "1\xe2" "2", "\xe2\x80 x"};
    const char* const others[] = {"a b", "abc", "x", "a 1", "z", "12", ""};

    inEachLocale ([&]
    {
        const NaturalOrderKey::Maker maker;

        for (auto* text : broken)
        {
            const juce::String brokenText{juce::CharPointer_UTF8 (text)};

            for (auto* other : others)
                expectSameAnswers (maker, brokenText, other);

            for (auto* second : broken)
                expectSameAnswers (maker, brokenText, juce::String (juce::CharPointer_UTF8 (second)));
        }
    });
}

TEST (NaturalOrderKey, AnswersAsCompareNaturalOnRandomPairs)
{
    // Short texts from a small alphabet meet in every state of the comparison: equal runs,
    // numbers against numbers (leading zeros or not), whitespace against text, case pairs,
    // punctuation and a few characters beyond ASCII. Fixed seed: a failure repeats.
    const juce::String alphabet = fromUtf8 ("aAbB0012 9  \t-_.z\xc3\xa9\xc3\x89\xc3\x9f\xe3\x80\x80\xef\xbc\x91\xce\xb1");
    std::mt19937 random (78);

    const auto makeText = [&]
    {
        juce::String text;
        const auto length = (int)(random() % 9);

        for (int i = 0; i < length; ++i)
            text += alphabet[(int)(random() % (unsigned)alphabet.length())];

        return text;
    };

    inEachLocale ([&]
    {
        const NaturalOrderKey::Maker maker;
        int mismatches = 0;

        for (int i = 0; i < 100000 && mismatches < 10; ++i)
        {
            auto a = makeText();
            // Every fourth pair shares a beginning, so the comparison gets past it.
            const auto b = (i % 4 == 0 ? a.substring (0, (int)(random() % 4)) : juce::String()) + makeText();
            const auto keyA = maker.makeKey (a), keyB = maker.makeKey (b);

            if (signOf (NaturalOrderKey::compare (keyA, keyB)) != signOf (a.compareNatural (b, false)))
            {
                ++mismatches;
                ADD_FAILURE() << "\"" << a << "\" against \"" << b << "\"";
            }
        }
    });
}

TEST (NaturalOrderKey, DefaultKeyIsTheEmptyText)
{
    const NaturalOrderKey::Maker maker;
    const NaturalOrderKey empty;

    EXPECT_EQ (NaturalOrderKey::compare (empty, maker.makeKey ({})), 0);
    EXPECT_EQ (NaturalOrderKey::compare (empty, empty), 0);
    EXPECT_LT (NaturalOrderKey::compare (empty, maker.makeKey ("a")), 0);
    EXPECT_GT (NaturalOrderKey::compare (maker.makeKey ("a"), empty), 0);
    // A space alone is skipped at the start, and then both end.
    EXPECT_EQ (signOf (NaturalOrderKey::compare (empty, maker.makeKey (" "))), signOf (juce::String().compareNatural (" ", false)));
}
} // namespace

namespace
{
/** Where the leads of two texts differ, the lower one's text must sort first. */
void expectLeadsAgree (const NaturalOrderKey::Maker& maker, const juce::String& a, const juce::String& b,
                       int& decided)
{
    NaturalOrderKey::Maker::Lead leadA, leadB;
    ASSERT_TRUE (maker.getLead (a, leadA) && maker.getLead (b, leadB));

    if (leadA == leadB)
        return;

    ++decided;
    EXPECT_EQ (leadA < leadB ? -1 : 1, signOf (a.compareNatural (b, false)))
        << "\"" << a.toStdString() << "\" against \"" << b.toStdString() << "\"";
}
} // namespace

TEST (NaturalOrderKey, LeadsNeverContradictTheOrder)
{
    const std::vector<std::pair<juce::String, juce::String>> pairs = {
        {"a", "B"},
        {"B", "a"},
        {"abc", "ABD"},
        {"", "a"},
        {"", " "},
        {" ", "-"},
        {"a", "a "},
        {"a", "ab"},
        {"a b", "ab"},
        {"a b", "a-b"},
        {"a", "a-"},
        {"a-", "a b"},
        {"-a", "a"},
        {"_", "-"},
        {"[x]", "x"},
        {"1", "a"},
        {"9", "A"},
        {"1", "-"},
        {"2", "10"},
        {"x2", "x10"},
        {"x2", "xa"},
        {"x2", "x-"},
        {"x2", "x "},
        {"x", "x2"},
        {"Kick 2", "Kick 10"},
        {"Kick", "Kick 1"},
        {" x", "y"},
        {"\t1", "a"},
        {"0", "/"},
        {fromUtf8 ("\xc3\xa9"), "e"},
        {fromUtf8 ("\xc3\xa9"), "z"},
        {fromUtf8 ("\xc4\xb1"), "I"},
        {fromUtf8 ("\xc4\xb1"), "J"},
        {fromUtf8 ("\xef\xbc\x91"), "1"},
        {fromUtf8 ("\xd9\xa3"), "3"},
        {fromUtf8 ("x\xef\xbc\x91"), "x9"},
        {fromUtf8 ("a\xc2\xa0"
                   "b"),
         "a b"},
        {fromUtf8 ("a\xe3\x80\x80"
                   "b"),
         "a-b"},
        {fromUtf8 ("\xf0\x9f\x8e\xb5"), "a"},
        {fromUtf8 ("\xc3\xbf"), fromUtf8 ("\xc5\xb8")},
        {fromUtf8 ("\xce\xb1"), fromUtf8 ("\xce\x92")},
        // numbers, with and without leading zeros, after beginnings of every length
        {"Sound 000123.wav", "Sound 000124.wav"},
        {"Sound 000123.wav", "Sound 0123.wav"},
        {"Sound 9.wav", "Sound 10.wav"},
        {"x01", "x1"},
        {"x010", "x01"},
        {"x007", "x07"},
        {"x0", "x"},
        {"0", "00"},
        {"001", "01"},
        {"a9b", "a10b"},
        {"99999999999999999999999", "100000000000000000000000"},
        {"12345678901", "12345678902"},
        {"12", "12a"},
        {"007 x", "7 x"},
        {"a 1", "a 01"},
        {"a  1", "a 2"},
        {"a 1", "a-1"},
        {"a1", "aB"},
        {"a1", "a-"},
        {"0000000000001", "00000000000002"},
        {"Kick Drum Heavy 001", "Kick Drum Heavy 01"},
        {"Kick Drum Heavy Dub Layer 7", "Kick Drum Heavy Dub Layer 10"},
        {"Kick Drum", "Kick  Drum 2"},
    };

    const juce::String alphabet =
        fromUtf8 ("aAbB0129 \t-_.z\xc3\xa9\xc3\x89\xe3\x80\x80\xef\xbc\x91\xce\xb1");
    std::mt19937 random (91);

    const auto makeText = [&]
    {
        juce::String text;
        const auto length = (int)(random() % 9);

        for (int i = 0; i < length; ++i)
            text += alphabet[(int)(random() % (unsigned)alphabet.length())];

        return text;
    };

    inEachLocale (
        [&]
        {
            const NaturalOrderKey::Maker maker;
            int decided = 0;

            for (const auto& [a, b] : pairs)
            {
                expectLeadsAgree (maker, a, b, decided);
                expectLeadsAgree (maker, b, a, decided);
            }

            for (int i = 0; i < 100000 && !HasFailure(); ++i)
            {
                const auto a = makeText();
                // Half the pairs share a beginning, so that the leads get past it.
                const auto b =
                    (i % 2 == 0 ? a.substring (0, (int)(random() % 6)) : juce::String()) + makeText();
                expectLeadsAgree (maker, a, b, decided);
            }

            EXPECT_GT (decided, 40000) << "the leads decide most pairs of different beginnings";
        });

    // A text that is not valid UTF-8 has no lead.
    NaturalOrderKey::Maker::Lead lead;
    EXPECT_FALSE (NaturalOrderKey::Maker().getLead (juce::String (juce::CharPointer_UTF8 ("x\xc3")), lead));
}

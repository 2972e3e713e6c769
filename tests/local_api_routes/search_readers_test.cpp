/*
 * Runs the SearchReaders functions on plain values, with neither server nor session, and checks
 * what they make of a request's parameters, digests and lookup paths. Most tests walk a table of
 * inputs under SCOPED_TRACE, so a failing row is named and the rows after it still run. The small
 * readers for text, integers and keywords are checked alone first. The parameter table then checks
 * readSearchParameters, which fills one SearchParameters from the whole list.
 */
#include <local_api_routes/sv_search_readers.h>

#include <gtest/gtest.h>

namespace
{
using SearchReaders::Parameter;

// Keeps the pairs in the order written, which counts because the first of two equal names is the
// one read.
std::vector<Parameter> parametersOf (std::initializer_list<Parameter> list)
{
    return list;
}

//==============================================================================
TEST (SearchReadersTest, QueryIsDecodedASecondTime)
{
    // Both texts are UTF-8 bytes and go through fromUTF8, since a juce::String built straight from
    // a const char* expects plain ASCII.
    struct Case
    {
        const char* received; // as the server hands it over, decoded once
        const char* searched;
    };

    // A "+" has to become a space before the escapes are decoded: in the other order the second
    // row's %2B would turn into "+" and then into a space. Broken escapes pass through unchanged,
    // so decoding does not fail on them.
    const Case cases[] = {
        {"kick+drum", "kick drum"},   // "+" kept by the first decoding
        {"kick%2Bdrum", "kick+drum"}, // what arrives for kick%252Bdrum
        {"kick drum", "kick drum"},
        {"caf%C3%A9", "caf\xc3\xa9"}, // bytes of UTF-8 become one character
        {"100%", "100%"},             // a lone "%" stays
        {"%4", "%4"},                 // too short
        {"%zz1", "%zz1"},             // not hexadecimal
        {"a%2", "a%2"},
        {"%ff", "\xef\xbf\xbd"}, // a byte of no UTF-8 sequence is replaced
        {"", ""},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.received);
        EXPECT_EQ (SearchReaders::decodeAgain (juce::String::fromUTF8 (c.received)),
                   juce::String::fromUTF8 (c.searched));
    }
}

// Goes through readSearchParameters instead of decodeAgain, to show that the query field is filled
// with the decoded text.
TEST (SearchReadersTest, APlusSentEncodedOrPlainBothSearchWithASpace)
{
    // On the wire: kick+drum (the server keeps the "+") and kick%2Bdrum (the server turns it
    // into "+"); both reach the route as kick+drum and are searched as kick drum.
    const auto plain = SearchReaders::readSearchParameters (parametersOf ({{"query", "kick+drum"}}));
    EXPECT_EQ (plain.query, "kick drum");

    // A space sent as %2520 arrives as %20 and is decoded by the route.
    const auto spaceEncodedTwice =
        SearchReaders::readSearchParameters (parametersOf ({{"query", "kick%20drum"}}));
    EXPECT_EQ (spaceEncodedTwice.query, "kick drum");
}

// Leading white space is skipped, one sign may follow, and digits count up to the first other
// character. Without a digit in that place the result is 0, so "- 3" and "--2" both give 0.
TEST (SearchReadersTest, LeadingIntegers)
{
    struct Case
    {
        const char* text;
        int value;
    };

    // Values outside the range of int stop at its ends and do not wrap: 2147483648 gives
    // 2147483647. The lowest int is written as -2147483647 - 1 because 2147483648 by itself does
    // not fit an int.
    const Case cases[] = {
        {"0", 0},
        {"3", 3},
        {"  12abc", 12},
        {"-1", -1},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"- 3", 0},
        {"1.9", 1},
        {"--2", 0},
        {"\t5", 5},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (SearchReaders::leadingInteger (c.text), c.value);
    }
}

// Every value goes to all three readers, so a row also shows that a keyword of one reader is the
// default for the others: "only" gives hidden mode 2 but target 0. Nothing is trimmed, as "both "
// with its space shows.
TEST (SearchReadersTest, KeywordsIgnoreCaseAndAnythingElseIsTheDefault)
{
    struct Case
    {
        const char* value;
        bool tags;
        int hidden, target;
    };

    const Case cases[] = {
        {"", false, 0, 0},        {"true", true, 0, 0},   {"TRUE", true, 0, 0},   {"include", false, 1, 0},
        {"Include", false, 1, 0}, {"only", false, 2, 0},  {"ONLY", false, 2, 0},  {"hide", false, 0, 0},
        {"local", false, 0, 0},   {"store", false, 0, 1}, {"Store", false, 0, 1}, {"both", false, 0, 2},
        {"Both", false, 0, 2},    {"both ", false, 0, 0}, {"yes", false, 0, 0},   {"1", false, 0, 0},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (SearchReaders::readTagsFlag (c.value), c.tags);
        EXPECT_EQ (SearchReaders::readHiddenMode (c.value), c.hidden);
        EXPECT_EQ (SearchReaders::readTarget (c.value), c.target);
    }
}

TEST (SearchReadersTest, ParameterTable)
{
    struct Case
    {
        const char* name;
        std::vector<Parameter> parameters;
        SearchReaders::SearchParameters expected;
    };

    using P = SearchReaders::SearchParameters;
    // Assigns the fields by name, so the rows do not depend on their order in SearchParameters.
    // The last four numbers of a row are page, hidden mode, target and seed, with the tags flag
    // after the page; seed -1 means no seed.
    const auto make =
        [] (juce::String pageText, juce::String query, int page, bool tags, int hidden, int target, int seed)
    {
        P p;
        p.pageText = pageText;
        p.query = query;
        p.page = page;
        p.includeTags = tags;
        p.hiddenMode = hidden;
        p.target = target;
        p.seed = seed;
        return p;
    };

    // Reading refuses nothing: page "-1" comes back as -1, and it is the route that answers it
    // with an error. The number follows the leading integer rule while the text stays raw, so "
    // 3x" gives page 3 and page text " 3x".
    const Case cases[] = {
        {"nothing", {}, make ("", "", 0, false, 0, 0, -1)},
        {"all set",
         {{"query", "kick+drum"},
          {"page", "2"},
          {"tags", "True"},
          {"hidden", "only"},
          {"target", "Both"},
          {"randomSeed", "5"}},
         make ("2", "kick drum", 2, true, 2, 2, 5)},
        {"first of each name counts",
         {{"page", "1"}, {"page", "4"}, {"query", "a"}, {"query", "b"}},
         make ("1", "a", 1, false, 0, 0, -1)},
        {"names compared exactly",
         {{"Query", "a"}, {"PAGE", "3"}, {"randomseed", "4"}},
         make ("", "", 0, false, 0, 0, -1)},
        {"negative page", {{"query", "a"}, {"page", "-1"}}, make ("-1", "a", -1, false, 0, 0, -1)},
        {"page text kept as received",
         {{"query", "a"}, {"page", " 3x"}},
         make (" 3x", "a", 3, false, 0, 0, -1)},
        {"seed 0 switches the random order on",
         {{"query", "a"}, {"randomSeed", "0"}},
         make ("", "a", 0, false, 0, 0, 0)},
        {"seed without digits reads 0",
         {{"query", "a"}, {"randomSeed", "x"}},
         make ("", "a", 0, false, 0, 0, 0)},
        {"empty seed is no seed", {{"query", "a"}, {"randomSeed", ""}}, make ("", "a", 0, false, 0, 0, -1)},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = SearchReaders::readSearchParameters (c.parameters);
        // Compared field by field, so a failure tells which one differs.
        EXPECT_EQ (read.pageText, c.expected.pageText);
        EXPECT_EQ (read.query, c.expected.query);
        EXPECT_EQ (read.page, c.expected.page);
        EXPECT_EQ (read.includeTags, c.expected.includeTags);
        EXPECT_EQ (read.hiddenMode, c.expected.hiddenMode);
        EXPECT_EQ (read.target, c.expected.target);
        EXPECT_EQ (read.seed, c.expected.seed);
    }
}

//==============================================================================
TEST (SearchReadersTest, DigestCheck)
{
    // Sixteen hexadecimal digits four times over, 64 in all.
    const juce::String valid ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

    struct Case
    {
        juce::String digest;
        bool wellFormed;
    };

    // substring (1) leaves 63 characters, so adding one bad character restores the length and only
    // the character can be the reason for refusal. The last row is 65 bytes but 64 characters.
    const Case cases[] = {
        {valid, true},
        {valid.toUpperCase(), true},
        {valid.substring (1), false},       // 63
        {valid + "0", false},               // 65
        {valid.substring (1) + "g", false}, // a "g" among 64
        {valid.substring (1) + " ", false},
        {"", false},
        {juce::String::fromUTF8 ("\xc3\xa9") + valid.substring (1), false}, // 64 characters, one not ASCII
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.digest);
        EXPECT_EQ (SearchReaders::isWellFormedDigest (c.digest), c.wellFormed);
    }
}

// The second argument tells whether a backslash separates folders. Passing it explicitly lets both
// rules be checked on any platform; an accepted path comes back unchanged, with its separators as
// they were.
TEST (SearchReadersTest, ABackslashIsAFileNameCharacterWhereSlashAloneSeparates)
{
    EXPECT_EQ (SearchReaders::readLookupPath ("/home/me/Samples/kick.wav", false),
               std::optional<juce::String> ("/home/me/Samples/kick.wav"));
    EXPECT_FALSE (SearchReaders::readLookupPath ("/home/me/Samples/odd\\name.wav", false).has_value());

    EXPECT_EQ (SearchReaders::readLookupPath ("C:\\Samples\\kick.wav", true),
               std::optional<juce::String> ("C:\\Samples\\kick.wav"));
    EXPECT_EQ (SearchReaders::readLookupPath ("C:/Samples/kick.wav", true),
               std::optional<juce::String> ("C:/Samples/kick.wav"));

#if !JUCE_WINDOWS
    // Without the second argument, a build for anything but Windows refuses the backslash just as
    // it does with false.
    EXPECT_FALSE (SearchReaders::readLookupPath ("/a\\b.wav").has_value());
#endif
}
} // namespace

// Regular expressions from outside input: the syntax the search language promises, and the limits
// that keep a hostile pattern from running without end.
#include <search/sv_safe_regex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Anchoring = SafeRegex::Anchoring;

struct RegexCase
{
    const char* pattern;
    bool ignoreCase;
    const char* text;
    Anchoring anchoring;
    bool matches;
};

const RegexCase regexCases[] = {
    {"kick", false, "kick", Anchoring::wholeText, true},
    {"kick", false, "big kick", Anchoring::wholeText, false},
    {"kick", false, "big kick", Anchoring::anywhere, true},
    {"kick", false, "KICK", Anchoring::wholeText, false},
    {"kick", true, "KICK", Anchoring::wholeText, true},
    {"k\xc3\xa4se", true, "K\xc3\x84SE", Anchoring::wholeText, true}, // caseless beyond ASCII
    {"kick", true, "\xe2\x84\xaaICK", Anchoring::wholeText, true},    // the Kelvin sign folds to k
    // Whole-text matching tries every alternative, not just the first that matches a prefix.
    {"a|ab", false, "ab", Anchoring::wholeText, true},
    {"(a|ab)(c|bcd)", false, "abcd", Anchoring::wholeText, true},
    // Characters, not bytes.
    {"K.se", false, "K\xc3\xa4se", Anchoring::wholeText, true},
    {"K..se", false, "K\xc3\xa4se", Anchoring::wholeText, false},
    // The JavaScript flavour: \u escapes, $ only at the very end, unset back references.
    {"K\\u00e4se", false, "K\xc3\xa4se", Anchoring::wholeText, true},
    {"a$", false, "a\n", Anchoring::anywhere, false},
    {"(a)?\\1b", false, "b", Anchoring::wholeText, true},
    {"\\d+ BPM", false, "120 BPM", Anchoring::wholeText, true},
    {"", false, "", Anchoring::wholeText, true},
    {"", false, "x", Anchoring::wholeText, false},
};
} // namespace

TEST (SafeRegex, MatchesLikeTheSearchLanguageSays)
{
    for (const auto& c : regexCases)
    {
        SCOPED_TRACE (juce::String (c.pattern) + " / " + c.text);
        SafeRegex regex;
        ASSERT_TRUE (regex.compile (juce::String::fromUTF8 (c.pattern), c.ignoreCase).wasOk());
        EXPECT_EQ (regex.matches (juce::String::fromUTF8 (c.text), c.anchoring), c.matches);
    }
}

TEST (SafeRegex, RefusesInvalidAndOverlongPatterns)
{
    const char* invalid[] = {"[", "(a", "a)", "*a", "a{2,1}", "\\", "(?<n>a)(?<n>b)"};

    for (auto* pattern : invalid)
    {
        SCOPED_TRACE (pattern);
        SafeRegex regex;
        EXPECT_TRUE (regex.compile (pattern, false).failed());
        EXPECT_FALSE (regex.isValid());
        EXPECT_FALSE (regex.matches ("a", Anchoring::anywhere));
    }

    SafeRegex regex;
    EXPECT_TRUE (
        regex.compile (juce::String::repeatedString ("a", SafeRegex::maxPatternLength), false).wasOk());
    EXPECT_TRUE (
        regex.compile (juce::String::repeatedString ("a", SafeRegex::maxPatternLength + 1), false).failed());
    EXPECT_FALSE (regex.matches ("a", Anchoring::anywhere)); // the old pattern is gone too

    // The cap counts UTF-8 bytes: 600 two-byte characters are too long.
    EXPECT_TRUE (
        regex.compile (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 600), false)
            .failed());

    // Deeply nested groups are refused at compile rather than recursing without bound.
    EXPECT_TRUE (
        regex
            .compile (juce::String::repeatedString ("(", 300) + juce::String::repeatedString (")", 300),
                      false)
            .failed());
}

TEST (SafeRegex, CatastrophicBacktrackingCountsAsNoMatch)
{
    SafeRegex regex;
    ASSERT_TRUE (regex.compile ("(a+)+b|.*!", false).wasOk());

    // The second alternative matches both texts; on the long one the first alternative needs
    // exponential work, the engine stops at its limit and the answer is no match.
    EXPECT_TRUE (regex.matches ("aab!", Anchoring::wholeText));
    EXPECT_FALSE (regex.matches (juce::String::repeatedString ("a", 40) + "b!", Anchoring::wholeText));

    // Nested quantifiers over a long text end as well (a search inside the text tries every
    // start position).
    ASSERT_TRUE (regex.compile ("(x+x+)+y", false).wasOk());
    EXPECT_FALSE (regex.matches (juce::String::repeatedString ("x", 5000) + "zy", Anchoring::anywhere));

    ASSERT_TRUE (regex.compile ("((a*)*)*b", false).wasOk());
    EXPECT_FALSE (regex.matches (juce::String::repeatedString ("a", 100000) + "cb", Anchoring::wholeText));

    // The object is still usable afterwards.
    EXPECT_TRUE (regex.matches ("aab", Anchoring::wholeText));
}

TEST (SafeRegex, OneObjectMatchesOnManyThreads)
{
    SafeRegex regex;
    ASSERT_TRUE (regex.compile ("Kick [0-9]+\\.wav", false).wasOk());

    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back (
            [&regex, &wrongAnswers, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    const bool shouldMatch = ((i + t) % 2) == 0;
                    const auto text = shouldMatch ? "Kick " + juce::String (i) + ".wav"
                                                  : "Snare " + juce::String (i) + ".wav";

                    if (regex.matches (text, Anchoring::wholeText) != shouldMatch)
                        ++wrongAnswers;
                }
            });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrongAnswers.load(), 0);
}

// The scanner's ignored-file patterns read and match names as juce's wildcard filter does.

#include <usercontent/sv_uc_ignored_names.h>

#include <gtest/gtest.h>

namespace
{
// Takes juce's WildcardFileFilter as the reference for UcIgnoredNames: the first test pairs every
// pattern list with every name and demands the same answer from both. The second test states its
// answers by hand, so a misreading common to both would still show. Only the file name is matched,
// so the folder used to build the path does not matter and no file has to exist.
bool juceIgnores (const juce::String& patterns, const juce::String& name)
{
    const juce::WildcardFileFilter filter (patterns, "*", {});
    return filter.isFileSuitable (juce::File ("/tmp/folder").getChildFile (name));
}

TEST (UcIgnoredNames, MatchesEveryNameAsJucesWildcardFilterDoes)
{
    // The lists mix both separators, stray spaces, empty entries, quotes, capitals and letters
    // outside ASCII. In "*.r?x" the question mark stands for exactly one character, so beat.rex
    // matches and beat.rx does not.
    const juce::StringArray patternLists{
        ".*;*.zip;*.asd;*.reapeaks;*.---",
        "*.ASD, Thumbs.db",
        "  *.tmp ; ;desktop.ini;",
        "*.*",
        "*",
        "*.r?x;take*;a*b*c;?",
        "\"*.wav\";'x'",
        "*.\u00c4ND;\u00dfig*",
        "",
        "*.",
        "**.peak",
    };

    const juce::StringArray names{
        "kick.wav",
        "kick.WAV",
        "KICK.ASD",
        "kick.asd.wav",
        ".hidden",
        "a",
        "x",
        "Thumbs.db",
        "thumbs.DB.bak",
        "desktop.ini",
        "beat.rex",
        "beat.rx",
        "takeover.aif",
        "Take 1.aif",
        "abc",
        "a-b-c.wav",
        "acb",
        "noextension",
        "trailing.",
        "song.peak",
        ".peak",
        juce::String (juce::CharPointer_UTF8 ("f\u00fc\u00dfe.\u00e4nd")),
        juce::String (juce::CharPointer_UTF8 ("\u1e9eIG kick.wav")),
        juce::String (juce::CharPointer_UTF8 ("\u00dfig kick.wav")),
        juce::String (juce::CharPointer_UTF8 ("\u0130stanbul.tmp")),
        juce::String (juce::CharPointer_UTF8 ("\u03a3\u039f\u03a3.zip")),
    };

    for (const auto& patterns : patternLists)
    {
        const UcIgnoredNames ignored (patterns);

        for (const auto& name : names)
            EXPECT_EQ (ignored.matches (name), juceIgnores (patterns, name))
                << "patterns \"" << patterns << "\", name \"" << name << "\"";
    }
}

TEST (UcIgnoredNames, HelperFilesAreCaughtWhateverTheirCaseAndSoundsAreNot)
{
    const UcIgnoredNames ignored (".*;*.asd;*.---;Thumbs.db");

    struct Case
    {
        const char* name;
        bool ignored;
    };

    // A pattern has to cover the whole name: "*.asd" catches kick.wav.asd but not kick.asd.wav,
    // and not a bare asd, which has no dot.
    const Case cases[] = {
        {"kick.wav", false},     {"Kick.ASD", true},  {"kick.wav.asd", true},
        {"kick.asd.wav", false}, {".DS_Store", true}, {"asd", false},
        {"file.---", true},      {"THUMBS.DB", true}, {"thumbs.db.wav", false},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ignored.matches (c.name), c.ignored) << c.name;
        EXPECT_EQ (juceIgnores (".*;*.asd;*.---;Thumbs.db", c.name), c.ignored) << c.name;
    }

    // An empty list ignores nothing.
    EXPECT_FALSE (UcIgnoredNames ("").matches ("kick.wav"));
}
} // namespace

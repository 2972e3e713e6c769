// The SQL that narrows a database search's rows, built from compiled expressions without a
// database: which terms narrow, what narrows nothing, and that no search text reaches the SQL.
// That the narrowing never loses a match is tested end to end in background_search_test.cpp.

#include <search/search_candidate_condition.h>
#include <search/z_search.h>

#include <gtest/gtest.h>

namespace
{

SearchCandidateCondition conditionFor (const juce::String& text, bool includeDirectories = false,
                                       bool useNameIndex = false)
{
    ZSearchString expression (nullptr, nullptr);
    expression.setText (text);

    if (!expression.compile (nullptr, nullptr))
    {
        ADD_FAILURE() << "does not compile: " << text;
        return {};
    }

    SearchCandidateOptions options;
    options.includeDirectories = includeDirectories;
    options.useNameIndex = useNameIndex;
    return buildSearchCandidateCondition (expression.getRoot(), options);
}

juce::StringArray textValues (const SearchCandidateCondition& condition)
{
    juce::StringArray texts;

    for (auto& value : condition.values)
        if (value.isString())
            texts.add (value.toString());

    return texts;
}

int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + 1, part))
        ++count;

    return count;
}

} // namespace

TEST (SearchCandidateCondition, TermsThatNarrowAndTermsThatDoNot)
{
    struct Case
    {
        const char* text;
        const char* likePatterns; // the LIKE values, joined with "|"
        bool narrows;
    };

    const Case cases[] = {
        {"kick snare", "%snare%|%kick%", true},
        {"\"kick clap\"", "%kick clap%", true},
        {"(kick)", "%kick%", true}, // the parentheses are not part of the name
        {"'kick", "%kick%", true},  // nor are quotes
        {"ki\\ck", "%kick%", true}, // nor is an escaping backslash
        {"kick\\ drum", "%kick drum%", true},
        {"foo:bar", "%foo:bar%", true}, // an unknown key is a name word
        {"c:\\\\x", "%c:\\\\x%", true}, // LIKE's escape character is escaped
        {"kick OR snare", "%snare%|%kick%", true},
        {"NOT kick", "%kick%", true},
        {"extension:wav", "%wav", true}, // the exact test decides the rows that pass
        {"100%_x", "%100\\%\\_x%", true},
        {"folder:drums", "%drums%", true},
        {"bpm:120-130", "", true},
        {"flags:256", "", true},
        {"regex:Kick.*", "", true},
        {"tag:Kick", "", false}, // narrowed by the statement's tag join
        {"recent:3", "", false},
        {"kick OR tag:Kick", "", false}, // either side may hold the match
        {"NOT tag:Kick", "", false},
        {"k\xc3\xa4se", "", false}, // LIKE cannot fold the word's other letters
        {"folder:a/b", "", false},  // spans folder names
        {"all:yes", "", false},
        {"bpm:0", "", false}, // an invalid range matches every item
    };

    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        SCOPED_TRACE (text);

        const auto condition = conditionFor (text);
        EXPECT_EQ (condition.sql.isNotEmpty(), c.narrows);
        EXPECT_EQ (textValues (condition).joinIntoString ("|"), juce::String (c.likePatterns));
        EXPECT_EQ (countOf (condition.sql, "?"), condition.values.size());
    }
}

TEST (SearchCandidateCondition, OnlyTheTwoLettersThatFoldToAsciiLetNamesPastLike)
{
    // The Kelvin sign matches k and the long s matches s when case is ignored; no other
    // character beyond ASCII matches an ASCII letter.
    EXPECT_TRUE (conditionFor ("kick").sql.contains ("char (8490)"));
    EXPECT_FALSE (conditionFor ("kick").sql.contains ("char (383)"));
    EXPECT_TRUE (conditionFor ("snare").sql.contains ("char (383)"));
    EXPECT_FALSE (conditionFor ("tom").sql.contains ("char ("));
}

TEST (SearchCandidateCondition, NothingCanMatchGivesAConditionThatIsNeverTrue)
{
    EXPECT_EQ (conditionFor ("all:no").sql, "0");
    EXPECT_EQ (conditionFor ("extension:tar.gz").sql, "0");
    EXPECT_EQ (conditionFor ("kick AND all:no").sql, "0");
    EXPECT_TRUE (conditionFor ("NOT all:no").sql.isEmpty());
}

TEST (SearchCandidateCondition, SearchTextNeverReachesTheSqlText)
{
    for (auto* text : {"x') OR 1=1 --", "robert\\'\\);\\ DROP\\ TABLE", "extension:\\'\\ OR\\ \\'1",
                       "folder:x\\'\\ OR\\ \\'1", "bpm:120-130 AND weird;text"})
    {
        SCOPED_TRACE (text);
        const auto condition = conditionFor (text);

        for (auto* fragment : {"OR 1=1", "DROP", "'1", "weird", "UNION SELECT sql"})
            EXPECT_FALSE (condition.sql.contains (fragment)) << condition.sql;
    }
}

TEST (SearchCandidateCondition, DirectoriesAreTestedByTheirOwnPathWhenTheyAreRead)
{
    const auto filesOnly = conditionFor ("folder:drums", false);
    const auto withFolders = conditionFor ("folder:drums", true);

    EXPECT_FALSE (filesOnly.sql.contains ("itemuuid IN"));
    EXPECT_TRUE (withFolders.sql.contains ("itemuuid IN"));
    EXPECT_EQ (countOf (withFolders.sql, "?"), withFolders.values.size());
}

TEST (SearchCandidateCondition, TooLargeAnExpressionNarrowsNothing)
{
    juce::StringArray words;

    for (int i = 0; i < 300; ++i)
        words.add ("kick" + juce::String (i) + " OR");

    EXPECT_TRUE (conditionFor (words.joinIntoString (" ") + " snare").sql.isEmpty());
}

TEST (SearchCandidateCondition, TheNameIndexAnswersWordsOfThreeCharactersOrMore)
{
    struct Case
    {
        const char* text;
        bool usesIndex;
    };

    const Case cases[] = {{"kick", true},      {"\"kick clap\"", true},  {"kick snare", true},
                          {"NOT kick", false}, // nearly every row passes a NOT: the plain test serves better
                          {"ki", false},       // shorter than a trigram
                          {"100%", false},     // the index gets no LIKE with an ESCAPE clause
                          {"a_b", false},      {"extension:wav", false}, {"folder:drums", false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto withIndex = conditionFor (c.text, false, true);
        EXPECT_EQ (withIndex.sql.contains ("CLOUDITEMS_name_trigrams"), c.usesIndex);
        EXPECT_EQ (countOf (withIndex.sql, "?"), withIndex.values.size());
        EXPECT_FALSE (conditionFor (c.text, false, false).sql.contains ("CLOUDITEMS_name_trigrams"));
    }
}

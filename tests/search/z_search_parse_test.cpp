// The text stages of the search language: tokens, implicit ANDs, postfix order, and which texts
// compile at all.
#include <search/z_search.h>

#include <gtest/gtest.h>

namespace
{
juce::String joined (const juce::StringArray& tokens)
{
    return tokens.joinIntoString ("|");
}

juce::String postfixOf (const juce::String& text)
{
    return joined (
        ZSearchString::toPostfix (ZSearchString::insertImplicitAnds (ZSearchString::tokenize (text))));
}

bool compiles (const juce::String& text)
{
    ZSearchString expression (nullptr, nullptr);
    expression.setText (text);
    const bool ok = expression.compile (nullptr, nullptr);
    EXPECT_EQ (ok, expression.getRoot() != nullptr) << text;
    return ok;
}

struct TokenCase
{
    const char* text;
    const char* tokens; // joined with "|"
};

const TokenCase tokenCases[] = {
    {"kick snare", "kick|snare"},
    {"  kick   snare  ", "kick|snare"},
    {"(kick OR snare)", "(|kick|OR|snare|)"},
    {"a(b)c", "a|(|b|)|c"},
    // Quoting the whole term keeps it one token; quoting the value alone ends the key's token.
    {"\"tag:Kick Ravu\"", "tag:Kick Ravu"},
    {"tag:\"Kick Ravu\"", "tag:|Kick Ravu"},
    // Either quote character closes a quote, and the token goes on after it.
    {"'kick\" drum", "kick|drum"},
    {"\"kick\"drum", "kickdrum"},
    {"\"a b\"c d", "a bc|d"},
    {"\"(kick)\"", "(kick)"},
    // A backslash makes the next character part of the token and is dropped itself.
    {"kick\\ drum", "kick drum"},
    {"\\(kick\\)", "(kick)"},
    {"a\\\\b", "a\\b"},
    {"\"a\\\"b\"", "a\"b"},
    {"kick\\", "kick"},
    {"\\", ""},
    {"\"\"", ""},
    {"\"unterminated quote", "unterminated quote"},
    {"k\xc3\xa4se \xe2\x99\xab", "k\xc3\xa4se|\xe2\x99\xab"},
};

struct PostfixCase
{
    const char* text;
    const char* postfix;
};

const PostfixCase postfixCases[] = {
    {"kick snare", "kick|snare|AND"},
    {"kick snare hat", "kick|snare|hat|AND|AND"},
    // No precedence: each operator's right operand runs to the end of its parenthesis level.
    {"kick AND snare OR clap", "kick|snare|clap|OR|AND"},
    {"NOT kick AND snare", "kick|snare|AND|NOT"},
    {"kick AND NOT snare", "kick|snare|NOT|AND"},
    {"kick NOT", "kick|NOT"},
    {"(kick OR snare) AND hat", "kick|snare|OR|hat|AND"},
    {"kick AND (snare OR clap) OR hat", "kick|snare|clap|OR|hat|OR|AND"},
    // Only plain words get an implicit AND; lower-case operators are plain words.
    {"kick and snare", "kick|and|snare|AND|AND"},
    {"kick tag:Drums", "kick|tag:Drums"},
    {"tag:A tag:B", "tag:A|tag:B"},
    {"kick (snare)", "kick|snare"},
    // A quoted AND is still the operator.
    {"kick \"AND\" snare", "kick|snare|AND"},
    // Unbalanced parentheses give nothing.
    {"(kick", ""},
    {"kick)", ""},
    {"()", ""},
    {"", ""},
};
} // namespace

TEST (SearchTextStages, TokensFollowQuotesAndEscapes)
{
    for (const auto& c : tokenCases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (joined (ZSearchString::tokenize (juce::String::fromUTF8 (c.text))),
                   juce::String::fromUTF8 (c.tokens));
    }
}

TEST (SearchTextStages, PostfixHasNoPrecedence)
{
    for (const auto& c : postfixCases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (postfixOf (c.text), juce::String (c.postfix));
    }
}

TEST (SearchTextStages, WhichTextsCompile)
{
    struct Case
    {
        const char* text;
        bool compiles;
    };

    const Case cases[] = {
        {"kick", true},
        {"kick snare", true},
        {"kick AND tag:Drums", true},
        {"kick NOT", true},
        {"NOT NOT kick", true},
        {"and", true},
        {"kick ()", true}, // the empty group adds no operand
        {"foo:bar", true},
        {"kick tag:Drums", false}, // a word and a term need an operator
        {"tag:A tag:B", false},
        {"(kick", false},
        {"kick)", false},
        {"()", false},
        {"", false},
        {"   ", false},
        {"AND", false},
        {"kick AND", false},
        {"OR snare", false},
        {"NOT", false},
        {"kick AND OR snare", false},
        {"regex:[", false},
        {"regex:(a", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (compiles (c.text), c.compiles);
    }
}

TEST (SearchTextStages, FailedCompileDropsTheOldTree)
{
    ZSearchString expression (nullptr, nullptr);
    expression.setText ("kick");
    ASSERT_TRUE (expression.compile (nullptr, nullptr));
    EXPECT_EQ (expression.getRootKind(), ZSearchString::RootKind::filenameContains);

    expression.setText ("(kick");
    EXPECT_FALSE (expression.compile (nullptr, nullptr));
    EXPECT_EQ (expression.getRoot(), nullptr);
    EXPECT_EQ (expression.getRootKind(), ZSearchString::RootKind::none);
}

TEST (SearchTextStages, NestingIsBounded)
{
    const auto depth = ZSearchString::maxNestingDepth;

    auto repeated = [] (const char* text, int count) { return juce::String::repeatedString (text, count); };

    // Parentheses, NOTs and chains of operators all nest; each is accepted up to the bound and
    // refused beyond it, without exhausting the stack.
    EXPECT_TRUE (compiles (repeated ("(", depth) + "kick" + repeated (")", depth)));
    EXPECT_FALSE (compiles (repeated ("(", depth + 1) + "kick" + repeated (")", depth + 1)));
    EXPECT_FALSE (compiles (repeated ("(", 100000) + "kick" + repeated (")", 100000)));

    EXPECT_TRUE (compiles (repeated ("NOT ", depth - 1) + "kick"));
    EXPECT_FALSE (compiles (repeated ("NOT ", depth) + "kick"));
    EXPECT_FALSE (compiles (repeated ("NOT ", 100000) + "kick"));

    EXPECT_TRUE (compiles (repeated ("w ", depth)));
    EXPECT_FALSE (compiles (repeated ("w ", depth + 1)));
    EXPECT_FALSE (compiles (repeated ("w OR ", 100000) + "w"));

    // A wide but shallow tree is fine, up to a bound on the number of terms.
    EXPECT_TRUE (compiles (repeated ("(a OR b) AND ", 200) + "c"));

    const auto wideTree = [] (int numLeaves)
    {
        juce::String text ("w");

        for (int leaves = 1; leaves < numLeaves; leaves *= 2)
            text = "(" + text + ") OR (" + text + ")";

        return text;
    };

    EXPECT_TRUE (compiles (wideTree (8192)));
    EXPECT_FALSE (compiles (wideTree (16384))); // only 15 levels deep, but too many terms
}

TEST (SearchTextStages, UsesFileNamesFollowsTheTerms)
{
    struct Case
    {
        const char* text;
        bool usesFileNames;
    };

    const Case cases[] = {
        {"kick", true},
        {"foo:bar", true},
        {"regex:k.*", true},
        {"folder:Drums", true},
        {"extension:wav", true},
        {"release:1-2", true}, // without a product database it is read as a name
        {"bpm:120", false},
        {"tag:Drums", false},
        {"all:yes", false},
        {"flags:1 AND downloaded:yes AND online:yes AND recent:3", false},
        {"bpm:120 AND kick", true},
    };

    ZSearchString expression (nullptr, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        expression.setText (c.text);
        ASSERT_TRUE (expression.compile (nullptr, nullptr));
        EXPECT_EQ (expression.getUsesFileNames(), c.usesFileNames);
    }
}

/*
 * Turns a search text into a tree of nodes that can be asked about one library item at a time.
 * compile() passes the text through tokenize(), insertImplicitAnds() and toPostfix(), then walks
 * the postfix tokens with a stack: parseTerm() makes a leaf of an operand, and an operator wraps
 * the one or two nodes on top. Each stage relies on the token list left by the one before, so
 * their order is fixed. An error anywhere makes compile() return false with a null root, and the
 * limits on terms and depth are checked before the tree can grow past them.
 */
#include "z_search.h"
#include "z_search_nodes.h"

#include <foundation/sv_log_event.h>

#include <limits>

namespace
{
const juce::String andOperator ("AND");
const juce::String orOperator ("OR");
const juce::String notOperator ("NOT");
const juce::String openParenthesis ("(");
const juce::String closeParenthesis (")");

bool isOperator (const juce::String& token)
{
    return token == andOperator || token == orOperator || token == notOperator;
}

bool isQuoteCharacter (juce::juce_wchar c)
{
    return c == '"' || c == '\'';
}

// The space is the only blank that separates tokens; a tab stays inside its token.
bool isBreakCharacter (juce::juce_wchar c)
{
    return c == ' ' || c == '(' || c == ')' || isQuoteCharacter (c);
}

// Gives the number that SearchDownloadStatus compares with a three-bit field of the item's sync
// flags.
int downloadStateFor (const juce::String& value)
{
    if (value.equalsIgnoreCase ("no"))
        return 0;

    if (value.equalsIgnoreCase ("downloading"))
        return 2;

    if (value.equalsIgnoreCase ("error"))
        return 3;

    return 1; // "yes" and anything unknown
}
} // namespace

//==============================================================================
juce::int64 ZSearchString::readLeadingInteger (const juce::String& value, bool skipLeadingBlanks)
{
    auto t = value.getCharPointer();

    if (skipLeadingBlanks)
        t.incrementToEndOfWhitespace();
    bool negative = false;

    // One sign at most is taken, so "--5" stops at the second sign and gives 0.
    if (*t == '-' || *t == '+')
        negative = (t.getAndAdvance() == '-');

    // The magnitude is collected unsigned and held at limit + 1, which is 2^63 and so exactly the
    // size of the smallest int64. Both ends of the range can then be reached without signed
    // overflow.
    constexpr auto limit = (juce::uint64)std::numeric_limits<juce::int64>::max();
    juce::uint64 magnitude = 0;

    while (*t >= '0' && *t <= '9')
    {
        const auto digit = (juce::uint64) (t.getAndAdvance() - '0');
        // The test asks whether magnitude * 10 + digit would pass 2^63 before computing it. With
        // magnitude 922337203685477580, a digit 8 still fits exactly, while a 9 saturates; once
        // saturated, further digits leave the value there.
        magnitude = magnitude > (limit + 1u - digit) / 10u ? limit + 1u : magnitude * 10u + digit;
    }

    // Negating 2^63 as an int64 is impossible, so that magnitude is answered with the minimum
    // directly.
    if (negative)
        return magnitude > limit ? std::numeric_limits<juce::int64>::min() : -(juce::int64)magnitude;

    return (juce::int64)juce::jmin (magnitude, limit);
}

ZSearchString::ZSearchString (svsdk::TagManager* tagManagerToUse,
                              ProductInformationInterface* productDatabaseToUse)
    : tagManager (tagManagerToUse), productDatabase (productDatabaseToUse)
{
}

ZSearchString::~ZSearchString() = default;

void ZSearchString::setText (const juce::String& newText)
{
    text = newText;
}

ZSearchString::RootKind ZSearchString::getRootKind() const noexcept
{
    if (root == nullptr)
        return RootKind::none;

    // The cast looks at the root alone: "kick" is filenameContains, while "kick snare" has a
    // SearchAND at its root and is other.
    return dynamic_cast<const SearchFilenameContains*> (root.get()) != nullptr ? RootKind::filenameContains
                                                                               : RootKind::other;
}

//==============================================================================
juce::StringArray ZSearchString::tokenize (const juce::String& textToSplit)
{
    juce::StringArray tokens;
    juce::String current;
    bool inQuotes = false;

    auto pushCurrent = [&]
    {
        // Consecutive separators would otherwise yield empty tokens; an empty pair of quotes also
        // leaves none.
        if (current.isNotEmpty())
            tokens.add (current);

        current.clear();
    };

    for (auto t = textToSplit.getCharPointer(); !t.isEmpty();)
    {
        const auto c = t.getAndAdvance();

        if (c == '\\')
        {
            // The next character is taken as it is; a backslash at the very end is dropped.
            if (!t.isEmpty())
                current += t.getAndAdvance();

            continue;
        }

        if (inQuotes)
        {
            // Either quote character closes the quote; the token goes on after it.
            if (isQuoteCharacter (c))
                inQuotes = false;
            else
                current += c;

            continue;
        }

        if (!isBreakCharacter (c))
        {
            current += c;
            continue;
        }

        // An opening quote ends the token before it just as a blank does, but the closing quote
        // above does not end its own: "deep kick"s gives the single token deep kicks.
        pushCurrent();

        if (c == '(' || c == ')')
            tokens.add (juce::String::charToString (c));
        else if (isQuoteCharacter (c))
            inQuotes = true;
    }

    // The last token has no separator after it; an unclosed quote simply runs to the end of the
    // text.
    pushCurrent();
    return tokens;
}

bool ZSearchString::isPlainWord (const juce::String& token)
{
    return !token.containsChar (':') && !isOperator (token) && token != openParenthesis &&
           token != closeParenthesis;
}

juce::StringArray ZSearchString::insertImplicitAnds (const juce::StringArray& tokens)
{
    juce::StringArray result;

    for (int i = 0; i < tokens.size(); ++i)
    {
        // Looks at the neighbours in the input, not in result, so an inserted AND never affects
        // the next decision. "a b c" becomes "a AND b AND c".
        if (i > 0 && isPlainWord (tokens[i]) && isPlainWord (tokens[i - 1]))
            result.add (andOperator);

        result.add (tokens[i]);
    }

    return result;
}

juce::StringArray ZSearchString::toPostfix (const juce::StringArray& tokens)
{
    juce::StringArray output, operators;
    int openParentheses = 0;

    for (const auto& token : tokens)
    {
        if (isOperator (token) || token == openParenthesis)
        {
            // No precedence: nothing is popped when an operator arrives.
            if (token == openParenthesis && ++openParentheses > maxNestingDepth)
                return {};

            operators.add (token);
        }
        else if (token == closeParenthesis)
        {
            for (;;)
            {
                if (operators.isEmpty())
                    return {};

                // This must be a copy, because the removal on the next line destroys the string in
                // the array.
                auto top = operators[operators.size() - 1];
                operators.remove (operators.size() - 1);

                if (top == openParenthesis)
                    break;

                output.add (top);
            }

            --openParentheses;
        }
        else
        {
            output.add (token);
        }
    }

    // Emptying the stack from the last operator to the first is what makes later operators nest
    // inside earlier ones: "kick AND snare OR clap" comes out as kick snare clap OR AND.
    for (int i = operators.size(); --i >= 0;)
    {
        if (operators[i] == openParenthesis || operators[i] == closeParenthesis)
            return {};

        output.add (operators[i]);
    }

    return output;
}

//==============================================================================
bool ZSearchString::compile (juce::Thread* cancelContext, LocalSampleDatabase* database)
{
    // Cleared before anything can fail, so that a failed compile() never leaves the tree of an
    // earlier text behind.
    usesFileNames = false;
    root.reset();

    const auto postfix = toPostfix (insertImplicitAnds (tokenize (text)));

    if (postfix.isEmpty())
        return false;

    // Counted in a pass of its own, before the first node exists, because building a term can
    // already read the database.
    int numTerms = 0;

    for (const auto& token : postfix)
        if (!isOperator (token) && ++numTerms > maxNumTerms)
            return false;

    // Each node with the depth of its subtree, so that no tree deeper than maxNestingDepth is
    // ever built (evaluation and destruction recurse through it).
    struct Entry
    {
        std::unique_ptr<Expression> node;
        int depth;
    };

    std::vector<Entry> stack;

    for (const auto& token : postfix)
    {
        if (token == notOperator)
        {
            // A NOT takes the finished node on top of the stack and adds one level, so an operand
            // already at maxNestingDepth is refused.
            if (stack.empty() || stack.back().depth >= maxNestingDepth)
                return false;

            auto& top = stack.back();
            top.node = std::make_unique<SearchNOT> (std::move (top.node));
            ++top.depth;
        }
        else if (token == andOperator || token == orOperator)
        {
            if (stack.size() < 2)
                return false;

            // Operands were pushed from left to right, so the right one is on top and has to come
            // off first.
            auto right = std::move (stack.back());
            stack.pop_back();
            auto left = std::move (stack.back());
            stack.pop_back();

            const auto depth = juce::jmax (left.depth, right.depth) + 1;

            if (depth > maxNestingDepth)
                return false;

            if (token == andOperator)
                stack.push_back (
                    {std::make_unique<SearchAND> (std::move (left.node), std::move (right.node)), depth});
            else
                stack.push_back (
                    {std::make_unique<SearchOR> (std::move (left.node), std::move (right.node)), depth});
        }
        else
        {
            auto node = parseTerm (token, cancelContext, database);

            if (node == nullptr)
                return false;

            stack.push_back ({std::move (node), 1});
        }
    }

    // More than one entry means operands with no operator between them: "kick tag:Snare" leaves
    // two, as no AND is inserted next to a term.
    if (stack.size() != 1)
        return false;

    root = std::move (stack.back().node);
    // These tags were gathered from the previous tree and say nothing about the new one.
    vitalTags.clear();
    return true;
}

std::unique_ptr<ZSearchString::Expression> ZSearchString::parseTerm (const juce::String& token,
                                                                     juce::Thread* cancelContext,
                                                                     LocalSampleDatabase* database)
{
    const auto colon = token.indexOfChar (':');

    if (colon < 0)
    {
        usesFileNames = true;
        return std::make_unique<SearchFilenameContains> (token);
    }

    // Only the first colon splits the token, so the value may hold more of them: "regex:a:b" has
    // the value "a:b".
    const auto key = token.substring (0, colon);
    const auto value = token.substring (colon + 1);

    if (key.equalsIgnoreCase ("regex"))
    {
        usesFileNames = true;
        auto node = std::make_unique<SearchFilenameRegex> (value);
        // A null node makes compile() fail, so an invalid pattern rejects the whole text, not just
        // its own term.
        return node->isValid() ? std::move (node) : nullptr;
    }

    if (key.equalsIgnoreCase ("folder"))
    {
        usesFileNames = true;
        return std::make_unique<SearchFolderNameContains> (value);
    }

    if (key.equalsIgnoreCase ("bpm"))
        return std::make_unique<SearchBpmRange> (value);

    if (key.equalsIgnoreCase ("tag"))
        return std::make_unique<SearchTagPreloadStrategy> (tagManager, value);

    // Keeps the low 32 bits of the number: 4294967297 gives the mask 1, and -1 sets all 32 bits.
    if (key.equalsIgnoreCase ("flags"))
        return std::make_unique<SearchFlags> (
            (juce::int32) (juce::uint32) (juce::uint64)readLeadingInteger (value, false));

    if (key.equalsIgnoreCase ("recent"))
    {
        // Limited while still 64 bits wide, since narrowing a larger value to int would change it.
        // A text without digits reads as 0 and becomes one day.
        const auto days = juce::jlimit ((juce::int64)1, (juce::int64)std::numeric_limits<int>::max(),
                                        readLeadingInteger (value, false));
        return std::make_unique<SearchRecent> ((int)days);
    }

    if (key.equalsIgnoreCase ("downloaded"))
        return std::make_unique<SearchDownloadStatus> (downloadStateFor (value));

    if (key.equalsIgnoreCase ("online"))
        return std::make_unique<SearchContentRootOnline> (value == "yes");

    if (key.equalsIgnoreCase ("exacttag"))
        return std::make_unique<SearchExactTagPreloadStrategy> (tagManager, database, value, cancelContext);

    if (key.equalsIgnoreCase ("multipletags"))
        return std::make_unique<SearchMultipleTagsOfType> (tagManager, value);

    if (key.equalsIgnoreCase ("release"))
    {
        if (productDatabase != nullptr)
            return std::make_unique<SearchReleaseDate> (value, *productDatabase);

        SV_LOG_EVENT ({}, Criticality::error,
                      "release date used in a search but no product database is available")
            .post();
        // ...and then read like any unlisted key, below.
    }
    else if (key.equalsIgnoreCase ("extension"))
    {
        usesFileNames = true;
        return std::make_unique<SearchExtensionMatches> (value);
    }
    else if (key.equalsIgnoreCase ("all"))
    {
        return std::make_unique<MatchesEverything> (value.equalsIgnoreCase ("yes"));
    }

    // The whole token is searched for, key and colon included, so "foo:bar" looks for names
    // containing "foo:bar".
    usesFileNames = true;
    return std::make_unique<SearchFilenameContains> (token);
}

/*
 * Compiles one pattern with PCRE2 and tests UTF-8 texts against it under limits on steps, depth
 * and heap. compile() builds the pattern with its match context, then a scratch block sized for
 * that pattern; matches() reads the first two and borrows the scratch block when it is free.
 * compile() replaces all of them without taking scratchLock, so it has to finish before other
 * threads call matches().
 */
#include "sv_safe_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

//==============================================================================
struct SafeRegex::Code
{
    // PCRE2's free functions accept null, so a Code whose match context could not be created still
    // releases its pattern.
    ~Code()
    {
        pcre2_match_context_free (matchContext);
        pcre2_code_free (pattern);
    }

    pcre2_code* pattern = nullptr;
    pcre2_match_context* matchContext = nullptr; // read only once built, so threads may share it
};

struct SafeRegex::MatchData
{
    explicit MatchData (const pcre2_code* pattern)
        : data (pcre2_match_data_create_from_pattern (pattern, nullptr))
    {
    }

    ~MatchData() { pcre2_match_data_free (data); }

    pcre2_match_data* data;

    JUCE_DECLARE_NON_COPYABLE (MatchData)
};

//==============================================================================
SafeRegex::SafeRegex() = default;

SafeRegex::~SafeRegex()
{
    // The scratch space was made for the pattern; release it first.
    scratch.reset();
}

juce::Result SafeRegex::compile (const juce::String& pattern, bool ignoreCase, Syntax syntax)
{
    // The old pattern goes first, so every failure return below leaves the object matching
    // nothing.
    scratch.reset();
    code.reset();

    const auto utf8 = pattern.toUTF8();
    // Counted in bytes, not characters: 600 two-byte letters make 1200 bytes and are refused as a
    // regular expression, but accepted as literal text.
    const auto numBytes = std::strlen (utf8.getAddress());

    const bool literal = (syntax == Syntax::literalText);

    // A literal text costs no backtracking, so only regular expressions are capped.
    if (!literal && numBytes > (size_t)maxPatternLength)
        return juce::Result::fail ("regular expression too long");

    auto* compileContext = pcre2_compile_context_create (nullptr);

    if (compileContext == nullptr)
        return juce::Result::fail ("out of memory");

    if (!literal)
        pcre2_set_max_pattern_length (compileContext, (PCRE2_SIZE)maxPatternLength);

    // Groups nested deeper than this make pcre2_compile() fail, which is returned as a refusal
    // below.
    pcre2_set_parens_nest_limit (compileContext, 64);

    // The JavaScript flavour: \u escapes, an unset back reference matches the empty text, and
    // $ matches only at the very end.
    juce::uint32 options = literal ? (PCRE2_UTF | PCRE2_LITERAL)
                                   : (PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                                      PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C);

    if (ignoreCase)
        options |= PCRE2_CASELESS;

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    auto* compiled = pcre2_compile ((PCRE2_SPTR)utf8.getAddress(), (PCRE2_SIZE)numBytes, options, &errorCode,
                                    &errorOffset, compileContext);
    // The compiled pattern does not need this context, and freeing it here covers both the failure
    // and the success path.
    pcre2_compile_context_free (compileContext);

    if (compiled == nullptr)
    {
        PCRE2_UCHAR message[256] = {};
        pcre2_get_error_message (errorCode, message, sizeof (message));
        return juce::Result::fail (juce::String::fromUTF8 ((const char*)message) + " at offset " +
                                   juce::String ((juce::int64)errorOffset));
    }

    // From here the Code owns the pattern, so the early return below frees it.
    auto newCode = std::make_unique<Code>();
    newCode->pattern = compiled;
    newCode->matchContext = pcre2_match_context_create (nullptr);

    if (newCode->matchContext == nullptr)
        return juce::Result::fail ("out of memory");

    pcre2_set_match_limit (newCode->matchContext, matchLimit);
    pcre2_set_depth_limit (newCode->matchContext, depthLimit);
    pcre2_set_heap_limit (newCode->matchContext, heapLimitKb);

    // Stored only once complete; the scratch block is made from code because newCode is empty
    // after the move.
    code = std::move (newCode);
    scratch = std::make_unique<MatchData> (code->pattern);
    return juce::Result::ok();
}

bool SafeRegex::matches (const juce::String& text, Anchoring anchoring) const
{
    if (code == nullptr)
        return false;

    const auto utf8 = text.toUTF8();
    const auto numBytes = std::strlen (utf8.getAddress());
    // With both flags a match must start at the first byte and end at the last: "a|ab" accepts
    // "ab" by backtracking to its second alternative, while "ab" rejects "xab".
    const juce::uint32 options =
        anchoring == Anchoring::wholeText ? (PCRE2_ANCHORED | PCRE2_ENDANCHORED) : 0u;

    auto run = [&] (pcre2_match_data* data)
    {
        if (data == nullptr)
            return false;

        // Every negative answer (no match, a limit reached, bad input) is no match.
        return pcre2_match (code->pattern, (PCRE2_SPTR)utf8.getAddress(), (PCRE2_SIZE)numBytes, 0, options,
                            data, code->matchContext) > 0;
    };

    // Never waits: the thread that gets the lock holds it until its match returns, and any other
    // falls through to a block of its own.
    std::unique_lock<std::mutex> lock (scratchLock, std::try_to_lock);

    if (lock.owns_lock() && scratch != nullptr)
        return run (scratch->data);

    MatchData own (code->pattern);
    return run (own.data);
}

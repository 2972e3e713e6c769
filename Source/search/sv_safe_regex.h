#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

//==============================================================================
/**
    A regular expression from outside input (the search box, internal addresses, the local API),
    compiled once and matched against many texts with bounded work.

    Patterns use ECMAScript-like syntax (PCRE2 with JavaScript's escapes and unset back references)
    over UTF-8. A pattern longer than maxPatternLength bytes is refused at compile, so a hostile
    text cannot make compiling expensive; a match that runs into the engine's match or depth limit
    answers false (no match) instead of running on.

    One object may be matched from several threads at once: the compiled pattern is shared and
    each match uses its own scratch space.
*/
class SafeRegex
{
public:
    /** How much of the text has to match. */
    enum class Anchoring
    {
        wholeText, // the pattern must match the text from its first to its last character
        anywhere   // the pattern may match any part of the text
    };

    /** How the pattern is read. */
    enum class Syntax
    {
        regularExpression, // ECMAScript-like syntax, capped at maxPatternLength
        literalText        // every character stands for itself (for case-insensitive text
                           // tests that fold case the same way whatever the process locale)
    };

    /** The longest regular expression, in UTF-8 bytes, that compile() accepts. */
    static constexpr int maxPatternLength = 1000;

    /** Backtracking steps allowed for one match. */
    static constexpr juce::uint32 matchLimit = 200000;

    /** Nesting of backtracking allowed for one match. */
    static constexpr juce::uint32 depthLimit = 2000;

    /** Memory in kilobytes the engine may take for one match. */
    static constexpr juce::uint32 heapLimitKb = 8192;

    /** An object that matches nothing until compile() succeeds. */
    SafeRegex();
    ~SafeRegex();

    /** Compiles a pattern, replacing any earlier one.

        @param pattern      the expression; a regular expression is refused when longer than
                            maxPatternLength bytes of UTF-8 or not valid
        @param ignoreCase   true for caseless matching (Unicode simple case folding, independent
                            of the locale)
        @param syntax       how the pattern is read
        @returns            ok, or the reason the pattern was refused (the object then matches
                            nothing)
    */
    juce::Result compile (const juce::String& pattern, bool ignoreCase,
                          Syntax syntax = Syntax::regularExpression);

    /** True once a pattern compiled. */
    bool isValid() const noexcept { return code != nullptr; }

    /** Whether the text matches the compiled pattern. False when nothing compiled, and when the
        engine gives up because a limit was reached (the caller cannot tell the two apart: a text
        that needs unbounded work counts as no match).
    */
    bool matches (const juce::String& text, Anchoring anchoring) const;

private:
    struct Code;
    struct MatchData;

    std::unique_ptr<Code> code;

    // A scratch space kept for the common case of one thread matching; a thread that finds it in
    // use makes its own for that call.
    mutable std::mutex scratchLock;
    std::unique_ptr<MatchData> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeRegex)
};

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

//==============================================================================
/**
    A text prepared once for many comparisons in juce's natural order, case ignored: compare()
    of two keys has the sign of a.compareNatural (b, false) for the texts they were made from.

    juce::String::compareNatural() decodes the UTF-8 and asks the C library for the class and
    the upper case of each character again in every comparison; a sort of 100,000 titles makes
    millions of them. A key holds each character already decoded, with its upper case and the
    classes the comparison asks for, so that comparing reads two plain arrays.

    The classes come from the same character functions compareNatural() calls, so the answers
    follow the current C locale as its do; keys made under one locale must not be compared with
    keys made under another. Make the keys of one sort with one NaturalOrderKey::Maker.

    A text that is not valid UTF-8 keeps to compareNatural() itself: there its whitespace
    skipping and its reading of characters can step differently through a broken sequence.
*/
class NaturalOrderKey
{
public:
    /** The key of the empty text. */
    NaturalOrderKey();

    /** Negative, 0 or positive as a sorts before, equal to or after b: the sign of
        juce::String::compareNatural (other, false), though not always the same magnitude.
    */
    static int compare (const NaturalOrderKey& a, const NaturalOrderKey& b) noexcept;

    /** One character: as written, upper-cased and its classes, in eight bytes so that a sort
        reads few cache lines. A valid UTF-8 text has no code point above 0x10ffff, so the
        classes fit in the bits above the written character. The last one is the terminating
        zero, which is neither whitespace nor a digit, as for the text's own terminator.
    */
    struct Character
    {
        static constexpr std::uint32_t whitespace = 1u << 29, digit = 1u << 30,
                                       upperIsLetterOrDigit = 1u << 31, rawMask = (1u << 29) - 1;

        std::uint32_t rawAndFlags;
        juce::juce_wchar upper;

        juce::juce_wchar raw() const noexcept { return (juce::juce_wchar) (rawAndFlags & rawMask); }
        bool is (std::uint32_t flag) const noexcept { return (rawAndFlags & flag) != 0; }
    };

    //==============================================================================
    /** Makes keys. It holds the answers of the character functions for each ASCII character,
        taken from a table its thread keeps and makes again when setlocale() names another
        LC_CTYPE (a locale set with uselocale() goes unnoticed). One maker serves all the keys
        of one sort, and the keys do not refer to it.
    */
    class Maker
    {
    public:
        Maker();

        /** The key of the text; it keeps the text too (a shared copy), for comparisons with a
            text that is not valid UTF-8.
        */
        NaturalOrderKey makeKey (const juce::String& text) const;

        /** The beginning of the natural order of a text, as 48 bytes in six words (the first
            byte highest in the first word), that the order never contradicts: when the leads of
            two texts differ, the text with the lower lead sorts first; equal leads tell
            nothing. It holds the characters up to the first number and that number, or as many
            as fit. False for a text that is not valid UTF-8 or holds digits beyond ASCII.
        */
        static constexpr size_t leadBytes = 48;
        using Lead = std::array<std::uint64_t, leadBytes / 8>;
        bool getLead (const juce::String& text, Lead& lead) const;

    private:
        std::array<Character, 128> ascii{};
    };

private:
    static int compareDigitsRight (const Character* a, const Character* b) noexcept;
    static int compareDigitsLeft (const Character* a, const Character* b) noexcept;

    juce::String text;
    bool prepared = true; // false for a text that is not valid UTF-8: compared as text
    std::vector<Character> characters;
};

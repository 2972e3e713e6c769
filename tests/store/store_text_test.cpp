// Server markup made plain: the character reference decoder (names, numbers, and what it must
// refuse to decode) and the tag stripping built on it.

#include <foundation/sv_html_character_references.h>
#include <store/sv_store_text.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace storetexttest
{
/** Decodes into a separate buffer as large as the source, and in place; both must agree. */
std::string decode (const std::string& source)
{
    std::string separate (source.size() + 1, '\x7f');
    const auto written = decodeCharacterReferences (separate.data(), source.c_str());
    EXPECT_EQ (separate[written], '\0') << source;

    std::string inPlace = source;
    const auto writtenInPlace = decodeCharacterReferences (inPlace.data(), nullptr);

    const auto result = separate.substr (0, written);
    EXPECT_EQ (inPlace.substr (0, writtenInPlace), result) << "in place: " << source;
    return result;
}
} // namespace storetexttest

using storetexttest::decode;

//==============================================================================
TEST (CharacterReferences, DecodeNamesAndNumbersAndLeaveWhatTheyCannotDecode)
{
    const struct
    {
        const char* source;
        std::string expected;
    } cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;b&gt;", "<b>"},
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#x20AC;", "\xE2\x82\xAC"},       // three bytes
        {"&#233;", "\xC3\xA9"},             // two bytes
        {"&#x1F600;", "\xF0\x9F\x98\x80"},  // four bytes
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"}, // the last code point
        {"&# 65;&#+65;", "AA"},             // the usual conversion: leading blank, sign
        {"&apos;", "'"},
        {"&lang;&rang;", "\xE3\x80\x88\xE3\x80\x89"}, // U+3008 and U+3009
        {"&AElig;&zwnj;", "\xC3\x86\xE2\x80\x8C"},    // the table's first and last names
        {"&notin;&not;", "\xE2\x88\x89\xC2\xAC"},     // a name that begins another
        {"&sup2;&sup;", "\xC2\xB2\xE2\x8A\x83"},
        {"&#x110000;", "&#x110000;"}, // beyond Unicode
        {"&#-1;", "&#-1;"},
        {"&#12a;", "&#12a;"}, // the number must end at the ";"
        {"&#65 ;", "&#65 ;"},
        {"&nosuchname;", "&nosuchname;"},
        {"&AMP;", "&AMP;"},   // names are case-sensitive
        {"&ampx;", "&ampx;"}, // the name must be followed by its ";"
        {"& amp;", "& amp;"},
        {"fish & chips", "fish & chips"}, // no later ";"
        {"a && b &amp;", "a && b &"},
        {"&&amp;;", "&&;"},
        {"&#65;&", "A&"},
        {"", ""},
        {"plain text", "plain text"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (decode (c.source), c.expected) << c.source;
}

TEST (CharacterReferences, ANumberWithoutDigitsIsAZeroByte)
{
    for (const char* source : {"&#;", "&#x;"})
    {
        char buffer[8];
        const auto written = decodeCharacterReferences (buffer, source);
        ASSERT_EQ (written, 1u) << source;
        EXPECT_EQ (buffer[0], '\0') << source;
    }

    EXPECT_EQ (decode ("&#-;"), "&#-;") << "a sign alone is no number";
}

TEST (CharacterReferences, NumbersTooLargeForAnyWordAreRefusedRatherThanWrapped)
{
    // 2^32 + 65 and 2^64 + 65 would become "A" if the value were narrowed to 32 or 64 bits.
    for (const char* source : {"&#4294967361;", "&#x100000041;", "&#18446744073709551681;",
                               "&#x10000000000000041;", "&#99999999999999999999999999;", "&#-4294967231;"})
        EXPECT_EQ (decode (source), source);
}

TEST (CharacterReferences, SurrogatesAreRefusedSoTheOutputStaysValidUtf8)
{
    for (const char* source : {"&#xD800;", "&#xDBFF;", "&#xdc00;", "&#57343;"})
        EXPECT_EQ (decode (source), source);

    EXPECT_EQ (decode ("&#xD7FF;&#xE000;"), "\xED\x9F\xBF\xEE\x80\x80") << "the neighbours decode";
}

TEST (CharacterReferences, EveryNameOfTheTableIsFoundAndTheTableIsSorted)
{
    std::size_t count = 0;
    const auto* table = getNamedCharacterReferences (count);
    ASSERT_EQ (count, 253u);

    for (std::size_t i = 0; i < count; ++i)
    {
        const std::string name = table[i].name;
        ASSERT_FALSE (name.empty());
        EXPECT_EQ (name.back(), ';') << name;

        if (i > 0)
        {
            EXPECT_LT (std::strcmp (table[i - 1].name, table[i].name), 0) << name;
        }

        // Decoded through the bisection, each name gives its code point's UTF-8.
        const auto expected = juce::String::charToString ((juce::juce_wchar)table[i].codePoint).toStdString();
        EXPECT_EQ (decode ("&" + name), expected) << name;
    }
}

//==============================================================================
TEST (StripMarkup, RemovesTagsDecodesReferencesAndTrims)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<p>Deep <b>house</b> drums</p>", "Deep house drums"},
        {"a > b <i>c</i>", "a > b c"},                           // a ">" before the first tag stays
        {"one <b>two</b> three < four", "one two three < four"}, // a "<" without ">" ends it
        {"<<b>>x", ">x"},                                        // from the first "<" to the first ">"
        {"<a href=\"x\">link</a>", "link"},
        {"Caf&eacute; &amp; bar", "Caf\xC3\xA9 & bar"},
        {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"}, // tags written as references stay text
        {"&#65;&#x42; &nosuch; &#x110000;", "AB &nosuch; &#x110000;"},
        {"  <br/>\n spaced out \t<br/> ", "spaced out"},
        {"x&#;y", "xy"}, // a zero character is dropped
        {"", ""},
        {"<>", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (stripMarkup (juce::String::fromUTF8 (c.text)), juce::String::fromUTF8 (c.expected))
            << c.text;
}

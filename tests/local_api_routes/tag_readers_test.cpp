// The readers of what the tag, status and trigger routes are sent, and the addresses the trigger
// routes build, as pure functions over texts.

#include <local_api_routes/sv_tag_readers.h>

#include <network/sv_url.h>

#include <gtest/gtest.h>

namespace tagreaderstest
{
using namespace TagReaders;

// Pins down a second decoding pass: the server has already decoded the value once, so what still
// looks like an escape here was escaped twice by the sender, while a "+" arrives untouched and
// becomes a blank.
TEST (TagReadersTest, AQueryValueIsDecodedOnceMoreWithPlusAsABlankAndMalformedBytesReplaced)
{
    struct Case
    {
        const char* value; // as the server handed it on, decoded once already
        const char* decoded;
    };

    // An escape without two hex digits stays as literal text. In "%252B" the "%25" yields "%", and
    // the "2B" after it is not read again, so "%2B" comes out. Bytes that form no valid UTF-8 are
    // replaced one by one: "%E2%82" gives two U+FFFD, not one.
    const Case cases[] = {
        {"drum", "drum"},
        {"kick+drum", "kick drum"},
        {"kick%20drum", "kick drum"},
        {"%2B", "+"},
        {"%252B", "%2B"}, // one decoding only
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz", "%zz"},
        {"%C3%A9", "\xc3\xa9"},
        {"%FF", "\xef\xbf\xbd"},                // a byte that begins no UTF-8 sequence
        {"%E2%82", "\xef\xbf\xbd\xef\xbf\xbd"}, // a sequence cut short
        {"%C0%AF", "\xef\xbf\xbd\xef\xbf\xbd"}, // an overlong "/"
        {"", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Both sides go through fromUTF8 because the expected texts hold raw UTF-8 bytes, which
        // juce::String's plain char constructor does not take as UTF-8.
        EXPECT_EQ (decodeQueryComponent (juce::String::fromUTF8 (c.value)),
                   juce::String::fromUTF8 (c.decoded));
    }

    // The comparison ignores case and comes after the decoding: "%65" is "e", so "tru%65" counts
    // as true. "true+" becomes "true" with a trailing blank, which is not trimmed away, so it is
    // false.
    EXPECT_TRUE (isTrueAfterDecoding ("tRuE"));
    EXPECT_TRUE (isTrueAfterDecoding ("tru%65"));
    EXPECT_FALSE (isTrueAfterDecoding ("true+"));
    EXPECT_FALSE (isTrueAfterDecoding (""));
}

TEST (TagReadersTest, ATagWildcardIsAUuidOnlyWhenItIsWhollyOneInEitherForm)
{
    const juce::Uuid tag ("4eb5d41e-dcc0-438c-ba7c-159d5916cbdf");

    struct Case
    {
        juce::String wildcard;
        juce::Uuid expected;
    };

    // Length and dash count alone do not decide: the row ending in "-" has 36 characters and four
    // dashes, but in the wrong places. juce::Uuid's own parsing skips characters that are not hex
    // digits, so it would read the braced and the blank-separated rows as the tag; the reader has
    // to refuse them first.
    const Case cases[] = {
        {"4eb5d41e-dcc0-438c-ba7c-159d5916cbdf", tag},
        {"4EB5D41E-DCC0-438C-BA7C-159D5916CBDF", tag},
        {"4eb5d41edcc0438cba7c159d5916cbdf", tag},
        {"", {}},
        {"00000000-0000-0000-0000-000000000000", juce::Uuid::null()},
        {"{4eb5d41e-dcc0-438c-ba7c-159d5916cbdf}", juce::Uuid::null()},
        {"4eb5d41e-dcc0-438c-ba7c-159d5916cbd", juce::Uuid::null()},
        {"4eb5d41e-dcc0-438c-ba7c-159d5916cbdfa", juce::Uuid::null()},
        {"4eb5d41edcc0-438c-ba7c-159d5916cbdf-", juce::Uuid::null()},
        {"4eb5d41e dcc0 438c ba7c 159d5916cbdf", juce::Uuid::null()},
        {"xeb5d41edcc0438cba7c159d5916cbdf", juce::Uuid::null()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wildcard);
        // A default-constructed juce::Uuid is a random one, so the {} in the row with the empty
        // wildcard cannot serve as its expected value; null is put in its place here.
        EXPECT_EQ (tagUuidFromWildcard (c.wildcard), c.wildcard.isEmpty() ? juce::Uuid::null() : c.expected);
    }
}

TEST (TagReadersTest, OnlyAPathBeginningWithASlashIsAbsolute)
{
    // Just the first character counts: "//x" and "/../x" pass without being normalised, and a
    // leading blank, a "~" or a drive letter fails.
    for (const char* path : {"/", "/home/a", "//x", "/../x"})
        EXPECT_TRUE (isAbsolutePathText (path)) << path;

    for (const char* path : {"", "home/a", "./a", "~/a", "C:\\Samples", "\\\\server\\share", " /a"})
        EXPECT_FALSE (isAbsolutePathText (path)) << path;
}

TEST (TagReadersTest, TheSearchAddressPutsTheTextFirstAndDecodesBackToWhatItWasGiven)
{
    struct Case
    {
        juce::String text;
        juce::StringArray tags;
        juce::String address;
    };

    // An empty text adds no parameter, yet an empty tag still adds "tag=". The percent sign is
    // escaped as well, so "%2B+" travels as "%252B%2B" and one decoding restores it.
    const Case cases[] = {
        {"bass", {}, "sonivault://search?text=bass"},
        {{}, {"a", "b"}, "sonivault://search?tag=a&tag=b"},
        {"kick drum", {"t1"}, "sonivault://search?text=kick%20drum&tag=t1"},
        // Values that would end a value or add parameters of their own stay inside theirs.
        {"a&tag=evil", {"x=1&text=y"}, "sonivault://search?text=a%26tag%3Devil&tag=x%3D1%26text%3Dy"},
        {"#frag?q", {"%2B+"}, "sonivault://search?text=%23frag%3Fq&tag=%252B%2B"},
        {{}, {""}, "sonivault://search?tag="},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        const auto address = searchAddress (c.text, c.tags);
        EXPECT_EQ (address, c.address);

        // Decoded once, as the navigation reads it, the address gives the values back.
        const SvURL url (address);
        juce::StringArray expectedNames, expectedValues;

        // Mirrors the address: names and values are parallel lists, so an empty text must be
        // missing from both.
        if (c.text.isNotEmpty())
        {
            expectedNames.add ("text");
            expectedValues.add (c.text);
        }

        for (const auto& tag : c.tags)
        {
            expectedNames.add ("tag");
            expectedValues.add (tag);
        }

        EXPECT_EQ (url.toString (false), "sonivault://search");
        EXPECT_EQ (url.getParameterNames(), expectedNames);
        EXPECT_EQ (url.getParameterValues(), expectedValues);
    }

    // Every byte of a text survives the trip, whatever it is.
    juce::String everyCharacter;

    // Starts at 1 because a null character would end the string. Going up to 0x2FF covers the
    // ASCII separators and characters that take two bytes in UTF-8.
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
        everyCharacter += juce::String::charToString (c);

    const SvURL url (searchAddress (everyCharacter, {everyCharacter}));
    juce::StringArray twice;
    twice.add (everyCharacter);
    twice.add (everyCharacter);
    EXPECT_EQ (url.getParameterValues(), twice);
}

TEST (TagReadersTest, TheLibraryAddressKeepsTheUuidTextOnePathPieceWithoutAQuery)
{
    EXPECT_EQ (libraryAddress (""), "sonivault://library");
    EXPECT_EQ (libraryAddress ("4eb5d41e-dcc0-438c-ba7c-159d5916cbdf"),
               "sonivault://library/4eb5d41e-dcc0-438c-ba7c-159d5916cbdf");

    // Each value tries to leave its path piece. The check looks behind the prefix, whose own
    // slashes would otherwise match; "x?text=1", for instance, has to arrive as "x%3Ftext%3D1".
    for (const char* hostile : {"x/../../page/label/1", "x?text=1", "x#y", "a b", "x&y=z"})
    {
        SCOPED_TRACE (hostile);
        const auto address = libraryAddress (hostile);
        EXPECT_FALSE (
            address.fromFirstOccurrenceOf ("sonivault://library/", false, false).containsAnyOf ("/?#& "));

        const SvURL url (address);
        EXPECT_TRUE (url.getParameterNames().isEmpty());
        EXPECT_EQ (url.getDomain(), "library");
    }
}
} // namespace tagreaderstest

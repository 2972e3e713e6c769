// The readers of what a client sends to the collection and product routes: each a table of the
// texts a client may send, hostile ones included.

#include <local_api_routes/sv_product_readers.h>

#include <gtest/gtest.h>

using namespace ProductReaders;

TEST (ProductReaders, productIdsAreDigitsOnlyAndNeverOverflow)
{
    const struct
    {
        const char* text;
        std::optional<int> id;
    } cases[] = {
        {"1", 1},
        {"101", 101},
        {"007", 7},
        {"", 0},
        {"999999999", 999999999},
        {"1234567890", std::nullopt}, // ten digits could overflow an int32
        {"4294967297", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"12a", std::nullopt},
        {"abc", std::nullopt},
        {" 12", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // an Arabic-Indic digit is no decimal digit here
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (readProductId (juce::String::fromUTF8 (c.text)), c.id);
    }
}

TEST (ProductReaders, uuidTextsNeedThirtyTwoDigitsAndHyphensOnlyInTheirPlaces)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789ABCDEF0123456789ABCDEF", true},
        {"01234567-89ab-cdef-0123-456789abcdef", true},
        {"{01234567-89ab-cdef-0123-456789abcdef}", false},
        {"0123456-789ab-cdef-0123-456789abcdef", false}, // hyphen at position 7
        {"01234567-89abcdef0123456789abcdef", false},    // one hyphen
        {"01234567-89ab-cdef-0123456789abcdef", false},  // three hyphens
        {"0123456789abcdef0123456789abcdeg", false},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"01234567-89ab-cdef-0123-456789abcdeZ", false},
        {"", false},
        {"../../etc/passwd", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (isUuidText (c.text), c.valid);
    }
}

TEST (ProductReaders, itemUuidsReadAsJuceDoesButNeverTheNullUuid)
{
    const juce::Uuid expected ("01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ (readItemUuid ("01234567-89ab-cdef-0123-456789abcdef"), expected);
    EXPECT_EQ (readItemUuid ("0123456789abcdef0123456789abcdef"), expected);
    EXPECT_EQ (readItemUuid ("{01234567-89ab-cdef-0123-456789abcdef}"), expected);
    EXPECT_EQ (readItemUuid (""), std::nullopt);
    EXPECT_EQ (readItemUuid ("00000000-0000-0000-0000-000000000000"), std::nullopt);
    EXPECT_EQ (readItemUuid ("-{}-."), std::nullopt);
}

TEST (ProductReaders, yesNoWordsContentTypesAndAudioNames)
{
    for (auto word : {"true", "TRUE", "True"})
        EXPECT_TRUE (isTrueWord (word)) << word;

    for (auto word : {"", "false", "1", "yes", "true "})
        EXPECT_FALSE (isTrueWord (word)) << word;

    const juce::StringArray types{"Loops", "One Shots"};
    EXPECT_TRUE (matchesContentType (types, ""));
    EXPECT_TRUE (matchesContentType (types, "One Shots"));
    EXPECT_FALSE (matchesContentType (types, "one shots"));
    EXPECT_FALSE (matchesContentType (types, "One"));
    EXPECT_FALSE (matchesContentType ({}, "Loops"));

    for (auto name : {"kick.wav", "KICK.WAV", "a.b.aiff", "loop.rx2", "wav", "x.Flac"})
        EXPECT_TRUE (hasAudioExtension (name)) << name;

    for (auto name : {"kick.wav.txt", "readme", "preset.fxp", "", "kick."})
        EXPECT_FALSE (hasAudioExtension (name)) << name;
}

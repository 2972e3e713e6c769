#include "sv_natural_order_key.h"

#include <clocale>
#include <string>
#include <string_view>

NaturalOrderKey::NaturalOrderKey() : characters (1, Character{0, 0}) {}

//==============================================================================
static NaturalOrderKey::Character naturalOrderCharacter (juce::juce_wchar c) noexcept
{
    using Character = NaturalOrderKey::Character;
    const auto upper = juce::CharacterFunctions::toUpperCase (c);
    auto word = (std::uint32_t)c;

    if (juce::CharacterFunctions::isWhitespace (c))
        word |= Character::whitespace;

    if (juce::CharacterFunctions::isDigit (c))
        word |= Character::digit;

    if (juce::CharacterFunctions::isLetterOrDigit (upper))
        word |= Character::upperIsLetterOrDigit;

    return {word, upper};
}

NaturalOrderKey::Maker::Maker()
{
    // A tree refresh makes a maker per open folder, a thousand or more: each thread keeps one
    // table and makes it again only when the character locale (as setlocale names it) has
    // changed since.
    struct Table
    {
        std::string locale;
        std::array<Character, 128> characters{};
        bool made = false;
    };

    thread_local Table table;
    const auto* locale = std::setlocale (LC_CTYPE, nullptr);
    const std::string_view localeName (locale != nullptr ? locale : "");

    if (!table.made || table.locale != localeName)
    {
        for (size_t c = 0; c < table.characters.size(); ++c)
            table.characters[c] = naturalOrderCharacter ((juce::juce_wchar)c);

        table.locale = std::string (localeName);
        table.made = true;
    }

    ascii = table.characters;
}

NaturalOrderKey NaturalOrderKey::Maker::makeKey (const juce::String& text) const
{
    NaturalOrderKey key;
    key.text = text;
    const auto numBytes = text.getNumBytesAsUTF8();

    if (!juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int)numBytes))
    {
        key.prepared = false;
        return key;
    }

    key.characters.clear();
    key.characters.reserve (numBytes + 1);

    for (auto p = text.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();
        key.characters.push_back (c >= 0 && c < (juce::juce_wchar)ascii.size() ? ascii[(size_t)c]
                                                                               : naturalOrderCharacter (c));

        if (c == 0)
            break;
    }

    return key;
}

//==============================================================================
// The steps below are those of juce's naturalStringCompare() (juce_String.cpp, case ignored),
// with each character's classes read from the key instead of asked for again.
int NaturalOrderKey::compareDigitsRight (const Character* a, const Character* b) noexcept
{
    for (int bias = 0;; ++a, ++b)
    {
        const bool isDigitA = a->is (Character::digit);
        const bool isDigitB = b->is (Character::digit);

        if (!(isDigitA || isDigitB))
            return bias;

        if (!isDigitA)
            return -1;

        if (!isDigitB)
            return 1;

        if (a->raw() != b->raw() && bias == 0)
            bias = a->raw() < b->raw() ? -1 : 1;
    }
}

int NaturalOrderKey::compareDigitsLeft (const Character* a, const Character* b) noexcept
{
    for (;; ++a, ++b)
    {
        const bool isDigitA = a->is (Character::digit);
        const bool isDigitB = b->is (Character::digit);

        if (!(isDigitA || isDigitB))
            return 0;

        if (!isDigitA)
            return -1;

        if (!isDigitB)
            return 1;

        if (a->raw() < b->raw())
            return -1;

        if (a->raw() > b->raw())
            return 1;
    }
}

int NaturalOrderKey::compare (const NaturalOrderKey& keyA, const NaturalOrderKey& keyB) noexcept
{
    if (!keyA.prepared || !keyB.prepared)
        return keyA.text.compareNatural (keyB.text, false);

    const auto* a = keyA.characters.data();
    const auto* b = keyB.characters.data();

    // The loop's own digit test reads the byte, so only '0' to '9' start a number there; the
    // number's comparison then asks the wide character function, as compareNatural() does.
    const auto isAsciiDigit = [] (const Character* c) { return c->raw() >= '0' && c->raw() <= '9'; };

    for (bool firstLoop = true;; firstLoop = false)
    {
        const bool hasSpaceA = a->is (Character::whitespace);
        const bool hasSpaceB = b->is (Character::whitespace);

        if (!firstLoop && (hasSpaceA != hasSpaceB))
        {
            if (a->raw() == 0)
                return -1;

            if (b->raw() == 0)
                return 1;

            return hasSpaceB ? 1 : -1;
        }

        while (a->is (Character::whitespace))
            ++a;

        while (b->is (Character::whitespace))
            ++b;

        if (isAsciiDigit (a) && isAsciiDigit (b))
        {
            const auto result =
                (a->raw() == '0' || b->raw() == '0') ? compareDigitsLeft (a, b) : compareDigitsRight (a, b);

            if (result != 0)
                return result;
        }

        auto ca = a->raw(), cb = b->raw();
        bool alphaNumA = false, alphaNumB = false;

        if (ca != cb)
        {
            ca = a->upper;
            cb = b->upper;
            alphaNumA = a->is (Character::upperIsLetterOrDigit);
            alphaNumB = b->is (Character::upperIsLetterOrDigit);
        }

        ++a;
        ++b;

        if (ca == cb)
        {
            if (ca == 0)
                return 0;
        }
        else
        {
            if (alphaNumB && !alphaNumA)
                return -1;

            if (alphaNumA && !alphaNumB)
                return 1;

            return ca < cb ? -1 : 1;
        }
    }
}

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

bool NaturalOrderKey::Maker::getLead (const juce::String& text, Lead& lead) const
{
    lead = {};

    if (!juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int)text.getNumBytesAsUTF8()))
        return false;

    const auto characterOf = [this] (juce::juce_wchar c)
    { return c >= 0 && c < (juce::juce_wchar)ascii.size() ? ascii[(size_t)c] : naturalOrderCharacter (c); };

    const auto isAsciiDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    // The lead is a string of bytes, compared in order, that follows compare() step by step:
    // the end of the text (0) before whitespace (1), which stands for a whole run as compare()
    // skips runs, before any other character (three bytes from 2 up). compare() orders two
    // characters that differ when upper-cased by their being letters or digits and then their
    // upper case; a digit's upper case is itself and no other character upper-cases to one, so
    // every ASCII digit can stand as '0' there. A number is followed by its digits: after a
    // leading zero in the order of the digits, a shorter one first (as compare() does when
    // either side has one), otherwise longer numbers after shorter ones and then the digits.
    // The lead ends after a number, or where the longest step might not fit: both depend only
    // on what came before, so two leads that are equal so far end at the same place. A text
    // with digits beyond ASCII (which compare()'s numbers read as well) has no lead.
    constexpr size_t maxDigits = 10, longestStep = 3 + 2 + maxDigits;
    size_t used = 0;
    const auto put = [&] (std::uint8_t byte)
    {
        lead[used / 8] |= (std::uint64_t)byte << (8 * (7 - used % 8));
        ++used;
    };

    const auto putCharacter = [&] (const Character& c)
    {
        const auto upper =
            isAsciiDigit (c.raw()) ? (std::uint32_t)'0' : (std::uint32_t)c.upper & ((1u << 21) - 1);
        const auto figure = (c.is (Character::upperIsLetterOrDigit) ? (1u << 21) : 0u) | upper;
        put ((std::uint8_t) (2 + (figure >> 16)));
        put ((std::uint8_t) (figure >> 8));
        put ((std::uint8_t)figure);
    };

    auto p = text.getCharPointer();
    auto c = characterOf (p.getAndAdvance());

    // Leading whitespace is skipped on both sides.
    while (c.is (Character::whitespace))
        c = characterOf (p.getAndAdvance());

    for (bool firstLoop = true;; firstLoop = false)
    {
        if (c.raw() == 0)
            return true; // the end: 0, as the bytes not written

        if (c.is (Character::digit) && !isAsciiDigit (c.raw()))
            return false;

        if (used + longestStep > leadBytes)
            return true;

        if (!firstLoop && c.is (Character::whitespace))
        {
            put (1);

            while (c.is (Character::whitespace))
                c = characterOf (p.getAndAdvance());

            continue;
        }

        if (isAsciiDigit (c.raw()))
        {
            std::array<std::uint8_t, maxDigits> digits{};
            size_t length = 0;
            bool wideDigit = false;

            for (auto q = c; q.is (Character::digit); q = characterOf (p.getAndAdvance()))
            {
                wideDigit = wideDigit || !isAsciiDigit (q.raw());

                if (length < maxDigits)
                    digits[length] = (std::uint8_t) (q.raw() - '0');

                ++length;
            }

            if (wideDigit)
                return false;

            putCharacter (c);

            if (c.raw() == '0')
            {
                put (0);

                for (size_t i = 0; i < std::min (length, maxDigits); ++i)
                    put ((std::uint8_t) (1 + digits[i]));
            }
            else
            {
                put (1);
                put ((std::uint8_t)std::min (length, maxDigits + 1));

                if (length <= maxDigits)
                    for (size_t i = 0; i < length; ++i)
                        put ((std::uint8_t) (1 + digits[i]));
            }

            return true;
        }

        putCharacter (c);
        c = characterOf (p.getAndAdvance());
    }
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

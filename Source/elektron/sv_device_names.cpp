/*
 * Converts names between the instrument's single-byte text and Unicode. Both directions look
 * characters up in one pair of maps and then pass the byte through isDeviceNameCharacter(), so
 * whatever that refuses becomes "?" either way. The replacement "?" is itself a refused byte, so
 * converted text need not pass that test.
 */
#include "sv_device_names.h"

#include <array>

namespace elektron::midi_rpc
{
namespace
{
// Windows code page 1252 from 80 to 9F hex; its undefined positions are U+0007.
constexpr std::array<std::uint32_t, 32> windows1252High{
    0x20AC, 0x0007, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0007, 0x017D, 0x0007, 0x0007, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0007, 0x017E, 0x0178};

struct CharacterMaps
{
    CharacterMaps()
    {
        juce::Logger::writeToLog ("Building character encoding conversion maps");

        // Byte FF gets no entry. U+0007 comes from byte 07 and from the five holes, and in
        // toDevice the last one written, 9D hex, wins.
        for (int byte = 0; byte <= 254; ++byte)
        {
            const auto codePoint =
                byte >= 0x80 && byte <= 0x9f ? windows1252High[(size_t)(byte - 0x80)] : (std::uint32_t)byte;
            toUnicode[(std::uint8_t)byte] = codePoint;
            toDevice[codePoint] = (std::uint8_t)byte;
        }

        // Must follow the loop, which has mapped U+2013 to 96 hex and U+2014 to 97; these entries
        // replace both. toUnicode still reads those bytes as dashes, so the maps are not exact
        // mirrors.
        for (const std::uint32_t dash : {0x2012u, 0x2013u, 0x2014u, 0x2015u})
            toDevice[dash] = '-';

        toDevice[0x2053] = '~';
    }

    std::unordered_map<std::uint8_t, std::uint32_t> toUnicode;
    std::unordered_map<std::uint32_t, std::uint8_t> toDevice;
};

const CharacterMaps& maps()
{
    // C++ lets one thread build a local static while others wait, and nothing writes to it later,
    // so readers need no lock.
    static const CharacterMaps built;
    return built;
}
} // namespace

const std::unordered_map<std::uint8_t, std::uint32_t>& deviceToUnicodeMap()
{
    return maps().toUnicode;
}

const std::unordered_map<std::uint32_t, std::uint8_t>& unicodeToDeviceMap()
{
    return maps().toDevice;
}

bool isDeviceNameCharacter (std::uint8_t byte) noexcept
{
    if (byte >= 0x20 && byte <= 0x7e)
    {
        switch (byte)
        {
            case '"':
            case '*':
            case ':':
            case '<':
            case '>':
            case '?':
            case '\\':
            case '|':
                return false;
            default:
                return true;
        }
    }

    switch (byte)
    {
        case 0xc4:
        case 0xc5:
        case 0xc6:
        case 0xc7:
        case 0xd1:
        case 0xd6:
        case 0xd8:
        case 0xdc:
        case 0xdf:
        case 0xe4:
        case 0xe5:
        case 0xe6:
        case 0xe7:
        case 0xf1:
        case 0xf6:
        case 0xf8:
        case 0xfc:
            return true;
        default:
            return false;
    }
}

juce::String deviceNameToString (const std::string& deviceText)
{
    const auto& toUnicode = deviceToUnicodeMap();
    juce::String result;
    // The highest name character is U+00FC, so none takes more than two bytes in UTF-8.
    result.preallocateBytes (deviceText.size() * 2);

    for (const auto c : deviceText)
    {
        const auto byte = (std::uint8_t)c;
        // at() finds an entry for each byte: FF, the one without, is not a name character and has
        // become "?" by then.
        result += (juce::juce_wchar)toUnicode.at (isDeviceNameCharacter (byte) ? byte : (std::uint8_t)'?');
    }

    return result;
}

std::string stringToDeviceName (const juce::String& name)
{
    const auto& toDevice = unicodeToDeviceMap();
    std::string result;

    // Steps by whole characters, one byte for each: "A*B" with an en dash after the B becomes
    // "A?B-".
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto found = toDevice.find ((std::uint32_t)*p);
        const auto byte = found != toDevice.end() ? found->second : (std::uint8_t)'?';
        result += (char)(isDeviceNameCharacter (byte) ? byte : (std::uint8_t)'?');
    }

    return result;
}
} // namespace elektron::midi_rpc

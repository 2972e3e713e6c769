#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace elektron::midi_rpc
{
/** Names and paths on an instrument's drives are single-byte texts: ASCII and Latin-1, with the
    bytes 80 to 9F hex as in Windows code page 1252 (its five holes read as U+0007).

    Both maps are built together on first use (logged once) and never change afterwards.
*/
const std::unordered_map<std::uint8_t, std::uint32_t>& deviceToUnicodeMap();

/** The reverse map; the dashes U+2012 to U+2015 also give "-" and U+2053 gives "~". */
const std::unordered_map<std::uint32_t, std::uint8_t>& unicodeToDeviceMap();

/** True for the 104 bytes a device name may hold: 20 to 7E hex but " * : < > ? \ |, and the
    letters Ä Å Æ Ç Ñ Ö Ø Ü ß ä å æ ç ñ ö ø ü.
*/
bool isDeviceNameCharacter (std::uint8_t byte) noexcept;

/** One character per byte; a byte that is not a name character reads as "?". */
juce::String deviceNameToString (const std::string& deviceText);

/** The device text of a name: a character outside the map, or one that is not a name character,
    becomes "?".
*/
std::string stringToDeviceName (const juce::String& name);
} // namespace elektron::midi_rpc

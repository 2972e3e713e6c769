#pragma once

#include "zel_settings_keys.h"

#include <juce_core/juce_core.h>

namespace zel
{

//==============================================================================
/** The number of bytes of the installation key. */
constexpr int installationKeySize = 72;

/** The key a fresh installation uses: a fixed value that ships with the program, so anyone with
    the program can decipher a key1 stored under it. It guards against a casual look into the
    options file, not against an attacker; an installation that wants more sets its own key.
*/
juce::MemoryBlock getDefaultInstallationKey();

/** Returns the text form of a key for SettingsKeys::installation_key (standard Base64).
    The application's defaults code stores encodeInstallationKey (getDefaultInstallationKey()).
*/
juce::String encodeInstallationKey (const juce::MemoryBlock& key);

//==============================================================================
/** Enciphers a password for SettingsKeys::key1.

    The password's UTF-8 bytes, padded and enciphered with BlowFishExtended under the installation
    key, in the text form of juce::MemoryBlock::toBase64Encoding ("<byte count>.<characters>").
    The installation key is read from the application options on each call; when that setting is
    absent or is not the Base64 of exactly 72 bytes, the default key is used, so a fresh
    installation works before its defaults are written.

    Trap: reads zel::getAppOptions(), whose first call must come from the message thread at
    start-up; after that any thread may call this.
*/
juce::String encipherStoredPassword (const juce::String& password);

/** Returns the password enciphered by encipherStoredPassword(), or an empty text on any failure:
    an empty or damaged text, a byte count the characters cannot hold, a length that is not a
    multiple of 8, or a padding that does not check out. Never throws and never reports.

    A text enciphered under another installation key fails the padding check nearly always, but
    about two times in 256 it passes and gives a garbled password; the sign-in then fails at the
    server. Same trap as encipherStoredPassword() about the application options.
*/
juce::String decipherStoredPassword (const juce::String& storedText);

} // namespace zel

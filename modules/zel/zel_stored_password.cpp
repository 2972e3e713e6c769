#include "zel_stored_password.h"

#include "zel_app_options.h"
#include "zel_blowfish_extended.h"

#include <array>

namespace zel
{

namespace
{
// Shipped with the program and written to the options of a fresh installation; see
// getDefaultInstallationKey() for what it does and does not protect.
const juce::uint8 defaultInstallationKey[installationKeySize] = {
    0xcf, 0x85, 0x87, 0x34, 0x06, 0xfb, 0x5d, 0x59, 0x4e, 0x90, 0xce, 0x57, 0x27, 0xa3, 0xd3,
    0x74, 0x7a, 0x27, 0x92, 0x67, 0x85, 0xa8, 0xdb, 0xdd, 0xcf, 0x70, 0x17, 0x1d, 0xdf, 0x60,
    0x4a, 0x45, 0xe8, 0x1e, 0xd1, 0xc9, 0xf8, 0xe6, 0xd2, 0xd6, 0xcc, 0xd4, 0x4d, 0xf9, 0x79,
    0x39, 0xdd, 0x8c, 0xd8, 0x5d, 0xed, 0x40, 0xf6, 0xae, 0x82, 0xf0, 0xe3, 0xa8, 0xff, 0x9f,
    0x29, 0x0f, 0xf1, 0x51, 0xcc, 0xcb, 0x8e, 0x47, 0x53, 0xc5, 0x63, 0x11};

// One byte more than a key, so that a longer value shows up as too long instead of being cut.
using KeyBuffer = std::array<juce::uint8, (size_t)installationKeySize + 1>;

/** Builds the cipher from the installation setting, falling back to the default key. The
    decoded key lives in a fixed buffer that is wiped before returning.
*/
std::unique_ptr<BlowFishExtended> createInstallationCipher()
{
    const auto text = getAppOptions()->getValue (SettingsKeys::installation_key).toString();

    KeyBuffer key{};
    size_t keySize = 0;

    {
        // A stream over a fixed buffer never reallocates, so no copy of the key escapes.
        juce::MemoryOutputStream out (key.data(), key.size());

        if (juce::Base64::convertFromBase64 (out, text))
            keySize = out.getDataSize();
    }

    const auto isUsable = keySize == (size_t)installationKeySize;
    auto cipher = std::make_unique<BlowFishExtended> (isUsable ? key.data() : defaultInstallationKey,
                                                      installationKeySize);
    wipeBytes (key.data(), key.size());
    return cipher;
}

/** juce::MemoryBlock::fromBase64Encoding trusts the byte count in front of the dot: a
    negative or huge count from a damaged setting asks for gigabytes (std::bad_alloc). Accept
    only a plain decimal count that the characters after the dot can actually hold.
*/
bool hasPlausibleByteCount (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 9)
        return false;

    const auto countText = text.substring (0, dot);

    if (!countText.containsOnly ("0123456789"))
        return false;

    const auto numChars = (juce::int64) (text.length() - dot - 1);
    return countText.getLargeIntValue() * 8 <= numChars * 6;
}
} // namespace

//==============================================================================
juce::MemoryBlock getDefaultInstallationKey()
{
    return {defaultInstallationKey, sizeof (defaultInstallationKey)};
}

juce::String encodeInstallationKey (const juce::MemoryBlock& key)
{
    return juce::Base64::toBase64 (key.getData(), key.getSize());
}

//==============================================================================
juce::String encipherStoredPassword (const juce::String& password)
{
    const auto cipher = createInstallationCipher();
    return cipher->encipherText (password).toBase64Encoding();
}

juce::String decipherStoredPassword (const juce::String& storedText)
{
    try
    {
        if (!hasPlausibleByteCount (storedText))
            return {};

        juce::MemoryBlock data;

        if (!data.fromBase64Encoding (storedText))
            return {};

        const auto cipher = createInstallationCipher();
        juce::String password;

        if (cipher->decipherToText (data, password).failed())
            return {};

        return password;
    }
    catch (const std::exception&)
    {
        // An allocation that failed: the caller asked for a password, not for an error.
        return {};
    }
}

} // namespace zel

#include "zel_stored_credentials.h"

#include "zel_blowfish_extended.h"

#include <random>

namespace zel
{

namespace
{
const juce::Identifier credentialsType{"credentials"};
const juce::Identifier usernameProperty{"username"};
const juce::Identifier passwordProperty{"password"};

/** Fills the buffer from the system's random device. */
void fillWithRandomBytes (juce::uint8* destination, size_t numBytes)
{
    try
    {
        std::random_device device ("/dev/urandom");

        for (size_t i = 0; i < numBytes; i += sizeof (unsigned int))
        {
            auto word = device();
            const auto numToCopy = juce::jmin (sizeof (word), numBytes - i);
            std::memcpy (destination + i, &word, numToCopy);
            wipeBytes (&word, sizeof (word));
        }
    }
    catch (const std::exception&)
    {
        // Only a system without /dev/urandom (a bare chroot) gets here. A weaker key still
        // beats no key file at all, which would make every saved file unreadable.
        jassertfalse;
        auto& random = juce::Random::getSystemRandom();

        for (size_t i = 0; i < numBytes; ++i)
            destination[i] = (juce::uint8)random.nextInt (256);
    }
}
} // namespace

//==============================================================================
LocalKeyData::LocalKeyData (const juce::File& keyFileToUse, const juce::uint8* builtInPartToUse)
    : keyFile (keyFileToUse), builtInPart (builtInPartToUse)
{
    jassert (builtInPart != nullptr);
}

LocalKeyData::~LocalKeyData()
{
    wipe();
}

const juce::uint8* LocalKeyData::getKeyData (int* keyLength)
{
    wipe();

    if (keyFile == juce::File() || !keyFile.existsAsFile())
        generateKeyFile();
    else
        readKeyFile();

    if (keyLength != nullptr)
        *keyLength = (int)keyBytes.size();

    return keyBytes.empty() ? nullptr : keyBytes.data();
}

void LocalKeyData::wipe()
{
    wipeBytes (keyBytes.data(), keyBytes.size());
    keyBytes.clear();
}

void LocalKeyData::generateKeyFile()
{
    // Sized once, so that no reallocation leaves a copy of the key behind unwiped.
    keyBytes.resize ((size_t)(generatedPartSize + builtInPartSize));
    fillWithRandomBytes (keyBytes.data(), (size_t)generatedPartSize);

    if (keyFile != juce::File())
        keyFile.replaceWithData (keyBytes.data(), (size_t)generatedPartSize);

    if (builtInPart != nullptr)
        std::memcpy (keyBytes.data() + generatedPartSize, builtInPart, (size_t)builtInPartSize);
    else
        keyBytes.resize ((size_t)generatedPartSize);
}

void LocalKeyData::readKeyFile()
{
    juce::FileInputStream in (keyFile);
    const auto fileSize = in.openedOk() ? (size_t)juce::jmax ((juce::int64)0, in.getTotalLength()) : 0;

    // Read straight into the key, sized once, instead of through an intermediate buffer.
    keyBytes.resize (fileSize + (size_t)builtInPartSize);
    const auto numRead = fileSize > 0 ? (size_t)juce::jmax (0, in.read (keyBytes.data(), (int)fileSize)) : 0;

    if (builtInPart != nullptr)
        std::memcpy (keyBytes.data() + numRead, builtInPart, (size_t)builtInPartSize);

    // Shrinking a vector keeps its storage, so the bytes dropped here are still wiped later.
    keyBytes.resize (numRead + (builtInPart != nullptr ? (size_t)builtInPartSize : 0));
}

//==============================================================================
StoredCredentials::StoredCredentials (const juce::String& nameToUse, const juce::File& credentialsFileToUse,
                                      KeyData* keySourceToUse, bool takeOwnership)
    : name (nameToUse), credentialsFile (credentialsFileToUse), keySource (keySourceToUse, takeOwnership)
{
    jassert (keySource != nullptr);
}

StoredCredentials::~StoredCredentials() = default;

juce::Result StoredCredentials::load()
{
    if (keySource == nullptr || !credentialsFile.existsAsFile())
        return juce::Result::ok();

    // The file holds a name and a password: anything far larger is not ours, and is refused
    // before a byte of it is read.
    if (credentialsFile.getSize() > maxFileSize)
        return juce::Result::fail ("The credentials file is larger than " + juce::String (maxFileSize) +
                                   " bytes");

    juce::MemoryBlock data;

    if (!credentialsFile.loadFileAsData (data))
        return juce::Result::fail ("The credentials file cannot be read");

    const auto cipher = makeCipher();

    if (cipher == nullptr)
        return juce::Result::fail ("No key for the credentials");

    // A credentials tree has two properties and no children (its property values count as
    // one level below it).
    ValueTreeReadLimits limits;
    limits.maxDepth = 2;
    limits.maxPropertiesPerTree = 16;
    limits.maxChildrenPerTree = 0;
    limits.maxItems = 16;

    juce::ValueTree tree;
    const auto result = cipher->decipherToValueTree (data, tree, limits);

    if (result.failed())
        return juce::Result::fail ("The credentials file is damaged: " + result.getErrorMessage());

    userName = tree[usernameProperty].toString();
    password = tree[passwordProperty].toString();
    return juce::Result::ok();
}

void StoredCredentials::save()
{
    if (keySource == nullptr)
        return;

    const auto cipher = makeCipher();

    if (cipher == nullptr)
        return;

    juce::ValueTree tree (credentialsType);
    tree.setProperty (usernameProperty, userName, nullptr);
    tree.setProperty (passwordProperty, password, nullptr);

    const auto data = cipher->encipherValueTree (tree);
    credentialsFile.replaceWithData (data.getData(), data.getSize());
}

std::unique_ptr<BlowFishExtended> StoredCredentials::makeCipher()
{
    int keyLength = 0;
    const auto* key = keySource->getKeyData (&keyLength);
    std::unique_ptr<BlowFishExtended> cipher;

    if (key != nullptr && keyLength > 0)
        cipher = std::make_unique<BlowFishExtended> (key, keyLength);

    keySource->wipe();
    return cipher;
}

} // namespace zel

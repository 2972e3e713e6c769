#include "common/sv_test_support.h"

#include <zel/zel_app_options.h>
#include <zel/zel_blowfish_extended.h>
#include <zel/zel_stored_credentials.h>
#include <zel/zel_stored_password.h>

#include <vector>

namespace
{

juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

juce::String toHex (const juce::MemoryBlock& block)
{
    return juce::String::toHexString (block.getData(), (int)block.getSize(), 0);
}

juce::MemoryBlock fromText (const char* text)
{
    return {text, std::strlen (text)};
}

/** The text repeated until it is length bytes long. */
juce::MemoryBlock cycled (const char* text, size_t length)
{
    const auto textLength = std::strlen (text);
    juce::MemoryBlock block (length);

    for (size_t i = 0; i < length; ++i)
        block[i] = text[i % textLength];

    return block;
}

juce::MemoryBlock randomBytes (juce::Random& random, size_t numBytes)
{
    juce::MemoryBlock block (numBytes);
    random.fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

/** Published Blowfish vectors give each 8-byte block as two big-endian words; here a block holds
    two little-endian words, so every 4-byte group appears reversed in our byte blocks.
*/
juce::MemoryBlock reverseEachWord (const juce::MemoryBlock& block)
{
    juce::MemoryBlock result (block);

    for (size_t i = 0; i + 4 <= result.getSize(); i += 4)
        for (size_t j = 0; j < 2; ++j)
            std::swap (result[i + j], result[i + 3 - j]);

    return result;
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t numBytes)
{
    return {block.getData(), juce::jmin (numBytes, block.getSize())};
}

/** Sets the installation key setting for one test and puts the old value back after, so tests
    that read the global store do not leak into each other.
*/
class ScopedInstallationKey
{
public:
    explicit ScopedInstallationKey (const juce::var& value)
        : previous (zel::getAppOptions()->getValue (SettingsKeys::installation_key))
    {
        zel::getAppOptions()->setValue (SettingsKeys::installation_key, value);
    }

    explicit ScopedInstallationKey (const juce::MemoryBlock& key)
        : ScopedInstallationKey (juce::var (zel::encodeInstallationKey (key)))
    {
    }

    ~ScopedInstallationKey() { zel::getAppOptions()->setValue (SettingsKeys::installation_key, previous); }

private:
    const juce::var previous;
};

// The built-in part the credential tests use in place of the program's own.
const juce::uint8 testBuiltInPart[zel::LocalKeyData::builtInPartSize] = {
    0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb,
    0xdc, 0xed, 0xfe, 0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87};

//==============================================================================
TEST (BlowFishExtended, BlocksMatchPublishedVectorsInLittleEndianWordLayout)
{
    struct Case
    {
        juce::MemoryBlock key;
        const char* plainWords; // as published: two big-endian words
        const char* cipherWords;
    };

    const Case cases[] = {
        {fromHex ("0000000000000000"), "0000000000000000", "4ef997456198dd78"},
        {fromHex ("ffffffffffffffff"), "ffffffffffffffff", "51866fd5b85ecb8a"},
        {fromHex ("3000000000000000"), "1000000000000001", "7d856f9a613063f2"},
        {fromHex ("1111111111111111"), "0123456789abcdef", "7d0cc630afda1ec7"},
        {fromHex ("fedcba9876543210"), "0123456789abcdef", "0aceab0fc6a0a28d"},
        {fromText ("abcdefghijklmnopqrstuvwxyz"), "424c4f5746495348" /* "BLOWFISH" */, "324ed0fef413a203"},
        // The key schedule takes 72 key bytes cyclically, so a key repeated to 72 bytes is the
        // same key: all 72 bytes of an installation key are read.
        {cycled ("abcdefghijklmnopqrstuvwxyz", 72), "424c4f5746495348", "324ed0fef413a203"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (toHex (c.key) + " / " + c.plainWords);

        const zel::BlowFishExtended cipher (c.key.getData(), (int)c.key.getSize());
        const auto plain = reverseEachWord (fromHex (c.plainWords));

        auto data = plain;
        cipher.encipher (data);

        ASSERT_EQ (data.getSize(), 16u); // a whole block of padding follows
        EXPECT_EQ (toHex (firstBytes (data, 8)), toHex (reverseEachWord (fromHex (c.cipherWords))));

        EXPECT_TRUE (cipher.decipher (data).wasOk());
        EXPECT_EQ (data, plain);
    }
}

TEST (BlowFishExtended, EveryOneOfSeventyTwoKeyBytesChangesTheCipher)
{
    juce::Random random (7201);
    const auto key = randomBytes (random, 72);
    const auto message = fromText ("12345678");

    auto reference = message;
    zel::BlowFishExtended (key.getData(), 72).encipher (reference);

    for (size_t i = 0; i < 72; ++i)
    {
        SCOPED_TRACE ((int)i);

        auto otherKey = key;
        otherKey[i] = (char)(otherKey[i] ^ 0x01);

        auto data = message;
        zel::BlowFishExtended (otherKey.getData(), 72).encipher (data);
        EXPECT_NE (data, reference);
    }
}

TEST (BlowFishExtended, PaddingAddsOneToEightBytesOfItsOwnLength)
{
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u})
    {
        SCOPED_TRACE ((int)length);

        juce::MemoryBlock data (length, true);
        zel::BlowFishExtended::pad (data);

        const auto padding = 8 - length % 8;
        ASSERT_EQ (data.getSize(), length + padding);

        for (auto i = length; i < data.getSize(); ++i)
            EXPECT_EQ ((size_t)(juce::uint8)data[i], padding);

        EXPECT_TRUE (zel::BlowFishExtended::unpad (data));
        EXPECT_EQ (data.getSize(), length);
    }
}

TEST (BlowFishExtended, UnpadChecksEveryPaddingByte)
{
    struct Case
    {
        const char* hex;
        bool accepted;
        size_t sizeAfter;
    };

    const Case cases[] = {
        {"", false, 0},
        {"4142434445464700", true, 8}, // a last byte of 0 removes nothing
        {"00", true, 1},
        {"4142434445030303", true, 5},
        {"4142434445040303", false, 8}, // one padding byte differs
        {"0909090909090909", false, 8}, // more padding than data
        {"02", false, 1},
        {"01", true, 0},
        {"0808080808080808", true, 0},
        {"10101010101010101010101010101010", true, 0}, // p is not limited to 8
        {"41424344454647480808080808080808", true, 8},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.hex);

        auto data = fromHex (c.hex);
        const auto before = data;

        EXPECT_EQ (zel::BlowFishExtended::unpad (data), c.accepted);
        EXPECT_EQ (data.getSize(), c.sizeAfter);

        if (!c.accepted)
        {
            EXPECT_EQ (data, before);
        }
    }
}

//==============================================================================
class BlowFishExtendedWithTestKey : public ::testing::Test
{
protected:
    BlowFishExtendedWithTestKey()
    {
        juce::Random random (3232);
        key = randomBytes (random, 32);
    }

    juce::MemoryBlock key;
    const zel::BlowFishExtended cipher{key.getData(), (int)key.getSize()};
};

TEST_F (BlowFishExtendedWithTestKey, EveryPrefixOfATextRoundTrips)
{
    juce::StringArray texts;

    for (int length = 0; length <= 10; ++length)
        texts.add (juce::String ("1234567890").substring (0, length));

    texts.add (
        juce::String (juce::CharPointer_UTF8 ("p\xc3\xa4sswo\xcc\x88rd \xe2\x82\xac\xf0\x9f\x94\x91")));

    for (auto& text : texts)
    {
        SCOPED_TRACE (text);

        const auto enciphered = cipher.encipherText (text);
        const auto numBytes = text.getNumBytesAsUTF8();
        EXPECT_EQ (enciphered.getSize(), (numBytes / 8 + 1) * 8);

        juce::String result ("left over");
        const auto outcome = cipher.decipherToText (enciphered, result);

        EXPECT_TRUE (outcome.wasOk()) << outcome.getErrorMessage();
        EXPECT_EQ (result, text);
    }
}

TEST_F (BlowFishExtendedWithTestKey, DecipherReportsBadLengthsAndBadPadding)
{
    for (size_t length : {1u, 7u, 9u, 12u, 23u})
    {
        SCOPED_TRACE ((int)length);

        juce::Random random ((juce::int64)length);
        auto data = randomBytes (random, length);
        const auto before = data;

        EXPECT_EQ (cipher.decipher (data).getErrorMessage(), "Invalid input data");
        EXPECT_EQ (data, before); // nothing deciphered
    }

    juce::MemoryBlock empty;
    EXPECT_EQ (cipher.decipher (empty).getErrorMessage(), "Corrupt data or key");

    // Under another key the padding of this text does not check out.
    const auto enciphered = cipher.encipherText ("secret");
    const auto otherKey = fromText ("another key entirely");
    const zel::BlowFishExtended otherCipher (otherKey.getData(), (int)otherKey.getSize());

    juce::String text ("unchanged");
    EXPECT_EQ (otherCipher.decipherToText (enciphered, text).getErrorMessage(), "Corrupt data or key");
    EXPECT_EQ (text, "unchanged");
}

TEST_F (BlowFishExtendedWithTestKey, ValueTreesRoundTrip)
{
    juce::ValueTree nested ("tree");
    nested.setProperty ("name", "value", nullptr);
    nested.setProperty ("number", 42, nullptr);
    nested.appendChild (juce::ValueTree ("child").setProperty ("flag", true, nullptr), nullptr);

    for (auto& tree : {juce::ValueTree ("tree"), nested})
    {
        SCOPED_TRACE (tree.toXmlString());

        juce::ValueTree result ("left over");
        EXPECT_TRUE (cipher.decipherToValueTree (cipher.encipherValueTree (tree), result).wasOk());
        EXPECT_TRUE (result.isEquivalentTo (tree));
        EXPECT_EQ (result.getType().toString(), "tree");
    }
}

TEST_F (BlowFishExtendedWithTestKey, InvalidTreeIsWrittenAsEmptyTypeAndTwoZeroCounts)
{
    const auto enciphered = cipher.encipherValueTree ({});
    EXPECT_EQ (enciphered.getSize(), 8u);

    auto plain = enciphered;
    ASSERT_TRUE (cipher.decipher (plain).wasOk());
    EXPECT_EQ (plain, fromHex ("000000"));

    // A successful decipher replaces the tree, even with an invalid one ...
    juce::ValueTree result ("left over");
    EXPECT_TRUE (cipher.decipherToValueTree (enciphered, result).wasOk());
    EXPECT_FALSE (result.isValid());

    // ... and a failed one leaves it alone.
    juce::ValueTree kept ("kept");
    EXPECT_FALSE (cipher.decipherToValueTree (fromHex ("0102030405"), kept).wasOk());
    EXPECT_EQ (kept.getType().toString(), "kept");
}

//==============================================================================
TEST (StoredPassword, Base64TextFormTakesBitsFromTheLowestBitOfTheFirstByte)
{
    // Bit 0 of the first byte lands in the first character (value 1 = "A"); bit 1 of the second
    // byte is bit 9 overall, bit 3 of the second character (value 8 = "H").
    EXPECT_EQ (fromHex ("0102").toBase64Encoding(), "2.AH.");

    const ScopedInstallationKey key (zel::getDefaultInstallationKey());
    const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");

    for (auto* password : {"", "a", "seven77", "eight888", "a somewhat longer password"})
    {
        SCOPED_TRACE (password);

        const auto stored = zel::encipherStoredPassword (password);
        const auto numBytes = (int)(std::strlen (password) / 8 + 1) * 8;
        const auto numChars = (numBytes * 8 + 5) / 6;

        EXPECT_EQ (stored.upToFirstOccurrenceOf (".", false, false), juce::String (numBytes));
        EXPECT_EQ (stored.fromFirstOccurrenceOf (".", false, false).length(), numChars);
        EXPECT_TRUE (stored.fromFirstOccurrenceOf (".", false, false).containsOnly (alphabet));
    }
}

TEST (StoredPassword, UsesTheInstallationKeyFromTheOptions)
{
    // With the 26-letter key cycled to 72 bytes, "WOLBHSIF" is the published plaintext
    // "BLOWFISH" in little-endian words.
    const ScopedInstallationKey key (cycled ("abcdefghijklmnopqrstuvwxyz", 72));

    const auto stored = zel::encipherStoredPassword ("WOLBHSIF");

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (stored));
    ASSERT_EQ (decoded.getSize(), 16u);
    EXPECT_EQ (firstBytes (decoded, 8), reverseEachWord (fromHex ("324ed0fef413a203")));

    EXPECT_EQ (zel::decipherStoredPassword (stored), "WOLBHSIF");
}

TEST (StoredPassword, UnusableKeySettingsFallBackToTheDefaultKey)
{
    const auto defaultKey = zel::getDefaultInstallationKey();
    ASSERT_EQ (defaultKey.getSize(), (size_t)zel::installationKeySize);

    juce::String storedUnderDefault;

    {
        const ScopedInstallationKey key (defaultKey);
        storedUnderDefault = zel::encipherStoredPassword ("fallback");
    }

    juce::Random random (7272);
    const juce::var settings[] = {
        juce::var(),
        juce::var (""),
        juce::var ("not base 64!"),
        juce::var (juce::Base64::toBase64 (randomBytes (random, 71).getData(), 71)),
        juce::var (juce::Base64::toBase64 (randomBytes (random, 73).getData(), 73)),
    };

    for (auto& setting : settings)
    {
        SCOPED_TRACE (setting.toString());
        const ScopedInstallationKey key (setting);

        EXPECT_EQ (zel::encipherStoredPassword ("fallback"), storedUnderDefault);
        EXPECT_EQ (zel::decipherStoredPassword (storedUnderDefault), "fallback");
    }

    // A usable key that differs is really used.
    const ScopedInstallationKey key (randomBytes (random, 72));
    EXPECT_NE (zel::encipherStoredPassword ("fallback"), storedUnderDefault);
}

TEST (StoredPassword, PasswordsRoundTripUnderOneKeyAndFailUnderAnother)
{
    juce::Random random (20240611);
    const auto firstKey = randomBytes (random, 72);
    const auto secondKey = randomBytes (random, 72);

    // A fixed, seeded set: under the second key every one of these fails its padding check.
    // (Some other passwords would pass by chance, about two in 256.)
    juce::StringArray passwords{"", "12345678",
                                juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f gott"))};

    for (int i = 0; i < 24; ++i)
    {
        juce::String password;

        for (int length = 1 + random.nextInt (24); --length >= 0;)
            password << juce::String::charToString ((juce::juce_wchar) (33 + random.nextInt (94)));

        passwords.add (password);
    }

    juce::StringArray stored;

    {
        const ScopedInstallationKey key (firstKey);

        for (auto& password : passwords)
        {
            stored.add (zel::encipherStoredPassword (password));
            EXPECT_EQ (zel::decipherStoredPassword (stored.strings.getLast()), password);
        }
    }

    const ScopedInstallationKey key (secondKey);

    for (int i = 0; i < passwords.size(); ++i)
    {
        SCOPED_TRACE (passwords[i]);
        EXPECT_EQ (zel::decipherStoredPassword (stored[i]), juce::String());
    }
}

TEST (StoredPassword, DamagedTextsGiveAnEmptyPassword)
{
    const ScopedInstallationKey key (zel::getDefaultInstallationKey());

    juce::Random random (1212);
    const auto twelveBytes = randomBytes (random, 12).toBase64Encoding();
    ASSERT_TRUE (twelveBytes.startsWith ("12."));

    const juce::String texts[] = {
        "",
        twelveBytes,
        "no dot at all",
        "16.", // characters missing
        ".AAAAAAAAAAA",
        "x8.AAAAAAAAAAA",
        // A negative or huge count makes juce::MemoryBlock::fromBase64Encoding ask for that much
        // memory: without the count check these throw std::bad_alloc or take gigabytes.
        "-8.AAAAAAAAAAA",
        "2000000000.AAAAAAAAAAA",
        "99999999999999999999.AAAAAAAAAAA",
    };

    for (auto& text : texts)
    {
        SCOPED_TRACE (text);

        juce::String password ("unset");
        EXPECT_NO_THROW (password = zel::decipherStoredPassword (text));
        EXPECT_EQ (password, juce::String());
    }
}

TEST (StoredPassword, LastDecipheredByteZeroIsAcceptedWithoutRemovingPadding)
{
    const auto installationKey = zel::getDefaultInstallationKey();
    const ScopedInstallationKey key (installationKey);

    // Enciphered by hand with the plain library cipher, since encipherStoredPassword always pads.
    auto data = fromHex ("6162636465666700"); // "abcdefg" and a zero byte
    const juce::BlowFish blowFish (installationKey.getData(), (int)installationKey.getSize());
    auto left = juce::ByteOrder::littleEndianInt (data.begin());
    auto right = juce::ByteOrder::littleEndianInt (data.begin() + 4);
    blowFish.encrypt (left, right);
    left = juce::ByteOrder::swapIfBigEndian (left);
    right = juce::ByteOrder::swapIfBigEndian (right);
    data.copyFrom (&left, 0, 4);
    data.copyFrom (&right, 4, 4);

    auto plain = data;
    const zel::BlowFishExtended cipher (installationKey.getData(), (int)installationKey.getSize());
    ASSERT_TRUE (cipher.decipher (plain).wasOk());
    EXPECT_EQ (plain, fromHex ("6162636465666700"));

    // The zero byte ends the text.
    EXPECT_EQ (zel::decipherStoredPassword (data.toBase64Encoding()), "abcdefg");
}

//==============================================================================
class LocalKeyDataTest : public ::testing::Test
{
protected:
    svtest::TempFolder folder;
    const juce::File keyFile = folder / "local.key";

    juce::MemoryBlock keyOf (zel::KeyData& keyData)
    {
        int length = -1;
        const auto* bytes = keyData.getKeyData (&length);
        juce::MemoryBlock result (bytes, (size_t)juce::jmax (0, length));
        keyData.wipe();
        return result;
    }
};

TEST_F (LocalKeyDataTest, FreshKeyFileHoldsTheGeneratedPartAndIsReusedAfter)
{
    zel::LocalKeyData keyData (keyFile, testBuiltInPart);

    const auto first = keyOf (keyData);
    ASSERT_EQ (first.getSize(), 48u);
    ASSERT_TRUE (keyFile.existsAsFile());

    juce::MemoryBlock fileBytes;
    ASSERT_TRUE (keyFile.loadFileAsData (fileBytes));
    EXPECT_EQ (fileBytes, firstBytes (first, 24));
    EXPECT_EQ (juce::MemoryBlock (first.begin() + 24, 24), juce::MemoryBlock (testBuiltInPart, 24));

    EXPECT_EQ (keyOf (keyData), first);
    EXPECT_EQ (keyOf (*std::make_unique<zel::LocalKeyData> (keyFile, testBuiltInPart)), first);
}

TEST_F (LocalKeyDataTest, ExistingKeyFileIsUsedWhateverItsLength)
{
    for (auto* hex : {"", "0102030405", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"})
    {
        SCOPED_TRACE (hex);

        const auto fileBytes = fromHex (hex);
        keyFile.deleteFile();
        ASSERT_TRUE (keyFile.create().wasOk());
        ASSERT_TRUE (keyFile.appendData (fileBytes.getData(), fileBytes.getSize()));

        zel::LocalKeyData keyData (keyFile, testBuiltInPart);
        auto expected = fileBytes;
        expected.append (testBuiltInPart, 24);

        EXPECT_EQ (keyOf (keyData), expected);
    }
}

//==============================================================================
/** A fixed key that records how it is used. */
class RecordingKeyData : public zel::KeyData
{
public:
    const juce::uint8* getKeyData (int* keyLength) override
    {
        events.add ("get");
        key = fromText ("a fixed key for recording");

        if (keyLength != nullptr)
            *keyLength = (int)key.getSize();

        return static_cast<const juce::uint8*> (key.getData());
    }

    void wipe() override
    {
        events.add ("wipe");
        key.fillWith (0);
    }

    juce::StringArray events;
    juce::MemoryBlock key;
};

class StoredCredentialsTest : public ::testing::Test
{
protected:
    svtest::TempFolder folder;
    const juce::File keyFile = folder / "credentials.key";
    const juce::File credentialsFile = folder / "credentials.dat";

    std::unique_ptr<zel::StoredCredentials> makeCredentials (const juce::File& keyFileToUse)
    {
        return std::make_unique<zel::StoredCredentials> (
            "test", credentialsFile, new zel::LocalKeyData (keyFileToUse, testBuiltInPart), true);
    }

    void writeKeyFile (const juce::File& file, const char* hex)
    {
        const auto bytes = fromHex (hex);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
};

TEST_F (StoredCredentialsTest, SavedValuesLoadIntoAnotherObject)
{
    const juce::String password (juce::CharPointer_UTF8 ("Pa55-w\xc3\xb6rd!"));

    auto saved = makeCredentials (keyFile);
    saved->setUserName ("user");
    saved->setPassword (password);
    saved->save();

    ASSERT_TRUE (keyFile.existsAsFile());
    ASSERT_TRUE (credentialsFile.existsAsFile());

    auto loaded = makeCredentials (keyFile);
    loaded->setUserName ({});
    loaded->setPassword ({});
    loaded->load();

    EXPECT_EQ (loaded->getUserName(), "user");
    EXPECT_EQ (loaded->getPassword(), password);
}

TEST_F (StoredCredentialsTest, FileHoldsTheEncipheredCredentialsTree)
{
    auto credentials = makeCredentials (keyFile);
    credentials->setUserName ("user");
    credentials->setPassword ("secret");
    credentials->save();

    zel::LocalKeyData keyData (keyFile, testBuiltInPart);
    int keyLength = 0;
    const auto* key = keyData.getKeyData (&keyLength);
    const zel::BlowFishExtended cipher (key, keyLength);
    keyData.wipe();

    juce::MemoryBlock data;
    ASSERT_TRUE (credentialsFile.loadFileAsData (data));

    juce::ValueTree tree;
    ASSERT_TRUE (cipher.decipherToValueTree (data, tree).wasOk());

    juce::ValueTree expected ("credentials");
    expected.setProperty ("username", "user", nullptr);
    expected.setProperty ("password", "secret", nullptr);
    EXPECT_TRUE (tree.isEquivalentTo (expected)) << tree.toXmlString();

    // Properties that are absent load as empty texts.
    const auto onlyName = cipher.encipherValueTree (
        juce::ValueTree ("credentials").setProperty ("username", "someone", nullptr));
    ASSERT_TRUE (credentialsFile.replaceWithData (onlyName.getData(), onlyName.getSize()));

    credentials->load();
    EXPECT_EQ (credentials->getUserName(), "someone");
    EXPECT_EQ (credentials->getPassword(), juce::String());
}

TEST_F (StoredCredentialsTest, FailedLoadKeepsThePreviousValues)
{
    // Fixed keys on both sides, so the wrong-key case fails its padding check on every run.
    writeKeyFile (keyFile, "00112233445566778899aabbccddeeff0011223344556677");
    const auto otherKeyFile = folder / "other.key";
    writeKeyFile (otherKeyFile, "ffeeddccbbaa99887766554433221100ffeeddccbbaa9988");

    auto underOtherKey = makeCredentials (otherKeyFile);
    underOtherKey->setUserName ("other user");
    underOtherKey->setPassword ("other password");
    underOtherKey->save();

    juce::MemoryBlock otherKeyContent;
    ASSERT_TRUE (credentialsFile.loadFileAsData (otherKeyContent));

    // Bytes that decipher cleanly under the right key but are no credentials tree: what a
    // damaged file gives when its padding happens to check out.
    const auto underRightKey = [this] (const juce::MemoryBlock& plain)
    {
        zel::LocalKeyData keyData (keyFile, testBuiltInPart);
        int keyLength = 0;
        const auto* key = keyData.getKeyData (&keyLength);
        const zel::BlowFishExtended cipher (key, keyLength);
        keyData.wipe();

        auto data = plain;
        cipher.encipher (data);
        return data;
    };

    // Each level: the type "a", no properties, one child (a compressed int of one byte, 1);
    // small enough a file to be deciphered.
    juce::MemoryOutputStream deep;
    for (int i = 0; i < 10000; ++i)
        deep.write ("a\0\0\1\1", 5);

    const auto wholeTree = juce::ValueTree ("credentials").setProperty ("username", "someone", nullptr);
    juce::MemoryOutputStream whole;
    wholeTree.writeToStream (whole);
    const auto cutShort = juce::MemoryBlock (whole.getData(), whole.getDataSize() - 4);

    struct Case
    {
        const char* name;
        juce::MemoryBlock content; // empty: no file
        const char* error;         // empty: the load succeeds
    };

    const Case cases[] = {
        {"missing file", {}, ""},
        {"length not a multiple of 8", fromHex ("0102030405060708090a0b0c"), "Invalid input data"},
        {"written under another key", otherKeyContent, "Corrupt data or key"},
        {"a tree nested 10000 deep", underRightKey (deep.getMemoryBlock()), "Corrupt value tree"},
        // The type, then a property count of 2^31 - 1.
        {"a count of two thousand million properties", underRightKey (fromHex ("610004ffffff7f")),
         "Corrupt value tree"},
        {"a tree cut short", underRightKey (cutShort), "Corrupt value tree"},
        {"a file of a megabyte", cycled ("12345678", 1 << 20), "larger than"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        credentialsFile.deleteFile();

        if (!c.content.isEmpty())
        {
            ASSERT_TRUE (credentialsFile.replaceWithData (c.content.getData(), c.content.getSize()));
        }

        auto credentials = makeCredentials (keyFile);
        credentials->setUserName ("kept user");
        credentials->setPassword ("kept password");
        const auto result = credentials->load();

        EXPECT_EQ (result.failed(), juce::String (c.error).isNotEmpty());
        EXPECT_TRUE (result.getErrorMessage().contains (c.error)) << result.getErrorMessage();
        EXPECT_EQ (credentials->getUserName(), "kept user");
        EXPECT_EQ (credentials->getPassword(), "kept password");

        // What was refused stays as it was: a later save is the user's own choice.
        if (!c.content.isEmpty())
        {
            juce::MemoryBlock after;
            EXPECT_TRUE (credentialsFile.loadFileAsData (after));
            EXPECT_EQ (after, c.content);
        }
    }
}

TEST_F (StoredCredentialsTest, KeyIsWipedAfterEachUse)
{
    RecordingKeyData keyData;

    {
        zel::StoredCredentials credentials ("test", credentialsFile, &keyData, false);
        credentials.setUserName ("user");
        credentials.setPassword ("secret");
        credentials.save();
        credentials.setPassword ({});
        credentials.load();

        EXPECT_EQ (credentials.getPassword(), "secret");
    }

    EXPECT_EQ (keyData.events.joinIntoString (","), "get,wipe,get,wipe");

    for (size_t i = 0; i < keyData.key.getSize(); ++i)
        EXPECT_EQ (keyData.key[i], 0);
}

} // namespace

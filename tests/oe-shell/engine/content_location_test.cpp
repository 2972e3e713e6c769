/*
 * Checks where ContentLocation looks for a content, how it derives paths from file names, and how
 * it reads and writes keys. The search tests lay out real folders under a TemporaryFolder and
 * steer the lookup with environment variables, which ScopedVariable puts back at the end of each
 * scope. The key test enciphers a small content itself, then follows a key from the key file or
 * the variable through readKey to EncryptedBlobFileReader::open.
 */
#include "content_test_files.h"

#include <engine/content/content_location.h>

#include <crypto++/aes.h>
#include <crypto++/modes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace OndrelEngine;
using content_test::TemporaryFolder;
namespace fs = std::filesystem;

namespace
{
/** Sets (or, with no value, unsets) an environment variable for the scope. */
struct ScopedVariable
{
    std::string name;
    // Empty when the variable was not set before, so the destructor can tell that from a variable
    // set to an empty string.
    std::optional<std::string> saved;

    ScopedVariable (const char* variable, const char* value) : name (variable)
    {
        // The text is copied before the variable changes, because the pointer from getenv may no
        // longer be valid after setenv.
        if (const char* old = std::getenv (variable))
            saved = old;

        if (value != nullptr)
            ::setenv (variable, value, 1);
        else
            ::unsetenv (variable);
    }

    ~ScopedVariable()
    {
        if (saved)
            ::setenv (name.c_str(), saved->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
};

/** A plain content, enciphered as part 1 with key, and an empty part 2. */
void writeContent (const fs::path& part1, const ContentKey& key)
{
    // 64 filler bytes whose first four become the magic, lowest byte first.
    std::vector<uint8_t> plain (64, 0x33);
    const uint32_t magic = contentBlobMagic;
    for (size_t i = 0; i < 4; ++i)
        plain[i] = static_cast<uint8_t> (magic >> (8 * i));

    std::vector<uint8_t> iv (16, 0x42);
    CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption encryption;
    encryption.SetKeyWithIV (key.data(), ContentKey::size, iv.data(), iv.size());
    std::vector<uint8_t> file (plain.size());
    encryption.ProcessData (file.data(), plain.data(), plain.size());
    // The 16 bytes of the initial counter follow the enciphered data in clear, which makes part 1
    // 80 bytes long.
    file.insert (file.end(), iv.begin(), iv.end());

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a reader opens it.
    std::ofstream (part1, std::ios::binary)
        .write (reinterpret_cast<const char*> (file.data()), static_cast<std::streamsize> (file.size()));
    auto part2 = part1.string();
    // "_part1.blob" has 11 characters, so the path must end in that name for part 2 to land beside
    // part 1.
    part2.replace (part2.size() - 11, 11, "_part2.blob");
    std::ofstream (part2, std::ios::binary) << "p2";
}
} // namespace

TEST (ContentLocation, ResourceFolderIsTheFirstThatHoldsTheContent)
{
    const TemporaryFolder folder ("sv-content-location");
    const auto without = folder.path / "without";
    const auto with = folder.path / "with";
    const auto later = folder.path / "later";
    const auto empty = folder.path / "empty";
    const auto userData = folder.path / "user-data";
    const auto home = folder.path / "home";
    const std::string inData = "Quillhaven/Sonivault Ravu";
    fs::create_directories (without);
    fs::create_directories (empty / inData);
    // A plain file where a folder is expected: the search must pass over it and go on.
    std::ofstream (without / "Quillhaven") << "a file, not a folder";

    for (const auto& base : {with, later, userData, home / ".local" / "share"})
    {
        fs::create_directories (base / inData);
        std::ofstream (base / inData / "Sonivault Ravu_part1.blob") << "content";
    }

    struct Case
    {
        std::optional<std::string> instruments;
        std::optional<std::string> dataHome;
        std::optional<std::string> dataDirs;
        std::string expected;
    };
    // This folder is not created, so as XDG_DATA_HOME it leaves the decision to the system's
    // folders.
    const auto nowhere = (folder.path / "nowhere").string();
    // The first three entries cannot match: no content, a relative path, and an empty content
    // folder. "with" comes next and wins over "later"; its trailing slash must not show up doubled
    // in the result.
    const std::string dirs = without.string() + ":relative/share:" + empty.string() + ":" + with.string() + "/:" +
                             later.string();
    // The first case names a folder that the test does not create, since that variable is not
    // checked for content. Set to an empty string it counts as not set. Empty parts of
    // XDG_DATA_DIRS, as in ":::", are skipped.
    const Case cases[] = {
        // The variable of the tests wins and is taken as it is.
        {std::string ("/opt/instruments"), userData.string(), dirs, "/opt/instruments/Sonivault Ravu"},
        // The user's own data folder comes before the system's.
        {std::string (""), userData.string(), dirs, (userData / inData).string()},
        {std::nullopt, userData.string() + "/", dirs, (userData / inData).string()},
        // Without XDG_DATA_HOME (or with a relative one) the user's folder is ~/.local/share.
        {std::nullopt, std::nullopt, dirs, (home / ".local" / "share" / inData).string()},
        {std::nullopt, std::string ("relative"), dirs, (home / ".local" / "share" / inData).string()},
        // A folder without the content is passed over, so a stale empty one hides nothing.
        {std::nullopt, empty.string(), dirs, (with / inData).string()},
        {std::nullopt, nowhere, later.string() + ":" + with.string(), (later / inData).string()},
        {std::nullopt, nowhere, without.string(), ""},
        {std::nullopt, nowhere, std::string (":::"), ""},
    };

    // The home folder does hold the content, so the cases that expect an empty result also show
    // that it is not tried once XDG_DATA_HOME names an absolute folder.
    ScopedVariable homeVariable ("HOME", home.c_str());

    for (const auto& c : cases)
    {
        ScopedVariable instruments ("SONIVAULT_INSTRUMENTS_DIR",
                                    c.instruments ? c.instruments->c_str() : nullptr);
        ScopedVariable dataHome ("XDG_DATA_HOME", c.dataHome ? c.dataHome->c_str() : nullptr);
        ScopedVariable dataDirs ("XDG_DATA_DIRS", c.dataDirs ? c.dataDirs->c_str() : nullptr);
        EXPECT_EQ (ContentLocation::resourceFolder ("Sonivault Ravu"), c.expected)
            << c.instruments.value_or ("-") << " | " << c.dataHome.value_or ("-") << " | "
            << c.dataDirs.value_or ("-");
    }

    // What a user is told was searched: every folder, in the order looked in.
    ScopedVariable instruments ("SONIVAULT_INSTRUMENTS_DIR", nullptr);
    ScopedVariable dataHome ("XDG_DATA_HOME", nullptr);
    ScopedVariable dataDirs ("XDG_DATA_DIRS", nullptr);
    // With both variables unset, the user's folder is followed by the two default system folders.
    // They are listed whether or not they exist.
    const std::vector<std::string> searched{(home / ".local" / "share" / inData).string(),
                                            "/usr/local/share/" + inData, "/usr/share/" + inData};
    EXPECT_EQ (ContentLocation::searchedFolders ("Sonivault Ravu"), searched);
}

TEST (ContentLocation, BundleResourcesBesideTheBinary)
{
    struct Case
    {
        const char* binary;
        const char* expected;
    };
    // The binary must lie in a folder inside "Contents", itself inside a folder with a name before
    // ".vst3"; a bare ".vst3" does not count. A relative path gives a relative result.
    const Case cases[] = {
        {"/home/u/.vst3/Sonivault Ravu.vst3/Contents/x86_64-linux/Sonivault Ravu.so",
         "/home/u/.vst3/Sonivault Ravu.vst3/Contents/Resources"},
        {"Sonivault Dadi.vst3/Contents/x86_64-linux/Sonivault Dadi.so", "Sonivault Dadi.vst3/Contents/Resources"},
        {"/usr/bin/sonivault-script", ""},
        {"/home/u/.vst3/Sonivault Ravu.so", ""},
        {"/home/u/plugins/Contents/x86_64-linux/Sonivault Ravu.so", ""},
        {"/home/u/.vst3/Sonivault Ravu.vst3/Other/x86_64-linux/Sonivault Ravu.so", ""},
        {"/home/u/.vst3/.vst3/Contents/x86_64-linux/a.so", ""},
        {"", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ContentLocation::bundleResourcesOf (c.binary), c.expected) << c.binary;
}

TEST (ContentLocation, KeysAreThirtyTwoHexadecimalDigits)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // White space around the digits is dropped, but not between them. The literal with \xc7 is
    // split because a hex escape would otherwise swallow the digits after it; it has 32 bytes, so
    // only the character is wrong.
    const Case cases[] = {
        {"00112233445566778899aabbccddeeff", true},
        {"  00112233445566778899AABBCCDDEEFF\n", true},
        {"00112233445566778899aabbccddeef", false},
        {"00112233445566778899aabbccddeeff0", false},
        {"00112233445566778899aabbccddeefg", false},
        {"\xc7" "0112233445566778899aabbccddeeff", false},
        {"0011223344556677 8899aabbccddeeff", false},
        {"", false},
    };

    for (const auto& c : cases)
    {
        // A known key is set first so that a refused text can be seen to change nothing. The words
        // are stored highest byte first, so the word 1 puts its 1 in byte 3.
        ContentKey key = ContentKey::fromWords (1, 2, 3, 4);
        EXPECT_EQ (ContentLocation::parseKey (c.text, key), c.valid) << c.text;

        if (c.valid)
            EXPECT_EQ (key.data()[10], 0xaa) << c.text;
        else
            EXPECT_EQ (key.data()[3], 1) << "a refused text leaves the key as it was: " << c.text;
    }

    // The ending "_part1.blob" is replaced by ".key". It must match in case and have a name before
    // it, or the path is empty.
    EXPECT_EQ (ContentLocation::keyFilePath ("/c/Sonivault Ravu_part1.blob"), "/c/Sonivault Ravu.key");
    EXPECT_EQ (ContentLocation::keyFilePath ("/c/Sonivault Ravu_Part1.blob"), "");
    EXPECT_EQ (ContentLocation::keyFilePath ("_part1.blob"), "");
}

TEST (ContentLocation, TheKeyFileBesideTheContentOpensItAndAWrongKeyDoesNot)
{
    const TemporaryFolder folder ("sv-content-location");
    const auto part1 = (folder.path / "Sonivault Dadi_part1.blob").string();
    const auto right = ContentKey::fromWords (0x01234567, 0x89abcdef, 0x10203040, 0x50607080);
    // Differs from the right key in a single bit of the last word.
    const auto wrong = ContentKey::fromWords (0x01234567, 0x89abcdef, 0x10203040, 0x50607081);
    writeContent (part1, right);

    // Cleared because the variable wins over the key file, and one set where the tests run would
    // decide the result.
    ScopedVariable unset ("SONIVAULT_CONTENT_KEY", nullptr);
    ContentKey key;
    EXPECT_FALSE (ContentLocation::readKey (part1, key)) << "no key file yet";

    const auto keyFile = ContentLocation::keyFilePath (part1);
    ASSERT_TRUE (ContentLocation::writeKeyFile (keyFile, right));
    // The refusal must also leave the file as it was: the key read back below has to open the
    // content.
    EXPECT_FALSE (ContentLocation::writeKeyFile (keyFile, wrong)) << "an existing key file is kept";

    struct stat status
    {
    };
    ASSERT_EQ (::stat (keyFile.c_str(), &status), 0);
    // The mask removes the file type bits; what remains must be read and write for the owner
    // alone.
    EXPECT_EQ (status.st_mode & 0777, 0600u);

    ASSERT_TRUE (ContentLocation::readKey (part1, key));
    EncryptedBlobFileReader reader;
    EXPECT_TRUE (reader.open (part1, key));

    {
        // The variable wins over the key file: with a wrong key there the content does not open.
        ScopedVariable variable ("SONIVAULT_CONTENT_KEY", "0123456789abcdef1020304050607081");
        // The variable is gone at the end of this block, so the last check reads the key file
        // again.
        ContentKey fromVariable;
        ASSERT_TRUE (ContentLocation::readKey (part1, fromVariable));
        EncryptedBlobFileReader refused;
        EXPECT_FALSE (refused.open (part1, fromVariable));
    }

    // All 300 characters are valid digits, so the length alone makes the file unusable.
    std::ofstream (keyFile, std::ios::trunc) << std::string (300, '0');
    EXPECT_FALSE (ContentLocation::readKey (part1, key)) << "an oversized key file holds no key";
}

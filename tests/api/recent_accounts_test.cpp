// The accounts used to log in: one entry per user name and service, most recent first, kept in
// recent_accounts.xml only when that file already exists.

#include <api/sv_recent_accounts.h>
#include <common/sv_test_support.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
RecentAccount makeAccount (const juce::String& name, const juce::String& password, int server)
{
    RecentAccount account;
    account.name = name;
    account.encryptedPassword = password;
    account.server = server;
    return account;
}

/** Every entry as "name|password|server", in list order. */
juce::StringArray describe (const RecentAccounts& accounts)
{
    juce::StringArray entries;

    for (int i = 0; i < accounts.getNumAccounts(); ++i)
    {
        const auto account = accounts.getAccount (i);
        entries.add (account.name + "|" + account.encryptedPassword + "|" + juce::String (account.server));
    }

    return entries;
}

class RecentAccountsTest : public ::testing::Test
{
protected:
    /** Creates the file, which is what turns the list on. */
    void writeFile (const juce::String& text)
    {
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    svtest::TempFolder temp;
    const juce::File file{temp / "recent_accounts.xml"};
};
} // namespace

//==============================================================================
TEST_F (RecentAccountsTest, EachNameHasOneEntryPerServiceAndTheLastLoginComesFirst)
{
    RecentAccounts accounts (file);

    accounts.addAccount (makeAccount ("alice@example.com", "pw1", 0));
    accounts.addAccount (makeAccount ("bob@example.com", "pw2", 0));
    accounts.addAccount (makeAccount ("alice@example.com", "pw3", 1)); // same name, other service
    accounts.addAccount (makeAccount ("alice@example.com", "pw4", 0)); // again: replaces pw1
    accounts.addAccount (makeAccount ("Alice@example.com", "pw5", 0)); // names compare with case

    EXPECT_EQ (describe (accounts), juce::StringArray ({"Alice@example.com|pw5|0", "alice@example.com|pw4|0",
                                                        "alice@example.com|pw3|1", "bob@example.com|pw2|0"}));

    EXPECT_EQ (accounts.getMenuNames(),
               juce::StringArray ({"Alice@example.com production", "alice@example.com production",
                                   "alice@example.com staging", "bob@example.com production"}));
}

TEST_F (RecentAccountsTest, WithoutTheFileLoginsChangeTheListInMemoryOnly)
{
    RecentAccounts accounts (file);
    EXPECT_FALSE (accounts.isKeptOnDisk());

    accounts.addAccount (makeAccount ("alice@example.com", "pw", 3));

    EXPECT_EQ (accounts.getNumAccounts(), 1);
    EXPECT_FALSE (file.exists()) << "nothing may create the file: keeping the list is the user's choice";
    EXPECT_FALSE (accounts.isKeptOnDisk());
}

TEST_F (RecentAccountsTest, AnExistingFileIsReadAndRewrittenOwnerOnlyInTheOptionsFileFormat)
{
    writeFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<recent_accounts>\n"
               "  <account name=\"bob@example.com\" encryptedPassword=\"8.bbbb\" server=\"2\"/>\n"
               "</recent_accounts>\n");
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);

    RecentAccounts accounts (file);
    EXPECT_TRUE (accounts.isKeptOnDisk());
    EXPECT_EQ (describe (accounts), juce::StringArray ({"bob@example.com|8.bbbb|2"}));

    // Long enough to show the wrapping at 60 characters.
    accounts.addAccount (makeAccount ("carol.long.name@example.com", "16.0123456789ABCDEFGHIJKL", 3));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    EXPECT_EQ (
        bytes.toString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<recent_accounts>\r\n"
        "  <account name=\"carol.long.name@example.com\" encryptedPassword=\"16.0123456789ABCDEFGHIJKL\"\r\n"
        "           server=\"3\"/>\r\n"
        "  <account name=\"bob@example.com\" encryptedPassword=\"8.bbbb\" server=\"2\"/>\r\n"
        "</recent_accounts>\r\n");

    struct stat info
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u) << "the file holds credentials";

    // What was written reads back the same.
    RecentAccounts reread (file);
    EXPECT_EQ (describe (reread), describe (accounts));
}

TEST_F (RecentAccountsTest, AFileThatDoesNotParseGivesAnEmptyListThatTheNextLoginWrites)
{
    writeFile ("<recent_accounts><account name=\"lost\"");

    RecentAccounts accounts (file);
    EXPECT_EQ (accounts.getNumAccounts(), 0);

    accounts.addAccount (makeAccount ("alice@example.com", "pw", 0));

    EXPECT_EQ (describe (RecentAccounts (file)), juce::StringArray ({"alice@example.com|pw|0"}));
}

TEST_F (RecentAccountsTest, EntriesAreReadByPositionAndMissingValuesReadAsEmptyAndProduction)
{
    // Any root and any child type: the list is read by position.
    writeFile ("<something_else>"
               "<entry name=\"no-server\" encryptedPassword=\"p1\"/>"
               "<account name=\"word-server\" encryptedPassword=\"p2\" server=\"staging\"/>"
               "<other server=\"2\"/>"
               "</something_else>");

    RecentAccounts accounts (file);

    EXPECT_EQ (describe (accounts), juce::StringArray ({"no-server|p1|0", "word-server|p2|0", "||2"}));
    EXPECT_EQ (accounts.getMenuNames(),
               juce::StringArray ({"no-server production", "word-server production", " dev"}));

    for (auto index : {-1, 3, 100})
    {
        const auto outOfRange = accounts.getAccount (index);
        EXPECT_EQ (outOfRange.name + outOfRange.encryptedPassword, "") << "index " << index;
        EXPECT_EQ (outOfRange.server, 0) << "index " << index;
    }
}

TEST_F (RecentAccountsTest, ServiceWordsOfTheServers)
{
    const std::pair<int, const char*> cases[] = {{0, "production"}, {1, "staging"},    {2, "dev"},
                                                 {3, "local"},      {4, "production"}, {-1, "production"}};

    for (auto& [server, word] : cases)
        EXPECT_EQ (RecentAccounts::getServiceWord (server), word) << server;
}

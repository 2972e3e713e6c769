#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/** One account that was used to log in: what the login window needs to log in with it again. */
struct RecentAccount
{
    /** The user name (the e-mail address typed at login, without surrounding blanks). */
    juce::String name;

    /** The stored credential exactly as the option "key1" keeps it: enciphered, never clear. */
    juce::String encryptedPassword;

    /** The option "server_selection" at that login: 0 live, 1 staging, 2 dev, 3 local. */
    int server = 0;
};

//==============================================================================
/**
    The accounts used to log in, most recent first, each with its enciphered password and the
    service it was used with; the login window offers them as a menu that switches account and
    service in one step.

    The list is an opt-in: it is kept on disk, in recent_accounts.xml in the per-user data folder,
    only when that file already exists. Nothing in the program creates it; without it every login
    still updates the list, which then lives until the program ends, and the login window leaves
    its menu out.

    The file is read once, at construction, and rewritten whole by every addAccount(): the XML of
    the list (root "recent_accounts", one empty element "account" per entry with the attributes
    name, encryptedPassword and server), written like the options files (declaration, lines
    wrapped at 60 characters, CR LF, no byte-order mark) and, since it holds credentials, readable
    by its owner only.

    Message thread only.
*/
class RecentAccounts
{
public:
    /** The list of recent_accounts.xml in the per-user data folder. */
    RecentAccounts();

    /** The list of the given file. A missing or unparsable file gives an empty list. */
    explicit RecentAccounts (const juce::File& fileToUse);

    /** The file name, in the per-user data folder. */
    static constexpr const char* fileName = "recent_accounts.xml";

    //==============================================================================
    /** The number of entries. */
    int getNumAccounts() const;

    /** An entry; an index out of range gives empty texts and server 0, and so does a missing
        attribute (a server that is not a number reads as 0).
    */
    RecentAccount getAccount (int index) const;

    /**
        Records a login: the first entry with the same name (compared exactly, letter case
        included) and the same server is removed, and the account goes in at the front. The file
        is rewritten when it exists; a write failure is ignored.
    */
    void addAccount (const RecentAccount& account);

    /** One text per entry, in list order: the name, a blank and the service word. */
    juce::StringArray getMenuNames() const;

    /** The word for a server: "staging" for 1, "dev" for 2, "local" for 3, else "production". */
    static juce::String getServiceWord (int server);

    //==============================================================================
    /** The file the list is kept in. */
    const juce::File& getFile() const noexcept { return file; }

    /** True when the file exists: the list is then kept on disk and offered at login. */
    bool isKeptOnDisk() const { return file.existsAsFile(); }

private:
    juce::File file;
    juce::ValueTree tree{"recent_accounts"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentAccounts)
};

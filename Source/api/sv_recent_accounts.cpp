#include "sv_recent_accounts.h"

#include <foundation/sv_bounded_xml_reader.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>

namespace
{
const juce::Identifier accountType ("account");
const juce::Identifier nameProperty ("name");
const juce::Identifier passwordProperty ("encryptedPassword");
const juce::Identifier serverProperty ("server");
} // namespace

//==============================================================================
RecentAccounts::RecentAccounts() : RecentAccounts (zel::getUserAppDataFolder().getChildFile (fileName)) {}

RecentAccounts::RecentAccounts (const juce::File& fileToUse) : file (fileToUse)
{
    // Any well-formed document is taken as it is, whatever its root: entries are read by
    // position only.
    if (auto xml = readBoundedXml (file))
    {
        auto loaded = valueTreeFromBoundedXml (*xml);

        if (loaded.isValid())
            tree = loaded;
    }
}

//==============================================================================
int RecentAccounts::getNumAccounts() const
{
    return tree.getNumChildren();
}

RecentAccount RecentAccounts::getAccount (int index) const
{
    const auto child = tree.getChild (index);

    RecentAccount account;
    account.name = child[nameProperty].toString();
    account.encryptedPassword = child[passwordProperty].toString();
    account.server = (int)child[serverProperty];
    return account;
}

void RecentAccounts::addAccount (const RecentAccount& account)
{
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);

        if (child[nameProperty].toString() == account.name && (int)child[serverProperty] == account.server)
        {
            tree.removeChild (i, nullptr);
            break;
        }
    }

    juce::ValueTree entry (accountType);
    entry.setProperty (nameProperty, account.name, nullptr);
    entry.setProperty (passwordProperty, account.encryptedPassword, nullptr);
    entry.setProperty (serverProperty, account.server, nullptr);
    tree.addChild (entry, 0, nullptr);

    // Only a list the user asked for (by creating the file) is written; a failed write costs
    // nothing but the list on disk.
    if (file.existsAsFile())
        zel::writeXmlFile (file, tree);
}

juce::StringArray RecentAccounts::getMenuNames() const
{
    juce::StringArray names;

    for (int i = 0; i < getNumAccounts(); ++i)
    {
        const auto account = getAccount (i);
        names.add (account.name + " " + getServiceWord (account.server));
    }

    return names;
}

juce::String RecentAccounts::getServiceWord (int server)
{
    switch (server)
    {
        case 1:
            return "staging";
        case 2:
            return "dev";
        case 3:
            return "local";
        default:
            return "production";
    }
}

#pragma once

// What the tests that run the start-up agents share: the account record that the user
// interface waits for, and the waits for the threads of the cloud client and the account record.

#include <common/sv_test_support.h>
#include <database/local_sample_database_schema.h>
#include <shell/sv_main_content_component.h>
#include <sync/sv_account_information.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace svshelltest
{
/**
    Leaves the account record of a previous run in the stored account's folder (for the selected
    service), written as the account information writes it. Without a web service the download
    fails, and this cached record is what the user interface and the user's own content start
    with.
*/
inline void storeCachedAccountRecord()
{
    const auto userName = zel::getAppOptions()->getValue (SettingsKeys::username).toString();
    juce::XmlElement record ("user");

    // Only fields that change nothing else: an update feed address would become an option.
    for (auto [name, value] : {std::pair<const char*, juce::String>{"user_name", userName},
                               {"points_balance", "40"},
                               {"subscription_level", "artist"},
                               {"can_add_usercontent", "true"}})
        record.createNewChildElement (name)->addTextElement (value);

    const auto file = zel::getEnvironmentDataFolder ("account_information.xml", {}, true);
    ASSERT_TRUE (record.writeTo (file)) << file.getFullPathName();
}

/**
    Gives the test's assets the instrument classifier an installed program ships. The session's
    analysis loads it a few seconds in; without it every analysis thread reports the missing
    model in a message window, which lands in whatever a slow test is doing then.
*/
inline void installClassifiers()
{
    const auto target = zel::getAssetsFolder().getChildFile ("classifiers");

    if (!target.isDirectory())
        svtest::getRepositoryAssetsFolder().getChildFile ("classifiers").copyDirectoryTo (target);
}

/**
    Leaves a small tag catalogue cache in the stored account's folder (for the selected service),
    in the catalogue's own file form, so that the catalogue is ready at once without a web
    service and the services that wait for it can start. An existing cache is left alone.
*/
inline void storeCachedTagCatalogue()
{
    const auto file = zel::getEnvironmentDataFolder ("tags.cache", {}, true);

    if (file.existsAsFile())
        return;

    juce::XmlElement cache ("cache");

    const auto addTag = [&cache] (const char* uuid, const juce::Uuid& parent, const char* name)
    {
        auto* tag = cache.createNewChildElement ("SvTag");
        tag->setAttribute ("uuid", uuid);
        tag->setAttribute ("parentId", parent.toDashedString());
        tag->setAttribute ("name", name);
        tag->setAttribute ("readOnly", 1);
        tag->setAttribute ("colour", "ff808080");
        tag->setAttribute ("sortOrder", 0);
        tag->setAttribute ("gridSortOrder", 0);
    };

    addTag ("85f12d84-b241-4f11-91fc-12c9f7935440", SpecialUuids::tagTreeRoot, "INSTRUMENT");
    addTag ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c01", SpecialUuids::instrumentCategory, "Kick");
    addTag ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c02", SpecialUuids::instrumentCategory, "Bass");

    ASSERT_TRUE (cache.writeTo (file)) << file.getFullPathName();
}

/** Removes the stored account's cached record (for the selected service). */
inline void removeCachedAccountRecord()
{
    zel::getEnvironmentDataFolder ("account_information.xml", {}, false).deleteFile();
}

/**
    The cloud client checks its version, and the account record then downloads, each on a thread
    of its own; the services that need them wait for that. Waiting after each tick keeps the
    launches in the order they would have with a client and a record that are there at once.
    A download that cannot succeed (no service, working offline) ends at once; a client that may
    not send is not waited for. The limits only keep a broken run from hanging.
*/
inline void waitForClientAndAccountRecord (MainContentComponent& content)
{
    const auto& s = content.getServices();

    if (auto* api = s.apiClient.get())
        for (int i = 0; i < 20000 && !api->isReady(); ++i)
            juce::Thread::sleep (1);

    const auto downloading = [&s]
    {
        auto* account = s.accountInformation.get();
        return account != nullptr && s.apiClient != nullptr && s.apiClient->isApiEnabled() &&
               !account->hasAccountInformation() && account->isDownloading();
    };

    for (int i = 0; i < 20000 && downloading(); ++i)
        juce::Thread::sleep (1);

    // The tag catalogue of a new account fills itself from the service on a thread of its own;
    // the services that need tags wait for it. Its answer arrives on the message thread.
    if (auto* tags = s.tagManager.get())
    {
        const auto fetching = [&s, tags]
        {
            return s.apiClient != nullptr && s.apiClient->isApiEnabled() && !tags->isReady() &&
                   tags->isDownloading();
        };

        for (int i = 0; i < 20000 && fetching(); ++i)
            juce::Thread::sleep (1);

        svtest::deliverPendingMessages();
    }
}
} // namespace svshelltest

#pragma once

// A small library in a real library database, the services the routes read (filled as the shell
// fills them, covers and links included), the stand-in web service for downloads and previews, and a local
// API on free loopback ports that serves the handlers a test registers, with an authenticated client.

#include <api/api_test_helpers.h>
#include <database/library_test_rows.h>
#include <local_api/local_api_fixture.h>
#include <svsdk/tag_test_helpers.h>

#include <api/product_information_database.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <shell/sv_system_context_maker.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>

#include <zel/zel_settings_keys.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace routestest
{
inline juce::Uuid uuidOf (const char* text)
{
    return juce::Uuid (juce::String (text));
}

/** The library the fixture writes: each kind of item the routes tell apart. */
struct LibraryItems
{
    /** A product folder below the root: synced, "product_id" 7. */
    const juce::Uuid pack = uuidOf ("a0000000-0000-4000-8000-000000000001");

    /** Two files of the stand-in's store catalogue in the pack: synced, claimable demos whose
        masters the stand-in serves, with a noised preview only. storeSample's file is on disk,
        missingSample's is not.
    */
    const juce::Uuid storeSample = uuidOf ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01");
    const juce::Uuid missingSample = uuidOf ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e02");

    /** A synced file below the root outside every product: "BoughtContent" with -1. */
    const juce::Uuid looseSynced = uuidOf ("a0000000-0000-4000-8000-000000000002");

    /** A file with no flag at all ("Unclear"), no attributes and no tags, nothing on disk. */
    const juce::Uuid plain = uuidOf ("a0000000-0000-4000-8000-000000000003");

    /** A user-content root folder with one sample whose file lies in userFiles, and a second
        root that is offline with its sample.
    */
    const juce::Uuid userRoot = uuidOf ("a0000000-0000-4000-8000-000000000004");
    const juce::Uuid userSample = uuidOf ("a0000000-0000-4000-8000-000000000005");
    const juce::Uuid offlineRoot = uuidOf ("a0000000-0000-4000-8000-000000000006");
    const juce::Uuid offlineSample = uuidOf ("a0000000-0000-4000-8000-000000000007");

    /** A user-content file that is in the cloud storage too (flag bits 8 and 15). */
    const juce::Uuid cloudSample = uuidOf ("a0000000-0000-4000-8000-000000000008");

    /** A folder without children. */
    const juce::Uuid emptyFolder = uuidOf ("a0000000-0000-4000-8000-000000000009");

    /** A file with no flags and a "pinned" attribute of "0". */
    const juce::Uuid pinned = uuidOf ("a0000000-0000-4000-8000-00000000000a");

    /** Tags: a tag type, a category below it with one tag, and a uuid the catalogue does not
        know.
    */
    const juce::Uuid tagType = uuidOf ("b0000000-0000-4000-8000-000000000001");
    const juce::Uuid category = uuidOf ("b0000000-0000-4000-8000-000000000002");
    const juce::Uuid kickTag = uuidOf ("b0000000-0000-4000-8000-000000000003");
    const juce::Uuid unknownTag = uuidOf ("b0000000-0000-4000-8000-0000000000ff");

    /** The fingerprint of the store samples, 64 hexadecimal digits as the store's are. */
    const juce::String storeFingerprint = juce::String::repeatedString ("5f", 32);
};

//==============================================================================
/**
    The fixture: a signed-in client of the stand-in service, the library of LibraryItems, a
    tag catalogue, the product catalogue, the preview link cache and agent, and a local API on
    free ports (startApi() and authenticate() of the server's fixture are done in SetUp()).
*/
class LocalApiRoutesFixture : public localapitest::LocalApiFixture
{
protected:
    void SetUp() override
    {
        previewFolder().deleteRecursively();
        ASSERT_TRUE (client.signIn());
        ASSERT_TRUE (database.isReady());
        products = std::make_unique<ProductInformationDatabase> (*client.api, bus);
        linkCache = std::make_unique<PreviewDownloadLinkCache> (*client.api);
        previewAgent = std::make_unique<PreviewDownloadAgent> (*client.api, *linkCache);
        fillLibrary();
        startApi();
        token = authenticate ("elektron", SettingsKeys::local_api_key_elektron);
        ASSERT_TRUE (token.isNotEmpty());
    }

    void TearDown() override
    {
        api.reset();
        previewAgent.reset();
        linkCache.reset();
        products.reset();
        svtest::deliverPendingMessages();
    }

    //==============================================================================
    /** The services as the route table hands them to every handler. */
    LocalApiRouteServices context() { return makeLocalApiRouteServices (browserServices()); }

    /** The browser's services, which the routes' are made from, for a test that adds to them first. */
    SystemContext browserServices()
    {
        SystemContext services;
        services.apiClient = client.api.get();
        services.tagManager = tags.get();
        services.appOptions = zel::getAppOptions();
        services.productDatabase = products.get();
        services.messageManager = &bus;
        services.localDatabase = &database;
        services.previewDownloadAgent = previewAgent.get();
        services.previewLinkCache = linkCache.get();
        services.localApi = api.get();
        services.itemNotifier = &notifier;
        return services;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); }

    /** Registers a handler on the running API. */
    void addRoute (const juce::String& pattern, std::unique_ptr<LocalApiUrlHandler> handler)
    {
        ASSERT_TRUE (api->addRoute (pattern, std::move (handler))) << pattern;
    }

    /** The target ("/api/v1/...", with or without a query) with the client's "auth" added. */
    juce::String withAuth (const juce::String& target) const
    {
        return target + (target.containsChar ('?') ? "&" : "?") + "auth=" + token;
    }

    /** A GET of the target as the authenticated client. */
    localapitest::Answer get (const juce::String& target)
    {
        return localapitest::get (ports[0], withAuth (target));
    }

    /** A request with any method, content type (none when empty) and body. */
    localapitest::Answer send (const juce::String& method, const juce::String& target,
                               const juce::String& contentType, const std::string& body)
    {
        juce::String head = method + " " + withAuth (target) +
                            " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (ports[0]) + "\r\n";

        if (contentType.isNotEmpty())
            head << "Content-Type: " << contentType << "\r\n";

        head << "Content-Length: " << (int)body.size() << "\r\n\r\n";
        return localapitest::sendRaw (ports[0], head.toStdString() + body);
    }

    /** The body of a JSON answer; null (with a failure) when it is not JSON. */
    static nlohmann::json json (const localapitest::Answer& answer)
    {
        auto value = nlohmann::json::parse (answer.body(), nullptr, false);
        EXPECT_FALSE (value.is_discarded()) << answer.raw;
        return value.is_discarded() ? nlohmann::json() : value;
    }

    /** The one line of a plain-text answer, without its line end. */
    static std::string text (const localapitest::Answer& answer)
    {
        auto body = answer.body();

        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.pop_back();

        return body;
    }

    /** The cache file a preview of the fingerprint would have. */
    static juce::File previewFile (const juce::String& fingerprint, bool noised)
    {
        return PreviewDownloadAgent::getPreviewCacheFile (fingerprint, noised);
    }

    static juce::File previewFolder() { return PreviewDownloadAgent::getPreviewCacheFolder(); }

    //==============================================================================
    const LibraryItems items;
    svtest::TempFolder libraryFolder, userFiles;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    svapitest::SignedInClient client;
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, &bus, &notifier};
    svtagtest::HandMadeCatalogue tags;
    std::unique_ptr<ProductInformationDatabase> products;
    std::unique_ptr<PreviewDownloadLinkCache> linkCache;
    std::unique_ptr<PreviewDownloadAgent> previewAgent;
    juce::String token;

private:
    void fillLibrary()
    {
        auto& db = database.getDb();
        using Flags = CloudItemFlags;
        const auto synced = Flags::mask (Flags::SYNCED);
        const auto user = Flags::mask (Flags::USER_CONTENT);
        const auto root = SpecialUuids::rootItem;

        svtest::insertLibraryRow (db, items.pack, root, "Demo pack", true, synced);
        svtest::insertLibraryRow (db, items.storeSample, items.pack, "demo 1.wav", false, synced, 120.0);
        svtest::insertLibraryRow (db, items.missingSample, items.pack, "demo 2.wav", false, synced);
        svtest::insertLibraryRow (db, items.looseSynced, root, "loose.wav", false, synced);
        svtest::insertLibraryRow (db, items.plain, root, "plain.wav", false);
        svtest::insertLibraryRow (db, items.pinned, root, "pinned.txt", false);
        svtest::insertLibraryRow (db, items.userRoot, root, "My samples", true, user);
        svtest::insertLibraryRow (db, items.userSample, items.userRoot, "mine.wav", false, user);
        svtest::insertLibraryRow (db, items.cloudSample, items.userRoot, "cloud.wav", false,
                                  user | Flags::mask (Flags::CLOUD_STORAGE));
        svtest::insertLibraryRow (db, items.offlineRoot, root, "Drive", true, user);
        svtest::insertLibraryRow (db, items.offlineSample, items.offlineRoot, "away.wav", false, user);
        svtest::insertLibraryRow (db, items.emptyFolder, root, "Empty", true);

        item (items.pack).setAttribute ("product_id", "7");

        for (auto uuid : {items.storeSample, items.missingSample})
            item (uuid).setAttribute ("fingerprint", items.storeFingerprint);

        // The store sample's master is here already.
        const auto master = item (items.storeSample).getFile();
        master.getParentDirectory().createDirectory();
        master.replaceWithText ("RIFF master");

        // The user's own files lie outside the library folder.
        const auto mine = userFiles / "mine.wav";
        mine.replaceWithText ("RIFF mine");
        item (items.userSample).setAttribute ("_donorFile", mine.getFullPathName());
        item (items.offlineSample).setAttribute ("_donorFile", (userFiles / "away.wav").getFullPathName());
        database.setUserContentRootAvailable (items.offlineRoot, false);

        item (items.pinned).setAttribute ("pinned", "0");

        tags.add (items.tagType, SpecialUuids::tagTreeRoot, "Instruments");
        tags.add (items.category, items.tagType, "Drums");
        tags.add (items.kickTag, items.category, "Kick");
        item (items.storeSample).assignTag (items.kickTag);
        item (items.storeSample).assignTag (items.unknownTag);
    }
};
} // namespace routestest

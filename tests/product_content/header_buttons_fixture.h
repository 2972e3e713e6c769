#pragma once

// What the tests of the header buttons and the cover share: the buttons' icons installed, a
// collections store, the pack favourites, a helper that records what the buttons ask of it, a
// record of the bus messages they post, and the services that reach all of these.

#include <collections/collections_test_store.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>

#include <api/fake_generic_api.h>
#include <api/product_information_database.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <collections/sv_pack_favourites.h>
#include <foundation/sv_thread_pool.h>
#include <product_content/sv_header_buttons.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <vector>

namespace headerbuttonstest
{
/** Puts the repository's "collections" icons where the buttons look for them, and takes them
    away again.
*/
class InstalledIcons
{
public:
    InstalledIcons()
    {
        for (const auto& name : names)
        {
            const auto target = zel::getAssetFile (HeaderButtons::iconFolder, name);
            target.getParentDirectory().createDirectory();
            EXPECT_TRUE (svtest::getRepositoryAssetsFolder()
                             .getChildFile (HeaderButtons::iconFolder)
                             .getChildFile (name)
                             .copyFileTo (target))
                << name;
        }
    }

    ~InstalledIcons()
    {
        for (const auto& name : names)
            zel::getAssetFile (HeaderButtons::iconFolder, name).deleteFile();
    }

private:
    const juce::StringArray names{"favourite_collection_on.svg",
                                  "favourite_collection_off.svg",
                                  "collectionPrivate.svg",
                                  "collectionPublic.svg",
                                  "copyLink.svg",
                                  "3dots.svg",
                                  "editCover.svg"};
};

/** Records the calls the buttons make of the collections helper, as short texts. */
class RecordingCollectionsUtils : public CollectionsUtils
{
public:
    void addCloudItemLiteToCollection (const SvCollectionRow&, const std::vector<CloudItemLite>&) override {}
    void addSelectionToCollection (const SvCollectionRow&, bool) override {}
    void addToLastCollection (const std::vector<CloudItemLite>&) override {}
    void addToNewCollection (const std::vector<CloudItemLite>&) override {}
    void addOrRemoveItems (const std::vector<CloudItem>&, const SvCollectionRow&, bool) override {}
    void setFavourite (const CloudItem&, bool) override {}
    juce::Uuid createNewCollection() override { return {}; }
    void confirmAndDeleteCollection (const juce::Uuid& id) override { calls.add ("delete " + id.toString()); }
    void setFollowing (const juce::Uuid& id, bool follow) override
    {
        calls.add ((follow ? "follow " : "unfollow ") + id.toString());
    }
    void toggleShared (const juce::Uuid& id) override { calls.add ("toggleShared " + id.toString()); }
    void copySharingLink (const juce::Uuid& id) override { calls.add ("copyLink " + id.toString()); }
    void showEditDialog (const juce::Uuid& id, int mode) override
    {
        calls.add ("edit " + id.toString() + " " + juce::String (mode));
    }
    void saveCollectionEdits (const juce::Uuid&, const juce::String&, const juce::String&,
                              const juce::Array<juce::Uuid>&, const juce::String&, bool) override
    {
    }
    void generateCoverImage (const juce::Uuid&) override {}

    juce::StringArray calls;
};

/** The bus messages of the numbers the buttons post, in delivery order: "55 collections", "56",
    "57".
*/
class PostedMessages
{
public:
    explicit PostedMessages (SimpleMessageManager& bus)
        : sidebar (bus, [this] (const juce::Identifier& name) { texts.add ("55 " + name.toString()); }),
          packs (bus, [this] { texts.add ("56"); }), collections (bus, [this] { texts.add ("57"); })
    {
    }

    /** What was delivered since the last call, once the bus has delivered everything. */
    juce::StringArray take()
    {
        svtest::deliverPendingMessages();
        auto result = texts;
        texts.clear();
        return result;
    }

private:
    juce::StringArray texts;
    SimpleHandler<HeaderButtons::ShowSidebarMessage> sidebar;
    SimpleHandlerNoContent<HeaderButtons::PackMadeFavouriteMessage> packs;
    SimpleHandlerNoContent<HeaderButtons::CollectionFollowedMessage> collections;
};

//==============================================================================
/**
    The services the buttons work with. The pack favourites stay local (their pool takes no
    jobs, so no change goes to a service); the buttons' own pool runs the link requests.
*/
class HeaderButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        favouritesPool.isShutdown = true;
        ASSERT_TRUE (products.isOpen());

        services.collections = &store.get();
        services.messageManager = &store.getBus();
        services.productDatabase = &products;
        services.collectionsUtils = &utils;
        services.packFavourites = &packFavourites;
        services.threadPool = &pool;
        services.sampleBrowser = &browser;
    }

    void TearDown() override { svtest::deliverPendingMessages(); }

    /** A collection row in the store with the flags given. */
    SvCollectionRow putCollection (const juce::String& name, bool owned, bool favourited = false,
                                   bool favouritesList = false, bool deleted = false)
    {
        const juce::Uuid id;
        store.putRow (id, name, 0, owned, deleted);
        auto row = *store.get().getCollectionRow (id);
        row.favourited = favourited;
        row.userFavouritesList = favouritesList;
        EXPECT_TRUE (store.get().updateCollectionRow (row));
        return *store.get().getCollectionRow (id);
    }

    static juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                           juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    const InstalledIcons icons;
    svtest::CollectionsTestStore store;
    svtest::TempFolder folder;
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    ProductInformationDatabase products{api, store.getBus()};
    SvThreadPool favouritesPool{1};
    juce::int64 nowMs = 1766000000000;
    SvPackFavourites packFavourites{api, favouritesPool, folder / "favourite_packs_cache.xml",
                                    [this] { return nowMs; }};
    SvThreadPool pool{1};
    RecordingCollectionsUtils utils;
    juce::Component browser;
    SystemContext services;
    PostedMessages posted{store.getBus()};
};
} // namespace headerbuttonstest

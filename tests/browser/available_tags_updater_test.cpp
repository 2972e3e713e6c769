// The browser's available tags: the library's tags below its root and the store's tag list
// together, replaced by the whole catalogue while they are fewer than 21; a cloud API notice
// fetches the store list again only while fewer than 20 store tags are known.

#include <api/fake_generic_api.h>
#include <browser/sv_available_tags_updater.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

namespace availabletagstest
{
/** The store's tag list answers from a script set by the test; every fetch is counted. */
class ShopTagsApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getAllShopTagUuids (std::vector<juce::Uuid>* uuids) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++fetches;

        // A failing answer may still have listed some tags: the updater must not keep them.
        uuids->insert (uuids->end(), answer.begin(), answer.end());
        return outcome;
    }

    void script (std::vector<juce::Uuid> tags, int outcomeToGive)
    {
        const std::lock_guard<std::mutex> guard (lock);
        answer = std::move (tags);
        outcome = outcomeToGive;
    }

    std::atomic<int> fetches{0};

private:
    std::mutex lock;
    std::vector<juce::Uuid> answer;
    int outcome = ServerOutcome::noConnection;
};

std::vector<juce::Uuid> freshUuids (int count)
{
    std::vector<juce::Uuid> uuids;

    for (int i = 0; i < count; ++i)
        uuids.emplace_back();

    return uuids;
}

std::set<juce::Uuid> asSet (const std::vector<juce::Uuid>& uuids)
{
    return {uuids.begin(), uuids.end()};
}

//==============================================================================
class AvailableTagsUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());

        // The opening full count drops edits queued before it: the tags are counted after it.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return db.getChildInfo().isReady(); }));
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), folder, SpecialUuids::rootItem, "Pack", true));
        ASSERT_TRUE (svtest::insertLibraryRow (db.getDb(), file, folder, "kick.wav", false));

        for (const auto& tag : catalogueTags)
            catalogue.add (tag, juce::Uuid::null(), "tag " + tag.toDashedString().substring (0, 8));

        services.api = &api;
        services.database = &db;
        services.tagManager = catalogue.get();
    }

    /** Counts the tags on the library's one file and waits until the root's figures show them. */
    void tagLibrary (const std::vector<juce::Uuid>& tags)
    {
        const auto item = CloudItem::forUuid (db, file);

        for (const auto& tag : tags)
            db.getChildInfo().tagAddedToItem (item, tag);

        libraryTags.insert (tags.begin(), tags.end());
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return rootTagCount() == (int)libraryTags.size(); }));
    }

    int rootTagCount() { return (int)db.getChildInfo().getTagCountMapForChildren (db.getRoot()).size(); }

    /** Waits until the updater's fetch has ended and the rebuild it asked for has run. */
    void settle (AvailableTagsUpdater& updater)
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !updater.isFetching(); }));
        svtest::deliverPendingMessages();
    }

    std::set<juce::Uuid> published() const { return asSet (available.getAvailableTags()); }

    svtest::RecordingStatus status;
    ShopTagsApi api{status, nullptr};
    svtagtest::HandMadeCatalogue catalogue;
    const std::vector<juce::Uuid> catalogueTags = freshUuids (30);
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    const juce::Uuid folder, file;
    std::set<juce::Uuid> libraryTags;
    svsdk::TagStateCache available;
    AppServices services;
};

TEST_F (AvailableTagsUpdaterTest, FewerThanTwentyOneTagsOfferTheWholeCatalogue)
{
    const struct
    {
        const char* label;
        int libraryTags, shopTags, sharedTags; // sharedTags: store tags that the library also has
        int outcome;
        bool wholeCatalogue;
    } cases[] = {
        {"empty library, failed store request", 0, 0, 0, ServerOutcome::noConnection, true},
        {"21 store tags of a failed request are dropped", 0, 21, 0, ServerOutcome::rejected, true},
        {"21 store tags, empty library", 0, 21, 0, ServerOutcome::success, false},
        {"15 library and 6 store tags", 15, 6, 0, ServerOutcome::success, false},
        {"15 library and 6 store tags, one of them shared", 15, 6, 1, ServerOutcome::success, true},
        {"20 library tags", 20, 0, 0, ServerOutcome::noConnection, true},
        {"21 library tags", 21, 0, 0, ServerOutcome::noConnection, false},
    };

    std::vector<juce::Uuid> tagged;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        // The library only grows, so each case adds the tags it lacks; fewer are never needed
        // after more, as the table is ordered.
        if (c.libraryTags > (int)tagged.size())
        {
            const auto more = freshUuids (c.libraryTags - (int)tagged.size());
            tagLibrary (more);
            tagged.insert (tagged.end(), more.begin(), more.end());
        }

        ASSERT_EQ ((int)tagged.size(), c.libraryTags) << "the table must not shrink the library";

        auto shop = freshUuids (c.shopTags - c.sharedTags);
        shop.insert (shop.end(), tagged.begin(), tagged.begin() + c.sharedTags);
        api.script (shop, c.outcome);

        available.setAvailableTags (std::set<juce::Uuid>{});
        AvailableTagsUpdater updater (services, available);
        settle (updater);

        auto expected = asSet (tagged);

        if (c.outcome == ServerOutcome::success)
            expected.insert (shop.begin(), shop.end());

        EXPECT_EQ (published(), c.wholeCatalogue ? asSet (catalogueTags) : expected);
        EXPECT_EQ (asSet (updater.getShopTagUuids()),
                   c.outcome == ServerOutcome::success ? asSet (shop) : std::set<juce::Uuid>{});
    }
}

TEST_F (AvailableTagsUpdaterTest, AnOnlineNoticeFetchesAgainOnlyWhileFewerThanTwentyStoreTagsAreKnown)
{
    for (const int stored : {19, 20})
    {
        SCOPED_TRACE (stored);
        api.fetches = 0;
        api.script (freshUuids (stored), ServerOutcome::success);

        AvailableTagsUpdater updater (services, available);
        settle (updater);
        ASSERT_EQ (api.fetches.load(), 1);

        // Going offline is no reason to fetch.
        api.setOnline (false);
        svtest::deliverPendingMessages();
        settle (updater);
        EXPECT_EQ (api.fetches.load(), 1);

        api.setOnline (true);
        svtest::deliverPendingMessages();
        settle (updater);
        EXPECT_EQ (api.fetches.load(), stored < 20 ? 2 : 1);
    }
}

TEST_F (AvailableTagsUpdaterTest, LibraryAndCatalogueChangesRebuildTheSet)
{
    const auto first = freshUuids (20);
    tagLibrary (first);

    AvailableTagsUpdater updater (services, available);
    settle (updater);
    ASSERT_EQ (published(), asSet (catalogueTags));

    // A tag added to the catalogue is offered while the catalogue stands in.
    const juce::Uuid addedToCatalogue;
    catalogue.get()->addTag (svtagtest::makeTag (addedToCatalogue, juce::Uuid::null(), "Added"), true);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return available.isTagAvailable (addedToCatalogue); }));

    // The library's 21st tag reaches the set through the count cache's notice.
    const juce::Uuid twentyFirst;
    tagLibrary ({twentyFirst});
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return published() == libraryTags; }));
    EXPECT_FALSE (available.isTagAvailable (addedToCatalogue));
}
} // namespace availabletagstest

// The preview link cache: which items can be registered, how interest moves and is purged, the
// bulk fetching in batches of 75 and the renewal after 180 s (measured with an injected clock),
// and lookups that fall back to a single request when the cache has no link.
//
// The client is a fake that answers bulk requests with made-up links and records every batch,
// so each pass of the cache's thread can be checked exactly.

#include "sync_test_support.h"

#include <api/fake_generic_api.h>
#include <api/preview_link.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_crash_submitter.h>
#include <sync/sv_preview_link_cache.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr juce::uint64 syncedFlag = 1;

/** Answers bulk requests with a link per asked item and records what was asked. */
class LinkApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    int getPreviewUrls (const juce::StringArray& uuids, std::vector<PreviewLink>& links) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        batches.push_back (uuids);
        links.clear();

        if (!bulkSucceeds)
            return ServerOutcome::failed;

        for (const auto& uuid : uuids)
            links.push_back ({uuid, SvURL::createWithoutParsing (bulkLink (uuid, (int)batches.size())),
                              noisedItems.contains (uuid)});

        for (const auto& uuid : extraAnswers)
            links.push_back (
                {uuid, SvURL::createWithoutParsing (bulkLink (uuid, (int)batches.size())), false});

        return ServerOutcome::success;
    }

    int getPreviewUrl (const juce::String& uuid, SvURL& previewUrl, bool& noised) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        singleRequests.add (uuid);
        previewUrl = {};
        noised = false;

        if (singleOutcome == ServerOutcome::success)
            previewUrl = SvURL ("https://single.invalid/" + uuid + ".ogg");

        return singleOutcome;
    }

    /** The link the n-th bulk request (from 1) hands out for an item. */
    static juce::String bulkLink (const juce::String& uuid, int batch)
    {
        return "https://bulk.invalid/" + uuid + ".ogg?batch=" + juce::String (batch);
    }

    std::vector<juce::StringArray> getBatches()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return batches;
    }

    juce::StringArray getSingleRequests()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return singleRequests;
    }

    std::atomic<bool> bulkSucceeds{true};
    std::atomic<int> singleOutcome{ServerOutcome::success};
    juce::StringArray noisedItems, extraAnswers; // set before the cache asks

private:
    std::mutex mutex;
    std::vector<juce::StringArray> batches;
    juce::StringArray singleRequests;
};

//==============================================================================
/** Stands in for the user interface's watcher: a test "deletes" a component through it. */
class RecordingWatcher : public SvComponentWatcher
{
public:
    void watch (juce::Component& component, DeletionCallback onDeleted) override
    {
        callbacks.emplace (&component, std::move (onDeleted));
    }

    void stopWatching (juce::Component& component) override { callbacks.erase (&component); }

    /** Reports the component's deletion, as the real watcher does from the component's
        destructor, then deletes it.
    */
    void deleteComponent (std::unique_ptr<juce::Component> component)
    {
        if (const auto found = callbacks.find (component.get()); found != callbacks.end())
        {
            auto callback = std::move (found->second);
            callbacks.erase (found);
            callback (*component);
        }

        component.reset();
    }

    std::map<juce::Component*, DeletionCallback> callbacks;
};

//==============================================================================
class PreviewLinkCacheTest : public svsynctest::ReportingTest
{
protected:
    void SetUp() override
    {
        startUsageEvents();
        cache = std::make_unique<PreviewDownloadLinkCache> (api, [this] { return now.load(); });

        auto recordingWatcher = std::make_unique<RecordingWatcher>();
        watcher = recordingWatcher.get();
        cache->setComponentWatcher (std::move (recordingWatcher));

        // The first pass runs at start, on an empty cache.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return cache->getNumPassesCompleted() >= 1; }));
    }

    void TearDown() override
    {
        cache.reset();
        components.clear();
        svtest::deliverPendingMessages();
    }

    /** Adds a library row and answers its item. */
    CloudItem addItem (const juce::String& name, bool isDirectory, juce::uint64 flags,
                       const juce::String& fingerprint)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, isDirectory, flags);
        auto item = CloudItem::forUuid (db, uuid);

        if (fingerprint.isNotEmpty())
            db.setAttributeValue (item.getRowId(), "fingerprint", fingerprint);

        return item;
    }

    /** A synced file with a fingerprint: what the cache keeps links for. */
    CloudItem addPreviewableItem (const juce::String& name)
    {
        return addItem (name, false, syncedFlag, "0123456789abcdef0123456789abcdef");
    }

    juce::Component* newComponent()
    {
        components.push_back (std::make_unique<juce::Component>());
        return components.back().get();
    }

    /** Wakes the cache once and waits until that pass (and any full batches after it) has ended.
        Registrations only queue a wake-up; it is dropped here so exactly one pass starts.
    */
    void runPass (int expectedPasses = 1)
    {
        cache->cancelPendingUpdate();
        const auto before = cache->getNumPassesCompleted();
        cache->notify();
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return cache->getNumPassesCompleted() >= before + expectedPasses; }));
    }

    LinkApi api{status, nullptr};

    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};

    std::atomic<juce::int64> now{1700000000000};
    std::unique_ptr<PreviewDownloadLinkCache> cache;
    RecordingWatcher* watcher = nullptr; // owned by the cache
    std::vector<std::unique_ptr<juce::Component>> components;
};
} // namespace

//==============================================================================
TEST_F (PreviewLinkCacheTest, OnlySyncedFilesWithAFingerprintAreRegistered)
{
    const struct
    {
        const char* name;
        bool isDirectory;
        juce::uint64 flags;
        const char* fingerprint;
        bool registered;
    } cases[] = {
        {"synced file", false, syncedFlag, "00112233445566778899aabbccddeeff", true},
        {"synced file, other flags", false, syncedFlag | 64, "00112233445566778899aabbccddeeff", true},
        {"synced folder", true, syncedFlag, "00112233445566778899aabbccddeeff", false},
        {"file not on the service", false, 64, "00112233445566778899aabbccddeeff", false},
        {"synced file, no hash", false, syncedFlag, "", false},
    };

    juce::String withoutHash;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto item = addItem (c.name, c.isDirectory, c.flags, c.fingerprint);

        if (juce::String (c.fingerprint).isEmpty())
            withoutHash = item.getUuid().toDashedString() + " " + c.name;
        const auto before = cache->getNumEntries();

        cache->registerInterest (newComponent(), item);
        EXPECT_EQ (cache->getNumEntries(), before + (c.registered ? 1 : 0));
    }

    // The null item is ignored as well.
    cache->registerInterest (newComponent(), CloudItem());
    EXPECT_EQ (cache->getNumEntries(), 2);

    // Only the item without hash is reported.
    juce::StringArray warnings;

    for (const auto& record : events())
        if (record.contains ("registerInterest"))
            warnings.add (record);

    ASSERT_EQ (warnings.size(), 1) << warnings.joinIntoString ("\n");
    EXPECT_TRUE (warnings[0].startsWith ("WARNING"));
    EXPECT_TRUE (warnings[0].contains (
        "message=PreviewDownloadLinkCache::registerInterest: sha is missing for " + withoutHash))
        << warnings[0];
}

TEST_F (PreviewLinkCacheTest, InterestMovesWithTheComponentAndUnwantedItemsGoAtTheNextPass)
{
    const auto first = addPreviewableItem ("first");
    const auto second = addPreviewableItem ("second");
    const auto third = addPreviewableItem ("third");

    auto* mover = newComponent();
    auto* keeper = newComponent();
    auto shortLived = std::make_unique<juce::Component>();

    cache->registerInterest (mover, first);
    cache->registerInterest (keeper, first);
    cache->registerInterest (shortLived.get(), second);
    cache->registerInterest (mover, third); // moves from the first item

    // Interest only ever adds entries until a pass purges.
    watcher->deleteComponent (std::move (shortLived));
    EXPECT_EQ (cache->getNumEntries(), 3);

    runPass();

    // The first item is still wanted by the keeper; the deleted component's item is gone.
    EXPECT_EQ (cache->getNumEntries(), 2);
    EXPECT_TRUE (cache->hasLink (first.getUuid()));
    EXPECT_FALSE (cache->hasLink (second.getUuid()));
    EXPECT_TRUE (cache->hasLink (third.getUuid()));

    // Taking the last interest away lets the next pass drop the item.
    cache->removeInterest (keeper);
    runPass();
    EXPECT_EQ (cache->getNumEntries(), 1);
    EXPECT_FALSE (cache->hasLink (first.getUuid()));
}

TEST_F (PreviewLinkCacheTest, LinksAreFetchedInBatchesOf75InRegistrationOrder)
{
    juce::StringArray registered;

    for (int i = 0; i < 200; ++i)
    {
        const auto item = addPreviewableItem ("item " + juce::String (i));
        cache->registerInterest (newComponent(), item);
        registered.add (item.getUuid().toDashedString());
    }

    // A full batch starts the next pass at once: three passes from one wake-up.
    runPass (3);

    const auto batches = api.getBatches();
    ASSERT_EQ (batches.size(), 3u);
    EXPECT_EQ (batches[0].size(), 75);
    EXPECT_EQ (batches[1].size(), 75);
    EXPECT_EQ (batches[2].size(), 50);

    juce::StringArray asked;

    for (const auto& batch : batches)
        asked.addArray (batch);

    EXPECT_EQ (asked, registered);

    for (const auto& uuid : registered)
        EXPECT_TRUE (cache->hasLink (juce::Uuid (uuid))) << uuid;

    // Every link is fresh now: the next pass asks for nothing.
    runPass();
    EXPECT_EQ (api.getBatches().size(), 3u);
}

TEST_F (PreviewLinkCacheTest, LinksAreRenewedOnceOlderThan180Seconds)
{
    const auto item = addPreviewableItem ("renewed");
    const auto uuid = item.getUuid().toDashedString();
    cache->registerInterest (newComponent(), item);

    const auto fetchedAt = now.load();
    runPass();
    ASSERT_EQ (api.getBatches().size(), 1u);

    PreviewDownloadAgent::Request request;
    request.uuid = item.getUuid();

    const auto lookUp = [&]
    {
        SvURL link;
        bool noised = true;
        EXPECT_EQ (cache->getPreviewLink (request, link, noised), ServerOutcome::success);
        EXPECT_FALSE (noised);
        return link.toString (true);
    };

    const struct
    {
        juce::int64 age;
        size_t batchesAfter;
    } steps[] = {
        {179999, 1},
        {180000, 1}, // exactly 180 s old: kept
        {180001, 2}, // older: fetched again
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.age);
        now = fetchedAt + step.age;

        // Whatever its age, a cached link is handed out without asking the service.
        EXPECT_EQ (lookUp(), LinkApi::bulkLink (uuid, 1));

        runPass();
        EXPECT_EQ (api.getBatches().size(), step.batchesAfter);
    }

    EXPECT_EQ (lookUp(), LinkApi::bulkLink (uuid, 2));

    // The renewed link counts its age from the pass that fetched it.
    now = now.load() + 180000;
    runPass();
    EXPECT_EQ (api.getBatches().size(), 2u);

    EXPECT_TRUE (api.getSingleRequests().isEmpty());
}

TEST_F (PreviewLinkCacheTest, FailedBulkRequestsAreRetriedAndAnswersForUnknownItemsIgnored)
{
    const auto item = addPreviewableItem ("retried");
    cache->registerInterest (newComponent(), item);

    api.bulkSucceeds = false;
    runPass();
    EXPECT_FALSE (cache->hasLink (item.getUuid()));

    // The next pass asks again; an answer for an item nobody registered adds nothing.
    const juce::Uuid stranger;
    api.extraAnswers.add (stranger.toDashedString());
    api.bulkSucceeds = true;
    runPass();

    ASSERT_EQ (api.getBatches().size(), 2u);
    EXPECT_EQ (api.getBatches()[1], juce::StringArray (item.getUuid().toDashedString()));
    EXPECT_TRUE (cache->hasLink (item.getUuid()));
    EXPECT_FALSE (cache->hasLink (stranger));
    EXPECT_EQ (cache->getNumEntries(), 1);
}

TEST_F (PreviewLinkCacheTest, LookupsWithoutACachedLinkAskForTheSingleLink)
{
    const auto noisedItem = addPreviewableItem ("noised");
    api.noisedItems.add (noisedItem.getUuid().toDashedString());
    cache->registerInterest (newComponent(), noisedItem);
    runPass();

    PreviewDownloadAgent::Request request;
    SvURL link;
    bool noised = false;

    // The cached link carries the service's noised flag.
    request.uuid = noisedItem.getUuid();
    ASSERT_EQ (cache->getPreviewLink (request, link, noised), ServerOutcome::success);
    EXPECT_TRUE (noised);
    EXPECT_TRUE (api.getSingleRequests().isEmpty());

    // An item nobody registered: the single request's outcome is handed back unchanged, and
    // what it fetched is not kept.
    for (const auto outcome :
         {(int)ServerOutcome::success, (int)ServerOutcome::rejected, (int)ServerOutcome::noConnection})
    {
        SCOPED_TRACE (outcome);
        const juce::Uuid stranger;
        request.uuid = stranger;
        api.singleOutcome = outcome;
        link = SvURL ("https://stale.invalid/x.ogg");

        EXPECT_EQ (cache->getPreviewLink (request, link, noised), outcome);
        EXPECT_EQ (api.getSingleRequests()[api.getSingleRequests().size() - 1], stranger.toDashedString());
        EXPECT_EQ (link.isEmpty(), outcome != ServerOutcome::success);
        EXPECT_FALSE (cache->hasLink (stranger));
    }

    EXPECT_EQ (cache->getNumEntries(), 1);
}

// The cache of the main library's tag rows that searches share: which entry a key finds, how
// entries expire, and that every item change empties it, even one arriving while the clearing is
// held back, and even for rows a search was still reading when the change came.

#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_user_library_search_tag_cache.h>

#include <gtest/gtest.h>

namespace
{

using RowIds = UserLibrarySearchTagCache::RowIds;

juce::Uuid keyFromText (const char* text)
{
    return juce::Uuid (juce::String (text));
}

const juce::Uuid keyA = keyFromText ("a0000000-0000-4000-8000-000000000001");
const juce::Uuid keyB = keyFromText ("b0000000-0000-4000-8000-000000000001");

class SearchTagCacheTest : public ::testing::Test
{
protected:
    bool store (const juce::Uuid& key, RowIds rows)
    {
        return cache.store (key, std::move (rows), cache.getGeneration());
    }

    /** Reports an item change and waits until the cache has been emptied for it. */
    void changeItemAndWaitForClearing()
    {
        const auto before = cache.getGeneration();
        notifier.itemChanged (juce::Uuid(), 1);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cache.getGeneration() > before; }));
    }

    juce::int64 nowMs = 1800000000000;
    UserLibrarySearchTagCache cache{[this] { return nowMs; }};
    CloudItemNotifier notifier;
};

class SearchTagCacheChangeTest : public SearchTagCacheTest
{
protected:
    SearchTagCacheChangeTest() { notifier.addListener (&cache); }
    ~SearchTagCacheChangeTest() override { notifier.removeListener (&cache); }
};

/** Counts the notices about one item; the library's own caches announce other items meanwhile. */
class CountingListener : public CloudItemListener
{
public:
    CountingListener() { setItemUuid (watched); }
    void cloudItemChanged (int) override { ++numChanges; }

    const juce::Uuid watched;
    int numChanges = 0;
};

} // namespace

//==============================================================================
TEST_F (SearchTagCacheTest, LookupFindsTheOldestEntryOfItsKey)
{
    EXPECT_FALSE (cache.lookup (keyA).has_value());

    ASSERT_TRUE (store (keyA, {1, 2}));
    ASSERT_TRUE (store (keyB, {3}));
    ASSERT_TRUE (store (keyA, {9}));

    EXPECT_EQ (cache.lookup (keyA), RowIds ({1, 2}));
    EXPECT_EQ (cache.lookup (keyB), RowIds ({3}));

    // Keys that share their first eight bytes are different keys.
    EXPECT_FALSE (cache.lookup (keyFromText ("a0000000-0000-4000-8000-000000000002")).has_value());
    EXPECT_FALSE (cache.lookup (keyFromText ("a0000000-0000-4000-9000-000000000001")).has_value());

    // An empty row set is an answer too: the tags are on no item.
    ASSERT_TRUE (store (keyFromText ("c0000000-0000-4000-8000-000000000001"), {}));
    EXPECT_EQ (cache.lookup (keyFromText ("c0000000-0000-4000-8000-000000000001")), RowIds());
}

TEST_F (SearchTagCacheTest, EntriesOlderThan2700SecondsGoAtTheNextCheck)
{
    EXPECT_TRUE (cache.isTimerRunning());
    EXPECT_EQ (cache.getTimerInterval(), UserLibrarySearchTagCache::expiryCheckIntervalMs);

    struct Case
    {
        juce::int64 ageMs;
        bool kept;
    };

    const Case cases[] = {
        {44 * 60 * 1000, true},    {2700 * 1000, true},
        {2700 * 1000 + 999, true}, // not yet a whole second over
        {2701 * 1000, false},      {46 * 60 * 1000, false},
    };

    const auto checkTime = nowMs;
    std::vector<juce::Uuid> keys;

    for (const auto& c : cases)
    {
        nowMs = checkTime - c.ageMs;
        keys.push_back (juce::Uuid());
        ASSERT_TRUE (store (keys.back(), {c.ageMs}));
    }

    nowMs = checkTime;

    // Nothing goes before the check...
    for (auto& key : keys)
        EXPECT_TRUE (cache.lookup (key).has_value());

    cache.timerCallback();

    for (size_t i = 0; i < keys.size(); ++i)
    {
        SCOPED_TRACE (cases[i].ageMs);
        EXPECT_EQ (cache.lookup (keys[i]).has_value(), cases[i].kept);
    }
}

TEST_F (SearchTagCacheTest, ANewerEntryOfAKeyIsFoundOnceTheOlderHasExpired)
{
    ASSERT_TRUE (store (keyA, {1}));
    nowMs += 10 * 60 * 1000;
    ASSERT_TRUE (store (keyA, {2}));
    ASSERT_TRUE (store (keyB, {3}));

    nowMs += 40 * 60 * 1000;
    cache.timerCallback();

    EXPECT_EQ (cache.lookup (keyA), RowIds ({2}));
    EXPECT_EQ (cache.lookup (keyB), RowIds ({3}));
}

TEST_F (SearchTagCacheChangeTest, AnyItemChangeEmptiesTheCache)
{
    ASSERT_TRUE (store (keyA, {1}));
    ASSERT_TRUE (store (keyB, {2}));

    notifier.itemChanged (juce::Uuid(), 2);

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !cache.lookup (keyA) && !cache.lookup (keyB); }));
}

TEST_F (SearchTagCacheChangeTest, AChangeWhileTheClearingIsHeldBackStillEmptiesTheCache)
{
    changeItemAndWaitForClearing();

    // The clearing that just ran holds the next one back for its interval; a change now must
    // not be lost, or these rows would be used for as long as they do not expire.
    ASSERT_TRUE (store (keyA, {1}));
    const auto generation = cache.getGeneration();
    notifier.itemChanged (juce::Uuid(), 1);

    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !cache.lookup (keyA); }));
    EXPECT_EQ (cache.getGeneration(), generation + 1);
}

TEST_F (SearchTagCacheChangeTest, RowsReadBeforeAClearingAreRefused)
{
    // A search takes the generation, reads its rows, and the library changes meanwhile.
    const auto generationAtStart = cache.getGeneration();
    changeItemAndWaitForClearing();

    EXPECT_FALSE (cache.store (keyA, {1}, generationAtStart));
    EXPECT_FALSE (cache.lookup (keyA).has_value());

    // Rows read after the clearing are kept.
    EXPECT_TRUE (cache.store (keyA, {2}, cache.getGeneration()));
    EXPECT_EQ (cache.lookup (keyA), RowIds ({2}));
}

//==============================================================================
TEST (SharedSearchTagCacheTest, OnlyTheMainLibraryEmptiesTheSharedCache)
{
    // A fresh instance, so that no clearing of an earlier test is being held back.
    UserLibrarySearchTagCache::deleteInstance();

    CloudItemNotifier notifier;
    CountingListener counter;
    notifier.addItemListener (counter);

    {
        LocalSampleDatabase collection (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
        auto* cache = UserLibrarySearchTagCache::getInstance();
        ASSERT_NE (cache, nullptr);
        ASSERT_TRUE (cache->store (keyA, {1}, cache->getGeneration()));

        notifier.itemChanged (counter.watched, 1);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return counter.numChanges == 1; }));
        svtest::deliverPendingMessages();

        EXPECT_EQ (cache->lookup (keyA), RowIds ({1}));
    }

    {
        LocalSampleDatabase library (juce::File(), juce::File(), nullptr, true, nullptr, &notifier);
        auto* cache = UserLibrarySearchTagCache::getInstanceWithoutCreating();
        ASSERT_NE (cache, nullptr);

        notifier.itemChanged (juce::Uuid(), 1);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !cache->lookup (keyA); }));
    }
}

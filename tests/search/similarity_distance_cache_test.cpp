// The distances of a page's items to the reference sound: computed once per reference, penalties
// that replace rather than add up, and two threads computing one item at the same time.

#include <search/similarity_distance_cache.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace
{

// Each test gets its own catalogue, library and cache, so no distance or penalty can leak from one
// test into the next.
class SimilarityDistanceCacheTest : public ::testing::Test
{
protected:
    // Writes the row straight into the database under a fresh uuid and only then looks the item up
    // by it. The centroid is set last, on the item that the test goes on to use.
    CloudItem addFile (const juce::String& name, double centroid)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, false);
        auto item = CloudItem::forUuid (library, uuid);
        setCentroid (item, centroid);
        return item;
    }

    // Sets slot 15 only and leaves the rest as value-initialised, so the attributes of two items
    // made here differ by the centroid alone. It can be called again on the same item to move it
    // after a distance has been stored.
    static void setCentroid (const CloudItem& item, double centroid)
    {
        FastAttributes::ValueSet values{};
        values[15] = centroid;
        item.setFastAttributes (values);
    }

    juce::String originOf (const CloudItem& item)
    {
        return SimilarityDistanceCache::positionOf (item, tags).toXmlText();
    }

    svtagtest::HandMadeCatalogue catalogue;
    svsdk::TagManager& tags = *catalogue.get();
    // Must stay above the library, which is built with its address: members are destroyed in
    // reverse order, so the notifier outlives the library.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SimilarityDistanceCache cache;
};

TEST_F (SimilarityDistanceCacheTest, DistancesAreMeasuredFromTheReferenceText)
{
    const auto reference = addFile ("kick 01", 200.0);
    const auto near = addFile ("kick 02", 220.0);
    const auto far = addFile ("pad", 4000.0);
    cache.setReference (originOf (reference));

    EXPECT_EQ (cache.getReference(), svsdk::SimilaritySearchPosition::fromXmlText (originOf (reference)));
    EXPECT_NEAR (cache.getDistance (reference, tags), 0.0f, 1.0e-4f);
    EXPECT_LT (cache.getDistance (near, tags), cache.getDistance (far, tags));
    // Measured against the reference as the cache parsed it, not against the item, so rounding in
    // the text form affects both sides alike.
    EXPECT_FLOAT_EQ (cache.getDistance (far, tags),
                     SimilarityDistanceCache::positionOf (far, tags).distanceTo (cache.getReference()));
}

TEST_F (SimilarityDistanceCacheTest, ADistanceIsKeptUntilTheReferenceIsSetAgain)
{
    const auto reference = addFile ("kick 01", 200.0);
    const auto other = addFile ("kick 02", 900.0);
    cache.setReference (originOf (reference));
    const auto first = cache.getDistance (other, tags);

    // The item now has the reference's own centroid, so a fresh measurement would be smaller than
    // the first. Getting the old value back proves that it was stored.
    setCentroid (other, 200.0);
    EXPECT_FLOAT_EQ (cache.getDistance (other, tags), first) << "the stored value, not a new one";

    // The text is the same as before, yet setting it still drops the stored distances. A shortcut
    // for an unchanged reference would break this.
    cache.setReference (originOf (reference));
    EXPECT_LT (cache.getDistance (other, tags), first);
}

TEST_F (SimilarityDistanceCacheTest, APenaltyIsOnePointFiveOnceAndGoesWithTheReference)
{
    const auto reference = addFile ("kick 01", 200.0);
    const auto penalised = addFile ("kick 02", 300.0);
    const auto spared = addFile ("kick 03", 400.0);
    cache.setReference (originOf (reference));

    // Twice on purpose: a penalty that added up would give 3.0 instead of 1.5.
    cache.penalise (penalised);
    cache.penalise (penalised);

    EXPECT_FLOAT_EQ (cache.getAdjustedDistance (penalised, tags), cache.getDistance (penalised, tags) + 1.5f);
    EXPECT_FLOAT_EQ (cache.getAdjustedDistance (spared, tags), cache.getDistance (spared, tags));

    cache.setReference (originOf (reference));
    EXPECT_FLOAT_EQ (cache.getAdjustedDistance (penalised, tags), cache.getDistance (penalised, tags));

    // Items without a record share the null uuid, and so one distance and one penalty.
    cache.penalise (CloudItem());
    EXPECT_FLOAT_EQ (cache.getAdjustedDistance (CloudItem(), tags),
                     cache.getDistance (CloudItem(), tags) + 1.5f);
}

//==============================================================================
/** A measure that hands out 1, 2, 3 ... and can hold its first call until released. */
struct GatedMeasure
{
    std::atomic<int> calls{0};
    // A promise can be fulfilled only once, and a second set_value would throw. That is why the
    // measure touches firstEntered in its first call alone.
    std::promise<void> firstEntered, releaseFirst;
    // Initialised from releaseFirst, so it has to be declared after it.
    std::shared_future<void> release{releaseFirst.get_future().share()};

    // The returned function holds a pointer to this object, so the measure has to outlive the
    // cache it is given to. The tests declare it first for that reason.
    SimilarityDistanceCache::DistanceFunction make()
    {
        return [this] (const CloudItem&, const svsdk::TagManager&, const svsdk::SimilaritySearchPosition&)
        {
            // The number is taken on entry, before any waiting. A first call that is held back
            // therefore still returns 1, even when the second has returned 2 in the meantime.
            const auto call = ++calls;

            if (call == 1)
            {
                firstEntered.set_value();
                release.wait();
            }

            return (float)call;
        };
    }
};

TEST_F (SimilarityDistanceCacheTest, TheFirstStoredDistanceWinsARace)
{
    GatedMeasure measure;
    SimilarityDistanceCache raced (measure.make());
    const auto item = addFile ("kick 01", 200.0);

    // The first thread computes without the lock and is held there; the second computes, stores
    // and returns its own value meanwhile, which the first must then take over.
    auto slow = std::async (std::launch::async, [&] { return raced.getDistance (item, tags); });
    // Without this wait the call below could enter the measure first, become call 1 and block for
    // good, as the release comes after it.
    measure.firstEntered.get_future().wait();

    // Returns only because the cache does not hold its lock while measuring. Otherwise this call
    // would wait for the slow one, and the slow one for the release below.
    const auto fast = raced.getDistance (item, tags);
    measure.releaseFirst.set_value();

    EXPECT_FLOAT_EQ (fast, 2.0f);
    EXPECT_FLOAT_EQ (slow.get(), 2.0f);
    EXPECT_FLOAT_EQ (raced.getDistance (item, tags), 2.0f);
    // The third request was answered from the stored 2, so the measure ran just for the two racing
    // calls.
    EXPECT_EQ (measure.calls.load(), 2);
}

TEST_F (SimilarityDistanceCacheTest, ADistanceForAnOlderReferenceIsNotStored)
{
    GatedMeasure measure;
    SimilarityDistanceCache raced (measure.make());
    const auto item = addFile ("kick 01", 200.0);

    auto slow = std::async (std::launch::async, [&] { return raced.getDistance (item, tags); });
    measure.firstEntered.get_future().wait();

    // Changes the reference while the slow call is still measuring for the old one. It has to
    // happen before the release, or the distance could be stored first and the case would not
    // arise.
    raced.setReference (originOf (item));
    measure.releaseFirst.set_value();

    EXPECT_FLOAT_EQ (slow.get(), 1.0f) << "the caller still gets what it computed";
    EXPECT_FLOAT_EQ (raced.getDistance (item, tags), 2.0f) << "computed again for the new reference";
}

} // namespace

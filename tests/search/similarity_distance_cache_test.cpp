#include <search/sv_similarity_score_cache.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/sv_database_ids.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

namespace
{

class SimilarityScoreCacheTest : public ::testing::Test
{
protected:
    CloudItem addFile (const juce::String& name, double centroid)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, false);
        auto item = CloudItem::forUuid (library, uuid);
        FastAttributes::ValueSet values{};
        values[15] = centroid;
        item.setFastAttributes (values);
        return item;
    }

    svtagtest::HandMadeCatalogue catalogue;
    svsdk::TagManager& tags = *catalogue.get();
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SimilarityScoreCache cache;
};

TEST_F (SimilarityScoreCacheTest, ScoresAreDistancesToTheReference)
{
    const auto reference = addFile ("kick 01", 200.0);
    const auto near = addFile ("kick 02", 220.0);
    const auto far = addFile ("pad", 4000.0);
    cache.setReference (SimilarityScoreCache::positionOf (reference, tags));

    EXPECT_FLOAT_EQ (cache.getScore (reference, tags), 0.0f);
    EXPECT_GT (cache.getScore (near, tags), 0.0f);
    EXPECT_LT (cache.getScore (near, tags), cache.getScore (far, tags));
    EXPECT_FLOAT_EQ (cache.getScore (far, tags),
                     cache.getReference().distanceTo (SimilarityScoreCache::positionOf (far, tags)));
}

TEST_F (SimilarityScoreCacheTest, AScoreIsKeptUntilTheReferenceChanges)
{
    const auto reference = addFile ("kick 01", 200.0);
    const auto other = addFile ("kick 02", 900.0);
    cache.setReference (SimilarityScoreCache::positionOf (reference, tags));
    const auto first = cache.getScore (other, tags);

    FastAttributes::ValueSet moved{};
    moved[15] = 200.0;
    other.setFastAttributes (moved);
    EXPECT_FLOAT_EQ (cache.getScore (other, tags), first);

    cache.setReference (SimilarityScoreCache::positionOf (reference, tags));
    EXPECT_LT (cache.getScore (other, tags), first);
}

TEST_F (SimilarityScoreCacheTest, PenaltiesAddToTheScoreOnceAndGoWithTheReference)
{
    const auto reference = addFile ("kick 01", 200.0);
    const auto penalised = addFile ("kick 02", 300.0);
    const auto spared = addFile ("kick 03", 400.0);
    cache.setReference (SimilarityScoreCache::positionOf (reference, tags));

    cache.addPenalty (penalised);
    cache.addPenalty (penalised);

    EXPECT_FLOAT_EQ (cache.getScoreWithPenalty (penalised, tags), cache.getScore (penalised, tags) + 1.5f);
    EXPECT_FLOAT_EQ (cache.getScoreWithPenalty (spared, tags), cache.getScore (spared, tags));

    cache.setReference (SimilarityScoreCache::positionOf (reference, tags));
    EXPECT_FLOAT_EQ (cache.getScoreWithPenalty (penalised, tags), cache.getScore (penalised, tags));
}

TEST_F (SimilarityScoreCacheTest, ItemsWithoutRecordShareOneScore)
{
    cache.setReference (SimilarityScoreCache::positionOf (addFile ("kick 01", 200.0), tags));
    cache.addPenalty (CloudItem());

    EXPECT_FLOAT_EQ (cache.getScoreWithPenalty (CloudItem(), tags), cache.getScore (CloudItem(), tags) + 1.5f);
}

} // namespace

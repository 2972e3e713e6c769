// The tally of the tags of a page's results and the suggestions made from it: ancestors counted
// once per item, the item cap, notices, and the order of the suggestions.

#include "common/sv_test_support.h"

#include <database/cloud_item_shared_object.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <search/sv_tag_tally.h>
#include <svsdk/tag_test_helpers.h>

#include <gtest/gtest.h>

namespace tagtallytest
{

struct TallyFixture : public ::testing::Test
{
    TallyFixture()
    {
        catalogue.add (drums, SpecialUuids::tagTreeRoot, "DRUMS");
        catalogue.add (kick, drums, "KICK");
        catalogue.add (snare, drums, "SNARE");
        catalogue.add (bass, SpecialUuids::tagTreeRoot, "BASS");
        tally.addListener (&notices);
    }

    CloudItem item (std::initializer_list<juce::Uuid> tags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, "item.wav", false);
        auto made = CloudItem::forUuid (db, uuid);

        for (auto& tag : tags)
            made.getObject()->assignTag (tag);

        return made;
    }

    struct Notices : public TagTally::Listener
    {
        void tagTallyChanged (TagTally&) override { ++count; }
        int count = 0;
    };

    const juce::Uuid drums, kick, snare, bass;
    svtagtest::HandMadeCatalogue catalogue;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, nullptr};
    TagTally tally{catalogue.get()};
    Notices notices;
};

TEST_F (TallyFixture, TagsCountWithTheirAncestorsOncePerItem)
{
    EXPECT_TRUE (tally.add (item ({kick, snare})));
    EXPECT_TRUE (tally.add (item ({kick})));
    EXPECT_TRUE (tally.add (item ({bass})));
    EXPECT_FALSE (tally.add (item ({}))) << "an item without tags changes nothing";
    EXPECT_FALSE (tally.add (CloudItem()));

    EXPECT_EQ (tally.getNumItems(), 3);
    EXPECT_EQ (tally.getCount (drums), 2) << "two tags below DRUMS on one item count it once";
    EXPECT_EQ (tally.getCount (kick), 2);
    EXPECT_EQ (tally.getCount (snare), 1);
    EXPECT_EQ (tally.getCount (bass), 1);
    EXPECT_EQ (notices.count, 0) << "adding alone tells nobody";

    tally.notify();
    EXPECT_EQ (notices.count, 1);
}

TEST_F (TallyFixture, CountingStopsAtTheItemCap)
{
    const auto tagged = item ({bass});

    for (int i = 0; i < TagTally::maxItems; ++i)
        ASSERT_TRUE (tally.add (tagged));

    EXPECT_FALSE (tally.add (tagged));
    EXPECT_EQ (tally.getCount (bass), TagTally::maxItems);
}

TEST_F (TallyFixture, ResetClearsAndNotifiesOnlyWhenSomethingWasCounted)
{
    tally.reset();
    EXPECT_EQ (notices.count, 0);

    tally.add (item ({kick}));
    tally.reset();
    EXPECT_EQ (notices.count, 1);
    EXPECT_EQ (tally.getNumItems(), 0);
    EXPECT_EQ (tally.getCount (kick), 0);
    EXPECT_TRUE (tally.add (item ({kick}))) << "counting starts over after a reset";
}

TEST_F (TallyFixture, SuggesterOffersTheMostCountedTagsFirst)
{
    BetterTagSuggester suggester (tally, catalogue.get());
    int changes = 0;
    suggester.onSuggestionsChanged = [&] { ++changes; };
    EXPECT_TRUE (suggester.getSuggestedTags().empty());

    tally.add (item ({snare}));
    tally.add (item ({kick}));
    tally.add (item ({kick, bass}));
    EXPECT_TRUE (suggester.getSuggestedTags().empty()) << "suggestions follow the tally's notices";

    tally.notify();
    ASSERT_EQ (suggester.getSuggestedTags().size(), 4u);
    EXPECT_EQ (suggester.getSuggestedTags()[0], drums);
    EXPECT_EQ (suggester.getSuggestedTags()[1], kick);
    EXPECT_EQ (changes, 1);

    tally.reset();
    EXPECT_TRUE (suggester.getSuggestedTags().empty());
}

} // namespace tagtallytest

// The tag catalogue seen as the library database sees it, through TagLineage: every answer must
// match the catalogue's own records, also for tags it lacks and for a chain with a missing link,
// and asking about an unknown tag must not be reported as an error.

#include "tag_test_helpers.h"

#include <database/local_sample_database_schema.h>
#include <database/sv_tag_lineage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace svtagtest;

namespace
{
/** The tag's ancestry as the records state it: the tag, then each parent up to (not including)
    the top root; a tag the catalogue lacks is the last.
*/
std::vector<juce::Uuid> chainFromRecords (const svsdk::TagManager& catalogue, const juce::Uuid& tag)
{
    std::vector<juce::Uuid> chain;

    for (auto t = tag; t != SpecialUuids::tagTreeRoot; t = catalogue.getTag (t).parentId)
    {
        chain.push_back (t);

        if (!catalogue.containsTag (t))
            break;
    }

    return chain;
}
} // namespace

TEST (TagLineage, TheCatalogueAnswersAsItsRecordsSay)
{
    ScriptedTagApi refusingApi;
    std::mutex reportLock;
    juce::StringArray reports;
    svsdk::TagManager catalogue (
        refusingApi, juce::File(),
        [&] (const juce::String& message, const juce::Uuid&)
        {
            const std::lock_guard<std::mutex> guard (reportLock);
            reports.add (message);
        },
        quickTiming());
    ASSERT_TRUE (finishDownload (catalogue));

    const auto genre = SpecialUuids::genreCategory;
    const auto keyRoot = SpecialUuids::keyCategory;
    const juce::Uuid house, deepHouse, aKey, fSharpKey, missingParent, orphan, unknown;
    catalogue.addTag (makeTag (genre, SpecialUuids::tagTreeRoot, "GENRE"), false);
    catalogue.addTag (makeTag (house, genre, "House"), false);
    catalogue.addTag (makeTag (deepHouse, house, "Deep House"), false);
    catalogue.addTag (makeTag (keyRoot, SpecialUuids::tagTreeSystemLocation, "KEY"), false);
    catalogue.addTag (makeTag (aKey, keyRoot, "A"), false);
    catalogue.addTag (makeTag (fSharpKey, keyRoot, "F#"), false);
    catalogue.addTag (makeTag (orphan, missingParent, "Orphan"), false);

    // An update rebuilds the key table; the sort positions are computed once enabled.
    catalogue.enableSortOrders();
    catalogue.addTag (catalogue.getTag (house), true);
    svtest::deliverPendingMessages();

    const TagLineage& lineage = catalogue;
    const std::vector<juce::Uuid> everyTag{genre, house, deepHouse, keyRoot, aKey, fSharpKey, orphan};
    reports.clear();

    for (auto& tag : everyTag)
    {
        SCOPED_TRACE (catalogue.getTag (tag).name);
        EXPECT_TRUE (lineage.containsTag (tag));
        EXPECT_EQ (lineage.getParentChain (tag), chainFromRecords (catalogue, tag));
        EXPECT_EQ (lineage.getTagSortOrder (tag), catalogue.getTag (tag).sortOrder);
        EXPECT_EQ (lineage.findTagByName (catalogue.getTag (tag).name), tag);

        for (auto& ancestor : everyTag)
        {
            const auto chain = chainFromRecords (catalogue, tag);
            const bool below = std::find (chain.begin(), chain.end(), ancestor) != chain.end();
            EXPECT_EQ (lineage.isTagOrDescendantOf (tag, ancestor), below)
                << catalogue.getTag (ancestor).name;
        }
    }

    // The positions were really computed: they tell tags apart.
    EXPECT_NE (lineage.getTagSortOrder (house), lineage.getTagSortOrder (deepHouse));

    EXPECT_EQ (lineage.getParentChain (deepHouse), (std::vector<juce::Uuid>{deepHouse, house, genre}));
    EXPECT_EQ (lineage.getParentChain (orphan), (std::vector<juce::Uuid>{orphan, missingParent}))
        << "the chain ends after the gap";
    EXPECT_TRUE (lineage.isTagOrDescendantOf (orphan, missingParent)) << "reached through the orphan's link";

    EXPECT_EQ (lineage.getKeyOfTags ({deepHouse, fSharpKey, aKey}), 6);
    EXPECT_EQ (lineage.getKeyOfTags ({aKey, fSharpKey}), 9);
    EXPECT_EQ (lineage.getKeyOfTags ({deepHouse, unknown}), -1);
    EXPECT_EQ (lineage.getKeyOfTags ({}), -1);

    // A tag the catalogue lacks.
    EXPECT_FALSE (lineage.containsTag (unknown));
    EXPECT_EQ (lineage.getParentChain (unknown), (std::vector<juce::Uuid>{unknown}));
    EXPECT_FALSE (lineage.isTagOrDescendantOf (unknown, genre));
    EXPECT_EQ (lineage.getTagSortOrder (unknown), 0);
    EXPECT_FALSE (catalogue.containsTag (lineage.findTagByName ("No such tag")));

    const std::lock_guard<std::mutex> guard (reportLock);
    EXPECT_TRUE (reports.isEmpty()) << reports.joinIntoString ("; ");
}

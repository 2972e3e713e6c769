/*
 * Checks the cache of sort keys that serves one sorting pass. A TreeItemSortKeys object keeps what
 * it read first, so that comparisons made late in a pass agree with early ones, and a new object
 * starts from the stored values. Pinned states can also be read ahead for a whole folder, which
 * must give the same answers as reading item by item. The fixture inserts rows straight into a
 * database and hands out items looked up by uuid.
 */
#include <database/library_test_rows.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <librarytree/sv_tree_item_sorter_keys.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
class TreeItemSortKeysDatabase : public ::testing::Test
{
protected:
    CloudItem addFile (const juce::String& name, const juce::Uuid& parent = SpecialUuids::rootItem,
                       bool isDirectory = false)
    {
        // A default juce::Uuid is random, so files of the same name stay separate rows.
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), uuid, parent, name, isDirectory));
        return CloudItem::forUuid (library, uuid);
    }

    // Declared before the library, which takes its address: it is built first and destroyed last.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
};

TEST_F (TreeItemSortKeysDatabase, KeepsTheFirstValueReadForTheWholePass)
{
    auto item = addFile ("a.wav");
    ASSERT_TRUE (item.setAttribute ("sample_rate", "44100"));
    ASSERT_TRUE (item.setAttribute ("pinned", "1"));

    TreeItemSortKeys keys;
    EXPECT_EQ (keys.getInteger (item, "sample_rate"), 44100);
    EXPECT_TRUE (keys.isPinned (item));

    // A value changing during the pass must not change the order the pass sees.
    ASSERT_TRUE (item.setAttribute ("sample_rate", "48000"));
    ASSERT_TRUE (item.setAttribute ("pinned", "0"));
    EXPECT_EQ (keys.getInteger (item, "sample_rate"), 44100);
    EXPECT_TRUE (keys.isPinned (item));

    // Asking for another name starts that cache afresh; the next pass sees the new values.
    EXPECT_EQ (keys.getInteger (item, "channels"), 0);
    // Integers are cached for one attribute name at a time, so a pass that alternated between
    // names would lose its fixed values.
    EXPECT_EQ (keys.getInteger (item, "sample_rate"), 48000);
    TreeItemSortKeys nextPass;
    EXPECT_FALSE (nextPass.isPinned (item));
}

TEST_F (TreeItemSortKeysDatabase, PinnedReadForAWholeFolderAgreesWithTheItemsOwnValues)
{
    const auto folder = addFile ("Drums", SpecialUuids::rootItem, true);
    const auto other = addFile ("Bass", SpecialUuids::rootItem, true);

    struct Case
    {
        const char* name;
        juce::Uuid parent;
        const char* pinned; // null: no value
    };

    const Case cases[] = {
        {"set.wav", folder.getUuid(), "1"},
        {"cleared.wav", folder.getUuid(), "0"},
        {"never.wav", folder.getUuid(), nullptr},
        {"elsewhere.wav", other.getUuid(), "1"}, // outside the folder: still read on its own
    };

    std::vector<CloudItem> items;

    for (const auto& c : cases)
    {
        items.push_back (addFile (c.name, c.parent));

        if (c.pinned != nullptr)
        {
            ASSERT_TRUE (items.back().setAttribute ("pinned", c.pinned));
        }
    }

    TreeItemSortKeys ahead;
    ahead.readPinnedOfChildren (library, folder.getUuid());

    for (size_t i = 0; i < items.size(); ++i)
    {
        // A fresh object for each item, so that its answer is read for that item alone and is
        // independent of the folder read.
        TreeItemSortKeys one;
        EXPECT_EQ (ahead.isPinned (items[i]), one.isPinned (items[i])) << cases[i].name;
        // Agreement alone would also hold if both ways were wrong, so the stored text decides too:
        // "0" and no value both mean not pinned.
        EXPECT_EQ (ahead.isPinned (items[i]), cases[i].pinned != nullptr && juce::String (cases[i].pinned) == "1")
            << cases[i].name;
    }
}

TEST_F (TreeItemSortKeysDatabase, DatesKeepMillisecondsAndMissingItemsSortAsLargest)
{
    auto item = addFile ("b.wav");
    ASSERT_TRUE (item.setAttribute ("added_date", "1700000000123"));

    TreeItemSortKeys keys;
    EXPECT_EQ (keys.getDate (item, "added_date"), 1700000000123LL);
    EXPECT_EQ (keys.getDate (addFile ("c.wav"), "added_date"), 0);
    // The default for a null item depends on the attribute: index 0 gives the largest double,
    // index 3 gives 0.0. An existing file without a date gives 0, below any date after 1970.
    EXPECT_EQ (keys.getAudioAttribute (CloudItem(), 0), std::numeric_limits<double>::max());
    EXPECT_EQ (keys.getAudioAttribute (CloudItem(), 3), 0.0);
}
} // namespace

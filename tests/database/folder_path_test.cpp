// The path of names of a library item (DirectoryInformationCache::getFolderPath() and
// CloudItem::getFolderPath()): files, folders and the root, with and without the file's name,
// chains that break or loop, and paths that follow renames and moves at once.
//
// Rows are written with plain SQL, so that broken and looping parent chains can be made.

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/directory_information_cache.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>

#include <gtest/gtest.h>

namespace
{
class FolderPathTest : public ::testing::Test
{
protected:
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};

    /** Adds a row and answers it as a loaded item. */
    CloudItem add (const juce::Uuid& parent, const juce::String& name, bool isDirectory,
                   const juce::Uuid& uuid = juce::Uuid())
    {
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory);
        return CloudItem::forUuid (db, uuid);
    }

    CloudItem folder (const CloudItem& parent, const juce::String& name)
    {
        return add (parent.getUuid(), name, true);
    }
    CloudItem file (const CloudItem& parent, const juce::String& name)
    {
        return add (parent.getUuid(), name, false);
    }

    juce::String path (const CloudItem& item, bool withName)
    {
        return db.getFolderPaths().getFolderPath (item, withName);
    }
};
} // namespace

//==============================================================================
TEST_F (FolderPathTest, NamesFromTheRootDownWithOrWithoutTheFileName)
{
    const auto root = db.getRoot();
    ASSERT_TRUE (root.isValid());

    const auto pack = folder (root, "Drums Pack");
    const auto kicks = folder (pack, "Kicks");
    const auto kick = file (kicks, "Kick 01.wav");
    const auto loose = file (root, "loose.wav");

    // The parent is missing, or the parent row is a stranger's: the folder part is empty.
    const auto orphan = add (juce::Uuid(), "orphan.wav", false);
    const auto orphanFolder = add (juce::Uuid(), "Lost", true);
    const auto inOrphanFolder = file (orphanFolder, "in lost.wav");
    const auto withoutParent = add (juce::Uuid::null(), "no parent.wav", false);

    struct Case
    {
        const char* label;
        CloudItem item;
        juce::String withName, withoutName;
    };

    const Case cases[] = {
        {"file", kick, "/ROOT/Drums Pack/Kicks/Kick 01.wav", "/ROOT/Drums Pack/Kicks"},
        {"folder: its own path", kicks, "/ROOT/Drums Pack/Kicks", "/ROOT/Drums Pack/Kicks"},
        {"folder below the root", pack, "/ROOT/Drums Pack", "/ROOT/Drums Pack"},
        {"file below the root", loose, "/ROOT/loose.wav", "/ROOT"},
        {"the root", root, "/ROOT", "/ROOT"},
        {"missing parent row", orphan, "/orphan.wav", ""},
        {"null parent", withoutParent, "/no parent.wav", ""},
        {"folder off the tree", orphanFolder, "", ""},
        {"file below such a folder", inOrphanFolder, "/in lost.wav", ""},
        {"null item", CloudItem(), "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (path (c.item, true), c.withName);
        EXPECT_EQ (path (c.item, false), c.withoutName);
        EXPECT_EQ (c.item.getFolderPath(), c.withName);
    }

    // Without a database there is nothing to walk, even for a row record that names a parent.
    CloudItemRow row;
    row.name = "detached.wav";
    row.uuid = juce::Uuid();
    row.parentUuid = kicks.getUuid();
    const auto detached = CloudItem::fromRowRecord (nullptr, row);

    EXPECT_EQ (path (detached, true), "");
    EXPECT_EQ (detached.getFolderPath(), "");
}

TEST_F (FolderPathTest, ParentChainsThatLoopEnd)
{
    const auto root = db.getRoot();

    // a and b are each other's parent; c is its own.
    const juce::Uuid a, b, c;
    const auto folderA = add (b, "A", true, a);
    const auto folderB = add (a, "B", true, b);
    const auto self = add (c, "Self", true, c);
    const auto inA = file (folderA, "in a.wav");
    const auto inSelf = file (self, "in self.wav");

    // A folder whose chain runs into the loop further up, not at its start.
    const auto hanging = folder (folderA, "Hanging");
    const auto below = file (hanging, "below.wav");

    for (const auto& item : {folderA, folderB, self, hanging})
    {
        SCOPED_TRACE (item.getName());
        EXPECT_EQ (path (item, true), "");
        EXPECT_EQ (item.getFolderPath(), "");
    }

    EXPECT_EQ (path (inA, true), "/in a.wav");
    EXPECT_EQ (path (inA, false), "");
    EXPECT_EQ (path (inSelf, true), "/in self.wav");
    EXPECT_EQ (path (below, true), "/below.wav");
    EXPECT_EQ (path (file (folder (root, "Pack"), "fine.wav"), false), "/ROOT/Pack");
}

TEST_F (FolderPathTest, FollowsRenamesAndMovesAtOnce)
{
    const auto root = db.getRoot();
    const auto pack = folder (root, "Pack");
    const auto other = folder (root, "Other");
    const auto kicks = folder (pack, "Kicks");
    const auto kick = file (kicks, "kick.wav");

    EXPECT_EQ (kick.getFolderPath(), "/ROOT/Pack/Kicks/kick.wav");

    ASSERT_TRUE (pack.setName ("Renamed Pack"));
    EXPECT_EQ (kick.getFolderPath(), "/ROOT/Renamed Pack/Kicks/kick.wav");

    ASSERT_TRUE (kicks.setParent (other.getUuid()));
    EXPECT_EQ (kick.getFolderPath(), "/ROOT/Other/Kicks/kick.wav");
    EXPECT_EQ (path (kicks, false), "/ROOT/Other/Kicks");

    // A row changed behind the handles' back (as a server record does) is read afresh once the
    // cache has been told.
    auto* rename = db.getDb().prepare ("update CLOUDITEMS set name = ? where itemuuid = ?");
    StatementResetter resetter (rename);
    rename->bindText (1, "Elsewhere");
    rename->bindUuid (2, other.getUuid());

    while (rename->step() && !rename->done)
    {
    }

    db.getFolderPaths().clearAll();
    EXPECT_EQ (kick.getFolderPath(), "/ROOT/Elsewhere/Kicks/kick.wav");
}

// The file and tag figures kept for every folder: after each edit of a table (files added, tags
// assigned and removed, files and folders deleted, items moved) they must equal a count made
// afresh from the rows; the figures in the file are kept only when an orderly close marked them
// complete, so that a run killed after edits leads to a new count at the next start.
//
// Rows are written with plain SQL and the cache told as the item operations tell it, so the
// figures are checked against the rows alone.

#include <common/sv_child_program.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <signal.h>
#include <sys/wait.h>
#include <vector>

namespace
{
using Figures = std::map<juce::String, std::pair<int, std::map<juce::String, int>>>;

// Turns the cache's notices into a number that edit() can compare before and after a change.
class CountingListener : public SqlChildInfoCache::Listener
{
public:
    void childInfoChanged() override { ++changes; }
    int changes = 0;
};

/** One library on files in a folder, with its cache, and the edits the tests make. */
class CountedLibrary
{
public:
    // Both database files have fixed names in the folder, so a second library made on the same
    // folder opens what the first one left. That is how the tests below act out a restart.
    CountedLibrary (CloudItemNotifier& notifier, const juce::File& folder,
                    LocalSampleDatabase::FolderFigures figures = LocalSampleDatabase::FolderFigures::counted)
        : db (folder.getChildFile ("library.db"), folder.getChildFile ("child_info_cache.db"), nullptr, false,
              nullptr, &notifier, figures)
    {
        cache().addListener (&listener);
    }

    // Members are destroyed in reverse order, the listener before the database. Without this the
    // cache would hold a pointer to a dead listener while the database closes.
    ~CountedLibrary() { cache().removeListener (&listener); }

    SqlChildInfoCache& cache() { return db.getChildInfo(); }

    /** Runs an edit and waits until the worker has applied what it queued. */
    void edit (const std::function<void()>& change)
    {
        // Read before the change runs, so that a notice arriving during the change still counts as
        // new.
        const auto before = listener.changes;
        change();
        // A failed assertion leaves this function only, not the test. Tests that must stop ask
        // HasFatalFailure() afterwards.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.changes > before; }));
    }

    void waitUntilReady()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return cache().isReady(); }));
    }

    /** The figures once the worker has caught up: a listener may be told of an earlier batch
        after an edit began, so the edit's own batch is waited for through its result.
    */
    void expectFiguresEqualARecount()
    {
        // The result of the wait is dropped on purpose: after a timeout the comparison below fails
        // anyway and prints both sets of figures.
        svtest::pumpMessagesUntil ([&] { return cachedFigures() == recountedFigures(); });
        EXPECT_EQ (cachedFigures(), recountedFigures());
    }

    // Writes the row and nothing else; the cache is not told. Rows added before the first count
    // are found by that count, later ones have to be announced.
    juce::Uuid addRow (const juce::Uuid& parent, const juce::String& name, bool isDirectory)
    {
        juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, isDirectory);
        return uuid;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    // Walks up from the item and puts each parent in front, so the list runs from the topmost
    // folder down to the direct parent, without the item itself. For Loop.wav it ends with Drums,
    // Loops. The walk stops at a null parent and therefore needs a library whose parents form no
    // ring.
    std::vector<juce::Uuid> ancestorsOf (const juce::Uuid& uuid)
    {
        std::vector<juce::Uuid> chain;

        for (auto parent = db.getParentUuid (uuid); !parent.isNull(); parent = db.getParentUuid (parent))
            chain.insert (chain.begin(), parent);

        return chain;
    }

    void exec (const juce::String& sql, const juce::Uuid& uuid, juce::int64 value = 0)
    {
        auto* statement = db.getDb().prepare (sql);
        StatementResetter resetter (statement);
        statement->bindUuid (1, uuid);

        // SQLite refuses a value for a parameter the statement does not have, so the second one is
        // bound only where the text names it.
        if (statement->sql.contains ("?2"))
            statement->bindInt64 (2, value);

        while (statement->step() && !statement->done)
        {
        }

        // The loop above ends on success and on failure alike, so the outcome has to be read from
        // the statement.
        ASSERT_FALSE (statement->failed) << sql << ": " << statement->errorText;
    }

    //==============================================================================
    void addFile (const juce::Uuid& parent, const juce::String& name)
    {
        // The row goes in first: the item and its ancestors are looked up in the database when the
        // cache is told.
        const auto uuid = addRow (parent, name, false);
        edit ([&] { cache().fileAdded (item (uuid), ancestorsOf (uuid)); });
    }

    void tag (const juce::Uuid& uuid, const juce::Uuid& tag, bool assign)
    {
        // The recount reaches tags by joining TagIdMap, so the assignment has to be stored under
        // the id kept there for this tag.
        const auto tagId = db.getTagIds().getTagId (tag, true);
        // Tags are stored against the row number, not the uuid, so both statements look the row
        // number up. If no row has the uuid, nothing is written or deleted.
        exec (assign ? "INSERT INTO AssignedTags (itemrowId, tagId) SELECT rowid, ?2 FROM CLOUDITEMS WHERE "
                       "itemuuid = ?1"
                     : "DELETE FROM AssignedTags WHERE tagId = ?2 AND itemrowId = "
                       "(SELECT rowid FROM CLOUDITEMS WHERE itemuuid = ?1)",
              uuid, tagId);

        // The rows have already changed at this point, so the cache hears of a change that is in
        // place.
        edit (
            [&]
            {
                if (assign)
                    cache().tagAddedToItem (item (uuid), tag);
                else
                    cache().tagRemovedFromItem (item (uuid), tag);
            });
    }

    /** Deletes the item's own rows, as deleting an item does: its children stay, orphaned. */
    void remove (const juce::Uuid& uuid)
    {
        edit (
            [&]
            {
                // Told while the rows of the item and its tags still exist.
                cache().itemRemoved (item (uuid));
                // The tags go before the item: this statement finds them through the item's row,
                // and with that row gone it would match nothing and leave them behind.
                exec ("DELETE FROM AssignedTags WHERE itemrowId = (SELECT rowid FROM CLOUDITEMS WHERE "
                      "itemuuid = ?1)",
                      uuid);
                exec ("DELETE FROM CLOUDITEMS WHERE itemuuid = ?1", uuid);
            });
    }

    void move (const juce::Uuid& uuid, const juce::Uuid& newParent)
    {
        // Read before the update overwrites it. The cache needs the old parent to take the figures
        // off the folders the item has left.
        const auto oldParent = db.getParentUuid (uuid);
        // The new parent travels as a row number because exec() binds one uuid and one integer.
        // The inner select turns it back into the uuid.
        exec ("UPDATE CLOUDITEMS SET parentuuid = (SELECT itemuuid FROM CLOUDITEMS WHERE rowid = ?2) "
              "WHERE itemuuid = ?1",
              uuid, item (newParent).getRowId());
        edit ([&] { cache().itemMoved (item (uuid), oldParent); });
    }

    //==============================================================================
    /** Every folder below the root with its figures as the cache answers them. */
    Figures cachedFigures()
    {
        Figures figures;

        // The folders come from the rows here as in the recount, so both results cover the same
        // folders and a comparison fails on figures, not on which folders were asked.
        for (auto& folder : foldersBelowRoot())
        {
            std::map<juce::String, int> tags;

            for (auto& [tag, count] : cache().getTagCountMapForChildren (item (folder)))
                tags[tag.toString()] = count;

            figures[folder.toString()] = {cache().getChildCount (folder), tags};
        }

        return figures;
    }

    /** The same figures counted from the rows with plain SQL. */
    Figures recountedFigures()
    {
        Figures figures;

        for (auto& folder : foldersBelowRoot())
        {
            // Makes the entry even if nothing is found, so an empty folder appears as zero files
            // and no tags, just as the cache answers it.
            auto& entry = figures[folder.toString()];
            // The recursive part gathers everything below the folder at any depth, but not the
            // folder itself, so a folder's own tags count for the folders above it and not for
            // itself. Files are the rows with dir = 0, while tags are counted on files and folders
            // alike. Since UNION ALL drops no repeats, a ring of parents would keep this running.
            auto* statement = db.getDb().prepare (
                "WITH RECURSIVE below(uuid, dir, rid) AS (SELECT itemuuid, isDirectory, rowid FROM "
                "CLOUDITEMS "
                "WHERE parentuuid = ?1 UNION ALL SELECT c.itemuuid, c.isDirectory, c.rowid FROM CLOUDITEMS c "
                "JOIN below b ON c.parentuuid = b.uuid) "
                "SELECT NULL, count(*) FROM below WHERE dir = 0 UNION ALL "
                "SELECT t.taguuid, count(*) FROM below JOIN AssignedTags a ON a.itemrowId = below.rid "
                "JOIN TagIdMap t ON t.tagId = a.tagId GROUP BY t.taguuid");
            StatementResetter resetter (statement);
            statement->bindUuid (1, folder);

            while (statement->step() && !statement->done)
            {
                // The file count comes back in the row with no tag uuid; each other row is one tag
                // with its count.
                if (statement->isNull (0))
                    entry.first = statement->getInt (1);
                else
                    entry.second[statement->getUuid (0).toString()] = statement->getInt (1);
            }
        }

        return figures;
    }

    std::vector<juce::Uuid> foldersBelowRoot()
    {
        std::vector<juce::Uuid> folders;
        // Begins with the root, so the root's figures are compared too. Folders whose parent row
        // was deleted are not reached and drop out of the comparison.
        auto* statement = db.getDb().prepare (
            "WITH RECURSIVE tree(uuid) AS (SELECT ?1 UNION ALL SELECT c.itemuuid FROM CLOUDITEMS c "
            "JOIN tree t ON c.parentuuid = t.uuid WHERE c.isDirectory = 1) SELECT uuid FROM tree");
        StatementResetter resetter (statement);
        statement->bindUuid (1, SpecialUuids::rootItem);

        while (statement->step() && !statement->done)
            folders.push_back (statement->getUuid (0));

        return folders;
    }

    LocalSampleDatabase db;
    CountingListener listener;
};

/** Root / Drums (Kick.wav, Snare.wav, Loops / Loop.wav) and Keys (Pad.wav). */
struct SmallTree
{
    // Only rows are written, so the tree has to be built before messages are pumped for the first
    // count, which then finds all of it. Below Drums there are three files, as Loop.wav in Loops
    // is counted too; below Keys there is one.
    explicit SmallTree (CountedLibrary& library)
    {
        drums = library.addRow (SpecialUuids::rootItem, "Drums", true);
        loops = library.addRow (drums, "Loops", true);
        keys = library.addRow (SpecialUuids::rootItem, "Keys", true);
        kick = library.addRow (drums, "Kick.wav", false);
        snare = library.addRow (drums, "Snare.wav", false);
        loop = library.addRow (loops, "Loop.wav", false);
        pad = library.addRow (keys, "Pad.wav", false);
    }

    juce::Uuid drums, loops, keys, kick, snare, loop, pad;
};

// A default juce::Uuid is a new random id, not a null one, so these are two different tags.
const juce::Uuid dark, bright;

/** Library rows named for a table of shapes, written with plain SQL before the first count, and
    the figures the count gives each named folder, with tags by name.
*/
class NamedRows
{
public:
    // The root exists in every library, so it is registered here by name. It can then serve as a
    // parent, and its figures are reported with the others.
    explicit NamedRows (CountedLibrary& libraryToUse) : library (libraryToUse)
    {
        uuids["root"] = SpecialUuids::rootItem;
        folders.push_back ("root");
    }

    // The parent must have been named before, since at() throws for an unknown name. Shapes are
    // therefore written from the top down.
    void folder (const juce::String& name, const juce::String& parent)
    {
        uuids[name] = library.addRow (uuids.at (parent), name, true);
        folders.push_back (name);
    }

    void file (const juce::String& name, const juce::String& parent)
    {
        uuids[name] = library.addRow (uuids.at (parent), name, false);
    }

    /** A folder whose parent is no row of the library. */
    void lostFolder (const juce::String& name)
    {
        // The default juce::Uuid is random, so the parent is a real id that no row carries. That
        // differs from clearParent(), which leaves NULL.
        uuids[name] = library.addRow (juce::Uuid(), name, true);
        folders.push_back (name);
    }

    // The same name stands for the same tag throughout one shape, which lets the expected figures
    // speak of t1 and t2 although the ids are random.
    void tag (const juce::String& item, const juce::String& tagName)
    {
        auto& tag = tags[tagName];

        if (tag.isNull())
            tag = juce::Uuid();

        assignTagId (item, library.db.getTagIds().getTagId (tag, true));
    }

    /** A tag row whose id the tag map does not know. */
    void assignTagId (const juce::String& item, juce::int64 tagId)
    {
        library.exec ("INSERT INTO AssignedTags (itemrowId, tagId) SELECT rowid, ?2 FROM CLOUDITEMS WHERE "
                      "itemuuid = ?1",
                      uuids.at (item), tagId);
    }

    // Changes the row alone and tells the cache nothing. It may also point a folder at one of its
    // own descendants, which the ring cases need.
    void setParent (const juce::String& item, const juce::String& parent)
    {
        library.exec ("UPDATE CLOUDITEMS SET parentuuid = (SELECT itemuuid FROM CLOUDITEMS WHERE rowid = ?2) "
                      "WHERE itemuuid = ?1",
                      uuids.at (item), library.item (uuids.at (parent)).getRowId());
    }

    void clearParent (const juce::String& item)
    {
        library.exec ("UPDATE CLOUDITEMS SET parentuuid = NULL WHERE itemuuid = ?1", uuids.at (item));
    }

    using NamedFigures = std::map<juce::String, std::pair<int, std::map<juce::String, int>>>;

    /** The figures of every named folder that has any. */
    NamedFigures figures()
    {
        NamedFigures result;

        for (auto& name : folders)
        {
            const auto uuid = uuids.at (name);
            std::map<juce::String, int> named;

            for (auto& [tag, count] : library.cache().getTagCountMapForChildren (library.item (uuid)))
                named[nameOfTag (tag)] = count;

            const auto files = library.cache().getChildCount (uuid);

            // Folders with no files and no tags are left out, which keeps the expected tables
            // short. Not being listed there is itself a demand: the folder must have no figures.
            if (files != 0 || !named.empty())
                result[name] = {files, named};
        }

        return result;
    }

    juce::String nameOfTag (const juce::Uuid& tag) const
    {
        for (auto& [name, uuid] : tags)
            if (uuid == tag)
                return name;

        // Gives a text that no expected table contains, so a tag from elsewhere makes the
        // comparison fail and shows its id.
        return "unknown " + tag.toString();
    }

    CountedLibrary& library;
    std::map<juce::String, juce::Uuid> uuids, tags;
    // Holds names of folders only, whereas the map above also holds files. figures() walks this
    // list.
    std::vector<juce::String> folders;
};

/** Root / A (a1, a2; AA (aa1; AAA (aaa1)), AB empty) / B (BA (ba1, ba2)), r1 in the root, with
    tags on files and on folders.
*/
void nestedShape (NamedRows& rows)
{
    // Worked figures for the root: seven files; t1 on r1, a1, aa1 and BA gives 4; t2 on a1, a2 and
    // aaa1 gives 3; t3 on A, ba1 and ba2 gives 3. AB stays empty, so it has no entry.
    rows.file ("r1", "root");
    rows.folder ("A", "root");
    rows.folder ("AA", "A");
    rows.folder ("AAA", "AA");
    rows.folder ("AB", "A");
    rows.folder ("B", "root");
    rows.folder ("BA", "B");
    rows.file ("a1", "A");
    rows.file ("a2", "A");
    rows.file ("aa1", "AA");
    rows.file ("aaa1", "AAA");
    rows.file ("ba1", "BA");
    rows.file ("ba2", "BA");
    rows.tag ("r1", "t1");
    rows.tag ("a1", "t1");
    rows.tag ("a1", "t2");
    rows.tag ("a2", "t2");
    rows.tag ("aa1", "t1");
    rows.tag ("aaa1", "t2");
    // A tag on a folder counts for the folders above it: this one is part of the root's three t3,
    // but A's own figures show no t3.
    rows.tag ("A", "t3");
    // Raises t1 for B and the root, while BA itself lists just the two t3 of its files.
    rows.tag ("BA", "t1");
    rows.tag ("ba1", "t3");
    rows.tag ("ba2", "t3");
}

//==============================================================================
TEST (ChildInfoCache, FiguresEqualARecountAfterEachEdit)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    CountedLibrary library (notifier, folder.get());
    SmallTree tree (library);
    library.waitUntilReady();
    library.expectFiguresEqualARecount();
    // Kick.wav and Snare.wav lie in Drums itself, Loop.wav one level deeper.
    ASSERT_EQ (library.cache().getChildCount (tree.drums), 3);

    // Set by one edit and used by a later one, so the edits are a sequence and cannot be reordered
    // or run alone.
    juce::Uuid newFolder;

    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"tag a file", [&] { library.tag (tree.loop, dark, true); }},
        {"tag a folder", [&] { library.tag (tree.loops, dark, true); }},
        {"tag another file", [&] { library.tag (tree.pad, bright, true); }},
        {"untag a file", [&] { library.tag (tree.loop, dark, false); }},
        {"add a file", [&] { library.addFile (tree.loops, "Fill.wav"); }},
        {"add a file below a folder made after the count",
         [&]
         {
             // The cache is not told of the new folder. It first hears of it as an ancestor of the
             // file added next and has to begin its figures from there.
             newFolder = library.addRow (tree.keys, "Strings", true);
             library.addFile (newFolder, "Violin.wav");
         }},
        {"move a tagged file", [&] { library.move (tree.pad, tree.loops); }},
        {"move a folder with files and tags", [&] { library.move (tree.loops, tree.keys); }},
        {"move a folder below its sibling", [&] { library.move (newFolder, tree.loops); }},
        {"delete a tagged file", [&] { library.remove (tree.pad); }},
        {"delete a tagged folder holding files", [&] { library.remove (tree.loops); }},
        {"delete an untagged file", [&] { library.remove (tree.kick); }},
    };

    // The edits build on each other. Keys goes from one file to two with Violin.wav, to one when
    // Pad.wav leaves, and to four when Loops arrives with Loop.wav, Fill.wav and Pad.wav. Deleting
    // Pad.wav leaves three, and deleting Loops leaves none, because everything below Loops is
    // orphaned with it, Strings included.
    for (auto& [name, change] : edits)
    {
        SCOPED_TRACE (name);
        change();
        // An assertion that fails inside a helper ends the helper only. Without this the later
        // edits would run on a library in an unknown state.
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
        library.expectFiguresEqualARecount();
    }
}

// Each case gives the shape as rows and the figures as written-out numbers. The SQL recount cannot
// serve as the measure here, because it would not end on a ring of parents.
TEST (ChildInfoCache, AFullCountGivesEachFolderTheFilesAndTagsBelowIt)
{
    using NamedFigures = NamedRows::NamedFigures;

    // A chain of folders deeper than the count goes: C1 below the root, C2 below C1 and so on,
    // one file in each.
    constexpr int chainLength = 102;
    NamedFigures chainFigures;

    // The count reaches 99 levels below the root, so a folder at depth d holds the files f(d) to
    // f99, which is 100 - d of them: 99 for C1 and 1 for C99. C100 to C102 get no figures although
    // each has a file.
    for (int depth = 1; depth < 100; ++depth)
        chainFigures["C" + juce::String (depth)] = {100 - depth, {}};

    // The root sees f1 to f99 and not the three files below them.
    chainFigures["root"] = {99, {}};

    const struct
    {
        const char* name;
        std::function<void (NamedRows&)> build;
        NamedFigures expected;
    } cases[] = {
        {"nested folders, files at every level, tags on files and folders",
         nestedShape,
         {{"root", {7, {{"t1", 4}, {"t2", 3}, {"t3", 3}}}},
          {"A", {4, {{"t1", 2}, {"t2", 3}}}},
          {"AA", {2, {{"t1", 1}, {"t2", 1}}}},
          {"AAA", {1, {{"t2", 1}}}},
          {"B", {2, {{"t1", 1}, {"t3", 2}}}},
          {"BA", {2, {{"t3", 2}}}}}},
        {"a tag row whose id has no tag",
         [] (NamedRows& rows)
         {
             rows.folder ("A", "root");
             rows.file ("a1", "A");
             rows.tag ("a1", "t1");
             // The id is in no tag row, so it must add nothing: the file still counts once and
             // just t1 is reported.
             rows.assignTagId ("a1", 987654);
         },
         {{"root", {1, {{"t1", 1}}}}, {"A", {1, {{"t1", 1}}}}}},
        {"a folder naming the root above it as its child",
         [] (NamedRows& rows)
         {
             rows.folder ("A", "root");
             rows.folder ("B", "A");
             rows.file ("b1", "B");
             rows.file ("r1", "root");
             rows.tag ("b1", "t1");
             rows.tag ("r1", "t2");
             // Closes the ring root, A, B, root. The count has to end all the same and take each
             // file once: r1 and b1 give the root 2, not more for a second round. It comes last
             // because both rows must exist.
             rows.setParent ("root", "B");
         },
         {{"root", {2, {{"t1", 1}, {"t2", 1}}}}, {"A", {1, {{"t1", 1}}}}, {"B", {1, {{"t1", 1}}}}}},
        {"the root as its own parent",
         [] (NamedRows& rows)
         {
             rows.folder ("A", "root");
             rows.file ("a1", "A");
             // The shortest ring. The root must neither loop nor count a1 twice.
             rows.setParent ("root", "root");
         },
         {{"root", {1, {}}}, {"A", {1, {}}}}},
        {"items without a parent, or below a folder that is not there",
         [] (NamedRows& rows)
         {
             rows.folder ("A", "root");
             rows.file ("a1", "A");
             rows.file ("loose", "A");
             rows.folder ("Loose folder", "A");
             rows.file ("inside loose folder", "Loose folder");
             rows.lostFolder ("Lost");
             rows.file ("l1", "Lost");
             rows.tag ("l1", "t1");
             // The tags make a wrong count easier to see: were l1 or the loose file included
             // anywhere, t1 would show up next to the file count.
             rows.tag ("loose", "t1");
             // Cleared after the row was made below A, so A may count only a1 and keeps one file.
             rows.clearParent ("loose");
             // The file inside still has its parent, but the way up ends at this folder, so
             // neither A nor the root may count it.
             rows.clearParent ("Loose folder");
         },
         {{"root", {1, {}}}, {"A", {1, {}}}}},
        {"a chain deeper than the count goes",
         [] (NamedRows& rows)
         {
             juce::String parent = "root";

             // Runs three levels past the last one counted, so that a limit off by one changes the
             // figures.
             for (int depth = 1; depth <= chainLength; ++depth)
             {
                 const auto name = "C" + juce::String (depth);
                 rows.folder (name, parent);
                 rows.file ("f" + juce::String (depth), name);
                 parent = name;
             }
         },
         chainFigures},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder folder;
        CloudItemNotifier notifier;
        CountedLibrary library (notifier, folder.get());
        NamedRows rows (library);
        // Built before any message is pumped, so the first count meets the whole shape and no edit
        // notices are involved.
        c.build (rows);
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
        library.waitUntilReady();
        // Needs no further wait: nothing is edited after the count, so its figures are final once
        // the cache is ready.
        EXPECT_EQ (rows.figures(), c.expected);
    }
}

TEST (ChildInfoCache, ALaterFullCountReplacesFiguresThatMissedEdits)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    CountedLibrary library (notifier, folder.get());
    NamedRows rows (library);
    nestedShape (rows);
    library.waitUntilReady();
    library.expectFiguresEqualARecount();

    // Rows changed behind the cache's back, as a sync does before it asks for a count: a tagged
    // file deleted (its folders keep no row for its tag), a new tagged file, a folder moved.
    library.exec ("DELETE FROM AssignedTags WHERE itemrowId = (SELECT rowid FROM CLOUDITEMS WHERE "
                  "itemuuid = ?1)",
                  rows.uuids.at ("aaa1"));
    // Comes after the tag rows, which are found through this row.
    library.exec ("DELETE FROM CLOUDITEMS WHERE itemuuid = ?1", rows.uuids.at ("aaa1"));
    rows.file ("a3", "A");
    rows.tag ("a3", "t4");
    // Takes ba1 and ba2 from B to A. A then holds a1, a2, a3, aa1, ba1 and ba2, and B has nothing
    // left. The root still has seven files, with one deleted and one added, so its file count
    // alone would not reveal the changes.
    rows.setParent ("BA", "A");
    ASSERT_FALSE (::testing::Test::HasFatalFailure());
    // Shows that the figures really are out of date. Otherwise the check after the new count could
    // pass without any count having run.
    ASSERT_NE (library.cachedFigures(), library.recountedFigures());

    // One request for the root covers the whole library, including folders that now have nothing.
    library.cache().requestUpdate (library.db.getRoot());
    library.expectFiguresEqualARecount();
    EXPECT_EQ (rows.figures().count ("AAA"), 0u) << "an emptied folder keeps no figures";
}

TEST (ChildInfoCache, FiguresFollowEditsMadeThroughItems)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    CountedLibrary library (notifier, folder.get());
    SmallTree tree (library);
    library.waitUntilReady();
    library.expectFiguresEqualARecount();

    const auto onDisk = folder / "Clap.wav";
    ASSERT_TRUE (onDisk.replaceWithText ("audio"));
    const auto folderOnDisk = folder / "Strings";
    ASSERT_TRUE (folderOnDisk.createDirectory());

    const auto item = [&] (const juce::Uuid& uuid) { return library.item (uuid); };
    // The folders a new item will lie in, topmost first and ending with its direct parent.
    // ancestorsOf() leaves out the item it is asked about, so the parent is added here.
    const auto foldersDownTo = [&] (const juce::Uuid& parent)
    {
        auto folders = library.ancestorsOf (parent);
        folders.push_back (parent);
        return folders;
    };

    // A hashed file on the web service, so that it may be copied.
    const auto source = item (tree.kick);
    source.setFlagBit (CloudItemFlags::SYNCED, true);
    // The fingerprint stands for the hash, and the flag set above for the presence on the web
    // service. Both are needed before the copy edit further down.
    source.setAttribute (DatabaseIds::fingerprint, "0123456789abcdef");

    // Filled by the add edits and read by later ones through the references the lambdas hold, so
    // those edits have to come first.
    CloudItem clap, strings;

    // Each edit goes through the item calls alone; nothing tells the cache by hand.
    const std::vector<std::pair<const char*, std::function<void()>>> edits{
        {"tag a file", [&] { item (tree.loop).assignTag (dark); }},
        {"tag a folder", [&] { item (tree.loops).assignTag (bright); }},
        {"tag a file twice", [&] { item (tree.loop).assignTag (dark); }},
        {"untag a file", [&] { item (tree.loop).removeTag (dark); }},
        {"untag a tag the file lacks", [&] { item (tree.pad).removeTag (dark); }},
        {"add a user-content file",
         [&]
         {
             clap = CloudItem::createUserContentItemFromFile (library.db, onDisk, item (tree.loops),
                                                              foldersDownTo (tree.loops));
         }},
        {"add a user-content folder",
         [&]
         {
             strings = CloudItem::createUserContentItemFromFile (library.db, folderOnDisk, item (tree.keys),
                                                                 foldersDownTo (tree.keys));
         }},
        {"add a cloud-storage file",
         [&] { CloudItem::createCloudStorageItemFromFile (library.db, onDisk, strings, "Clap 2.wav"); }},
        {"tag the file to be copied", [&] { item (tree.kick).assignTag (bright); }},
        {"copy a tagged file into a folder made after the count",
         [&] { CloudItem::createUserContentCopy (library.db, source, strings, "Kick copy.wav"); }},
        {"move a tagged folder with files", [&] { item (tree.loops).moveTo (item (tree.keys)); }},
        {"move a file", [&] { clap.moveTo (item (tree.drums)); }},
        {"move a file to a new path",
         [&] { item (tree.pad).setNameAndParent ("/x/Strings/Pad.wav", strings.getUuid()); }},
        {"delete a tagged file", [&] { item (tree.kick).deleteFromDatabase(); }},
        {"delete a tagged folder holding files", [&] { item (tree.loops).deleteFromDatabase(); }},
        {"delete an untagged file", [&] { item (tree.snare).deleteFromDatabase(); }},
        {"delete that the database refuses: the rows stay, so the figures must too",
         [&]
         {
             // The trigger makes every delete from CLOUDITEMS abort, which is a way to have the
             // database refuse without damaging it.
             auto& rows = library.db.getDb();
             ASSERT_TRUE (rows.execOnMgmntConnection ("CREATE TRIGGER refuse_deletes BEFORE DELETE ON "
                                                      "CLOUDITEMS BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .wasOk());
             const auto pad = item (tree.pad);

             // Waits for the worker: figures taken off late would pass a check made before. The
             // notices of earlier batches are let through first, so that one of them does not
             // pass for this edit's.
             svtest::pumpMessagesUntil ([] { return false; }, 1500);
             // Here the edit waits for a notice although the rows stay: the cache has to process
             // the refused delete too before its figures mean anything.
             library.edit ([&] { pad.deleteFromDatabase(); });
             // Confirms that the delete was refused; if the row were gone, equal figures would
             // prove nothing.
             EXPECT_TRUE (pad.isValid());
             ASSERT_TRUE (rows.execOnMgmntConnection ("DROP TRIGGER refuse_deletes").wasOk());
         }},
    };

    for (auto& [name, change] : edits)
    {
        SCOPED_TRACE (name);
        change();
        ASSERT_FALSE (::testing::Test::HasFatalFailure());
        // Most edits above do not wait for the worker, so this call does it by waiting for the
        // result. Tagging twice and removing a tag the file lacks must leave the figures as they
        // were.
        library.expectFiguresEqualARecount();
    }

    // Clap.wav was made in Loops but moved to Drums before Loops was deleted, so it has to
    // survive. Strings lies directly in Keys and is untouched by the deletes.
    EXPECT_TRUE (clap.isValid());
    EXPECT_TRUE (strings.isValid());
}

TEST (ChildInfoCache, ReadersSkipFiguresAtOrBelowZeroAndTellStatesApart)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    CountedLibrary library (notifier, folder.get());
    SmallTree tree (library);
    library.waitUntilReady();
    library.expectFiguresEqualARecount();
    // Together with the three tags below, all three files under Drums get bright and only Loop.wav
    // gets dark.
    library.tag (tree.kick, bright, true);
    library.tag (tree.snare, bright, true);
    library.tag (tree.loop, dark, true);
    library.tag (tree.loop, bright, true);

    // A tag removed from an item whose folders never counted it leaves -1 rows behind.
    const juce::Uuid stray;
    library.tag (tree.pad, stray, false);

    // The state is 1 when the tag is on every file below the folder and 2 when it is on some:
    // bright has 3 of 3, dark has 1 of 3.
    const std::map<juce::Uuid, int> expected{{bright, 1}, {dark, 2}};
    const auto drums = library.item (tree.drums);
    // Waits for the state itself, as the last notice may have been for an earlier batch.
    svtest::pumpMessagesUntil ([&] { return library.cache().getTagStatesForChildren (drums) == expected; },
                               5000);
    EXPECT_EQ (library.cache().getTagStatesForChildren (drums), expected);

    // The row of -1 for the stray tag must not reach the reader, so the map is empty instead of
    // holding a negative count.
    const auto keys = library.cache().getTagCountMapForChildren (library.item (tree.keys));
    EXPECT_TRUE (keys.empty());
    // A new random id belongs to no folder, and the answer for it is 0.
    EXPECT_EQ (library.cache().getChildCount (juce::Uuid()), 0);
}

TEST (ChildInfoCache, TheNextFullCountWaitsTenTimesAsLongAsTheLastTook)
{
    // The clock advances by the step whenever the count reads it, so each count seems to take
    // exactly that long.
    const std::pair<juce::int64, int> cases[]{{0, 2000},       {150, 2000},      {201, 2010},  {3000, 30000},
                                              {24000, 240000}, {600000, 240000}, {-5000, 2000}};

    // The wait is ten times the duration, held between 2000 and 240000 ms. So 150 gives 1500 and
    // is raised to 2000, 201 gives 2010, 24000 lands exactly on the upper limit, and 600000 is cut
    // to it. A clock that steps backwards gives a negative duration and ends at 2000.
    for (const auto& [step, expected] : cases)
    {
        SCOPED_TRACE ("a count of " + juce::String (step) + " ms");
        CloudItemNotifier notifier;
        LocalSampleDatabase library ({}, {}, nullptr, false, nullptr, &notifier);
        auto& cache = library.getChildInfo();

        // The first count is queued on the message thread, so the clock is in place before it.
        cache.setClock ([now = juce::int64 (1000000), step = step]() mutable { return now += step; });
        // Before any count there is no duration to go by, so the lower limit applies.
        EXPECT_EQ (cache.getRecountInterval(), 2000);

        ASSERT_TRUE (svtest::pumpMessagesUntil ([&cache] { return cache.isReady(); }));
        // Read once the cache is ready, when the first count has finished and its duration is
        // known.
        EXPECT_EQ (cache.getRecountInterval(), expected);
    }
}

//==============================================================================
// The killed run: a child process of this program restores the saved figures, edits the
// library and is killed before it can close.
const char* const killedRunFolderVariable = "SV_CHILD_INFO_KILLED_RUN_FOLDER";

// Runs in two roles: an ordinary run of all tests has no folder variable and skips it, while the
// child process is given one and never returns from here.
TEST (ChildInfoCacheKilledRun, EditsAndWaitsToBeKilled)
{
    const auto* folderPath = std::getenv (killedRunFolderVariable);

    if (folderPath == nullptr)
        GTEST_SKIP() << "run by ChildInfoCache.KilledRunLeadsToARecount";

    const juce::File folder (folderPath);
    CloudItemNotifier notifier;
    CountedLibrary library (notifier, folder);
    // The child must begin with figures restored from the file; otherwise its edits would not show
    // what happens to saved figures that are then changed.
    ASSERT_TRUE (library.cache().hasRestoredFromFile());

    const auto drums = library.db.findChildByName (SpecialUuids::rootItem, "Drums");
    library.addFile (drums, "Clap.wav");
    library.addFile (drums, "Hat.wav");
    library.remove (library.db.findChildByName (drums, "Kick.wav"));
    // Drums starts with three files; two are added and one removed, which gives 4. Waiting for it
    // means the worker has applied all three edits before the marker appears.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return library.cache().getChildCount (drums) == 4; }));
    // Tells the parent that the edits are done. Made any earlier, the kill could arrive before the
    // figures had changed.
    folder.getChildFile ("edited").create();

    // Keeps the library open until the kill. Returning would run the destructors and so close in
    // order, the very thing this run must not do.
    for (;;)
        juce::Thread::sleep (100);
}

TEST (ChildInfoCache, KilledRunLeadsToARecount)
{
    svtest::TempFolder folder;
    const auto cacheFile = folder / "child_info_cache.db";
    CloudItemNotifier notifier;

    {
        // The inner block matters: leaving it closes the library in order, which marks the saved
        // figures complete.
        CountedLibrary library (notifier, folder.get());
        SmallTree tree (library);
        library.waitUntilReady();
    }

    ASSERT_TRUE (cacheFile.existsAsFile());

    {
        // Figures kept from an orderly close are ready at once.
        CountedLibrary library (notifier, folder.get());
        // Checked without pumping any messages, so the figures must be there as soon as the
        // library is open.
        EXPECT_TRUE (library.cache().hasRestoredFromFile());
        EXPECT_TRUE (library.cache().isReady());
        EXPECT_EQ (library.cachedFigures(), library.recountedFigures());
    }

    const auto marker = folder / "edited";
    // Starts this same program with a filter for the one test above and hands it the folder
    // through the environment. The library opened before is closed by now, so the child has the
    // file to itself.
    const auto pid = svtest::spawnProgram (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        {"--gtest_filter=ChildInfoCacheKilledRun.EditsAndWaitsToBeKilled"}, folder / "child.out",
        folder / "child.err", {{killedRunFolderVariable, folder.get().getFullPathName().toStdString()}});
    ASSERT_NE (pid, 0);

    // Kept in a variable and not asserted at once, so the child is killed and waited for even when
    // the marker does not appear.
    const auto childEdited = svtest::pumpMessagesUntil ([&] { return marker.exists(); }, 60000);
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    // If the child failed early, its own test output says why.
    ASSERT_TRUE (childEdited) << (folder / "child.out").loadFileAsString();

    // Opened after the child has been waited for, so it has let go of the file. A cache still open
    // elsewhere would also prevent restoring and blur the reason for the next check.
    CountedLibrary library (notifier, folder.get());
    EXPECT_FALSE (library.cache().hasRestoredFromFile());
    library.waitUntilReady();
    library.expectFiguresEqualARecount();
    // The rows the child wrote survive the kill: 3 + 2 - 1 = 4.
    EXPECT_EQ (library.cache().getChildCount (library.db.findChildByName (SpecialUuids::rootItem, "Drums")),
               4);
}

TEST (ChildInfoCache, OnlyFiguresMarkedCompleteAreKept)
{
    // Drums holds three files; its figure is changed in the file to tell kept figures from
    // counted ones.
    const struct
    {
        const char* name;
        // Runs after the figure has been changed to 99, in the same call, so it may drop that very
        // table.
        const char* change; // SQL run on the file after an orderly close, or "garbage"
        bool kept;
    } cases[] = {
        {"marked at an orderly close", "", true},
        {"a copy an earlier version saved at its orderly close", "DROP TABLE cleanClose;", true},
        {"left unmarked by a run that ended without closing", "DELETE FROM cleanClose;", false},
        {"no figures of ours", "DROP TABLE childCountTable;", false},
        {"damaged", "garbage", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder folder;
        const auto cacheFile = folder / "child_info_cache.db";
        CloudItemNotifier notifier;
        juce::Uuid drums;

        {
            CountedLibrary library (notifier, folder.get());
            // The tree object is temporary and only the id of Drums is kept; the rows stay in the
            // library.
            drums = SmallTree (library).drums;
            library.waitUntilReady();
        }

        if (juce::String (c.change) == "garbage")
        {
            ASSERT_TRUE (cacheFile.replaceWithText ("not a database, not at all, in any way"));
        }
        else
        {
            // Lives in this block so that its connection is gone before the library opens the
            // file.
            SqliteDB file;
            ASSERT_TRUE (file.open (cacheFile.getFullPathName(), 0).wasOk());
            // Only Drums has the figure 3: the root has 4, Loops and Keys have 1 each. The change
            // therefore touches no other folder.
            ASSERT_TRUE (
                file.execOnMgmntConnection ("UPDATE childCountTable SET count = 99 WHERE count = 3;" +
                                            juce::String (c.change))
                    .wasOk());
        }

        CountedLibrary library (notifier, folder.get());
        EXPECT_EQ (library.cache().hasRestoredFromFile(), c.kept);
        library.waitUntilReady();

        if (c.kept)
        {
            // The rows still say 3, so 99 can come only from the file. It also shows that getting
            // ready started no new count over kept figures.
            EXPECT_EQ (library.cache().getChildCount (drums), 99);
        }
        else
        {
            library.expectFiguresEqualARecount();
            // A new count reads the rows, which gives 3 again, and the altered figure is gone or
            // was unreadable.
            EXPECT_EQ (library.cache().getChildCount (drums), 3);
        }
    }
}

TEST (ChildInfoCache, ALibraryOpenedWithoutFiguresCountsNothingAndLeavesTheFileAsItWas)
{
    const struct
    {
        const char* name;
        bool markedAtClose; // false: the run before ended without closing
    } cases[] = {
        {"figures marked complete", true},
        {"figures left unmarked", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        svtest::TempFolder folder;
        CloudItemNotifier notifier;
        juce::Uuid drums, kick;

        {
            CountedLibrary library (notifier, folder.get());
            SmallTree tree (library);
            drums = tree.drums;
            kick = tree.kick;
            library.waitUntilReady();
        }

        // Removing the mark leaves the file as a run that ended without closing would, with the
        // figures themselves still in it.
        if (!c.markedAtClose)
        {
            SqliteDB file;
            ASSERT_TRUE (file.open ((folder / "child_info_cache.db").getFullPathName(), 0).wasOk());
            ASSERT_TRUE (file.execOnMgmntConnection ("DELETE FROM cleanClose;").wasOk());
        }

        {
            CountedLibrary library (notifier, folder.get(), LocalSampleDatabase::FolderFigures::leftOut);
            auto& cache = library.cache();

            // Everything posted while the library opened, the request for a first count among
            // it, is delivered before this.
            bool delivered = false;
            // Messages are delivered in the order they were posted, so once this one has run,
            // those posted before it have run too. That allows a check that nothing happened
            // without waiting for a fixed time.
            juce::MessageManager::callAsync ([&delivered] { delivered = true; });
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&delivered] { return delivered; }));

            EXPECT_FALSE (cache.isWorkerRunning());
            EXPECT_FALSE (cache.hasRestoredFromFile());
            EXPECT_FALSE (cache.isReady());
            // The file holds 3 for Drums; the answer 0 shows that it was not read.
            EXPECT_EQ (cache.getChildCount (drums), 0);

            // Edits change nothing and start nothing.
            cache.tagAddedToItem (library.item (kick), dark);
            // Announces two files that have no rows. If the figures took this up and were saved,
            // the later opening would show it.
            cache.filesAdded (library.ancestorsOf (kick), 2);
            cache.itemRemoved (library.item (kick));
            cache.requestUpdate (library.db.getRoot());
            // Set back so that the second wait really waits for the second message.
            delivered = false;
            juce::MessageManager::callAsync ([&delivered] { delivered = true; });
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&delivered] { return delivered; }));

            EXPECT_FALSE (cache.isWorkerRunning());
            EXPECT_EQ (cache.getChildCount (drums), 0);
            EXPECT_TRUE (cache.getTagCountMapForChildren (library.item (drums)).empty());
        }

        CountedLibrary library (notifier, folder.get());
        EXPECT_TRUE (library.cache().isWorkerRunning());
        // The mark must be as it was before the opening without figures: still there in the first
        // case, still absent in the second.
        EXPECT_EQ (library.cache().hasRestoredFromFile(), c.markedAtClose);
        library.waitUntilReady();
        library.expectFiguresEqualARecount();
        // Had the announced edits reached the file, the restored figure would be 3 + 2 - 1 = 4.
        EXPECT_EQ (library.cache().getChildCount (drums), 3);
    }
}

TEST (ChildInfoCache, ASecondCacheOnTheFileCountsApartAndLeavesTheFirstsFigures)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;

    {
        // Only prepares the file: the orderly close at the end of the block leaves figures the
        // first library below can restore.
        CountedLibrary library (notifier, folder.get());
        SmallTree tree (library);
        library.waitUntilReady();
    }

    CountedLibrary first (notifier, folder.get());
    ASSERT_TRUE (first.cache().hasRestoredFromFile());

    {
        // Say a tool opens the same library while the program runs.
        CountedLibrary second (notifier, folder.get());
        // The file is in use by the first cache, so the second one starts without its figures and
        // has to count for itself.
        EXPECT_FALSE (second.cache().hasRestoredFromFile());
        // Compared at once, without waiting, so that a loss caused by the second opening is not
        // hidden by a later repair.
        EXPECT_EQ (first.cachedFigures(), first.recountedFigures())
            << "the first's figures are still all there";
        second.waitUntilReady();
        second.expectFiguresEqualARecount();
    }

    // Asked again after the second library has closed, because its close must not disturb the
    // first's figures either.
    first.expectFiguresEqualARecount();
    // The first cache must still take edits, not just answer from what it had: Keys now has two
    // files.
    first.addFile (first.db.findChildByName (SpecialUuids::rootItem, "Keys"), "Strings.wav");
    first.expectFiguresEqualARecount();
}
} // namespace

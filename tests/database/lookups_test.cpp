// The read-only item lookups of a library database: membership, parents and children by name,
// file-system paths to items (catalogue folders below the library location and the user's own
// folders), the user-content top folder of an item and whether its root is shown.
//
// Rows are written with plain SQL, so that each test states exactly what the database holds.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_crash_submitter.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
// CloudItemFlags holds bit numbers, so they are shifted into masks here. The cast comes first to
// have the shift done in 64 bits.
constexpr juce::uint64 userContentFlag = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
constexpr juce::uint64 hiddenFlag = (juce::uint64)1 << CloudItemFlags::HIDDEN;

using svtest::ScopedAppOption;

/** Runs a statement of the test to its end; fails the test when it fails. */
void runToEnd (SqliteStatement* statement)
{
    StatementResetter resetter (statement);

    // A successful step either delivers a row or sets done at the end. A step that answers false
    // ends the loop too, and the check of the failed flag below tells an error from a normal end.
    while (statement->step() && !statement->done)
    {
    }

    EXPECT_FALSE (statement->failed) << statement->sql << ": " << statement->errorText;
}

//==============================================================================
/**
    One library database and the items a test puts into it, each under a label: answers are
    compared as labels, so that a wrong item reads as "outer/kick.wav" rather than as 16 bytes.
*/
class Library
{
public:
    // The database is in memory and starts with its root row. The notifier is kept by address and
    // must outlive this object. isMainLibrary separates the user's library from a collection,
    // which the tests across databases rely on.
    explicit Library (CloudItemNotifier& notifier, bool isMainLibrary = true)
        : database (juce::File(), juce::File(), nullptr, isMainLibrary, nullptr, &notifier)
    {
        // A lookup that finds nothing answers the null uuid, so tests can simply expect the text
        // "null". The root row was made by the database itself and needs its label given here.
        labels[juce::Uuid::null()] = "null";
        labels[SpecialUuids::rootItem] = "ROOT";
    }

    /** Adds a row and answers its uuid; the uuid is remembered under the label. */
    juce::Uuid add (const juce::String& label, const juce::Uuid& parent, const juce::String& name,
                    bool isDirectory, juce::uint64 flags = 0, const juce::Uuid& uuid = {})
    {
        // The default argument {} builds a new random uuid at each call, not the null uuid. A row
        // with the null uuid has to be asked for with juce::Uuid::null(). No parent is looked up,
        // so a test can name one that has no row.
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isDirectory, flags, std::nullopt);

        labels[uuid] = label;
        // Has to be read right after the insert, before another statement adds a row and changes
        // the answer.
        rowIds[uuid] = database.getDb().lastInsertRowId();
        return uuid;
    }

    juce::Uuid folder (const juce::String& label, const juce::Uuid& parent, const juce::String& name,
                       juce::uint64 flags = 0)
    {
        return add (label, parent, name, true, flags);
    }

    juce::Uuid file (const juce::String& label, const juce::Uuid& parent, const juce::String& name,
                     juce::uint64 flags = 0)
    {
        return add (label, parent, name, false, flags);
    }

    /** Records the path of a user-content root folder the way the indexer does. */
    void markAsRoot (const juce::Uuid& item, const juce::String& path)
    {
        // Throws when the item was not added through this object, the library root included,
        // because its row id was not recorded.
        markAsRoot (rowIds.at (item), path);
    }

    // Taking a bare row id lets a test record a path for an item that does not exist, such as row
    // 9999.
    void markAsRoot (juce::int64 rowId, const juce::String& path)
    {
        // Asking with true makes the attribute when it is not there yet. Tests that need a
        // database without it must look before they mark their first root.
        const auto attributeId = database.getAttributeIds().getAttributeId ("localUserContentRoot", true);
        ASSERT_GT (attributeId, 0);

        auto* insert = database.getDb().prepare (
            "insert or replace into AssignedAttributes (itemRowId, attributeId, value) values (?, ?, ?)");
        insert->bindInt64 (1, rowId);
        insert->bindInt64 (2, attributeId);
        insert->bindText (3, path);
        runToEnd (insert);
    }

    /** A user-content folder added as a root: a child of the library root with its path recorded. */
    juce::Uuid root (const juce::String& label, const juce::String& path)
    {
        // The name is the last component of the path: "/home/me/Samples/Drums" gives "Drums". The
        // item hangs directly below the library root, so its place on disk is known from the
        // recorded path alone and not from its parents.
        const auto uuid =
            folder (label, SpecialUuids::rootItem, juce::File (path).getFileName(), userContentFlag);
        markAsRoot (uuid, path);
        return uuid;
    }

    void exec (const juce::String& sql) { runToEnd (database.getDb().prepare (sql)); }

    juce::String label (const juce::Uuid& uuid) const
    {
        // An item that was not added here shows up with its uuid, which keeps a wrong answer apart
        // from no answer.
        const auto found = labels.find (uuid);
        return found != labels.end() ? found->second : "unknown " + uuid.toDashedString();
    }

    std::set<juce::String> labelSet (const std::vector<juce::Uuid>& uuids) const
    {
        // Sorted and without duplicates, so the order of a query's result does not matter. A test
        // that cares about items listed twice has to check the size of the vector too.
        std::set<juce::String> result;

        for (auto& uuid : uuids)
            result.insert (label (uuid));

        return result;
    }

    // Loads the item from this database. The tests across databases use it to hand an item of one
    // database to another.
    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); }

    LocalSampleDatabase database;
    std::map<juce::Uuid, juce::String> labels;
    // Needed because assigned attributes refer to their item by row id, not by uuid.
    std::map<juce::Uuid, juce::int64> rowIds;
};

class LookupsTest : public ::testing::Test
{
protected:
    // The order of these three matters: the library is built with the notifier, and the reference
    // is bound to the library's database. Destruction runs the other way, so the notifier goes
    // last.
    CloudItemNotifier notifier;
    Library library{notifier};
    LocalSampleDatabase& db = library.database;

    /** A path resolved to the label of its item. */
    juce::String resolve (const juce::String& path, FolderPrefixCache* cache = nullptr)
    {
        return library.label (db.findItemByPath (path, cache));
    }
};

using StringSet = std::set<juce::String>;
} // namespace

//==============================================================================
TEST_F (LookupsTest, MembershipCountAndParents)
{
    const auto folder = library.folder ("folder", SpecialUuids::rootItem, "Folder");
    const auto file = library.file ("file", folder, "a.wav");

    EXPECT_TRUE (db.containsItem (SpecialUuids::rootItem));
    EXPECT_TRUE (db.containsItem (file));
    EXPECT_FALSE (db.containsItem (juce::Uuid()));
    EXPECT_FALSE (db.containsItem (juce::Uuid::null()));
    // The root row counts as well: root, folder and file.
    EXPECT_EQ (db.getItemCount(), 3);

    EXPECT_EQ (library.label (db.getParentUuid (file)), "folder");
    EXPECT_EQ (library.label (db.getParentUuid (folder)), "ROOT");
    EXPECT_EQ (library.label (db.getParentUuid (juce::Uuid())), "null");
    EXPECT_EQ (library.label (db.getParentUuid (juce::Uuid::null())), "null");

    // A parent column that is not a 16-byte blob reads as no parent.
    const struct
    {
        const char* label;
        const char* parentValue;
    } oddParents[] = {
        {"NULL parent", "NULL"},
        {"text parent", "'00000000700100000000000000000000'"},
        {"short blob parent", "X'0000000070010000'"},
    };

    // Each row is first made with a proper parent and then has that column overwritten, so "null"
    // can only come from the odd value. The text has 32 characters and the short blob 8 bytes, so
    // neither is a blob of 16.
    for (auto& c : oddParents)
    {
        const auto item = library.file (c.label, folder, c.label);
        library.exec ("update CLOUDITEMS set parentuuid = " + juce::String (c.parentValue) +
                      " where itemuuid = X'" + uuidToBlobLiteralDigits (item) + "'");
        EXPECT_EQ (library.label (db.getParentUuid (item)), "null") << c.label;
    }

    // The root has no parent, whatever its row says: it is not even asked.
    library.exec ("update CLOUDITEMS set parentuuid = X'" + uuidToBlobLiteralDigits (folder) +
                  "' where itemuuid = X'" + uuidToBlobLiteralDigits (SpecialUuids::rootItem) + "'");
    EXPECT_EQ (library.label (db.getParentUuid (SpecialUuids::rootItem)), "null");

    // A row whose uuid is the null uuid is an item like any other.
    EXPECT_FALSE (db.containsItem (juce::Uuid::null()));
    // Done last because it also relabels the null uuid: from here on, a lookup that finds nothing
    // would read "null row" instead of "null".
    library.add ("null row", folder, "nothing", false, 0, juce::Uuid::null());
    EXPECT_TRUE (db.containsItem (juce::Uuid::null()));
}

TEST_F (LookupsTest, ChildrenAreFoundByTheirExactNameBelowTheirOwnParent)
{
    const auto kicks = library.folder ("kicks", SpecialUuids::rootItem, "Kicks");
    const auto snares = library.folder ("snares", SpecialUuids::rootItem, "Snares");
    library.file ("kicks/a.wav", kicks, "a.wav");
    library.file ("snares/a.wav", snares, "a.wav");
    // A file with an empty name makes the empty string a name that can be found, but only below
    // the parent that has such a child.
    library.file ("kicks/empty", kicks, "");

    const struct
    {
        // The same name below two parents must lead to two different items. A difference in case
        // or a trailing blank is enough to miss, and the null uuid as parent finds nothing
        // although "Kicks" exists below the root.
        juce::Uuid parent;
        const char* name;
        const char* expected;
    } cases[] = {
        {kicks, "a.wav", "kicks/a.wav"},
        {snares, "a.wav", "snares/a.wav"},
        {kicks, "A.wav", "null"},
        {kicks, "a.wav ", "null"},
        {kicks, "", "kicks/empty"},
        {snares, "", "null"},
        {SpecialUuids::rootItem, "Kicks", "kicks"},
        {juce::Uuid::null(), "Kicks", "null"},
    };

    for (auto& c : cases)
        EXPECT_EQ (library.label (db.findChildByName (c.parent, c.name)), c.expected)
            << library.label (c.parent) << " / '" << c.name << "'";
}

TEST_F (LookupsTest, ListQueries)
{
    EXPECT_TRUE (db.getUserContentRoots().empty()) << "without the attribute there are no roots";

    const auto kicksA = library.folder ("kicksA", SpecialUuids::rootItem, "Kicks");
    // A folder inside another of the same name: a search by folder name must answer the files of
    // both, judging each file by its direct parent.
    const auto kicksB = library.folder ("kicksB", kicksA, "Kicks");
    const auto snares = library.folder ("snares", SpecialUuids::rootItem, "Snares");
    library.file ("kicksA/a.wav", kicksA, "a.wav");
    library.file ("kicksB/a.wav", kicksB, "a.wav");
    library.file ("kicksB/b.wav", kicksB, "b.wav", hiddenFlag);
    library.file ("snares/a.wav", snares, "a.wav");
    // The parent is a random uuid without a row, so this file cannot be reached from the root. It
    // belongs in the list of files even so.
    library.file ("orphan/a.wav", juce::Uuid(), "a.wav");

    EXPECT_EQ (library.labelSet (db.findItemsByNameAndFolder ("a.wav", "Kicks")),
               (StringSet{"kicksA/a.wav", "kicksB/a.wav"}));
    EXPECT_EQ (library.labelSet (db.findItemsByNameAndFolder ("a.wav", "Snares")),
               (StringSet{"snares/a.wav"}));
    EXPECT_TRUE (db.findItemsByNameAndFolder ("a.wav", "kicks").empty());
    EXPECT_TRUE (db.findItemsByNameAndFolder ("c.wav", "Kicks").empty());

    // Without an argument the whole database is meant: hidden and orphaned files are listed,
    // folders are not.
    EXPECT_EQ (library.labelSet (db.getFileItemsBelow()),
               (StringSet{"kicksA/a.wav", "kicksB/a.wav", "kicksB/b.wav", "snares/a.wav", "orphan/a.wav"}));

    // Roots are the items that carry the root attribute; another attribute does not count, and
    // an attribute row whose item is gone lists nothing.
    library.markAsRoot (kicksA, "/x/Kicks");
    library.markAsRoot (snares, "/x/Snares");
    library.markAsRoot (9999, "/x/gone");
    const auto otherId = db.getAttributeIds().getAttributeId ("someOtherPath", true);
    auto* other = db.getDb().prepare (
        "insert into AssignedAttributes (itemRowId, attributeId, value) values (?, ?, '/x/Kicks/Kicks')");
    // The nested folder carries a path under a different attribute, so it would appear among the
    // roots if the query did not look at the attribute's id.
    other->bindInt64 (1, library.rowIds.at (kicksB));
    other->bindInt64 (2, otherId);
    runToEnd (other);

    const auto roots = db.getUserContentRoots();
    // The set would hide a root listed twice, hence the separate check of the size.
    EXPECT_EQ (roots.size(), 2u);
    EXPECT_EQ (library.labelSet (roots), (StringSet{"kicksA", "snares"}));
}

//==============================================================================
TEST_F (LookupsTest, CatalogueFoldersBelowTheLibraryLocationResolveThroughTheirProduct)
{
    // Items of the catalogue are stored without the suffix that their folder has on disk: "Drums
    // (Vol 1)" there is "Drums" here.
    const auto drums = library.folder ("Drums", SpecialUuids::rootItem, "Drums");
    library.file ("Drums/kick.wav", drums, "kick.wav");
    const auto soft = library.folder ("Drums/Soft", drums, "Soft");
    library.file ("Drums/Soft/kick.wav", soft, "kick.wav");
    // This name contains " (" itself, so the folder name has to be cut at the last one: "A (1)
    // (2)" gives "A (1)". Cutting at the first would give "A", which exists below but has no
    // snare.wav.
    const auto a1 = library.folder ("A (1)", SpecialUuids::rootItem, "A (1)");
    library.file ("A (1)/snare.wav", a1, "snare.wav");
    library.folder ("A", SpecialUuids::rootItem, "A");

    // A user-content root beside the library folder whose name merely starts like it.
    const auto old = library.root ("old", "/lib/SamplesOld");
    // Has the look of a product folder on purpose. If "/lib/SamplesOld" were taken to be below
    // "/lib/Samples" because the text starts alike, this file would not be found.
    const auto oldDrums = library.folder ("old/Drums (Vol 1)", old, "Drums (Vol 1)", userContentFlag);
    library.file ("old/Drums (Vol 1)/kick.wav", oldDrums, "kick.wav", userContentFlag);

    const struct
    {
        // The first component below the location loses its last " (...)" part and is looked up
        // below the library root; the remaining components are then followed by exact name. "Drums
        // (Vol 1)/Soft/kick.wav" becomes Drums, then Soft, then kick.wav. A trailing or doubled
        // slash yields an empty component, which matches nothing here.
        const char* path;
        const char* expected;
    } cases[] = {
        {"/lib/Samples/Drums (Vol 1)/kick.wav", "Drums/kick.wav"},
        {"/lib/Samples/Drums (Vol 1)/Soft/kick.wav", "Drums/Soft/kick.wav"},
        {"\\lib\\Samples\\Drums (Vol 1)\\kick.wav", "Drums/kick.wav"},
        {"/lib/Samples/Drums (Vol 1)", "Drums"},
        {"/lib/Samples/Drums (x) (y)/kick.wav", "null"}, // looks for "Drums (x)"
        {"/lib/Samples/A (1) (2)/snare.wav", "A (1)/snare.wav"},
        {"/lib/Samples/Drums/kick.wav", "null"}, // no " (": no product
        {"/lib/Samples/ (x)/kick.wav", "null"},  // " (" at the start: no product
        {"/lib/Samples", "null"},
        {"/lib/Samples/", "null"},
        {"/lib/Samples/Drums (Vol 1)/", "null"}, // the empty last component
        {"/lib/Samples//Drums (Vol 1)/kick.wav", "null"},
        {"/lib/Samples/Drums (Vol 1)/KICK.wav", "null"},
        {"/lib/Samples/Bass (Vol 1)/kick.wav", "null"},
        {"/lib/samples/Drums (Vol 1)/kick.wav", "null"}, // not below the library location
        {"/lib/SamplesOld/Drums (Vol 1)/kick.wav", "old/Drums (Vol 1)/kick.wav"},
    };

    // However the location is written, it is the same folder.
    for (auto* location : {"/lib/Samples", "/lib/Samples/", "\\lib\\Samples", "\\lib\\Samples\\"})
    {
        // Made inside the loop, so the option holds one way of writing the location for a full
        // pass over the table.
        const ScopedAppOption libraryLocation (SettingsKeys::libraryLocation, juce::String (location));

        for (auto& c : cases)
            EXPECT_EQ (resolve (c.path), c.expected)
                << "location '" << location << "', path '" << c.path << "'";
    }

    // A Windows location with Windows paths.
    const ScopedAppOption windowsLocation (SettingsKeys::libraryLocation, "C:\\Users\\me\\Sonivault");
    // The text in the brackets is not compared: "5f2a" leads to the same Drums as "Vol 1" did
    // above.
    EXPECT_EQ (resolve ("C:\\Users\\me\\Sonivault\\Drums (5f2a)\\Soft\\kick.wav"), "Drums/Soft/kick.wav");
    EXPECT_EQ (resolve ("C:/Users/me/Sonivault/A (1) (2)/snare.wav"), "A (1)/snare.wav");
}

TEST_F (LookupsTest, WithoutALibraryLocationEveryPathIsUserContent)
{
    const ScopedAppOption noLocation (SettingsKeys::libraryLocation, juce::String());

    const auto drums = library.folder ("Drums", SpecialUuids::rootItem, "Drums");
    library.file ("Drums/kick.wav", drums, "kick.wav");
    // The root has a name that looks like a product folder, to show that the form of a name alone
    // does not make a path a catalogue path.
    const auto mine = library.root ("mine", "/home/me/Drums (Vol 1)");
    library.file ("mine/kick.wav", mine, "kick.wav", userContentFlag);

    EXPECT_EQ (resolve ("/home/me/Drums (Vol 1)/kick.wav"), "mine/kick.wav");
    // Were a missing location treated as the start of any path, this would be cut to "Drums" and
    // answer the catalogue's kick.wav.
    EXPECT_EQ (resolve ("/Drums (Vol 1)/kick.wav"), "null");
}

TEST_F (LookupsTest, UserContentPathsResolveFromTheDeepestRootThatIsUnique)
{
    const ScopedAppOption libraryLocation (SettingsKeys::libraryLocation, "/lib/Samples");

    // The outer root holds a folder Drums, which the user also added as a root of its own:
    // the inner root owns the files below it.
    const auto outer = library.root ("outer", "/home/me/Samples");
    const auto outerDrums = library.folder ("outer/Drums", outer, "Drums", userContentFlag);
    library.file ("outer/Drums/kick.wav", outerDrums, "kick.wav", userContentFlag);
    // This file has no counterpart below the inner root. Its path must give nothing, which shows
    // that the lookup does not go back to the outer root after choosing the inner one.
    library.file ("outer/Drums/only-outer.wav", outerDrums, "only-outer.wav", userContentFlag);
    library.file ("outer/pad.wav", outer, "pad.wav", userContentFlag);
    const auto inner = library.root ("inner", "/home/me/Samples/Drums");
    library.file ("inner/kick.wav", inner, "kick.wav", userContentFlag);

    // Two roots recorded with the same path decide nothing: the walk starts at the root above.
    const auto data = library.root ("data", "/data");
    // An ordinary folder at the same place as the two doubled roots below, so that the walk from
    // "/data" has something to find. The three files called x.wav tell which way was taken.
    const auto dataDup = library.folder ("data/dup", data, "dup", userContentFlag);
    library.file ("data/dup/x.wav", dataDup, "x.wav", userContentFlag);
    // Recorded with the same path as the next root: neither may win, not even the one that was
    // added first.
    const auto dup1 = library.root ("dup1", "/data/dup");
    library.file ("dup1/x.wav", dup1, "x.wav", userContentFlag);
    const auto dup2 = library.root ("dup2", "/data/dup");
    library.file ("dup2/x.wav", dup2, "x.wav", userContentFlag);

    // Roots are recorded with forward slashes; Windows paths find them all the same.
    const auto windows = library.root ("windows", "D:/Samples");
    library.file ("windows/kick.wav", windows, "kick.wav", userContentFlag);

    const struct
    {
        // The longest recorded path that leads up to the wanted one, and belongs to one root only,
        // gives the start, and the rest is followed by name. "/home/me/Samples/pad.wav" starts at
        // outer and looks for pad.wav. With a slash at the end there is an empty name left to look
        // for, so even the root's own path gives nothing. Case counts everywhere, the drive letter
        // included.
        const char* path;
        const char* expected;
    } cases[] = {
        {"/home/me/Samples/Drums/kick.wav", "inner/kick.wav"},
        {"/home/me/Samples/Drums", "inner"},
        {"/home/me/Samples/Drums/only-outer.wav", "null"},
        {"/home/me/Samples/pad.wav", "outer/pad.wav"},
        {"/home/me/Samples", "outer"},
        {"/home/me/Samples/", "null"},
        {"/home/me/Samples/pad.wav/", "null"},
        {"/home/me/SamplesOld/pad.wav", "null"},
        {"/home/me/samples/pad.wav", "null"},
        {"/home/me//Samples/pad.wav", "null"},
        {"/home/me", "null"},
        {"", "null"},
        {"/data/dup/x.wav", "data/dup/x.wav"},
        {"D:\\Samples\\kick.wav", "windows/kick.wav"},
        {"D:/Samples/kick.wav", "windows/kick.wav"},
        {"d:/Samples/kick.wav", "null"},
    };

    for (auto& c : cases)
        EXPECT_EQ (resolve (c.path), c.expected) << c.path;
}

TEST_F (LookupsTest, ARootWhoseItemIsGoneEndsTheLookup)
{
    const ScopedAppOption noLocation (SettingsKeys::libraryLocation, juce::String());

    const auto outer = library.root ("outer", "/music");
    // A real folder with a real file below the outer root: falling back to "/music" would find
    // outer/lost/a.wav, so "null" proves that it did not.
    const auto lost = library.folder ("outer/lost", outer, "lost", userContentFlag);
    library.file ("outer/lost/a.wav", lost, "a.wav", userContentFlag);

    // The deepest unique match names a row id without an item: it is not silently replaced by
    // the root above it.
    library.markAsRoot (424242, "/music/lost");
    EXPECT_EQ (resolve ("/music/lost/a.wav"), "null");

    // Nor is the missing root remembered.
    FolderPrefixCache cache;
    // Here the path is that of the missing root itself, so the failure comes from loading the root
    // and not from a child that could not be found below it.
    EXPECT_EQ (resolve ("/music/lost", &cache), "null");
    EXPECT_TRUE (cache.components.isEmpty());
}

TEST_F (LookupsTest, PrefixCacheIsFilledByAMissAndHitOnlyByAComponentWisePrefix)
{
    const ScopedAppOption noLocation (SettingsKeys::libraryLocation, juce::String());

    const auto samples = library.root ("samples", "D:/Samples");
    const auto drums = library.folder ("samples/Drums", samples, "Drums", userContentFlag);
    library.file ("samples/Drums/kick.wav", drums, "kick.wav", userContentFlag);
    library.file ("samples/x.wav", samples, "x.wav", userContentFlag);
    const auto old = library.root ("old", "D:/SamplesOld");
    library.file ("old/x.wav", old, "x.wav", userContentFlag);

    // A miss leaves the root and the components that lead to it.
    FolderPrefixCache cache;
    EXPECT_EQ (resolve ("D:\\Samples\\Drums\\kick.wav", &cache), "samples/Drums/kick.wav");
    EXPECT_EQ (library.label (cache.folder), "samples");
    // The path has four components and the first two lead to the root. What is kept is the root
    // and not the deeper folder Drums, so the entry also serves other paths below the same root.
    EXPECT_EQ (cache.components, (juce::StringArray{"D:", "Samples"}));
    // The lock reads 0 again after the lookup. If it stayed taken, later lookups sharing this
    // cache would be affected.
    EXPECT_EQ (cache.lock.load(), 0);

    // From now on the cache answers for that prefix: point it at a decoy folder to see when it
    // is used.
    const auto decoy = library.folder ("decoy", SpecialUuids::rootItem, "decoy");
    // The decoy has children of the same names as the real root but no recorded path, so an answer
    // from it can come only through the cache.
    library.file ("decoy/x.wav", decoy, "x.wav");
    library.folder ("decoy/Drums", decoy, "Drums");
    cache.folder = decoy;

    const struct
    {
        // A hit needs all cached components to equal the first ones of the path; what follows them
        // is looked up below the cached folder. "D:/Samples" has nothing left after them and
        // answers the folder itself.
        const char* path;
        const char* expected;
    } cases[] = {
        {"D:/Samples/x.wav", "decoy/x.wav"},
        {"D:/Samples/Drums", "decoy/Drums"},
        {"D:/Samples", "decoy"},
        {"D:", "null"},                       // shorter than the cached components
        {"d:/Samples/x.wav", "null"},         // components compare case-sensitively
        {"D:/SamplesOld/x.wav", "old/x.wav"}, // a text prefix is not a component prefix
    };

    for (auto& c : cases)
    {
        // Set anew for each case, because a miss that finds a root replaces both values and the
        // next case would then not meet the decoy.
        cache.folder = decoy;
        cache.components = {"D:", "Samples"};
        EXPECT_EQ (resolve (c.path, &cache), c.expected) << c.path;
    }

    // The last miss replaced the cache.
    EXPECT_EQ (library.label (cache.folder), "old");
    EXPECT_EQ (cache.components, (juce::StringArray{"D:", "SamplesOld"}));

    // An empty component list never hits, whatever folder it holds.
    FolderPrefixCache empty;
    empty.folder = decoy;
    EXPECT_EQ (resolve ("D:/Samples/x.wav", &empty), "samples/x.wav");
    // The miss put the real root in place of the decoy, so the cache can be filled from a state
    // that holds a folder but no components.
    EXPECT_EQ (library.label (empty.folder), "samples");

    // A path that finds no root leaves the cache as it was.
    EXPECT_EQ (resolve ("E:/nothing/x.wav", &empty), "null");
    EXPECT_EQ (library.label (empty.folder), "samples");
    EXPECT_EQ (empty.components, (juce::StringArray{"D:", "Samples"}));
}

TEST_F (LookupsTest, CatalogueLookupsNeitherUseNorChangeThePrefixCache)
{
    const ScopedAppOption libraryLocation (SettingsKeys::libraryLocation, "/lib");

    const auto drums = library.folder ("Drums", SpecialUuids::rootItem, "Drums");
    library.file ("Drums/kick.wav", drums, "kick.wav");
    const auto decoy = library.folder ("decoy", SpecialUuids::rootItem, "decoy");

    FolderPrefixCache cache;
    cache.folder = decoy;
    // "/lib/Drums (1)/kick.wav" splits into "", "lib", "Drums (1)" and "kick.wav", so this entry
    // would hit if it were consulted. The decoy has no children, and the lookup would then give
    // nothing.
    cache.components = {"", "lib"};

    EXPECT_EQ (resolve ("/lib/Drums (1)/kick.wav", &cache), "Drums/kick.wav");
    EXPECT_EQ (library.label (cache.folder), "decoy");
    EXPECT_EQ (cache.components, (juce::StringArray{"", "lib"}));
}

TEST_F (LookupsTest, ThreadsSharingOnePrefixCacheAllResolveCorrectly)
{
    const ScopedAppOption noLocation (SettingsKeys::libraryLocation, juce::String());

    constexpr int numRoots = 3;
    constexpr int filesPerRoot = 20;
    std::vector<std::pair<juce::String, juce::Uuid>> expected;

    for (int r = 0; r < numRoots; ++r)
    {
        const juce::String rootPath ("/roots/r" + juce::String (r));
        const auto root = library.root ("r" + juce::String (r), rootPath);
        const auto sub = library.folder ("sub", root, "sub", userContentFlag);

        for (int f = 0; f < filesPerRoot; ++f)
        {
            const juce::String name ("f" + juce::String (f) + ".wav");
            // The uuids are kept because the labels repeat: each root has a folder "sub" and files
            // f0.wav to f19.wav, so a label would not tell under which root an item was found.
            expected.emplace_back (rootPath + "/sub/" + name,
                                   library.file (name, sub, name, userContentFlag));
        }
    }

    // Every thread walks the paths of all roots in turn, so the shared cache keeps being
    // replaced while the others compare against it.
    FolderPrefixCache cache;
    // The threads only count their wrong answers here, and the test checks the sum once they have
    // ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;

    // Four threads with 20 rounds over 60 paths make 4800 lookups on one cache. The thread number
    // is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&, t]
            {
                const ConnectionRetirer retirer (db.getDb());

                for (int round = 0; round < 20; ++round)
                    for (size_t i = 0; i < expected.size(); ++i)
                    {
                        // 7 and 60 have no common divisor, so a round still meets each path
                        // exactly once. Thread 0 starts round 0 with 0, 7, 14, 21: the first three
                        // belong to root 0 and the fourth to root 1, so the root changes after
                        // every few lookups. The thread number and the round shift the start. A
                        // factor such as 6 would leave paths out.
                        const auto& [path, uuid] =
                            expected[(i * 7 + (size_t)t + (size_t)round) % expected.size()];

                        if (db.findItemByPath (path, &cache) != uuid)
                            ++wrong;
                    }
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0);
    // No thread may have left with the lock still taken.
    EXPECT_EQ (cache.lock.load(), 0);
}

//==============================================================================
TEST (LookupsAcrossDatabases, FoldersAreHeldWhenEveryFileBelowThemIs)
{
    // Declared first so that it outlives the two databases that are given it.
    CloudItemNotifier notifier;
    Library collection (notifier, false);
    Library library (notifier, true);

    // The collection's tree; the library holds only what each case copies into it.
    auto& c = collection;
    // No file below it at all, so there is nothing that could be absent and it counts as held.
    const auto empty = c.folder ("empty", SpecialUuids::rootItem, "Empty");
    const auto top = c.folder ("top", SpecialUuids::rootItem, "Top");
    const auto a = c.file ("a", top, "a.wav");
    const auto sub = c.folder ("sub", top, "Sub");
    const auto b = c.file ("b", sub, "b.wav");
    const auto hidden = c.file ("hidden", sub, "hidden.wav", hiddenFlag);
    // A folder without files inside the larger tree, which must not make "top" count as absent.
    const auto emptySub = c.folder ("emptySub", top, "EmptySub");
    juce::ignoreUnused (emptySub);

    struct Case
    {
        const char* name;
        // What the library holds when the question is asked. Only files decide: with a, b and
        // hidden there, "top" is held although no folder row was copied. With b and hidden alone,
        // "sub" is held but "top" is not, because a is directly in it.
        std::vector<juce::Uuid> inLibrary;
        juce::Uuid folder;
        bool expected;
    };

    const Case cases[] = {
        {"an empty folder", {}, empty, true},
        {"one file absent", {}, sub, false},
        {"every file, no folder rows", {a, b, hidden}, top, true},
        {"a file deep down absent", {a, b}, top, false},
        {"a hidden file counts like any other", {b, hidden}, sub, true},
        {"a file at the top absent", {b, hidden}, top, false},
    };

    for (auto& testCase : cases)
    {
        // The cases share one library, so the rows of the case before are removed. The root row
        // stays.
        library.exec ("delete from CLOUDITEMS where itemuuid != X'" +
                      uuidToBlobLiteralDigits (SpecialUuids::rootItem) + "'");

        // The copies lie flat below the root and are all called "copy", so they can be recognised
        // by their uuid only, not by name or place.
        for (auto& uuid : testCase.inLibrary)
            library.add (c.label (uuid), SpecialUuids::rootItem, "copy", false, 0, uuid);

        // Loaded from the collection, whose tree says which files belong to the folder. The
        // library is only asked whether it has them.
        const auto folder = c.item (testCase.folder);
        EXPECT_EQ (CloudItem::containsFiles (library.database, folder), testCase.expected) << testCase.name;
        EXPECT_EQ (library.database.containsItemOrFiles (folder), testCase.expected) << testCase.name;
    }

    // A file is held when its row is there; the null item is not held.
    EXPECT_TRUE (library.database.containsItemOrFiles (c.item (b)));
    EXPECT_FALSE (library.database.containsItemOrFiles (c.item (a)));
    EXPECT_FALSE (library.database.containsItemOrFiles (CloudItem()));
}

//==============================================================================
TEST (LookupsAcrossDatabases, UserContentTopFolderIsTheHighestUserContentAncestor)
{
    CloudItemNotifier notifier;
    Library library (notifier, true);
    Library collection (notifier, false);

    // Both databases get the same tree under the same labels, with different random uuids. What
    // differs in the answers is therefore due to the kind of database.
    for (auto* l : {&library, &collection})
    {
        // An ancestor without the user-content flag between the root and the top folder: the way
        // up has to stop below it.
        const auto outside = l->folder ("outside", SpecialUuids::rootItem, "Outside");
        l->file ("outside/file", outside, "file.wav");
        const auto top = l->folder ("top", outside, "Top", userContentFlag);
        const auto middle = l->folder ("middle", top, "Middle", userContentFlag);
        l->file ("middle/file", middle, "file.wav", userContentFlag);
        // Its parent has no row, so the way up ends at the file itself.
        l->file ("orphan", juce::Uuid(), "orphan.wav", userContentFlag);
        const auto product = l->folder ("product", SpecialUuids::rootItem, "Product");
        l->file ("product/file", product, "file.wav");
    }

    auto byLabel = [] (Library& l, const juce::String& label)
    {
        // A search from label to uuid, which is clear here because no label is used twice in one
        // library.
        for (auto& [uuid, name] : l.labels)
            if (name == label)
                return uuid;

        // Does not end the test, so a value still has to be returned; the failure is recorded with
        // the missing label.
        ADD_FAILURE() << "no item " << label;
        return juce::Uuid::null();
    };

    const struct
    {
        // From middle/file the way leads over middle to top and ends there, since outside does not
        // have the flag. An item without the flag, such as outside/file or the root, is its own
        // answer even if it has a parent.
        const char* item;
        const char* expected;
    } cases[] = {
        {"middle/file", "top"},           {"middle", "top"},      {"top", "top"},   {"orphan", "orphan"},
        {"outside/file", "outside/file"}, {"product", "product"}, {"ROOT", "ROOT"},
    };

    auto& db = library.database;

    for (auto& c : cases)
    {
        const auto uuid = byLabel (library, c.item);
        // The three ways to ask, from item to item, from item to uuid and from uuid to uuid, have
        // to agree.
        EXPECT_EQ (library.label (db.getUserContentTopFolder (library.item (uuid)).getUuid()), c.expected)
            << c.item;
        EXPECT_EQ (library.label (db.getUserContentTopFolderUuid (library.item (uuid))), c.expected)
            << c.item;
        EXPECT_EQ (library.label (db.getUserContentTopFolderUuid (uuid)), c.expected) << c.item;

        // The same rows in a collection's database: only the library knows user-content roots.
        const auto inCollection = collection.item (byLabel (collection, c.item));
        // Makes sure that the collection's item was really loaded. An invalid one would give the
        // same empty answers below for the wrong reason.
        ASSERT_TRUE (inCollection.isValid());
        EXPECT_FALSE (db.getUserContentTopFolder (inCollection).isValid()) << c.item;
        EXPECT_FALSE (collection.database.getUserContentTopFolder (inCollection).isValid()) << c.item;
        EXPECT_EQ (library.label (db.getUserContentTopFolderUuid (inCollection)), "null") << c.item;
    }

    EXPECT_FALSE (db.getUserContentTopFolder (CloudItem()).isValid());
    EXPECT_FALSE (db.getUserContentTopFolder (library.item (juce::Uuid())).isValid());
    // A uuid without a row is not its own top folder, unlike an existing item that has no
    // user-content ancestor.
    EXPECT_EQ (library.label (db.getUserContentTopFolderUuid (juce::Uuid())), "null");
    EXPECT_EQ (library.label (db.getUserContentTopFolderUuid (juce::Uuid::null())), "null");
}

TEST (LookupsAcrossDatabases, ParentChainsThatLoopDoNotHang)
{
    CloudItemNotifier notifier;
    Library library (notifier, true);

    // Both are random uuids made before the rows, because each row needs the other's as its
    // parent.
    const juce::Uuid first, second;
    library.add ("first", second, "First", true, userContentFlag, first);
    library.add ("second", first, "Second", true, userContentFlag, second);

    // The way up goes from first to second and back to first, and both have the flag, so neither
    // stops it. That the call returns is the main check. Which of the two it answers is left open.
    const auto top = library.database.getUserContentTopFolder (library.item (first));
    EXPECT_TRUE (top.isValid());
}

TEST_F (LookupsTest, UserContentRootIsShownUnlessItsStateHidesIt)
{
    const auto top = library.folder ("top", SpecialUuids::rootItem, "Top", userContentFlag);
    const auto middle = library.folder ("middle", top, "Middle", userContentFlag);
    const auto file = library.file ("file", middle, "a.wav", userContentFlag);
    const auto product = library.folder ("product", SpecialUuids::rootItem, "Product");
    const auto catalogueFile = library.file ("product/file", product, "b.wav");

    // A new library shows hidden items, so the cases below have to turn this off before a state
    // can have an effect.
    EXPECT_TRUE (db.isShowingHidden());
    EXPECT_EQ (db.getUserContentRootState (top), 0);

    struct Case
    {
        const char* name;
        bool showHidden;
        // Applied in the order given: {top, 2} followed by {top, 0} ends with 0. An item is shown
        // when hidden ones are shown or when the state of its top folder is 0. The top of the
        // catalogue file is the file itself, so a state on its parent "product" changes nothing.
        std::vector<std::pair<juce::Uuid, int>> states;
        bool fileShown, catalogueFileShown;
    };

    const Case cases[] = {
        {"no states, hidden ones not shown", false, {}, true, true},
        {"top folder state 0", false, {{top, 0}}, true, true},
        {"top folder hidden", false, {{top, 3}}, false, true},
        {"top folder hidden, all shown", true, {{top, 3}}, true, true},
        {"a folder below the top does not count", false, {{middle, 1}}, true, true},
        {"a catalogue item is its own top", false, {{catalogueFile, 1}}, true, false},
        {"the parent of a catalogue item", false, {{product, 1}}, true, true},
        {"state set back to 0", false, {{top, 2}, {top, 0}}, true, true},
    };

    for (auto& c : cases)
    {
        // The states live in the library, which the cases share, so those of the case before are
        // set back to 0.
        for (auto uuid : {top, middle, product, catalogueFile})
            db.setUserContentRootState (uuid, 0);

        db.setShowHidden (c.showHidden);

        for (auto& [uuid, state] : c.states)
            db.setUserContentRootState (uuid, state);

        EXPECT_EQ (db.isShowingHidden(), c.showHidden) << c.name;
        EXPECT_EQ (db.isUserContentRootShown (library.item (file)), c.fileShown) << c.name;
        EXPECT_EQ (db.isUserContentRootShown (library.item (catalogueFile)), c.catalogueFileShown) << c.name;
        // The null item and an item without a row are not shown even in the case where hidden ones
        // are.
        EXPECT_FALSE (db.isUserContentRootShown (CloudItem())) << c.name;
        EXPECT_FALSE (db.isUserContentRootShown (library.item (juce::Uuid()))) << c.name;
    }

    // The number is kept as it was given, not reduced to hidden or not hidden. A uuid without a
    // state reads as 0.
    db.setUserContentRootState (top, 7);
    EXPECT_EQ (db.getUserContentRootState (top), 7);
    EXPECT_EQ (db.getUserContentRootState (juce::Uuid()), 0);
}

TEST (LookupsAcrossDatabases, ItemsOfACollectionAreNeverShownAsUserContent)
{
    CloudItemNotifier notifier;
    Library collection (notifier, false);
    // The file has the user-content flag, so the flag cannot be the reason for the refusal: it is
    // the database that decides.
    const auto file = collection.file ("file", SpecialUuids::rootItem, "a.wav", userContentFlag);

    EXPECT_FALSE (collection.database.isUserContentRootShown (collection.item (file)));
}

TEST (LookupsAcrossDatabases, HiddenStateIsReadWhileTheIndexerWritesIt)
{
    CloudItemNotifier notifier;
    Library library (notifier, true);
    auto& db = library.database;
    const auto top = library.folder ("top", SpecialUuids::rootItem, "Top", userContentFlag);
    // Loaded before the writer starts, so the loop below repeats the question about one item and
    // does not load it again.
    const auto item = library.item (top);

    // The indexer keeps adding roots (so the map changes shape) and flipping the flag.
    std::atomic<bool> writerDone{false};

    std::thread writer (
        [&]
        {
            for (int round = 0; round < 400; ++round)
            {
                // New random uuids each time, 20000 in the end, so the map keeps growing under the
                // reader. Even rounds store 0 and show hidden items; odd rounds store 1 and do
                // not.
                for (int i = 0; i < 50; ++i)
                    db.setUserContentRootState (juce::Uuid(), round & 1);

                db.setShowHidden ((round & 1) == 0);
            }

            // Set as the last step, so the reader goes on asking for as long as states are being
            // written.
            writerDone = true;
        });

    // The top folder's own state never changes: whatever the flag, it is shown.
    bool alwaysShown = true;

    while (!writerDone)
        alwaysShown = db.isUserContentRootShown (item) && alwaysShown;

    // A std::thread must be joined before it is destroyed, or the program is terminated.
    writer.join();
    EXPECT_TRUE (alwaysShown);
}

//==============================================================================
TEST_F (LookupsTest, RootIsLoadedAndItsAbsenceReported)
{
    const auto root = db.getRoot();
    EXPECT_TRUE (root.isValid());
    EXPECT_TRUE (root.isRoot());
    EXPECT_EQ (root.getName(), "ROOT");

    svtest::TempFolder logFolder;
    // Created after the first, successful call and before the root is deleted. The log goes to a
    // folder of its own, declared earlier so that it is still there when the manager writes its
    // last lines.
    auto analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");

    library.exec ("delete from CLOUDITEMS where itemuuid = X'" +
                  uuidToBlobLiteralDigits (SpecialUuids::rootItem) + "'");

    // Two calls, to show that a missing root is looked for and reported again each time, not just
    // once.
    for (int call = 0; call < 2; ++call)
    {
        const auto missing = db.getRoot();
        EXPECT_FALSE (missing.isNull()) << "always an item object";
        EXPECT_FALSE (missing.isValid());
    }

    // The log is read only after this, as a report still waiting in the queue would be missing
    // from the count.
    analytics.reset(); // writes everything queued

    const auto log = (logFolder / "app.log").loadFileAsString();
    int reports = 0;

    // Both the criticality and the end of the line have to match, so other lines in the log do not
    // disturb the count.
    for (auto& line : juce::StringArray::fromLines (log))
        if (line.contains ("criticality=WARNING") && line.endsWith ("message=invalid root"))
            ++reports;

    EXPECT_EQ (reports, 2) << log;
}

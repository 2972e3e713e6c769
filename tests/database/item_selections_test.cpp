// Looking down and up the library tree and working on selections: the tag counts shown for a
// selection, folders expanded into their files, folders dropped for a listed child, the cached
// and counted figures of a folder, ancestry through long and looping parent chains, the summary
// a result cell shows and the order of items by the tags of one category.
//
// Rows and tags are written with plain SQL, so that every figure is checked against the rows and
// not against the program's own insert paths.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/cloud_item_selections.h>
#include <database/cloud_item_summary.h>
#include <database/fake_tag_lineage.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <database/sv_database_ids.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace
{
/**
    A library on files, with its count cache:

        ROOT / D (G.wav, H.wav)
             / E / E1 / K.wav
             / F.wav

    G and H carry "dark", G also "bright", K "bright"; E1 itself carries "dark".
*/
class SelectionLibrary
{
public:
    // Order matters here: a folder's uuid must be set before it serves as a parent, and a row must
    // exist before tag() looks it up. The rows bypass the count cache, so tests that need a
    // folder's cached figures call countAll() first.
    explicit SelectionLibrary (const juce::File& folder)
        : db (folder.getChildFile ("library.db"), folder.getChildFile ("child_info_cache.db"), nullptr, false,
              nullptr, &notifier)
    {
        d = folderRow (root, "D");
        e = folderRow (root, "E");
        e1 = folderRow (e, "E1");
        g = fileRow (d, "G.wav");
        h = fileRow (d, "H.wav");
        k = fileRow (e1, "K.wav");
        f = fileRow (root, "F.wav");

        tag (g, dark);
        tag (g, bright);
        tag (h, dark);
        tag (k, bright);
        tag (e1, dark);
    }

    // The default argument is a newly generated uuid, not a null one, because juce::Uuid's default
    // constructor makes a random value. Passing a uuid lets a test name a folder as a parent
    // before its row exists, which is how the loops are built.
    juce::Uuid folderRow (const juce::Uuid& parent, const juce::String& name, const juce::Uuid& uuid = {})
    {
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, true);
        return uuid;
    }

    juce::Uuid fileRow (const juce::Uuid& parent, const juce::String& name)
    {
        juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, parent, name, false);
        return uuid;
    }

    // The insert takes its rowid from a select on itemuuid, so an item without a row gets no tag
    // and raises no error. Call this after the item's row has been written.
    void tag (const juce::Uuid& item, const juce::Uuid& tagUuid)
    {
        auto* statement = db.getDb().prepare ("INSERT INTO AssignedTags (itemrowid, tagid) SELECT rowid, ?2 "
                                              "FROM CLOUDITEMS WHERE itemuuid = ?1");
        StatementResetter resetter (statement);
        statement->bindUuid (1, item);
        statement->bindInt64 (2, db.getTagIds().getTagId (tagUuid, true));

        while (statement->step() && !statement->done)
        {
        }

        ASSERT_FALSE (statement->failed) << statement->errorText;
    }

    /** Counts the whole library afresh and waits until the cache holds the tree's figures. */
    void countAll()
    {
        // Being ready is not enough, since the cache could be ready with older figures, so the
        // wait also names what the tree must give: two files in D, one in E, and two tags below E
        // (K's "bright" and E1's "dark"). Rows added under D or E beforehand can change these
        // figures and keep the wait from succeeding.
        auto& cache = db.getChildInfo();
        cache.requestUpdate (item (root));
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                return cache.isReady() && cache.getChildCount (d) == 2 && cache.getChildCount (e) == 1 &&
                       cache.getTagCountMapForChildren (item (e)).size() == 2;
            }));
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (db, uuid); }

    std::vector<CloudItem> items (const std::vector<juce::Uuid>& uuids)
    {
        std::vector<CloudItem> list;

        // A null uuid stands for a null handle, which lets the case tables describe one without a
        // database lookup.
        for (auto& uuid : uuids)
            list.push_back (uuid.isNull() ? CloudItem() : item (uuid));

        return list;
    }

    /** The items' names, "null" for a null handle, to show lists in failure messages. */
    static std::vector<juce::String> names (const std::vector<CloudItem>& list)
    {
        std::vector<juce::String> result;

        for (auto& entry : list)
            result.push_back (entry.isNull() ? juce::String ("null") : entry.getName());

        return result;
    }

    // Declared before db, which is given its address: the notifier is then constructed first and
    // destroyed last.
    CloudItemNotifier notifier;
    LocalSampleDatabase db;
    const juce::Uuid root = SpecialUuids::rootItem;
    // Both are generated on construction, so they differ from each other and from run to run;
    // expectations must not rest on which uuid sorts first.
    const juce::Uuid dark, bright;
    juce::Uuid d, e, e1, g, h, k, f;
};

class ItemSelectionsTest : public ::testing::Test
{
protected:
    // Must come before library, whose files live in it, so that the database is closed before the
    // folder goes.
    svtest::TempFolder folder;
    SelectionLibrary library{folder.get()};
};

using Names = std::vector<juce::String>;
} // namespace

//==============================================================================
TEST_F (ItemSelectionsTest, SelectionTagCountsCountEachFileOnce)
{
    library.countAll();
    const auto dark = library.dark, bright = library.bright;
    // Asked for by name because a default-constructed juce::Uuid would be a random value, not
    // null.
    const auto none = juce::Uuid::null();

    // Tags and files are counted differently: E1's own "dark" counts for E, but E1 is not a file.
    // For D, E and F together, dark is 2 + 1 = 3, bright is 1 + 1 = 2, and the files are 2 + 1 + 1
    // = 4.
    const struct
    {
        const char* label;
        std::vector<juce::Uuid> selection;
        TagCountMap tags;
        int files;
    } cases[] = {
        {"two files sharing a tag", {library.g, library.h}, {{dark, 2}, {bright, 1}}, 2},
        {"a folder and a file inside it count the folder only",
         {library.d, library.g},
         {{dark, 2}, {bright, 1}},
         2},
        {"a file two folders down counts with its top folder",
         {library.k, library.e},
         {{dark, 1}, {bright, 1}},
         1},
        {"a folder inside another selected folder is dropped",
         {library.e1, library.e},
         {{dark, 1}, {bright, 1}},
         1},
        {"folders and a file add up", {library.d, library.e, library.f}, {{dark, 3}, {bright, 2}}, 4},
        {"a null handle counts as a file without tags", {none, library.k}, {{bright, 1}}, 2},
        {"nothing selected", {}, {}, 0},
    };

    for (auto& c : cases)
    {
        // Starts at -1 so that the empty selection shows that 0 was really written.
        int files = -1;
        EXPECT_EQ (getTagCountsForSelection (library.items (c.selection), library.db.getChildInfo(), files),
                   c.tags)
            << c.label;
        EXPECT_EQ (files, c.files) << c.label;
    }
}

TEST_F (ItemSelectionsTest, AddTagCountsAddsIntoExistingAndNewEntries)
{
    const juce::Uuid a, b, c;
    // b is in both maps and becomes 1 + 3 = 4, c is new and enters with 4, and a keeps its 2.
    TagCountMap target{{a, 2}, {b, 1}};
    addTagCounts (target, std::map<juce::Uuid, int>{{b, 3}, {c, 4}});
    EXPECT_EQ (target, (TagCountMap{{a, 2}, {b, 4}, {c, 4}}));
}

TEST_F (ItemSelectionsTest, ExpandFoldersToFilesKeepsListedFilesAndAppendsEachFileOnce)
{
    // Rows whose parents point at each other, cut off from the root.
    const juce::Uuid loopA, loopB;
    library.folderRow (loopB, "loop A", loopA);
    library.folderRow (loopA, "loop B", loopB);
    // The only file in the loop. Expanding loop A leads to loop B and from there back to loop A,
    // so the walk must notice folders it has already visited to end and to give this file once.
    library.fileRow (loopA, "M.wav");

    // The result holds the listed files in their order, then the files found in folders. So E1, F
    // gives F.wav before K.wav although the folder was listed first, and K.wav appears once even
    // when both E1 and E lead to it.
    const struct
    {
        const char* label;
        std::vector<juce::Uuid> list;
        Names expected;
    } cases[] = {
        {"files keep their places, folders give their files",
         {library.f, library.d, library.e},
         {"F.wav", "G.wav", "H.wav", "K.wav"}},
        {"a folder listed with one above it is walked once",
         {library.d, library.e1, library.e},
         {"G.wav", "H.wav", "K.wav"}},
        {"expansions follow every listed file", {library.e1, library.f}, {"F.wav", "K.wav"}},
        {"a loop of folders ends", {loopA}, {"M.wav"}},
        {"an empty list stays empty", {}, {}},
    };

    for (auto& c : cases)
    {
        auto list = library.items (c.list);
        expandFoldersToFiles (list, [] { return false; });
        EXPECT_EQ (SelectionLibrary::names (list), c.expected) << c.label;
    }
}

TEST_F (ItemSelectionsTest, ExpandFoldersToFilesStopsWhenCancelled)
{
    // The list [F.wav, D, E] asks the cancel test once before the walk, at D, E and E1, before
    // appending the files and before removing the folders: six times in all.
    const struct
    {
        int cancelFromAsk; // the test answers true from this ask on
        Names expected;
    } cases[] = {
        {1, {"F.wav", "D", "E"}},
        {3, {"F.wav", "D", "E"}},
        {5, {"F.wav", "D", "E"}},
        {6, {"F.wav", "D", "E", "G.wav", "H.wav", "K.wav"}},
        {7, {"F.wav", "G.wav", "H.wav", "K.wav"}},
    };

    for (auto& c : cases)
    {
        auto list = library.items ({library.f, library.d, library.e});
        int asks = 0;
        // Counts before comparing, so the first ask is number 1, and keeps answering true once the
        // limit is reached.
        expandFoldersToFiles (list, [&] { return ++asks >= c.cancelFromAsk; });
        EXPECT_EQ (SelectionLibrary::names (list), c.expected) << "cancelled from ask " << c.cancelFromAsk;
    }
}

TEST_F (ItemSelectionsTest, RemoveFoldersWithListedChildren)
{
    const auto none = juce::Uuid::null();

    // Folders are judged against the list as it was given. In E, E1, K, the folder E1 goes because
    // of K, yet it still counts as E's listed child, so E goes too. With E and K alone, K's parent
    // E1 is not listed and E stays.
    const struct
    {
        const char* label;
        std::vector<juce::Uuid> list;
        Names expected;
    } cases[] = {
        {"a folder and its file", {library.d, library.g}, {"G.wav"}},
        {"only direct children count", {library.e, library.k}, {"E", "K.wav"}},
        {"each folder with a listed child goes", {library.e, library.e1, library.k}, {"K.wav"}},
        {"unrelated items stay in order",
         {library.f, library.d, none, library.e},
         {"F.wav", "D", "null", "E"}},
    };

    for (auto& c : cases)
    {
        auto list = library.items (c.list);
        removeFoldersWithListedChildren (list);
        EXPECT_EQ (SelectionLibrary::names (list), c.expected) << c.label;
    }
}

//==============================================================================
TEST_F (ItemSelectionsTest, FolderFiguresFromTheCacheAndFromTheRows)
{
    library.countAll();
    const auto dark = library.dark, bright = library.bright;

    EXPECT_EQ (library.item (library.e).getCachedChildCount(), 1) << "files at any depth";
    EXPECT_EQ (library.item (library.d).getCachedChildCount(), 2);
    EXPECT_EQ (library.item (library.g).getCachedChildCount(), 0) << "a file has none";
    EXPECT_EQ (CloudItem().getCachedChildCount(), 0);

    // Direct children only, folders included: E sees E1's own tag but not K's.
    EXPECT_EQ (library.item (library.d).getTagCountsOfChildren(), (TagCountMap{{dark, 2}, {bright, 1}}));
    // The cached tag map of E, which countAll() waits for, has two entries because it reaches down
    // to K; this count from the rows stops at E1.
    EXPECT_EQ (library.item (library.e).getTagCountsOfChildren(), (TagCountMap{{dark, 1}}));
    EXPECT_TRUE (library.item (library.g).getTagCountsOfChildren().empty());
    EXPECT_TRUE (CloudItem().getTagCountsOfChildren().empty());

    const auto k = library.item (library.k);
    const std::vector<juce::Uuid> chain{library.root, library.e, library.e1};
    // The parts run from the root downwards, and the flag decides whether the item itself ends the
    // list.
    EXPECT_EQ (k.getFolderPathParts (false), chain);
    EXPECT_EQ (k.getFolderPathParts (true),
               (std::vector<juce::Uuid>{library.root, library.e, library.e1, library.k}));
    EXPECT_TRUE (CloudItem().getFolderPathParts (true).empty());
}

TEST_F (ItemSelectionsTest, AncestryThroughLongAndLoopingChains)
{
    library.countAll();

    // A chain deeper than any walk limit a loop guard might impose.
    auto parent = library.root;

    // Each new folder becomes the parent of the next, so the file ends up 151 parent steps below
    // the root.
    for (int depth = 0; depth < 150; ++depth)
        parent = library.folderRow (parent, "level " + juce::String (depth));

    const auto deepFile = library.item (library.fileRow (parent, "deep.wav"));
    EXPECT_TRUE (library.item (library.root).isAncestorOf (deepFile));
    EXPECT_TRUE (library.item (library.e).isAncestorOf (library.item (library.k)));

    // A chain that runs into a loop the asking folder is not part of ends with false.
    const juce::Uuid loopA, loopB;
    library.folderRow (loopB, "loop A", loopA);
    library.folderRow (loopA, "loop B", loopB);
    // Hangs off the loop without being part of it: the walk up from lost.wav goes lead, loop A,
    // loop B, and then loop A again.
    const auto lead = library.folderRow (loopA, "lead");
    const auto inLoop = library.item (library.fileRow (lead, "lost.wav"));

    EXPECT_FALSE (library.item (library.e).isAncestorOf (inLoop));
    // Loop B is met on the third step, before the walk repeats itself, so being in a loop does not
    // hide a real ancestor.
    EXPECT_TRUE (library.item (loopB).isAncestorOf (inLoop));
    EXPECT_FALSE (library.item (loopA).isAncestorOf (library.item (loopA))) << "never its own ancestor";

    // The selection's walks up from the file end too.
    int files = -1;
    // lost.wav has no tags and adds just one file; D adds its two files and all the tags, which
    // makes three files.
    EXPECT_EQ (
        getTagCountsForSelection ({inLoop, library.item (library.d)}, library.db.getChildInfo(), files),
        (TagCountMap{{library.dark, 2}, {library.bright, 1}}));
    EXPECT_EQ (files, 3);
}

//==============================================================================
TEST_F (ItemSelectionsTest, SummaryOfAFile)
{
    svtest::FakeTagLineage catalogue;
    catalogue.addWithUuid (SpecialUuids::genreCategory, "GENRE");
    const auto house = catalogue.add ("House", SpecialUuids::genreCategory);
    // Two levels below the genre category, so it counts as a genre only if the whole line of
    // parents is followed and not just the direct parent.
    const auto deepHouse = catalogue.add ("Deep House", house);
    const auto piano = catalogue.add ("Piano");
    const auto aMinor = catalogue.add ("A");
    catalogue.keys[aMinor] = 9;
    const juce::Uuid unknownGenreChild; // not in the catalogue

    const auto uuid = library.fileRow (library.e1, "Chord.wav");

    for (auto& tag :
         {piano, deepHouse, SpecialUuids::oneShot, aMinor, unknownGenreChild, SpecialUuids::genreCategory})
        library.tag (uuid, tag);

    auto values = FastAttributes::absentValues();

    // Each slot holds its own index plus a half, so an expected figure tells which slot it was
    // read from: 2.5 is slot 2 and 21.5 is slot 21. A field reading the wrong slot fails, and
    // halves are exact in float.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5 + (double)i;

    auto item = library.item (uuid);
    item.setFastAttributes (values);
    // Set as text and expected back as a number in the summary's tempo.
    item.setAttribute (DatabaseIds::bpm, "123.5");

    const auto summary = item.getSummary (catalogue);
    EXPECT_EQ (summary.uuid, uuid);
    EXPECT_EQ (summary.name, "Chord.wav");
    // The path starts with the root's own name and ends at the item's parent; the item's name is
    // not part of it.
    EXPECT_EQ (summary.folder, "/ROOT/E/E1");
    EXPECT_FLOAT_EQ (summary.tempo, 123.5f);
    EXPECT_FLOAT_EQ (summary.fileDuration, 2.5f);
    EXPECT_FLOAT_EQ (summary.rhythmicDensity, 21.5f);
    EXPECT_FLOAT_EQ (summary.spectralCentroid, 15.5f);
    EXPECT_FLOAT_EQ (summary.oneShotAttackTime, 7.5f);
    EXPECT_FLOAT_EQ (summary.oneShotDecayTime, 8.5f);
    EXPECT_TRUE (summary.hasOneShotTag);
    // The 9 that the catalogue's keys hold for the tag "A".
    EXPECT_EQ (summary.tagNumber, 9);

    // The tag list's own order decides; the unknown tag is skipped, the category itself taken.
    std::vector<juce::Uuid> expectedGenres;

    for (auto& tag : item.getTagUuids())
        if (tag == deepHouse || tag == SpecialUuids::genreCategory)
            expectedGenres.push_back (tag);

    EXPECT_EQ (summary.genreTags, expectedGenres);
    // Without this check, two empty lists would compare equal above and the test would pass with
    // no genre found.
    ASSERT_EQ (expectedGenres.size(), 2u);
}

TEST_F (ItemSelectionsTest, SummaryFolderNullItemAndItemsWithoutTags)
{
    svtest::FakeTagLineage catalogue;

    const struct
    {
        juce::Uuid item;
        const char* folder;
    } cases[] = {
        {library.k, "/ROOT/E/E1"},
        {library.e, "/ROOT"},
        {library.f, "/ROOT"},
    };

    for (auto& c : cases)
        EXPECT_EQ (library.item (c.item).getSummary (catalogue).folder, c.folder);

    const auto plain = library.item (library.f).getSummary (catalogue);
    // -1 stands for no key tag, which keeps it apart from real key numbers.
    EXPECT_EQ (plain.tagNumber, -1);
    EXPECT_FALSE (plain.hasOneShotTag);
    EXPECT_TRUE (plain.genreTags.empty());
    EXPECT_FLOAT_EQ (plain.fileDuration, 0.0f) << "no measurements stored";

    const auto empty = CloudItem().getSummary (catalogue);
    EXPECT_TRUE (empty.uuid.isNull());
    EXPECT_TRUE (empty.name.isEmpty());
    EXPECT_EQ (empty.tagNumber, -1);
}

TEST_F (ItemSelectionsTest, TagCategorySortKeyOrdersByTheCategorysTags)
{
    svtest::FakeTagLineage catalogue;
    // The last argument is the tag's order number, and sort keys are made of these numbers: Drums
    // 2, Kick 3, Snare 5, Bass 9.
    const auto instruments = catalogue.add ("INSTRUMENTS", {}, 1);
    const auto drums = catalogue.add ("Drums", instruments, 2);
    const auto kick = catalogue.add ("Kick", drums, 3);
    const auto snare = catalogue.add ("Snare", drums, 5);
    const auto bass = catalogue.add ("Bass", instruments, 9);
    const auto otherCategory = catalogue.add ("Dark", {}, 0);

    // All the files share one name and folder, so nothing but their tags can decide the order.
    const auto fileWith = [&] (std::vector<juce::Uuid> tags)
    {
        const auto uuid = library.fileRow (library.d, "x.wav");

        for (auto& tag : tags)
            library.tag (uuid, tag);

        return library.item (uuid);
    };

    // "Dark" belongs to another category and has number 0. If it leaked into the key, this file
    // would sort before twoNine and not after it.
    const auto three = fileWith ({kick, otherCategory});
    // Tagged with Snare first, yet the key is {3, 5}: numbers are put in ascending order whatever
    // the order of tagging.
    const auto threeFive = fileWith ({snare, kick});
    const auto twoNine = fileWith ({bass, drums});
    const auto none = fileWith ({otherCategory, juce::Uuid()});

    TagCategorySortKey key (instruments, catalogue);
    EXPECT_EQ (key.getKey (threeFive), (std::vector<int>{3, 5}));
    // An item without a tag of the category gets the largest int as its one entry, which puts it
    // behind any key that starts with a smaller number.
    EXPECT_EQ (key.getKey (none), (std::vector<int>{std::numeric_limits<int>::max()}));

    // The cases hold references, so the four items must be named variables that outlive the table.
    // For twoNine against three, {2, 9} meets {3}, and 2 < 3 decides before length matters.
    const struct
    {
        const CloudItem& a;
        const CloudItem& b;
        int expected;
        const char* label;
    } cases[] = {
        {three, threeFive, -1, "a prefix sorts first"},
        {threeFive, three, 1, "the longer key sorts after its prefix"},
        {twoNine, three, -1, "the first differing position decides"},
        {three, three, 0, "equal keys"},
        {none, twoNine, 1, "no tag of the category sorts last"},
    };

    for (auto& c : cases)
        EXPECT_EQ (key.compare (c.a, c.b), c.expected) << c.label;

    // Keys are kept for the object's life: a later tag changes nothing until a new key is made.
    library.tag (none.getUuid(), kick);
    // The key made for this item above is still used, so it stays last. The new object below reads
    // the Kick tag, gets {3} and finds the two equal.
    EXPECT_EQ (key.compare (none, three), 1);
    EXPECT_EQ (TagCategorySortKey (instruments, catalogue).compare (none, three), 0);
}

TEST_F (ItemSelectionsTest, AFolderSortsByTheTagsBelowIt)
{
    // The tags of a folder come from the count cache, so it must hold the tree's figures before a
    // key is made.
    library.countAll();
    svtest::FakeTagLineage catalogue;
    // The catalogue takes over the uuids the fixture's rows are already tagged with. Dark is the
    // category itself and still adds its own 4 to the key, next to the 7 of its child Bright.
    catalogue.addWithUuid (library.dark, "Dark", {}, 4);
    catalogue.addWithUuid (library.bright, "Bright", library.dark, 7);

    // E holds K (bright) and E1 carries dark: the cache's tags of E are both.
    TagCategorySortKey key (library.dark, catalogue);
    EXPECT_EQ (key.getKey (library.item (library.e)), (std::vector<int>{4, 7}));
    EXPECT_EQ (key.getKey (library.item (library.f)), (std::vector<int>{std::numeric_limits<int>::max()}));
}

/*
 * Checks that a table header's layout survives the trip through a ValueTree and a file, and that
 * bad input leaves the header alone. A test typically builds the five-column header, rearranges
 * it, stores it with createTableState or saveTableState, restores into a fresh header and
 * compares. Comparison goes by text: describeHeader and visibleColumnOrder turn a header into a
 * short string, so a failure shows the whole layout at once. Refusal is judged by a false result
 * together with an unchanged header. The failed-save test also lowers a limit of the whole
 * process, which a scoped object puts back.
 */
#include <common/sv_test_support.h>
#include <ui/sv_table_state.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace
{
/** A results-like header: five columns, all shown, none sorted. */
std::unique_ptr<juce::TableHeaderComponent> makeResultsHeader()
{
    // The numbers after the name are id, width, minimum width and maximum width. Ids run from 1 in
    // starting order, so a changed order shows directly in the ids, and the limits of 30 and 400
    // are what the clamping case relies on.
    auto header = std::make_unique<juce::TableHeaderComponent>();
    header->addColumn ("Name", 1, 200, 30, 400);
    header->addColumn ("Tempo", 2, 60, 30, 400);
    header->addColumn ("Key", 3, 50, 30, 400);
    header->addColumn ("Length", 4, 70, 30, 400);
    header->addColumn ("Type", 5, 80, 30, 400);
    return header;
}

/** What a user sees of a header: for every column in order "id:width" with "-" when hidden, then
    the sort column and direction.
*/
juce::String describeHeader (const juce::TableHeaderComponent& header)
{
    juce::StringArray columns;

    // Passing false counts hidden columns too, so a hidden column still shows its place and width.
    // The index passed to getColumnIdOfIndex must be counted the same way.
    for (int i = 0; i < header.getNumColumns (false); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, false);
        columns.add (juce::String (id) + ":" + juce::String (header.getColumnWidth (id)) +
                     (header.isColumnVisible (id) ? "" : "-"));
    }

    // JUCE reports sort id 0 and forwards when nothing is sorted, so an untouched results header
    // reads "1:200 2:60 3:50 4:70 5:80 sort 0+". A "v" stands for a backwards sort.
    return columns.joinIntoString (" ") + " sort " + juce::String (header.getSortColumnId()) +
           (header.isSortedForwards() ? "+" : "v");
}

/** The shown columns' ids, left to right. */
juce::String visibleColumnOrder (const juce::TableHeaderComponent& header)
{
    juce::StringArray ids;

    // Indices here count shown columns alone. After rearrangeLikeAUser the full order is 3 1 2 4
    // 5, and with 4 hidden this gives "3 1 2 5".
    for (int i = 0; i < header.getNumColumns (true); ++i)
        ids.add (juce::String (header.getColumnIdOfIndex (i, true)));

    return ids.joinIntoString (" ");
}

/** A user's rearrangement: Key dragged to the front, Name widened, Length hidden. */
void rearrangeLikeAUser (juce::TableHeaderComponent& header)
{
    // From 1 2 3 4 5 this gives 3 1 2 4 5. The new widths lie within 30 to 400, so the header
    // takes them unclamped.
    header.moveColumn (3, 0);
    header.setColumnWidth (1, 321);
    header.setColumnWidth (5, 99);
    header.setColumnVisible (4, false);
}

// Uses ValueTree's own binary form with nothing wrapped around it. DamagedFilesRestoreNothing cuts
// and alters these bytes.
juce::MemoryBlock tableStateBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Lowers this process's file size limit for its lifetime, as a full disk would stop writes. */
class ScopedFileSizeLimitForSaves
{
public:
    // The limit holds for the whole process, not just for one file, so the object should live no
    // longer than the save under test. With the signal ignored, a write past maxBytes returns an
    // error that the saving code can report.
    explicit ScopedFileSizeLimitForSaves (rlim_t maxBytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // the write fails instead of ending us
        // Starting from the previous values keeps the hard limit as it was. Only the soft limit is
        // lowered, which is why the destructor can raise it again without special rights.
        rlimit limit = previous;
        limit.rlim_cur = maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    // The limit goes back first and the signal handler second. In the other order a write between
    // the two calls could still hit the low limit and end the process through the default action
    // of SIGXFSZ.
    ~ScopedFileSizeLimitForSaves()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

//==============================================================================
TEST (TableState, StoresEveryColumnInHeaderOrderWithItsSixProperties)
{
    auto header = makeResultsHeader();
    rearrangeLikeAUser (*header);
    // Sorting the header first gives the missing sort_column below its meaning: there is a sort
    // that could have been stored.
    header->setSortColumnId (2, false);

    const auto state = createTableState (*header, {5});

    ASSERT_TRUE (state.hasType ("table_state"));
    EXPECT_FALSE (state.hasProperty ("sort_column")); // the sort is the caller's to store
    ASSERT_EQ (state.getNumChildren(), 4);            // Type is excluded

    // Key was moved to the front and Length is hidden.
    struct Expected
    {
        bool visible;
        int width, index, visibleIndex, id;
        const char* name;
    };

    // index counts hidden columns and visible_index does not, so the hidden Length has index 3 but
    // visible index -1. Type, moved to nowhere and last in the header, is excluded without
    // shifting the other numbers.
    const Expected expected[] = {
        {true, 50, 0, 0, 3, "Key"},
        {true, 321, 1, 1, 1, "Name"},
        {true, 60, 2, 2, 2, "Tempo"},
        {false, 70, 3, -1, 4, "Length"},
    };

    // A ValueTree keeps properties in the order they were first set and writes them in that order,
    // so this sequence is part of the stored bytes.
    const juce::StringArray propertyOrder{"visible",       "width",     "index",
                                          "visible_index", "column_id", "column_name"};

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        SCOPED_TRACE (i);
        const auto column = state.getChild (i);
        const auto& e = expected[i];

        // These two checks are fatal because the reads below would turn a missing property into 0
        // or an empty string and report a misleading difference.
        ASSERT_TRUE (column.hasType ("column"));
        ASSERT_EQ (column.getNumProperties(), propertyOrder.size());

        for (int p = 0; p < propertyOrder.size(); ++p)
            EXPECT_EQ (column.getPropertyName (p).toString(), propertyOrder[p]);

        // The type is checked apart from the value, since an int 1 would also convert to true.
        EXPECT_TRUE (column["visible"].isBool());
        EXPECT_EQ ((bool)column["visible"], e.visible);
        EXPECT_EQ ((int)column["width"], e.width);
        EXPECT_EQ ((int)column["index"], e.index);
        EXPECT_EQ ((int)column["visible_index"], e.visibleIndex);
        EXPECT_EQ ((int)column["column_id"], e.id);
        EXPECT_EQ (column["column_name"].toString(), e.name);
    }

    // No stored columns: an empty layout, which restores nothing.
    juce::TableHeaderComponent empty;
    EXPECT_EQ (createTableState (empty, {}).getNumChildren(), 0);
    // The header is still rearranged and sorted by column 2 at this point, so a restore that reset
    // it to defaults would show up in the description.
    const auto before = describeHeader (*header);
    restoreTableState (createTableState (empty, {}), *header);
    EXPECT_EQ (describeHeader (*header), before);
}

TEST (TableState, SaveThenLoadRestoresOrderWidthsAndVisibility)
{
    const svtest::TempFolder folder;
    const auto file = folder / "results_header.state";

    auto original = makeResultsHeader();
    rearrangeLikeAUser (*original);
    // With 2 hidden as well as 4, the full order 3 1 2 4 5 leaves 3 1 5 on show.
    original->setColumnVisible (2, false);
    ASSERT_TRUE (saveTableState (*original, file, {5}));

    auto restored = makeResultsHeader();
    ASSERT_TRUE (loadTableState (*restored, file, {}));

    // The literal pins the expected order, while the comparison after it ties the result to the
    // source header. Column 5 appears because it was never hidden in either header.
    EXPECT_EQ (visibleColumnOrder (*restored), "3 1 5");
    EXPECT_EQ (visibleColumnOrder (*restored), visibleColumnOrder (*original));

    // Column 5 is left out because the two headers differ there on purpose: 99 in the original,
    // and the starting 80 in the restored one, as the file says nothing about it.
    for (int id : {1, 2, 3, 4})
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (restored->isColumnVisible (id), original->isColumnVisible (id));
        EXPECT_EQ (restored->getColumnWidth (id), original->getColumnWidth (id));
    }

    // The excluded column was neither stored nor touched.
    EXPECT_EQ (restored->getColumnWidth (5), 80);
    EXPECT_TRUE (restored->isColumnVisible (5));

    // Saving again replaces the file whole and leaves nothing else in the folder.
    original->setColumnVisible (2, true);
    ASSERT_TRUE (saveTableState (*original, file, {5}));
    // Counting folders as well as files would reveal a leftover of either kind. The one entry is
    // the layout itself.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    // This loads into a header that already took the first layout, so column 2 must come back from
    // hidden, giving 3 1 2 5.
    ASSERT_TRUE (loadTableState (*restored, file, {}));
    EXPECT_EQ (visibleColumnOrder (*restored), visibleColumnOrder (*original));
}

TEST (TableState, RestoreAppliesEachStoredColumnAndTheSortColumn)
{
    // Builds a stored column without index and column_name, so the results below show that a
    // restore gets by with these four properties.
    auto column = [] (int id, bool visible, int width, int visibleIndex)
    {
        juce::ValueTree c ("column");
        c.setProperty ("visible", visible, nullptr);
        c.setProperty ("width", width, nullptr);
        c.setProperty ("visible_index", visibleIndex, nullptr);
        c.setProperty ("column_id", id, nullptr);
        return c;
    };

    struct Case
    {
        const char* name;
        // A function rather than a tree, so the tree is built when its case runs. The lambdas
        // capture column by reference, which holds because it outlives the table.
        std::function<juce::ValueTree()> tree;
        const char* expected;
    };

    const Case cases[] = {
        {"moves, resizes and hides",
         [&]
         {
             juce::ValueTree t ("table_state");
             // Column 4 grows from 70 to 120 and goes to the front, while the columns not listed
             // keep their width and relative order.
             t.appendChild (column (4, true, 120, 0), nullptr);
             // A visible_index of -1 is not used as a position: column 2 takes its new width of 75
             // and stays between 1 and 3.
             t.appendChild (column (2, false, 75, -1), nullptr);
             return t;
         },
         "4:120 1:200 2:75- 3:50 5:80 sort 1v"},
        {"an id the header lacks changes nothing",
         [&]
         {
             juce::ValueTree t ("table_state");
             t.appendChild (column (42, false, 300, 0), nullptr);
             return t;
         },
         "1:200 2:60 3:50 4:70 5:80 sort 1v"},
        {"a hidden column keeps its place",
         [&]
         {
             juce::ValueTree t ("table_state");
             t.appendChild (column (5, false, 80, -1), nullptr);
             return t;
         },
         "1:200 2:60 3:50 4:70 5:80- sort 1v"},
        {"a child without visible_index moves to the front",
         [&]
         {
             juce::ValueTree t ("table_state");
             auto c = column (3, true, 50, 0);
             // A missing property reads as an empty var, which converts to 0, the front position.
             // Column 3 therefore goes from third to first, unlike a hidden column with an
             // explicit -1.
             c.removeProperty ("visible_index", nullptr);
             t.appendChild (c, nullptr);
             return t;
         },
         "3:50 1:200 2:60 4:70 5:80 sort 1v"},
        {"widths stay within the column's limits",
         [&]
         {
             juce::ValueTree t ("table_state");
             // The header's own limits decide: 100000 becomes 400 here and -5 becomes 30 in the
             // next child.
             t.appendChild (column (1, true, 100000, 0), nullptr);
             t.appendChild (column (2, true, -5, 1), nullptr);
             return t;
         },
         "1:400 2:30 3:50 4:70 5:80 sort 1v"},
        {"the sort column sorts forwards",
         [&]
         {
             juce::ValueTree t ("table_state");
             // A tree without children still has an effect through this property. It names a
             // column but no direction, so the backwards sort on 1 becomes a forwards sort on 3.
             t.setProperty ("sort_column", 3, nullptr);
             return t;
         },
         "1:200 2:60 3:50 4:70 5:80 sort 3+"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto header = makeResultsHeader();
        header->setSortColumnId (1, false); // a stored sort column turns this into a forwards sort
        restoreTableState (c.tree(), *header);
        EXPECT_EQ (describeHeader (*header), c.expected);
    }
}

// A file that exists but cannot be used is final. Falling back then would hide the damage behind
// another layout, so the result is false and the header keeps its columns.
TEST (TableState, LoadTriesTheFallbackOnlyWhenTheFileIsMissing)
{
    const svtest::TempFolder folder;
    const auto stored = folder / "stored.state";
    const auto fallback = folder / "fallback.state";
    const auto missing = folder / "missing.state";

    {
        // The two files hide different columns, 2 in the fallback and 3 in the stored one, so the
        // hidden id afterwards tells which file was read.
        auto header = makeResultsHeader();
        header->setColumnVisible (2, false);
        ASSERT_TRUE (saveTableState (*header, fallback, {}));
        header->setColumnVisible (2, true);
        header->setColumnVisible (3, false);
        ASSERT_TRUE (saveTableState (*header, stored, {}));
    }

    ASSERT_TRUE ((folder / "damaged.state").replaceWithText ("not a layout"));

    struct Case
    {
        const char* name;
        juce::File file, fallback;
        bool restored;
        const char* hidden; // the id of the column hidden afterwards, or "" for none
    };

    const Case cases[] = {
        {"the file", stored, fallback, true, "3"},
        {"the fallback for a missing file", missing, fallback, true, "2"},
        {"the fallback for no file at all", juce::File(), fallback, true, "2"},
        {"no fallback after a damaged file", folder / "damaged.state", fallback, false, ""},
        {"nothing when both are missing", missing, missing, false, ""},
        {"nothing when the file is a folder", folder.get(), fallback, false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto header = makeResultsHeader();
        EXPECT_EQ (loadTableState (*header, c.file, c.fallback), c.restored);

        juce::StringArray hidden;

        for (int id = 1; id <= 5; ++id)
            if (!header->isColumnVisible (id))
                hidden.add (juce::String (id));

        EXPECT_EQ (hidden.joinIntoString (" "), c.hidden);
    }
}

TEST (TableState, DamagedFilesRestoreNothing)
{
    auto reference = makeResultsHeader();
    rearrangeLikeAUser (*reference);
    auto good = createTableState (*reference, {});
    // createTableState leaves the sort out, so it is added by hand. The root then has a property
    // of its own that damage can reach, and a sort applied by mistake would show in
    // describeHeader.
    good.setProperty ("sort_column", 2, nullptr);
    const auto goodBytes = tableStateBytes (good);

    // Keeps the first bytes of a good layout. A length of 12 covers the 11 letters of table_state
    // and the zero that ends them.
    auto truncated = [&] (size_t length) { return juce::MemoryBlock (goodBytes.getData(), length); };

    // Overwrites up to eight bytes of a fresh copy, since a position may be drawn twice or get the
    // value it already had. The seed fixes the sequence, so a failing case can be repeated from
    // its name.
    auto garbled = [&] (int seed)
    {
        auto bytes = goodBytes;
        juce::Random random (seed);

        for (int i = 0; i < 8; ++i)
            bytes[(size_t)random.nextInt ((int)bytes.getSize())] = (char)random.nextInt (256);

        return bytes;
    };

    // Taking ints lets one list mix characters with values up to 0xff, each of which is written as
    // a single byte.
    auto raw = [] (std::initializer_list<int> values)
    {
        juce::MemoryOutputStream out;

        for (auto v : values)
            out.writeByte ((char)v);

        return out.getMemoryBlock();
    };

    // Two billion columns announced, one present.
    const auto hugeChildCount =
        raw ({'t',  'a',  'b',  'l',  'e', '_', 's', 't', 'a', 't', 'e', 0,    0x00, 0x04,
              0xff, 0xff, 0xff, 0x7f, 'c', 'o', 'l', 'u', 'm', 'n', 0,   0x00, 0x00});
    // A column announcing two billion properties, one present.
    const auto hugePropertyCount = raw ({'t',  'a',  'b',  'l', 'e', '_', 's', 't', 'a', 't',  'e',  0,
                                         0x00, 0x01, 0x01, 'c', 'o', 'l', 'u', 'm', 'n', 0,    0x04, 0xff,
                                         0xff, 0xff, 0x7f, 'w', 'i', 'd', 't', 'h', 0,   0x01, 0x01, 0x02});
    // A property value announcing two gigabytes of text.
    const auto hugeValue = raw ({'t',  'a', 'b', 'l',  'e',  '_',  's',  't',  'a',  't', 'e', 0,   0x01,
                                 0x01, 's', 0,   0x04, 0xff, 0xff, 0xff, 0x7f, 0x05, 'a', 0,   0x00});

    // The child is a genuine column, so nothing but the root type sets this tree apart from a
    // layout. It is copied because a ValueTree node can have just one parent.
    juce::ValueTree foreign ("colour_scheme");
    foreign.appendChild (good.getChild (0).createCopy(), nullptr);

    juce::MemoryBlock oversized;
    oversized.append (goodBytes.getData(), goodBytes.getSize());
    // Decoding stops where the tree ends, so the leading bytes alone would read as a good layout.
    // Refusal is expected all the same.
    oversized.setSize (4 * 1024 * 1024, true); // a whole layout followed by zeros

    struct Case
    {
        juce::String name;
        juce::MemoryBlock bytes;
    };

    std::vector<Case> cases = {
        {"empty file", {}},
        {"cut after the type", truncated (12)},
        {"cut in the middle", truncated (goodBytes.getSize() / 2)},
        {"cut one byte short", truncated (goodBytes.getSize() - 1)},
        {"two billion columns", hugeChildCount},
        {"two billion properties", hugePropertyCount},
        {"two gigabytes of text", hugeValue},
        {"another tree type", tableStateBytes (foreign)},
        {"text", juce::MemoryBlock ("<table_state/>", 14)},
        {"four megabytes", oversized},
    };

    for (int seed = 1; seed <= 20; ++seed)
        cases.push_back ({"garbled, seed " + juce::String (seed), garbled (seed)});

    const svtest::TempFolder folder;
    const auto file = folder / "damaged.state";
    // The fallback holds a good, rearranged layout, so turning to it after a damaged file would
    // visibly change the header.
    const auto fallback = folder / "fallback.state";
    ASSERT_TRUE (juce::File (fallback).replaceWithData (goodBytes.getData(), goodBytes.getSize()));

    int refused = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()) || c.bytes.isEmpty());
        // JUCE's replaceWithData deletes the file when given no bytes, so the empty case has to
        // create it again. Otherwise the file would count as missing and the fallback would be
        // loaded.
        ASSERT_TRUE (file.existsAsFile() || file.create().wasOk());

        auto header = makeResultsHeader();
        const auto before = describeHeader (*header);
        const auto restored = loadTableState (*header, file, fallback);

        // A random change may land where it still decodes as a whole layout (a width's low
        // byte, say); then it is a layout and may be applied. Anything else restores nothing.
        if (c.name.startsWith ("garbled") && restored)
            continue;

        ++refused;
        EXPECT_FALSE (restored);
        EXPECT_EQ (describeHeader (*header), before);
    }

    // Ten is the number of cases written out by hand, which cannot take the early continue.
    // Garbled files that are refused come on top.
    EXPECT_GE (refused, 10);
}

TEST (TableState, AFailedSaveKeepsTheOldFile)
{
    const svtest::TempFolder folder;
    auto header = makeResultsHeader();

    // A target whose folder cannot exist: its parent is a file.
    const auto notAFolder = folder / "plain_file";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_FALSE (saveTableState (*header, notAFolder.getChildFile ("layout.state"), {}));
    EXPECT_TRUE (notAFolder.existsAsFile());

    // A write that stops short, as on a full disk: the old layout must survive whole.
    const auto file = folder / "layout.state";
    header->setColumnVisible (4, false);
    ASSERT_TRUE (saveTableState (*header, file, {}));
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (file.loadFileAsData (oldBytes));
    // The old layout must be larger than the 16 bytes allowed below, so that a layout of the same
    // columns cannot fit under the limit.
    ASSERT_GT (oldBytes.getSize(), 16u);

    header->setColumnVisible (4, true);
    header->setColumnVisible (1, false);

    {
        // The inner scope ends the limit before the checks that follow.
        const ScopedFileSizeLimitForSaves limit (16);
        EXPECT_FALSE (saveTableState (*header, file, {}));
    }

    juce::MemoryBlock afterBytes;
    ASSERT_TRUE (file.loadFileAsData (afterBytes));
    EXPECT_EQ (afterBytes, oldBytes);
    // The two files are plain_file and layout.state.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2); // no temporary left

    auto restored = makeResultsHeader();
    ASSERT_TRUE (loadTableState (*restored, file, {}));
    // Hidden 4 with visible 1 is the first layout. The save that failed had them the other way
    // round.
    EXPECT_FALSE (restored->isColumnVisible (4));
    EXPECT_TRUE (restored->isColumnVisible (1));
}

// The results table header: the columns each layout shows by default, the grouped column menu
// with its Alt-only entries, the columns it keeps in place whatever the layout file says, the
// query's attribute columns that never reach the file, and the layout files themselves: written
// only after the user arranged the columns, replaced whole, and ignored when damaged.

#include "results_test_fixture.h"

#include <common/sv_test_support.h>

#include <results/results_table_header.h>
#include <svsdk/sv_search_query.h>
#include <ui/sv_table_state.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
using Header = ResultsCellRenderer::HeaderComponent;

// Passing true restricts the index walk to visible columns, so the result is the on-screen order
// from left to right and hidden columns leave no gap.
std::vector<juce::String> visibleTitles (const Header& header)
{
    std::vector<juce::String> titles;

    // The count and the index lookup must take the same flag: an index among the visible columns
    // names a different column once hidden ones are counted too.
    for (int i = 0; i < header.getNumColumns (true); ++i)
        titles.push_back (header.getColumnName (header.getColumnIdOfIndex (i, true)));

    return titles;
}

// Comparing one string instead of a vector makes a failing test print the whole column order, such
// as "IMAGE, NAME", and lets the expected values stay plain literals.
juce::String joined (const std::vector<juce::String>& texts)
{
    juce::StringArray array;

    for (const auto& t : texts)
        array.add (t);

    return array.joinIntoString (", ");
}

/** A press on the header as the user makes it, so that the next change counts as the user's. */
void pressOnHeader (Header& header)
{
    // The empty modifier set matters: without a popup-menu flag the press is not taken for a right
    // click that opens the column menu. No release follows, as the tests need just the press.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {1.0f, 1.0f},
                                  juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &header, &header,
                                  juce::Time::getCurrentTime(), {1.0f, 1.0f}, juce::Time::getCurrentTime(), 1,
                                  false);
    header.mouseDown (press);
}

/** The texts of a submenu's items, with their enabled and ticked states. */
struct MenuEntry
{
    // In the header's menu this is the column id, so the menu test can pass it straight to
    // isColumnVisible and compare it with the sorted column.
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Reads one level of submenus, in menu order, so callers can address a group by its index. A
// top-level item without a submenu is kept, with an empty entry list.
std::vector<std::pair<juce::String, std::vector<MenuEntry>>> readMenu (const juce::PopupMenu& menu)
{
    std::vector<std::pair<juce::String, std::vector<MenuEntry>>> groups;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::vector<MenuEntry> entries;

        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                entries.push_back ({sub.getItem().itemID, sub.getItem().text, sub.getItem().isEnabled,
                                    sub.getItem().isTicked});

        groups.push_back ({item.text, entries});
    }

    return groups;
}

// The match is exact and case-sensitive: "Bpm" is found where the menu says "Bpm", but "BPM" is
// not.
bool menuHas (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text)
            return true;

    return false;
}

/** Holds the Alt key down (as the header reads it) for its lifetime. */
struct ScopedAltKey
{
    // The old state is saved in the initialiser, before the body overwrites it. Passing false
    // still has an effect: it clears the modifiers, so a key really held during the run can't
    // change the result.
    explicit ScopedAltKey (bool down) : previous (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers =
            down ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
    }

    ~ScopedAltKey() { juce::ModifierKeys::currentModifiers = previous; }

    juce::ModifierKeys previous;
};

/** Lowers the process's file size limit, as a full disk stops writes. */
class ScopedHeaderFileSizeLimit
{
public:
    // Lowers the soft limit and leaves the hard one alone, because an unprivileged process may
    // raise its soft limit again just as far as the hard one. The limit covers the whole process,
    // so keep the object's scope small.
    explicit ScopedHeaderFileSizeLimit (rlim_t maxBytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the limit
        // return an error, which is the case under test. It has to be in place before the limit
        // drops.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    // Undoes the steps in reverse: the limit goes back up while the signal is still ignored, so
    // there is no moment with a low limit and the default handler.
    ~ScopedHeaderFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};

//==============================================================================
class TableHeaderTest : public resultstest::ResultsFixture
{
protected:
    // The base fixture comes first because the renderer takes its services. Layout files left by
    // an earlier run must be gone before a test builds its first header, or that header would
    // start from them instead of the defaults.
    void SetUp() override
    {
        ResultsFixture::SetUp();
        removeLayoutFiles();
        renderer = std::make_unique<ResultsCellRenderer> (services, nullptr, nullptr);
    }

    // GoogleTest runs this after a failed ASSERT as well, so a test that stops early doesn't hand
    // its layout to the next one.
    void TearDown() override { removeLayoutFiles(); }

    // Holds the same three names the layout test expects from layoutFileFor. A layout that gets a
    // new file name needs an entry here too, otherwise its file survives from test to test.
    static void removeLayoutFiles()
    {
        for (auto* name : {"header-double-1.cfg", "header-single-1.cfg", "header-tree-1.cfg"})
            zel::getUserAppDataFolder().getChildFile (name).deleteFile();
    }

    // The first false selects the full header; the compact test builds its own with true. Each
    // call constructs a fresh header that picks up the layout file on disk, which is how the tests
    // read back what an earlier header saved.
    std::unique_ptr<Header> makeHeader (bool listMode, bool doubleRows, svsdk::SearchQuery* query = nullptr,
                                        bool showsFavourites = false)
    {
        auto header = std::make_unique<Header> (*renderer, false, listMode, doubleRows, query, showsFavourites);
        header->setSize (2000, 24);
        return header;
    }

    // Shared by the headers of one test, so attribute names added while building one are there for
    // the next. As a fixture member it outlives the headers, which are locals of the test body.
    std::unique_ptr<ResultsCellRenderer> renderer;
};
} // namespace

//==============================================================================
TEST_F (TableHeaderTest, EachLayoutShowsItsDefaultColumnsInTheirFixedPlaces)
{
    svsdk::SearchQuery similarity (nullptr, &catalogue);
    // This property is what brings in the SIMILARITY column; the cases without it pass no query at
    // all.
    similarity.setProperty ("similarityOrigin", "reference.wav");

    struct Case
    {
        bool listMode, doubleRows, similar;
        const char* file;
        const char* expected;
    };

    // The similar flag changes the expected titles but not the file: both double-row cases share
    // one name, and so do both single-row ones. The tree layout has a file of its own.
    const Case cases[] = {
        {true, true, false, "header-double-1.cfg", "WAVEFORM, NAME, BPM, KEY, FAVOURITE, MENU, STATE"},
        {true, true, true, "header-double-1.cfg",
         "WAVEFORM, NAME, SIMILARITY, BPM, KEY, FAVOURITE, MENU, STATE"},
        {true, false, false, "header-single-1.cfg",
         "NAME, WAVEFORM, INSTRUMENTS, GENRE, LABEL, BPM, KEY, FAVOURITE, MENU, STATE"},
        {true, false, true, "header-single-1.cfg",
         "NAME, WAVEFORM, SIMILARITY, INSTRUMENTS, GENRE, LABEL, BPM, KEY, FAVOURITE, MENU, STATE"},
        {false, false, false, "header-tree-1.cfg",
         "NAME, WAVEFORM, FAVOURITE, INSTRUMENTS, GENRE, FORMAT, LABEL, CONTENT TYPES, BPM, KEY, NUM FILES, "
         "MENU, "
         "STATE"},
    };

    for (const auto& c : cases)
    {
        // Nothing in this loop presses on a header, so no case writes a layout that the next one
        // would load.
        auto header = makeHeader (c.listMode, c.doubleRows, c.similar ? &similarity : nullptr);
        EXPECT_EQ (joined (visibleTitles (*header)), juce::String (c.expected))
            << "list " << c.listMode << " double " << c.doubleRows << " similarity " << c.similar;
        EXPECT_EQ (header->layoutFileFor(), juce::String (c.file));
        EXPECT_EQ (header->getLayoutFile().getParentDirectory(), zel::getUserAppDataFolder());
    }

    // Columns of the key group and of other data never appear in the wrong range.
    auto tree = makeHeader (false, false);
    // With false the lookup also covers hidden columns, so -1 means the column was never added,
    // while 0 or more means it exists, shown or not.
    EXPECT_EQ (tree->getIndexOfColumnId (1005, false), -1) << "the key group has no column";
    EXPECT_GE (tree->getIndexOfColumnId (ResultsCellRenderer::numFilesColumn, false), 0);
    EXPECT_EQ (makeHeader (true, false)->getIndexOfColumnId (ResultsCellRenderer::numFilesColumn, false), -1);
    EXPECT_EQ (tree->getIndexOfColumnId (ResultsCellRenderer::productNameColumn, false), -1);
    EXPECT_EQ (tree->getColumnWidth (ResultsCellRenderer::waveformColumn), 250);
    EXPECT_EQ (makeHeader (true, true)->getColumnWidth (ResultsCellRenderer::waveformColumn), 400);
}

// The column components (what accessibility and the mouse see) are placed once, after the
// constructor has added, hidden and moved its columns: they must sit where the columns are drawn.
TEST_F (TableHeaderTest, ColumnComponentsSitWhereTheirColumnsAre)
{
    // Finds a column's component by its title and compares its bounds with the position the header
    // computes for the same visible index.
    const auto expectPlaced = [] (Header& header, const char* when)
    {
        int checked = 0;

        for (int index = 0; index < header.getNumColumns (true); ++index)
        {
            const auto id = header.getColumnIdOfIndex (index, true);
            const auto title = header.getColumnName (id);
            const auto position = header.getColumnPosition (index);

            for (auto* child : header.getChildren())
                if (child->isVisible() && child->getTitle() == title)
                {
                    EXPECT_EQ (child->getBounds(), position) << title << " " << when;
                    ++checked;
                }
        }

        // Guards against an empty pass: if no child had a matching title, the comparison above
        // would never run. With ten visible columns, at least ten matches are needed.
        EXPECT_GE (checked, header.getNumColumns (true)) << when;
    };

    for (const bool doubleRows : {false, true})
    {
        // Not sized: as a header is when the list takes it.
        auto header = std::make_unique<Header> (*renderer, false, true, doubleRows, nullptr);
        expectPlaced (*header, "after construction");

        header->setSize (1500, 24);
        expectPlaced (*header, "once sized");

        // Hiding one column and moving another to the front shifts the columns around them while
        // the header keeps its 1500 pixels, so the components have to follow without a resize of
        // the header.
        header->setColumnVisible (ResultsCellRenderer::bpmColumn, false);
        header->moveColumn (ResultsCellRenderer::keyColumn, 0);
        expectPlaced (*header, "after a change");
    }
}

TEST_F (TableHeaderTest, StoredAttributeNamesJoinTheRendererAndKeepTheirIds)
{
    // A database name, and one the list must drop.
    auto item = addItem ("Loop.wav", false);
    // Both attributes are set before the first header is built, since the test expects the stored
    // names to have joined the renderer's list by the time that header exists.
    item.setAttribute ("mood_rating", "3");
    item.setAttribute ("favourite_added_date", "5");

    auto first = makeHeader (true, false);
    // A reference, not a copy: the size check after the second header has to see the renderer's
    // live list, and a copy would pass whatever was added.
    auto& names = renderer->attributeColumnNames;
    ASSERT_TRUE (names.contains ("mood_rating"));
    EXPECT_FALSE (names.contains ("favourite_added_date"));
    // A column's id is the first stored id plus the name's index, and layout files store ids. If
    // index 5 moved, a saved column would come back as another attribute.
    EXPECT_EQ (names.indexOf ("added_to_collection_at"), 5) << "an initial name keeps its place";
    const auto moodId = ResultsCellRenderer::firstStoredAttributeColumn + names.indexOf ("mood_rating");
    const auto addedDateId = ResultsCellRenderer::firstStoredAttributeColumn + names.indexOf ("added_date");
    const auto sizeBefore = names.size();

    auto second = makeHeader (true, false);
    EXPECT_EQ (names.size(), sizeBefore) << "a second header adds nothing twice";
    // The title is the attribute name in capitals with its underscores turned to spaces, while
    // getAttributeForColumn leads from the same id back to the raw name.
    EXPECT_EQ (second->getColumnName (moodId), "MOOD RATING");
    EXPECT_EQ (renderer->getAttributeForColumn (moodId), juce::Identifier ("mood_rating"));

    // ASSERT instead of EXPECT, because the next line dereferences the pointer.
    ASSERT_NE (second->findColumn (moodId), nullptr);
    EXPECT_TRUE (second->findColumn (moodId)->altOnly);
    ASSERT_NE (second->findColumn (addedDateId), nullptr);
    EXPECT_FALSE (second->findColumn (addedDateId)->altOnly);
    EXPECT_EQ (second->getColumnName (ResultsCellRenderer::firstStoredAttributeColumn + 5),
               "ADDED TO COLLECTION AT");
}

TEST_F (TableHeaderTest, TheMenuGroupsColumnsAndListsRareOnesOnlyWithAlt)
{
    svsdk::SearchQuery similarity (nullptr, &catalogue);
    similarity.setProperty ("similarityOrigin", "reference.wav");
    auto header = makeHeader (true, false, &similarity);
    // Sorting by this column is what disables its menu entry, which the loop over the main group
    // checks below.
    header->setSortColumnId (ResultsCellRenderer::bpmColumn, true);

    for (const bool alt : {false, true})
    {
        // Has to exist before addMenuItems runs, as the entries are chosen while the menu is being
        // filled. It ends with each pass, so the second starts from the restored state.
        const ScopedAltKey altKey (alt);
        juce::PopupMenu menu;
        header->addMenuItems (menu, ResultsCellRenderer::nameColumn);
        const auto groups = readMenu (menu);

        ASSERT_EQ (groups.size(), 4u);
        EXPECT_EQ (groups[0].first, "Main");
        EXPECT_EQ (groups[1].first, "Tags");
        EXPECT_EQ (groups[2].first, "Audio attributes");
        EXPECT_EQ (groups[3].first, "Other");
        EXPECT_TRUE (groups[3].second.empty());

        const auto& main = groups[0].second;

        for (auto* always :
             {"Name", "All tags", "Size", "Path", "Product name", "Waveform", "Added date", "Bpm"})
            EXPECT_TRUE (menuHas (main, always)) << always << " alt " << alt;

        // Comparing with alt checks both directions: the entry is missing without the key and
        // present with it.
        for (auto* rare : {"Ownership", "Similarity number", "Item uuid", "Flags", "Suggested tags", "Swing"})
            EXPECT_EQ (menuHas (main, rare), alt) << rare;

        EXPECT_EQ (groups[1].second.size(), 6u) << "every recognised tag group";
        // The Alt key adds ten entries to this group, 12 to 22; "Ana ver" is one of them.
        EXPECT_EQ (groups[2].second.size(), alt ? 22u : 12u);
        EXPECT_TRUE (menuHas (groups[2].second, "Sr"));
        EXPECT_EQ (menuHas (groups[2].second, "Ana ver"), alt);

        for (const auto& entry : main)
        {
            EXPECT_EQ (entry.enabled, entry.id != ResultsCellRenderer::bpmColumn) << entry.text;
            EXPECT_EQ (entry.ticked, header->isColumnVisible (entry.id)) << entry.text;
        }
    }

    // Choosing an item toggles its column, as the base header does.
    header->reactToMenuItem (ResultsCellRenderer::pathColumn, 0);
    EXPECT_TRUE (header->isColumnVisible (ResultsCellRenderer::pathColumn));
}

TEST_F (TableHeaderTest, FixedColumnsComeBackWhateverTheFileSaysAndTheRestIsRestored)
{
    {
        auto header = makeHeader (true, false);
        // One press covers the four changes below, because they are all made before the pending
        // messages are delivered and the layout is saved.
        pressOnHeader (*header);
        header->setColumnVisible (ResultsCellRenderer::menuColumn, false);
        header->moveColumn (ResultsCellRenderer::stateColumn, 0);
        header->setColumnVisible (ResultsCellRenderer::pathColumn, true);
        header->setColumnVisible (ResultsCellRenderer::keyColumn, false);
        // Saving waits for the message loop, so the file doesn't exist until the messages have
        // been delivered.
        svtest::deliverPendingMessages();
        ASSERT_TRUE (header->getLayoutFile().existsAsFile());
    }

    auto header = makeHeader (true, false);
    const auto titles = visibleTitles (*header);
    ASSERT_GE (titles.size(), 3u);
    // The file was saved with the menu column hidden and the state column first, yet both are back
    // at the end in their usual order.
    EXPECT_EQ (joined ({titles.end() - 3, titles.end()}), "FAVOURITE, MENU, STATE");
    EXPECT_EQ (titles.front(), "NAME");
    EXPECT_TRUE (header->isColumnVisible (ResultsCellRenderer::pathColumn)) << "the user's own choice stays";
    EXPECT_FALSE (header->isColumnVisible (ResultsCellRenderer::keyColumn));

    // The other layouts keep their own defaults.
    EXPECT_TRUE (makeHeader (true, true)->isColumnVisible (ResultsCellRenderer::keyColumn));
}

TEST_F (TableHeaderTest, OnlyTheUsersChangesAreSavedAndQueryColumnsNeverAre)
{
    svsdk::SearchQuery query (nullptr, &catalogue);
    const int attack = 7, analysisVersion = 0;
    // A filter on an audio attribute makes the header show that attribute's column by itself; the
    // two filters account for the two auto-shown columns expected below.
    query.setAttributeFilter (attack, 0.0f, 0.5f);
    query.setAttributeFilter (analysisVersion, 1.0f, 2.0f);

    auto header = makeHeader (true, false, &query);
    const auto attackId = ResultsCellRenderer::firstAudioAttributeColumn + attack;
    EXPECT_TRUE (header->isColumnVisible (attackId));
    EXPECT_TRUE (header->isColumnVisible (ResultsCellRenderer::firstAudioAttributeColumn + analysisVersion));
    EXPECT_EQ (header->getAutoShownColumns().size(), 2u);

    // The program moving and showing columns is not the user's layout.
    header->moveColumn (ResultsCellRenderer::keyColumn, 0);
    // Same kind of change as a user's, but with no press before it. Delivering the messages gives
    // a wrongly queued save its chance, so the missing file proves something.
    header->setColumnVisible (ResultsCellRenderer::sizeColumn, true);
    svtest::deliverPendingMessages();
    EXPECT_FALSE (header->getLayoutFile().existsAsFile());

    pressOnHeader (*header);
    header->setColumnWidth (ResultsCellRenderer::nameColumn, 420);
    svtest::deliverPendingMessages();
    ASSERT_TRUE (header->getLayoutFile().existsAsFile());

    juce::FileInputStream in (header->getLayoutFile());
    const auto saved = juce::ValueTree::readFromStream (in);
    ASSERT_TRUE (saved.hasType ("table_state"));
    // getChildWithProperty returns an invalid tree when no child matches, and an invalid tree
    // equals a default-constructed one.
    EXPECT_TRUE (saved.getChildWithProperty ("column_id", attackId) == juce::ValueTree())
        << "a column shown for the query stays out of the file";
    EXPECT_EQ ((int)saved.getChildWithProperty ("column_id", (int)ResultsCellRenderer::nameColumn)["width"],
               420);

    // The next page without that filter starts without the attribute column.
    auto next = makeHeader (true, false);
    EXPECT_FALSE (next->isColumnVisible (attackId));
    EXPECT_EQ (next->getColumnWidth (ResultsCellRenderer::nameColumn), 420);

    // Once saved, the flag is spent: a later program change writes nothing.
    const auto written = header->getLayoutFile().getLastModificationTime();
    // Set back by an hour so that a rewrite can't go unnoticed: one made moments after the first
    // save might otherwise carry the same time stamp.
    header->getLayoutFile().setLastModificationTime (written - juce::RelativeTime::hours (1));
    header->setColumnVisible (ResultsCellRenderer::pathColumn, true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (header->getLayoutFile().getLastModificationTime(), written - juce::RelativeTime::hours (1));
}

TEST_F (TableHeaderTest, TheFavouritesPageShowsWhenEachItemWasAddedWithoutSavingItForOtherPages)
{
    // Looks the index up on each call, so the id follows the renderer's current name list.
    const auto addedId = [this]
    { return ResultsCellRenderer::firstStoredAttributeColumn + renderer->attributeColumnNames.indexOf ("added_to_collection_at"); };

    for (const bool doubleRows : {false, true})
    {
        SCOPED_TRACE (doubleRows ? "double rows" : "single rows");
        removeLayoutFiles();

        EXPECT_FALSE (makeHeader (true, doubleRows)->isColumnVisible (addedId()));

        auto favourites = makeHeader (true, doubleRows, nullptr, true);
        EXPECT_TRUE (favourites->isColumnVisible (addedId()));

        // The user's change on the favourites page saves the layout without the column.
        pressOnHeader (*favourites);
        // Changes another column on purpose. The save is then triggered by the name column, and
        // the favourites column would reach the file just by being visible.
        favourites->setColumnWidth (ResultsCellRenderer::nameColumn, 430);
        svtest::deliverPendingMessages();
        ASSERT_TRUE (favourites->getLayoutFile().existsAsFile());

        auto next = makeHeader (true, doubleRows);
        EXPECT_EQ (next->getColumnWidth (ResultsCellRenderer::nameColumn), 430);
        EXPECT_FALSE (next->isColumnVisible (addedId())) << "another page shows the favourites' column";

        // Shown by the user's own layout, it stays in the layout the favourites page saves.
        pressOnHeader (*next);
        // Now the user shows the column on an ordinary page, so the file itself lists it as
        // visible. The favourites header below must tell this from a column it showed on its own.
        next->setColumnVisible (addedId(), true);
        svtest::deliverPendingMessages();
        auto again = makeHeader (true, doubleRows, nullptr, true);
        pressOnHeader (*again);
        // Differs from the 430 already stored, so there is a real change to save.
        again->setColumnWidth (ResultsCellRenderer::nameColumn, 440);
        svtest::deliverPendingMessages();
        EXPECT_TRUE (makeHeader (true, doubleRows)->isColumnVisible (addedId()));
    }
}

TEST_F (TableHeaderTest, ADamagedLayoutFileLeavesTheDefaults)
{
    // Taken while no layout file exists, so it is the reference for each damaged file that
    // follows.
    const auto defaults = joined (visibleTitles (*makeHeader (true, false)));
    const auto file = zel::getUserAppDataFolder().getChildFile ("header-single-1.cfg");

    // A tree that announces two billion columns, and plain noise.
    juce::MemoryOutputStream hugeCount;
    // The lengths include the terminating zero: 11 characters plus one here, and 6 plus one for
    // "column". The data ends right after that child's name, far short of the announced count.
    hugeCount.write ("table_state", 12);
    for (int v : {0x00, 0x04, 0xff, 0xff, 0xff, 0x7f})
        hugeCount.writeByte ((char)v);
    hugeCount.write ("column", 7);

    juce::MemoryBlock noise (300);
    // A fixed seed gives the same 300 bytes on each run, so a failure can be repeated.
    juce::Random random (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char)random.nextInt (256);

    for (const auto& bytes : {hugeCount.getMemoryBlock(), noise, juce::MemoryBlock()})
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (joined (visibleTitles (*makeHeader (true, false))), defaults);
    }
}

TEST_F (TableHeaderTest, AFailedSaveKeepsThePreviousLayout)
{
    auto header = makeHeader (true, false);
    pressOnHeader (*header);
    header->setColumnVisible (ResultsCellRenderer::pathColumn, true);
    svtest::deliverPendingMessages();

    juce::MemoryBlock before;
    ASSERT_TRUE (header->getLayoutFile().loadFileAsData (before));
    // Counted after the first successful save, so the layout file itself is included and any extra
    // file later is a leftover.
    const auto filesBefore = zel::getUserAppDataFolder().getNumberOfChildFiles (juce::File::findFiles);

    {
        // Sixteen bytes can't hold a layout: the type name "table_state" with its terminating zero
        // takes 12 before any column is written. The block ends before the files are read again.
        const ScopedHeaderFileSizeLimit limit (16);
        // Pressed again because the first save used up the mark left by the earlier press; without
        // it no save would be tried and the test would prove nothing.
        pressOnHeader (*header);
        header->setColumnVisible (ResultsCellRenderer::sizeColumn, true);
        svtest::deliverPendingMessages();
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (header->getLayoutFile().loadFileAsData (after));
    EXPECT_EQ (after, before) << "the old layout is not deleted before the new one is whole";
    EXPECT_EQ (zel::getUserAppDataFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore)
        << "no temporary file left behind";

    // The old header still shows the size column in memory, so a new one is built to see what the
    // file really holds.
    auto next = makeHeader (true, false);
    EXPECT_TRUE (next->isColumnVisible (ResultsCellRenderer::pathColumn));
    EXPECT_FALSE (next->isColumnVisible (ResultsCellRenderer::sizeColumn));
}

TEST_F (TableHeaderTest, ACompactHeaderHasImageAndNameAndNoFile)
{
    for (const bool doubleRows : {false, true})
    {
        // Built directly because makeHeader passes false for the compact flag.
        Header header (*renderer, true, true, doubleRows, nullptr);
        EXPECT_EQ (joined (visibleTitles (header)), doubleRows ? "IMAGE, NAME" : "NAME");
        EXPECT_TRUE (header.getColumnDescriptions().empty());

        // The same press and width change that make a full header write its file, so the missing
        // file comes from the compact mode and not from a lack of user changes.
        pressOnHeader (header);
        header.setColumnWidth (ResultsCellRenderer::nameColumn, 300);
        svtest::deliverPendingMessages();
        EXPECT_FALSE (header.getLayoutFile().existsAsFile());
    }
}

TEST (TableHeaderNames, SentenceCase)
{
    // Abbreviations get no special treatment: "SR" becomes "Sr", the spelling the menu test looks
    // for.
    for (const auto& [text, expected] : std::vector<std::pair<const char*, const char*>>{
             {"ALL TAGS", "All tags"},
             {"SR", "Sr"},
             {"ADDED TO COLLECTION AT", "Added to collection at"},
             {"", ""}})
        EXPECT_EQ (ResultsCellRenderer::HeaderComponent::sentenceCase (text), juce::String (expected));
}

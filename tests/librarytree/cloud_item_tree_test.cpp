/*
 * Drives a CloudItemTree over a small library database and checks revealing, selecting, cursor
 * steps, typeahead and layout. The fixtures insert their rows by name first and then build the
 * view; uuids leads from a name back to its row, so a name must be unique within a fixture. The
 * selection itself changes at once, but listeners and the history learn of it on a later turn of
 * the message loop, which is why tests that count publications deliver the pending messages first.
 * The layout test needs no rows and assembles a bare tree of its own.
 */
#include "library_tree_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <foundation/z_crash_submitter.h>

namespace
{
using svtest::LibraryTreeFixture;

//==============================================================================
/** Packs with folders three deep, enough files around the target to make the tree scroll, and
    records whose parents are missing or loop.
*/
class LibraryTreeReveal : public LibraryTreeFixture
{
protected:
    void SetUp() override
    {
        folder ("Drums");
        folder ("Kits", "Drums");
        folder ("Acoustic", "Kits");

        // Padding to three digits gives a000.wav to a059.wav, so these sixty names sort before
        // kick.wav in numeric order and push it well below the top of the view.
        for (int i = 0; i < 60; ++i)
            file ("a" + juce::String (i).paddedLeft ('0', 3) + ".wav", "Acoustic");

        file ("kick.wav", "Acoustic");

        // Sixty rows after the target leave room to scroll. Without them the viewport would stop
        // at the end of its content and could not bring kick.wav close to the top.
        for (int i = 0; i < 60; ++i)
            file ("z" + juce::String (i).paddedLeft ('0', 3) + ".wav", "Acoustic");

        folder ("Electronic", "Kits");
        file ("snare.wav", "Electronic");
        folder ("Other");
        file ("pad.wav", "Other");
        file ("pad2.wav", "Other");

        // A file whose parent has no row, and two folders that are each other's parent.
        uuids["orphan.wav"] = juce::Uuid();
        // The second uuid is the parent. A freshly made juce::Uuid is random, so no row carries it
        // and the way up from orphan.wav ends at once.
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuids["orphan.wav"], juce::Uuid(), "orphan.wav", false));
        uuids["loopA"] = juce::Uuid();
        uuids["loopB"] = juce::Uuid();
        // Both uuids are made before either insert because each row names the other as its parent.
        // A failed assertion in SetUp keeps the test body from running on half a library.
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuids["loopA"], uuids["loopB"], "loopA", true));
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuids["loopB"], uuids["loopA"], "loopB", true));

        makeView();
    }
};

TEST_F (LibraryTreeReveal, OpensThePathClosesItsSiblingsSelectsTheItemAloneAndScrollsItBelowTheTop)
{
    // Folders open before the reveal that lie beside its path.
    itemNamed ("Other")->setOpen (true);
    // Parents are opened before their children, since itemNamed can return null for a row inside a
    // folder that was not opened yet.
    itemNamed ("Drums")->setOpen (true);
    itemNamed ("Kits")->setOpen (true);
    itemNamed ("Electronic")->setOpen (true);
    // Gives the reveal an older selection to replace, in a branch that it also has to close.
    itemNamed ("pad.wav")->setSelected (true, true);

    ASSERT_TRUE (tree->revealItem (uuids["kick.wav"], 0));

    EXPECT_TRUE (isOpen ("Drums"));
    EXPECT_TRUE (isOpen ("Kits"));
    EXPECT_TRUE (isOpen ("Acoustic"));
    // Electronic lies beside Acoustic and Other lies beside Drums, so the two checks cover
    // siblings at different depths of the path.
    EXPECT_FALSE (isOpen ("Electronic"));
    EXPECT_FALSE (isOpen ("Other"));
    EXPECT_EQ (selectedNames(), "kick.wav");

    auto* kick = itemNamed ("kick.wav");
    ASSERT_NE (kick, nullptr);
    auto* viewport = tree->getTreeView().getViewport();
    // The row ends up 40 pixels below the top edge, which keeps a little of what precedes it in
    // sight. The row's position is taken within the scrolled content, the same space as the view
    // position.
    EXPECT_EQ (viewport->getViewPositionY(), kick->getItemPosition (false).getY() - 40);
    // Proves that the tree really scrolled: a row at y = 40 in an unscrolled view would satisfy
    // the equation above as well.
    EXPECT_GT (viewport->getViewPositionY(), 0);
}

TEST_F (LibraryTreeReveal, RefusesWhatCannotBeRevealedWithAWarningAndLeavesTheSelection)
{
    struct Case
    {
        const char* name;
        juce::Uuid uuid;
        const char* warning;
        // Picks the entry point. The uuid that the database lacks goes through selectItem, which
        // has to refuse it too; the other cases call revealItem directly.
        bool viaSelectItem;
    };

    const Case cases[] = {
        {"library root", SpecialUuids::rootItem, "can't reveal an invalid item or the root item", false},
        {"null uuid", juce::Uuid::null(), "can't reveal an invalid item or the root item", false},
        {"missing parent", uuids["orphan.wav"], "too deep in the tree, or there's a loop", false},
        {"parent loop", uuids["loopA"], "too deep in the tree, or there's a loop", false},
        {"unknown to the database", juce::Uuid(), nullptr, true},
    };

    const svtest::TempFolder logFolder;
    // The manager writes its log into the temporary folder, so it must exist before the first
    // refused call for the warnings to be found there.
    auto analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    itemNamed ("Other")->setOpen (true);
    itemNamed ("pad.wav")->setSelected (true, true);

    // A refusal leaves pad.wav selected, so the cases can follow one another without setting the
    // tree up again.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (c.viaSelectItem ? tree->selectItem (c.uuid, 0) : tree->revealItem (c.uuid, 0));
        EXPECT_EQ (selectedNames(), "pad.wav");
    }

    // The entries are flushed while the manager is still alive, and the manager is gone before
    // app.log is read, so the count below sees the complete log.
    ASSERT_TRUE (SvAnalyticsManager::flushPendingEntries (20000));
    analytics.reset();
    const auto lines = svtest::readLines (logFolder / "app.log");

    for (const auto* warning : {"can't reveal an invalid item or the root item", "too deep in the tree, or there's a loop"})
    {
        // The expected number comes from the table: two cases share each warning, so both texts
        // must appear twice, and the case with a null warning counts for neither. The juce::String
        // makes this a comparison of text; two const char pointers would compare addresses.
        const auto expected = (int)std::count_if (std::begin (cases), std::end (cases), [&] (const Case& c)
                                                  { return c.warning != nullptr && juce::String (c.warning) == warning; });
        juce::StringArray found;

        for (auto& line : lines)
            if (line.contains (warning))
                found.add (line);

        // An exact count catches a warning logged twice as well as one that was left out.
        EXPECT_EQ (found.size(), expected) << warning << "\n" << lines.joinIntoString ("\n");

        for (auto& line : found)
            EXPECT_TRUE (line.contains ("WARNING")) << line;
    }
}

TEST_F (LibraryTreeReveal, ASelectionByRevealPublishesOnceAndEntersTheHistoryOnlyForReasonZero)
{
    svtest::SelectionCounter counter;
    tree->addListener (&counter);

    struct Case
    {
        const char* name;
        int reason;
        bool addsToHistory;
    };

    // The order matters. snare.wav goes in with reason 2 and leaves no visit; pad.wav later goes
    // in with 0 and must leave one, which fails if an earlier reason sticks.
    const Case cases[] = {
        {"kick.wav", 0, true},
        {"snare.wav", 2, false},
        {"Acoustic", 0, false}, // a folder is no visit
        {"pad.wav", 0, true},   // the reason of the reveal before does not last
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto visits = history.getNumEntries();
        const auto changes = counter.changes;
        ASSERT_TRUE (tree->selectItem (uuids[c.name], c.reason));
        // selectItem has returned true by now, yet the counter must not have moved: the
        // publication is queued, not made inside the call.
        EXPECT_EQ (counter.changes, changes) << "published before the message loop turned";

        svtest::deliverPendingMessages();
        EXPECT_EQ (counter.changes, changes + 1);
        EXPECT_FALSE (counter.lastWasEmpty);
        EXPECT_EQ (history.getNumEntries(), visits + (c.addsToHistory ? 1 : 0));
        EXPECT_EQ (counter.lastTriggered.uuid, uuids[c.name]);
        // The reason belongs to a single publication and falls back to 0 once that has gone out.
        EXPECT_EQ (tree->getSelectionReason(), 0);
    }

    // Revealing the row that is already the only selection publishes nothing; the next choice
    // made by hand still counts as a visit.
    svtest::deliverPendingMessages();
    // No publication follows here that could use up reason 3. If it stayed behind, the choice of
    // pad2.wav below would be taken for a reveal with that reason and add no visit.
    ASSERT_TRUE (tree->selectItem (uuids["pad.wav"], 3));
    svtest::deliverPendingMessages();
    EXPECT_EQ (tree->getSelectionReason(), 0);
    const auto visits = history.getNumEntries();
    itemNamed ("pad2.wav")->setSelected (true, true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (history.getNumEntries(), visits + 1);

    // The counter is local to this test while the tree lives on in the fixture, so it has to be
    // taken off before the scope ends.
    tree->removeListener (&counter);
}

//==============================================================================
class LibraryTreeSelection : public LibraryTreeFixture
{
protected:
    void SetUp() override
    {
        folder ("Bass");
        folder ("Drums");

        for (auto* name : {"d1.wav", "d2.wav", "d3.wav", "d4.wav", "d5.wav"})
            file (name, "Drums");

        folder ("Fills", "Drums");
        file ("zz.wav", "Drums");
        makeView();
        itemNamed ("Drums")->setOpen (true);
        tree->addListener (&counter);
    }

    // The counter is a member of this class and is destroyed before the members of the base. It is
    // removed here, before the base's own clean-up, while the tree is still there to be asked.
    void TearDown() override
    {
        tree->removeListener (&counter);
        LibraryTreeFixture::TearDown();
    }

    svtest::SelectionCounter counter;
};

TEST_F (LibraryTreeSelection, ARangeOfRowsIsPublishedOnceInTreeOrder)
{
    // The rows are picked in the order d4, d2, d3 so that the d2, d3, d4 expected below can come
    // from the tree's order and not from the order of the clicks.
    itemNamed ("d4.wav")->setSelected (true, true);
    itemNamed ("d2.wav")->setSelected (true, false);
    itemNamed ("d3.wav")->setSelected (true, false);
    EXPECT_EQ (counter.changes, 0);

    svtest::deliverPendingMessages();
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (tree->getNumPublications(), 1);
    EXPECT_EQ (selectedNames(), "d2.wav,d3.wav,d4.wav");
    EXPECT_EQ (counter.triggers, 0) << "several rows play nothing";
    EXPECT_EQ (history.getNumEntries(), 0);
    // With several rows selected there is no single tempo to report, and -1.0 stands for that.
    EXPECT_DOUBLE_EQ (tree->getSelectedBpm(), -1.0);

    tree->getTreeView().clearSelectedItems();
    svtest::deliverPendingMessages();
    // Clearing is a change of its own: the count goes from 1 to 2 and the listener is told that
    // nothing is selected.
    EXPECT_EQ (counter.changes, 2);
    EXPECT_TRUE (counter.lastWasEmpty);
    EXPECT_EQ (selectedNames(), "");
}

TEST_F (LibraryTreeSelection, AOneRowKeyStepNamesTheFilesAheadAndAJumpOrTheEndNamesNone)
{
    // The option caps the list at two files. The tree is built anew with the option in force, and
    // since the new one starts without the listener and the open folder that SetUp gave the old
    // one, both are set again.
    const svtest::ScopedAppOption window ("number_of_predownloads", 2);
    tree.reset();
    makeView();
    tree->addListener (&counter);
    itemNamed ("Drums")->setOpen (true);

    // Rows: Bass, Drums, Fills, d1 .. d5, zz (folders first).
    struct Case
    {
        const char* name;
        const char* selectFirst; // null: the step starts from the row selected before
        int step;
        juce::StringArray ahead;
    };

    // Stepping down from d1 lands on d2, so the next two files are d3 and d4. Stepping up from d5
    // lands on d4 and names d3 before d2, nearest first. The jump lands on d5 with zz.wav still
    // below it, and names nothing all the same.
    const Case cases[] = {
        {"step down", "d1.wav", 1, {"d3.wav", "d4.wav"}},
        {"step up", "d5.wav", -1, {"d3.wav", "d2.wav"}},
        {"clipped at the end", "d3.wav", 1, {"d5.wav", "zz.wav"}},
        {"folders ahead are left out", "d2.wav", -1, {}}, // Fills, Drums
        {"jump", "d1.wav", 0, {}},
        {"onto the last row", "d5.wav", 1, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.selectFirst != nullptr)
        {
            // The starting row is published by itself first, so that the step after it is seen as
            // a move of one row from there.
            itemNamed (c.selectFirst)->setSelected (true, true);
            svtest::deliverPendingMessages();
        }

        if (c.step == 0)
            itemNamed ("d5.wav")->setSelected (true, true);
        else
            tree->getTreeView().moveSelectedRow (c.step);

        svtest::deliverPendingMessages();
        juce::StringArray names;

        for (auto& reference : tree->getPreDownloadList())
            names.add (reference.name);

        EXPECT_EQ (names.joinIntoString (","), c.ahead.joinIntoString (","));
    }
}

TEST_F (LibraryTreeSelection, CursorCommandsStepTheSelection)
{
    commands.setFirstCommandTarget (tree.get());
    itemNamed ("d2.wav")->setSelected (true, true);
    // Command 7014 moves from d2 to d3, and 7015 twice moves back over d2 to d1. Passing false
    // runs the command before the call returns, so the selection can be checked without pumping
    // messages.
    ASSERT_TRUE (commands.invokeDirectly (7014, false)) << "no target for 7014";
    EXPECT_EQ (selectedNames(), "d3.wav");
    ASSERT_TRUE (commands.invokeDirectly (7015, false));
    ASSERT_TRUE (commands.invokeDirectly (7015, false));
    EXPECT_EQ (selectedNames(), "d1.wav");
    // The manager keeps a plain pointer to its target, so it is cleared before the tree goes away.
    commands.setFirstCommandTarget (nullptr);
}

//==============================================================================
class LibraryTreeTypeahead : public LibraryTreeFixture
{
protected:
    void SetUp() override
    {
        folder ("Ambient");
        folder ("bass loops");
        folder ("Breaks");
        folder ("Dance");
        folder ("Drums");
        file ("Bongo.wav", "Drums");
        file ("Dry kick.wav", "Drums");
        file ("drum fill.wav", "Drums");
        makeView();
    }

    bool type (const juce::String& text)
    {
        bool consumed = true;

        // The key is handed over before the old value is looked at. With the operands swapped, &&
        // would skip every key after the first refused one. The result is true only when all keys
        // were taken: "dd" gives true, then false, hence false.
        for (auto character : text)
            consumed = tree->handleTypeaheadKey (juce::KeyPress ((int)character, 0, character)) && consumed;

        return consumed;
    }
};

TEST_F (LibraryTreeTypeahead, SelectsAmongTheSiblingsOfTheSelectionByTheTextTypedSoFar)
{
    struct Case
    {
        const char* name;
        const char* selectFirst; // null: nothing selected
        const char* typed;
        bool consumed;
        const char* selected;
    };

    // For "br", the b selects bass loops and the r moves on to Breaks. For "dd", the first d
    // selects Dance, no name starts with "dd", and so Dance stays selected while the second key is
    // refused. "dry" rules out drum fill.wav, which shares just its first two letters.
    const Case cases[] = {
        {"first top-level row, case ignored", nullptr, "b", true, "bass loops"},
        {"the text grows while typed quickly", nullptr, "br", true, "Breaks"},
        {"a repeated letter extends the text", nullptr, "dd", false, "Dance"},
        {"siblings of the selection, not its children", "Ambient", "d", true, "Dance"},
        {"inside an open folder", "Bongo.wav", "dry", true, "Dry kick.wav"},
        {"nothing matches", "Ambient", "x", false, "Ambient"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops the text of the case before, which would otherwise be put in front of this one's.
        tree->timerCallback (CloudItemTree::typeaheadTimerId); // as after 1.5 s of silence
        tree->getTreeView().clearSelectedItems();

        if (c.selectFirst != nullptr)
        {
            if (itemNamed (c.selectFirst) == nullptr)
                itemNamed ("Drums")->setOpen (true);

            itemNamed (c.selectFirst)->setSelected (true, true);
        }

        EXPECT_EQ (type (c.typed), c.consumed);
        EXPECT_EQ (selectedNames(), c.selected);
    }
}

TEST_F (LibraryTreeTypeahead, ReturnEscapeAndSilenceStartTheTextAfresh)
{
    for (auto key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        EXPECT_TRUE (type ("d"));
        EXPECT_EQ (tree->getTypeaheadText(), "d");
        // The key clears the text but is reported as not consumed, which leaves it free for other
        // handlers.
        EXPECT_FALSE (tree->handleTypeaheadKey (juce::KeyPress (key)));
        EXPECT_EQ (tree->getTypeaheadText(), "");
    }

    EXPECT_TRUE (type ("b"));
    EXPECT_TRUE (type ("r"));
    EXPECT_EQ (selectedNames(), "Breaks");
    EXPECT_FALSE (tree->handleTypeaheadKey (juce::KeyPress (juce::KeyPress::tabKey, 0, '\t')));
    tree->timerCallback (CloudItemTree::typeaheadTimerId);
    EXPECT_EQ (tree->getTypeaheadText(), "");
    EXPECT_TRUE (type ("a"));
    // Had "br" survived the timer, the text would now be "bra", which matches no row, and Breaks
    // would still be selected.
    EXPECT_EQ (selectedNames(), "Ambient");
}

//==============================================================================
TEST (LibraryTreeLayout, ToolbarHeaderAndViewShareTheWidthAndHeight)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> header, view;
    };

    // The context holds plain pointers to the library and the command manager. Locals are
    // destroyed in reverse order, so the tree declared last goes first and its pointers stay valid
    // throughout.
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    juce::ApplicationCommandManager commands;
    SystemContext context;
    context.localDatabase = &library;
    context.commandManager = &commands;
    CloudItemTree tree (context, nullptr);
    const auto columns = tree.getTotalColumnWidth();

    // The header starts at y = 39 and is 20 high, so the view begins at 59 and gets 600 - 59 =
    // 541. Its left margin of 8 leaves 1200 - 8 = 1192, and a width of 6 is held at 0 instead of
    // going negative. At height 50 the header shrinks to 50 - 39 = 11 and nothing remains for the
    // view.
    const Case cases[] = {
        {1200, 600, {8, 39, juce::jmax (columns, 1200), 20}, {8, 59, 1192, 541}},
        {6, 600, {8, 39, juce::jmax (columns, 6), 20}, {8, 59, 0, 541}},
        {1200, 50, {8, 39, juce::jmax (columns, 1200), 11}, {8, 50, 1192, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        tree.setSize (c.width, c.height);
        EXPECT_EQ (tree.getHeader().getBounds(), c.header);
        EXPECT_EQ (tree.getTreeView().getBounds(), c.view);
    }
}

} // namespace

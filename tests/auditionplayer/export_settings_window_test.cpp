// The export settings window: its three views and their rows, the options its rows store at
// once, the custom folder's rules, the export button's enabled state, moving the window and the
// position it shares with the buy dialog, and what its buttons hand to the owner.

#include "export_windows_fixture.h"

#include <auditionplayer/sv_buy_dialog.h>
#include <auditionplayer/sv_export_settings_window.h>

#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace exportsettingswindowtest
{
using namespace exportwindowstest;

/** Counts what the window asks of its runner. */
struct CountingRunner : AuditionExportSettingsWindow::ExportRunner
{
    // Keeps a reference to the caller's log, which must therefore outlive the window that owns
    // this runner.
    explicit CountingRunner (std::vector<juce::String>& logToUse) : log (logToUse) {}
    // The flag is folded into the text, so one comparison of the log checks the order of the calls
    // and the value of closeWhenDone together.
    void start (bool closeWhenDone) override { log.push_back (closeWhenDone ? "start closing" : "start"); }
    void stop() override { log.push_back ("stop"); }
    std::vector<juce::String>& log;
};

// The store, the session and the close counter are members, so they outlive the windows that the
// test bodies keep as locals.
struct ExportSettingsWindowTest : ::testing::Test
{
    // Builds a window on the shared store and session. Its close callback just counts, so the
    // window stays alive after CLOSE until the test lets go of it. A test that needs a folder
    // answer passes its own chooser.
    std::unique_ptr<AuditionExportSettingsWindow> makeWindow (FileChoicePropertyComponent::FolderChooser chooser = {})
    {
        return std::make_unique<AuditionExportSettingsWindow> ([this] { ++closeCalls; }, AuditionExportOptions (options.store.get()),
                                                               session, nullptr, false, std::move (chooser));
    }

    PrivateOptions options;
    PreparedExportSession session;
    int closeCalls = 0;
};

//==============================================================================
TEST_F (ExportSettingsWindowTest, EachViewHasItsSizeRowsAndButtons)
{
    // The expected figures for one view. rowTops lists the rows whose place is checked; it is
    // empty for the busy views, where the rows are hidden and their old bounds do not matter.
    struct Case
    {
        const char* view;
        int stage;
        bool advanced;
        juce::Rectangle<int> size;
        int visibleRows;
        std::vector<int> rowTops;
        juce::Rectangle<int> closeButton;
        juce::String closeLabel;
    };

    // Basic: rows from y 66, 32 high and 9 apart, the toggle 22 below them, a gap of 35, the
    // separator and the buttons 13 below it. Advanced: 21 below the toggle, three more rows and a
    // gap of 32. Busy: the status text, the bar and CANCEL at the right.
    const Case cases[] = {
        {"basic", 0, false, {567, 329}, 3, {66, 107, 148}, {567 - 21 - 127, 268, 127, 34}, "CLOSE"},
        {"advanced", 0, true, {585, 467}, 6, {66, 107, 148, 240, 281, 322}, {585 - 21 - 127, 400, 127, 34}, "CLOSE"},
        {"busy", 3, false, {365, 140}, 0, {}, {365 - 16 - 127, 86, 127, 34}, "CANCEL"},
        {"busy with the advanced options open", 5, true, {365, 140}, 0, {}, {365 - 16 - 127, 86, 127, 34}, "CANCEL"},
    };

    // Each case gets a new window, so neither the stage nor the open advanced options carry over
    // to the next one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        auto window = makeWindow();

        if (c.advanced)
            window->getAdvancedToggle().triggerClick();

        // triggerClick() just posts the click. It has to be delivered before the stage changes, or
        // the advanced options would not yet be open when the window turns busy.
        svtest::deliverPendingMessages();
        window->setStage (c.stage);
        window->updateLayout();

        EXPECT_EQ (window->getWidth(), c.size.getWidth());
        EXPECT_EQ (window->getHeight(), c.size.getHeight());
        // The busy view hides the advanced rows but must remember that they were open, so this
        // holds for stage 5 as well.
        EXPECT_EQ (window->isAdvancedShown(), c.advanced);

        for (int i = 0; i < AuditionExportSettingsWindow::numProperties; ++i)
        {
            auto& row = window->getProperty (i);
            EXPECT_EQ (row.isVisible(), i < c.visibleRows) << "row " << i;

            // The width follows the window: 567 - 37 = 530 in the basic view and 585 - 37 = 548 in
            // the advanced one, from a left edge of 16 in both.
            if (i < (int)c.rowTops.size())
            {
                EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (16, c.rowTops[(size_t)i], c.size.getWidth() - 37, 32))
                    << "row " << i;
            }
        }

        // Any stage other than 0 counts as busy; the cases use 3 and 5 to show that the layout
        // does not depend on which one it is.
        const bool busy = c.stage != 0;
        EXPECT_EQ (window->getProgressBar().isVisible(), busy);
        EXPECT_EQ (window->getExportButton().isVisible(), !busy);
        EXPECT_EQ (window->getAdvancedToggle().isVisible(), !busy);
        EXPECT_EQ (window->getCloseButton().isVisible(), !busy) << "hidden while busy until the export shows it";
        EXPECT_EQ (window->getCloseButton().getBounds(), c.closeButton);
        EXPECT_EQ (window->getCloseButton().getButtonText(), c.closeLabel);

        if (busy)
        {
            // Both span the busy window with a margin of 16 at each side: 365 - 2 * 16 = 333.
            EXPECT_EQ (window->getStatusArea(), juce::Rectangle<int> (16, 14, 333, 18));
            EXPECT_EQ (window->getProgressBar().getBounds(), juce::Rectangle<int> (16, 52, 333, 14));
        }
        else
        {
            EXPECT_EQ (window->getTitleArea(), juce::Rectangle<int> (16, 12, c.size.getWidth() - 37, 22));
            // The same in both views, because the extra rows open below the toggle: the third row
            // ends at 148 + 32 = 180, and 22 more gives 202.
            EXPECT_EQ (window->getAdvancedToggle().getBounds().getY(), 202);
            // Shares its top with the close button, 268 in the basic view and 400 in the advanced
            // one, so the two stay on one line.
            EXPECT_EQ (window->getExportButton().getBounds(),
                       juce::Rectangle<int> (16, c.closeButton.getY(), 190, 34));
        }
    }
}

TEST_F (ExportSettingsWindowTest, ClosingTheAdvancedOptionsAndEndingAnExportGiveTheSettingsBack)
{
    std::vector<juce::String> runnerLog; // outlives the window, whose runner writes to it
    auto window = makeWindow();
    // Opened first, so that the second click below has an enlarged window to shrink; the height of
    // 467 confirms it before going on.
    window->getAdvancedToggle().triggerClick();
    svtest::deliverPendingMessages();
    ASSERT_EQ (window->getHeight(), 467);

    window->getAdvancedToggle().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (window->getBounds().getWidth(), 567);
    EXPECT_EQ (window->getBounds().getHeight(), 329);
    EXPECT_FALSE (window->getProperty (3).isVisible());

    // The window takes ownership of the runner, while the log stays with the test and can be read
    // afterwards.
    window->setExportRunner (std::make_unique<CountingRunner> (runnerLog));
    window->setStage (4);
    window->updateLayout();
    // Read after the busy layout, since the corner to be kept is the one the window has while the
    // export runs.
    const auto busyTopLeft = window->getPosition();
    // An export can hide its window, so returning to idle has to show it again and not just reset
    // the stage.
    window->setVisible (false);

    window->returnToIdle();
    EXPECT_EQ (window->getStage(), 0);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getPosition(), busyTopLeft) << "the size changes, the corner stays";
    EXPECT_EQ (window->getHeight(), 329);
    EXPECT_TRUE (window->getCloseButton().isVisible());
    EXPECT_EQ (window->getCloseButton().getButtonText(), "CLOSE");
    // Returning to idle stops the runner exactly once; setting the runner and the stage by hand
    // asked nothing of it.
    EXPECT_EQ (runnerLog, std::vector<juce::String> ({"stop"}));
}

//==============================================================================
TEST_F (ExportSettingsWindowTest, EveryRowStoresItsOptionAtOnceAndShowsItsStoredValue)
{
    using namespace SettingsKeys;
    auto window = makeWindow();
    window->getAdvancedToggle().triggerClick();

    // The control of a row is its first child. The lambda returns a plain component, so callers
    // cast it to the type they expect and check the result.
    auto toggleOf = [&window] (int row) { return window->getProperty (row).getChildComponent (0); };
    auto* combo = dynamic_cast<juce::ComboBox*> (window->getProperty (0).getChildComponent (0));
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getNumItems(), 5);
    EXPECT_EQ (combo->getText(), "Current Mix") << "the stored 1";

    // Each change must be in the store before any message is handled.
    combo->setSelectedItemIndex (3, juce::sendNotificationSync);
    // The list counts from 0 and the stored mode from 1, so choosing index 3 has to store 4.
    EXPECT_EQ ((int)options[export_preferred_setting], 4) << "Processed Separate Files";

    // The four switch rows with the key each one writes. The key is held by reference, which is
    // fine because the identifiers in SettingsKeys outlive the table.
    const struct
    {
        int row;
        const juce::Identifier& key;
        const char* label;
    } toggles[] = {
        {1, export_hide_sv, "Dragging hides Sonivault"},
        {2, export_show_sv_after, "Show Sonivault after drag"},
        {3, export_normalise, "Normalize"},
        {4, export_use_destination_folder, "Use custom folder"},
    };

    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.label);
        EXPECT_EQ (window->getProperty (t.row).getName(), t.label);
        auto* button = dynamic_cast<juce::Button*> (toggleOf (t.row));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), "Enabled");
        // Every switch has to start off, otherwise the click below would turn it off and the check
        // for true would fail.
        EXPECT_FALSE (button->getToggleState());

        // Switched on by a click and off by a direct state change, so both ways of changing the
        // button are shown to reach the store. The second is synchronous and needs no message
        // loop.
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the click itself is posted
        EXPECT_TRUE ((bool)options[t.key]);
        button->setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE ((bool)options[t.key]);
    }

    // A change made elsewhere (the next export request, another window) shows in the rows.
    options.store->setValue (export_preferred_setting, 2);
    // Written straight to the store, so the rows can learn of it through the store's announcement
    // alone.
    options.store->setValue (export_normalise, true);

    // The cast needs no check here, as the loop above has already asserted that row 3 holds a
    // button.
    auto* normalise = dynamic_cast<juce::Button*> (toggleOf (3));

    // The store announces its changes from its own timer.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&]
                                            { return combo->getText() == "Original File" && normalise->getToggleState(); }))
        << combo->getText();

    // A second view on the same store, with no window involved, shows that the fallback for a mode
    // out of range is applied when the option is read.
    AuditionExportOptions view (options.store.get());
    EXPECT_EQ (view.getPreferredMode(), 2);
    options.store->setValue (export_preferred_setting, 9);
    EXPECT_EQ (view.getPreferredMode(), 1) << "a mode outside 1-5 reads as Current Mix";
}

//==============================================================================
TEST_F (ExportSettingsWindowTest, TheCustomFolderRowFollowsItsRules)
{
    using namespace SettingsKeys;
    // The default lies below the private folder of the test, so nothing here depends on the user's
    // own library.
    const auto defaultFolder = options.folder / "Library/_exported";
    const auto existing = options.folder / "Existing";
    ASSERT_TRUE (existing.createDirectory());
    const auto aFile = options.folder / "notes.txt";
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    // Two levels deep with neither present, so choosing it requires the parent to be made as well.
    const auto missing = options.folder / "Fresh/Exports";
    // A path below a regular file cannot become a directory whatever rights the user has, which
    // makes this failure dependable on any machine.
    const auto impossible = aFile.getChildFile ("below a file");

    // One round of Change: what is stored, where the chooser must start, what it answers, and what
    // must be stored and on disk afterwards. expectedIsDirectory also decides whether an error
    // must have been logged.
    struct Case
    {
        const char* what;
        juce::String stored;
        juce::File expectedStart;
        juce::File chosen;
        bool confirmed;
        juce::String expectedStored;
        bool expectedIsDirectory;
    };

    const Case cases[] = {
        {"empty: starts at the default, a chosen folder is kept", "", defaultFolder, existing, true,
         existing.getFullPathName(), true},
        {"an existing folder is the start", existing.getFullPathName(), existing, missing, true,
         missing.getFullPathName(), true},
        {"a vanished folder starts at the default", (options.folder / "Gone").getFullPathName(), defaultFolder,
         existing, true, existing.getFullPathName(), true},
        {"a file instead of a folder stores the start", existing.getFullPathName(), existing, aFile, true,
         existing.getFullPathName(), true},
        {"a folder that cannot be made is stored anyway", "", defaultFolder, impossible, true,
         impossible.getFullPathName(), false},
        {"cancelling keeps what was stored", existing.getFullPathName(), existing, aFile, false,
         existing.getFullPathName(), true},
    };

    // The store is shared by the rounds, so each one sets the stored folder afresh before it makes
    // its window.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        svtest::RecordingNotify notify; // the failure is logged as an error, which is shown
        // Removes Fresh and not just Exports, so that the round choosing it really has to create
        // both levels.
        missing.getParentDirectory().deleteRecursively();
        options.store->setValue (export_destination_folder, c.stored);

        // Declared before the window, because its chooser writes to these by reference and the
        // window must be destroyed first.
        juce::File start;
        std::function<void (const juce::File&, bool)> answer;
        auto window = makeWindow ([&] (const juce::File& s, std::function<void (const juce::File&, bool)> done)
                                  {
                                      start = s;
                                      answer = std::move (done);
                                  });

        auto& contents = window->getFolderProperty().getContents();
        contents.getChangeButton().triggerClick();
        svtest::deliverPendingMessages();
        // Stops the test here if no chooser was opened, since calling an empty std::function would
        // throw.
        ASSERT_TRUE (answer != nullptr) << "Change asks for a folder";
        EXPECT_EQ (start, c.expectedStart);

        answer (c.chosen, c.confirmed); // answered later, as a chooser does
        // Checked before any message is delivered: the answer must be stored at once. For
        // notes.txt, a file, the stored text is the start folder and not the chosen path.
        EXPECT_EQ (options[export_destination_folder].toString(), c.expectedStored);
        // Looks at the disk and not at the row, so for Fresh/Exports it proves that the folder was
        // created.
        EXPECT_EQ (juce::File (c.expectedStored).isDirectory(), c.expectedIsDirectory);

        // The error may reach the recorder by a message, so pending ones are delivered before the
        // record is searched.
        svtest::deliverPendingMessages();
        const bool logged = std::any_of (notify.shown.begin(), notify.shown.end(), [] (const auto& s)
                                         { return s.message.contains ("Could not create export folder"); });
        // Checked in both directions: the impossible folder must be reported, and the other five
        // rounds must stay silent.
        EXPECT_EQ (logged, !c.expectedIsDirectory);
    }
}

TEST_F (ExportSettingsWindowTest, AnEmptyCustomFolderShowsTheDefaultAndALateAnswerIsHarmless)
{
    // This chooser drops its callback, as the first half of the test needs a window but no answer.
    auto window = makeWindow ([] (const juce::File&, std::function<void (const juce::File&, bool)>) {});
    AuditionExportOptions view (options.store.get());
    // The text shown is worked out from the default without storing it, which keeps an unset
    // option unset.
    EXPECT_EQ (view.getShownCustomFolder(), (options.folder / "Library/_exported").getFullPathName());

    view.setCustomFolder ("/somewhere/else");
    EXPECT_EQ (view.getShownCustomFolder(), "/somewhere/else");

    // The chooser outlives a window closed meanwhile: its answer must not reach the window.
    std::function<void (const juce::File&, bool)> late;
    // The new window is built before the assignment destroys the old one, so for a moment two
    // windows share the store.
    window = makeWindow ([&late] (const juce::File&, std::function<void (const juce::File&, bool)> done)
                         { late = std::move (done); });
    // Called directly and not through the button, so the chooser is asked at once and no messages
    // need delivering.
    window->getFolderProperty().chooseFolder();
    window.reset();
    ASSERT_TRUE (late != nullptr);
    // A confirmed answer naming an existing folder would be stored if the window were still there,
    // so the unchanged text below proves that it was dropped.
    late (options.folder.get(), true);
    EXPECT_EQ (view.getCustomFolder(), "/somewhere/else");
}

//==============================================================================
TEST_F (ExportSettingsWindowTest, TheExportButtonNeedsATrackInUseOrACurrentItem)
{
    // The session's figures and the expected state of the button. The current item needs both its
    // flag and a state other than noItem to count.
    struct Case
    {
        int tracksInUse;
        bool currentItem;
        int state;
        bool enabled;
    };

    // The second row has the item flag set but the state noItem, and stays disabled. The last has
    // no item at all, and its two tracks in use are enough.
    const Case cases[] = {
        {0, false, ItemActionManager::noItem, false},
        {0, true, ItemActionManager::noItem, false},
        {0, true, ItemActionManager::needsPurchase, true},
        {0, true, ItemActionManager::available, true},
        {2, false, ItemActionManager::noItem, true},
    };

    // One window serves all cases, so the button has to be worked out again on every change and
    // not just when the window is made.
    auto window = makeWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tracksInUse) + " tracks, item " + juce::String ((int)c.currentItem) + ", state "
                      + juce::String (c.state));
        session.tracksInUse = c.tracksInUse;
        session.currentItem = c.currentItem;
        session.currentState = c.state;
        session.changed(); // the window follows the session without being asked
        EXPECT_EQ (window->getExportButton().isEnabled(), c.enabled);
    }
}

TEST_F (ExportSettingsWindowTest, TheButtonsStartTheExportAndCloseThroughTheOwner)
{
    std::vector<juce::String> runnerLog;
    auto window = makeWindow();
    // Enables the export button. A disabled button ignores clicks, and the click without a runner
    // would then prove nothing.
    session.tracksInUse = 1;
    session.changed();

    window->getExportButton().triggerClick(); // no runner yet: nothing happens
    svtest::deliverPendingMessages();

    window->setExportRunner (std::make_unique<CountingRunner> (runnerLog));
    window->getExportButton().triggerClick();
    svtest::deliverPendingMessages();
    // A single plain "start" shows two things: the button asks for the window to stay open
    // afterwards, and the click made before there was a runner was not kept for later.
    EXPECT_EQ (runnerLog, std::vector<juce::String> ({"start"}));
    EXPECT_EQ (closeCalls, 0);

    window->getCloseButton().triggerClick();
    svtest::deliverPendingMessages();
    // The window asks its owner to close it and does not destroy itself, so it can still be used
    // after the click.
    EXPECT_EQ (closeCalls, 1);
    EXPECT_EQ (runnerLog, std::vector<juce::String> ({"start", "stop"})) << "closing abandons the export";
}

//==============================================================================
TEST (ExportWindowPlacement, OpeningAndConstrainingFollowTheWorkArea)
{
    // Two displays side by side, the second starting where the first ends, so that a point on one
    // is clearly outside the other.
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const juce::Rectangle<int> second (1920, 0, 1280, 1024);

    struct Case
    {
        const char* what;
        juce::Point<int> stored;
        juce::Rectangle<int> panelArea;
        juce::Rectangle<int> expected;
    };

    // Centring rounds down: (1920 - 567) / 2 = 676.5 gives 676 and (1080 - 329) / 2 = 375.5 gives
    // 375. On the second display x is 1920 + 356 = 2276. The window stored at 1700, 900 would
    // reach 2267, 1229, past the edges at 1920 and 1080, so it is centred and not just pushed
    // back.
    const Case cases[] = {
        {"never stored: centred on the screen", {-1, -1}, screen, {676, 375, 567, 329}},
        {"one negative coordinate is enough", {300, -1}, screen, {676, 375, 567, 329}},
        {"stored inside: kept", {100, 200}, screen, {100, 200, 567, 329}},
        {"partly outside the panel's display: centred in it", {1700, 900}, screen, {676, 375, 567, 329}},
        {"on another display than the panel: centred on the panel's", {100, 200}, second, {2276, 347, 567, 329}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The function is static and gets both areas as arguments, so the result does not depend
        // on the displays of the machine running the test.
        EXPECT_EQ (AuditionFloatingWindow::openingBounds (c.stored, {567, 329}, screen, c.panelArea), c.expected);
    }

    // The size is kept and just the corner moves: 1920 - 300 = 1620 and 1080 - 200 = 880 for the
    // window past the bottom right.
    const struct
    {
        juce::Rectangle<int> bounds, expected;
    } constrained[] = {
        {{-50, -20, 300, 200}, {0, 0, 300, 200}},
        {{1800, 1000, 300, 200}, {1620, 880, 300, 200}},
        {{10, 10, 300, 200}, {10, 10, 300, 200}},
        {{500, 500, 2500, 1500}, {0, 0, 2500, 1500}}, // larger than the area: the corner stays inside
    };

    for (const auto& c : constrained)
        EXPECT_EQ (AuditionFloatingWindow::constrainedTo (c.bounds, screen), c.expected) << c.bounds.toString();
}

TEST_F (ExportSettingsWindowTest, AMovedWindowStoresItsPlaceForTheNextWindowAndTheBuyDialog)
{
    using namespace SettingsKeys;
    auto window = makeWindow();
    window->setVisible (true);
    // The work area belongs to the real display, so every position below is given relative to it
    // and not as a fixed figure.
    const auto area = userAreaFor (window->getBounds());
    EXPECT_EQ (window->getBounds(), area.withSizeKeepingCentre (567, 329)) << "first opening: centred";

    window->setTopLeftPosition (area.getPosition() + juce::Point<int> (40, 30));
    // The last argument is the distance dragged: 40 + 25 = 65 and 30 + 15 = 45 from the corner of
    // the area.
    dragWindowBy (*window, {200, 5}, {25, 15});
    const auto expected = area.getPosition() + juce::Point<int> (65, 45);
    EXPECT_EQ (window->getPosition(), expected);
    EXPECT_EQ ((int)options[export_window_x], expected.x);
    EXPECT_EQ ((int)options[export_window_y], expected.y);
    EXPECT_TRUE (options[export_window_x].isInt()) << "written as integers";

    // Closed before the next window is made, so that one can have the position from the store
    // alone.
    window.reset();
    EXPECT_EQ (makeWindow()->getPosition(), expected);

    // The dialog gets the same store and no position of its own, so an equal corner shows that it
    // reads the same two options.
    AuditionActionWindowBuy dialog (AuditionExportOptions (options.store.get()), session, [] (bool) {}, nullptr, {}, false);
    EXPECT_EQ (dialog.getPosition(), expected);

    // A drag that ends beyond the screen's edge is pulled back before it is stored.
    auto next = makeWindow();
    next->setVisible (true);
    // Leaves 600 - 567 = 33 pixels to the right edge. The drag of 400 would end 367 beyond it, so
    // the window must come back to lie flush with the edge.
    next->setTopLeftPosition (area.getRight() - 600, area.getY() + 10);
    dragWindowBy (*next, {300, 5}, {400, 0});
    EXPECT_EQ (next->getRight(), area.getRight());
    EXPECT_EQ ((int)options[export_window_x], area.getRight() - 567);

    // A click without a move stores nothing.
    options.store->setValue (export_window_x, 5);
    // The 5 stored above is not where the window stands, so a write by this click would replace it
    // and be noticed.
    dragWindowBy (*next, {300, 5}, {0, 0});
    EXPECT_EQ ((int)options[export_window_x], 5);
}

TEST_F (ExportSettingsWindowTest, RowsDrawInThePreferencesLookWithTheirLabelColumn)
{
    auto window = makeWindow();
    window->getAdvancedToggle().triggerClick();
    svtest::deliverPendingMessages();
    // With the advanced options open all six rows are laid out, so the loop below can check the
    // bounds of each.
    window->updateLayout();

    auto& lookAndFeel = window->getPreferencesLookAndFeel();
    EXPECT_EQ (lookAndFeel.getLabelWidth(), 192);
    EXPECT_EQ (lookAndFeel.findColour (juce::PropertyComponent::backgroundColourId), SvColours::preferencesPropertyBg);

    for (int i = 0; i < AuditionExportSettingsWindow::numProperties; ++i)
    {
        auto& row = window->getProperty (i);
        // Compares addresses: the rows must use the window's own object and not another with the
        // same settings.
        EXPECT_EQ (&row.getLookAndFeel(), &lookAndFeel) << "row " << i;
        // Without a child getChildComponent (0) returns null, and the next check would dereference
        // it.
        ASSERT_GT (row.getNumChildComponents(), 0);
        // The control starts where the label column of 192 ends and leaves 1 pixel at the right
        // and above and 2 below: a row of 548 by 32 gives a control of 355 by 29.
        EXPECT_EQ (row.getChildComponent (0)->getBounds(),
                   juce::Rectangle<int> (192, 1, row.getWidth() - 193, row.getHeight() - 3))
            << "row " << i;
    }

    // A switch row shows the state word, whatever text the row gave its button.
    auto& hideRow = window->getProperty (1);
    auto* toggle = dynamic_cast<juce::ToggleButton*> (hideRow.getChildComponent (0));
    ASSERT_NE (toggle, nullptr);
    // The row's button is compared as a picture with a second one of the same size, state and look
    // but another text. If the look drew the button's text, the pictures would differ.
    const auto drawn = toggle->createComponentSnapshot (toggle->getLocalBounds(), false, 1.0f);
    juce::ToggleButton other ("something else");
    other.setSize (toggle->getWidth(), toggle->getHeight());
    // The drawn word depends on the state, so it has to match before the pictures can be compared.
    other.setToggleState (toggle->getToggleState(), juce::dontSendNotification);
    other.setLookAndFeel (&lookAndFeel);
    EXPECT_TRUE (imagecheck::imagesAreEqual (drawn, other.createComponentSnapshot (other.getLocalBounds(), false, 1.0f)));
    // Lets go of the borrowed look and feel before the button and the window are destroyed.
    other.setLookAndFeel (nullptr);
}
} // namespace exportsettingswindowtest

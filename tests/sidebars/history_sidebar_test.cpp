// The navigation history sidebar: its rows newest first, the selection it offers after each
// visit, the date column for today's and older visits, the scroll-bar style option, taking
// over the browser's selection with the focus, and how it looks on a real display.

#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>

#include <browser/sv_selection_manager.h>
#include <common/sv_test_support.h>
#include <sidebars/sv_history_sidebar.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_scrollbar_style.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace historysidebartest
{
// Default-built items carry no usable uuid, so tests that need a real visit get one here; the name
// is what most checks compare, and bpm matters only where the selected tempo is read.
CloudItemLite makeVisit (const juce::String& name, double bpm = 0.0)
{
    CloudItemLite item;
    // juce::Uuid() generates a random id rather than a null one, so two visits with the same name
    // are still different items.
    item.uuid = juce::Uuid();
    item.name = name;
    item.bpm = bpm;
    return item;
}

/** A plain click; the sidebar does not look at it. */
juce::MouseEvent makeClick (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    // Position, modifiers and mouse-down position keep their defaults. The component is both
    // target and originator, and the closing 1 and false make it a single click without a drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
}

// Stores callbacks in call order, so a test can check how often something was announced as well as
// its last value. In the tests below the sidebar is declared first and outlives the listener,
// hence the removeListener calls at their ends.
class RecordingListener : public CloudItemSelectionProvider::Listener
{
public:
    void selectionChanged (CloudItemSelectionProvider*, bool isEmpty) override
    {
        changes.push_back (isEmpty);
    }

    void itemsTriggered (CloudItemSelectionProvider*, ItemReference item, std::vector<ItemReference> items) override
    {
        // Both vectors grow by one for each call, so the same index in each belongs to the same
        // activation.
        activated.push_back (item);
        activatedListSizes.push_back (items.size());
    }

    // true means the selection was reported as empty, false that an item is selected.
    std::vector<bool> changes;
    std::vector<ItemReference> activated;
    std::vector<size_t> activatedListSizes;
};

// GoogleTest builds a new fixture for each TEST_F, so visits and options set by one test do not
// reach the next.
class HistorySidebarTest : public ::testing::Test
{
protected:
    HistorySidebarTest()
    {
        services.history = &history;
        services.options = &options;
        services.selectionManager = &selectionManager;
    }

    /** Writes a history file with visits at the given times, oldest first, and restores it. */
    void restoreVisits (const std::vector<std::pair<juce::String, juce::Time>>& visits)
    {
        // history.add() takes no time, so dated visits have to come in through the file. Each
        // visit becomes a child of this root with its time as an extra property, and restore()
        // then reads the file back.
        juce::ValueTree root (SvHistory::Ids::savedHistory);

        for (auto& [name, time] : visits)
        {
            auto tree = makeVisit (name, 120.0).toValueTree();
            tree.setProperty (SvHistory::Ids::historyTime, time.toMilliseconds(), nullptr);
            root.appendChild (tree, nullptr);
        }

        // FileOutputStream appends to a file that already exists, so call this helper before the
        // history file has been written.
        juce::FileOutputStream out (history.getFile());
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE (out.openedOk());
        root.writeToStream (out);
        // The stream is still open when restore() reads the file; without the flush, its last
        // bytes could still sit in the buffer.
        out.flush();
        history.restore();
    }

    // Order matters: options and history take their paths from folder, so it must be built before
    // them and destroyed after them.
    svtest::TempFolder folder;
    zel::AppOptions options{folder / "options.xml"};
    SvHistory history{folder / "history51.dat"};
    SelectionManager selectionManager;
    AppServices services;
};

//==============================================================================
TEST_F (HistorySidebarTest, RowsShowTheNewestVisitFirstAndNothingPastTheEnd)
{
    for (auto* name : {"first", "second", "third", "fourth", "fifth"})
        history.add (makeVisit (name));

    // Created after the visits were added, so the rows must come from the existing history and not
    // from change callbacks.
    SvHistory::HistorySidebar sidebar (services);
    EXPECT_EQ (sidebar.getName(), "NAVIGATION HISTORY");
    EXPECT_EQ (sidebar.getNumRows(), 5);

    // The component the list hands back is deleted, whatever is returned.
    auto* existing = new juce::Component();
    // A SafePointer turns null when its component is deleted, which makes the deletion visible
    // without touching freed memory.
    juce::Component::SafePointer<juce::Component> watch (existing);
    std::unique_ptr<juce::Component> row0 (sidebar.refreshComponentForRow (0, true, existing));
    EXPECT_EQ (watch, nullptr);

    auto* newest = dynamic_cast<SvHistory::RowComponent*> (row0.get());
    ASSERT_NE (newest, nullptr);
    EXPECT_EQ (newest->item.name, "fifth");
    EXPECT_TRUE (newest->selected);
    bool clicks = true, childClicks = true;
    newest->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "the list handles the clicks";

    // With five visits, row r shows the visit added at index 4 - r: row 0 is "fifth" and row 4 is
    // "first".
    std::unique_ptr<juce::Component> row4 (sidebar.refreshComponentForRow (4, false, nullptr));
    EXPECT_EQ (dynamic_cast<SvHistory::RowComponent&> (*row4).item.name, "first");
    EXPECT_EQ (sidebar.refreshComponentForRow (5, false, nullptr), nullptr);
    EXPECT_EQ (sidebar.refreshComponentForRow (-1, false, nullptr), nullptr);
}

TEST_F (HistorySidebarTest, EachVisitSelectsTheNewestRowAndTellsTheListeners)
{
    SvHistory::HistorySidebar sidebar (services);
    RecordingListener listener;
    sidebar.addListener (&listener);

    // -1.0 stands for "no tempo" while nothing is selected.
    EXPECT_EQ (sidebar.getSelectedBpm(), -1.0);

    const auto kick = makeVisit ("Kick", 92.0), snare = makeVisit ("Snare", 140.0);
    history.add (kick);
    // No messages are pumped after add(), so the sidebar has to react within that call.
    EXPECT_EQ (sidebar.getListBox().getSelectedRow(), 0);
    EXPECT_EQ (sidebar.getSelectedItem(), kick);

    // Row 0 is selected already, yet it now shows another visit: it must still be announced.
    history.add (snare);
    EXPECT_EQ (sidebar.getListBox().getSelectedRow(), 0);
    EXPECT_EQ (sidebar.getSelectedItem(), snare);
    EXPECT_EQ (sidebar.getSelectedBpm(), 140.0);
    // Exactly one announcement per visit, both for a selection that is not empty.
    EXPECT_EQ (listener.changes, (std::vector<bool>{false, false}));

    // The history is no source of items to work on, nor searched for one.
    EXPECT_TRUE (sidebar.getSelectedItems (0).empty());
    EXPECT_FALSE (sidebar.selectItem (kick.uuid, 0));

    // A row out of range keeps the selected item but reports an empty selection.
    sidebar.selectedRowsChanged (7);
    EXPECT_EQ (listener.changes.back(), true);
    EXPECT_EQ (sidebar.getSelectedItem(), snare);

    sidebar.removeListener (&listener);
}

TEST_F (HistorySidebarTest, ClickingActivatesOnlyARealItem)
{
    SvHistory::HistorySidebar sidebar (services);
    RecordingListener listener;
    sidebar.addListener (&listener);
    const auto click = makeClick (sidebar);

    // Nothing selected yet: the null item is never activated.
    sidebar.listBoxItemClicked (0, click);
    EXPECT_TRUE (listener.activated.empty());

    // A visit of a record without uuid (a damaged record) is selected but not activated.
    history.add (CloudItemLite());
    sidebar.listBoxItemClicked (0, click);
    EXPECT_TRUE (listener.activated.empty());
    // An item without uuid counts as an empty selection, although its row is selected.
    EXPECT_EQ (listener.changes.back(), true);

    const auto pad = makeVisit ("Pad");
    history.add (pad);
    sidebar.listBoxItemClicked (0, click);
    // A size of one also proves that the two earlier clicks activated nothing. ASSERT is needed
    // because the next lines read element 0.
    ASSERT_EQ (listener.activated.size(), 1u);
    EXPECT_EQ (listener.activated[0], ItemReference::fromLite (pad));
    EXPECT_EQ (listener.activatedListSizes[0], 0u);

    sidebar.removeListener (&listener);
}

//==============================================================================
TEST (HistoryRowDateTest, TodayShowsTheTimeOfDayAndOtherDaysTheDate)
{
    // juce::Time counts months from 0, so 11 is December. Passing a fixed time keeps the results
    // independent of the clock.
    const juce::Time now (2026, 11, 16, 15, 4, 5); // 16 Dec 2026, 3:04:05 pm, local time

    const struct
    {
        // The calendar day decides, not the elapsed time: 15 Dec 23:59:59 lies only 15 h 4 min 6 s
        // before now, yet it shows its date.
        juce::Time visit;
        const char* expected;
    } cases[] = {
        {juce::Time (2026, 11, 16, 15, 4, 5), "3:04:05pm"},
        {juce::Time (2026, 11, 16, 0, 0, 1), "12:00:01am"},
        {juce::Time (2026, 11, 15, 23, 59, 59), "15 Dec"},
        {juce::Time (2026, 11, 5, 9, 0, 0), "05 Dec"},
        {juce::Time (2025, 11, 16, 15, 4, 5), "16 Dec"}, // the same day a year earlier
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (SvHistory::RowComponent::getDateText (c.visit.toMilliseconds(), now), c.expected);
    }
}

//==============================================================================
TEST_F (HistorySidebarTest, TheScrollBarStyleIsAppliedAtCreationAndOnEachChange)
{
    // Set before the sidebar exists, so the first thickness check covers what the constructor
    // reads.
    options.setValue (SettingsKeys::scrollbar_style, 0);
    SvHistory::HistorySidebar sidebar (services);
    auto& viewport = *sidebar.getListBox().getViewport();
    EXPECT_EQ (viewport.getScrollBarThickness(), SvScrollbarStyle::getThickness (0));

    const struct
    {
        // Numbers and numeric strings both count; 7, "wide", -1 and an empty var leave the style
        // as it was.
        juce::var value;
        int expectedStyle; // -1: unchanged
    } cases[] = {
        {1, 1}, {"2", 2}, {7, -1}, {"0", 0}, {"wide", -1}, {-1, -1}, {juce::var(), -1},
    };

    // Carried from case to case: after "2" the rejected 7 must keep the thickness of style 2, and
    // after "0" the later rejected values must keep that of style 0.
    auto expected = SvScrollbarStyle::getThickness (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());

        if (c.expectedStyle >= 0)
            expected = SvScrollbarStyle::getThickness (c.expectedStyle);

        options.setValue (SettingsKeys::scrollbar_style, c.value);
        EXPECT_TRUE (
            svtest::pumpMessagesUntil ([&] { return viewport.getScrollBarThickness() == expected; }));
        // For an unchanged style the wait above ends at once, so pump a little longer to catch a
        // late, unwanted change before checking again.
        svtest::pumpMessagesFor (20);
        EXPECT_EQ (viewport.getScrollBarThickness(), expected);
    }
}

TEST_F (HistorySidebarTest, TakingTheFocusMakesTheBrowserFollowTheHistory)
{
    history.add (makeVisit ("Bass"));

    // Keyboard focus goes only to a component that is showing, so the sidebar needs a visible
    // parent on the desktop.
    juce::Component window;
    window.setBounds (0, 0, 300, 300);
    SvHistory::HistorySidebar sidebar (services);
    sidebar.setBounds (0, 0, 300, 300);
    window.addAndMakeVisible (sidebar);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window.isShowing(); }));

    EXPECT_EQ (selectionManager.getSelectionProvider(), nullptr);
    sidebar.getListBox().grabKeyboardFocus();
    // Pumped because the focus change may arrive as a later message.
    EXPECT_TRUE (
        svtest::pumpMessagesUntil ([&] { return selectionManager.getSelectionProvider() == &sidebar; }));

    window.removeFromDesktop();
}

TEST_F (HistorySidebarTest, TheSidebarOnADisplayShowsItsRows)
{
    const auto now = juce::Time::getCurrentTime();
    // Oldest first, as the helper expects, so "Today Kick 01" ends up in row 0.
    restoreVisits ({{"Older Break 92", now - juce::RelativeTime::days (3)},
                    {"Yesterday Pad", now - juce::RelativeTime::days (1)},
                    {"Today Kick 01", now}});

    SvHistory::HistorySidebar sidebar (services);
    sidebar.setSize (320, 200);
    sidebar.historyChanged(); // as after a visit: the newest row selected
    // Read from the list so that the bands below follow a changed row height.
    const auto rowHeight = sidebar.getListBox().getRowHeight();

    const auto snapshot = svtest::snapshotOnDesktop (sidebar, "history_sidebar.png");
    ASSERT_TRUE (snapshot.isValid());

    auto isColour = [] (juce::Colour wanted)
    { return [wanted] (juce::Colour c) { return c.withAlpha (1.0f) == wanted.withAlpha (1.0f); }; };

    // Row r is taken as the strip starting at y = r * rowHeight, which holds while the list begins
    // at the top of the snapshot and is not scrolled.
    const auto rowBand = [&] (int row) {
        return snapshot.getClippedImage ({0, row * rowHeight, snapshot.getWidth(), rowHeight});
    };

    // Row 0 (the newest) selected, the two older ones not, nothing painted as a row below them.
    EXPECT_GT (imagecheck::countPixels (rowBand (0), isColour (SvColours::propertiesSelectedRowBg)),
               snapshot.getWidth() * rowHeight / 2);

    // More than half of each strip must have the plain background, which leaves room for text and
    // other drawing over it.
    for (int row : {1, 2})
    {
        SCOPED_TRACE (row);
        EXPECT_GT (imagecheck::countPixels (rowBand (row), isColour (SvColours::propertiesBg)),
                   snapshot.getWidth() * rowHeight / 2);

        // Text in both columns: the date in the first 66 pixels, the name after them.
        const auto band = rowBand (row);
        // Counts dark pixels in a vertical slice of the row; x is relative to the strip's left
        // edge.
        const auto inkIn = [&] (int x, int w)
        {
            return imagecheck::countPixels (band.getClippedImage ({x, 0, w, rowHeight}),
                                            [] (juce::Colour c) { return c.getBrightness() < 0.6f; });
        };

        // The slices cover x 3 to 62 for the date and 66 to 265 for the name, so text in one
        // column cannot make up for a missing one.
        EXPECT_GT (inkIn (3, 60), 10) << "no date drawn";
        EXPECT_GT (inkIn (66, 200), 20) << "no name drawn";
    }

    // Three visits fill strips 0 to 2. Strip 4 lies clear of them, and it must fall within the 200
    // pixel height for this check to mean anything.
    EXPECT_EQ (imagecheck::countPixels (rowBand (4), isColour (SvColours::propertiesBg)), 0);
}

} // namespace historysidebartest

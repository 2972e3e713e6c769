/*
 * Drives a row of tabs with contents below it through layout, overflow menu, clicks and selection
 * from code, and checks what an observer would see. A recording subclass turns the notifications
 * into text such as "open, current 2", so one comparison covers both their kind and their order. A
 * fixture supplies buttons of fixed width, owns the contents, and reads the row and the shown
 * content back from the components. Simulated clicks need the message loop to run, and events left
 * from the preparation must be taken first, or they would show up in the next comparison.
 */
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_tabbed_component.h>

#include "image_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using R = juce::Rectangle<int>;

/** Records the notifications in the order they arrive, as "open", "closed", "current 2" and
    "other <name>".
*/
class RecordingTabs : public SvTabbedComponent
{
public:
    // Grows until takeEvents empties it, so a test that skips that call compares the earlier
    // events too.
    juce::StringArray events;

    /** The events so far, joined by ", ", and forgotten. */
    juce::String takeEvents()
    {
        auto taken = events.joinIntoString (", ");
        events.clear();
        return taken;
    }

protected:
    void otherButtonClicked (juce::Button* button) override { events.add ("other " + button->getName()); }
    void tabOpenChanged (bool isOpen) override { events.add (isOpen ? "open" : "closed"); }
    void currentTabChanged (int index) override { events.add ("current " + juce::String (index)); }
};

// A missing property also reads as false here, so a test that needs the property to exist has to
// check contains as well.
bool isMarkedActive (juce::Button* button)
{
    return (bool)button->getProperties()["button_for_active_tab"];
}

/** Clicks a button as the mouse does (through the message loop), and waits for the click. */
void clickLikeUser (juce::Button& button)
{
    // Lives on the stack while the button keeps a plain pointer to it, so it must be removed from
    // the button before this function returns.
    struct ClickWatch : juce::Button::Listener
    {
        bool clicked = false;
        void buttonClicked (juce::Button*) override { clicked = true; }
    } watch;

    button.addListener (&watch);
    // This posts a message and returns, so nothing has been clicked until the loop below has run.
    button.triggerClick();
    svtest::pumpMessagesUntil ([&] { return watch.clicked; });
    button.removeListener (&watch);
    // Comes after removeListener because a failed ASSERT returns at once and would leave the
    // button pointing at a dead listener.
    ASSERT_TRUE (watch.clicked);
}

/** Tabs with caller-made buttons of fixed widths, so the layout does not depend on the font. */
struct FixedTabs
{
    // The row height of 30 and the more button's width of 40 are the figures behind the expected
    // bounds in the tests: a row laid out at 240 with a more button has 240 - 40 = 200 left for
    // tabs.
    explicit FixedTabs (std::vector<std::pair<juce::String, int>> namesAndWidths)
    {
        tabs.setTabHeight (30);
        tabs.setMoreButtonWidth (40);

        for (auto& [name, width] : namesAndWidths)
        {
            // The fixture owns the content and the tabs get a plain pointer, which lets a test
            // delete a content while its tab remains.
            contents.push_back (std::make_unique<juce::Component> (name + " content"));
            tabs.addTab (name, std::make_unique<juce::ToggleButton>(), width, contents.back().get());
        }
    }

    /** Lays the row out at this width, with the content area below. */
    void layOut (int width, int height = 200)
    {
        // This width decides whether the tabs fit, while the bounds decide where they are placed.
        // They agree here, but a test may set them apart.
        tabs.setComponentWidth (width);
        tabs.setBounds (0, 0, width, height);
        tabs.resized(); // also when the size did not change
    }

    // The index must be that of an existing tab, as the pointer is dereferenced unchecked.
    juce::Button& button (int index) { return *tabs.getTabButton (index); }

    /** The names of the tabs shown in the row, from left to right. */
    juce::StringArray rowOrder()
    {
        // Worked out from visibility and x position rather than from the tab list, because the
        // current tab can stand ahead of tabs with a lower index.
        juce::Array<juce::Button*> shown;

        for (int i = 0; i < tabs.getNumTabs(); ++i)
            if (tabs.getTabButton (i)->isVisible())
                shown.add (tabs.getTabButton (i));

        std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });

        juce::StringArray names;

        for (auto* b : shown)
            names.add (b->getName());

        return names;
    }

    // Keeps the order of the overflow list, which is also the order of the menu's items.
    juce::StringArray overflowNames()
    {
        juce::StringArray names;

        for (auto* b : tabs.getOverflowTabs())
            names.add (b->getName());

        return names;
    }

    // Returns -1 when nothing is shown, and reports a failure if two contents are visible at once.
    // Every content must still exist, so this cannot be called after a test has deleted one.
    int visibleContent()
    {
        int found = -1;

        for (int i = 0; i < (int)contents.size(); ++i)
            if (contents[(size_t)i]->isVisible())
            {
                EXPECT_EQ (found, -1) << "more than one content shown";
                found = i;
            }

        return found;
    }

    // Declared before the tabs, so the tabs are destroyed first, while the contents they refer to
    // are still alive.
    std::vector<std::unique_ptr<juce::Component>> contents;
    RecordingTabs tabs;
};

// Writes each item as its ID and text, such as "1 A | 2 B", so the numbering is checked along with
// the order. An empty menu gives an empty string.
juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        lines.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);

    return lines.joinIntoString (" | ");
}
} // namespace

//==============================================================================
TEST (TabbedComponentTabWidth, IsTheUpperCaseBoldTextWidthRoundedUpPlusAThirdOfTheRowPlus40)
{
    // The text widths depend on the fonts of the machine, so the expected figures are measured
    // here with the same kind of font instead of being written down.
    juce::Font bold;
    bold.setTypefaceStyle ("Bold");
    juce::Font plain;

    const struct
    {
        const char* name;
        // The third is an integer division: a height of 29 adds 9, and a height of 2 adds nothing,
        // which leaves the text width plus 40.
        int rowHeight;
    } cases[] = {{"drums", 30}, {"Drums", 29}, {"DRUMS", 32}, {"Instruments", 24}, {"", 30}, {"fx", 2}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (c.rowHeight));
        const auto upper = juce::String (c.name).toUpperCase();
        const int expected = (int)std::ceil (bold.getStringWidthFloat (upper)) + c.rowHeight / 3 + 40;
        EXPECT_EQ (SvTabbedComponent::getTabWidth (c.name, c.rowHeight), expected);
    }

    // Case and weight both count: the lower-case plain width is a different, smaller figure.
    EXPECT_EQ (SvTabbedComponent::getTabWidth ("genres", 30), SvTabbedComponent::getTabWidth ("GENRES", 30));
    EXPECT_GT (SvTabbedComponent::getTabWidth ("genres", 30),
               (int)std::ceil (plain.getStringWidthFloat ("genres")) + 10 + 40);
    EXPECT_EQ (SvTabbedComponent::getTabWidth ("", 29), 49) << "29 / 3 is 9";
}

TEST (TabbedComponent, AddTabMakesANamedFocuslessToggleButtonOfTheTabWidth)
{
    // Declared before the tabs so that it outlives the buttons that use it.
    juce::LookAndFeel_V4 tabLook;
    RecordingTabs tabs;
    tabs.setTabHeight (27);
    tabs.setTabButtonLookAndFeel (&tabLook);

    juce::Component content;
    // A new component starts hidden, so it is shown first; otherwise the check below could not
    // tell whether addTab had hidden it.
    content.setVisible (true);
    tabs.addTab ("Genres", &content);
    tabs.addTab ("Formats", nullptr);

    ASSERT_EQ (tabs.getNumTabs(), 2);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ("Genres", "Formats"));

    auto* button = tabs.getTabButton (0);
    ASSERT_NE (dynamic_cast<juce::ToggleButton*> (button), nullptr);
    EXPECT_EQ (button->getName(), "Genres");
    EXPECT_EQ (button->getButtonText(), "Genres");
    EXPECT_TRUE (button->getClickingTogglesState());
    EXPECT_FALSE (button->getWantsKeyboardFocus());
    EXPECT_TRUE (button->getProperties().contains ("button_for_active_tab"));
    EXPECT_FALSE (isMarkedActive (button));
    EXPECT_EQ (&button->getLookAndFeel(), &tabLook);
    EXPECT_EQ (button->getWidth(), SvTabbedComponent::getTabWidth ("Genres", 27));
    EXPECT_EQ (button->getHeight(), 27);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getParentComponent(), &tabs);

    EXPECT_EQ (content.getParentComponent(), &tabs);
    EXPECT_TRUE (content.isVisible()) << "the tab logic decides, not addTab";
    EXPECT_EQ (tabs.getTabContent (0), &content);
    EXPECT_EQ (tabs.getTabContent (1), nullptr);
    EXPECT_EQ (tabs.indexOfTab (tabs.getTabButton (1)), 1);
    // -1 is the answer for a button that is not a tab, even one that belongs to the component.
    EXPECT_EQ (tabs.indexOfTab (&tabs.getMoreButton()), -1);
    EXPECT_TRUE (tabs.takeEvents().isEmpty());

    // A caller-made button is set up the same way, with the width given.
    tabs.addTab ("Keys", std::make_unique<juce::TextButton> ("whatever"), 77, nullptr);
    auto* keys = tabs.getTabButton (2);
    // The caller's text "whatever" is replaced. The text matters beyond its looks, because a click
    // finds its tab by the button's text.
    EXPECT_EQ (keys->getName(), "Keys");
    EXPECT_EQ (keys->getButtonText(), "Keys");
    EXPECT_TRUE (keys->getClickingTogglesState());
    EXPECT_FALSE (keys->getWantsKeyboardFocus());
    EXPECT_FALSE (isMarkedActive (keys));
    EXPECT_EQ (keys->getBounds().getWidth(), 77);

    tabs.addTab ("None", nullptr, 50, nullptr);
    EXPECT_EQ (tabs.getNumTabs(), 3) << "a null button adds no tab";
}

TEST (TabbedComponent, PaintsTheToolbarBackground)
{
    RecordingTabs tabs;
    tabs.setSize (60, 20);
    auto image = imagecheck::makeClearImage (60, 20);
    {
        // The inner scope ends the graphics context before the pixels are read, since a context
        // may finish its drawing only when it is destroyed.
        juce::Graphics g (image);
        tabs.paint (g);
    }
    // Opposite corners are read, (59, 19) being the last pixel of a 60 x 20 image, to show that
    // the fill covers the whole area.
    EXPECT_EQ (image.getPixelAt (0, 0), SvColours::mainToolbarBg);
    EXPECT_EQ (image.getPixelAt (59, 19), SvColours::mainToolbarBg);
}

//==============================================================================
TEST (TabbedComponentLayout, FitModeComparesTheWidthWithThePresentAndTheIdealWidths)
{
    // "Wide" is laid out wider than its name needs, so the present widths add up to more than
    // the ideal ones and there is room for mode 1 between them.
    const int ideal =
        SvTabbedComponent::getTabWidth ("Wide", 30) + SvTabbedComponent::getTabWidth ("Narrow", 30);
    const int present = ideal + 50;

    // The cases sit on both sides of each limit. Exactly the present width is still mode 0 and one
    // pixel less is mode 1; exactly the ideal width is still mode 1 and one pixel less is mode 2.
    const struct
    {
        int width, mode;
    } cases[] = {
        {present + 100, 0}, {present, 0}, {present - 1, 1}, {ideal, 1}, {ideal - 1, 2}, {20, 2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        RecordingTabs tabs;
        tabs.setTabHeight (30);
        tabs.addTab ("Wide", std::make_unique<juce::ToggleButton>(),
                     SvTabbedComponent::getTabWidth ("Wide", 30) + 50, nullptr);
        tabs.addTab ("Narrow", nullptr);
        tabs.setComponentWidth (c.width);
        tabs.setBounds (0, 0, c.width, 100);
        tabs.resized();

        EXPECT_EQ (tabs.getFitMode(), c.mode);
        // Both modes other than 0 show the more button, so it appears as soon as the present
        // widths do not fit, even if the ideal ones would.
        EXPECT_EQ (tabs.getMoreButton().isVisible(), c.mode != 0);
    }
}

TEST (TabbedComponentLayout, WithRoomTheTabsStandSideBySideAndTheContentsFillTheRest)
{
    FixedTabs f ({{"Genres", 100}, {"Instruments", 120}, {"Formats", 80}});
    f.layOut (400, 250);

    EXPECT_EQ (f.tabs.getFitMode(), 0);
    EXPECT_FALSE (f.tabs.getMoreButton().isVisible());
    EXPECT_TRUE (f.tabs.getOverflowTabs().isEmpty());
    // Each tab starts where the one before it ends: 0, then 100, then 100 + 120 = 220. The
    // contents below get 250 - 30 = 220 in height.
    EXPECT_EQ (f.button (0).getBounds(), R (0, 0, 100, 30));
    EXPECT_EQ (f.button (1).getBounds(), R (100, 0, 120, 30));
    EXPECT_EQ (f.button (2).getBounds(), R (220, 0, 80, 30));

    for (auto& content : f.contents)
        EXPECT_EQ (content->getBounds(), R (0, 30, 400, 220)) << "shown or not";

    // Collapsed lower than the tab height, the row takes all there is and the contents nothing.
    f.tabs.setBounds (0, 0, 400, 20);
    EXPECT_EQ (f.button (1).getBounds(), R (100, 0, 120, 20));
    EXPECT_EQ (f.contents[0]->getBounds(), R (0, 20, 400, 0));

    // componentWidth covers the tabs but the component is narrower: the last tab is cut to the
    // room left rather than running past the edge.
    f.tabs.setBounds (0, 0, 250, 30);
    EXPECT_EQ (f.tabs.getFitMode(), 0);
    EXPECT_EQ (f.button (1).getBounds(), R (100, 0, 120, 30));
    // The tabs need 100 + 120 + 80 = 300, which the component width of 400 still covers, so the
    // mode stays 0. The last tab starts at 220 and gets 250 - 220 = 30 instead of its 80.
    EXPECT_EQ (f.button (2).getBounds(), R (220, 0, 30, 30));
}

TEST (TabbedComponentLayout, TabsThatDoNotFitGoBehindTheMoreButton)
{
    const struct
    {
        int width;
        const char* row;
        const char* overflow;
    } cases[] = {
        // room 260 after the more button: A, B fit, C does not, the narrow D still does
        {300, "A B D", "C"},
        // room 200: B would fill the room exactly, which is not enough
        {240, "A D", "B C"},
        {170, "A", "B C D"}, // room 130: D (30) after A (100) would fill it exactly
        {171, "A D", "B C"},
        {60, "", "A B C D"},
    };

    // A tab joins the row only if it is narrower than the room left, and the search goes on past
    // one that is not. At 300 the room is 260: A leaves 160, B leaves 60, C is too wide, and D
    // still goes in. At 171 the room is 131, so A leaves 31 and D, at 30, just fits.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}, {"D", 30}});
        f.layOut (c.width);

        EXPECT_NE (f.tabs.getFitMode(), 0);
        EXPECT_EQ (f.rowOrder().joinIntoString (" "), c.row);
        EXPECT_EQ (f.overflowNames().joinIntoString (" "), c.overflow);

        auto& more = f.tabs.getMoreButton();
        EXPECT_TRUE (more.isVisible());
        // The more button stands at the right edge: at a width of 300 it covers 260 to 300. The
        // jmin would matter for a width below 40, which none of these cases has.
        EXPECT_EQ (more.getBounds(), R (c.width - juce::jmin (40, c.width), 0, juce::jmin (40, c.width), 30));

        for (auto* hidden : f.tabs.getOverflowTabs())
            EXPECT_FALSE (hidden->isVisible());

        // Walks the row from the left to show that the tabs touch: a tab that was skipped leaves
        // no gap behind.
        int x = 0;

        for (auto& name : f.rowOrder())
        {
            auto& b = f.button (f.tabs.getTabNames().indexOf (name));
            EXPECT_EQ (b.getX(), x) << name;
            x += b.getWidth();
        }
    }

    // Given room again, every tab is back and the list is empty.
    FixedTabs f ({{"A", 100}, {"B", 100}});
    // 150 - 40 leaves a room of 110; A takes 100 of it, and B does not fit in the remaining 10.
    f.layOut (150);
    EXPECT_EQ (f.overflowNames().joinIntoString (" "), "B");
    f.layOut (500);
    EXPECT_TRUE (f.tabs.getOverflowTabs().isEmpty());
    EXPECT_EQ (f.rowOrder().joinIntoString (" "), "A B");
    EXPECT_FALSE (f.tabs.getMoreButton().isVisible());
}

TEST (TabbedComponentLayout, TheMoreMenuListsTheOverflowUpperCasedInRowOrder)
{
    FixedTabs f ({{"Genres", 100}, {"Instruments", 150}, {"Formats", 120}, {"Key & Tempo", 110}});
    f.layOut (200);

    // The room is 200 - 40 = 160. Genres leaves 60, and the other three need 150, 120 and 110.
    EXPECT_EQ (f.overflowNames().joinIntoString ("|"), "Instruments|Formats|Key & Tempo");
    EXPECT_EQ (describeMenu (f.tabs.getOverflowMenu()), "1 INSTRUMENTS | 2 FORMATS | 3 KEY & TEMPO");
    EXPECT_EQ (f.button (1).getButtonText(), "Instruments") << "upper case only in the menu";

    f.layOut (1000);
    EXPECT_EQ (describeMenu (f.tabs.getOverflowMenu()), "");
}

TEST (TabbedComponentLayout, TheCurrentTabIsAlwaysInTheRow)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}, {"D", 30}});
    f.tabs.setCurrentTab (2, true);
    f.layOut (240); // room 200: without C first, the row would be "A D"

    // C is placed first and leaves 200 - 100 = 100. A and B would fill that exactly, which is not
    // enough, so D is the next to fit.
    EXPECT_EQ (f.rowOrder().joinIntoString (" "), "C D");
    EXPECT_EQ (f.button (2).getBounds(), R (0, 0, 100, 30));
    EXPECT_EQ (f.overflowNames().joinIntoString (" "), "A B");

    // Even when it is wider than the room, at its own width.
    f.layOut (100);
    // The room is 100 - 40 = 60, less than the 100 that C needs. C keeps its full width all the
    // same, and nothing is left for the others.
    EXPECT_EQ (f.rowOrder().joinIntoString (" "), "C");
    EXPECT_EQ (f.button (2).getBounds(), R (0, 0, 100, 30));
    EXPECT_EQ (f.overflowNames().joinIntoString (" "), "A B D");
}

//==============================================================================
TEST (TabbedComponentOverflow, ChoosingATabMakesItCurrentOpenAndFirstInTheRow)
{
    for (const bool expanded : {false, true})
    {
        SCOPED_TRACE (expanded ? "expanded" : "collapsed");
        FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}, {"D", 30}});
        f.tabs.setExpandedHeight (200);
        f.layOut (240);
        f.tabs.setExpanded (expanded);
        // Gives both runs the same size, since the expanded state alone would change the height.
        // The runs then differ in that state and not in their layout.
        f.tabs.setBounds (0, 0, 240, 200);
        ASSERT_EQ (f.overflowNames().joinIntoString (" "), "B C");
        f.tabs.takeEvents();

        // The IDs count from 1 within the overflow list "B C", so 2 means C, whose tab index
        // happens to be 2 as well.
        f.tabs.overflowItemChosen (2); // C

        EXPECT_EQ (f.tabs.takeEvents(), "open, current 2");
        EXPECT_EQ (f.tabs.getCurrentTab(), 2);
        EXPECT_TRUE (f.tabs.isTabOpen());
        EXPECT_EQ (f.visibleContent(), 2);
        EXPECT_TRUE (isMarkedActive (&f.button (2)));
        EXPECT_EQ (f.rowOrder().joinIntoString (" "), "C D");
        EXPECT_EQ (f.button (2).getX(), 0);
        // The list has been rebuilt and the numbering has started again: ID 2 meant C before the
        // choice and means B now. An ID is therefore good only for the overflow list it was made
        // from.
        EXPECT_EQ (describeMenu (f.tabs.getOverflowMenu()), "1 A | 2 B");
    }
}

TEST (TabbedComponentOverflow, AChoiceOpensTheTabWhateverItsToggleStateWas)
{
    // Opening A and then B leaves A's toggle on (each click flips it); choosing A from the menu
    // must still open it.
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    f.layOut (500);
    clickLikeUser (f.button (0));
    clickLikeUser (f.button (1));
    ASSERT_TRUE (f.button (0).getToggleState());
    f.layOut (150);
    // B is current and takes 100 of the room of 110, which puts A behind the more button with its
    // toggle still on.
    ASSERT_EQ (f.overflowNames().joinIntoString (" "), "A C");
    f.tabs.takeEvents();

    // A plain click would flip A's toggle from on to off, which stands for closing. The events
    // below show that the choice opened the tab instead.
    f.tabs.overflowItemChosen (1);
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 0");
    EXPECT_EQ (f.visibleContent(), 0);
    EXPECT_EQ (f.rowOrder().joinIntoString (" "), "A");
}

TEST (TabbedComponentOverflow, DismissalsAndStaleIdsDoNothing)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    f.layOut (150);
    f.tabs.takeEvents();

    // The overflow list is "B C", so 1 and 2 are the valid IDs and 3 is the first one past the
    // end. JUCE reports 0 when a menu is dismissed without a choice.
    for (const int id : {0, -1, 3, 99})
    {
        SCOPED_TRACE (id);
        f.tabs.overflowItemChosen (id);
        EXPECT_TRUE (f.tabs.takeEvents().isEmpty());
        EXPECT_EQ (f.tabs.getCurrentTab(), -1);
        EXPECT_EQ (f.visibleContent(), -1);
    }
}

TEST (TabbedComponentOverflow, TheMoreButtonOpensTheMenuAsynchronously)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    // Gives the component a window of its own, so the menu can be placed against a button that is
    // really on the screen.
    f.tabs.addToDesktop (0);
    f.tabs.setVisible (true);
    f.layOut (150);
    // Switched on beforehand so that the check after the click can show that the click switches it
    // off.
    f.tabs.getMoreButton().setToggleState (true, juce::dontSendNotification);
    f.tabs.takeEvents();

    // Called directly rather than through the message loop. It returns while the menu is still
    // open, which is what lets the test dismiss the menu afterwards.
    f.tabs.buttonClicked (&f.tabs.getMoreButton());
    EXPECT_FALSE (f.tabs.getMoreButton().getToggleState());
    EXPECT_TRUE (f.tabs.takeEvents().isEmpty()) << "the more button is not a tab";

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    // The menu's answer arrives as a message, so checking the events before this would prove
    // nothing.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (f.tabs.takeEvents().isEmpty()) << "dismissing chooses nothing";
    EXPECT_EQ (f.tabs.getCurrentTab(), -1);

    // The component goes while its menu is open: the late answer finds nobody to call.
    auto doomed =
        std::make_unique<FixedTabs> (std::vector<std::pair<juce::String, int>>{{"A", 100}, {"B", 100}});
    doomed->tabs.addToDesktop (0);
    doomed->tabs.setVisible (true);
    doomed->layOut (150);
    doomed->tabs.buttonClicked (&doomed->tabs.getMoreButton());
    // Destroys the tabs between the opening of the menu and its answer. Nothing is compared after
    // this: the point is that delivering the answer must not touch the deleted component.
    doomed.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    svtest::deliverPendingMessages();
}

//==============================================================================
TEST (TabbedComponentClicks, OpeningSwitchingAndClosingTabs)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    f.layOut (400);

    clickLikeUser (f.button (1));
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 1");
    EXPECT_EQ (f.visibleContent(), 1);
    EXPECT_TRUE (isMarkedActive (&f.button (1)));
    EXPECT_TRUE (f.tabs.isTabOpen());

    clickLikeUser (f.button (2));
    // A switch reports one "open" and no "closed" for the tab left behind, so an observer cannot
    // count on the two coming in pairs.
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 2");
    EXPECT_EQ (f.visibleContent(), 2);
    EXPECT_FALSE (isMarkedActive (&f.button (1)));
    EXPECT_TRUE (isMarkedActive (&f.button (2)));

    // The open tab clicked again closes, and still reports itself as current afterwards.
    clickLikeUser (f.button (2));
    // The open state is reported before the current tab, on closing as on opening.
    EXPECT_EQ (f.tabs.takeEvents(), "closed, current 2");
    EXPECT_EQ (f.visibleContent(), -1);
    EXPECT_FALSE (isMarkedActive (&f.button (2)));
    EXPECT_FALSE (f.tabs.isTabOpen());
    EXPECT_EQ (f.tabs.getCurrentTab(), 2);

    // A closed current tab clicked again opens.
    clickLikeUser (f.button (2));
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 2");
    EXPECT_EQ (f.visibleContent(), 2);
}

TEST (TabbedComponentClicks, OtherButtonsListeningHereArePassedOn)
{
    FixedTabs f ({{"A", 100}});
    juce::TextButton sort ("sort");
    sort.addListener (&f.tabs);

    clickLikeUser (sort);
    EXPECT_EQ (f.tabs.takeEvents(), "other sort");
    EXPECT_EQ (f.tabs.getCurrentTab(), -1);
    sort.removeListener (&f.tabs);
}

TEST (TabbedComponentClicks, AButtonWhoseTextIsNoTabNameClosesTheContentAreaAndSelectsNothing)
{
    FixedTabs f ({{"A", 100}, {"B", 100}});
    f.layOut (400);
    clickLikeUser (f.button (0));
    f.tabs.takeEvents();

    // Changes the text but not the component's name. The click looks for the text among the tab
    // names and finds none.
    f.button (1).setButtonText ("Renamed");
    clickLikeUser (f.button (1));
    EXPECT_EQ (f.tabs.takeEvents(), "closed");
    EXPECT_EQ (f.visibleContent(), -1);
    EXPECT_FALSE (isMarkedActive (&f.button (0)));
    EXPECT_FALSE (isMarkedActive (&f.button (1)));
    EXPECT_FALSE (f.tabs.isTabOpen());
    // There is no "current" event, and A stays the current tab although its content has been
    // closed.
    EXPECT_EQ (f.tabs.getCurrentTab(), 0);

    // Already closed: nothing to tell.
    clickLikeUser (f.button (1));
    EXPECT_TRUE (f.tabs.takeEvents().isEmpty());
}

TEST (TabbedComponentClicks, MissingOrDeletedContentsAreSkipped)
{
    FixedTabs f ({{"A", 100}, {"B", 100}});
    f.tabs.addTab ("Empty", std::make_unique<juce::ToggleButton>(), 100, nullptr);
    f.layOut (400);

    clickLikeUser (f.button (2));
    // A tab without content still opens, is marked active and is reported; there is just nothing
    // to show.
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 2");
    EXPECT_EQ (f.visibleContent(), -1);
    EXPECT_TRUE (isMarkedActive (&f.button (2)));

    // Deletes a content behind the tabs' back. Its tab stays, and getTabContent gives null from
    // now on instead of a dangling pointer.
    f.contents[0].reset();
    EXPECT_EQ (f.tabs.getTabContent (0), nullptr);
    clickLikeUser (f.button (0));
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 0");
    EXPECT_TRUE (isMarkedActive (&f.button (0)));

    // Layout, reopening and closing are all run with one content deleted and another that was null
    // from the start; getting through them is the check.
    f.layOut (300);
    f.tabs.reopenCurrentTab();
    f.tabs.closeTabs();
    clickLikeUser (f.button (1));
    // Asked of B's content directly, because visibleContent would dereference the deleted first
    // one.
    EXPECT_TRUE (f.contents[1]->isVisible());
}

//==============================================================================
TEST (TabbedComponentSelection, SetCurrentTabWithoutNotifyLeavesTheContentClosed)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    f.layOut (400);
    clickLikeUser (f.button (0));
    f.tabs.takeEvents();

    // False does not mean silence: the observer still hears "closed" and "current 2". It means
    // that the new tab's content is not opened.
    f.tabs.setCurrentTab (2, false);
    EXPECT_EQ (f.tabs.takeEvents(), "closed, current 2");
    EXPECT_EQ (f.visibleContent(), -1);
    EXPECT_FALSE (f.tabs.isTabOpen());
    // The toggle is on although nothing is open, so the toggle state does not tell whether a
    // content is shown; isTabOpen does.
    EXPECT_TRUE (f.button (2).getToggleState());
    EXPECT_EQ (f.tabs.getCurrentTab(), 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (isMarkedActive (&f.button (i)));

    // Reopening shows the tab just made current, not the one open before.
    f.tabs.reopenCurrentTab();
    // No "current" event comes with this one, because the tab was already current and just its
    // content opens.
    EXPECT_EQ (f.tabs.takeEvents(), "open");
    EXPECT_EQ (f.visibleContent(), 2);
    EXPECT_TRUE (isMarkedActive (&f.button (2)));
    EXPECT_TRUE (f.tabs.isTabOpen());

    f.tabs.closeTabs();
    EXPECT_EQ (f.tabs.takeEvents(), "closed");
    EXPECT_EQ (f.visibleContent(), -1);
    EXPECT_FALSE (isMarkedActive (&f.button (2)));
}

TEST (TabbedComponentSelection, WithNotifyTheClickLogicRuns)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    f.layOut (400);

    f.tabs.selectTab ("B", true);
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 1");
    EXPECT_EQ (f.visibleContent(), 1);
    EXPECT_TRUE (isMarkedActive (&f.button (1)));

    // A was clicked open once and B then opened: A's toggle is still on, which must not stop it.
    clickLikeUser (f.button (0));
    clickLikeUser (f.button (1));
    f.tabs.takeEvents();
    ASSERT_TRUE (f.button (0).getToggleState());
    f.tabs.setCurrentTab (0, true);
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 0");
    EXPECT_EQ (f.visibleContent(), 0);

    // Selecting the open tab is a click on it: it closes.
    f.tabs.selectTab ("A", true);
    EXPECT_EQ (f.tabs.takeEvents(), "closed, current 0");
    EXPECT_EQ (f.visibleContent(), -1);
}

TEST (TabbedComponentSelection, UnknownNamesAndIndexesOutOfRangeDoNothing)
{
    FixedTabs f ({{"A", 100}, {"B", 100}});
    f.layOut (400);
    // Starts with B open, so that an unwanted change of the tab, the content or the marking would
    // be visible.
    f.tabs.selectTab ("B", true);
    f.tabs.takeEvents();

    for (const bool notify : {false, true})
    {
        SCOPED_TRACE (notify ? "notify" : "silent");

        // The valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside, and the
        // smallest int is the extreme.
        for (const int index : {-1, 2, 99, std::numeric_limits<int>::min()})
        {
            SCOPED_TRACE (index);
            f.tabs.setCurrentTab (index, notify);
        }

        f.tabs.selectTab ("Moods", notify);
        f.tabs.selectTab ({}, notify);

        EXPECT_TRUE (f.tabs.takeEvents().isEmpty());
        EXPECT_EQ (f.tabs.getCurrentTab(), 1);
        EXPECT_TRUE (f.tabs.isTabOpen());
        EXPECT_EQ (f.visibleContent(), 1);
        EXPECT_FALSE (isMarkedActive (&f.button (0)));
    }

    // Without any tab even index 0 is out of range, with or without notifying.
    RecordingTabs empty;
    empty.setCurrentTab (0, true);
    empty.setCurrentTab (0, false);
    empty.reopenCurrentTab();
    EXPECT_EQ (empty.takeEvents(), "") << "no tabs, no current tab to reopen";
}

TEST (TabbedComponentSelection, ClearTabsForgetsEverythingWithoutNotifying)
{
    FixedTabs f ({{"A", 100}, {"B", 100}, {"C", 100}});
    // Leaves B and C in the overflow list, so clearTabs has something to remove there as well as
    // in the row.
    f.layOut (150);
    f.tabs.selectTab ("A", true);
    f.tabs.takeEvents();

    f.tabs.clearTabs();
    EXPECT_EQ (f.tabs.getNumTabs(), 0);
    EXPECT_TRUE (f.tabs.getTabNames().isEmpty());
    EXPECT_TRUE (f.tabs.getOverflowTabs().isEmpty());
    EXPECT_EQ (f.tabs.getCurrentTab(), -1);
    EXPECT_FALSE (f.tabs.isTabOpen());
    // The content is detached but not deleted; it still belongs to the fixture, and another of the
    // old contents is used again below.
    EXPECT_EQ (f.contents[0]->getParentComponent(), nullptr);
    EXPECT_TRUE (f.tabs.takeEvents().isEmpty());

    f.tabs.addTab ("D", std::make_unique<juce::ToggleButton>(), 100, f.contents[2].get());
    f.tabs.selectTab ("D", true);
    // The numbering starts again at 0 after clearing.
    EXPECT_EQ (f.tabs.takeEvents(), "open, current 0");
}

//==============================================================================
TEST (TabbedComponentExpansion, KeepsPositionAndWidthAndSwitchesTheHeight)
{
    FixedTabs f ({{"A", 100}});
    f.tabs.setComponentWidth (320);
    f.tabs.setExpandedHeight (260);
    // The bounds are 300 wide on purpose while the component width is 320: expanding takes the
    // width from the latter and keeps the position from the former.
    f.tabs.setBounds (15, 40, 300, 30);

    f.tabs.setExpanded (true);
    EXPECT_TRUE (f.tabs.isExpanded());
    EXPECT_EQ (f.tabs.getBounds(), R (15, 40, 320, 260));
    EXPECT_EQ (f.contents[0]->getBounds(), R (0, 30, 320, 230));

    f.tabs.setBounds (20, 50, 320, 200);
    // Were the state applied a second time, the height set by hand would go from 200 back to 260.
    f.tabs.setExpanded (true);
    EXPECT_EQ (f.tabs.getBounds(), R (20, 50, 320, 200)) << "unchanged state, nothing done";

    f.tabs.setExpanded (false);
    EXPECT_FALSE (f.tabs.isExpanded());
    // Collapsing goes down to the tab height of 30 and keeps the position the component has now,
    // (20, 50), not the one it had when it was expanded.
    EXPECT_EQ (f.tabs.getBounds(), R (20, 50, 320, 30));
    EXPECT_TRUE (f.tabs.takeEvents().isEmpty());
}

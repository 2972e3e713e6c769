// The zoom, effects and tools toolbars of the audition strip and the recent sessions menu,
// over a real audition player and its loop editor.

#include "audition_player_fixture.h"

#include <auditionplayer/sv_audition_toolbar_frame.h>
#include <auditionplayer/sv_effects_toolbar.h>
#include <auditionplayer/sv_recent_sessions_menu.h>
#include <auditionplayer/sv_tools_menu.h>
#include <auditionplayer/sv_zoom_toolbar.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <editor/effect_factory.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs the audition strip's small toolbars against a real player and loop editor, so a dial turn
// or a button press goes through the same editor, command manager and message bus as in use. SetUp
// builds the player, borrows its toolbar as the strip and makes the loop editor the first command
// target, which is how a tool button's command reaches the editor. Results that arrive later on
// the message thread are awaited by pumping messages before they are checked. Tests of pure
// layout, text and zoom-centre functions need none of this and use plain TEST.
class SmallToolbarsTest : public auditionplayertest::AuditionPlayerFixture
{
protected:
    void SetUp() override
    {
        MixSessionFixture::SetUp();
        session.reset(); // the player makes its own
        auto context = makePlayerContext();
        context.commandManager = &harness.commandManager;
        player = std::make_unique<AuditionPlayer> (context, harness.stack);
        strip = dynamic_cast<AuditionPlayerToolbar*> (player->getToolbar());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use
        // the strip without checking it again.
        ASSERT_NE (strip, nullptr);
        harness.commandManager.setFirstCommandTarget (&player->getLoopEditor());
    }

    void TearDown() override
    {
        // The command manager holds a plain pointer to the player's editor, so it must be cleared
        // before the player is destroyed.
        harness.commandManager.setFirstCommandTarget (nullptr);
        player.reset();
        MixSessionFixture::TearDown();
    }

    LoopEditorComponent& editor() { return player->getLoopEditor(); }

    std::unique_ptr<AuditionPlayer> player;
    // Not owned: it points at the player's own toolbar and is valid only while the player lives.
    AuditionPlayerToolbar* strip = nullptr;
};
} // namespace

//==============================================================================
TEST_F (SmallToolbarsTest, TheZoomDialShowsItsPlaceInItsRangeAndZoomsAroundTheCentre)
{
    // The expected texts fit (value + 1) / 7 * 300, rounded, for a dial running from -1 to 6: 0
    // gives 42.86, shown as 43%, and 1 gives 85.71, shown as 86%.
    auto& slider = strip->getZoomToolbar().getSlider();

    // The percentage comes from the slider's range, not from the zoom factor.
    for (const auto& [value, text] : std::vector<std::pair<double, const char*>>{
             {-1.0, "0%"}, {0.0, "43%"}, {1.0, "86%"}, {6.0, "300%"}})
        EXPECT_EQ (slider.getPercentageText (value), text) << value;

    // The player's start settles first: the session tells its listeners of its content on its
    // loading watch's timer, and the editor then sets its whole length and zooms to the loop.
    // Coming after the ranges set below, at a moment that depends on the machine's load, they
    // would change the length under the dial.
    const auto settled = [&]
    { return !player->getEditorSession()->isTimerRunning() && !editor().isRefreshPending(); };
    ASSERT_TRUE (svtest::pumpMessagesUntil (settled));
    svtest::deliverPendingMessages();
    // Delivering the remaining messages can itself start a refresh or the timer again, so the
    // condition is checked once more before the range is touched.
    ASSERT_TRUE (settled());

    // With a length of 100 the dial value is log10 (100 / visible length). The smallest visible
    // length of 0.001 would be reached at 5, so the values used below are not held back by it.
    auto& range = editor().getViewRange();
    range.setRangeStart (0.0);
    range.setRangeEnd (100.0);
    range.setMinimumVisibleLength (0.001);
    range.setVisibleRange (0.0, 100.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0) << "the whole length is shown";

    // Any change of the range moves the dial: half the length is log10 (2).
    range.setVisibleRange (0.0, 50.0);
    EXPECT_NEAR (slider.getValue(), std::log10 (2.0), 1e-9);

    // Turning the dial to 1 shows a tenth of the length around the edit cursor in view.
    range.setVisibleRange (0.0, 100.0);
    // Cursor 1 is the edit cursor. It has to be visible and inside the view to become the zoom
    // centre.
    auto& editCursor = editor().getCursors().getCursor (1);
    editCursor.setVisible (true);
    editCursor.setPosition (70.0);
    // The synchronous notification applies the zoom before the next line reads the range: 100 /
    // 10^1 leaves 10 visible, and centred on 70 that is 65 to 75.
    slider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_NEAR (range.getVisibleEnd() - range.getVisibleStart(), 10.0, 1e-9);
    EXPECT_NEAR (range.getVisibleStart(), 65.0, 1e-9);
    EXPECT_NEAR (slider.getValue(), 1.0, 1e-9);

    // A double-click invokes "Zoom all"; the dial follows the editor's new range.
    slider.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                               {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                               juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2,
                                               false));
    // The command's effect may come after the double-click returns, so the wait ends when the
    // visible length is no longer the 10 set by the dial.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return std::abs (range.getVisibleLength() - 10.0) > 1e-6; }));
    // The new zoom is whatever the editor chose, so the expected value is derived from the range
    // and held within the dial's limits, as the dial cannot show more.
    EXPECT_NEAR (slider.getValue(), juce::jlimit (slider.getMinimum(), slider.getMaximum(), -std::log10 (range.getZoom())), 1e-9);
}

// The centre is the edit cursor if it is in view, otherwise the middle of a loop lying inside the
// view, otherwise the middle of the view. The edges differ: a cursor on the view's start (10)
// counts as inside, while one on its end (20) does not and falls through to the loop 12 to 14,
// giving 13. A loop that starts exactly on the view's start is not taken, so 10 to 12 gives 15 and
// not 11.
TEST (LoopEditorZoomCentre, EditCursorThenWholeLoopThenMiddleOfTheView)
{
    struct Case
    {
        const char* name;
        std::optional<double> editCursor;
        juce::Range<double> loop;
        double centre;
    };

    const juce::Range<double> view (10.0, 20.0);

    for (const auto& c : {Case{"cursor in view", 12.0, {0.0, 4.0}, 12.0},
                          Case{"cursor on the view's start", 10.0, {0.0, 4.0}, 10.0},
                          Case{"cursor on the view's end", 20.0, {12.0, 14.0}, 13.0},
                          Case{"cursor outside, loop inside", 30.0, {12.0, 16.0}, 14.0},
                          Case{"loop only overlapping", 30.0, {16.0, 40.0}, 15.0},
                          Case{"loop touching the start", {}, {10.0, 12.0}, 15.0},
                          Case{"neither", 30.0, {0.0, 4.0}, 15.0}, Case{"no cursor, no loop", {}, {}, 15.0}})
    {
        SCOPED_TRACE (c.name);
        EXPECT_DOUBLE_EQ (LoopEditorComponent::findZoomCentre (view, c.editCursor, c.loop), c.centre);
    }
}

//==============================================================================
TEST_F (SmallToolbarsTest, EditFollowsTheDockMessagesAndTurnsOffWhenNoDockOpens)
{
    auto& fx = strip->getFxToolbar();
    auto& edit = fx.getEditButton();
    int opened = 0, closed = 0;
    // Captured by reference, so changing it later changes what the same dock callback answers.
    bool dockOpens = false;
    editor().setEffectsDock ([&] (EditorTrack&) { ++opened; return dockOpens; }, [&] { ++closed; });

    // Messages from elsewhere only light and darken the button.
    bus.post<AuditionFxToolbar::DockShownMessage> (std::shared_ptr<juce::Component>());
    svtest::deliverPendingMessages();
    EXPECT_TRUE (edit.getToggleState());
    bus.post<AuditionFxToolbar::DockClosedMessage>();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (edit.getToggleState());
    // Neither callback may run for a message from elsewhere; otherwise the button would answer a
    // dock's own news by opening or closing it again.
    EXPECT_EQ (opened + closed, 0);

    // The editor cannot open a dock: the button goes off again.
    edit.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (opened, 1);
    EXPECT_FALSE (edit.getToggleState());

    dockOpens = true;
    edit.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (edit.getToggleState());

    // Off: message 36 is posted (and comes back to the button) and the dock is taken away.
    edit.triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (edit.getToggleState());
    // The total is still one, which also shows that the earlier failed opening did not call the
    // close callback.
    EXPECT_EQ (closed, 1);
}

// The dot depends on two things: the effects of the followed track and which track is followed.
// Effect changes are checked after delivering messages, but a change of the current track must
// show at once, as nothing is pumped after it.
TEST_F (SmallToolbarsTest, TheDotShowsWhileTheFollowedTrackHasEffects)
{
    auto& fx = strip->getFxToolbar();
    auto* first = player->getEditorSession()->getTrack (0);
    EXPECT_EQ (fx.getFollowedTrack(), first);
    EXPECT_FALSE (fx.hasEffectsDot());

    // release() gives up the unique_ptr's ownership, so the track receives a raw pointer to the
    // new effect.
    first->addEffect (createEffect (juce::ValueTree ("PANNER"), first->getUndoManager(), {}, {}).release());
    svtest::deliverPendingMessages();
    EXPECT_TRUE (fx.hasEffectsDot());

    // Another track without effects: the dot goes; back to the first, it returns.
    editor().setCurrentTrackIndex (1);
    EXPECT_FALSE (fx.hasEffectsDot());
    editor().setCurrentTrackIndex (0);
    EXPECT_TRUE (fx.hasEffectsDot());

    first->clearEffects();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (fx.hasEffectsDot());
}

//==============================================================================
TEST (AuditionToolsPanelLayout, PartsAtTheStandardAndSmallerSizes)
{
    using Menu = AuditionToolsMenu::Menu;
    // A margin of 20 leaves 500 x 160. From the top come the title (20), a gap (10), the buttons
    // (60), another gap (10), the help text (40) and the shortcut (20), which add up to 160.
    const auto layout = Menu::computeLayout (540, 200, 7);
    EXPECT_EQ (layout.title, juce::Rectangle<int> (20, 20, 500, 20));
    EXPECT_EQ (layout.help, juce::Rectangle<int> (20, 120, 500, 40));
    EXPECT_EQ (layout.shortcut, juce::Rectangle<int> (20, 160, 500, 20));
    ASSERT_EQ (layout.buttons.size(), 7u);

    // Seven buttons of 68 with gaps of 4 fill the inner width: 7 * 68 + 6 * 4 = 500, so the last
    // one ends at 520.
    const int xs[] = {20, 92, 164, 236, 308, 380, 452};

    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (layout.buttons[i], juce::Rectangle<int> (xs[i], 50, 68, 60)) << i;

    // Too small for everything: the title, the gap and the shortcut take what there is first.
    const auto tiny = Menu::computeLayout (60, 70, 7);
    EXPECT_EQ (tiny.title, juce::Rectangle<int> (20, 20, 20, 20));
    EXPECT_EQ (tiny.shortcut, juce::Rectangle<int> (20, 50, 20, 0));
    EXPECT_EQ (tiny.help.getHeight(), 0);
    EXPECT_EQ (tiny.buttons[0].getHeight(), 0);
}

// A key without modifiers is written as its quoted capital after "shortcut: ", while one with a
// modifier uses JUCE's own description. That description is asked for here and not spelled out, so
// the expectation follows whatever JUCE returns. Several keys are joined with " or ", and no keys
// give an empty text.
TEST (AuditionToolsShortcutText, KeyPressesAreJoinedAndPlainCharactersQuoted)
{
    using Button = AuditionToolsMenu::Menu::ToolButton;
    const juce::KeyPress alt1 ('1', juce::ModifierKeys::altModifier, 0);
    const juce::KeyPress plainM ('m', 0, 0);

    struct Case
    {
        juce::Array<juce::KeyPress> keys;
        juce::String text;
    };

    for (const auto& c : {Case{{}, ""}, Case{{alt1}, alt1.getTextDescription()},
                          Case{{plainM}, "shortcut: 'M'"},
                          Case{{alt1, plainM}, alt1.getTextDescription() + " or shortcut: 'M'"}})
        EXPECT_EQ (Button::makeShortcutText (c.keys), c.text);
}

TEST_F (SmallToolbarsTest, ChoosingAToolInvokesItsCommandClosesThePanelAndShowsTheTool)
{
    auto& tools = strip->getToolsMenu();
    const auto& buttons = tools.getPanel().getButtons();
    ASSERT_EQ (buttons.size(), 7u);

    // These are in the order of the buttons, which is not numeric order: the drag tool, 90102,
    // comes first, and 90105 is not among them. The names below and the keys Alt+1 to Alt+7 follow
    // the same order, so a moved button changes all three.
    const int commands[] = {90102, 90101, 90103, 90104, 90106, 90107, 90108};
    const char* names[] = {"Drag tool", "Split tool", "Slip tool", "Mute tool", "Reverse tool", "Pitch tool",
                           "Pencil tool"};

    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (buttons[i]->getCommandID(), commands[i]);
        ASSERT_NE (harness.commandManager.getCommandForID (commands[i]), nullptr);
        EXPECT_EQ (harness.commandManager.getNameOfCommand (commands[i]), names[i]);

        // The default keys are Alt+1 to Alt+7.
        EXPECT_EQ (buttons[i]->getShortcutText(),
                   juce::KeyPress ('1' + (int)i, juce::ModifierKeys::altModifier, 0).getTextDescription());
    }

    svtest::deliverPendingMessages();
    EXPECT_EQ (tools.findCurrentToolButton(), buttons[0].get()) << "the drag tool at start";
    // With no button under the mouse, the help line holds the general prompt and the shortcut line
    // is empty.
    EXPECT_EQ (tools.getPanel().getHoverTexts(), std::make_pair (juce::String ("Select a new tool"), juce::String()));

    // No sample browser above the toolbar: the panel opens in its own window "Tools".
    strip->setCompact (false);
    strip->setSize (900, 44);
    tools.togglePanel();
    ASSERT_TRUE (tools.isPanelShowing());
    ASSERT_NE (tools.getPanelWindow(), nullptr);
    EXPECT_EQ (tools.getPanelWindow()->getName(), "Tools");
    EXPECT_TRUE (tools.getPanelWindow()->isAlwaysOnTop());
    EXPECT_EQ (tools.getPanel().getBounds(), juce::Rectangle<int> (0, 0, 540, 200));

    // The click goes through the command manager to the loop editor, so the tool is awaited and
    // not read at once. The panel must be gone by then, and the toolbar's own current button may
    // follow later still, hence the second wait.
    buttons[1]->triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return editor().getCurrentTool() == 90101; }));
    EXPECT_FALSE (tools.isPanelShowing());
    EXPECT_EQ (tools.getPanelWindow(), nullptr);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return tools.findCurrentToolButton() == buttons[1].get(); }));
}

TEST_F (SmallToolbarsTest, ThePanelsOwnWindowStaysOnTheScreenBesideAToolbarAtItsEdge)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;

    strip->setCompact (false);
    player->setSize (900, 44);
    strip->setBounds (0, 0, 900, 44);
    player->addToDesktop (0);
    // Puts the player, which the strip fills completely, in the bottom right corner of the usable
    // screen area. A 540 x 200 panel opened there without adjustment would run past the right or
    // bottom edge.
    player->setTopLeftPosition (screen.getRight() - 900, screen.getBottom() - 44);
    player->setVisible (true);

    // The toolbar's own corner would leave most of the 540 x 200 panel below the screen.
    auto& tools = strip->getToolsMenu();
    tools.togglePanel();
    ASSERT_NE (tools.getPanelWindow(), nullptr);
    const auto bounds = tools.getPanelWindow()->getScreenBounds();
    EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on " << screen.toString();
    // Staying on the screen must come from moving the window, not from shrinking it.
    EXPECT_EQ (bounds.withZeroOrigin(), juce::Rectangle<int> (540, 200));

    // Closes the panel's window before the player leaves the desktop.
    tools.togglePanel();
    player->removeFromDesktop();
}

TEST_F (SmallToolbarsTest, InsideTheSampleBrowserThePanelOpensAboveTheToolbar)
{
    juce::Component browser;
    // The host is recognised by its component name, so a plain component with that name stands for
    // the whole browser.
    browser.setName (AuditionToolsMenu::panelHostName);
    browser.setBounds (0, 0, 1200, 600);
    browser.addAndMakeVisible (*player);
    player->setBounds (0, 400, 1200, 200);
    strip->setCompact (false);
    strip->setBounds (0, 0, 900, 44);

    auto& tools = strip->getToolsMenu();
    tools.togglePanel();
    ASSERT_TRUE (tools.isPanelShowing());
    EXPECT_EQ (tools.getPanelWindow(), nullptr);
    EXPECT_EQ (tools.getPanel().getParentComponent(), &browser);
    const auto toolbarInBrowser = browser.getLocalArea (&tools, tools.getLocalBounds()).getPosition();
    // The panel is centred on the toolbar's left edge (270 is half of 540). Its top is 180 above
    // the toolbar's, so with a height of 200 its lowest 20 pixels overlap the toolbar.
    EXPECT_EQ (tools.getPanel().getBounds(),
               juce::Rectangle<int> (toolbarInBrowser.x - 270, toolbarInBrowser.y - 180, 540, 200));

    // A second press on the toolbar closes it.
    tools.togglePanel();
    EXPECT_FALSE (tools.isPanelShowing());
    // The fixture owns the player and destroys it later, so it is taken out before the local
    // browser goes out of scope.
    browser.removeChildComponent (player.get());
}

//==============================================================================
TEST_F (SmallToolbarsTest, RecentSessionsArePrunedNamedByTheirFileAndOpenTheirOwnPath)
{
    const auto folder = juce::File::createTempFile ("recent");
    ASSERT_TRUE (folder.getChildFile ("a").createDirectory() && folder.getChildFile ("b").createDirectory());
    // Writes a small session with eight empty tracks, because choosing a menu item really opens
    // the file.
    const auto write = [] (const juce::File& file)
    {
        juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<editorSession tempo=\"100\">\n";

        for (int i = 0; i < 8; ++i)
            text << "<editorTrack/>\n";

        EXPECT_TRUE (file.replaceWithText (text + "</editorSession>\n"));
        return file;
    };

    const auto first = write (folder.getChildFile ("a/my.beat.svsession"));
    const auto second = write (folder.getChildFile ("b/my.beat.svsession"));
    const auto gone = write (folder.getChildFile ("a/gone.svsession"));
    const auto plain = write (folder.getChildFile ("b/plain"));

    auto* editorSession = player->getEditorSession();
    // The latest addition leads the list, so adding in reverse gives the order first, second,
    // gone, plain.
    for (const auto& file : {plain, gone, second, first})
        editorSession->addRecentSession (file);
    // The file goes missing only after it was listed, so it is building the menu that has to drop
    // it.
    ASSERT_TRUE (gone.deleteFile());

    const auto menu = buildRecentSessionsMenu (editorSession);
    std::vector<std::pair<juce::String, std::function<void()>>> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_FALSE (it.getItem().isTicked);
        items.emplace_back (it.getItem().text, it.getItem().action);
    }

    // Both "my" items come from files with the same name in different folders. Their texts cannot
    // tell them apart, so each action must carry its full path.
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].first, "my");
    EXPECT_EQ (items[1].first, "my");
    EXPECT_EQ (items[2].first, "plain");
    EXPECT_EQ (editorSession->getRecentSessions().getNumFiles(), 3) << "the missing file was dropped";

    // The second "my" opens its own folder's file, which then leads the recent list.
    items[1].second();
    EXPECT_EQ (editorSession->getRecentSessions().getFile (0), second);

    // Without a session the menu is empty.
    EXPECT_EQ (buildRecentSessionsMenu (nullptr).getNumItems(), 0);

    // The text ends at the first dot, not at the extension, so "a\b.x.svsession" gives "a\b". A
    // name that begins with a dot would leave nothing and is shown whole.
    for (const auto& c : std::vector<std::pair<const char*, const char*>>{
             {"/s/groove_01.svsession", "groove_01"}, {"/s/noDot", "noDot"}, {"/s/a\\b.x.svsession", "a\\b"},
             {"/s/.svsession", ".svsession"}})
        EXPECT_EQ (getRecentSessionItemText (juce::File (c.first)), c.second) << c.first;

    folder.deleteRecursively();
}

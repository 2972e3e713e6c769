// The pitch toolbar against a live session and its tracks: what the box, the lock and the
// KEY and MODE menus do to the track and the session, and what they show back.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <auditionplayer/sv_key_toolbar.h>
#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Builds an event that can be handed straight to the box's mouse handlers, so no real mouse or
// window is involved. The target is both the event's component and its originator, so both points
// are in the box's own coordinates. The press is stamped 1000 ms and the event 2000 ms, and moved
// tells the box whether the mouse has been dragged since the press.
juce::MouseEvent makeKeyBoxEvent (juce::Component& target, juce::Point<float> downAt, juce::Point<float> now,
                                  juce::ModifierKeys mods, bool moved)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &target, &target, juce::Time (2000), downAt, juce::Time (1000), 1,
                             moved);
}

/** A session over its own undo manager, bus and options, and a toolbar following its first
    track, 200 × 44, that records the help requests and the "keySelected" messages.
*/
struct KeyToolbarFixture : public ::testing::Test
{
    // Runs while the fixture's members are still being initialised, because the session's
    // initialiser calls it. It hands out addresses of the undo manager, the bus and the options,
    // so these must be declared before the session and outlive it.
    AppServices makeServices()
    {
        AppServices s;
        s.undoManager = &undoManager;
        s.messageBus = &bus;
        s.options = &options;
        return s;
    }

    void SetUp() override
    {
        // While the constructor runs, the toolbar pointer is still null, so a help request made
        // that early would fail the anchor check below.
        toolbar = std::make_unique<AuditionKeyToolbar> (session.get(), &track(), &bus,
                                                        [this] (juce::Component& anchor)
                                                        {
                                                            EXPECT_EQ (&anchor, toolbar.get());
                                                            ++helpRequests;
                                                        });
        toolbar->setBounds (0, 0, AuditionKeyToolbar::preferredWidth, 44);
        // Delivers what building the session and the toolbar has posted, so that each test starts
        // from a settled state.
        svtest::deliverPendingMessages();
    }

    void TearDown() override
    {
        // The toolbar holds plain pointers to the session and its track, so it goes first. The
        // messages left over are delivered while the bus and the options still exist.
        toolbar.reset();
        session.reset();
        svtest::deliverPendingMessages();
    }

    EditorTrack& track() { return *session->getTrack (0); }
    AuditionKeyToolbar::PitchAdjustableBox& box() { return toolbar->getTransposeBox(); }

    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    // Must stay below the options, the undo manager and the bus: members are initialised in the
    // order of their declaration, and makeServices takes the addresses of those three.
    std::unique_ptr<EditorSession> session = std::make_unique<EditorSession> (makeServices());
    std::vector<juce::String> uiEvents;
    // Declared after the bus it listens to and the list it fills, so it is destroyed before either
    // of them.
    SimpleHandler<AuditionKeyToolbar::UiEventMessage> uiEventRecorder{
        bus, [this] (const juce::String& text) { uiEvents.push_back (text); }};
    int helpRequests = 0;
    std::unique_ptr<AuditionKeyToolbar> toolbar;
};
} // namespace

//==============================================================================
TEST (KeyToolbarLayout, LowerRowSharesTheWidthWithOnePixelGaps)
{
    // At width 200 the lower row adds up to 40 + 1 + 60 + 1 + 40 + 1 + 56 = 199, which leaves the
    // last column for the right border. The lower row starts at half the height, rounded down,
    // with a line above it: height 45 gives a title of 21, a row at 22 and a row height of 23. At
    // width 10 nothing remains for the mode button, and at size 0 no width or height may turn
    // negative.
    const struct
    {
        int width, height;
        juce::Rectangle<int> title, box, lock, key, mode;
    } cases[] = {
        {200, 44, {0, 0, 199, 21}, {0, 22, 40, 22}, {41, 22, 60, 22}, {102, 22, 40, 22}, {143, 22, 56, 22}},
        {200, 45, {0, 0, 199, 21}, {0, 22, 40, 23}, {41, 22, 60, 23}, {102, 22, 40, 23}, {143, 22, 56, 23}},
        {10, 20, {0, 0, 9, 9}, {0, 10, 2, 10}, {3, 10, 3, 10}, {7, 10, 2, 10}, {9, 10, 0, 10}},
        {0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };

    // The layout needs neither a session nor a track. One toolbar runs through the whole table, so
    // each case also checks a resize from the size before it.
    AuditionKeyToolbar toolbar (nullptr, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        toolbar.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (toolbar.getTitle().getBounds(), c.title);
        EXPECT_EQ (toolbar.getTransposeBox().getBounds(), c.box);
        EXPECT_EQ (toolbar.getLockButton().getBounds(), c.lock);
        EXPECT_EQ (toolbar.getKeyButton().getBounds(), c.key);
        EXPECT_EQ (toolbar.getModeButton().getBounds(), c.mode);
    }
}

TEST (KeyToolbarTexts, OctaveJumpsBoxTextsAndKeyMenuTexts)
{
    const struct
    {
        // Values up to 0 go up by 12 and values above 0 go down by 12, so the result stays within
        // -12 to 12: 0 gives 12, while 1 gives -11.
        int from, to;
    } jumps[] = {{-12, 0}, {-3, 9}, {0, 12}, {1, -11}, {5, -7}, {11, -1}, {12, -12}};

    for (const auto& j : jumps)
        EXPECT_EQ (AuditionKeyToolbar::getOctaveJumpTarget (j.from), j.to) << j.from;

    AuditionKeyToolbar toolbar (nullptr, nullptr);
    auto& box = toolbar.getTransposeBox();

    const struct
    {
        // Positive values carry a plus sign. -0.2 rounds to zero and must not show as "-0".
        double value;
        const char* text;
    } texts[] = {{0.0, "0"}, {5.0, "+5"}, {-7.0, "-7"}, {12.0, "+12"}, {-0.2, "0"}};

    for (const auto& t : texts)
        EXPECT_EQ (box.getTextFromValue (t.value), t.text) << t.value;

    const char* const keyTexts[] = {"C", "C# | Db", "D", "Eb | D#", "E", "F", "F# | Gb", "G", "Ab | G#", "A",
                                    "Bb | A#", "B"};
    const auto menu = AuditionKeyToolbar::makeKeyMenu();
    int index = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
    {
        // Stops the test before a longer menu could read past the end of keyTexts.
        ASSERT_LT (index, 12);
        // The ids start at 1 because a popup menu reports 0 when it is dismissed, so the id is the
        // key plus one.
        EXPECT_EQ (it.getItem().itemID, index + 1);
        EXPECT_EQ (it.getItem().text, keyTexts[index]);
        EXPECT_EQ (keyMenuItemText (index), keyTexts[index]);
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_FALSE (it.getItem().isTicked);
    }

    // The loop alone would also pass on a menu with too few items.
    EXPECT_EQ (index, 12);
    // -1 is the session's value for no key and 12 is one past B; both give an empty text.
    EXPECT_EQ (keyMenuItemText (-1), "");
    EXPECT_EQ (keyMenuItemText (12), "");
}

//==============================================================================
TEST_F (KeyToolbarFixture, WithoutTrackTheToolbarIsDisabledAndShowsZero)
{
    track().setTranspose (4.0, false);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (toolbar->isEnabled());
    EXPECT_EQ (box().getValue(), 4.0);

    toolbar->setTrack (nullptr);
    EXPECT_FALSE (toolbar->isEnabled());
    EXPECT_EQ (box().getValue(), 0.0);
    // If the box had queued a notification when it was reset, it would arrive here and overwrite
    // the 4 on the old track.
    svtest::deliverPendingMessages();
    EXPECT_EQ (track().getTranspose(), 4.0); // the box's reset does not reach the old track

    toolbar->setTrack (session->getTrack (1));
    EXPECT_TRUE (toolbar->isEnabled());
    EXPECT_EQ (box().getValue(), 0.0);

    AuditionKeyToolbar none (session.get(), nullptr);
    EXPECT_FALSE (none.isEnabled());
    EXPECT_EQ (none.getTransposeBox().getValue(), 0.0);
}

TEST_F (KeyToolbarFixture, ChoosingAKeySetsItShowsItAndLocksTheTrack)
{
    EXPECT_EQ (toolbar->getKeyButton().getButtonText(), "-");
    EXPECT_EQ (toolbar->getModeButton().getButtonText(), "-");
    EXPECT_FALSE (toolbar->getLockButton().isEnabled());
    EXPECT_EQ (helpRequests, 0);

    // A dismissed menu changes nothing.
    toolbar->handleKeyMenuResult (0);
    svtest::deliverPendingMessages();
    EXPECT_EQ (session->getKey(), -1);
    EXPECT_FALSE (toolbar->getKeyButton().getToggleState());
    EXPECT_TRUE (uiEvents.empty());

    // Item 3 is key 2, which is D. The checks up to the help request run before any message is
    // delivered, so these effects must be immediate.
    toolbar->handleKeyMenuResult (3);
    EXPECT_EQ (session->getKey(), 2);
    EXPECT_EQ (toolbar->getKeyButton().getButtonText(), "D");
    EXPECT_TRUE (toolbar->getLockButton().isEnabled());
    EXPECT_TRUE (toolbar->getKeyButton().getToggleState());
    EXPECT_EQ (helpRequests, 1);

    // The lock is clicked as the user would click it: it arrives from the message loop.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (toolbar->getLockButton().getToggleState());
    EXPECT_TRUE (track().isKeyLocked());
    EXPECT_EQ (uiEvents, (std::vector<juce::String>{"keySelected"}));

    // A second key: the lock is on already and stays on; the help is not asked again.
    toolbar->handleKeyMenuResult (11);
    svtest::deliverPendingMessages();
    // Another click on a lit lock would switch it off, so a second choice must leave the lock
    // button alone.
    EXPECT_EQ (session->getKey(), 10);
    // The button shows a single name, whereas the menu item for the same key reads "Bb | A#".
    EXPECT_EQ (toolbar->getKeyButton().getButtonText(), "A#");
    EXPECT_TRUE (track().isKeyLocked());
    EXPECT_EQ (helpRequests, 1);
    EXPECT_EQ (uiEvents.size(), 2u);

    // The lock button takes the track off the session key again.
    toolbar->getLockButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (track().isKeyLocked());
}

TEST_F (KeyToolbarFixture, ModeMenuSetsTheModeWithoutLockOrMessage)
{
    // The mode needs a key to show beside it, but choosing a key also locks the track and sends a
    // message. The lock is therefore taken off again and the messages are counted here, so that
    // the checks at the end concern the mode menu alone.
    toolbar->handleKeyMenuResult (1);
    svtest::deliverPendingMessages();
    const auto eventsAfterKey = uiEvents.size();
    toolbar->getLockButton().triggerClick(); // lock off again
    svtest::deliverPendingMessages();
    ASSERT_FALSE (track().isKeyLocked());

    const struct
    {
        // The items do not follow the mode numbers: item 1 is mode 1 and item 2 is mode 0. The
        // last case returns to Minor, so the dismissal below has a known mode to preserve.
        int item, mode;
        const char* text;
    } cases[] = {{1, 1, "Minor"}, {2, 0, "Major"}, {3, 2, "-"}, {1, 1, "Minor"}};

    for (const auto& c : cases)
    {
        toolbar->handleModeMenuResult (c.item);
        svtest::deliverPendingMessages();
        EXPECT_EQ (session->getMode(), c.mode) << c.item;
        EXPECT_EQ (toolbar->getModeButton().getButtonText(), c.text) << c.item;
        EXPECT_TRUE (toolbar->getModeButton().getToggleState());
    }

    // Dismissing the menu turns the button's toggle off but keeps mode 1.
    toolbar->handleModeMenuResult (0);
    EXPECT_FALSE (toolbar->getModeButton().getToggleState());
    EXPECT_EQ (session->getMode(), 1);
    EXPECT_FALSE (track().isKeyLocked());
    EXPECT_EQ (uiEvents.size(), eventsAfterKey);
}

TEST_F (KeyToolbarFixture, SessionKeySetElsewhereShowsAtOnce)
{
    // A key change alone makes the session load nothing, so its listeners may never hear of it.
    svtest::pumpMessagesFor (100);
    // No messages are delivered from here to the end of the test, so the toolbar has to follow the
    // session within the call itself.
    session->setKey (4);
    EXPECT_EQ (toolbar->getKeyButton().getButtonText(), "E");
    EXPECT_TRUE (toolbar->getLockButton().isEnabled());
    session->setMode (0);
    EXPECT_EQ (toolbar->getModeButton().getButtonText(), "Major");
    // A first key set from outside the toolbar asks for the help too, just as one chosen in the
    // menu does.
    EXPECT_EQ (helpRequests, 1);

    session->setKey (-1);
    EXPECT_EQ (toolbar->getKeyButton().getButtonText(), "-");
    // Clearing the key blanks the mode text as well, although the mode was set to 0 just before.
    EXPECT_EQ (toolbar->getModeButton().getButtonText(), "-");
    EXPECT_FALSE (toolbar->getLockButton().isEnabled());
}

TEST_F (KeyToolbarFixture, ValueSetThroughTheBoxUnlocksAndTransposesAtOnce)
{
    session->setKey (2);
    track().setKeyLock (true, false);
    // Brings the toolbar in line with the lock directly, without waiting for messages.
    toolbar->update();
    ASSERT_TRUE (track().isKeyLocked());

    // A wheel step or a typed value: the lock goes off (which puts the track back to 0) and the
    // track still gets the value the user chose.
    box().setValue (5.0, juce::sendNotificationSync);
    EXPECT_FALSE (track().isKeyLocked());
    EXPECT_EQ (track().getTranspose(), 5.0);
    EXPECT_EQ (box().getValue(), 5.0);
    EXPECT_FALSE (toolbar->getLockButton().getToggleState());
}

TEST_F (KeyToolbarFixture, DragUnlocksAtOnceAndWritesTheTransposeWhenItEnds)
{
    session->setKey (2);
    track().setKeyLock (true, false);
    toolbar->update();

    const juce::Point<float> from (20.0f, 11.0f);
    // 75 pixels up at 25 a semitone makes 3, the value expected below. The point ends at y = -64,
    // outside the box, and the drag still counts.
    const juce::Point<float> to (20.0f, 11.0f - 75.0f); // 25 pixels a semitone, up raises

    box().mouseDown (makeKeyBoxEvent (box(), from, from, {}, false));
    box().mouseDrag (makeKeyBoxEvent (box(), from, to, {}, true));
    EXPECT_TRUE (toolbar->isDragging());
    EXPECT_FALSE (track().isKeyLocked());
    EXPECT_EQ (box().getValue(), 3.0);
    EXPECT_EQ (track().getTranspose(), 0.0); // nothing written while the drag runs

    // Another change of the track during the drag leaves the box with what the user chose.
    track().setVolume (-10.0);
    EXPECT_EQ (box().getValue(), 3.0);

    box().mouseUp (makeKeyBoxEvent (box(), from, to, {}, true));
    EXPECT_FALSE (toolbar->isDragging());
    EXPECT_EQ (track().getTranspose(), 3.0);
    EXPECT_EQ (box().getValue(), 3.0);
    EXPECT_FALSE (track().isKeyLocked());
}

TEST_F (KeyToolbarFixture, CtrlClickJumpsAnOctaveWithoutDraggingOrUnlocking)
{
    track().setTranspose (5.0, false);
    svtest::deliverPendingMessages();
    ASSERT_EQ (box().getValue(), 5.0);

    const juce::Point<float> at (20.0f, 11.0f);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    box().mouseDown (makeKeyBoxEvent (box(), at, at, ctrl, false));
    // 100 pixels would be 4 semitones in a plain drag. With ctrl held the box must stay at the
    // value of the jump, 5 - 12 = -7.
    box().mouseDrag (makeKeyBoxEvent (box(), at, at - juce::Point<float> (0.0f, 100.0f), ctrl, true));
    box().mouseUp (makeKeyBoxEvent (box(), at, at, ctrl, true));

    EXPECT_EQ (box().getValue(), -7.0);
    EXPECT_EQ (track().getTranspose(), -7.0);
    EXPECT_FALSE (toolbar->isDragging());

    // Alt-click returns to 0 through the box's own handling.
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    box().mouseDown (makeKeyBoxEvent (box(), at, at, alt, false));
    box().mouseUp (makeKeyBoxEvent (box(), at, at, alt, false));
    svtest::deliverPendingMessages();
    EXPECT_EQ (box().getValue(), 0.0);
    EXPECT_EQ (track().getTranspose(), 0.0);
}

TEST_F (KeyToolbarFixture, PassingThroughNoTrackLeavesTheNextTrackAlone)
{
    // The two tracks differ in transpose, 4 against 3, and the next one is locked, so a value
    // carried over or a lost lock would show.
    track().setTranspose (4.0, false);
    auto& next = *session->getTrack (1);
    session->setKey (2);
    next.setKeyLock (true, false);
    next.setTranspose (3.0, false);
    svtest::deliverPendingMessages();
    ASSERT_TRUE (next.isKeyLocked());
    ASSERT_EQ (box().getValue(), 4.0);

    // Without a track the box falls back to 0. A change of the box normally unlocks and transposes
    // the track, so a notification from that reset, delivered once the next track is attached,
    // would cost it both its lock and its 3 semitones.
    toolbar->setTrack (nullptr);
    toolbar->setTrack (&next);
    svtest::deliverPendingMessages();

    EXPECT_TRUE (next.isKeyLocked());
    EXPECT_EQ (next.getTranspose(), 3.0);
    EXPECT_EQ (box().getValue(), 3.0);
}

TEST_F (KeyToolbarFixture, WheelStepMovesAWholeSemitone)
{
    // The braces clear the remaining wheel fields, so the step counts as neither reversed nor
    // inertial.
    juce::MouseWheelDetails wheel{};
    // Far less than a semitone's worth of movement, yet the box must step by a whole 1 instead of
    // rounding back to 0.
    wheel.deltaY = 0.02f;
    box().mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                            0.0f, 0.0f, 0.0f, &box(), &box(), juce::Time (5000), {},
                                            juce::Time (5000), 0, false),
                          wheel);
    svtest::deliverPendingMessages();

    EXPECT_EQ (box().getValue(), 1.0);
    EXPECT_EQ (track().getTranspose(), 1.0);
    // A wheel step has no mouse-up to end it, so it must not leave the toolbar in its dragging
    // state, in which the track is not written.
    EXPECT_FALSE (toolbar->isDragging());
}

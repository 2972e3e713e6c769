// Tag chips: layout and width from the look-and-feel, what they ask it to draw, clicks on the chip
// and its close button, and the context menu that includes, excludes or copies the tag.

#include <common/sv_test_support.h>
#include <searchbox/sv_tag_chip.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace
{
using svsdk::TagComponentWithCloseButton;

// Builds one chip over a fake look-and-feel and a recording listener, acts on it, and compares
// what the two recorded with exact expectations. Input reaches the chip by three routes: mouse
// events through the window's peer, a right-button press handed straight to the chip, and
// accessibility presses on the items of an open menu. Painting goes into an off-screen image and
// needs no desktop window, but peer events do, so showOnDesktop() has to run before sendMouse().
// Menu results arrive through the message queue, so tests pump messages before they check them.
const juce::Uuid bassTag ("1b000000-0000-4000-8000-00000000ba55");
const juce::Uuid kickTag ("2c000000-0000-4000-8000-00000000c1c0");
const juce::Uuid snareTag ("3d000000-0000-4000-8000-0000000005ae");

/** Draws nothing; names tags from a table, gives each name 7 pixels a character, orders tags by
    name, and records what it is asked.
*/
class FakeTagLookAndFeel : public svsdk::TagLookAndFeel
{
public:
    // Holds the arguments of one drawTag() call. It is filled by aggregate initialisation, so the
    // members must stay in the order in which drawTag() lists them.
    struct DrawnTag
    {
        juce::Rectangle<float> bounds, textArea;
        juce::Uuid tag;
        bool mouseOver;
        int state;
        bool includedAndToggleable, isChip;
    };

    struct DrawnButton
    {
        juce::Rectangle<int> area;
        bool highlighted, down;
    };

    void drawTag (juce::Graphics&, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                  const juce::Uuid& tag, bool isMouseOver, int state, bool isIncludedAndToggleable,
                  bool isChip) override
    {
        drawnTags.push_back ({bounds, textArea, tag, isMouseOver, state, isIncludedAndToggleable, isChip});
    }

    int getTagTextWidth (const juce::Uuid& tag, int height, bool withContext) override
    {
        widthQueries.push_back ({height, withContext});
        // operator[] adds an empty name for a tag that is not in the table, so such a tag measures
        // 0. "Snare" has five characters and measures 35.
        return 7 * names[tag].length();
    }

    juce::String getTagName (const juce::Uuid& tag, bool withContext) override
    {
        nameFlags.push_back (withContext);
        return names[tag];
    }

    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return names[a] < names[b]; }

    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int> area, bool isHighlighted,
                             bool isDown) override
    {
        drawnButtons.push_back ({area, isHighlighted, isDown});
    }

    std::map<juce::Uuid, juce::String> names{{bassTag, "Bass"}, {kickTag, "Kick"}, {snareTag, "Snare"}};
    std::vector<DrawnTag> drawnTags;
    std::vector<DrawnButton> drawnButtons;
    std::vector<std::pair<int, bool>> widthQueries;
    std::vector<bool> nameFlags;
};

/** Records the chip callbacks in order; an optional action runs inside each. */
class ChipListener : public TagComponentWithCloseButton::Listener
{
public:
    void tagCloseButtonClicked (TagComponentWithCloseButton* chip) override { record ("close", chip); }
    void tagClicked (TagComponentWithCloseButton* chip) override { record ("click", chip); }

    void tagStateChanged (TagComponentWithCloseButton* chip, int newState) override
    {
        record ("state " + juce::String (newState), chip);
    }

    juce::StringArray calls;
    // Runs inside the callback itself, so a test can delete the chip or change its listeners while
    // the chip is still notifying them.
    std::function<void (TagComponentWithCloseButton*)> onCall;

private:
    void record (const juce::String& what, TagComponentWithCloseButton* chip)
    {
        // The call is stored before the action runs, so it is on record even when the action
        // deletes the chip.
        calls.add (what);

        if (onCall)
            onCall (chip);
    }
};

std::string joined (const juce::StringArray& calls)
{
    return calls.joinIntoString (" | ").toStdString();
}

/** A chip in a window on the (virtual) screen, so that mouse events can travel the whole way
    from the window to the chip or its close button. The window is separate from the chip so that
    a test may delete the chip while the window is still handling an event.
*/
class TagChipTest : public ::testing::Test
{
protected:
    // Menus go first, with their messages delivered, so that a late menu callback runs while the
    // chip and the listener still exist. The chip may already be null here, because some tests
    // delete it themselves. The window leaves the desktop last, after its child is gone.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        svtest::deliverPendingMessages();

        if (chip != nullptr)
            chip->removeListener (&listener);

        chip.reset();

        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    // Replaces any earlier chip. The old one is destroyed by the assignment and leaves the window
    // as it dies, so a reference returned by a previous call is dangling after the next one. Tests
    // that loop over cases must take the new reference each time.
    TagComponentWithCloseButton& makeChip (const juce::Uuid& tag, int state, bool canToggle, int width = 100,
                                           int height = 20)
    {
        chip = std::make_unique<TagComponentWithCloseButton> (&lookAndFeel, tag, state, canToggle);
        chip->setBounds (10, 10, width, height);
        chip->addListener (&listener);
        window.addAndMakeVisible (*chip);
        return *chip;
    }

    /** Puts the window on the desktop; its peer then takes injected mouse events. */
    void showOnDesktop()
    {
        // The window is larger than the default chip at (10, 10), which leaves room for a pointer
        // position that misses the chip but stays in the window.
        window.setBounds (50, 50, 300, 100);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    /** Sends a mouse event through the chip's window, as the windowing system would. The pointer
        is moved there too, since components ask the system where it is.
    */
    void sendMouse (juce::Point<int> positionInChip, juce::ModifierKeys mods)
    {
        // The peer is null until showOnDesktop() has run. A failed ASSERT in a helper leaves only
        // the helper, so the test itself would carry on without its event.
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // Positions go from chip to screen to peer. At a display scale of 1, (30, 10) in the chip
        // is (40, 20) in the window and (90, 70) on the screen.
        const auto onScreen = chip->localPointToGlobal (positionInChip).toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        const auto inPeer = peer->globalToLocal (onScreen);
        // Each event gets a time one millisecond after the last, so times never repeat or run
        // backwards.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++eventTime);
    }

    void clickAt (juce::Point<int> positionInChip)
    {
        // A click is three events: a move with no button, a press and a release. Each one reads
        // the chip to convert its position, so the chip must live until the release is sent;
        // nothing here touches it afterwards.
        sendMouse (positionInChip, {});
        sendMouse (positionInChip, juce::ModifierKeys::leftButtonModifier);
        sendMouse (positionInChip, {});
    }

    /** A right-button press delivered straight to the chip, with the given keys held. */
    void rightClick (int keys = 0)
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        // With the default width this point is well left of the close button, which starts at 78.
        // The press bypasses the window, so no hit test decides who receives it.
        const juce::Point<float> centre (10.0f, 10.0f);
        // The extra keys are combined with the right button as flags; 0 adds none.
        const juce::ModifierKeys mods (juce::ModifierKeys::rightButtonModifier | keys);

        const auto pressTime = juce::Time::getCurrentTime();
        chip->mouseDown (juce::MouseEvent (mouse, centre, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, chip.get(),
                                           chip.get(), pressTime, centre, pressTime, 1, false));
    }

    /** The open popup menu's item texts; empty when no menu is open. */
    static juce::StringArray openMenuItems()
    {
        // The texts are read through the accessibility handlers of the menu's child components.
        // Children without a handler are passed over, and the order is that of the children.
        juce::StringArray texts;

        if (auto* menu = openMenu())
            for (auto* item : menu->getChildren())
                if (auto* handler = item->getAccessibilityHandler())
                    texts.add (handler->getTitle());

        return texts;
    }

    /** Chooses an item of the open menu the way a screen reader would, then lets the menu's
        callback run.
    */
    static void chooseMenuItem (const juce::String& text)
    {
        if (auto* menu = openMenu())
            for (auto* item : menu->getChildren())
                if (auto* handler = item->getAccessibilityHandler())
                    if (handler->getTitle() == text)
                        handler->getActions().invoke (juce::AccessibilityActionType::press);

        // A menu stops being modal before its result callback is called. Waiting for it to close
        // is therefore not enough, and the second call delivers the message that runs the
        // callback.
        svtest::pumpMessagesUntil ([] { return openMenu() == nullptr; });
        svtest::deliverPendingMessages();
    }

    // Index 0 is the front-most modal component. The result is null when there is none, which the
    // tests read as "no menu is open".
    static juce::Component* openMenu()
    {
        // Popup menus are the only modal components these tests make.
        return juce::ModalComponentManager::getInstance()->getModalComponent (0);
    }

    // Members are destroyed in reverse order, so the chip goes before the window that holds it and
    // before the listener and look-and-feel it was given pointers to.
    FakeTagLookAndFeel lookAndFeel;
    ChipListener listener;
    juce::Component window;
    std::unique_ptr<TagComponentWithCloseButton> chip;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

// Finds the button by its component name among the direct children, so renaming it or nesting it
// deeper makes this return null.
juce::Component* closeButtonOf (juce::Component& chip)
{
    for (auto* child : chip.getChildren())
        if (child->getName() == "TagCloseButton")
            return child;

    return nullptr;
}
} // namespace

//==============================================================================
TEST_F (TagChipTest, TheCloseButtonIsASquareAtTheRightEndTwoPixelsFromTheEdge)
{
    // The button ends 2 pixels before the chip's right edge and is as wide as the chip is high,
    // with its left side held at 0. Width 100 gives 98 - 20 = 78. Width 10 would give 8 - 20 =
    // -12, so the button starts at 0 and is 8 wide. Width 1 leaves no width at all.
    const struct
    {
        int width, height;
        juce::Rectangle<int> expected;
    } cases[] = {
        {100, 20, {78, 0, 20, 20}},
        {10, 20, {0, 0, 8, 20}}, // too narrow for a square: the button takes what there is
        {1, 20, {0, 0, 0, 20}},
        {60, 14, {44, 0, 14, 14}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto& made = makeChip (bassTag, 1, true, c.width, c.height);
        auto* button = closeButtonOf (made);
        ASSERT_NE (button, nullptr);
        // This holds for the chip of width 1 too: the button there is empty but not hidden.
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getBounds(), c.expected);
    }
}

TEST_F (TagChipTest, IdealWidthIsTheTextWidthPlusTheHeightLessTwoAndNamesComeFromTheLookAndFeel)
{
    auto& made = makeChip (snareTag, 1, false);

    // "Snare" measures 5 * 7 = 35, and the height adds 20 - 2 = 18.
    EXPECT_EQ (made.getIdealWidth (20), 35 + 18);
    EXPECT_EQ (made.getIdealWidth (30), 35 + 28);
    EXPECT_EQ (made.getTagName(), "Snare");

    // The chip always asks for the short form.
    const std::vector<std::pair<int, bool>> expectedQueries{{20, false}, {30, false}};
    // An exact match also shows that each width call asks once, passes its height on unchanged,
    // and that building and sizing the chip ask nothing.
    EXPECT_EQ (lookAndFeel.widthQueries, expectedQueries);
    EXPECT_EQ (lookAndFeel.nameFlags, std::vector<bool>{false});
}

TEST_F (TagChipTest, ChipsSortInTheLookAndFeelsOrderOfTheirTags)
{
    // These chips are owned by the array and never join the window, since comparing needs only
    // their tags. The bass tag appears twice to give an equal pair.
    juce::OwnedArray<TagComponentWithCloseButton> chips;

    for (const auto& tag : {snareTag, bassTag, kickTag, bassTag})
        chips.add (new TagComponentWithCloseButton (&lookAndFeel, tag, 1, true));

    // The result is 1 when the second tag comes before the first, -1 the other way round, and 0
    // when neither is before the other, as with two chips of one tag.
    EXPECT_EQ (TagComponentWithCloseButton::compareElements (chips[0], chips[1]), 1);
    EXPECT_EQ (TagComponentWithCloseButton::compareElements (chips[1], chips[0]), -1);
    EXPECT_EQ (TagComponentWithCloseButton::compareElements (chips[1], chips[3]), 0);

    chips.sort (*chips.getFirst()); // any chip serves as the comparator object

    juce::StringArray order;

    for (auto* c : chips)
        order.add (c->getTagName());

    EXPECT_EQ (joined (order), "Bass | Bass | Kick | Snare");
}

//==============================================================================
TEST_F (TagChipTest, PaintAsksForTheTagInTheAreaLeftOfTheButtonAndForTheButton)
{
    // The text area starts at 2 and is 18 narrower than a chip of this height: 100 gives 82, so it
    // ends at 84, and 10 gives 0 instead of a negative width. The last flag needs both state 1 and
    // a toggleable chip.
    const struct
    {
        const char* what;
        int width, state;
        bool canToggle;
        juce::Rectangle<float> textArea;
        bool includedAndToggleable;
    } cases[] = {
        {"included, toggleable", 100, 1, true, {2, 0, 82, 20}, true},
        {"included, fixed", 100, 1, false, {2, 0, 82, 20}, false},
        {"excluded", 100, 3, true, {2, 0, 82, 20}, false},
        {"other state", 100, 2, true, {2, 0, 82, 20}, false},
        {"narrower than the button", 10, 1, true, {2, 0, 0, 20}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& made = makeChip (kickTag, c.state, c.canToggle, c.width, 20);
        // One look-and-feel serves all the cases, so the records of the previous chip must go
        // before the counts are checked.
        lookAndFeel.drawnTags.clear();
        lookAndFeel.drawnButtons.clear();

        juce::Image image (juce::Image::ARGB, c.width, 20, true);
        juce::Graphics g (image);
        // Paints the children as well, which is how the close button comes to be drawn.
        made.paintEntireComponent (g, false);

        ASSERT_EQ (lookAndFeel.drawnTags.size(), 1u);
        const auto& drawn = lookAndFeel.drawnTags.front();
        EXPECT_EQ (drawn.bounds, (juce::Rectangle<float> (0, 0, (float)c.width, 20)));
        EXPECT_EQ (drawn.textArea, c.textArea);
        EXPECT_EQ (drawn.tag, kickTag);
        EXPECT_FALSE (drawn.mouseOver);
        EXPECT_EQ (drawn.state, c.state);
        EXPECT_EQ (drawn.includedAndToggleable, c.includedAndToggleable);
        EXPECT_TRUE (drawn.isChip);

        // A chip of width 2 or less has an empty button, and an empty child is not painted.
        if (c.width > 2)
        {
            ASSERT_EQ (lookAndFeel.drawnButtons.size(), 1u);
            // The area is in the button's own coordinates, so it starts at (0, 0). Its width is 20
            // in the wide chip and 8 in the chip of width 10.
            const juce::Rectangle<int> wholeButton (0, 0, juce::jmin (c.width - 2, 20), 20);
            EXPECT_EQ (lookAndFeel.drawnButtons.front().area, wholeButton);
            EXPECT_FALSE (lookAndFeel.drawnButtons.front().highlighted);
        }
    }
}

TEST_F (TagChipTest, AHighlightedChipIsFilledLightBlueUnderTheTag)
{
    auto& made = makeChip (bassTag, 1, true);

    const auto pixelAfterPainting = [&made]
    {
        juce::Image image (juce::Image::ARGB, made.getWidth(), made.getHeight(), true);
        juce::Graphics g (image);
        made.paintEntireComponent (g, false);
        // This point is left of the close button, and the fake draws nothing, so any colour here
        // comes from the chip's own highlight.
        return image.getPixelAt (40, 10);
    };

    EXPECT_EQ (pixelAfterPainting().getAlpha(), 0);

    made.setHighlighted (true);
    EXPECT_TRUE (made.isHighlighted());
    const auto lit = pixelAfterPainting();
    // 153 is 60 percent of 255: the fill is translucent.
    EXPECT_EQ (lit.getAlpha(), 153);
    // The image stores colours multiplied by their alpha, so reading them back can be slightly off
    // through rounding.
    EXPECT_NEAR (lit.getRed(), 0xad, 2);
    EXPECT_NEAR (lit.getGreen(), 0xd8, 2);
    EXPECT_NEAR (lit.getBlue(), 0xe6, 2);

    made.setHighlighted (false);
    EXPECT_EQ (pixelAfterPainting().getAlpha(), 0);
}

TEST_F (TagChipTest, TheTagIsDrawnAsUnderTheMouseOnlyWhileThePointerIsOverTheChipItself)
{
    makeChip (bassTag, 1, true);
    showOnDesktop();

    const auto mouseOverWhenPainted = [this]
    {
        lookAndFeel.drawnTags.clear();
        juce::Image image (juce::Image::ARGB, chip->getWidth(), chip->getHeight(), true);
        juce::Graphics g (image);
        chip->paintEntireComponent (g, false);
        // The check for an empty list comes first because front() on an empty vector is undefined.
        return !lookAndFeel.drawnTags.empty() && lookAndFeel.drawnTags.front().mouseOver;
    };

    sendMouse ({30, 10}, {});
    EXPECT_TRUE (mouseOverWhenPainted());

    sendMouse ({88, 10}, {}); // over the close button
    EXPECT_FALSE (mouseOverWhenPainted());
    // The painting helper clears the tags but not the buttons, so the latest paint is the last
    // entry.
    EXPECT_TRUE (lookAndFeel.drawnButtons.back().highlighted);

    // Going back over the chip first makes the next move leave the chip itself and not its button.
    sendMouse ({30, 10}, {});
    sendMouse ({150, 30}, {}); // beside the chip, still in the window
    EXPECT_FALSE (mouseOverWhenPainted());
}

//==============================================================================
TEST_F (TagChipTest, ALeftClickOnTheChipReportsAClickAndOneOnTheButtonReportsClose)
{
    makeChip (bassTag, 1, true);
    showOnDesktop();

    clickAt ({30, 10});
    EXPECT_EQ (joined (listener.calls), "click");

    listener.calls.clear();
    clickAt ({88, 10});
    // Messages are delivered before the check, so it holds whether the report comes at once or
    // through the queue.
    svtest::deliverPendingMessages();
    // A single entry shows that a click on the button is not also reported as a click on the chip.
    EXPECT_EQ (joined (listener.calls), "close");

    EXPECT_EQ (openMenu(), nullptr);
}

TEST_F (TagChipTest, AListenerMayDeleteTheChipFromItsCallback)
{
    makeChip (bassTag, 1, true);
    showOnDesktop();

    ChipListener older;
    chip->addListener (&older); // called after the newer one... once the chip is gone, not at all
    // Removing and adding the fixture's listener makes it the newest, so it is called before the
    // older one.
    chip->removeListener (&listener);
    chip->addListener (&listener);

    // The chip dies while the click on its own button is still being handled, so the notifying
    // code must not touch the chip or go on to further listeners afterwards.
    listener.onCall = [this] (TagComponentWithCloseButton*) { chip.reset(); };

    clickAt ({88, 10});
    svtest::deliverPendingMessages();

    EXPECT_EQ (chip, nullptr);
    EXPECT_EQ (joined (listener.calls), "close");
    EXPECT_TRUE (older.calls.isEmpty());
}

TEST_F (TagChipTest, ListenersRunNewestFirstAndOneRemovedMeanwhileIsSkipped)
{
    auto& made = makeChip (bassTag, 1, true);
    ChipListener newer;
    // A null listener must be ignored, and the second add of the same listener must not make it
    // run twice: one click is expected to give one "click".
    made.addListener (nullptr);
    made.addListener (&newer);
    made.addListener (&newer);

    // The newer listener runs first and removes the other before its turn comes, so the chip
    // cannot work from a list it copied beforehand without checking it again.
    newer.onCall = [this, &made] (TagComponentWithCloseButton*) { made.removeListener (&listener); };
    showOnDesktop();
    clickAt ({30, 10});

    EXPECT_EQ (joined (newer.calls), "click");
    EXPECT_TRUE (listener.calls.isEmpty());

    // This listener is a local and dies before the fixture's chip, so it has to be removed here.
    made.removeListener (&newer);
}

//==============================================================================
TEST_F (TagChipTest, TheMenuSwitchesAnExcludedTagToIncludedAndBack)
{
    auto& made = makeChip (bassTag, 3, true);
    showOnDesktop();

    rightClick();
    EXPECT_EQ (joined (openMenuItems()), "Include Bass");
    // Opening the menu reports nothing; a state change is reported once an item is chosen.
    EXPECT_TRUE (listener.calls.isEmpty());

    chooseMenuItem ("Include Bass");
    EXPECT_EQ (made.getState(), 1);
    EXPECT_EQ (joined (listener.calls), "state 1");

    // The menu is built anew from the current state, so after the change to state 1 it offers the
    // opposite action.
    rightClick();
    EXPECT_EQ (joined (openMenuItems()), "Exclude Bass");

    chooseMenuItem ("Exclude Bass");
    EXPECT_EQ (made.getState(), 3);
    EXPECT_EQ (joined (listener.calls), "state 1 | state 3");
}

TEST_F (TagChipTest, WithoutToggleTheMenuOffersOnlyTheCopyItemAndOnlyWithAModifierKey)
{
    makeChip (kickTag, 1, false);
    showOnDesktop();

    rightClick();
    // With nothing to offer, no menu opens at all, not even an empty one.
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_TRUE (listener.calls.isEmpty());

    for (const auto key : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                           juce::ModifierKeys::altModifier})
    {
        SCOPED_TRACE (key);
        rightClick (key);
        EXPECT_EQ (joined (openMenuItems()), "Copy 2c000000-0000-4000-8000-00000000c1c0");
        // Each menu must be gone before the next press, or the next round could read the items of
        // the old one.
        juce::PopupMenu::dismissAllActiveMenus();
        svtest::pumpMessagesUntil ([] { return openMenu() == nullptr; });
    }

    EXPECT_TRUE (listener.calls.isEmpty());
}

TEST_F (TagChipTest, TheCopyItemPutsTheDashedUuidOnTheClipboard)
{
    makeChip (bassTag, 1, true);
    showOnDesktop();
    // Known text goes in first, so the final check cannot pass on something an earlier test left
    // on the clipboard.
    juce::SystemClipboard::copyTextToClipboard ("before");

    rightClick (juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (joined (openMenuItems()), "Exclude Bass | Copy 1b000000-0000-4000-8000-00000000ba55");

    chooseMenuItem ("Copy 1b000000-0000-4000-8000-00000000ba55");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "1b000000-0000-4000-8000-00000000ba55");
    // Copying is not a state change: the chip stays included and its listener hears nothing.
    EXPECT_EQ (chip->getState(), 1);
    EXPECT_TRUE (listener.calls.isEmpty());
}

TEST_F (TagChipTest, ChoosingFromAMenuWhoseChipIsGoneDoesNothing)
{
    makeChip (bassTag, 3, true);
    showOnDesktop();

    rightClick();
    ASSERT_EQ (joined (openMenuItems()), "Include Bass");

    // TearDown() can no longer remove the listener once the chip is null, so it is done here.
    chip->removeListener (&listener);
    chip.reset();
    // The menu is still open when its chip is destroyed, so its callback runs after the chip's
    // lifetime and must notice that before using it.
    chooseMenuItem ("Include Bass");

    EXPECT_TRUE (listener.calls.isEmpty());
}

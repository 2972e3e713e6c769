/*
 * Tests the twelve-key keyboard without a window. Layout and state are read straight from the
 * component, clicks go through JUCE's message queue to listeners that write into a shared log, and
 * painting is checked by drawing a single key into an off-screen image. Most tests build a
 * keyboard of their own, and where size matters they set it first, since the keys get their bounds
 * from it. The expected colours in the paint tests repeat the table passed to the constructor, so
 * both must change together.
 */
#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/z_keyboard_buttons.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Black body, white body, partly selected overlay, selected overlay: the filter sidebar's
// defaults.
const juce::Colour keyboardTestColours[4] = {juce::Colour (0xff38414b), juce::Colour (0xffd1dae3),
                                             juce::Colour (0x30ffffff), juce::Colour (0xff85d6ff)};

// Writes its name and the note into a log that several listeners share, so the log shows the order
// of the calls as well as their number. It can also delete the keyboard from inside the callback.
class RecordingKeyboardListener : public ZKeyboardButtons::Listener
{
public:
    RecordingKeyboardListener (juce::String listenerName, juce::StringArray& logToUse)
        : name (std::move (listenerName)), log (logToUse)
    {
    }

    void keyboardButtonClicked (int note) override
    {
        log.add (name + " " + juce::String (note));

        // Done after logging, so the entry is there even though the sender is gone once this
        // returns.
        if (keyboardToDelete != nullptr)
            keyboardToDelete->reset();
    }

    // Points to the owner rather than to the keyboard, so that the reset leaves the test's own
    // pointer null.
    std::unique_ptr<ZKeyboardButtons>* keyboardToDelete = nullptr;

private:
    const juce::String name;
    juce::StringArray& log;
};

/** Clicks a key the way a press on it would, and lets the click arrive. */
void clickKey (ZKeyboardButtons& keyboard, int note)
{
    // triggerClick only posts a message, so nothing has changed until the queue is run on the next
    // line. A listener may delete the keyboard there, so the reference must not be used
    // afterwards.
    keyboard.getKeyButton (note)->triggerClick();
    svtest::deliverPendingMessages();
}

// Calls the key's painting directly, so neighbours and overlapping keys play no part and pixel
// positions count from the key's own corner. The keyboard must have been given a size before.
juce::Image paintKey (ZKeyboardButtons::KeyButton& key, bool highlighted = false)
{
    auto image = imagecheck::makeClearImage (key.getWidth(), key.getHeight());
    juce::Graphics g (image);
    key.paintButton (g, highlighted, false);
    return image;
}
} // namespace

//==============================================================================
TEST (KeyboardButtons, TwelveKeysFromCWithBlackKeysMarkedAndEndsKnown)
{
    ZKeyboardButtons keyboard (keyboardTestColours);
    ASSERT_EQ (keyboard.getNumKeys(), 12);
    EXPECT_EQ (keyboard.getLowestNote(), 0);

    const bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

    for (int note = 0; note < 12; ++note)
    {
        SCOPED_TRACE (note);
        auto* key = keyboard.getKeyButton (note);
        ASSERT_NE (key, nullptr);
        EXPECT_EQ (key->getNote(), note);
        EXPECT_EQ (key->isBlack(), black[note]);
        EXPECT_EQ (ZKeyboardButtons::isBlackKey (note), black[note]);
        EXPECT_EQ (ZKeyboardButtons::isBlackKey (note + 24), black[note]);
        // A plain remainder is negative in C++: note 1 becomes -11, and -11 % 12 is -11, so it has
        // to be brought back to 1 before the octave pattern is looked up.
        EXPECT_EQ (ZKeyboardButtons::isBlackKey (note - 12), black[note]); // below C too
        EXPECT_EQ (key->getName(), "MidiKeyboardButton");
        EXPECT_FALSE (key->getWantsKeyboardFocus());
        EXPECT_EQ (key->getParentComponent(), &keyboard);
        EXPECT_TRUE (key->isVisible());
        EXPECT_EQ (key->getPosition(), note == 0 ? ZKeyboardButtons::KeyButton::leftmost
                                                 : (note == 11 ? ZKeyboardButtons::KeyButton::rightmost
                                                               : ZKeyboardButtons::KeyButton::inner));
    }

    // Just outside either end the answer is null, not the nearest key.
    EXPECT_EQ (keyboard.getKeyButton (-1), nullptr);
    EXPECT_EQ (keyboard.getKeyButton (12), nullptr);
}

TEST (KeyboardButtons, LayoutSharesTheWidthAmongSevenWhiteKeys)
{
    const struct
    {
        // A white key is a seventh of the width, rounded down; a black key is half of that, set
        // off by three quarters of it, and takes three fifths of the height. At 100 x 33 this
        // gives 100 / 7 = 14, 14 / 2 = 7, 10.5 cut to 10 and 19.8 cut to 19. At a width of 6 the
        // white keys come out as 0 and must not cause trouble.
        int width, height;
        int whiteWidth, blackWidth, blackOffset, blackHeight;
    } cases[] = {
        {140, 50, 20, 10, 15, 30}, // the sidebar's size
        {145, 10, 20, 10, 15, 6},  // 5 pixels left over stay empty at the right
        {100, 33, 14, 7, 10, 19},  // offsets and heights truncate
        {6, 4, 0, 0, 0, 2},        // too narrow for any key width
    };

    const int whiteNotes[] = {0, 2, 4, 5, 7, 9, 11};
    const int blackNotes[] = {1, 3, 6, 8, 10};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        ZKeyboardButtons keyboard (keyboardTestColours);
        keyboard.setSize (c.width, c.height);

        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE (whiteNotes[i]);
            // Here i counts places among the white keys, not notes: note 5 is the fourth white
            // key, so at a width of 140 it starts at 3 * 20 = 60.
            EXPECT_EQ (keyboard.getKeyButton (whiteNotes[i])->getBounds(),
                       juce::Rectangle<int> (i * c.whiteWidth, 0, c.whiteWidth, c.height));
        }

        for (auto note : blackNotes)
        {
            SCOPED_TRACE (note);
            auto* key = keyboard.getKeyButton (note);
            // The note below a black key is a white one in each of the five cases. At a width of
            // 140, note 1 starts at 0 + 15 and ends at 25, straddling the border at 20.
            const auto below = keyboard.getKeyButton (note - 1)->getX();
            EXPECT_EQ (key->getBounds(),
                       juce::Rectangle<int> (below + c.blackOffset, 0, c.blackWidth, c.blackHeight));

            // Over every white key, so a press on the overlap reaches the black one.
            for (auto white : whiteNotes)
                EXPECT_GT (keyboard.getIndexOfChildComponent (key),
                           keyboard.getIndexOfChildComponent (keyboard.getKeyButton (white)));
        }
    }
}

//==============================================================================
TEST (KeyboardButtons, KeyStatesOutsideTheKeyboardAreIgnored)
{
    const struct
    {
        // Notes 12 and -1 are one step outside the range: setting them does nothing, and reading
        // them gives 0. Switching off a key that is already off leaves no selected note, reported
        // as -1.
        int note, state;
        int expectedState; // of that note afterwards
        int selectedNote;
    } cases[] = {
        {4, 1, 1, 4},   {9, 2, 2, 9},   {0, 1, 1, 0},  {11, 2, 2, 11},
        {12, 1, 0, -1}, {-1, 1, 0, -1}, {5, 0, 0, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        ZKeyboardButtons keyboard (keyboardTestColours);
        keyboard.setKeyState (c.note, c.state);
        EXPECT_EQ (keyboard.getKeyState (c.note), c.expectedState);
        EXPECT_EQ (keyboard.getSelectedNote(), c.selectedNote);

        for (int note = 0; note < 12; ++note)
        {
            // For the notes outside the keyboard this skips nothing, so all twelve keys are shown
            // to be untouched.
            if (note != c.note)
            {
                EXPECT_EQ (keyboard.getKeyState (note), 0) << "note " << note;
            }
        }
    }
}

TEST (KeyboardButtons, TheLowestKeyThatIsOnIsTheSelectedNote)
{
    ZKeyboardButtons keyboard (keyboardTestColours);
    EXPECT_EQ (keyboard.getSelectedNote(), -1);

    // The higher note is set first, so returning the first or the last key changed is told apart
    // from returning the lowest where it counts: 4 here and 2 further down.
    keyboard.setKeyState (9, 1);
    keyboard.setKeyState (4, 1);
    EXPECT_EQ (keyboard.getSelectedNote(), 4);

    keyboard.setKeyState (4, 0);
    keyboard.setKeyState (2, 2); // partly selected counts too
    EXPECT_EQ (keyboard.getSelectedNote(), 2);

    keyboard.setKeyState (2, 2); // unchanged
    EXPECT_EQ (keyboard.getKeyState (2), 2);

    keyboard.clearAllKeys();
    EXPECT_EQ (keyboard.getSelectedNote(), -1);

    for (int note = 0; note < 12; ++note)
        EXPECT_EQ (keyboard.getKeyState (note), 0) << "note " << note;
}

//==============================================================================
TEST (KeyboardButtons, ClicksCycleTheStateAndTellListenersNewestFirst)
{
    juce::StringArray log;
    ZKeyboardButtons keyboard (keyboardTestColours);
    // Both write to the same log and hold it by reference, so it is declared before them.
    RecordingKeyboardListener a ("a", log), b ("b", log);
    keyboard.addListener (&a);
    keyboard.addListener (&b);
    // Adding a listener again must neither call it twice nor move it to the front; the log below
    // shows one "a" per click, still after "b".
    keyboard.addListener (&a);

    // Partly selected becomes selected, selected becomes off, off becomes selected.
    keyboard.setKeyState (7, 2);
    // Starting from 2, the three clicks go to 1, 0 and 1 again.
    const int expectedStates[] = {1, 0, 1};

    for (auto expected : expectedStates)
    {
        clickKey (keyboard, 7);
        EXPECT_EQ (keyboard.getKeyState (7), expected);
    }

    EXPECT_EQ (log, juce::StringArray ({"b 7", "a 7", "b 7", "a 7", "b 7", "a 7"}));

    log.clear();
    keyboard.removeListener (&b);
    clickKey (keyboard, 10);
    EXPECT_EQ (keyboard.getKeyState (10), 1);
    EXPECT_EQ (log, juce::StringArray ({"a 10"}));
}

TEST (KeyboardButtons, AListenerDeletingTheKeyboardStopsTheOthers)
{
    juce::StringArray log;
    // Owned by a pointer, so that a listener can destroy it in the middle of a click.
    auto keyboard = std::make_unique<ZKeyboardButtons> (keyboardTestColours);
    RecordingKeyboardListener a ("a", log), b ("b", log);
    keyboard->addListener (&a);
    // Added last and so called first; in the other order "a" would have logged before the
    // deletion, and the test would prove nothing.
    keyboard->addListener (&b);
    b.keyboardToDelete = &keyboard;

    clickKey (*keyboard, 3);
    EXPECT_TRUE (keyboard == nullptr);
    // The key whose click is being handled is destroyed too, so after each callback the sender
    // must find out whether it still exists before it goes on to "a".
    EXPECT_EQ (log, juce::StringArray ({"b 3"}));
}

//==============================================================================
TEST (KeyboardButtonsPaint, WhiteKeysRoundOnlyTheirOuterCorners)
{
    const juce::Colour white (0xffd1dae3);
    const struct
    {
        // Notes 0 and 11 are the outermost keys, and note 4 stands for those between.
        int note;
        bool leftRounded, rightRounded;
    } cases[] = {
        {0, true, false},
        {11, false, true},
        {4, false, false},
    };

    ZKeyboardButtons keyboard (keyboardTestColours);
    // Makes each white key 20 x 50, so columns 0 and 19 are the gaps and columns 1 to 18 the face.
    keyboard.setSize (140, 50);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto image = paintKey (*keyboard.getKeyButton (c.note));

        // A pixel's gap on either side; the face runs the full height.
        for (int y : {0, 25, 49})
        {
            EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (19, y).getAlpha(), 0);
        }

        EXPECT_EQ (image.getPixelAt (10, 0), white);
        EXPECT_EQ (image.getPixelAt (10, 49), white);

        // The corner pixels of the face are cut away only where the corner is rounded.
        for (int y : {0, 49})
        {
            // Edges are smoothed, so a rounded corner pixel is partly covered rather than empty;
            // under half counts as cut away. Comparing two truth values also catches a corner that
            // is round where it should be square.
            EXPECT_EQ (image.getPixelAt (1, y).getAlpha() < 128, c.leftRounded) << "left, row " << y;
            EXPECT_EQ (image.getPixelAt (18, y).getAlpha() < 128, c.rightRounded) << "right, row " << y;
        }
    }
}

TEST (KeyboardButtonsPaint, StatesOverlayTheBodyAndHoverBrightensIt)
{
    const juce::Colour black (0xff38414b), white (0xffd1dae3), partial (0x30ffffff), full (0xff85d6ff);
    // Brightness grows by a tenth and stops at 1, so a body that is already bright does not run
    // over.
    const auto brighter = [] (juce::Colour c)
    { return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 1.1f)); };

    const struct
    {
        const char* name;
        int note, state;
        bool hover;
        // Points are in the key's own coordinates. The black key is 10 x 30 here: its overlay
        // covers columns 3 to 6 and ends at row 27, leaving rows 28 and 29 bare. For the white
        // keys the outside point is in the gap, hence transparent.
        juce::Point<int> inside, outside; // in the overlay, and on the bare body
        juce::Colour insideColour, outsideColour;
    } cases[] = {
        {"white, selected", 4, 1, false, {10, 25}, {0, 25}, full, juce::Colours::transparentBlack},
        {"white, partly",
         4,
         2,
         false,
         {10, 25},
         {0, 25},
         white.overlaidWith (partial),
         juce::Colours::transparentBlack},
        {"white, off, hovered",
         4,
         0,
         true,
         {10, 25},
         {0, 25},
         brighter (white),
         juce::Colours::transparentBlack},
        {"black, selected: 3 pixel sides", 1, 1, false, {3, 10}, {2, 10}, full, black},
        {"black, selected: 2 pixels short", 1, 1, false, {5, 27}, {5, 28}, full, black},
        {"black, partly, hovered",
         1,
         2,
         true,
         {5, 10},
         {1, 10},
         brighter (black).overlaidWith (partial),
         brighter (black)},
    };

    ZKeyboardButtons keyboard (keyboardTestColours);
    keyboard.setSize (140, 50);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The keyboard is reused, so each case sets the state of its key afresh, including 0 after
        // an earlier 2.
        keyboard.setKeyState (c.note, c.state);
        const auto image = paintKey (*keyboard.getKeyButton (c.note), c.hover);
        // Blending and brightness changes round, so each check allows a difference of 2. In the
        // hovered, partly selected case the body is brightened first and the overlay laid on top
        // unchanged.
        EXPECT_TRUE (
            imagecheck::coloursAreClose (image.getPixelAt (c.inside.x, c.inside.y), c.insideColour, 2))
            << image.getPixelAt (c.inside.x, c.inside.y).toDisplayString (true);
        EXPECT_TRUE (
            imagecheck::coloursAreClose (image.getPixelAt (c.outside.x, c.outside.y), c.outsideColour, 2))
            << image.getPixelAt (c.outside.x, c.outside.y).toDisplayString (true);
    }
}

TEST (KeyboardButtonsPaint, NarrowBlackKeysInsetTheirOverlayByTwoPixels)
{
    const juce::Colour black (0xff38414b), full (0xff85d6ff);
    const struct
    {
        // 140 / 7 / 2 gives 10 pixels and 126 / 7 / 2 gives 9, the two sides of the step between
        // an inset of 3 and one of 2.
        int keyboardWidth; // black keys half a white key wide
        int firstOverlayColumn;
    } cases[] = {
        {140, 3}, // 10 pixels wide
        {126, 2}, // 9 pixels wide
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keyboardWidth);
        ZKeyboardButtons keyboard (keyboardTestColours);
        keyboard.setSize (c.keyboardWidth, 50);
        keyboard.setKeyState (6, 1);
        auto& key = *keyboard.getKeyButton (6);
        const auto image = paintKey (key);
        // The inset is the same on both sides, so the right edge mirrors the left. At 9 pixels
        // last is 8 and the overlay runs from column 2 to 6; at 10 pixels last is 9 and it runs
        // from 3 to 6.
        const auto last = key.getWidth() - 1;

        EXPECT_EQ (image.getPixelAt (c.firstOverlayColumn - 1, 5), black);
        EXPECT_EQ (image.getPixelAt (c.firstOverlayColumn, 5), full);
        EXPECT_EQ (image.getPixelAt (last - c.firstOverlayColumn, 5), full);
        EXPECT_EQ (image.getPixelAt (last - c.firstOverlayColumn + 1, 5), black);
    }
}

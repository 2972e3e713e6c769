/*
 * Checks the alert windows in both layouts by comparing their sizes, button bounds, answers and
 * painted pixels with values worked out independently here. Windows that are only measured or
 * painted stay in a unique_ptr; those that must answer go through the fixture's show(), which
 * connects them to an AnswerLog and gives up ownership. Clicks and modal dismissals arrive through
 * the JUCE message loop, so tests pump messages before they read the log. Modal windows, scheme
 * colours and application options are shared by the whole process, so the fixture closes leftover
 * windows after each test and ScopedDialogColours restores the colours.
 */
#include <common/sv_test_support.h>
#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "image_checks.h"

#include <memory>
#include <optional>

namespace
{
/** The answers one window reported; its callback shares the record, so an answer delivered
    after the test's own scope has ended (when the fixture closes the window) finds it alive.
*/
struct AnswerLog
{
    // Lives on the heap, apart from AnswerLog, so that the callback can own a share of it. Answers
    // are kept as a list rather than a single value, which lets a test notice a window that
    // reports twice.
    struct Record
    {
        std::vector<int> answers;
        bool onMessageThread = false;
    };

    // The lambda captures the shared pointer and not `this`; capturing `this` would leave it
    // writing to a dead stack object when a window reports late.
    SvNotify::ResultCallback callback()
    {
        return [shared = record] (SvNotify::ButtonResult result)
        {
            // Noted before the answer is stored, so a test that waits for an answer finds the flag
            // already set for it. The flag describes the latest answer and stays false while there
            // is none.
            shared->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            shared->answers.push_back (result);
        };
    }

    // Must stay declared before the two references below: members are initialised in declaration
    // order, and both references are bound to what this pointer holds.
    std::shared_ptr<Record> record = std::make_shared<Record>();
    // Shorthand into the record, so tests can write log.answers. It refers to the same vector the
    // callback appends to, not to a copy.
    std::vector<int>& answers = record->answers;
    bool& onMessageThread = record->onMessageThread;
};

// Cancelling only asks the modal components to finish, and the manager completes that through
// messages. The count therefore has to be pumped down to zero before the next test starts, or that
// test would run behind a modal window.
void closeAlertWindows()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    svtest::pumpMessagesFor (20); // lets the modal manager delete the dismissed windows
}

/** The heading face, found the way a reader of the design would: Montserrat Bold, embedded. */
juce::Font headingFont (float height)
{
    // Looks the face up by family and style instead of asking SvAlertWindow for its font, so a
    // window set in another face gives different heights and fails the comparisons.
    auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height));
    EXPECT_NE (face, nullptr);
    // A font made from a typeface starts at JUCE's default height, so the height has to be applied
    // here, although it was already part of the lookup font.
    return juce::Font (face).withHeight (height);
}

// Lays the text out as one attributed string and returns the unrounded height. Callers pass the
// width left after the margins, not the window's width, and decide themselves when to truncate.
float laidOutHeight (const juce::String& text, const juce::Font& font, float maxWidth,
                     juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.setJustification (justification);
    attributed.append (text, font);
    juce::TextLayout layout;
    layout.createLayout (attributed, maxWidth);
    return layout.getHeight();
}

// Truncates this height on its own, before it is added to anything. The order matters for exact
// comparisons: heights of 20.6 and 36.7 count as 20 + 36 = 56, while truncating their sum would
// give 57. The heading gets the window width less 75, so 325 pixels in a 400-pixel window.
int truncatedTitleHeight (const juce::String& title, float width, juce::Justification justification)
{
    return (int)laidOutHeight (title, headingFont (20.0f), width - 75.0f, justification);
}

/** The vertical window's heading: lines of about equal length. */
int balancedTitleHeight (const juce::String& title, float width)
{
    // The font and the available width are those of truncatedTitleHeight; only the layout call
    // differs. Balancing may end lines earlier than the full width would require, so this height
    // must come from the balanced layout itself.
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (title, headingFont (20.0f));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, width - 75.0f);
    return (int)layout.getHeight();
}

// Applies insertBreaksInLongRuns before measuring, because the breaks add lines: an unbroken run
// of 120 characters becomes at least three lines. The text width is the window's less 47, so 353
// pixels in a 400-pixel window.
int truncatedMessageHeight (const juce::String& message, float width, juce::Justification justification)
{
    return (int)laidOutHeight (insertBreaksInLongRuns (message), juce::Font (17.0f), width - 47.0f,
                               justification);
}

// Builds a window that is neither shown nor modal and that the caller still owns. Layout 1 selects
// the vertical window and any other value the horizontal one. Callers pass one to three captions.
std::unique_ptr<SvAlertWindow> makeWindow (int layout, const juce::String& title, const juce::String& message,
                                           juce::StringArray captions, int width, int errorCode = 0)
{
    // Counted before the padding below. Counted afterwards, it would be 3 for every window, and a
    // one-button case would ask for three buttons. A blank caption given by the caller does count,
    // which is how a button without text is requested.
    const int numButtons = captions.size();
    // The constructors take three captions whatever the button count, so the missing ones are
    // filled with empty strings. The array was passed by value, so the caller's captions stay as
    // they were.
    while (captions.size() < 3)
        captions.add ({});

    if (layout == 1)
        return std::make_unique<SvAlertWindowVertical> (errorCode, 1, title, message, captions[0],
                                                        captions[1], captions[2], numButtons, width);

    return std::make_unique<SvAlertWindow> (errorCode, 1, title, message, captions[0], captions[1],
                                            captions[2], numButtons, width);
}

// For tests where only the number of buttons matters: three fixed captions are passed every time,
// and numButtons alone decides how many are used. The error code is 0, so these windows have no
// link beside the heading.
std::unique_ptr<SvAlertWindow> makeWindow (int layout, const juce::String& title, const juce::String& message,
                                           int numButtons, int width)
{
    if (layout == 1)
        return std::make_unique<SvAlertWindowVertical> (0, 1, title, message, "One", "Two", "Three",
                                                        numButtons, width);

    return std::make_unique<SvAlertWindow> (0, 1, title, message, "One", "Two", "Three", numButtons, width);
}

/** Colours the dialog reads while painting, set to values no default has, and put back after. */
class ScopedDialogColours
{
public:
    // Saves all four colours but replaces only the background and the border. Tests that look for
    // text set the heading and body colours themselves afterwards, and the destructor undoes those
    // changes as well.
    ScopedDialogColours()
        : savedBg (SvColours::dialogBg), savedBorder (SvColours::dialogBorder),
          savedHeading (SvColours::dialogTextHeading), savedBody (SvColours::dialogTextBody)
    {
        SvColours::dialogBg = juce::Colour (0xff102030);
        SvColours::dialogBorder = juce::Colour (0xffc0a080);
    }

    // Being a destructor, this also runs when an ASSERT leaves the test early, so changed colours
    // cannot leak into the next test.
    ~ScopedDialogColours()
    {
        SvColours::dialogBg = savedBg;
        SvColours::dialogBorder = savedBorder;
        SvColours::dialogTextHeading = savedHeading;
        SvColours::dialogTextBody = savedBody;
    }

private:
    juce::Colour savedBg, savedBorder, savedHeading, savedBody;
};

::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected)
{
    // Allows a difference of 2 in each channel, alpha included, to absorb rounding in blending:
    // 0x10 matches 0x12 but not 0x13.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int)a - (int)b) <= 2; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed()) &&
        near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    // Both colours go into the result, so a failed EXPECT_TRUE prints them instead of just
    // "false". This text is built for each mismatch, also when areaContains merely uses the result
    // as a yes or no, so scanned areas are best kept small.
    return ::testing::AssertionFailure()
           << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

/** Whether any pixel in the area is close to the colour. */
bool areaContains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The right and bottom edges are exclusive, as in juce::Rectangle: an area of {20, 15, 120,
    // 22} covers x 20 to 139 and y 15 to 36.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursMatch (image.getPixelAt (x, y), colour))
                return true;

    return false;
}

// Closes whatever a test left open. GoogleTest calls TearDown after a failed ASSERT too, so a
// window still waiting for its answer does not stay modal into the next test.
class AlertWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { closeAlertWindows(); }

    /** Shows a window made with new; from here on it belongs to itself. */
    SvAlertWindow* show (std::unique_ptr<SvAlertWindow> window, AnswerLog& log)
    {
        // Ownership is released before the window is shown, because a window that deletes itself
        // must not be deleted again by a unique_ptr. The returned pointer is only good until the
        // window has closed; tests that pump messages beyond that point watch it through a
        // SafePointer.
        auto* shown = window.release();
        shown->show (log.callback());
        return shown;
    }
};
} // namespace

//==============================================================================
TEST (AlertWindowTexts, InsertBreaksInLongRunsBreaksEveryFiftyCharactersAndBeforeLateFullStops)
{
    const auto run = [] (int length) { return juce::String::repeatedString ("x", length); };
    // Two bytes in UTF-8 but one character. Fifty of them take 100 bytes, so counting bytes would
    // put the first break far too early. CharPointer_UTF8 is needed because a juce::String made
    // from a plain char pointer expects ASCII.
    const juce::String eAcute (juce::CharPointer_UTF8 ("\xc3\xa9"));

    // The expected texts show how the count works. The first line of a run holds 49 characters,
    // but after a break the character that opens the new line is not counted, so later lines hold
    // 50: a run of 120 splits into 49 + 50 + 21. The same holds after a full-stop break, where the
    // line is the stop plus 49 characters.
    const struct
    {
        const char* name;
        juce::String message, expected;
    } cases[] = {
        {"short words stay", "a few short words. With full stops.", "a few short words. With full stops."},
        {"49 characters stay", run (49), run (49)},
        {"the 50th character starts a new line", run (50), run (49) + "\n" + "x"},
        {"120 characters break before the 50th and the 100th", run (120),
         run (49) + "\n" + run (50) + "\n" + run (21)},
        {"white space starts a new run", run (40) + " " + run (40), run (40) + " " + run (40)},
        {"a tab or line break also starts a new run", run (40) + "\t" + run (40) + "\n" + run (40),
         run (40) + "\t" + run (40) + "\n" + run (40)},
        {"a full stop before the 30th character stays", run (28) + ".wav", run (28) + ".wav"},
        {"a full stop from the 30th character on breaks", run (29) + ".wav", run (29) + "\n.wav"},
        {"the count restarts after a full-stop break, without the full stop", run (35) + "." + run (50),
         run (35) + "\n." + run (49) + "\n" + "x"},
        {"multi-byte characters count once each", juce::String::repeatedString (eAcute, 50),
         juce::String::repeatedString (eAcute, 49) + "\n" + eAcute},
        {"empty", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (insertBreaksInLongRuns (c.message), c.expected);
    }
}

TEST (AlertWindowTexts, ErrorCodeLabelsNameTheEightUserContentCodesAndOfferHelpForTheRest)
{
    // Covers both ends of the range 1 to 8 and the values just outside it. Zero has a label here
    // although a window with code 0 gets no link: whether a link exists is decided apart from its
    // label.
    const struct
    {
        int code;
        const char* label;
    } cases[] = {
        {1, "UC01"}, {2, "UC02"}, {3, "UC03"},     {4, "UC04"},     {5, "UC05"},      {6, "UC06"},
        {7, "UC07"}, {8, "UC08"}, {0, "Get Help"}, {9, "Get Help"}, {12, "Get Help"}, {-1, "Get Help"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        EXPECT_EQ (errorCodeLabel (c.code), juce::String (c.label));
    }
}

//==============================================================================
TEST_F (AlertWindowTest, HeightsFollowTheTextsAsLaidOut)
{
    const auto longTitle = juce::String ("A heading long enough to need a second line here");
    const auto longMessage =
        juce::String ("This message runs over several lines because it keeps on going ") +
        "and going, long after any sensible alert would have stopped, to make the " + "layout wrap.";

    // Mixes one-line, wrapped and absent texts with different button counts and widths, because
    // the two layouts treat these differently: the number of buttons changes the height of the
    // vertical window only.
    const struct
    {
        int layout, numButtons, width;
        juce::String title, message;
    } cases[] = {
        {0, 1, 400, "Message", ""},
        {0, 2, 400, "Message", "One line."},
        {0, 3, 650, longTitle, longMessage},
        {0, 1, 400, longTitle, longMessage},
        {0, 2, 400, "", juce::String::repeatedString ("x", 120)},
        {1, 1, 400, "", ""},
        {1, 2, 400, "Buy this pack?", ""},
        {1, 3, 500, "", longMessage},
        {1, 3, 400, longTitle, longMessage},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("layout " + juce::String (c.layout) + ", " + juce::String (c.numButtons) +
                      " buttons, " + juce::String (c.width) + " wide: " + c.title + " / " + c.message);
        auto window = makeWindow (c.layout, c.title, c.message, c.numButtons, c.width);

        const auto width = (float)c.width;

        if (c.layout == 0)
        {
            // The horizontal height has a fixed part of 95, and a message adds its own height plus
            // a gap of 22, which makes 117. With a heading of 24 and a message of 20, the window
            // is 24 + 20 + 117 = 161 high. All buttons share one row, so their number does not
            // enter.
            const auto topLeft = juce::Justification::topLeft;
            const int titleHeight = truncatedTitleHeight (c.title, width, topLeft);
            const int expected = c.message.isEmpty()
                                     ? titleHeight + 95
                                     : titleHeight + truncatedMessageHeight (c.message, width, topLeft) + 117;
            EXPECT_EQ (window->getDesiredHeight(), expected);
        }
        else
        {
            const auto centred = juce::Justification::centred;
            // The margins of the vertical window: 20 above the texts and 10 below the last button.
            // Each text that is present adds its height and a gap of 20; an absent one adds
            // neither.
            int expected = 30;

            if (c.title.isNotEmpty())
                expected += balancedTitleHeight (c.title, width) + 20;

            if (c.message.isNotEmpty())
                expected += truncatedMessageHeight (c.message, width, centred) + 20;

            // Each button takes 30 pixels plus a gap of 5, and the last one has no gap below it,
            // hence the 5 taken off. One button and no texts give 30 + 35 - 5 = 60.
            EXPECT_EQ (window->getDesiredHeight(), expected + 35 * c.numButtons - 5);
        }
    }
}

TEST_F (AlertWindowTest, TheHeadingIsSetInTheTwentyPixelBoldFaceAndWrapsAtTheWidthLessSeventyFive)
{
    // A one-line heading of a 20-pixel face is a little over 20 pixels tall; the long heading
    // fits in 650 - 75 pixels but not in 400 - 75, so it takes one more line in the narrow window.
    const auto title = juce::String ("A heading long enough to need a second line here");
    // Measured at 400 pixels, but the height of a single line does not depend on the width, so it
    // serves for both windows below.
    const int oneLine = truncatedTitleHeight ("Message", 400.0f, juce::Justification::topLeft);
    EXPECT_GE (oneLine, 20);
    EXPECT_LT (oneLine, 30);

    auto narrow = makeWindow (0, title, "", 1, 400);
    auto wide = makeWindow (0, title, "", 1, 650);
    EXPECT_EQ (wide->getDesiredHeight(), oneLine + 95);
    // Only a lower bound, since the exact height is covered by the test above. The 1 taken off
    // leaves room for truncation, because oneLine was itself cut down to a whole number.
    EXPECT_GE (narrow->getDesiredHeight(), 2 * oneLine - 1 + 95);
}

TEST_F (AlertWindowTest, HorizontalButtonsShareTheRowAboveTheBottomEdge)
{
    using R = juce::Rectangle<int>;

    // The row runs from 53 to 23 pixels above the bottom edge, with 20 pixels free at each side.
    // Two buttons are 14 apart and three are 15 apart. At 500 wide, three buttons share 460 - 30 =
    // 430 pixels: the first two get 143, and the last takes the remaining 144 so that the row ends
    // exactly at x 480.
    const struct
    {
        int numButtons, width, height;
        std::vector<R> expected;
    } cases[] = {
        {1, 400, 200, {R (20, 147, 360, 30)}},
        {2, 400, 200, {R (20, 147, 173, 30), R (207, 147, 173, 30)}},
        {3, 400, 200, {R (20, 147, 110, 30), R (145, 147, 110, 30), R (270, 147, 110, 30)}},
        {2, 500, 150, {R (20, 97, 223, 30), R (257, 97, 223, 30)}},
        {3, 500, 150, {R (20, 97, 143, 30), R (178, 97, 143, 30), R (336, 97, 144, 30)}},
        {3, 650, 76, {R (20, 23, 193, 30), R (228, 23, 193, 30), R (436, 23, 194, 30)}},
        // Lower than 76 pixels the row stays at y 23 and loses height.
        {1, 400, 60, {R (20, 23, 360, 14)}},
        // Narrower than the margins, nothing gets a negative size.
        {3, 30, 100, {R (20, 47, 0, 30), R (20, 47, 0, 30), R (20, 47, 0, 30)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numButtons) + " buttons in " + juce::String (c.width) + "x" +
                      juce::String (c.height));
        auto window = makeWindow (0, "Title", "Message", c.numButtons, c.width);
        // JUCE calls resized() from within setSize() when the size changes, so the bounds can be
        // read straight away, without showing the window or pumping messages.
        window->setSize (c.width, c.height);

        // Must be an ASSERT: the loop indexes the expected list by the window's button count, and
        // one button too many would read past its end.
        ASSERT_EQ (window->getNumButtons(), (int)c.expected.size());

        for (int i = 0; i < window->getNumButtons(); ++i)
            EXPECT_EQ (window->getButton (i)->getBounds(), c.expected[(size_t)i]) << "button " << i + 1;
    }
}

TEST_F (AlertWindowTest, VerticalButtonsStackFullWidthFromTheBottom)
{
    using R = juce::Rectangle<int>;

    // The last button starts 40 pixels above the bottom edge, and each one before it 35 higher.
    // Nothing may rise above y 10. At a height of 60 the middle button would span -15 to 15, so 10
    // to 15 remains, 5 pixels; the top one would end at -20 and is left with no height.
    const struct
    {
        int numButtons, width, height;
        std::vector<R> expected;
    } cases[] = {
        {1, 400, 200, {R (10, 160, 380, 30)}},
        {2, 400, 200, {R (10, 125, 380, 30), R (10, 160, 380, 30)}},
        {3, 500, 300, {R (10, 190, 480, 30), R (10, 225, 480, 30), R (10, 260, 480, 30)}},
        // One title line of 20 and a message of two lines, 36 high: 3 x 35 + 70 + 56 - 5 = 226.
        {3, 400, 226, {R (10, 116, 380, 30), R (10, 151, 380, 30), R (10, 186, 380, 30)}},
        // Too low for the stack: the bottom button keeps its height, the upper ones are squeezed.
        {3, 400, 60, {R (10, 10, 380, 0), R (10, 10, 380, 5), R (10, 20, 380, 30)}},
        {1, 400, 15, {R (10, 10, 380, 0)}},
        {1, 15, 100, {R (10, 60, 0, 30)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numButtons) + " buttons in " + juce::String (c.width) + "x" +
                      juce::String (c.height));
        auto window = makeWindow (1, "Title", "Message", c.numButtons, c.width);
        window->setSize (c.width, c.height);

        ASSERT_EQ (window->getNumButtons(), (int)c.expected.size());

        for (int i = 0; i < window->getNumButtons(); ++i)
            EXPECT_EQ (window->getButton (i)->getBounds(), c.expected[(size_t)i]) << "button " << i + 1;
    }
}

TEST_F (AlertWindowTest, ButtonsAreDialogButtonsWithCaptionsInOrderAndCommandIdsByIndex)
{
    // The middle entry and its neighbours all differ, so a swapped order shows up in the caption
    // comparison.
    const juce::StringArray captions{"Keep both", "Replace", "Don't copy"};
    auto window = makeWindow (0, "Copy files", "", captions, 500);

    ASSERT_EQ (window->getNumButtons(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* button = window->getButton (i);
        EXPECT_EQ (button->getButtonText(), captions[i]);
        EXPECT_EQ (button->getProperties()["button_type"].toString(), "svDialog");
        // The ID equals the index, and the same numbers come back as the window's answers in the
        // tests below.
        EXPECT_EQ (button->getCommandID(), i);
        // Together with the next check: a button can be reached with the keyboard, but clicking it
        // does not move the focus to it.
        EXPECT_TRUE (button->getWantsKeyboardFocus());
        EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getParentComponent(), window.get());
    }

    EXPECT_EQ (window->getName(), "Copy files");
    EXPECT_FALSE (window->isVisible()); // only show() shows it
    EXPECT_FALSE (window->isOpaque());
    // An index one past the last button gives null, so a caller can probe for a button without
    // knowing the count.
    EXPECT_EQ (window->getButton (3), nullptr);
}

//==============================================================================
TEST_F (AlertWindowTest, KeysClickTheButtonsTheyBelongTo)
{
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);
    const auto escapeKey = juce::KeyPress (juce::KeyPress::escapeKey);
    const juce::StringArray copyCaptions{"Keep both", "Replace", "Don't copy"};

    // Return presses the first button. Escape presses the last one when there are one or two
    // buttons and is left unused with three. Letters work only with three buttons, and only for
    // the second and third captions, by their first letter in either case: "Replace" answers to R
    // and "Don't copy" to D.
    const struct
    {
        const char* name;
        int layout;
        juce::StringArray captions;
        juce::KeyPress key;
        std::optional<int> expected; // none: the key is not used
    } cases[] = {
        {"one button: Return", 0, {"OK"}, returnKey, 0},
        {"one button: Escape", 0, {"OK"}, escapeKey, 0},
        {"one button: another key", 0, {"OK"}, juce::KeyPress ('o'), std::nullopt},
        {"two buttons: Return", 0, {"Yes", "No"}, returnKey, 0},
        {"two buttons: Escape", 0, {"Yes", "No"}, escapeKey, 1},
        {"two buttons: letters are not shortcuts", 0, {"Yes", "No"}, juce::KeyPress ('n'), std::nullopt},
        {"three buttons: Return", 0, copyCaptions, returnKey, 0},
        {"three buttons: R", 0, copyCaptions, juce::KeyPress ('r'), 1},
        {"three buttons: upper-case R", 0, copyCaptions, juce::KeyPress ('R'), 1},
        {"three buttons: D", 0, copyCaptions, juce::KeyPress ('d'), 2},
        {"three buttons: Escape is not used", 0, copyCaptions, escapeKey, std::nullopt},
        {"three buttons: the first caption has no letter", 0, copyCaptions, juce::KeyPress ('k'),
         std::nullopt},
        {"blank middle button has no shortcut", 0, {"Keep", "", "Delete"}, juce::KeyPress ('d'), 2},
        {"vertical: Escape", 1, {"Buy", "Not now"}, escapeKey, 1},
        {"vertical, one button: Escape", 1, {"OK"}, escapeKey, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AnswerLog log;
        auto* window = show (makeWindow (c.layout, "Question", "Which one?", c.captions, 500), log);
        // Becomes null when the component is deleted, so the wait below can tell that the window
        // has gone without touching a dangling pointer.
        juce::Component::SafePointer<juce::Component> alive (window);

        // The handler is called directly, so the test does not depend on the window having the
        // system's keyboard focus. Its return value tells JUCE whether the key was consumed.
        const bool used = window->keyPressed (c.key, window);
        EXPECT_EQ (used, c.expected.has_value());

        if (!used)
        {
            // An answer would arrive later through the message loop, so checking at once would
            // prove nothing. After this pause the window is dismissed, which makes it report and
            // leaves nothing modal for the next case.
            svtest::pumpMessagesFor (50);
            EXPECT_TRUE (log.answers.empty());
            window->dismiss();
        }

        // Waits for both the answer and the deletion, since the order in which they happen is no
        // part of this test. With both done, no window of this case overlaps the next one.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !log.answers.empty() && alive == nullptr; }));
        ASSERT_EQ (log.answers.size(), 1u);
        // A key that was not used ends in the dismissal above, and a dismissed window reports -1.
        EXPECT_EQ (log.answers[0], c.expected.value_or (-1));
        EXPECT_TRUE (log.onMessageThread);
    }
}

TEST_F (AlertWindowTest, TheBlankMiddleButtonReportsOne)
{
    // A button without a caption still counts: it keeps its place in the order, so its answer is 1
    // and the third button's stays 2.
    AnswerLog log;
    auto* window = show (makeWindow (0, "Question", "", {"Keep", "", "Delete"}, 500), log);

    ASSERT_EQ (window->getNumButtons(), 3);
    EXPECT_TRUE (window->getButton (1)->getButtonText().isEmpty());
    // triggerClick() only posts a message, so the click is handled while the wait below pumps the
    // loop.
    window->getButton (1)->triggerClick();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !log.answers.empty(); }));
    EXPECT_EQ (log.answers, std::vector<int>{1});
}

TEST_F (AlertWindowTest, TheFirstChoiceStandsAndTheWindowGoesOnceItHasReported)
{
    // Two clicks (or a click and a dismissal) can be queued before the window closes; the answer
    // must be the one that closed it.
    const struct
    {
        const char* name;
        std::function<void (SvAlertWindow&)> act;
        int expected;
    } cases[] = {
        {"two clicks",
         [] (SvAlertWindow& w)
         {
             // Neither click is handled until messages are pumped, so both are queued while the
             // window is still open, and the first one queued has to win.
             w.getButton (0)->triggerClick();
             w.getButton (2)->triggerClick();
         },
         0},
        {"click, then dismiss",
         [] (SvAlertWindow& w)
         {
             // Pumping can close and delete the window, after which `w` would dangle. From here on
             // the window is reached only through this pointer.
             juce::Component::SafePointer<SvAlertWindow> window (&w);
             w.getButton (1)->triggerClick();
             // Stops as soon as the click has been taken in, ideally before the window has closed,
             // so that the dismissal meets a window whose answer is already chosen.
             // getChosenIndex() is below zero until then.
             svtest::pumpMessagesUntil ([&] { return window == nullptr || window->getChosenIndex() >= 0; });

             if (window != nullptr)
                 window->dismiss();
         },
         1},
        {"dismiss, then click",
         [] (SvAlertWindow& w)
         {
             // The next line still uses the window, so this case depends on dismiss() leaving the
             // deletion to the message loop rather than deleting at once.
             w.dismiss();
             w.getButton (2)->triggerClick();
         },
         -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AnswerLog log;
        auto* window = show (makeWindow (0, "Question", "", juce::StringArray{"A", "B", "C"}, 500), log);
        juce::Component::SafePointer<juce::Component> alive (window);

        c.act (*window);

        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return alive == nullptr; }));
        // Goes on pumping after the window has gone, so that a second report would still get into
        // the log. Comparing the whole list then proves there was exactly one answer.
        svtest::pumpMessagesFor (50);
        EXPECT_EQ (log.answers, std::vector<int>{c.expected});
    }
}

TEST_F (AlertWindowTest, ShowSizesCentresAndMakesTheWindowModalWithoutAnsweringYet)
{
    AnswerLog log;
    auto* window = show (makeWindow (0, "Title", "Some text.", juce::StringArray{"OK"}, 450), log);

    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    // The argument `false` accepts the window as modal even if another modal component were in
    // front of it.
    EXPECT_TRUE (window->isCurrentlyModal (false));
    EXPECT_EQ (window->getWidth(), 450);
    EXPECT_EQ (window->getHeight(), window->getDesiredHeight());

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (window->getScreenBounds());
    ASSERT_NE (display, nullptr);
    // The user area leaves out parts of the display such as a taskbar, so the whole window has to
    // lie in the space applications may use.
    EXPECT_TRUE (display->userArea.contains (window->getScreenBounds()));

    // show() has to return with the question still open; the pause gives an answer sent by mistake
    // time to arrive.
    svtest::pumpMessagesFor (50);
    EXPECT_TRUE (log.answers.empty());
}

TEST_F (AlertWindowTest, TheWindowCannotBeDraggedOffTheScreen)
{
    AnswerLog log;
    auto* window = show (makeWindow (0, "Title", "Drag me.", juce::StringArray{"OK"}, 400), log);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The window's position is compared with the user area of the display it opened on, taken
    // before any dragging.
    const auto screen = displays.getDisplayForRect (window->getScreenBounds())->userArea;

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto grabbedAt = juce::Point<int> (30, 8); // on the background, above the heading

    // Builds an event for a screen position and moves the real mouse source there too, so a
    // handler that reads the source and one that reads the event see the same point. The local
    // position is worked out from where the window is now, so each event must be made after the
    // previous drag has moved the window.
    auto eventAt = [&] (juce::Point<int> screenPosition, bool isDown)
    {
        mouse.setScreenPosition (screenPosition.toFloat());
        const auto local = window->getLocalPoint (nullptr, screenPosition).toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (mouse, local, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, window, window, now,
                                 isDown ? local : grabbedAt.toFloat(), now, 1, false);
    };

    window->mouseDown (eventAt (window->localPointToGlobal (grabbedAt), true));

    // The pointer cannot leave the screen, but grabbed 30 pixels in, it can pull the window's
    // left edge 30 pixels past the screen's.
    window->mouseDrag (eventAt (screen.getTopLeft(), false));
    // Following the pointer exactly would put the window 30 pixels left of the area and 8 above
    // it, so it has to be held at the corner.
    EXPECT_EQ (window->getScreenBounds().getTopLeft(), screen.getTopLeft());

    // The bottom-right corner of a rectangle lies just outside it, so the last pixel inside is one
    // less each way. Unrestrained, the 400-pixel window would start 31 pixels before the right
    // edge and reach 369 beyond it.
    window->mouseDrag (eventAt (screen.getBottomRight() - juce::Point<int> (1, 1), false));
    EXPECT_TRUE (screen.contains (window->getScreenBounds())) << window->getScreenBounds().toString();
    EXPECT_EQ (window->getScreenBounds().getRight(), screen.getRight());

    // Well inside the screen it simply follows the pointer.
    const auto target = screen.getCentre();
    window->mouseDrag (eventAt (target, false));
    // The grabbed point stays under the pointer, so the window's corner lies (30, 8) up and left
    // of it. This also shows that the earlier clamping left no lasting offset.
    EXPECT_EQ (window->getScreenBounds().getTopLeft(), target - grabbedAt);
}

//==============================================================================
TEST_F (AlertWindowTest, ErrorCodesAddALinkBesideTheHeading)
{
    auto* options = zel::getAppOptions();
    ASSERT_NE (options, nullptr);

    const juce::String errorCodesArticle ("https://support.example.com/articles/user-content-error-codes");
    const juce::String faqArticle ("https://support.example.com/articles/faq");
    // The options object belongs to the application, not to a window, so both addresses are stored
    // before the windows that use them are made.
    options->setValue (SvAlertWindow::errorCodesArticleSetting, errorCodesArticle);
    options->setValue (SvAlertWindow::faqArticleSetting, faqArticle);

    // Codes 1 to 8 lead to the article on error codes, and any other code but 0, negative ones
    // included, to the FAQ. The button text is the label from errorCodeLabel in brackets, with a
    // space in front.
    const struct
    {
        int code;
        const char* text;
        juce::String address;
    } cases[] = {
        {1, " [UC01]", errorCodesArticle}, {7, " [UC07]", errorCodesArticle},
        {8, " [UC08]", errorCodesArticle}, {12, " [Get Help]", faqArticle},
        {-3, " [Get Help]", faqArticle},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        auto window = makeWindow (0, "Could not add the folder", "The folder is not readable.",
                                  juce::StringArray{"OK"}, 400, c.code);
        auto* link = window->getErrorLink();
        ASSERT_NE (link, nullptr);
        EXPECT_EQ (link->getButtonText(), juce::String (c.text));
        // `false` leaves out any query parameters, so only the address itself is compared.
        EXPECT_EQ (link->getURL().toString (false), c.address);
        EXPECT_TRUE (link->isVisible());
        EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), SvColours::dialogTextBody);

        // 55 x 11 at the right edge, centred on the heading.
        const int height = window->getDesiredHeight();
        window->setSize (400, height);
        const auto titleHeight = laidOutHeight ("Could not add the folder", headingFont (20.0f), 325.0f,
                                                juce::Justification::topLeft);
        // The heading starts 15 pixels from the top, and half the height it has over the 11-pixel
        // link is added, truncated. For a heading 24 high that is 15 + 6 = 21. The link starts at
        // x 345, which is 400 - 55.
        const int top = 15 + (int)((titleHeight - 11.0f) / 2.0f);
        EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (345, top, 55, 11));
    }

    auto withoutCode = makeWindow (0, "Plain", "No code.", juce::StringArray{"OK"}, 400, 0);
    // Code 0 means no error code, so there is no link at all and callers must expect a null
    // pointer.
    EXPECT_EQ (withoutCode->getErrorLink(), nullptr);

    // Without an address configured the label is still shown, and the link leads nowhere.
    options->setValue (SvAlertWindow::errorCodesArticleSetting, "");
    options->setValue (SvAlertWindow::faqArticleSetting, "");
    auto unconfigured = makeWindow (0, "Title", "", juce::StringArray{"OK"}, 400, 3);
    ASSERT_NE (unconfigured->getErrorLink(), nullptr);
    EXPECT_EQ (unconfigured->getErrorLink()->getButtonText(), " [UC03]");
    EXPECT_TRUE (unconfigured->getErrorLink()->getURL().isEmpty());
}

//==============================================================================
TEST_F (AlertWindowTest, PaintsARoundedFramedBackgroundInTheSchemeColoursOfTheMoment)
{
    // Declared before the window, so it is destroyed after it: the window never outlives the test
    // colours.
    ScopedDialogColours colours;
    auto window = makeWindow (0, "Heading", "Body text", juce::StringArray{"OK"}, 400);
    window->setSize (400, window->getDesiredHeight());

    // Colours are read while painting, not when the window is made.
    SvColours::dialogTextHeading = juce::Colour (0xffff0000);
    SvColours::dialogTextBody = juce::Colour (0xff00ff00);

    // Paints the component into an image synchronously, so the window need not be on the desktop.
    // Areas it leaves unpainted stay transparent, which the corner checks below rely on.
    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    const int w = image.getWidth();
    const int h = image.getHeight();

    // The background samples avoid the content: y 8 lies above the heading, which starts at 15,
    // and x w - 8 lies to the right of the text and buttons.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w / 2, 8), SvColours::dialogBg));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w - 8, h / 2), SvColours::dialogBg));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w / 2, 0), SvColours::dialogBorder));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, h / 2), SvColours::dialogBorder));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (w / 2, h - 1), SvColours::dialogBorder));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the corners are rounded off";
    EXPECT_EQ (image.getPixelAt (w - 1, h - 1).getAlpha(), 0);

    EXPECT_TRUE (areaContains (image, {20, 15, 120, 22}, SvColours::dialogTextHeading));
    EXPECT_FALSE (areaContains (image, {20, 15, 120, 22}, SvColours::dialogTextBody));
    // The message starts 22 pixels below the heading, the same gap that separates 95 from 117 in
    // the height check.
    const int messageTop = 15 + truncatedTitleHeight ("Heading", 400.0f, juce::Justification::topLeft) + 22;
    EXPECT_TRUE (areaContains (image, {20, messageTop, 120, 18}, SvColours::dialogTextBody));
}

TEST_F (AlertWindowTest, TheVerticalWindowHasSquareCornersAndCentredText)
{
    ScopedDialogColours colours;
    SvColours::dialogTextHeading = juce::Colour (0xffff0000);

    auto window = makeWindow (1, "Heading", "", juce::StringArray{"Buy", "Not now"}, 400);
    window->setSize (400, window->getDesiredHeight());
    const auto image = window->createComponentSnapshot (window->getLocalBounds());

    // A rounded corner would leave this pixel transparent; here the frame reaches right into it.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 0), SvColours::dialogBorder));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (399, image.getHeight() - 1), SvColours::dialogBorder));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (5, 5), SvColours::dialogBg));

    // The heading is centred: red appears around the middle, none near the left margin.
    EXPECT_TRUE (areaContains (image, {150, 20, 100, 22}, SvColours::dialogTextHeading));
    // The strip covers x 10 to 109. Left-aligned text would put red into it, while a centred short
    // heading stays well clear.
    EXPECT_FALSE (areaContains (image, {10, 20, 100, 22}, SvColours::dialogTextHeading));
}

TEST_F (AlertWindowTest, TheVerticalWindowDrawsOnlyTheTextsItHasAndOnlyWhereThereIsRoom)
{
    ScopedDialogColours colours;
    SvColours::dialogTextHeading = juce::Colour (0xffff0000);
    SvColours::dialogTextBody = juce::Colour (0xff00ff00);

    // Looser than coloursMatch, because smoothed glyph edges blend with the background. The
    // heading is pure red and the body pure green, so the red and green limits keep the two apart.
    const auto isHeading = [] (juce::Colour c)
    { return c.getAlpha() > 150 && c.getRed() > 150 && c.getGreen() < 80; };
    const auto isBody = [] (juce::Colour c)
    { return c.getAlpha() > 150 && c.getGreen() > 150 && c.getRed() < 80; };

    // The value 60 for bodyTop is the top margin of 20, one heading line of 20 and the gap of 20.
    // Without a title only the margin remains, so the message may start at 20. At a height of 29
    // the window is lower than its own margins, and neither text may appear.
    const struct
    {
        const char* name;
        juce::String title, message;
        int height; // 0 for the desired height
        bool drawsHeading, drawsBody;
        int bodyTop; // the first row that may hold the message, when it is drawn
    } cases[] = {
        {"title and message", "Heading", "Body text", 0, true, true, 20 + 20 + 20},
        {"without a title the message starts at the top margin", "", "Body text", 0, false, true, 20},
        {"without a message only the title", "Heading", "", 0, true, false, 0},
        {"lower than 30 pixels: no room for text", "Heading", "Body text", 29, false, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto window = makeWindow (1, c.title, c.message, juce::StringArray{"OK"}, 400);
        const int desired = window->getDesiredHeight();
        window->setSize (400, c.height > 0 ? c.height : desired);
        // Hidden so that the pixel counts cover only the two texts and nothing the button might
        // paint in similar colours.
        window->getButton (0)->setVisible (false);
        const auto image = window->createComponentSnapshot (window->getLocalBounds());

        const auto headingInk = imagecheck::countPixels (image, isHeading);
        const auto bodyInk = imagecheck::countPixels (image, isBody);
        EXPECT_EQ (headingInk > 0, c.drawsHeading) << headingInk;
        EXPECT_EQ (bodyInk > 0, c.drawsBody) << bodyInk;

        if (c.drawsBody)
        {
            // Only the rows above bodyTop are kept, so a single body-coloured pixel there means
            // the message starts too high.
            EXPECT_EQ (imagecheck::countPixels (image.getClippedImage ({0, 0, 400, c.bodyTop}), isBody), 0);
        }
    }
}

TEST_F (AlertWindowTest, TheVerticalWindowBalancesTheLinesOfAWrappedHeading)
{
    ScopedDialogColours colours;
    SvColours::dialogTextHeading = juce::Colour (0xffff0000);
    // The alpha limit is 100 here instead of 150, so more of the faint pixels at the ends of a
    // line count towards its width.
    const auto isHeading = [] (juce::Colour c)
    { return c.getAlpha() > 100 && c.getRed() > 150 && c.getGreen() < 80; };

    // Filled greedily, this heading leaves a short second line in 325 pixels.
    auto window =
        makeWindow (1, "A heading long enough to need a second line here", "", juce::StringArray{"OK"}, 400);
    window->setSize (400, window->getDesiredHeight());
    window->getButton (0)->setVisible (false);
    const auto image = window->createComponentSnapshot (window->getLocalBounds());

    // The middle half of each line's band: no ascender or descender of the other line reaches it.
    const int lineHeight =
        balancedTitleHeight ("A heading long enough to need a second line here", 400.0f) / 2;
    // Returns the distance from the leftmost to the rightmost heading pixel in one line's band,
    // starting at the given row.
    const auto lineWidth = [&] (int top)
    {
        // These start the wrong way round so that the first pixel found replaces both. If there is
        // none, right - left is -400, and the jmax below turns that into 0.
        int left = 400, right = 0;

        for (int y = top + lineHeight / 4; y < top + lineHeight * 3 / 4; ++y)
            for (int x = 0; x < 400; ++x)
                if (isHeading (image.getPixelAt (x, y)))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x + 1);
                }

        return juce::jmax (0, right - left);
    };

    // The first line starts at the top margin of 20 and the second one line height further down.
    const int first = lineWidth (20);
    const int second = lineWidth (20 + lineHeight);
    ASSERT_GT (first, 0);
    ASSERT_GT (second, 0) << "the heading wraps to two lines";
    // The shorter line must be more than three quarters of the longer: 240 and 200 pass with 0.83,
    // while 300 and 170 fail with 0.57. The checks above make sure neither is 0, so the division
    // is defined.
    EXPECT_GT ((float)juce::jmin (first, second) / (float)juce::jmax (first, second), 0.75f)
        << first << " and " << second;
}

// The application status strip: the layout of widgets, spinner and status components, updates
// from other threads, the error indicator and the offline filter on error reports.

#include "image_checks.h"

#include <common/sv_test_support.h>
#include <ui/sv_app_status.h>
#include <ui/sv_colour_scheme.h>

#include <thread>

namespace
{
/** A status entry whose width does not depend on fonts, so the layout arithmetic is exact. */
class FixedWidthStatus : public AppStatusBarComponent
{
public:
    // Constructing an entry is what lists it in the strip: the tests below never add one by hand,
    // and the order of construction gives the order in the row.
    FixedWidthStatus (SvAppStatus& strip, int widthToUse) : AppStatusBarComponent (strip), width (widthToUse)
    {
    }

    // The row height passed in is ignored. The base class derives its font from it, which would
    // tie the expected bounds to the fonts installed.
    int getPreferredWidth (int) const override { return width; }

    int width;
};

/** A button that keeps the width it is given. */
class Widget : public juce::TextButton
{
public:
    // The height of 10 differs from the 16 of the content area, so the bounds tell whether the
    // strip has placed a widget or left it untouched.
    explicit Widget (int width) { setSize (width, 10); }
};

/** A parent that counts how often it is asked to lay out. */
class CountingParent : public juce::Component
{
public:
    void resized() override { ++numResized; }
    int numResized = 0;
};

/** Shows a status entry, busy or not, and waits until the strip has laid it out. */
void show (AppStatusBarComponent& component, const juce::String& text, double progress = -1.0)
{
    // A negative value stands for "no progress". Zero is already progress: 0.0 takes the other
    // branch and makes the entry busy.
    if (progress < 0.0)
        component.setText (text);
    else
        component.setTextAndProgress (text, progress);

    // The text call does not show the component itself; that happens once messages are delivered.
    // A timeout is recorded as a failure, but the calling test carries on.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return component.isVisible(); }));
    svtest::deliverPendingMessages(); // the relayout after the text change
}

/** A strip 400 x 25: its content area is x 6, y 5, 384 x 16. Status components made in a test
    are locals there and so go before the strip, as they must.
*/
class AppStatusTest : public ::testing::Test
{
protected:
    void SetUp() override { status.setBounds (0, 0, 400, 25); }

    // Delivers what is queued before it reads, so a report made just before the call is included.
    // The list grows until a test clears it.
    std::vector<juce::String> reportedTitles()
    {
        svtest::deliverPendingMessages();

        std::vector<juce::String> titles;

        for (const auto& report : reports)
            titles.push_back (report.first);

        return titles;
    }

    // The order of these members matters. The bus comes first because the strip and the watcher
    // are built on it, and the list comes before the watcher that fills it. Destruction runs the
    // other way, so the watcher is gone before the list and the bus.
    SimpleMessageManager bus;
    SvAppStatus status{bus};
    std::vector<std::pair<juce::String, juce::String>> reports;
    SimpleHandler<SvAppStatus::ErrorReportMessage> reportWatcher{bus, [this] (const auto& r)
                                                                 { reports.push_back (r); }};
};
} // namespace

//==============================================================================
TEST_F (AppStatusTest, StartsWithTheErrorIndicatorListedButNothingShown)
{
    EXPECT_EQ (status.getComponentID(), "status_bar");
    EXPECT_TRUE (status.isOpaque());
    // The error indicator is part of the strip and takes the first place in the list before a test
    // adds anything. Later tests rely on this for the order of the row.
    ASSERT_EQ (status.getStatusComponents().size(), 1u);
    EXPECT_EQ (status.getStatusComponents()[0], &status.getErrorStatus());
    EXPECT_FALSE (status.getErrorStatus().isVisible());
    EXPECT_FALSE (status.getSpinner().isVisible());
    EXPECT_TRUE (status.getPlacedComponents().empty());
    EXPECT_EQ (status.getPreferredHeight(), 25);
}

TEST_F (AppStatusTest, ContentAreaIsTheInsetBottomRowOfAtMost24Pixels)
{
    // The expected values follow from row = min (height, 24) and margin = (row - 16) / 2, with y =
    // height - row + margin and an area height of row - 2 * margin. For 23 the margin is 7 / 2 =
    // 3, so y is 3 and the height 17. For 60 the row starts at 36 and the area at 40. Across, 6
    // pixels go on the left and 10 on the right.
    const struct
    {
        int width, height;
        juce::Rectangle<int> expected;
    } cases[] = {
        {400, 25, {6, 5, 384, 16}}, // the 24-pixel row leaves the top pixel free
        {400, 24, {6, 4, 384, 16}},
        {400, 23, {6, 3, 384, 17}}, // odd surplus: 3 off each side, one pixel more for the area
        {400, 17, {6, 0, 384, 17}},
        {400, 16, {6, 0, 384, 16}},
        {400, 15, {6, 0, 384, 15}},  // (15 - 16) / 2 rounds to 0
        {400, 10, {6, -3, 384, 16}}, // a negative margin widens the area past the strip
        {10, 25, {6, 5, 0, 16}},     // no room for the side margins: width 0, never negative
        {400, 60, {6, 40, 384, 16}}, // a taller strip keeps the row at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // The first case repeats the size set in SetUp. JUCE does not call resized() for an
        // unchanged size, so that case checks the layout made by the fixture.
        status.setSize (c.width, c.height);
        EXPECT_EQ (status.getContentArea(), c.expected);
    }
}

TEST_F (AppStatusTest, AHeightOfZeroLeavesTheLayoutAlone)
{
    Widget widget (50);
    status.addWidget (&widget);
    const auto before = widget.getBounds();
    // Widgets are set against the right edge of the content area: 6 + 384 - 50 = 340. Without this
    // starting point the comparison below would prove nothing.
    ASSERT_EQ (before, juce::Rectangle<int> (340, 5, 50, 16));

    // The width changes along with the height. Had the layout run, a width of 200 would have given
    // a narrower area and moved the widget.
    status.setSize (200, 0);

    EXPECT_EQ (status.getContentArea(), juce::Rectangle<int> (6, 5, 384, 16));
    EXPECT_EQ (widget.getBounds(), before);
}

TEST_F (AppStatusTest, WidgetsFillFromTheRightAndOneTooWideIsSkippedWhereItIs)
{
    Widget first (50), tooWide (340), third (30), hidden (20);
    // A position that no layout would produce, so that finding it again later shows the widget was
    // skipped and not placed by chance.
    tooWide.setTopLeftPosition (1, 2);

    for (auto* w : {&first, &tooWide, &third, &hidden})
        status.addWidget (w);

    // A hidden widget must not use up room. If it counted, its 20 pixels and a gap of 9 would
    // leave 257 for the status components instead of 286.
    hidden.setVisible (false);

    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (340, 5, 50, 16));  // 384 - 50 - 9 = 325 left
    EXPECT_EQ (tooWide.getBounds(), juce::Rectangle<int> (1, 2, 340, 10)); // 340 > 325: untouched
    EXPECT_EQ (third.getBounds(), juce::Rectangle<int> (301, 5, 30, 16));  // 6 + 325 - 30

    // The status components get what is left: 325 - 30 - 9 = 286 pixels from x 6.
    FixedWidthStatus wide (status, 1000);
    // A status component that wants more than there is gets cut down to the room left, whereas a
    // widget that does not fit is skipped.
    show (wide, "wide");
    EXPECT_EQ (wide.getBounds(), juce::Rectangle<int> (6, 5, 286, 16));
}

TEST_F (AppStatusTest, TheGapAfterAWidgetNeverExceedsTheRoomLeft)
{
    Widget almostAll (380), zeroWidth (0);
    status.addWidget (&almostAll);
    status.addWidget (&zeroWidth);

    FixedWidthStatus entry (status, 40);
    show (entry, "entry");

    // 4 pixels remain after the first widget and its gap takes all of them.
    EXPECT_EQ (almostAll.getBounds(), juce::Rectangle<int> (10, 5, 380, 16));
    // Zero pixels are left and zero are wanted, so this one still fits and is placed at 6 + 0 - 0.
    // Its height of 16 instead of 10 shows that it was not skipped.
    EXPECT_EQ (zeroWidth.getBounds(), juce::Rectangle<int> (6, 5, 0, 16));
    // The entry wanted 40 pixels but is laid out with none. It stays visible, which is why show()
    // can wait for it.
    EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (6, 5, 0, 16));
}

TEST_F (AppStatusTest, AStatusComponentThatFillsTheRowLeavesTheNextOneNoRoom)
{
    // The usual gap of 9 is cut to the 384 - 380 = 4 pixels left. Uncut, the next entry would
    // start at 395, beyond the right edge of the content area at 390.
    FixedWidthStatus almostAll (status, 380), next (status, 60);
    show (almostAll, "long");
    show (next, "next");

    // 4 pixels remain, all taken by the gap: the next one ends up at the right edge, 0 wide.
    EXPECT_EQ (almostAll.getBounds(), juce::Rectangle<int> (6, 5, 380, 16));
    EXPECT_EQ (next.getBounds(), juce::Rectangle<int> (390, 5, 0, 16));
}

TEST_F (AppStatusTest, StatusComponentsFollowEachOtherWithTheSpinnerInFrontWhileOneIsBusy)
{
    // The third entry never gets a text. It is listed like the others but stays hidden, so it must
    // not appear among the placed components or take up room.
    FixedWidthStatus a (status, 40), b (status, 60), neverShown (status, 30);

    show (a, "collections");
    show (b, "scanning", 0.5);

    EXPECT_TRUE (b.isBusy());
    EXPECT_TRUE (status.getSpinner().isVisible());
    // There is one spinner for the whole row. It stands before the first entry even though the
    // busy one is the second.
    EXPECT_EQ (status.getSpinner().getBounds(), juce::Rectangle<int> (6, 5, 16, 16));
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (25, 5, 40, 16)); // 6 + 16 + 3
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (74, 5, 60, 16)); // 25 + 40 + 9
    // The elements are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ (status.getPlacedComponents().size(), 2u);
    EXPECT_EQ (status.getPlacedComponents()[0].getComponent(), &a);
    EXPECT_EQ (status.getPlacedComponents()[1].getComponent(), &b);

    // A plain text ends the progress: the spinner goes and the entries move up.
    b.setText ("done");
    // The wait is for the spinner because b stays visible throughout and its own state would not
    // show when the new layout is done.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !status.getSpinner().isVisible(); }));
    EXPECT_FALSE (b.isBusy());
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (6, 5, 40, 16));
    // Without the spinner and its gap of 3, both entries move left by 19: 6 + 40 + 9 = 55 instead
    // of 74.
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (55, 5, 60, 16));
}

TEST_F (AppStatusTest, TheSpinnerShrinksToTheRoomLeftBesideTheWidgets)
{
    Widget widget (370); // leaves 384 - 370 - 9 = 5 pixels
    status.addWidget (&widget);

    FixedWidthStatus busy (status, 40);
    show (busy, "busy", 0.1);

    // The spinner is normally 16 wide but takes no more than what is left, here min (16, 5) = 5.
    EXPECT_EQ (status.getSpinner().getBounds(), juce::Rectangle<int> (6, 5, 5, 16));
    EXPECT_EQ (busy.getBounds(), juce::Rectangle<int> (11, 5, 0, 16)); // no room, no gap
}

TEST_F (AppStatusTest, AnEntryMovedToTheFrontComesBeforeTheErrorIndicator)
{
    FixedWidthStatus later (status, 40);
    // A new entry goes to the end of the list, behind the error indicator. This makes sure that
    // the move below really changes something.
    ASSERT_EQ (status.getStatusComponents().back(), &later);

    status.moveStatusComponentToFront (&later);
    EXPECT_EQ (status.getStatusComponents(),
               (std::vector<AppStatusBarComponent*>{&later, &status.getErrorStatus()}));

    // One that is not listed changes nothing.
    SimpleMessageManager otherBus;
    SvAppStatus other (otherBus);
    // The error indicator of another strip is a valid component that this strip does not list. It
    // must be neither added nor allowed to disturb the order.
    status.moveStatusComponentToFront (&other.getErrorStatus());
    EXPECT_EQ (status.getStatusComponents(),
               (std::vector<AppStatusBarComponent*>{&later, &status.getErrorStatus()}));
}

TEST_F (AppStatusTest, SeparatorsAreDrawnBetweenPlacedComponentsOnly)
{
    // Calls paint() directly, which leaves out the child components. Pixels in the line colour can
    // therefore come from the strip's own drawing alone.
    const auto paintStrip = [this]
    {
        auto image = imagecheck::makeClearImage (status.getWidth(), status.getHeight());
        juce::Graphics g (image);
        status.paint (g);
        return image;
    };

    const auto countLinePixels = [] (const juce::Image& image) {
        return imagecheck::countPixels (image, [] (juce::Colour c) { return c == SvColours::statusBarLine; });
    };

    // Looks at the pixels just above and below as well, so a line that is too tall fails just like
    // one that is too short or broken.
    const auto isLineAt = [] (const juce::Image& image, int x)
    {
        // 8 pixels tall, from (25 - 8) / 2 = 8.
        for (int y = 8; y < 16; ++y)
            if (image.getPixelAt (x, y) != SvColours::statusBarLine)
                return false;

        return image.getPixelAt (x, 7) != SvColours::statusBarLine &&
               image.getPixelAt (x, 16) != SvColours::statusBarLine;
    };

    // If the two colours were equal, the background would be counted as lines and the checks below
    // would mean nothing.
    ASSERT_NE (SvColours::statusBarLine, SvColours::statusBarBg);
    EXPECT_EQ (countLinePixels (paintStrip()), 0);

    FixedWidthStatus a (status, 40), b (status, 60), c (status, 30);

    show (a, "a");
    EXPECT_EQ (countLinePixels (paintStrip()), 0); // a single component has none after it

    show (b, "b");
    show (c, "c");

    const auto image = paintStrip();
    // Three components have two gaps between them, and each line has 8 pixels. A line after the
    // last component would make it 24.
    EXPECT_EQ (countLinePixels (image), 16);
    // The line stands in the middle of the gap of 9. With a ending at 46 and b starting at 55, it
    // is at x 50 and has 4 free pixels on either side.
    EXPECT_TRUE (isLineAt (image, a.getRight() + 4));
    EXPECT_TRUE (isLineAt (image, b.getRight() + 4));

    // Once the middle one hides, the remaining two still get one separator between them.
    b.hide();
    // hide() takes effect through the message queue as well, so painting straight after the call
    // could still show the old row.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !b.isVisible(); }));
    const auto afterHide = paintStrip();
    EXPECT_EQ (countLinePixels (afterHide), 8);
    // The third entry moves up to where the hidden one began, at 55, so the line stays at x 50.
    EXPECT_TRUE (isLineAt (afterHide, a.getRight() + 4));
}

TEST (AppStatusPaintTest, TheStripPaintsOnlyItsOwnRowOfItsParent)
{
    struct Page : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } page;

    SimpleMessageManager bus;
    // Declared after the page, so the strip is destroyed first and takes itself out of a parent
    // that still exists.
    SvAppStatus strip{bus};
    page.setBounds (0, 0, 200, 100);
    page.addAndMakeVisible (strip);
    strip.setBounds (0, 75, 200, 25);

    const auto image = page.createComponentSnapshot (page.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (100, 40), juce::Colours::white);
    // The last page row above the strip, which starts at 75: one pixel of overpainting would show
    // here.
    EXPECT_EQ (image.getPixelAt (100, 74), juce::Colours::white);
    // The strip is opaque, so JUCE need not paint the page beneath it. The strip has to fill its
    // background itself.
    EXPECT_EQ (image.getPixelAt (100, 90), SvColours::statusBarBg);
}

TEST_F (AppStatusTest, DeletedChildrenAreForgotten)
{
    // Held by pointers so that they can be deleted in the middle of the test, while the strip
    // still lists them.
    auto entry = std::make_unique<FixedWidthStatus> (status, 40);
    FixedWidthStatus survivor (status, 30);
    auto widget = std::make_unique<Widget> (50);
    auto bar = std::make_unique<juce::Component>();
    status.addWidget (widget.get());
    status.addBar (bar.get());
    show (*entry, "doomed");
    show (survivor, "survivor");

    entry.reset();
    widget.reset();
    bar.reset();

    // No messages are delivered between the deletions and these checks. The strip has to forget a
    // child at once, or its lists would hold dangling pointers until the next layout.
    EXPECT_EQ (status.getStatusComponents(),
               (std::vector<AppStatusBarComponent*>{&status.getErrorStatus(), &survivor}));
    EXPECT_TRUE (status.getWidgets().empty());
    ASSERT_EQ (status.getPlacedComponents().size(), 1u);
    EXPECT_EQ (status.getPlacedComponents()[0].getComponent(), &survivor);
    EXPECT_EQ (survivor.getBounds(), juce::Rectangle<int> (6, 5, 30, 16)); // the room is free again
    EXPECT_EQ (status.getPreferredHeight(), 25);
    // The result is the number of bars removed. Zero shows that the deleted bar has left no empty
    // entry behind that a null pointer would match.
    EXPECT_EQ (status.removeBar (nullptr), 0);
}

TEST_F (AppStatusTest, VisibleBarsStackAboveTheRowAndAskTheParentForRoom)
{
    CountingParent parent;
    parent.addAndMakeVisible (status);

    // A plain component starts out invisible and addBar() does not change that, so the third bar
    // is listed without counting for the height.
    juce::Component first, second, hidden;
    first.setVisible (true);
    second.setVisible (true);
    first.setBounds (3, 4, 50, 7);

    const auto resizedBefore = parent.numResized;
    status.addBar (&first);
    // The strip cannot make itself taller, so it asks the parent to lay out again. This happens
    // even though the size of the parent has not changed.
    EXPECT_EQ (parent.numResized, resizedBefore + 1);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (3, 4, 50, 100)); // only the height is set

    status.addBar (&first); // once only
    status.addBar (&hidden);
    status.addBar (&second);
    // Two visible bars of 100 each plus 25 for the row. A second entry for the same bar or a count
    // of the hidden one would give 325 or more.
    EXPECT_EQ (status.getPreferredHeight(), 225);

    // 150 pixels leave 126 above the row: the second bar gets the 26 that remain.
    status.setSize (300, 150);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 300, 100));
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (0, 100, 300, 26));
    // The row stays at the bottom whatever the bars take: 150 - 24 + 4 = 130, and 300 - 6 - 10 =
    // 284 wide.
    EXPECT_EQ (status.getContentArea(), juce::Rectangle<int> (6, 130, 284, 16));

    // A bar that shows or hides makes the parent lay out again.
    const auto resizedBeforeHide = parent.numResized;
    first.setVisible (false);
    EXPECT_GT (parent.numResized, resizedBeforeHide);
    EXPECT_EQ (status.getPreferredHeight(), 125);

    EXPECT_EQ (status.removeBar (&second), 1);
    EXPECT_EQ (status.removeBar (&second), 0);
    // The first bar is still listed here, but as it is hidden it adds nothing.
    EXPECT_EQ (status.getPreferredHeight(), 25);

    // The strip belongs to the fixture and outlives this local parent, so it is detached before
    // the parent goes.
    parent.removeChildComponent (&status);
}

//==============================================================================
TEST_F (AppStatusTest, TextAreaAndPreferredWidthFollowTheRowHeight)
{
    // The base class itself and not the fixed-width one, because its own measuring is under test.
    AppStatusBarComponent entry (status);
    entry.setBounds (0, 0, 120, 20);

    // The text is 2 pixels lower than the row and centred in the component: for a row of 16 that
    // is 14 high, with (20 - 14) / 2 = 3 above.
    EXPECT_EQ (entry.getTextArea (16), juce::Rectangle<int> (0, 3, 120, 14));
    EXPECT_EQ (entry.getTextArea (20), juce::Rectangle<int> (0, 1, 120, 18));

    // The texts are measured in a plain font of height (row - 2).
    const juce::Font font (14.0f);
    const auto textWidth = (int)std::ceil (font.getStringWidthFloat ("Scanning"));
    const auto figureWidth = (int)std::ceil (font.getStringWidthFloat ("42.5%"));

    entry.setText ("Scanning");
    EXPECT_EQ (entry.getPreferredWidth (16), textWidth);
    entry.setTextAndProgress ("Scanning", 0.425);
    // Text and figure are each rounded up before they are added, with 4 pixels between them.
    // Rounding the sum instead could come out one pixel short.
    EXPECT_EQ (entry.getPreferredWidth (16), textWidth + figureWidth + 4);
    // The updates above may have left messages in the queue; they are delivered while the entry
    // still exists.
    svtest::deliverPendingMessages();
}

TEST_F (AppStatusTest, ProgressIsWrittenAsAPercentageWithOneDecimal)
{
    FixedWidthStatus entry (status, 40);

    const struct
    {
        double fraction;
        const char* expected;
    } cases[] = {{0.425, "42.5%"}, {0.0, "0.0%"}, {1.0, "100.0%"}, {0.12345, "12.3%"}, {0.5, "50.0%"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fraction);
        entry.setTextAndProgress ("Scanning", c.fraction);
        // The figure can be read straight after the call, without delivering messages. Only the
        // display on screen has to wait for the message thread.
        EXPECT_EQ (entry.getProgressText(), c.expected);
        EXPECT_EQ (entry.getText(), "Scanning");
    }

    svtest::deliverPendingMessages();
}

TEST_F (AppStatusTest, UpdatesFromAnotherThreadReachTheMessageThread)
{
    FixedWidthStatus entry (status, 40);
    // Runs the function on a new thread and waits for its end, so the checks never race with it.
    // The message thread is blocked meanwhile: an update that waited for it would hang here.
    const auto onWorker = [] (std::function<void()> f) { std::thread (std::move (f)).join(); };

    onWorker ([&] { entry.setTextAndProgress ("Indexing", 0.425); });
    // The entry and the spinner need not appear in the same message, so both are awaited before
    // the bounds are checked.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([&] { return entry.isVisible() && status.getSpinner().isVisible(); }));
    EXPECT_TRUE (entry.wantsToBeVisible());
    EXPECT_EQ (entry.getProgressText(), "42.5%");
    EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (25, 5, 40, 16));

    onWorker ([&] { entry.hide(); });
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !entry.isVisible(); }));
    svtest::deliverPendingMessages();
    EXPECT_FALSE (entry.wantsToBeVisible());
    EXPECT_EQ (entry.getProgressText(), ""); // hiding drops the figure
    EXPECT_EQ (entry.getText(), "Indexing"); // but keeps the text
    EXPECT_FALSE (status.getSpinner().isVisible());
    EXPECT_TRUE (status.getPlacedComponents().empty());

    // The text it already has, without a figure, is no reason to show up again.
    onWorker ([&] { entry.setText ("Indexing"); });
    // Two rounds, because a message handled in the first may post another. A late reappearance
    // would otherwise go unnoticed.
    svtest::deliverPendingMessages();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (entry.isVisible());

    onWorker ([&] { entry.setText ("Indexed 12 files"); });
    // A new text brings a hidden entry back without a separate call to show it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return entry.isVisible(); }));
    svtest::deliverPendingMessages();
    EXPECT_EQ (entry.getText(), "Indexed 12 files");
    EXPECT_FALSE (status.getSpinner().isVisible());
    EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (6, 5, 40, 16));
}

TEST_F (AppStatusTest, ItemsAndErrorsOfTheReporterInterfaceReachTheStripFromAWorker)
{
    // Used through the interface, as by code that knows nothing of the strip's own types.
    SvStatusReporter& reporter = status;
    // The caller owns the item, while the strip lists it for as long as it lives. Resetting it at
    // the end of the test is what takes it off the list.
    auto item = reporter.createItem();

    auto* entry = dynamic_cast<AppStatusBarComponent*> (item.get());
    ASSERT_NE (entry, nullptr) << "the strip's items are its status components";
    EXPECT_EQ (status.getStatusComponents(),
               (std::vector<AppStatusBarComponent*>{&status.getErrorStatus(), entry}));
    EXPECT_FALSE (entry->isVisible());

    std::thread (
        [&]
        {
            item->setTextAndProgress ("Uploading", 0.5);
            reporter.reportError ("Upload failed", "503 from the service");
        })
        .join();

    // The entry and the error come from two separate calls, so one may be visible before the
    // other.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return entry->isVisible() && status.getErrorStatus().isVisible(); }));
    EXPECT_EQ (entry->getText(), "Uploading");
    EXPECT_EQ (entry->getProgressText(), "50.0%");
    EXPECT_EQ (status.getErrorStatus().getTitle(), "Upload failed");
    EXPECT_EQ (reportedTitles(), (std::vector<juce::String>{"Upload failed"}));

    std::thread ([&] { item->hide(); }).join();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !entry->isVisible(); }));

    item.reset();
    EXPECT_EQ (status.getStatusComponents(), (std::vector<AppStatusBarComponent*>{&status.getErrorStatus()}));
}

TEST_F (AppStatusTest, ManyThreadsUpdatingAtOnceLeaveAConsistentEntry)
{
    FixedWidthStatus entry (status, 40);
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&entry, t]
            {
                // The count must stay even. The last i is then 499, which is odd and ends on the
                // plain text; with an odd count the threads would end on a figure and the final
                // checks would fail.
                for (int i = 0; i < 500; ++i)
                {
                    if (i % 2 == 0)
                        entry.setTextAndProgress ("thread " + juce::String (t), i / 500.0);
                    else
                        entry.setText ("thread " + juce::String (t));
                }
            });

    for (auto& thread : threads)
        thread.join();

    // Messages are first delivered once the threads have ended, so the entry has to reach its
    // final state from whatever 2000 updates left behind.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return entry.isVisible(); }));
    svtest::deliverPendingMessages();

    // Every thread ended on a plain text: whichever was last, the figure is gone with it.
    EXPECT_TRUE (entry.getText().startsWith ("thread "));
    EXPECT_EQ (entry.getProgressText(), "");
    EXPECT_FALSE (status.getSpinner().isVisible());
}

//==============================================================================
TEST_F (AppStatusTest, TheSpinnerTurnsOnlyWhileVisible)
{
    auto& spinner = status.getSpinner();
    EXPECT_TRUE (spinner.isOpaque());
    EXPECT_FALSE (spinner.isTimerRunning());

    spinner.setVisible (true);
    EXPECT_TRUE (spinner.isTimerRunning());
    EXPECT_EQ (spinner.getTimerInterval(), 200);

    // Each call adds 0.2 radians. The angle wraps at a full turn, so 6.4 becomes about 0.117. No
    // messages are delivered in this test, so the real timer cannot add a step of its own.
    for (int i = 0; i < 32; ++i) // 6.4 radians: once round and a little more
        spinner.timerCallback();

    EXPECT_NEAR (spinner.getAngle(), 6.4f - juce::MathConstants<float>::twoPi, 1.0e-4f);

    spinner.setVisible (false);
    EXPECT_FALSE (spinner.isTimerRunning());
}

//==============================================================================
TEST_F (AppStatusTest, ErrorIndicatorShowsTheLatestTitleAndKeepsTheLatest20Details)
{
    auto& error = status.getErrorStatus();

    // One report more than the indicator keeps, so that the oldest one has to give way.
    for (int i = 1; i <= 21; ++i)
        status.reportError ("Problem " + juce::String (i), "details " + juce::String (i));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return error.isVisible(); }));
    svtest::deliverPendingMessages();

    EXPECT_EQ (error.getTitle(), "Problem 21");
    ASSERT_EQ (error.getDetails().size(), 20);
    EXPECT_EQ (error.getDetails()[0], "details 2");
    EXPECT_EQ (error.getDetails()[19], "details 21");

    EXPECT_FALSE (error.isBusy());
    EXPECT_FALSE (status.getSpinner().isVisible());
    // The width follows the latest title, in the 14-pixel font of a 16-pixel row, plus 10.
    EXPECT_EQ (error.getWidth(), (int)std::ceil (juce::Font (14.0f).getStringWidthFloat ("Problem 21")) + 10);
    EXPECT_TRUE (error.isTimerRunning());
    EXPECT_EQ (error.getTimerInterval(), 20000);
}

TEST_F (AppStatusTest, ErrorIndicatorHidesWhenItsTimeIsUpAndReturnsOnTheNextReport)
{
    auto& error = status.getErrorStatus();
    FixedWidthStatus other (status, 40);
    show (other, "other");

    status.reportError ("Bad Connection", "timed out");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return error.isVisible(); }));
    svtest::deliverPendingMessages();
    // The error indicator comes first in the list and so pushes the other entry to the right when
    // it appears.
    EXPECT_EQ (other.getX(), error.getRight() + 9);

    error.timerCallback(); // as if 20 seconds had passed without a report
    EXPECT_FALSE (error.isTimerRunning());
    // The callback stops the timer at once, but the hiding goes through the message queue.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !error.isVisible(); }));
    EXPECT_EQ (other.getX(), 6);
    EXPECT_EQ (error.getDetails().size(), 1); // the details stay for the next time

    status.reportError ("Network error code 502", "gateway");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return error.isVisible(); }));
    EXPECT_TRUE (error.isTimerRunning());
    // The new report is added after the one kept from before the indicator was hidden.
    EXPECT_EQ (error.getDetails(), juce::StringArray ({"timed out", "gateway"}));
}

TEST_F (AppStatusTest, BusMessage43IsReportedAsAnError)
{
    bus.post<SvAppStatus::ErrorTextMessage> (juce::String ("disk full"));

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return status.getErrorStatus().isVisible(); }));
    // This message carries a single text. It becomes the detail, and the title is a fixed word.
    EXPECT_EQ (status.getErrorStatus().getTitle(), "error");
    EXPECT_EQ (status.getErrorStatus().getDetails(), juce::StringArray ({"disk full"}));
}

TEST_F (AppStatusTest, OnlyTheExactLoginFailureTitleIsDroppedWhileWorkingOffline)
{
    // The near misses differ by one capital letter or a trailing space, which pins down an exact
    // comparison: offline, they must still get through.
    const struct
    {
        bool offline;
        const char* title;
        bool passes;
    } cases[] = {
        {true, "Login failure", false}, {true, "login failure", true},  {true, "Login failure ", true},
        {true, "Bad Connection", true}, {false, "Login failure", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + (c.offline ? " offline" : " online"));
        // The watcher keeps collecting over the whole test, so a title from an earlier case would
        // be counted again.
        reports.clear();
        status.setWorkingOffline (c.offline);

        // From another thread, as the cloud client reports.
        std::thread ([&] { status.reportError (c.title, "details"); }).join();

        const auto titles = reportedTitles();
        EXPECT_EQ (titles.size(), c.passes ? 1u : 0u);

        // The size check above does not end the test, so an empty list has to be ruled out before
        // its first element is read.
        if (c.passes && !titles.empty())
        {
            EXPECT_EQ (titles[0], c.title);
        }
    }
}

TEST_F (AppStatusTest, ClickingTheErrorOffersTheDetailsToCopy)
{
    /** Also records what the question offers. */
    struct QuestionRecorder : public svtest::RecordingNotify
    {
        SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                             const juce::String& message, const juce::String& button1,
                                             const juce::String& button2, const juce::String& button3,
                                             int width, ResultCallback onResult, int layout) override
        {
            asked = {juce::String (errorCode), button1, button2, button3, juce::String (layout)};
            return RecordingNotify::askWithButtons (errorCode, title, message, button1, button2, button3,
                                                    width, std::move (onResult), layout);
        }

        juce::StringArray asked;
    } notify;

    auto& error = status.getErrorStatus();

    for (int i = 1; i <= 21; ++i)
        status.reportError ("Resource missing ", "line " + juce::String (i));

    svtest::deliverPendingMessages();

    // A known text on the real system clipboard. Finding it again after "Cancel" shows that the
    // clipboard was not touched.
    const juce::String sentinel ("left alone");
    juce::SystemClipboard::copyTextToClipboard (sentinel);

    notify.nextAnswer = false; // "Cancel"
    error.showDetails();

    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_EQ (notify.shown[0].title, "Error information");
    EXPECT_EQ (notify.shown[0].width, 500);
    EXPECT_EQ (notify.asked, juce::StringArray ({"0", "Copy to clipboard", "Cancel", "", "0"}));

    const auto lines = juce::StringArray::fromLines (notify.shown[0].message);
    // The message is built from the details alone, one to a line; the title of the reports does
    // not appear in it.
    ASSERT_EQ (lines.size(), 20);
    EXPECT_EQ (lines[0], "line 2");
    EXPECT_EQ (lines[19], "line 21");
    // Checked separately because fromLines() also splits at "\r\n" and would not notice the
    // difference.
    EXPECT_FALSE (notify.shown[0].message.containsChar ('\r'));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), sentinel);

    notify.nextAnswer = true; // "Copy to clipboard"
    error.showDetails();
    // No report came in between the two questions, so the second offers the same text as the first
    // and the earlier record serves for comparison.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), notify.shown[0].message);
}

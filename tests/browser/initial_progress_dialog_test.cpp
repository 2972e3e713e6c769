/*
 * Drives the initial progress dialog through its life by calling its timer callback directly, so a
 * test passes eight or sixty-six "seconds" without waiting. The dialog reads progress and
 * completion from a sync source that the test changes between ticks. Some tests place it in an
 * owner that deletes it from the finished callback, and others keep it on the stack to see how it
 * behaves after finishing. Clicks travel through the message queue, so they take effect once
 * pending messages are delivered. The last tests check layout and painted pixels at fixed sizes.
 */
#include <browser/sv_initial_progress_dialog.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_layout_holder.h>

#include "common/sv_test_support.h"
#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using R = juce::Rectangle<int>;

/** A server queue whose synchronisation the test moves by hand. */
class ScriptedSync : public InitialSyncSource
{
public:
    double getSyncProgress() const override { return progress; }
    bool isInitialSyncComplete() const override { return complete; }

    double progress = 0.0;
    bool complete = false;
};

/** The browser as far as the dialog goes: it holds the dialog, shows it as its overlay and
    deletes it when the dialog says it is finished.
*/
class DialogOwner : public juce::Component
{
public:
    explicit DialogOwner (const InitialSyncSource& sync)
    {
        // This already calls resized(), before there is a dialog. The slot exists by then, because
        // members are built before the constructor body, and the null check in resized() covers
        // the missing overlay.
        setSize (1000, 700);
        dialog = std::make_unique<InitialProgressDialog> (sync);
        // Runs from inside the dialog's own tick or click. The slot was given a raw pointer, so it
        // has to let go before the dialog is deleted. The reset comes last because it destroys the
        // object that holds this lambda.
        dialog->onFinished = [this]
        {
            ++finishedCalls;
            overlaySlot.removeOverlay();
            dialog.reset();
        };
        overlaySlot.showOverlay (dialog.get());
    }

    void resized() override
    {
        if (auto* overlay = overlaySlot.getOverlay())
            overlay->setBounds (getLocalBounds());
    }

    /** Counts how often the dialog is deleted. */
    struct DeletionCounter : public juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component&) override { ++deletions; }
        int deletions = 0;
    };

    LayoutHolder overlaySlot{*this, [this] { resized(); }};
    std::unique_ptr<InitialProgressDialog> dialog;
    int finishedCalls = 0;
};

// Stands in for elapsed seconds. The dialog must survive the whole loop, so a tick on which an
// owner deletes it has to be the last one. Zero or a negative count does nothing.
void tick (InitialProgressDialog& dialog, int times)
{
    for (int i = 0; i < times; ++i)
        dialog.timerCallback();
}
} // namespace

//==============================================================================
TEST (InitialProgressDialog, CloseIsUsableFromTheEighthTickAndFinishesThroughTheOwner)
{
    ScriptedSync sync;
    DialogOwner owner (sync);
    DialogOwner::DeletionCounter counter;
    owner.dialog->addComponentListener (&counter);

    auto& close = owner.dialog->getCloseButton();
    EXPECT_EQ (close.getButtonText(), "CLOSE");
    EXPECT_TRUE (close.isVisible());
    EXPECT_FALSE (close.isEnabled());
    EXPECT_TRUE (owner.dialog->isTimerRunning());
    EXPECT_EQ (owner.dialog->getTimerInterval(), 1000);

    tick (*owner.dialog, 7);
    EXPECT_FALSE (close.isEnabled()) << "still disabled after 7 seconds";

    tick (*owner.dialog, 1);
    EXPECT_TRUE (close.isEnabled()) << "enabled at the 8th second";
    EXPECT_EQ (owner.overlaySlot.getOverlay(), owner.dialog.get());

    // triggerClick() posts a message instead of clicking at once, so the queue has to be run
    // before the result shows. The dialog is gone afterwards, and the close reference must not be
    // used again.
    close.triggerClick();
    svtest::deliverPendingMessages();

    EXPECT_EQ (owner.dialog, nullptr) << "the owner's holder is emptied";
    EXPECT_FALSE (owner.overlaySlot.hasOverlay());
    EXPECT_EQ (owner.finishedCalls, 1);
    EXPECT_EQ (counter.deletions, 1);
}

TEST (InitialProgressDialog, ADisabledCloseDoesNothing)
{
    ScriptedSync sync;
    DialogOwner owner (sync);

    // No tick has run, so the button is still disabled. Messages are delivered all the same,
    // otherwise the checks would pass before the click had been handled.
    owner.dialog->getCloseButton().triggerClick();
    svtest::deliverPendingMessages();

    ASSERT_NE (owner.dialog, nullptr);
    EXPECT_EQ (owner.finishedCalls, 0);
}

TEST (InitialProgressDialog, CompletionRemovesTheDialogAtTheNextTickOnlyOnce)
{
    ScriptedSync sync;
    DialogOwner owner (sync);
    DialogOwner::DeletionCounter counter;
    owner.dialog->addComponentListener (&counter);

    sync.progress = 0.25;
    tick (*owner.dialog, 1);
    EXPECT_DOUBLE_EQ (owner.dialog->getProgress(), 0.25);

    // Completed within the next second: gone at that tick, deleted by its owner and only once.
    sync.progress = 1.0;
    sync.complete = true;
    // The owner empties its pointer during this call. The raw pointer dangles once the call
    // returns, so the checks below look at the owner and the counter instead. This is the second
    // tick, so completion does not wait for CLOSE to become usable at the eighth.
    auto* dialog = owner.dialog.get();
    dialog->timerCallback();

    EXPECT_EQ (owner.dialog, nullptr);
    EXPECT_FALSE (owner.overlaySlot.hasOverlay());
    EXPECT_EQ (owner.finishedCalls, 1);
    EXPECT_EQ (counter.deletions, 1);
}

TEST (InitialProgressDialog, AnOwnerThatKeepsTheDialogIsToldOnceAndTheTimerStops)
{
    ScriptedSync sync;
    InitialProgressDialog dialog (sync);
    int calls = 0;
    dialog.onFinished = [&calls] { ++calls; };

    // Eight ticks enable CLOSE, so the later click is not ignored merely because the button was
    // still disabled.
    tick (dialog, 8);
    sync.complete = true;
    tick (dialog, 1);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (dialog.hasFinished());
    EXPECT_FALSE (dialog.isTimerRunning());

    // A late tick or a click on CLOSE must not ask the owner to delete it a second time.
    tick (dialog, 3);
    dialog.getCloseButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (calls, 1);
    // Eight ticks plus the finishing one make 9; the three late ticks are not counted.
    EXPECT_EQ (dialog.getTicks(), 9);
}

TEST (InitialProgressDialog, WithoutAnOwnerCallbackItOnlyHidesItself)
{
    ScriptedSync sync;
    sync.complete = true;
    InitialProgressDialog dialog (sync);
    // JUCE components start out invisible, so without this the visibility check below could pass
    // with nothing having been hidden.
    dialog.setVisible (true);

    tick (dialog, 1);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isTimerRunning());
}

TEST (InitialProgressDialog, TheMessageChangesEverySixSecondsAndCyclesAfterSixty)
{
    ScriptedSync sync;
    InitialProgressDialog dialog (sync);
    const auto& messages = InitialProgressDialog::getMessages();

    ASSERT_EQ (messages.size(), 10);
    EXPECT_EQ (messages[0], "Sonivault is downloading information about your content.");
    EXPECT_EQ (messages[2], "We only do this once.  In future the app will start quickly.");
    EXPECT_EQ (messages[8], "...before closing Sonivault");
    EXPECT_EQ (messages[9],
               "But you can dismiss this dialog and start working with the information downloaded so far.");

    // The index is ticks / 6 rounded down and keeps growing, while the text shown is that index
    // modulo 10. At 59 ticks both are 9; at 60 the index is 10 and the text is message 0 again.
    const struct
    {
        int ticks, messageIndex, shown;
    } cases[] = {{0, 0, 0}, {5, 0, 0}, {6, 1, 1}, {11, 1, 1}, {12, 2, 2}, {54, 9, 9}, {59, 9, 9}, {60, 10, 0},
                 {66, 11, 1}};

    for (const auto& c : cases)
    {
        // One dialog runs through all rows, so just the difference is ticked, for example 6 - 5 =
        // 1. The rows must therefore stay in ascending order.
        tick (dialog, c.ticks - dialog.getTicks());
        EXPECT_EQ (dialog.getMessageIndex(), c.messageIndex) << "after " << c.ticks << " ticks";
        EXPECT_EQ (dialog.getCurrentMessage(), messages[c.shown]) << "after " << c.ticks << " ticks";
    }
}

TEST (InitialProgressDialog, ProgressOutsideTheRangeIsKeptInIt)
{
    ScriptedSync sync;
    InitialProgressDialog dialog (sync);

    // Finite values are clamped to 0..1, but NaN and infinity both give 0. Infinity must not end
    // up as a full bar the way 1.7 does, so a plain clamp is not enough. The NaN row follows one
    // that shows 1.0, which proves that the previous value is not kept.
    const struct
    {
        double reported, shown;
    } cases[] = {{0.5, 0.5}, {-0.2, 0.0}, {1.7, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0},
                 {std::numeric_limits<double>::infinity(), 0.0}};

    for (const auto& c : cases)
    {
        sync.progress = c.reported;
        dialog.timerCallback();
        EXPECT_DOUBLE_EQ (dialog.getProgress(), c.shown) << c.reported;
    }
}

TEST (InitialProgressDialog, LaysOutACentredPanelWithItsParts)
{
    // The panel is 400 x 200 and centred: (1000 - 400) / 2 = 300 and (700 - 200) / 2 = 250. With
    // 16 pixels of padding the content is 368 wide. The message ends at 366, the bar starts 16
    // lower at 382, and CLOSE ends at 684 and 434, 16 short of the panel's right and bottom edges.
    // At 401 x 201 the spare half pixel is rounded down to 0.
    const struct
    {
        int w, h;
        R panel, title, message, bar, close;
    } cases[] = {
        {1000, 700, {300, 250, 400, 200}, {316, 266, 368, 30}, {316, 296, 368, 70}, {316, 382, 368, 10},
         {574, 408, 110, 26}},
        {401, 201, {0, 0, 400, 200}, {16, 16, 368, 30}, {16, 46, 368, 70}, {16, 132, 368, 10},
         {274, 158, 110, 26}},
    };

    for (const auto& c : cases)
    {
        ScriptedSync sync;
        InitialProgressDialog dialog (sync);
        dialog.setSize (c.w, c.h);

        const auto& layout = dialog.getLayout();
        EXPECT_EQ (layout.panel, c.panel) << c.w;
        EXPECT_EQ (layout.title, c.title) << c.w;
        EXPECT_EQ (layout.message, c.message) << c.w;
        EXPECT_EQ (dialog.getProgressBar().getBounds(), c.bar) << c.w;
        EXPECT_EQ (dialog.getCloseButton().getBounds(), c.close) << c.w;
    }
}

TEST (InitialProgressDialog, DimsTheBrowserAndPaintsThePanelInTheDialogColours)
{
    ScriptedSync sync;
    InitialProgressDialog dialog (sync);
    dialog.setSize (600, 400);

    // The bar's track is the panel colour made a little contrasting; the fill is the primary colour.
    EXPECT_EQ (dialog.getProgressBar().findColour (juce::ProgressBar::backgroundColourId),
               SvColours::dialogBg.overlaidWith (juce::Colours::white.withAlpha (0.1f)));
    EXPECT_EQ (dialog.getProgressBar().findColour (juce::ProgressBar::foregroundColourId),
               SvColours::dialogPrimaryButtonBg);

    juce::Image image (juce::Image::ARGB, 600, 400, true);
    {
        // The inner scope ends the Graphics object before pixels are read, so that drawing is
        // complete. The white fill plays the browser behind the translucent dimming.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        dialog.paintEntireComponent (g, false);
    }

    const auto dimmed = juce::Colours::white.overlaidWith (juce::Colours::black.withAlpha (0.4f));
    // At 600 x 400 the panel starts at (100, 100) and ends at (500, 300). The first point lies
    // outside it, the second on its corner, and (110, 280) in the left padding, where no text or
    // child covers the background.
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (10, 10), dimmed, 2));
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (100, 100), SvColours::dialogBorder, 2))
        << "the outline at the panel's corner";
    EXPECT_TRUE (imagecheck::coloursAreClose (image.getPixelAt (110, 280), SvColours::dialogBg, 2));

    // The title and the first message are drawn in their colours inside their areas.
    const auto& layout = dialog.getLayout();
    // Text edges are blended with the background, so the tolerance is 40 instead of 2, and the
    // checks ask for more than 20 matching pixels rather than exact glyph shapes. Layout areas can
    // be used as image areas because the dialog is painted at the image's origin.
    const auto inkIn = [&image] (R area, juce::Colour colour)
    {
        return imagecheck::countPixels (image.getClippedImage (area),
                                    [colour] (juce::Colour c) { return imagecheck::coloursAreClose (c, colour, 40); });
    };
    EXPECT_GT (inkIn (layout.title, SvColours::dialogTextHeading), 20);
    EXPECT_GT (inkIn (layout.message, SvColours::dialogTextBody), 20);
}

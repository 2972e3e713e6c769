/*
 * Fetches a news item from the service in the background and tells listeners when there is one to
 * show. Jobs on the pool do the service calls, while the timer walks the state from polling
 * through requested to shown. A failed fetch, a missing api, close() and both buttons lead to the
 * waiting state, whose next tick clears the item and starts over. The item is shared with the
 * pool's thread and guarded by lock; the listeners have a lock of their own.
 */
#include "sv_startup_info_dialog.h"

#include "sv_alert_window.h"
#include "sv_colour_scheme.h"
#include "sv_full_screen_dialog.h"

#include <functional>

namespace
{
constexpr int newsButtonRowHeight = 37;
constexpr int newsButtonGap = 7;
constexpr int newsCloseButtonWidth = 70;
constexpr int newsOtherButtonWidth = 145;
constexpr int newsButtonSpacing = 15;
// Must stay the sum of row height and gap, 37 + 7: layOut() takes both off again, so a page of 300
// gives a dialog of 344 and gets its 300 back.
constexpr int newsExtraHeight = 44; // the button row below the page
// The longest time the destructor waits for jobs to end.
constexpr int newsJobTimeoutMs = 20000;
} // namespace

//==============================================================================
/** Runs one function on the dialog's pool and finishes; the pool deletes it. */
class SvStartupInfoDialog::NewsServerJob : public juce::ThreadPoolJob
{
public:
    explicit NewsServerJob (std::function<void()> workToRun)
        : juce::ThreadPoolJob ("Startup Info"), work (std::move (workToRun))
    {
    }

    JobStatus runJob() override
    {
        work();
        return jobHasFinished;
    }

private:
    std::function<void()> work;
};

//==============================================================================
SvStartupInfoDialog::SvStartupInfoDialog (const SystemContext&, const AppServices& browserServices)
    : api (browserServices.api)
{
    setPrimaryButtonStyle (closeButton);
    doNotShowAgainButton.getProperties().set ("button_type", "svDialog");
    doNotShowAgainButton.getProperties().set ("style", "alternate");

    closeButton.addListener (this);
    doNotShowAgainButton.addListener (this);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (doNotShowAgainButton);

    // The timer first: a fetch that fails at once sets the 12-hour wait, which must not then be
    // overwritten by the polling period (that would ask the service again every 50 ms).
    startTimer (pollInterval);
    startFetch();
}

SvStartupInfoDialog::~SvStartupInfoDialog()
{
    closeButton.removeListener (this);
    doNotShowAgainButton.removeListener (this);

    // A running fetch writes into this object: it must be over before anything goes.
    pool.removeAllJobs (true, newsJobTimeoutMs);
    // Comes after the wait for the pool, since a fetch that fails in the meantime starts the timer
    // again through waitToRetry().
    stopTimer();
}

//==============================================================================
void SvStartupInfoDialog::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.add (listener);
}

void SvStartupInfoDialog::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.remove (listener);
}

//==============================================================================
bool SvStartupInfoDialog::isValid (const GenericApi::NewsImage& item)
{
    // An id of 0 is valid, a width or height of 0 is not.
    return item.id >= 0 && item.name.isNotEmpty() && item.url.isNotEmpty() && item.width > 0 && item.height > 0;
}

GenericApi::NewsImage SvStartupInfoDialog::getNews() const
{
    // Hands out a copy, so callers work on one consistent item after the lock is released.
    const juce::ScopedLock sl (lock);
    return news;
}

void SvStartupInfoDialog::startFetch()
{
    if (api == nullptr)
    {
        waitToRetry();
        return;
    }

    pool.addJob (new NewsServerJob (
                     [this]
                     {
                         const juce::ScopedLock sl (lock);
                         const auto outcome = api->getNewsImage (news);

                         // A successful answer with an unusable item counts as a failure too.
                         if (outcome != ServerOutcome::success || !isValid (news))
                             waitToRetry();
                     }),
                 true);
}

void SvStartupInfoDialog::waitToRetry()
{
    // The state is set before the timer, so the tick that ends the long wait finds waitingToRetry.
    // Starting a running timer replaces its period.
    state = waitingToRetry;
    startTimer (retryInterval);
}

void SvStartupInfoDialog::close()
{
    // Unlike a button click, this sends no startupInfoClosed() to the listeners.
    waitToRetry();
}

//==============================================================================
void SvStartupInfoDialog::timerCallback()
{
    switch (state.load())
    {
        case pollingForNews:
        {
            // While the item is not valid the state stays as it is, and the next tick looks again.
            const auto item = getNews();

            // A fetch that failed after filling in the item has already moved on to waiting,
            // and the item must not show then.
            int expected = pollingForNews;

            if (isValid (item) && state.compare_exchange_strong (expected, newsRequested))
            {
                // Without a web browser the page's place shows the item's name.
                shownName = item.name;
                repaint();
            }

            break;
        }

        case newsRequested:
        {
            stopTimer();
            // Set before the listeners are called: one that calls close() from its callback moves
            // the state on to waiting, and a later assignment here would undo that.
            state = newsShown;
            const juce::ScopedLock sl (listenerLock);
            listeners.call ([] (Listener& l) { l.startupInfoReady(); });
            break;
        }

        case waitingToRetry:
        {
            {
                const juce::ScopedLock sl (lock);
                // Without this the old item would still be valid at the next poll and would be
                // announced again.
                news = {};
            }

            shownName.clear();
            state = pollingForNews;
            startTimer (pollInterval);
            startFetch();
            break;
        }

        default:
            break;
    }
}

void SvStartupInfoDialog::buttonClicked (juce::Button* button)
{
    // Either button ends the showing. The item itself stays until the next retry tick, so it can
    // still be read below.
    waitToRetry();

    if (button == &doNotShowAgainButton && api != nullptr)
    {
        const auto item = getNews();

        // The answer is not looked at: the service simply stops offering the item or it doesn't.
        if (isValid (item))
            pool.addJob (new NewsServerJob ([this, id = item.id] { api->markNewsItemRead (id); }), true);
    }

    const juce::ScopedLock sl (listenerLock);
    listeners.call ([] (Listener& l) { l.startupInfoClosed(); });
}

//==============================================================================
void SvStartupInfoDialog::sizeToPage()
{
    const auto item = getNews();

    // The size comes from the service: a page larger than any screen is cut down.
    const auto width = juce::jlimit (1, maxPageSide, item.width);
    // A height of 0 or less becomes 1, which makes the dialog 45 high.
    const auto height = juce::jlimit (1, maxPageSide, item.height);
    setSize (width, height + newsExtraHeight);
}

// For 500 x 344 the page gets 500 x 300 and the row starts at y = 307. The buttons are 30 high,
// leaving 7 px below them; from the right come a margin of 7, the close button at x 423 to 493, a
// gap of 15 and the other button at 263 to 408. In a narrow dialog the close button takes its
// width first and the other shrinks, down to nothing.
SvStartupInfoDialog::Layout SvStartupInfoDialog::layOut (int width, int height)
{
    auto area = juce::Rectangle<int> (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    auto row = area.removeFromBottom (juce::jmin (area.getHeight(), newsButtonRowHeight));
    area.removeFromBottom (juce::jmin (area.getHeight(), newsButtonGap));

    const auto buttonHeight = juce::jmax (row.getHeight() - newsButtonGap, 0);
    auto buttons = row.removeFromTop (buttonHeight);
    buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsButtonGap));

    Layout result;
    result.page = area;
    result.closeButton = buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsCloseButtonWidth));
    buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsButtonSpacing));
    result.doNotShowAgainButton = buttons.removeFromRight (juce::jmin (buttons.getWidth(), newsOtherButtonWidth));
    return result;
}

void SvStartupInfoDialog::resized()
{
    const auto layout = layOut (getWidth(), getHeight());
    closeButton.setBounds (layout.closeButton);
    doNotShowAgainButton.setBounds (layout.doNotShowAgainButton);
}

void SvStartupInfoDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.5f));
    g.fillAll (SvColours::dialogBg);

    // The name is set and cleared in timerCallback(), not by the fetch, so it is read here without
    // the lock.
    if (shownName.isNotEmpty())
    {
        g.setColour (SvColours::dialogTextHeading);
        g.setFont (createDialogBoldFont (24.0f));
        g.drawFittedText (shownName, layOut (getWidth(), getHeight()).page.reduced (newsButtonSpacing),
                          juce::Justification::centred, 3);
    }
}

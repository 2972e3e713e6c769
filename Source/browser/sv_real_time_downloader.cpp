/*
 * Shows a small panel over the browser while its own downloader fetches one item, and starts the
 * external drag once the file exists. The downloader's reports set the status and progress that
 * paint() draws and that continueDrag() and the timer test. The drag starts only from
 * continueDrag(), so a finished download does nothing by itself until another drag event arrives.
 * Hiding has two routes: a drag that was started, or the timer's countdown.
 */
#include "sv_real_time_downloader.h"

#include <api/sv_api.h>

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <api/sv_size_formatting.h>
#include <foundation/z_file_logger.h>

namespace
{
// A font made from a typeface alone has a default height, so the wanted height is set again on the
// result. Without the embedded face the default sans-serif in bold is used.
juce::Font overlayHeadingFont (float height)
{
    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto bold = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (bold).withHeight (height);

    return juce::Font (height, juce::Font::bold);
}

constexpr int overlayBarWidth = 250;
constexpr int overlayBarHeight = 5;
} // namespace

RealTimeDownloader::RealTimeDownloader (const SystemContext* contextToUse,
                                        const CloudItem& itemToDownload, SvLogger& loggerToUse,
                                        MouseDragExportHandler& handler)
    : context (contextToUse), item (itemToDownload), logger (loggerToUse), dragHandler (handler)
{
    // The assertions vanish in release builds and the pointers are dereferenced right after them,
    // so a complete context is a precondition and not a case that is handled.
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (context != nullptr && context->apiClient != nullptr && context->localDatabase != nullptr &&
             context->messageManager != nullptr);

    downloader =
        std::make_unique<ZThreadedDownloader> (*context->apiClient, *context->localDatabase, *context->messageManager);
    startTimer (100);
    // Registered before the constructor returns, and so before a caller can queue an item through
    // getDownloader(); the first status report is therefore not missed.
    downloader->addListener (this);
    logger.log ("RealTimeDownloader started");
}

RealTimeDownloader::~RealTimeDownloader()
{
    // The overlay is taken off the listener list while the downloader still exists, and only then
    // is the downloader destroyed. In the other order removeListener() would be called on a
    // deleted object.
    stopTimer();
    downloader->removeListener (this);
    downloader.reset();
}

//==============================================================================
juce::String RealTimeDownloader::getStatusText() const
{
    switch (status)
    {
        case ZThreadedDownloader::statusNoLength:
            return "Connecting...";
        case ZThreadedDownloader::statusDownloading:
            // The size is that of the whole item, not the amount received so far; the bar alone
            // shows how far the transfer is.
            return "Downloading " + formatByteSize (item.getFileSize(), 2);
        case ZThreadedDownloader::statusFinished:
            return "Done";
        case ZThreadedDownloader::statusFailed:
            return "Error: Download failed (try right-click Download)";
        default:
            return {};
    }
}

void RealTimeDownloader::continueDrag()
{
    logger.log ("RealTimeDownloader: continueDrag");

    if (status != ZThreadedDownloader::statusFinished)
        return;

    // The download may have "finished" into a file that has since been moved or deleted; a drag
    // without a file would drop nothing, so the next drag event tries again.
    const auto file = item.getFile();

    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return;

    logger.log ("RealTimeDownloader performExternalDragDropOfFiles (final step in mouse drag)");
    // The overlay is hidden only after the drag was handed over; the early returns above leave it
    // visible so that a later drag event can try again.
    dragHandler.startExternalDrag ({item});
    setVisible (false);
}

void RealTimeDownloader::threadedDownloaderStatusChanged (const juce::Uuid&, int newStatus,
                                                          double newProgress)
{
    // Compared before the new value is stored, so a report that changes only the progress adds no
    // log line.
    if (newStatus != status)
        logger.log ("threadedDownloaderStatusChanged: status now " + juce::String (newStatus));

    progress = newProgress;
    status = newStatus;
    repaint();
}

//==============================================================================
bool RealTimeDownloader::isAnotherProgramInFront() const
{
    return !juce::Process::isForegroundProcess();
}

void RealTimeDownloader::timerCallback()
{
    repaint();

    // The countdown stands still while this program is in front and goes on from where it stopped,
    // as nothing here sets it back to 50. For example, 20 ticks away, a return and 30 more ticks
    // away reach zero.
    if (!isAnotherProgramInFront())
        return;

    if (status == ZThreadedDownloader::statusFinished || status == ZThreadedDownloader::statusFailed)
    {
        // Held at zero, so later ticks simply hide the overlay again.
        if (hideCountdown > 0)
            --hideCountdown;

        if (hideCountdown == 0)
            setVisible (false);
    }
}

//==============================================================================
void RealTimeDownloader::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogBg);
    g.fillRect (panel);

    // The 90-pixel panel is cut into three rows of 30: the title, the bar and, as what remains,
    // the status.
    auto rows = panel;
    const auto titleRow = rows.removeFromTop (30);
    const auto barRow = rows.removeFromTop (30);
    const auto statusRow = rows;

    // Centres the track in its row: 60 pixels in from the panel's left edge, (370 - 250) / 2, and
    // 12 below the row's top, as (30 - 5) / 2 is rounded down.
    const juce::Rectangle<float> track ((float)(panel.getX() + (panel.getWidth() - overlayBarWidth) / 2),
                                        (float)(barRow.getY() + (barRow.getHeight() - overlayBarHeight) / 2),
                                        (float)overlayBarWidth, (float)overlayBarHeight);
    g.setColour (SvColours::dialogBg.contrasting (0.1f));
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (SvColours::dialogPrimaryButtonBg);
    // A progress of 0.4 fills 100 of the 250 pixels. A negative progress is drawn as an empty bar,
    // since a rectangle must not get a negative width.
    g.fillRoundedRectangle (track.withWidth ((float)juce::jmax (0.0, progress * overlayBarWidth)), 3.0f);

    g.setColour (SvColours::dialogTextHeading);
    g.setFont (overlayHeadingFont (18.0f));
    g.drawText ("Keep mouse button depressed", titleRow, juce::Justification::centred, false);

    g.setColour (SvColours::dialogTextBody);
    g.setFont (overlayHeadingFont (14.0f));
    g.drawText (getStatusText(), statusRow, juce::Justification::centred, false);
}

void RealTimeDownloader::resized()
{
    // In a component of 800 by 600 the panel starts at (215, 255). In one smaller than the panel
    // the offsets turn negative and the edges are cut off evenly.
    panel = {(getWidth() - 370) / 2, (getHeight() - 90) / 2, 370, 90};
}

#pragma once

#include "mouse_drag_export_handler.h"

#include <database/cloud_item.h>
#include <sync/z_threaded_downloader.h>

class SvLogger;

//==============================================================================
/**
    The overlay that downloads one item while the user keeps dragging it: "Keep mouse button
    depressed", a progress bar and a status line. Once the file is on disk, the next drag event
    hands it to the operating system's drag through the drag handler.

    It owns its own downloader (one thread, "sv downloader"). The drag handler queues the item on
    it, places the overlay over the component the drag came from, and deletes it. When the user
    has moved on to another program after the download ended, the overlay hides itself about
    five seconds later (50 ticks of its 100 ms timer) so it does not stay over the browser.

    Message thread only.
*/
class RealTimeDownloader : public juce::Component, private juce::Timer, public ZThreadedDownloader::Listener
{
public:
    /**
        Makes the downloader and starts the timer; nothing is downloaded until an item is queued
        on getDownloader().

        @param context      the drag handler's context: its web service client, library and bus
                            must be set and outlive the overlay
        @param item         the item to download
        @param logger       where the overlay's log lines go; must outlive the overlay
        @param dragHandler  starts the external drag once the file exists; must outlive the
                            overlay
    */
    RealTimeDownloader (const SystemContext* context, const CloudItem& item,
                        SvLogger& logger, MouseDragExportHandler& dragHandler);

    /** Stops the downloader's thread, ending a transfer in progress. */
    ~RealTimeDownloader() override;

    //==============================================================================
    /** The overlay's own downloader, on which the item is queued. */
    ZThreadedDownloader& getDownloader() noexcept { return *downloader; }

    /** The item being downloaded. */
    const CloudItem& getItem() const noexcept { return item; }

    /** The last status the downloader told (ZThreadedDownloader::Status), 0 before the first. */
    int getStatus() const noexcept { return status; }

    /** The status line for the current status; empty before the first status. */
    juce::String getStatusText() const;

    /**
        Called on every further drag event of the gesture: once the download has finished and
        the file is on disk, starts the external drag with it and hides the overlay. Before that
        (or with the file missing) nothing happens and the next drag event tries again.
    */
    void continueDrag();

    /** The downloader's report; the item is not compared, the downloader holds only this one. */
    void threadedDownloaderStatusChanged (const juce::Uuid& item, int status, double progress) override;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** True when a window of another program is in front. Overridden by tests, which cannot
        bring another program to the front.
    */
    virtual bool isAnotherProgramInFront() const;

    /** One tick of the 100 ms timer: repaint, and count down to hiding while another program is
        in front after the download ended.
    */
    void timerCallback() override;

private:
    int hideCountdown = 50;
    const SystemContext* context;
    std::unique_ptr<ZThreadedDownloader> downloader;
    int status = 0;
    double progress = 0.0;
    CloudItem item;
    juce::Rectangle<int> panel;
    SvLogger& logger;
    MouseDragExportHandler& dragHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealTimeDownloader)
};

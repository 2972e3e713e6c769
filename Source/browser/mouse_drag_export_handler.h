#pragma once

#include "sv_system_context.h"

#include <database/cloud_item.h>
#include <foundation/z_file_logger.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DragExportWindowBuy;
class RealTimeDownloader;

//==============================================================================
/**
    Turns a mouse drag of library items that starts in a browser view into a file drag out of
    the application, so that samples can be dropped into a music host or a folder.

    The owning view feeds it its mouse-drag and mouse-up events. Once the mouse has moved 40
    pixels from where it went down, the items are checked: items the user does not own open the
    buy window instead; a single owned file that is not on disk yet is downloaded by an overlay
    while the mouse is still held, which then starts the drag; otherwise the files are handed to
    the operating system's drag, provided every one may be exported. Its log lines go to the
    channel "MouseDragExportHandler" (written while debug logging is on).

    Message thread only.
*/
class MouseDragExportHandler : public SvDebugLogger
{
public:
    //==============================================================================
    /**
        @param context  the browser's services, copied: the library tells owned items, the web
                        service client and the bus serve the download overlay, the audition
                        player's render thread is paused when a drag ends
        @param owner    the view whose items are dragged: parent of the download overlay, and the
                        component whose window is hidden and restored around a drag. Must
                        outlive the handler.
    */
    MouseDragExportHandler (const SystemContext& context, juce::Component* owner);

    /** Deletes the buy window, then the download overlay. */
    ~MouseDragExportHandler() override;

    //==============================================================================
    /**
        One mouse-drag event of the owner with the items it would drag (its selection, or its one
        item): starts the export once the gesture has passed the threshold, and afterwards lets
        the download overlay, if any, go on. An empty list does nothing.
    */
    void handleDrag (const std::vector<CloudItem>& items, const juce::MouseEvent& event);

    /** The owner's mouse-up: ends the gesture, hides the download overlay and stops the preview. */
    void mouseUp (const juce::MouseEvent& event);

    /** Every further drag event of a gesture past the threshold: lets the download overlay, if
        any, start the drag once its file is on disk.
    */
    void continueDrag();

    /**
        The export decision, run once per gesture: the buy window for items the user does not
        own, the download overlay for one owned file missing from the disk, else the external
        drag of all of them.
    */
    void startDrag (const std::vector<CloudItem>& items);

    /**
        Hands the items' files to the operating system's drag (copies, never moves). Each item is
        checked in order: the first refusal is shown to the user and nothing is dragged; every
        item before it has been recorded as exported. Does nothing while an earlier drag is
        still being handed over.
    */
    void startExternalDrag (const std::vector<CloudItem>& items);

    /**
        Why an item may not be exported, or the empty text when it may: the first of "not owned",
        "a folder" and, with requireLocalFile, "not on disk".
    */
    juce::String getExportRefusal (const CloudItem& item, bool requireLocalFile) const;

    /**
        Downloads an owned item that is not on disk while the user keeps dragging it: a new
        download overlay (replacing an earlier one) is centred over the owner, 400 × 140, and
        the item is queued on the overlay's own downloader. Nothing happens for a folder, or when
        the context lacks the web service client, the library or the bus.
    */
    void downloadWhileDragging (const CloudItem& item);

    //==============================================================================
    /** Minimises the component's top-level window when the option "export_hide_sv" is on. */
    static void hideWindowForExport (juce::Component* component);

    /** Restores the component's top-level window from minimised when "export_show_sv_after" is
        on.
    */
    static void showWindowAfterExport (juce::Component* component);

    /** The distance, in whole pixels rounded half to even, from which a gesture is a drag. */
    static constexpr int dragThreshold = 40;

    //==============================================================================
    /** The services record the windows are given. */
    const SystemContext& getContext() const noexcept { return services; }

    /** The buy window while one is open, else nullptr. */
    DragExportWindowBuy* getBuyWindow() const noexcept { return buyWindow.get(); }

    /** The download overlay of the last download while dragging, else nullptr. */
    RealTimeDownloader* getDownloadOverlay() const noexcept { return downloader.get(); }

    /** True once the current gesture has passed the threshold, until its mouse-up. */
    bool hasStartedDragging() const noexcept { return startedDragging; }

    /** True from the hand-over of files to the system's drag until that drag is over. */
    bool isSuppressingDragInHints() const noexcept { return suppressDragInHints; }

protected:
    /**
        Hands the files to the operating system's drag (JUCE's external file drag from the
        owner, which on X11 returns once the drop is done) and calls onFinished when it is over.
        Overridden by tests, which cannot hold a real mouse button down.
    */
    virtual void performFileDrag (const juce::StringArray& files, std::function<void()> onFinished);

private:
    bool suppressDragInHints = false;
    bool startedDragging = false;
    bool performingExternalDrag = false;
    std::unique_ptr<RealTimeDownloader> downloader;
    const SystemContext services;
    juce::Component* const owner;
    std::unique_ptr<DragExportWindowBuy> buyWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseDragExportHandler)
};

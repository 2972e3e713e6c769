#pragma once

#include <database/cloud_item.h>
#include <database/cloud_item_lite.h>
#include <foundation/z_file_logger.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CollectionsUtils;
class DragExportWindowBuy;
class GenericApi;
class LocalSampleDatabase;
class PurchaseActionManager;
class RealTimeDownloader;
class SimpleMessageManager;
class SvCollections;

//==============================================================================
/**
    Takes result items dragged out of the application to another program: makes sure every file
    is on disk and owned before the operating system's drag starts.

    Items that still have to be bought open the buy window instead of a drag; a single item that
    is not downloaded yet gets the download overlay, which finishes the drag once the file is on
    disk while the mouse is still held. The handler owns both windows and keeps at most one of
    each. Its log lines go to the channel "MouseDragExportHandler" (written while debug logging
    is on).

    Message thread only.
*/
class MouseDragExportHandler : public SvDebugLogger
{
public:
    //==============================================================================
    /**
        What the drag-out windows and the item menus reach the rest of the application through:
        a plain record, copied by value into every window and menu action.

        The purchase manager and the collections utility belong to the sample browser; a copy
        that outlives the browser (a menu left open across a log-out) finds them gone, which is
        why they are only handed out while the browser exists.
    */
    struct Context
    {
        /** The web service client, for downloads. */
        GenericApi* api = nullptr;

        /** The user's library. */
        LocalSampleDatabase* database = nullptr;

        /** The application's message bus. */
        SimpleMessageManager* messageBus = nullptr;

        /** The sample browser; it owns purchaseActionManager and collectionsUtils. */
        juce::Component::SafePointer<juce::Component> sampleBrowser;

        /** The browser's purchase manager (not owned). */
        PurchaseActionManager* purchaseActionManager = nullptr;

        /** The browser's collections utility (not owned). */
        CollectionsUtils* collectionsUtils = nullptr;

        /** The user's collections store (not owned; lives while the user is signed in). */
        SvCollections* collections = nullptr;

        /** The application's command manager (not owned; lives as long as the application). */
        juce::ApplicationCommandManager* commandManager = nullptr;

        /** The browser's purchase manager, or nullptr once the browser has gone. */
        PurchaseActionManager* getPurchaseActionManager() const
        {
            return sampleBrowser != nullptr ? purchaseActionManager : nullptr;
        }

        /** The browser's collections utility, or nullptr once the browser has gone. */
        CollectionsUtils* getCollectionsUtils() const
        {
            return sampleBrowser != nullptr ? collectionsUtils : nullptr;
        }
    };

    //==============================================================================
    /**
        @param context  the services the windows reach; copied
        @param owner    the view whose items are dragged: the download overlay is placed over
                        it, and its top-level window anchors the buy window. Must outlive the
                        handler.
    */
    MouseDragExportHandler (const Context& context, juce::Component& owner);

    /** Deletes the buy window, then the download overlay. */
    ~MouseDragExportHandler() override;

    //==============================================================================
    /**
        Opens the buy window for dragged items of which some still have a price, replacing (and
        deleting) a window still open from an earlier drag. Nothing is dragged. The window is
        deleted once it reports, whatever the user chose; when none of the items has a price it
        reports at once without being used.
    */
    void askToBuy (const std::vector<CloudItemLite>& items);

    /**
        Downloads an item that is not on disk while the user keeps dragging it: a new download
        overlay (replacing an earlier one) is centred over the owner, 400 × 140, and the item
        is queued on the overlay's own downloader. Nothing happens for a folder, or when the
        context lacks the web service client, the library or the message bus.
    */
    void downloadWhileDragging (const CloudItem& item);

    /** Every further drag event of the gesture: lets the download overlay, if any, start the
        external drag once its file is on disk.
    */
    void continueDrag();

    /**
        Starts the operating system's drag of the items' files (copies, never moves). The drag
        only starts when every item's file exists on disk (not a folder): a drag that silently
        left files out would drop less than the user picked.

        @returns true when the drag was started; false for an empty list
    */
    bool performExternalDragDropOfFiles (const std::vector<CloudItem>& items);

    //==============================================================================
    /** The services record the windows are given. */
    const Context& getContext() const noexcept { return context; }

    /** The buy window while one is open, else nullptr. */
    DragExportWindowBuy* getBuyWindow() const noexcept { return buyWindow.get(); }

    /** The download overlay of the last download while dragging, else nullptr. */
    RealTimeDownloader* getDownloadOverlay() const noexcept { return downloader.get(); }

protected:
    /** Hands the files to the operating system's drag (JUCE's external file drag from the
        owner). Overridden by tests, which cannot hold a real mouse button down.
    */
    virtual bool startFileDrag (const juce::StringArray& files);

private:
    const Context context;
    juce::Component& owner;
    std::unique_ptr<RealTimeDownloader> downloader;
    std::unique_ptr<DragExportWindowBuy> buyWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseDragExportHandler)
};

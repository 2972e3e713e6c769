#pragma once

#include "sv_audition_drag_out.h"
#include "sv_export_settings_window.h"

#include <editor/editor_action_manager.h>
#include <foundation/sv_log_event.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    "EXPORT TO LOCATION": writes the auditioned sound into a file the user names in a save
    dialog, buying and downloading what it needs first.

    It runs as stages on a 500 ms timer while the settings window shows its busy view:
    1 choosing the location, 2 purchase, 3 waiting for purchases, 4 download, 5 waiting for
    downloads, 6 process and export. The written files are then put on the clipboard.

    Everything it reads and asks for goes through Host, which the master action panel fills
    from the settings window, the export engine and the session; tests give prepared answers.
    Message thread only.
*/
class ExportToLocation : public AuditionExportSettingsWindow::ExportRunner,
                         private juce::Timer
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;

        //==============================================================================
        // The settings window.
        virtual void setWindowVisible (bool visible) = 0;
        virtual void setStage (int stage) = 0;
        /** Lays the window out for its current stage (the busy view for 1 to 6). */
        virtual void updateLayout() = 0;
        /** Shows the close button ("CANCEL" while busy). */
        virtual void showCancelButton() = 0;
        /** The window's own return to its settings view (it stops this runner). */
        virtual void returnToIdle() = 0;
        /** Closes the window (the panel then deletes it). */
        virtual void finish() = 0;

        //==============================================================================
        // The session and the export engine.
        virtual ExportRequest getExportRequest() = 0;
        virtual int getNumItemsToPurchase() = 0;
        virtual juce::Array<int> getPackOnlyTrackIndices() = 0;
        virtual bool hasExportableItem() = 0;
        virtual bool arePurchasesRunning() = 0;
        virtual int getNumItemsToDownload() = 0;
        virtual bool areDownloadsRunning() = 0;
        virtual void downloadUsedItems() = 0;
        /** Readiness of a request as the drag pad's engine answers (0 ready, 1 not yet, 2 impossible). */
        virtual int checkReady (const ExportRequest& request) = 0;

        /** Opens the buy dialog; true when a purchase of the current item was started. */
        virtual bool purchaseForExport() = 0;
        /** A buy dialog is open. */
        virtual bool isBuyDialogOpen() = 0;
        /** Opens the buy dialog (replacing an open one). */
        virtual void openBuyDialog() = 0;

        /** Whether there is a current track with an item manager. */
        virtual bool hasCurrentTrackItem() = 0;
        virtual int getCurrentItemState() = 0;
        virtual void purchaseCurrentItem() = 0;
        virtual void downloadCurrentItem() = 0;
        /** The current track has regions but has not finished loading them. */
        virtual bool isCurrentTrackLoading() = 0;

        /** The session's name, the current item's name (empty without one) and the extension
            of its local file (with the dot; empty without one).
        */
        virtual juce::String getSessionName() = 0;
        virtual juce::String getCurrentItemName() = 0;
        virtual juce::String getCurrentItemFileExtension() = 0;

        /** "_exported" in the library location. */
        virtual juce::File getDefaultExportFolder() = 0;
        virtual juce::String getLastDirectedFolder() = 0;
        virtual void setLastDirectedFolder (const juce::String& folder) = 0;

        /** Writes the request's files; the written files. */
        virtual juce::Array<juce::File> exportFiles (const ExportRequest& request) = 0;
        /** Puts the files on the clipboard; an error text on failure. */
        virtual juce::String copyToClipboard (const juce::Array<juce::File>& files) = 0;

        /** Asks for the file: calls done with the file, or a default File when cancelled. */
        virtual void chooseFile (const juce::String& title, const juce::File& initial, const juce::String& filter,
                                 std::function<void (const juce::File&)> done) = 0;

        /** Log and usage records, and the cannot-export notice. */
        virtual void log (const LogEvent& event) = 0;
        virtual void notifyCannotExport (const juce::String& text) = 0;

        /** Told once files were written (the headless export reports them). */
        virtual void exported (const juce::Array<juce::File>& files) { juce::ignoreUnused (files); }
    };

    enum Stage : int
    {
        idle = 0,
        choosingLocation = 1,
        purchase = 2,
        waitingForPurchases = 3,
        download = 4,
        waitingForDownloads = 5,
        processAndExport = 6
    };

    static constexpr int tickIntervalMs = 500;
    /** From the tick after this many the "CANCEL" button shows. */
    static constexpr int cancelAfterTicks = 16;
    /** At this count a warning is logged; the export goes on. */
    static constexpr int warningTicks = 100;

    explicit ExportToLocation (Host& host);
    ~ExportToLocation() override;

    //==============================================================================
    /** Starts an export: the export button passes false, the export command true. */
    void start (bool closeWhenDone) override;

    /** No further step runs. */
    void stop() override;

    /** One stage step; the timer calls it. */
    void tick();

    /** The buy dialog opened at the purchase stage was cancelled: the export ends. */
    void buyDialogCancelled();

    int getStage() const noexcept { return stage; }
    int getLoopCount() const noexcept { return loopCount; }
    const ExportRequest& getRequest() const noexcept { return request; }
    bool isWaitingForBuyDialog() const noexcept { return waitingForBuyDialog; }
    bool isTicking() const noexcept { return isTimerRunning(); }

    //==============================================================================
    /** The proposed file name and the filter for a mode. */
    struct Proposal
    {
        juce::String fileName, filter;
    };

    static Proposal proposeFile (int mode, const juce::String& sessionName, const juce::String& itemName,
                                 const juce::String& itemFileExtension);

    /** The chosen file's name as the request takes it: without ".wav" (any case), else whole. */
    static juce::String chosenFileName (const juce::File& chosen);

    /** The folder the save dialog opens in: the remembered one, else the request's, else the
        default when that is empty, missing or a file.
    */
    static juce::File chooseStartFolder (const juce::String& requestFolder, const juce::String& lastDirected,
                                         const juce::File& defaultFolder);

    /** "You have content that cannot be purchased on track(s) " + 1-based numbers + ".". */
    static juce::String makeCannotExportText (const juce::Array<int>& trackIndices);

private:
    void timerCallback() override { tick(); }
    void fileChosen (const juce::File& chosen);
    void tickAllTracks();
    void tickCurrentTrack();
    void exportAndCopy (bool singleTrack);
    void endExport();
    void endAndClose();
    void setStageInternal (int newStage);

    Host& host;
    ExportRequest request;
    int stage = idle;
    int loopCount = 0;
    bool closeWhenDone = false;
    bool waitingForBuyDialog = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportToLocation)
};

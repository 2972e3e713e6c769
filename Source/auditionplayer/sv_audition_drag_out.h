#pragma once

#include <editor/editor_action_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    What the drag-out state machine needs of the panel around the drag pad: the export
    operations, and the item states and counts of the loop editor session.

    The master action panel implements it over the session's action manager (see
    AuditionExportEngine); tests implement it with plain figures. Message thread only.
*/
class AuditionExportActions
{
public:
    virtual ~AuditionExportActions() = default;

    /** checkReady() answers. */
    enum Readiness : int
    {
        ready = 0,
        notYet = 1,
        impossible = 2
    };

    /** The state and download progress of one item action manager of the session. */
    struct ItemStatus
    {
        int state = ItemActionManager::noItem;
        double progress = 0.0;
    };

    //==============================================================================
    /** The request the stored options give for the current track. */
    virtual ExportRequest getExportRequest() = 0;

    /** ready, notYet or impossible. */
    virtual int checkReady (const ExportRequest& request) = 0;

    /** True when a purchase of the current track's item was started. */
    virtual bool purchaseForExport() = 0;

    /** Writes the request's files and hands them to the clipboard or an external drag; true when
        at least one file was written and handed on.
    */
    virtual bool performExport (const ExportRequest& request, bool toClipboard) = 0;

    //==============================================================================
    /** Every item action manager of the session, in the action manager's order. */
    virtual std::vector<ItemStatus> getItemStatuses() = 0;

    /** The state of the current track's item; ItemActionManager::noItem without one. */
    virtual int getCurrentItemState() = 0;

    /** Starts the purchase of the current track's item (through the purchases). */
    virtual void purchaseCurrentItem() = 0;

    /** Asks the current track's item for its download (it acts only when it needs one). */
    virtual void downloadCurrentItem() = 0;

    /** 0-based indices of the tracks whose item is sold only with its pack. */
    virtual juce::Array<int> getPackOnlyTrackIndices() = 0;

    /** How many items on the session's tracks must be bought. */
    virtual int getNumItemsToPurchase() = 0;

    /** How many items on the session's tracks must be downloaded. */
    virtual int getNumItemsToDownload() = 0;

    /** Some item of the session is being downloaded. */
    virtual bool areDownloadsRunning() = 0;

    /** Starts the downloads of every item on the tracks that needs one. */
    virtual void downloadUsedItems() = 0;

    //==============================================================================
    struct DownloadProgress
    {
        double progress = 1.0;
        int waiting = 0;
    };

    /** Over the items that need a download, are downloading or are ready: the mean progress
        (0, the fraction, 1 respectively; 1 when there are none) and how many wait for a download.
    */
    static DownloadProgress summariseDownloads (const std::vector<ItemStatus>& items);

    DownloadProgress getDownloadProgress() { return summariseDownloads (getItemStatuses()); }
};

//==============================================================================
/**
    Carries one export from the drag pad's mouse-down through purchase, download and processing
    to the external drag or the clipboard copy.

    It is driven by the pad's gestures and a 250 ms tick that reads the item states and counts
    of the owner; nothing waits on a thread. tick() is what the timer calls, so that it can be
    stepped directly.
*/
class AuditionDragOutState : private juce::Timer
{
public:
    enum State : int
    {
        idle = 0,        ///< nothing pending (the session may still be processing)
        preparing = 1,   ///< purchases or downloads started at mouse-down; no gesture yet
        failed = 2,      ///< failed or cancelled; nothing happens until the next mouse-down
        dragPending = 3, ///< a drag waits for the request to become ready
        copyPending = 4, ///< a click waits for the request to become ready
        finished = 5     ///< the export was carried out
    };

    enum Phase : int
    {
        noPhase = 0,
        waitingForDownloads = 1,
        waitingForProcessing = 2
    };

    static constexpr int tickIntervalMs = 250;

    /** Unchanged download ticks after which the downloads are asked for again. */
    static constexpr int downloadRestartTicks = 12;

    /** Unchanged download ticks after which the export is given up. */
    static constexpr int downloadGiveUpTicks = 61;

    /** Ticks after which waiting for the processing is given up. */
    static constexpr int processingGiveUpTicks = 240;

    /** How far, in pixels, the mouse must move (more than this) before a press becomes a drag. */
    static constexpr int dragThreshold = 5;

    explicit AuditionDragOutState (AuditionExportActions& owner);
    ~AuditionDragOutState() override;

    //==============================================================================
    /** The pad's mouse-down: captures a new request and starts what it needs. */
    void prepare();

    /** The pad's mouse-drag, with the press position and the current one. */
    void mouseDragged (juce::Point<int> pressPosition, juce::Point<int> currentPosition);

    /** The pad's mouse-up. */
    void mouseReleased();

    /** The browser's selection changed: a pending export is cancelled. */
    void selectionChanged();

    /** One step of the 250 ms timer. */
    void tick();

    //==============================================================================
    int getState() const noexcept { return state; }
    int getPhase() const noexcept { return phase; }
    int getTicks() const noexcept { return ticks; }
    bool wasCopiedToClipboard() const noexcept { return copiedToClipboard; }
    double getLastProgress() const noexcept { return lastProgress; }
    const ExportRequest& getRequest() const noexcept { return request; }

    /** The tick timer runs (only in the preparing and pending states). */
    bool isTicking() const noexcept { return isTimerRunning(); }

    //==============================================================================
    /** "You have content that cannot be purchased on track(s) " + the 1-based numbers + ".". */
    static juce::String makeCannotExportText (const juce::Array<int>& trackIndices);

private:
    void timerCallback() override { tick(); }
    void startTicking();
    void prepareAllTracks();
    void prepareCurrentTrack();
    void stepDownloads();
    void stepProcessing();
    void restartDownloads();

    AuditionExportActions& owner;
    int state = idle;
    bool copiedToClipboard = false;
    int phase = noPhase;
    ExportRequest request;
    double lastProgress = 0.0;
    int ticks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionDragOutState)
};

//==============================================================================
/**
    The mouse handling of the drag pad: a press prepares the export, a drag of more than 5 px
    drags the files out, a click copies them to the clipboard. The master action panel's pad
    derives from it and paints.
*/
class AuditionDragOutPad : public juce::Component
{
public:
    explicit AuditionDragOutPad (AuditionExportActions& owner);
    ~AuditionDragOutPad() override;

    AuditionDragOutState& getDragOutState() noexcept { return dragOutState; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

protected:
    /** Called after every press has prepared the export (the pad starts its repaint timer). */
    virtual void dragOutPressed() {}

private:
    AuditionDragOutState dragOutState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionDragOutPad)
};

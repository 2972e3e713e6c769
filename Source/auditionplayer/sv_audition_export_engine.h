#pragma once

#include "sv_audition_drag_out.h"

#include <editor/editor_action_manager.h>
#include <foundation/sv_log_event.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class EditorRenderThread;
class EditorTrack;

//==============================================================================
/**
    The export operations of the audition panel over the loop editor session: the request the
    options give, whether it can be written yet, the purchase an export needs and the export
    itself (written by the session, then dragged out or put on the clipboard).

    The master action panel owns one; the drag pad, the BUY button and the export window use it.
    Message thread only.
*/
class AuditionExportEngine : public AuditionExportActions
{
public:
    /** The track the editor shows; may answer null. */
    using CurrentTrackFunction = std::function<EditorTrack*()>;

    /** The action manager and the render thread must outlive the engine (the render thread may
        be null).
    */
    AuditionExportEngine (EditorSessionActionManager& actionManager, CurrentTrackFunction currentTrack,
                          EditorRenderThread* renderThread);
    ~AuditionExportEngine() override;

    /** Opens the buy dialog (replacing an open one); the panel sets it. */
    std::function<void()> onOpenBuyDialog;

    /** The component an external drag starts from (the pad); its window is minimised during a
        drag when the options say so. May be null.
    */
    void setDragSource (juce::Component* component) noexcept { dragSource = component; }

    /** Puts files on the clipboard; an error text on failure. zel::copyFilesToClipboard unless
        replaced.
    */
    std::function<juce::String (const juce::StringArray&)> copyToClipboard;

    //==============================================================================
    ExportRequest getExportRequest() override;
    int checkReady (const ExportRequest& request) override;
    bool purchaseForExport() override;
    bool performExport (const ExportRequest& request, bool toClipboard) override;

    std::vector<ItemStatus> getItemStatuses() override;
    int getCurrentItemState() override;
    void purchaseCurrentItem() override;
    void downloadCurrentItem() override;
    juce::Array<int> getPackOnlyTrackIndices() override;
    int getNumItemsToPurchase() override;
    int getNumItemsToDownload() override;
    bool areDownloadsRunning() override;
    void downloadUsedItems() override;

    /** The manager of the current track's item; null without a track or item. */
    ItemActionManager* getCurrentItemActionManager();

    /** The buy dialog's note: set when some track holds an item sold only with its pack. */
    juce::String getBuyDialogNote();

    EditorSessionActionManager& getActionManager() const noexcept { return actionManager; }

    //==============================================================================
    // The decisions, as plain functions of what they look at.

    /** What getExportRequest() makes of the options' request and the current item (null for no
        current item).
    */
    static ExportRequest adjustRequest (ExportRequest request, const CloudItemLite* currentItem);

    /** One track of the session as checkReady() sees it. */
    struct TrackReadiness
    {
        juce::Uuid item;
        juce::String fileName;          ///< the item's file name
        bool muted = false;
        bool rex = false;               ///< the item is a REX loop
        bool supportedAudio = false;    ///< the item's file is of a supported audio format
        bool busy = false;              ///< loading, or one of its audio regions is processing
        bool hasAudio = false;          ///< its audio is loaded
        bool awaitingProcessing = false; ///< its audio waits to be processed
    };

    /** ready, notYet or impossible; mixReady is the action manager's answer for the mix. A REX
        source is logged as an error.
    */
    static int checkReadiness (const ExportRequest& request, const std::vector<TrackReadiness>& tracks,
                               bool mixReady);

    /** What purchaseForExport() does. */
    struct PurchaseDecision
    {
        enum Action : int
        {
            openBuyDialog,
            startPurchase,
            notifyCannotPurchase,
            nothing
        };

        int action = nothing;
        juce::String title, text; ///< of the notice
    };

    /** itemsToPurchase: the items on the tracks that must be bought; currentState: the current
        item's state (-1 without a manager); currentExportable: the current item is a REX loop or
        a supported audio file.
    */
    static PurchaseDecision decidePurchase (int itemsToPurchase, int currentState, bool currentExportable);

    /** "Note: Some tracks cannot be purchased\nthey may be only available as part of the full
        pack." when any track is pack-only, else empty.
    */
    static juce::String makeBuyDialogNote (bool anyPackOnlyTrack);

    /** The usage record of an export: "export_item" with "additional_data" and "num_files". */
    static LogEvent makeExportUsageRecord (bool toClipboard, int numFiles);

private:
    std::vector<TrackReadiness> describeTracks();
    bool startExternalDrag (const juce::StringArray& paths);

    EditorSessionActionManager& actionManager;
    CurrentTrackFunction currentTrack;
    EditorRenderThread* renderThread;
    juce::Component::SafePointer<juce::Component> dragSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionExportEngine)
};

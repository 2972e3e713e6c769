/*
 * Turns the stored export options and the state of the editor session into one export: files
 * written by the session, then copied to the clipboard or dragged out of the window. The request
 * is first fitted to the current track, then checked against a snapshot of the tracks built afresh
 * on each call. Nothing here waits for a track; an unfinished one gives notYet and the caller asks
 * again. The choices are static functions of plain values, while the members around them gather
 * those values and carry out the result. performExport() does not repeat the readiness check
 * itself, so checkReady() has to be asked first.
 */
#include "sv_audition_export_engine.h"

#include <browser/mouse_drag_export_handler.h>
#include <editor/audio_region.h>
#include <editor/editor_audio_loader.h>
#include <editor/editor_render_thread.h>
#include <editor/editor_track.h>
#include <foundation/sv_notify.h>
#include <zel/gui/zel_file_clipboard.h>
#include <zel/zel_data_folders.h>

namespace
{
// Passing here means only that the source is not forced into originalFile mode; checkReadiness()
// can still answer impossible for a REX loop.
bool isExportableSource (const CloudItemLite& item)
{
    return EditorAudioLoader::isRexItem (item) || zel::isSupportedAudioFile (item.name, false);
}

void logRexNotCompatible()
{
    SV_LOG_EVENT ({}, Criticality::error, "Rex file format not compatible with current platform").post();
}

/** The all-tracks check: impossible for an audible REX loop, not yet while a track of audio is
    loading or unprocessed; tracks of other files are not waited for.
*/
int checkAllExportTracks (const std::vector<AuditionExportEngine::TrackReadiness>& tracks)
{
    // The first obstacle in track order decides. With a loading WAV ahead of a REX loop the answer
    // is notYet until the WAV is done, then impossible. An empty list, or one with all tracks
    // muted, gives ready.
    for (const auto& track : tracks)
    {
        if (track.muted || track.item.isNull())
            continue;

        // Tested before busy, so an audible REX loop ends the check at once even while it is still
        // loading.
        if (track.rex)
        {
            logRexNotCompatible();
            return AuditionExportActions::impossible;
        }

        if (track.supportedAudio && (track.busy || !track.hasAudio || track.awaitingProcessing))
            return AuditionExportActions::notYet;
    }

    return AuditionExportActions::ready;
}

// The result points into the given vector and is valid only as long as that vector is unchanged.
// When two tracks hold the same item, the first one stands for both.
const AuditionExportEngine::TrackReadiness* findExportTrack (
    const std::vector<AuditionExportEngine::TrackReadiness>& tracks, const juce::Uuid& item)
{
    // Tracks without an item carry a null uuid too, so a null request would otherwise match one of
    // them.
    if (item.isNull())
        return nullptr;

    for (const auto& track : tracks)
        if (track.item == item)
            return &track;

    return nullptr;
}
} // namespace

//==============================================================================
AuditionExportEngine::AuditionExportEngine (EditorSessionActionManager& actionManagerToUse,
                                            CurrentTrackFunction currentTrackToUse,
                                            EditorRenderThread* renderThreadToUse)
    : copyToClipboard ([] (const juce::StringArray& paths) { return zel::copyFilesToClipboard (paths); }),
      actionManager (actionManagerToUse),
      currentTrack (std::move (currentTrackToUse)),
      renderThread (renderThreadToUse)
{
}

AuditionExportEngine::~AuditionExportEngine() = default;

//==============================================================================
ExportRequest AuditionExportEngine::adjustRequest (ExportRequest request, const CloudItemLite* currentItem)
{
    if (currentItem != nullptr)
    {
        // Set whatever the mode is, because the single-track modes later find their track by this
        // uuid.
        request.itemUuid = currentItem->uuid;

        // A file the session cannot render (a MIDI file, say) can only leave as it is.
        if (!isExportableSource (*currentItem))
        {
            // For example, processedCurrentTrack with normalise on, asked for a MIDI file, becomes
            // originalFile with normalise off.
            request.mode = ExportMode::originalFile;
            request.normalise = false;
            return request;
        }
    }
    else if (request.mode == ExportMode::originalFile || request.mode == ExportMode::processedCurrentTrack)
    {
        // Both modes need one current item to look up, so without it the whole mix is exported
        // instead. The normalise option stays as it was, since it still applies to a mix.
        request.mode = ExportMode::currentMix;
        return request;
    }

    // Originals leave with their content unchanged, so normalising cannot apply to them; the
    // rendered modes keep the option.
    if (request.mode == ExportMode::originalFile || request.mode == ExportMode::originalSeparateFiles)
        request.normalise = false;

    return request;
}

ExportRequest AuditionExportEngine::getExportRequest()
{
    auto request = EditorSessionActionManager::makeDefaultExportRequest();

    if (auto* manager = getCurrentItemActionManager())
    {
        // A local copy whose address is used only during the call; adjustRequest() takes the uuid
        // from it and keeps no pointer.
        const auto item = manager->getItemReference();
        return adjustRequest (request, &item);
    }

    return adjustRequest (request, nullptr);
}

//==============================================================================
int AuditionExportEngine::checkReadiness (const ExportRequest& request, const std::vector<TrackReadiness>& tracks,
                                          bool mixReady)
{
    switch (request.mode)
    {
        case ExportMode::currentMix:
        {
            // The tracks are checked before the mix, so a REX loop gives impossible even when
            // mixReady is false. Only when all tracks pass does mixReady choose between ready and
            // notYet.
            const auto all = checkAllExportTracks (tracks);

            if (all != ready)
                return all;

            return mixReady ? ready : notYet;
        }

        case ExportMode::originalFile:
        {
            const auto* track = findExportTrack (tracks, request.itemUuid);

            if (track == nullptr)
                return impossible;

            // Here busy comes before the REX test, the reverse of the all-tracks check: a loading
            // REX loop answers notYet first and impossible once loading ends. Muting is not looked
            // at, so a muted current track can still be exported by itself.
            if (track->busy)
                return notYet;

            if (track->rex)
            {
                logRexNotCompatible();
                return impossible;
            }

            if (track->hasAudio)
                return ready;

            // A MIDI file has no audio to wait for and may leave at once; another file without
            // audio stays notYet.
            return track->fileName.endsWithIgnoreCase ("mid") ? ready : notYet;
        }

        case ExportMode::processedCurrentTrack:
        {
            // Neither the REX flag nor muting counts in this mode, only the track's own audio.
            // Loaded audio that still awaits processing gives notYet.
            const auto* track = findExportTrack (tracks, request.itemUuid);

            if (track == nullptr)
                return impossible;

            if (track->busy)
                return notYet;

            return track->hasAudio && !track->awaitingProcessing ? ready : notYet;
        }

        case ExportMode::processedSeparateFiles:
        case ExportMode::originalSeparateFiles:
            return checkAllExportTracks (tracks);

        // A mode without a case of its own passes as ready, so a new ExportMode value needs a case
        // here if it has to wait for anything.
        default:
            return ready;
    }
}

std::vector<AuditionExportEngine::TrackReadiness> AuditionExportEngine::describeTracks()
{
    std::vector<TrackReadiness> tracks;
    auto& session = actionManager.getSession();

    for (int i = 0; i < session.getNumTracks(); ++i)
    {
        auto* track = session.getTrack (i);

        if (track == nullptr)
            continue;

        const auto item = track->getSourceItem();
        TrackReadiness readiness;
        readiness.item = track->getSourceUuid();
        readiness.fileName = item.name;
        readiness.muted = track->isMuted();
        readiness.rex = EditorAudioLoader::isRexItem (item);
        readiness.supportedAudio = zel::isSupportedAudioFile (item.name, false);
        readiness.busy = track->isLoadingAudio();

        auto& sequence = track->getSequence();

        // One waiting region makes the whole track busy, so the loop stops there and is skipped
        // when the track itself is loading. Regions that are not audio regions fail the cast and
        // are passed over.
        for (int r = 0; r < sequence.getNumRegions() && !readiness.busy; ++r)
            if (auto* region = dynamic_cast<AudioRegion*> (sequence.getRegion (r)))
                readiness.busy = region->isWaitingForAudio();

        readiness.hasAudio = track->getSourceAudio() != nullptr;

        // The track's files are written from its render once it has been mixed.
        readiness.awaitingProcessing = track->getRenderStage() != 3;
        tracks.push_back (readiness);
    }

    return tracks;
}

int AuditionExportEngine::checkReady (const ExportRequest& request)
{
    // The action manager is asked only for a mix; in the other modes the false passed on is never
    // read.
    const bool mixReady = request.mode == ExportMode::currentMix && actionManager.isReadyForMixExport();
    return checkReadiness (request, describeTracks(), mixReady);
}

//==============================================================================
AuditionExportEngine::PurchaseDecision AuditionExportEngine::decidePurchase (int itemsToPurchase, int currentState,
                                                                             bool currentExportable)
{
    PurchaseDecision decision;
    const bool hasCurrent = currentState >= 0;
    // The dialog is for purchases beyond the current item. If that item needs buying, a count of 1
    // is the item itself and is bought directly, while 2 opens the dialog. If it does not, a count
    // of 1 already means another track. A current item that is not exportable skips the dialog, as
    // adjustRequest() narrows its export to its own file.
    bool dialog = false;

    if (!hasCurrent)
        dialog = itemsToPurchase > 0;
    else if (!currentExportable)
        dialog = false;
    else if (currentState != ItemActionManager::needsPurchase)
        dialog = itemsToPurchase > 0;
    else
        dialog = itemsToPurchase > 1; // other tracks need buying too

    if (dialog)
    {
        decision.action = PurchaseDecision::openBuyDialog;
        return decision;
    }

    // No current item and nothing to buy: the action keeps its default, nothing.
    if (!hasCurrent)
        return decision;

    if (currentState == ItemActionManager::needsPurchase)
    {
        decision.action = PurchaseDecision::startPurchase;
        return decision;
    }

    // Left over are current items that cannot be bought directly in their present state, so the
    // user gets a notice and no purchase starts.
    decision.action = PurchaseDecision::notifyCannotPurchase;

    if (currentState == ItemActionManager::packOnly)
    {
        decision.title = "Cannot Purchase item";
        decision.text = "Item on current track cannot be purchased. It may only be available as part of a pack.";
    }
    else
    {
        decision.title = "Cannot Purchase item(s)";
        decision.text = "An item on another track cannot be purchased.";
    }

    return decision;
}

bool AuditionExportEngine::purchaseForExport()
{
    auto* manager = getCurrentItemActionManager();
    // Without a manager the state is passed as -1, which decidePurchase() reads as no current
    // item.
    const auto decision = decidePurchase (getNumItemsToPurchase(), manager != nullptr ? manager->getState() : -1,
                                          manager != nullptr && manager->canBeExported());

    switch (decision.action)
    {
        case PurchaseDecision::openBuyDialog:
            if (onOpenBuyDialog)
                onOpenBuyDialog();
            return false;

        case PurchaseDecision::startPurchase:
            // The manager cannot be null here, because startPurchase is chosen only for a state of
            // 0 or more, and only a manager supplies one.
            manager->purchase();
            return true;

        case PurchaseDecision::notifyCannotPurchase:
            if (auto* notify = SvNotify::getInstance())
                notify->notify (0, SvNotify::kindInformation, decision.title, decision.text, 0);
            return false;

        default:
            return false;
    }
}

juce::String AuditionExportEngine::makeBuyDialogNote (bool anyPackOnlyTrack)
{
    return anyPackOnlyTrack
               ? "Note: Some tracks cannot be purchased\nthey may be only available as part of the full pack."
               : juce::String();
}

juce::String AuditionExportEngine::getBuyDialogNote()
{
    return makeBuyDialogNote (!actionManager.getPackOnlyTrackIndices().isEmpty());
}

//==============================================================================
LogEvent AuditionExportEngine::makeExportUsageRecord (bool toClipboard, int numFiles)
{
    // The record is only built here; the caller posts it.
    auto record = SV_LOG_EVENT ({}, Criticality::info, "export_item");
    record.withAdditionalData (toClipboard ? "editor_master_action_copy_clipboard" : "editor_master_action_drag");
    record.properties.set ("num_files", juce::String (numFiles));
    return record;
}

bool AuditionExportEngine::performExport (const ExportRequest& request, bool toClipboard)
{
    juce::StringArray paths;

    // Only what is on disk counts as written: a track that could not be written comes back as
    // an empty file.
    for (const auto& file : actionManager.exportFileToLocation (request))
        if (file.existsAsFile())
            paths.add (file.getFullPathName());

    // Checked before any usage record or window change, so a failed write leaves nothing to undo.
    if (paths.isEmpty())
        return false;

    if (toClipboard)
    {
        // Posted before the copy is tried, so the record counts attempts, including those the
        // clipboard refuses.
        makeExportUsageRecord (true, paths.size()).post();
        const auto error = copyToClipboard ? copyToClipboard (paths) : juce::String ("no clipboard");

        if (error.isNotEmpty())
            SV_LOG_EVENT ({}, Criticality::warning, "Copy to clipboard failed").withAdditionalData (error).post();

        // A copy error is logged as a warning and does not change the result.
        return true;
    }

    return startExternalDrag (paths);
}

bool AuditionExportEngine::startExternalDrag (const juce::StringArray& paths)
{
    // The pad may be deleted while the drag is running; the safe pointer then turns null and the
    // callback leaves the window alone.
    juce::Component::SafePointer<juce::Component> source (dragSource);
    // From here on every way out has to run whenDone, or a window hidden for the drag would stay
    // hidden.
    MouseDragExportHandler::hideWindowForExport (source.getComponent());
    makeExportUsageRecord (false, paths.size()).post();

    if (renderThread != nullptr)
        renderThread->pause();

    // A local copy lets the callback capture the pointer instead of the engine itself, so it does
    // not depend on the engine still existing.
    auto* thread = renderThread;
    auto whenDone = [source, thread]
    {
        if (source != nullptr)
            MouseDragExportHandler::showWindowAfterExport (source.getComponent());

        if (thread != nullptr)
            thread->pause();
    };

    // The false forbids the drop target to move the files, so they stay where the session wrote
    // them.
    if (juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, source.getComponent(), whenDone))
        return true;

    // No drag could be started (no window under the mouse): put the window back at once.
    whenDone();
    return false;
}

//==============================================================================
ItemActionManager* AuditionExportEngine::getCurrentItemActionManager()
{
    // A missing callback, a missing track and a track without a source all end as null, so callers
    // need just one test.
    auto* track = currentTrack ? currentTrack() : nullptr;

    if (track == nullptr || track->hasNoSource())
        return nullptr;

    return actionManager.getItemActionManagerForTrack (track);
}

std::vector<AuditionExportActions::ItemStatus> AuditionExportEngine::getItemStatuses()
{
    std::vector<ItemStatus> statuses;

    // Null managers are left out, so a position in the result need not match the manager's index.
    for (int i = 0; i < actionManager.getNumItemActionManagers(); ++i)
        if (auto* manager = actionManager.getItemActionManager (i))
            statuses.push_back ({manager->getState(), manager->getProgress()});

    return statuses;
}

int AuditionExportEngine::getCurrentItemState()
{
    auto* manager = getCurrentItemActionManager();
    // Gives noItem without a manager, unlike the -1 that purchaseForExport() passes to
    // decidePurchase().
    return manager != nullptr ? manager->getState() : (int)ItemActionManager::noItem;
}

void AuditionExportEngine::purchaseCurrentItem()
{
    if (auto* manager = getCurrentItemActionManager())
        manager->purchase();
}

void AuditionExportEngine::downloadCurrentItem()
{
    if (auto* manager = getCurrentItemActionManager())
        manager->download();
}

juce::Array<int> AuditionExportEngine::getPackOnlyTrackIndices()
{
    return actionManager.getPackOnlyTrackIndices();
}

int AuditionExportEngine::getNumItemsToPurchase()
{
    return (int)actionManager.getItemsToPurchase().size();
}

int AuditionExportEngine::getNumItemsToDownload()
{
    int count = 0;

    // Only items on audible tracks count, so one needed solely by a muted track does not hold up
    // an export.
    for (int i = 0; i < actionManager.getNumItemActionManagers(); ++i)
        if (auto* manager = actionManager.getItemActionManager (i);
            manager != nullptr && manager->getState() == ItemActionManager::needsDownload
            && actionManager.isItemUsedByAudibleTrack (manager->getItemReference()))
            ++count;

    return count;
}

bool AuditionExportEngine::areDownloadsRunning()
{
    // Looks at the whole session, audible or not, so this can be true while
    // getNumItemsToDownload() is 0.
    for (int i = 0; i < actionManager.getNumItemActionManagers(); ++i)
        if (auto* manager = actionManager.getItemActionManager (i);
            manager != nullptr && manager->getState() == ItemActionManager::downloading)
            return true;

    return false;
}

void AuditionExportEngine::downloadUsedItems()
{
    actionManager.downloadUsedItems();
}

/*
 * Runs an export to a chosen location as a timer-driven sequence of stages, with questions,
 * dialogs and item work done through the host. start() first settles what would block the export
 * and asks for a file; fileChosen() then records the answer and starts the timer. From there
 * tick() passes control to one of two stage machines, chosen by the export mode, which share
 * stage, request and waitingForBuyDialog. A handler makes at most one stage change per tick, so a
 * session with nothing to buy or download still takes four ticks from purchase to the export. Both
 * machines finish in exportAndCopy().
 */
#include "sv_export_to_location.h"

namespace
{
bool isMultiTrackExportMode (int mode)
{
    return mode == ExportMode::currentMix || mode == ExportMode::processedSeparateFiles ||
           mode == ExportMode::originalSeparateFiles;
}

bool isSingleTrackExportMode (int mode)
{
    return mode == ExportMode::originalFile || mode == ExportMode::processedCurrentTrack;
}
} // namespace

//==============================================================================
ExportToLocation::ExportToLocation (Host& hostToUse) : host (hostToUse)
{
}

// The file chooser may answer after this object is gone, so the flag its callback tests is cleared
// here.
ExportToLocation::~ExportToLocation()
{
    *alive = false;
    stopTimer();
}

//==============================================================================
ExportToLocation::Proposal ExportToLocation::proposeFile (int mode, const juce::String& sessionName,
                                                          const juce::String& itemName,
                                                          const juce::String& itemFileExtension)
{
    // Without an item name the session name stands in, so a current-track export still gets a
    // proposal. For an item "Kick" with extension ".wav", originalFile gives "Kick" with "*.wav",
    // and processedCurrentTrack gives "Kick_processed".
    const auto itemOrSession = itemName.isNotEmpty() ? itemName : sessionName;

    switch (mode)
    {
        case ExportMode::originalFile:
            return {itemOrSession, itemFileExtension.isNotEmpty() ? "*" + itemFileExtension : juce::String()};
        case ExportMode::processedCurrentTrack:
            return {itemName.isNotEmpty() ? itemName + "_processed" : sessionName, "*.wav"};
        case ExportMode::processedSeparateFiles: return {"ProcessedSeparate", "*.wav"};
        case ExportMode::originalSeparateFiles: return {"OriginalSeparate", "*.wav"};
        case ExportMode::currentMix:
        default: return {sessionName, "*.wav"};
    }
}

// Drops a .wav extension in any letter case, so "Kick.WAV" gives "Kick", while another extension
// stays part of the name: "Kick.aif" is kept whole.
juce::String ExportToLocation::chosenFileName (const juce::File& chosen)
{
    if (chosen.getFileExtension().equalsIgnoreCase (".wav"))
        return chosen.getFileNameWithoutExtension();

    // A name typed with backslashes keeps only what follows the last one.
    return chosen.getFileName().fromLastOccurrenceOf ("\\", false, false);
}

juce::File ExportToLocation::chooseStartFolder (const juce::String& requestFolder, const juce::String& lastDirected,
                                                const juce::File& defaultFolder)
{
    // The last directed folder wins over the one in the request. If it no longer exists, the
    // result is the default folder; the request's folder is not tried as a second choice.
    const auto path = lastDirected.isNotEmpty() ? lastDirected : requestFolder;

    // The absolute path test must come before the juce::File is built, because JUCE asserts on
    // relative paths.
    if (path.isEmpty() || !juce::File::isAbsolutePath (path) || !juce::File (path).isDirectory())
        return defaultFolder;

    return juce::File (path);
}

// Indices count from 0 and the text from 1: {0, 2} reads "tracks 1, 3." and {1} reads "track 2."
juce::String ExportToLocation::makeCannotExportText (const juce::Array<int>& trackIndices)
{
    juce::StringArray numbers;

    for (auto index : trackIndices)
        numbers.add (juce::String (index + 1));

    return juce::String ("You have content that cannot be purchased on ") +
           (trackIndices.size() == 1 ? "track " : "tracks ") + numbers.joinIntoString (", ") + ".";
}

//==============================================================================
void ExportToLocation::setStageInternal (int newStage)
{
    stage = newStage;
    host.setStage (newStage);
}

// Resets only this object's own state and makes no call to the host, so it can be called again
// while the host is returning to idle or finishing.
void ExportToLocation::stop()
{
    stopTimer();
    waitingForBuyDialog = false;
    stage = idle;
}

void ExportToLocation::endExport()
{
    stop();
    host.returnToIdle();
}

// Closes whatever closeWhenDone says; that flag counts only when the user cancels the file choice
// or the buy dialog. Callers return straight after this without touching members, which matters if
// finish() leads to this object's deletion.
void ExportToLocation::endAndClose()
{
    endExport();
    host.finish();
}

void ExportToLocation::start (bool shouldCloseWhenDone)
{
    stop();
    closeWhenDone = shouldCloseWhenDone;

    host.setWindowVisible (false);
    request = host.getExportRequest();

    // With two or more items to buy, the buy dialog opens and this export ends. A single item
    // passes on and is bought in the purchase stage.
    if (isMultiTrackExportMode (request.mode) && host.getNumItemsToPurchase() > 1)
    {
        host.openBuyDialog();
        endAndClose();
        return;
    }

    const auto packOnly = host.getPackOnlyTrackIndices();

    if (!packOnly.isEmpty())
    {
        host.notifyCannotExport (makeCannotExportText (packOnly));
        endAndClose();
        return;
    }

    const auto proposal = proposeFile (request.mode, host.getSessionName(), host.getCurrentItemName(),
                                       host.getCurrentItemFileExtension());
    const auto folder =
        chooseStartFolder (request.destinationFolder, host.getLastDirectedFolder(), host.getDefaultExportFolder());

    host.chooseFile ("Select filename for exported audio", folder.getChildFile (proposal.fileName),
                     proposal.filter.isNotEmpty() ? proposal.filter : juce::String ("*"),
                     [this, weak = std::weak_ptr<bool> (alive)] (const juce::File& chosen)
                     {
                         // The weak pointer is tested before any member is used, since this may
                         // have been destroyed while the chooser was open.
                         if (auto still = weak.lock(); still != nullptr && *still)
                             fileChosen (chosen);
                     });
}

void ExportToLocation::fileChosen (const juce::File& chosen)
{
    // An empty file means the choice was cancelled. The timer has not been started and the stage
    // is still idle, so only the host needs resetting.
    if (chosen == juce::File())
    {
        host.returnToIdle();

        if (closeWhenDone)
            host.finish();

        return;
    }

    host.setWindowVisible (true);
    loopCount = 0;
    // The stage is set before updateLayout() so that the layout is made for a busy stage rather
    // than for idle.
    setStageInternal (choosingLocation);
    host.updateLayout();

    request.fileName = chosenFileName (chosen);
    request.destinationFolder = chosen.getParentDirectory().getFullPathName();
    host.setLastDirectedFolder (request.destinationFolder);

    setStageInternal (purchase);
    startTimer (tickIntervalMs);
}

// Does nothing unless the purchase stage is waiting on the dialog, so a late or repeated cancel
// cannot end an export that has moved on.
void ExportToLocation::buyDialogCancelled()
{
    if (!waitingForBuyDialog)
        return;

    // The user declined to buy what the export needs: it cannot go on.
    waitingForBuyDialog = false;
    endExport();

    if (closeWhenDone)
        host.finish();
}

//==============================================================================
void ExportToLocation::tick()
{
    if (loopCount > cancelAfterTicks)
        host.showCancelButton();

    // Tested for equality before the increment, so the warning is logged once per export, whereas
    // the cancel button call above repeats on each tick past its limit.
    if (loopCount == warningTicks)
        host.log (LogEvent ({}, Criticality::warning, "Export Operation exportModalLoopCount reached " + juce::String (loopCount),
                            __FILE__, __LINE__)
                      .withAdditionalData ("Export Mode: " + juce::String (stage)));

    ++loopCount;

    if (stage == idle)
    {
        endAndClose();
        return;
    }

    // A mode in neither group is handled as an all-tracks export, in line with the default case of
    // proposeFile().
    if (isSingleTrackExportMode (request.mode))
        tickCurrentTrack();
    else
        tickAllTracks();
}

void ExportToLocation::tickAllTracks()
{
    switch (stage)
    {
        case purchase:
            if (!host.hasExportableItem())
            {
                host.log (LogEvent ({}, Criticality::error, "Tried to export session that has no audio", __FILE__, __LINE__));
                endAndClose();
                return;
            }

            // Tested before the dialog wait, so the export goes on as soon as nothing is left to
            // buy, even if the dialog is still open.
            if (host.getNumItemsToPurchase() == 0)
            {
                waitingForBuyDialog = false;
                setStageInternal (download);
                return;
            }

            if (waitingForBuyDialog)
            {
                // The dialog opened once; it closed by a purchase when it is gone now.
                if (!host.isBuyDialogOpen())
                {
                    waitingForBuyDialog = false;
                    setStageInternal (waitingForPurchases);
                }

                return;
            }

            // True means purchases were started. Otherwise an open dialog is waited for on later
            // ticks, without asking again.
            if (host.purchaseForExport())
                setStageInternal (waitingForPurchases);
            else if (host.isBuyDialogOpen())
                waitingForBuyDialog = true;
            else
                endAndClose(); // refused with a notice: asking again each tick would repeat it
            return;

        case waitingForPurchases:
            if (!host.arePurchasesRunning())
                setStageInternal (download);
            return;

        case download:
            if (host.getNumItemsToDownload() > 0)
                host.downloadUsedItems();

            setStageInternal (waitingForDownloads);
            return;

        case waitingForDownloads:
            // Both conditions are needed: items still to be downloaded hold the export here even
            // when no download is running.
            if (!host.areDownloadsRunning() && host.getNumItemsToDownload() == 0)
                setStageInternal (processAndExport);
            return;

        case processAndExport:
        {
            const auto readiness = host.checkReady (request);

            // Leaves the stage unchanged, so the check is repeated on the next tick. Any other
            // answer ends the export, and only ready writes files first.
            if (readiness == AuditionExportActions::notYet)
                return;

            if (readiness == AuditionExportActions::ready)
                exportAndCopy (false);

            endAndClose();
            return;
        }

        default: return;
    }
}

void ExportToLocation::tickCurrentTrack()
{
    // Checked on every tick, because the current track or its item can go away while the export is
    // waiting.
    if (!host.hasCurrentTrackItem() || host.getCurrentItemState() == ItemActionManager::noItem)
    {
        endExport();
        host.log (LogEvent ({}, Criticality::error, "Attempted to export current track when there is no current track.",
                            __FILE__, __LINE__));
        return;
    }

    const auto state = host.getCurrentItemState();

    switch (stage)
    {
        case purchase:
            if (state != ItemActionManager::needsPurchase)
            {
                setStageInternal (download);
            }
            else
            {
                host.purchaseCurrentItem();
                setStageInternal (waitingForPurchases);
            }
            return;

        case waitingForPurchases:
            // Relies on the order of the ItemActionManager states: needsDownload and those after
            // it count as past the purchase.
            if (state >= ItemActionManager::needsDownload)
                setStageInternal (download);
            return;

        case download:
            if (state == ItemActionManager::needsDownload)
                host.downloadCurrentItem();

            // An item sold only in a pack cannot be downloaded for this export, so it ends here
            // without files.
            if (state == ItemActionManager::packOnly)
            {
                endAndClose();
                return;
            }

            setStageInternal (waitingForDownloads);
            return;

        case waitingForDownloads:
            if (state != ItemActionManager::downloading)
                setStageInternal (processAndExport);
            return;

        case processAndExport:
            if (host.isCurrentTrackLoading())
                return;

            exportAndCopy (true);
            endAndClose();
            return;

        default: return;
    }
}

void ExportToLocation::exportAndCopy (bool)
{
    const auto files = host.exportFiles (request);

    // With no files written, nothing is logged as usage, the clipboard is left alone and
    // exported() is not called.
    if (files.isEmpty())
        return;

    auto usage = LogEvent ({}, Criticality::info, "export_item", __FILE__, __LINE__)
                     .withAdditionalData ("editor_export_window_copy_clipboard");
    usage.properties.set ("num_files", juce::String (files.size()));
    host.log (usage);

    const auto error = host.copyToClipboard (files);

    // A clipboard failure is only logged; the files exist by now, so the host is still told about
    // them.
    if (error.isNotEmpty())
        host.log (LogEvent ({}, Criticality::warning, "Copy to clipboard failed", __FILE__, __LINE__).withAdditionalData (error));

    host.exported (files);
}

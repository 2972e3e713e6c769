/*
 * Exports audio by dragging it out of a pad, or by clicking the pad to copy it to the clipboard,
 * and waits for purchases, downloads and processing where needed. A press runs prepare(), which
 * captures the request and may start downloads; a drag or a release then decides between drag and
 * copy. If the export cannot happen at once, tick() takes it through two phases, downloads and
 * then processing, and gives up when they stall. The methods communicate through state, phase and
 * ticks, so prepare() has to reset these before a new gesture.
 */
#include "sv_audition_drag_out.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>

namespace
{
void showDragOutNotice (int kind, const juce::String& title, const juce::String& text)
{
    // Without a notifier instance the notice is dropped; the callers set the failed state
    // themselves.
    if (auto* notify = SvNotify::getInstance())
        notify->notify (0, kind, title, text, 0);
}

// The two mode groups decide which items prepare() and restartDownloads() deal with. A mode in
// neither group starts no download and leaves prepare() in the idle state.
bool isAllTracksMode (int mode)
{
    return mode == ExportMode::currentMix || mode == ExportMode::processedSeparateFiles
           || mode == ExportMode::originalSeparateFiles;
}

bool isCurrentTrackMode (int mode)
{
    return mode == ExportMode::originalFile || mode == ExportMode::processedCurrentTrack;
}
} // namespace

//==============================================================================
AuditionExportActions::DownloadProgress
AuditionExportActions::summariseDownloads (const std::vector<ItemStatus>& items)
{
    // One available item, one downloading at 0.5 and one still waiting give (1 + 0.5 + 0) / 3 =
    // 0.5, with waiting at 1. Items in other states are left out of the average, so they cannot
    // hold it below 1.
    double sum = 0.0;
    int counted = 0;
    DownloadProgress result;

    for (const auto& item : items)
    {
        switch (item.state)
        {
            case ItemActionManager::needsDownload:
                ++counted;
                ++result.waiting;
                break;
            case ItemActionManager::downloading:
                ++counted;
                sum += item.progress;
                break;
            case ItemActionManager::available:
                ++counted;
                sum += 1.0;
                break;
            default:
                break;
        }
    }

    // With nothing to count the result is 1.0, which callers read as complete, and the division by
    // zero is avoided.
    result.progress = counted > 0 ? sum / counted : 1.0;
    return result;
}

//==============================================================================
AuditionDragOutState::AuditionDragOutState (AuditionExportActions& ownerToUse) : owner (ownerToUse)
{
    request.mode = 0;
    request.normalise = true;
}

AuditionDragOutState::~AuditionDragOutState()
{
    stopTimer();
}

juce::String AuditionDragOutState::makeCannotExportText (const juce::Array<int>& trackIndices)
{
    juce::StringArray numbers;

    // Indices start at 0 but users count tracks from 1: indices 0 and 2 become "tracks 1, 3."
    for (auto index : trackIndices)
        numbers.add (juce::String (index + 1));

    return juce::String (trackIndices.size() == 1 ? "You have content that cannot be purchased on track "
                                                  : "You have content that cannot be purchased on tracks ")
           + numbers.joinIntoString (", ") + ".";
}

void AuditionDragOutState::startTicking()
{
    startTimer (tickIntervalMs);
}

//==============================================================================
void AuditionDragOutState::prepare()
{
    // The timer stops first, so ticks left over from an earlier gesture do not carry on into this
    // one.
    stopTimer();
    copiedToClipboard = false;
    state = idle;
    phase = noPhase;
    // stepDownloads() compares only values below 1.0 with this one, so the first value it sees
    // always counts as a change and restarts the stall count.
    lastProgress = 1.0;
    ticks = 0;

    // The request is captured once per press. Later drags, ticks and restarts use this copy, so a
    // setting changed in the meantime does not alter an export under way.
    request = owner.getExportRequest();

    if (isAllTracksMode (request.mode))
        prepareAllTracks();
    else if (isCurrentTrackMode (request.mode))
        prepareCurrentTrack();
}

void AuditionDragOutState::prepareAllTracks()
{
    const auto packOnly = owner.getPackOnlyTrackIndices();

    // For the mix, a track with pack-only content ends the attempt before the purchase step.
    if (request.mode == ExportMode::currentMix && !packOnly.isEmpty())
    {
        showDragOutNotice (SvNotify::kindError, "Cannot Export", makeCannotExportText (packOnly));
        state = failed;
        return;
    }

    // A successful purchase falls through to the branches below, which ask for the download count
    // only then, so items just bought can be fetched within the same press.
    if (owner.getNumItemsToPurchase() >= 1 && !owner.purchaseForExport())
    {
        state = failed;
    }
    else if (!packOnly.isEmpty())
    {
        showDragOutNotice (SvNotify::kindError, "Cannot Export", makeCannotExportText (packOnly));
        state = failed;
    }
    else if (owner.getNumItemsToDownload() > 0)
    {
        owner.downloadUsedItems();
        state = preparing;
        phase = waitingForDownloads;
        startTicking();
    }
    else if (owner.areDownloadsRunning())
    {
        // Nothing is left to request, but transfers already running still have to finish before
        // the export.
        state = preparing;
        phase = waitingForDownloads;
        startTicking();
    }
    else
    {
        state = idle;
    }
}

void AuditionDragOutState::prepareCurrentTrack()
{
    switch (owner.getCurrentItemState())
    {
        // The purchase is requested before the download of the same item, and the ticks then wait
        // for the file to arrive.
        case ItemActionManager::needsPurchase:
            owner.purchaseCurrentItem();
            owner.downloadCurrentItem();
            state = preparing;
            phase = waitingForDownloads;
            startTicking();
            break;

        case ItemActionManager::packOnly:
            showDragOutNotice (SvNotify::kindInformation, "Cannot Purchase item(s)",
                               "This item cannot be purchased. It may only be available as part of a pack.");
            state = failed;
            break;

        case ItemActionManager::purchasing:
        case ItemActionManager::needsDownload:
            owner.downloadCurrentItem();
            state = preparing;
            phase = waitingForDownloads;
            startTicking();
            break;

        case ItemActionManager::downloading:
            state = preparing;
            phase = waitingForDownloads;
            startTicking();
            break;

        case ItemActionManager::noItem:
            state = failed;
            break;

        default: // unavailable, or already on disk
            break;
    }
}

//==============================================================================
void AuditionDragOutState::mouseDragged (juce::Point<int> pressPosition, juce::Point<int> currentPosition)
{
    if (state == failed || pressPosition == currentPosition)
        return;

    // The distance is rounded before the comparison, so a move by (3, 4) counts as 5. A distance
    // equal to the threshold is still treated as a click.
    if (juce::roundToInt (pressPosition.getDistanceFrom (currentPosition)) <= dragThreshold)
        return;

    if (state == idle)
    {
        const auto readiness = owner.checkReady (request);

        if (readiness == AuditionExportActions::impossible)
        {
            state = failed;
            return;
        }

        if (readiness == AuditionExportActions::ready)
        {
            // When everything is ready, the export starts directly from the drag event, without
            // the timer; false selects a drag and not the clipboard.
            state = owner.performExport (request, false) ? finished : failed;
            return;
        }
    }
    else if (state != preparing)
    {
        return;
    }

    // Reached from idle when the content is not ready yet, or from preparing. Further drag events
    // then stop at the state test above, so the drag is queued only once.
    state = dragPending;
    phase = waitingForDownloads;
    startTicking();
}

void AuditionDragOutState::mouseReleased()
{
    if (state == dragPending)
    {
        // The button is up before the drag could begin, so the attempt ends here and does not turn
        // into a copy.
        state = failed;
    }
    else if (state == idle)
    {
        // Even a click on ready content goes through the timer: one tick finds no downloads left,
        // and the next checks readiness and copies.
        phase = waitingForDownloads;
        startTicking();
        state = copyPending;
    }
    else if (state == preparing)
    {
        // The wait that prepare() started carries on with its phase and count unchanged; only its
        // outcome becomes a copy.
        state = copyPending;
    }
}

void AuditionDragOutState::selectionChanged()
{
    // An idle pad has nothing to cancel and a finished export stands. Any other attempt belongs to
    // the old selection, so it fails.
    if (state != idle && state != finished)
        state = failed;
}

//==============================================================================
void AuditionDragOutState::tick()
{
    if (state == idle)
        return;

    // Other methods end an attempt just by setting the state; the timer they leave running is
    // stopped here on the next tick.
    if (state == failed || state == finished)
    {
        stopTimer();
        phase = noPhase;
        return;
    }

    if (phase == waitingForProcessing)
        stepProcessing();
    else
        stepDownloads();

    ++ticks;

    if (ticks > processingGiveUpTicks)
    {
        SV_LOG_EVENT ({}, Criticality::warning, "Processing timed out").post();
        state = failed;
    }
}

void AuditionDragOutState::stepDownloads()
{
    const auto statuses = owner.getItemStatuses();
    int counted = 0;

    for (const auto& item : statuses)
        if (item.state == ItemActionManager::needsDownload || item.state == ItemActionManager::downloading
            || item.state == ItemActionManager::available)
            ++counted;

    const auto summary = AuditionExportActions::summariseDownloads (statuses);

    if (counted > 0 && summary.progress < 1.0)
    {
        const auto p = summary.progress;

        // The comparison with the restart limit is an equality, so a stall triggers one restart at
        // most. Any progress sets the count back to 0, and a later stall can trigger another.
        if (p != lastProgress) // any change, however small, counts as progress
            ticks = 0;
        else if (ticks == downloadRestartTicks && summary.waiting > 0)
            restartDownloads();

        lastProgress = p;

        if (ticks >= downloadGiveUpTicks)
        {
            SV_LOG_EVENT ({}, Criticality::warning, "Download timed out at " + juce::String (p))
                .withAdditionalData (juce::String (summary.waiting) + " file(s) could not be purchased.")
                .post();
            state = failed;
        }

        return;
    }

    phase = waitingForProcessing;
    // Processing gets a fresh count, so time spent on downloads does not use up its limit.
    ticks = 0;
}

void AuditionDragOutState::restartDownloads()
{
    if (isAllTracksMode (request.mode))
        owner.downloadUsedItems();
    else if (isCurrentTrackMode (request.mode))
        owner.downloadCurrentItem();
}

void AuditionDragOutState::stepProcessing()
{
    ++ticks;
    const auto readiness = owner.checkReady (request);

    if (readiness == AuditionExportActions::impossible)
    {
        state = failed;
        phase = noPhase;
    }
    else if (readiness == AuditionExportActions::ready)
    {
        // Only a release seen by now makes this a copy; the dragPending and preparing states both
        // export as a drag.
        const bool toClipboard = state == copyPending;

        // A failed export changes neither state nor phase, so the next tick tries again until
        // tick() gives up.
        if (owner.performExport (request, toClipboard))
        {
            copiedToClipboard = toClipboard;
            state = finished;
            phase = noPhase;
        }
    }
}

//==============================================================================
AuditionDragOutPad::AuditionDragOutPad (AuditionExportActions& owner) : dragOutState (owner)
{
}

AuditionDragOutPad::~AuditionDragOutPad() = default;

void AuditionDragOutPad::mouseDown (const juce::MouseEvent&)
{
    // The state is prepared before the hook runs, so dragOutPressed() sees this press and not the
    // result of the last one.
    dragOutState.prepare();
    dragOutPressed();
}

void AuditionDragOutPad::mouseDrag (const juce::MouseEvent& event)
{
    // Passing the press position each time measures the distance from where the button went down,
    // so a slow drag made of small steps still passes the threshold.
    dragOutState.mouseDragged (event.getMouseDownPosition(), event.getPosition());
}

void AuditionDragOutPad::mouseUp (const juce::MouseEvent&)
{
    dragOutState.mouseReleased();
}

/*
 * Turns reports from several threads into one tempo source and one tempo on the message thread. A
 * report is posted there if needed, passes a delay that holds small changes back, is stored by a
 * setter and ends in updateTempoSource(), which picks the source anew from the stored tempos, the
 * flags and the lock. The user's tempo and the lock live in the shared UI state tree, so their
 * changes arrive through valueTreePropertyChanged(), which also runs inside updateTempoSource()
 * when that clears the lock. Because of this nesting, listeners may hear of one change more than
 * once.
 */
#include "sv_audition_player_tempo.h"

#include <foundation/z_simple_file_logger.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <cmath>

namespace
{
// Both limits are themselves usable: 10.0 can be a source, 9.99 cannot. noElektronTempo (9.0) has
// to stay below this limit, or a device without tempo would be chosen.
constexpr double auditionTempoLowestUsable = 10.0;
constexpr double auditionTempoHighestElektron = 999.0;
constexpr int auditionTempoDelayMs = 2000;

/** Reports are doubles that went through text and arithmetic: a jump of exactly the threshold
    (121.1 after 120 gives 1.0999999999999943) must still count as a jump.
*/
constexpr double auditionTempoThresholdTolerance = 1.0e-9;
} // namespace

//==============================================================================
juce::String AuditionPlayerTempo::getSourceName (int sourceToName)
{
    switch (sourceToName)
    {
        case userSource:
            return "user";
        case fileSource:
            return "file";
        case dawSource:
            return "daw";
        case elektronSource:
            return "elektron";
        default:
            return "error";
    }
}

//==============================================================================
AuditionPlayerTempo::TempoUpdateDelay::TempoUpdateDelay (double thresholdToUse, int delayMsToUse,
                                                         std::function<void (double)> applyFunction)
    : threshold (thresholdToUse), delayMs (delayMsToUse), apply (std::move (applyFunction))
{
}

// Compares with the last applied value, not the previous report, so a slow creep cannot hide. With
// a threshold of 0.5 and 120 applied, 120.3 waits, and 120.6 then applies at once because it is
// 0.6 away from 120. The last applied value starts at 0, so a first report of 120 is a jump.
void AuditionPlayerTempo::TempoUpdateDelay::valueReceived (double value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    pendingValue = value;

    // A value that is not a number compares as "no change" with everything; without the checks a
    // single such report would make every later jump wait for the countdown.
    const auto isJump = !std::isfinite (lastAppliedValue) || !std::isfinite (value) ||
                        std::abs (lastAppliedValue - value) >= threshold - auditionTempoThresholdTolerance;

    if (isJump)
    {
        // The jump supersedes whatever was waiting.
        stopTimer();
        // Recorded before the callback runs, so code called from it already sees the new value as
        // applied.
        lastAppliedValue = value;
        apply (value);
        return;
    }

    // Starting a running timer restarts its countdown, so the delay counts from the latest report.
    // A return to the applied value also lands here and replaces the waiting one: after 120,
    // 120.3, 120 the timer applies 120.
    startTimer (delayMs);
}

// Also records the value as the last applied one, so the next report is measured from it.
void AuditionPlayerTempo::TempoUpdateDelay::applyNow (double value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    pendingValue = value;
    lastAppliedValue = value;
    apply (value);
}

void AuditionPlayerTempo::TempoUpdateDelay::timerCallback()
{
    // A juce::Timer repeats until it is stopped; without this the same value would be applied
    // again every delayMs.
    stopTimer();
    lastAppliedValue = pendingValue;
    apply (pendingValue);
}

//==============================================================================
AuditionPlayerTempo::AuditionPlayerTempo (SimpleFileLogger* logToUse, juce::ValueTree uiStateToUse)
    : uiState (std::move (uiStateToUse)), log (logToUse),
      dawDelay (0.5, auditionTempoDelayMs, [this] (double bpm) { setDawTempo (bpm); }),
      elektronDelay (1.1, auditionTempoDelayMs, [this] (double bpm) { setElektronTempo (bpm); })
{
    JUCE_ASSERT_MESSAGE_THREAD
    uiState.addListener (this);
}

AuditionPlayerTempo::~AuditionPlayerTempo()
{
    JUCE_ASSERT_MESSAGE_THREAD
    uiState.removeListener (this);
    // Posted calls capture this, so neither a pending update nor a stored call may outlive the
    // object.
    cancelPendingUpdate();

    const juce::ScopedLock sl (postedCallsLock);
    postedCalls.clear();
}

//==============================================================================
double AuditionPlayerTempo::getTempo() const
{
    switch (source)
    {
        case userSource:
            return (double)uiState[AuditionPlayerUiState::userTempo];
        case fileSource:
            return fileTempo;
        case dawSource:
            // The lock changes the tempo but not the source: with the host at 140 and a locked
            // user tempo of 125 this gives 125, while getTempoSource() still says dawSource.
            return hasLockedUserTempo() ? (double)uiState[AuditionPlayerUiState::userTempo] : dawTempo;
        case elektronSource:
            return hasLockedUserTempo() ? (double)uiState[AuditionPlayerUiState::userTempo] : elektronTempo;
        default:
            return unknownSourceTempo;
    }
}

// A lock without a user tempo set does not count, so an external source then keeps its own tempo.
bool AuditionPlayerTempo::hasLockedUserTempo() const
{
    return isLockedToUserTempo() &&
           (double)uiState[AuditionPlayerUiState::userTempo] != AuditionPlayerUiState::unsetUserTempo;
}

bool AuditionPlayerTempo::isLockedToUserTempo() const
{
    return (bool)uiState[AuditionPlayerUiState::lockToUserTempo];
}

//==============================================================================
void AuditionPlayerTempo::setFileTempo (double bpm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fileTempo = bpm;
    updateTempoSource();
}

void AuditionPlayerTempo::setDawConnected (bool isConnected)
{
    callOnMessageThread (
        [this, isConnected]
        {
            dawActive = isConnected;
            updateTempoSource();
        });
}

void AuditionPlayerTempo::dawTempoChangeReceived (double bpm)
{
    callOnMessageThread (
        [this, bpm]
        {
            writeToLog ("Daw tempo change received. " + juce::String (bpm));

            // Has to come before the delay, which treats a non-finite value as a jump and would
            // record it as the last applied one.
            if (!std::isfinite (bpm))
                return;

            // The delay keeps small drifts from re-rendering what plays in the host; while the
            // host is not yet the active player nothing of it plays, and its tempo applies at once.
            if (dawActive)
                dawDelay.valueReceived (bpm);
            else
                dawDelay.applyNow (bpm);
        });
}

void AuditionPlayerTempo::setDawTempo (double bpm)
{
    callOnMessageThread (
        [this, bpm]
        {
            // An infinite host tempo would pass the "at least 10" test and play.
            if (!std::isfinite (bpm))
                return;

            writeToLog ("daw tempo set to " + juce::String (bpm));
            dawTempo = bpm;
            updateTempoSource();
        });
}

void AuditionPlayerTempo::elektronTempoReceived (double bpm)
{
    callOnMessageThread (
        [this, bpm]
        {
            auto value = bpm;

            // Rounding comes before the delay, so 119.6 and 120.4 both count as 120. Whole-number
            // steps of 1 stay below the 1.1 threshold and wait for the countdown; a step of 2
            // applies at once.
            if ((bool)zel::getAppOptions()->getValue (SettingsKeys::elektron_tempo_only_whole_bpm))
                value = std::round (value); // keeps a value that is not a number as it is

            elektronDelay.valueReceived (value);
        });
}

void AuditionPlayerTempo::setElektronTempo (double bpm)
{
    callOnMessageThread (
        [this, bpm]
        {
            const auto isUsable =
                bpm >= auditionTempoLowestUsable && bpm <= auditionTempoHighestElektron; // false for NaN
            // A report of 5 or 1200 is stored as 9.0, which fails the lower limit in
            // updateTempoSource(), so the device is passed over even while it is active.
            elektronTempo = isUsable ? bpm : noElektronTempo;
            updateTempoSource();
        });
}

void AuditionPlayerTempo::setElektronActive (bool isActive)
{
    callOnMessageThread (
        [this, isActive]
        {
            elektronActive = isActive;
            updateTempoSource();
        });
}

void AuditionPlayerTempo::elektronConnected()
{
    setElektronActive (true);
}

void AuditionPlayerTempo::elektronDisconnected()
{
    setElektronActive (false);
}

void AuditionPlayerTempo::elektronTempoChanged (bool tempoSupported, double bpm)
{
    // A report with tempo does not make the device active; it only feeds the delay.
    if (tempoSupported)
        elektronTempoReceived (bpm);
    else
        setElektronActive (false);
}

//==============================================================================
void AuditionPlayerTempo::setUserTempo (double bpm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    uiState.setProperty (AuditionPlayerUiState::userTempo, bpm, nullptr);
}

void AuditionPlayerTempo::setLockToUserTempo (bool shouldLock)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (shouldLock == isLockedToUserTempo())
        return;

    // The tree calls back synchronously, so valueTreePropertyChanged() has already chosen the
    // source again when this returns. The listeners called next therefore see the new source and
    // tempo.
    uiState.setProperty (AuditionPlayerUiState::lockToUserTempo, shouldLock, nullptr);
    listeners.call ([] (Listener& l) { l.userTempoLockChanged(); });
    announceTempoIfChanged();
}

void AuditionPlayerTempo::announceTempoIfChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto tempo = getTempo();

    if (tempo != lastAnnouncedTempo)
        announceTempo (tempo);
}

void AuditionPlayerTempo::announceTempo (double tempo)
{
    // Stored before the listeners are called, so a listener that calls announceTempoIfChanged()
    // does not set off the same announcement again.
    lastAnnouncedTempo = tempo;
    listeners.call ([] (Listener& l) { l.tempoChanged(); });
}

//==============================================================================
void AuditionPlayerTempo::updateTempoSource()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto oldSource = source;
    // Taken after the caller has stored its new value, so a new file tempo under an unchanged file
    // source already shows here; announceTempoIfChanged() below reports that case.
    const auto oldTempo = getTempo();

    writeToLog ("playCloudItem set sessionTempo to sourceBpm which is " + juce::String (fileTempo));
    writeToLog ("playCloudItem set tempoSource to " + getSourceName (oldSource));

    auto fellBackFromExternal = false;

    // The order of the tests is the priority. With an active host at 140, an active device at 130
    // and a file at 100 the host wins; without the host the device does, and without both the
    // file, unless the lock is on.
    if (dawTempo >= auditionTempoLowestUsable && dawActive)
    {
        source = dawSource;
    }
    else if (elektronActive && elektronTempo >= auditionTempoLowestUsable &&
             elektronTempo <= auditionTempoHighestElektron)
    {
        source = elektronSource;
    }
    else if (isLockedToUserTempo() || fileTempo < auditionTempoLowestUsable)
    {
        source = userSource;
        fellBackFromExternal = oldSource == dawSource || oldSource == elektronSource;
    }
    else
    {
        source = fileSource;
    }

    writeToLog ("tempo source updated to " + getSourceName (source) + " with value " +
                juce::String (getTempo()));
    announceTempoIfChanged();

    if (source == oldSource)
        return;

    // For example, the host leaves with the lock on, a user tempo of 125 and a file at 100: the
    // source first becomes "user", then clearing the lock moves it to "file" at 100. With a file
    // tempo of 0 it stays "user" at 125.
    if (fellBackFromExternal)
    {
        // The lock only chooses the user's tempo over an external one; with that gone it is
        // switched off. Writing it comes back here through the tree and may move on to "file".
        uiState.setProperty (AuditionPlayerUiState::lockToUserTempo, false, nullptr);
        listeners.call ([] (Listener& l) { l.userTempoLockChanged(); });
    }

    listeners.call ([] (Listener& l) { l.tempoSourceChanged(); });

    // Read again because clearing the lock may have changed the source. The comparison is with the
    // tempo before this call, so a change announced above is announced again, now after
    // tempoSourceChanged().
    const auto tempo = getTempo();

    if (tempo != oldTempo)
        announceTempo (tempo);
}

//==============================================================================
void AuditionPlayerTempo::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears of changes in child trees; only properties of the controls
    // tree itself matter here.
    if (tree != uiState)
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    const auto oldSource = source;
    writeToLog ("AuditionPlayerUiState controls changed");

    // The two speed toggles exclude each other. Clearing the other one re-enters this method with
    // a false value, which matches neither test, so the recursion ends there.
    if (property == AuditionPlayerUiState::doubleSpeedToggle && (bool)tree[property])
        uiState.setProperty (AuditionPlayerUiState::halfSpeedToggle, false, nullptr);
    else if (property == AuditionPlayerUiState::halfSpeedToggle && (bool)tree[property])
        uiState.setProperty (AuditionPlayerUiState::doubleSpeedToggle, false, nullptr);

    if (property == AuditionPlayerUiState::lockToUserTempo)
    {
        writeToLog ("setLockToUserTempo");
        updateTempoSource();
    }

    if (property == AuditionPlayerUiState::userTempo)
    {
        writeToLog ("setUserTempo " + tree[property].toString());

        // Set directly, because updateTempoSource() would pick the file again while the lock is
        // off. The choice lasts until the next updateTempoSource(), such as the one for a newly
        // selected item. A host or device source is left in place.
        if (source == fileSource)
            source = userSource;
    }

    // Also true when the nested updateTempoSource() above changed the source.
    if (source != oldSource)
        listeners.call ([] (Listener& l) { l.tempoSourceChanged(); });

    announceTempoIfChanged();
}

//==============================================================================
void AuditionPlayerTempo::addListener (Listener* listener)
{
    listeners.add (listener);
}

void AuditionPlayerTempo::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void AuditionPlayerTempo::writeToLog (const juce::String& text) const
{
    if (log != nullptr)
        log->write (text);
}

void AuditionPlayerTempo::callOnMessageThread (std::function<void()> call)
{
    // Runs at once, ahead of calls from other threads that are still waiting; the posting order
    // holds among the posted calls only.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        call();
        return;
    }

    {
        const juce::ScopedLock sl (postedCallsLock);
        postedCalls.push_back (std::move (call));
    }

    // Triggered after the call is stored, so the update is sure to find it. Several triggers may
    // merge into one update, which is why the calls are kept in a list.
    triggerAsyncUpdate();
}

void AuditionPlayerTempo::handleAsyncUpdate()
{
    std::vector<std::function<void()>> calls;

    {
        const juce::ScopedLock sl (postedCallsLock);
        // Swapped out so that the calls run without the lock: they reach listeners, and other
        // threads can go on posting meanwhile. A call posted during the loop goes into the emptied
        // list and triggers its own update.
        calls.swap (postedCalls);
    }

    for (auto& call : calls)
        call();
}

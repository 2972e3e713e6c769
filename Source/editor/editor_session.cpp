/*
 * Keeps eight tracks, a tempo, a key and mode, a solo set and the item records in step, and tells
 * listeners once when a burst of changes has settled. Tracks and item records report to a private
 * listener object, which restarts a short timer or makes the tracks concerned reload. The timer
 * polls the loader and the tracks, and when nobody waits for audio it stops and calls
 * sessionContentChanged(). Property edits land in one value tree whose callbacks mark the document
 * as changed. Construction and teardown depend on order, because the tracks call back into the
 * session, its records and its loader.
 */
#include "editor_session.h"

#include "editor_track.h"

#include <editor/audio_region.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_app_options.h>

namespace
{
/** An audio region of the track holds the audio it was asked for. */
bool sessionTrackHasAudioToExport (const EditorTrack& track)
{
    // Regions that are not AudioRegion objects fail the cast and are skipped. One region with
    // processed audio is enough, whatever the track's own loading state.
    const auto& sequence = track.getSequence();

    for (int i = 0; i < sequence.getNumRegions(); ++i)
        if (auto* region = dynamic_cast<AudioRegion*> (sequence.getRegion (i)))
            if (region->getProcessedAudio() != nullptr)
                return true;

    return false;
}
} // namespace

//==============================================================================
/** Watches the tracks and the item records on the session's behalf. */
class EditorSession::PrivateImplementation : public EditorTrack::Listener, public CloudItemLiteDb::Listener
{
public:
    explicit PrivateImplementation (EditorSession& s) : session (s) {}

    // The track callbacks all end in trackChanged(), so an edit of any kind costs no more than a
    // restart of the watch.
    void loopMarkersChanged (EditorTrack& track) override { trackChanged (track); }
    void trackChanged (EditorTrack& track) override
    {
        // A loading track tells again once its audio is in.
        if (!track.isLoadingAudio())
            session.restartLoadingTimer();
    }
    void effectsChanged (EditorTrack& track) override { trackChanged (track); }
    void effectChanged (EditorTrack& track, EditorTrackEffect*) override { trackChanged (track); }
    void trackContentReplaced (EditorTrack& track) override { trackChanged (track); }

    void cloudItemLiteChanged (const CloudItemLite& record) override { itemRecordChanged (record.uuid); }

    void itemRecordChanged (const juce::Uuid& uuid)
    {
        // Compares only the track's own source. Regions that come from another item are not looked
        // at here.
        for (auto* track : session.tracks)
            if (track->getSourceUuid() == uuid)
                track->reloadSourceAudio();
    }

private:
    EditorSession& session;
};

//==============================================================================
EditorSession::EditorSession (const AppServices& servicesToUse)
    : SvFileBasedDocument ("svsession", "*.svsession", "Open session", "Save session"),
      services (servicesToUse)
{
    recentSessions.setMaxNumberOfItems (10);

    if (services.messageBus != nullptr)
    {
        // The handler captures this, so it must be gone before the session's members are. The
        // destructor resets it explicitly.
        purchaseHandler = std::make_unique<SimpleHandler<ItemPurchasedMessage>> (
            *services.messageBus,
            [this] (const SvMessage::PurchaseInformation& purchase)
            {
                // After an automatic download the downloaded message reloads the item instead.
                if (!purchase.autoDownloadRun)
                    reloadItem (purchase.itemId);
            });
        downloadHandler = std::make_unique<SimpleHandler<ItemDownloadedMessage>> (
            *services.messageBus, [this] (const juce::Uuid& item) { reloadItem (item); });
    }

    // Runs before onChange is assigned further down, so this first reset does not write a property
    // into the state.
    displayedTracks.reset (2);
    // The records, the private listener and the loader exist before the first track is built,
    // because a track gets the session pointer and can reach them through it.
    itemRecords = std::make_unique<CloudItemLiteDb> (services);
    privateImplementation = std::make_unique<PrivateImplementation> (*this);
    itemRecords->addListener (privateImplementation.get());
    audioLoader = std::make_unique<EditorAudioLoader> (services);

    for (int i = 0; i < getMaxTracks(); ++i)
    {
        auto* track = tracks.add (std::make_unique<EditorTrack> (this));
        // The track states are attached in index order, which makes child i of the state the state
        // of track i. The session starts listening to the tree only after the loop.
        state.appendChild (track->getState(), nullptr);
        track->addListener (privateImplementation.get());
    }

    state.addListener (this);
    // The timebase member starts as {0, 60}, so 120 differs from it and setTimebase() runs in
    // full, giving each new track its render format.
    setTempo (120.0);
    recentSessions.setMaxNumberOfItems (10);
    loadRecentSessions();
    displayedTracks.onChange = [this] { storeDisplayedTracks(); };
    // Comes last because it also resets the changed flag that the property writes above may have
    // set.
    clearSession();
}

void EditorSession::useDocumentWindows (SvDocumentWindows* windows)
{
    setDocumentWindows (windows);

    for (auto* track : tracks)
        track->setDocumentWindows (windows);
}

EditorSession::~EditorSession()
{
    // Stops the watch first, so that no further tick can look at tracks or a loader that are being
    // taken apart.
    stopTimer();
    state.removeListener (this);
    displayedTracks.onChange = nullptr;
    purchaseHandler.reset();
    downloadHandler.reset();

    // The tracks withdraw from the loader and the session as they go, so they go first.
    for (auto* track : tracks)
        track->removeListener (privateImplementation.get());

    // Done by hand because itemRecords is declared after tracks and would otherwise be destroyed
    // before them. Here the records, the loader and the private listener are all still alive.
    tracks.clear();
}

//==============================================================================
void EditorSession::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void EditorSession::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void EditorSession::callListeners (void (Listener::*callback) (EditorSession&))
{
    // The lock is re-entrant, so a listener may add or remove on this thread during its callback.
    // Another thread that wants to change the list waits until the whole round is over.
    const juce::ScopedLock sl (listenerLock);

    // From the last to the first, re-reading the count, so a listener may remove itself or others.
    for (int i = listeners.size(); --i >= 0;)
    {
        // Removals can leave the index past the end. With three listeners, if the one at index 2
        // removes all three, the next index is 1, the size is 0, and min (1, -1) gives -1, which
        // ends the loop.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        (listeners.getUnchecked (i)->*callback) (*this);
    }
}

//==============================================================================
EditorTrack* EditorSession::getTrack (int index)
{
    // The array's operator[] checks the range and gives null for a bad index, so no test is needed
    // here.
    return tracks[index];
}

int EditorSession::indexOfTrack (const EditorTrack* track) const
{
    if (track == nullptr)
        return -1;

    return tracks.indexOf (track);
}

//==============================================================================
void EditorSession::setTempo (double bpm)
{
    // The hasProperty() test matters because a missing property reads as 0.0 and would pass for a
    // stored tempo of 0. An equal tempo is not written again, so it causes no change of the
    // document.
    if (!state.hasProperty (EditorSessionIds::tempo) || (double)state[EditorSessionIds::tempo] != bpm)
        state.setProperty (EditorSessionIds::tempo, bpm, nullptr);

    // Called even when the property already matched, since the timebase is stored separately and
    // may still hold another tempo.
    setTimebase ({timebase.sampleRate, bpm});
}

void EditorSession::setTimebase (SessionTimebase newTimebase)
{
    // This exact comparison makes repeated calls with the same device rate cheap. Without it each
    // call would throw away the rendered audio and restart the watch.
    if (newTimebase == timebase)
        return;

    timebase = newTimebase;

    for (auto* track : tracks)
        track->setRenderFormat (timebase.sampleRate, timebase.tempo);

    // Must follow the loop above, so that whatever is rendered next uses the new rate and tempo.
    dropRenderedAudio();
}

void EditorSession::dropRenderedAudio()
{
    for (auto* track : tracks)
    {
        track->invalidateRender (0);
        track->setRenderStage (0);
    }

    restartLoadingTimer();
}

//==============================================================================
int EditorSession::readKey() const
{
    return EditorSessionData::readKey (state[EditorSessionIds::key]);
}

int EditorSession::getKey()
{
    return readKey();
}

void EditorSession::setKey (int keyIndex)
{
    // Wraps any other number into 0 to 11: 14 becomes 2, and -3 becomes (-3 + 12) % 12 = 9. The
    // value -1 is tested first because it means no key and must not wrap to 11.
    const auto newKey = keyIndex == -1 ? -1 : ((keyIndex % 12) + 12) % 12;

    // Compares the key as read rather than the stored text, so another spelling of the same key
    // adds no undo step.
    if (newKey == readKey())
        return;

    state.setProperty (EditorSessionIds::key, EditorSessionData::getKeyName (newKey), services.undoManager);
    updateTrackTranspositions();
}

void EditorSession::transposeKey (int semitones)
{
    const auto key = readKey();

    if (key == -1)
        return;

    // The sum is made in 64 bits so that a large shift cannot overflow an int. Adding 60, a
    // multiple of 12, leaves the pitch class alone and keeps moderate downward moves positive: key
    // 2 moved by -3 gives 59, and 59 % 12 is 11.
    setKey (EditorSessionData::keyFromInteger ((juce::int64)key + semitones + 60));
}

int EditorSession::readMode() const
{
    const auto value = state[EditorSessionIds::mode];

    if (value.isString())
    {
        if (value.toString() == "Minor")
            return 1;

        if (value.toString() == "Major")
            return 0;
    }

    return 2;
}

int EditorSession::getMode()
{
    return readMode();
}

void EditorSession::setMode (int newMode)
{
    // Folds everything but 0 and 1 into 2, which also keeps the value a valid index into
    // modeNames. The "-" stored for 2 reads back as 2, because readMode() knows only the other two
    // names.
    newMode = juce::isPositiveAndBelow (newMode, 2) ? newMode : 2;

    if (newMode == readMode())
        return;

    static const char* const modeNames[] = {"Major", "Minor", "-"};
    state.setProperty (EditorSessionIds::mode, modeNames[newMode], services.undoManager);
    updateTrackTranspositions();
}

bool EditorSession::isTrackKeyLocked (int index) const
{
    auto* track = tracks[index];
    return track != nullptr && track->isKeyLocked();
}

bool EditorSession::anyTrackKeyLocked()
{
    for (int i = 0; i < tracks.size(); ++i)
        if (isTrackKeyLocked (i))
            return true;

    return false;
}

void EditorSession::updateTrackTranspositions()
{
    // Runs after setKey() or setMode() has written its property, so a track that asks the session
    // during the call gets the new value.
    for (auto* track : tracks)
        if (track->isKeyLocked())
            track->matchSessionKey (true, true);
}

int EditorSession::getItemKey (const CloudItemLite& item)
{
    // Without a tag manager the answer is the same as for an item whose tags name no key.
    return services.tagManager != nullptr ? services.tagManager->getKeyOfTags (item.tags) : -1;
}

int EditorSession::getItemMode (const CloudItemLite& item)
{
    return services.tagManager != nullptr ? services.tagManager->getScaleOfTags (item.tags) : 2;
}

//==============================================================================
CloudItemLite EditorSession::getItem (const juce::Uuid& uuid)
{
    return itemRecords->getItem (uuid);
}

bool EditorSession::hasLocalAudio (const juce::Uuid& uuid)
{
    // The leading :: is required: the member of the same name hides the free function, which takes
    // the services as well.
    return ::hasLocalAudio (uuid, services);
}

void EditorSession::requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item,
                                  const AudioProcessingSpec& spec, EditorAudioRange range)
{
    audioLoader->requestAudio (client, item, spec, range);
}

void EditorSession::flush (const juce::Uuid& uuid)
{
    audioLoader->flush (uuid);
}

void EditorSession::removeClient (EditorAudioLoader::Client* client)
{
    audioLoader->removeClient (client);
}

void EditorSession::regionAudioInProgress()
{
    callListeners (&Listener::provisionalMixReady);
}

//==============================================================================
void EditorSession::soloTrack (EditorTrack* track, bool exclusive)
{
    // A null track also gives -1, so this one test covers null and foreign tracks before the
    // pointer is used below.
    const auto index = indexOfTrack (track);

    if (index < 0)
        return;

    // After this the index is no longer present, so an exclusive solo restarts the watch even when
    // the track was already the only one soloed.
    if (exclusive)
        soloSet.clear();

    if (!isTrackIndexSoloed (index))
    {
        soloSet.push_back (index);
        restartLoadingTimer();
    }

    track->setModifiedSinceClear();
}

void EditorSession::removeSoloTrack (EditorTrack* track)
{
    const auto index = indexOfTrack (track);

    if (index < 0)
        return;

    if (isTrackIndexSoloed (index))
        removeSoloIndex (index);

    track->setModifiedSinceClear();
}

void EditorSession::addSoloIndex (int index, bool exclusive)
{
    if (exclusive)
        soloSet.clear();

    // Keeps the set free of duplicates, which lets removeSoloIndex() erase a single match. Unlike
    // soloTrack(), this does not mark the track as modified.
    if (!isTrackIndexSoloed (index))
    {
        soloSet.push_back (index);
        restartLoadingTimer();
    }
}

void EditorSession::removeSoloIndex (int index)
{
    const auto found = std::find (soloSet.begin(), soloSet.end(), index);

    if (found == soloSet.end())
        return;

    soloSet.erase (found);
    restartLoadingTimer();
}

void EditorSession::clearSolo()
{
    // An empty set means that nothing audible changes, so the watch is left alone.
    if (soloSet.empty())
        return;

    soloSet.clear();
    restartLoadingTimer();
}

bool EditorSession::isTrackSoloed (const EditorTrack* track) const
{
    const auto index = indexOfTrack (track);
    return index >= 0 && isTrackIndexSoloed (index);
}

bool EditorSession::isTrackIndexSoloed (int index) const
{
    return std::find (soloSet.begin(), soloSet.end(), index) != soloSet.end();
}

bool EditorSession::isTrackAudible (const EditorTrack* track) const
{
    // A solo set overrides mute: with track 2 soloed, track 2 is audible even if muted, and an
    // unmuted track 3 is not.
    if (!soloSet.empty())
        return isTrackSoloed (track);

    return track != nullptr && !track->getMute();
}

//==============================================================================
bool EditorSession::isTrackUsed (const EditorTrack& track)
{
    return !track.isLoadingAudio() && track.getSourceAudio() != nullptr &&
           track.getSequence().getNumRegions() > 0;
}

int EditorSession::countAudibleUsedTracks() const
{
    int count = 0;

    // Looks at mute only, not at the solo set. A track that is still loading counts too when one
    // of its regions already has processed audio.
    for (auto* track : tracks)
        if ((isTrackUsed (*track) || sessionTrackHasAudioToExport (*track)) && !track->getMute())
            ++count;

    return count;
}

bool EditorSession::isLoading() const
{
    return audioLoader != nullptr && audioLoader->isBusyForClients();
}

bool EditorSession::isWaitingForAudio() const
{
    if (isLoading())
        return true;

    for (auto* track : tracks)
        if (track->isLoadingAudio())
            return true;

    return false;
}

bool EditorSession::isModified() const
{
    int tracksWithSource = 0;

    for (auto* track : tracks)
    {
        if (!track->isLoadingAudio() && track->isModifiedSinceClear())
            return true;

        if (!track->getSourceUuid().isNull())
            ++tracksWithSource;
    }

    // One loaded but untouched track does not count as work by the user, while two tracks with
    // sources do, even if neither was edited.
    return tracksWithSource > 1;
}

std::set<juce::Uuid> EditorSession::getUsedItemUuids() const
{
    std::set<juce::Uuid> used;

    for (auto* track : tracks)
    {
        used.insert (track->getSourceUuid());

        const auto& sequence = track->getSequence();

        // A region's source is collected separately from its track's. setTrackSource() drops each
        // record that is not in this set, so a region's item left out here would lose its record.
        for (int i = 0; i < sequence.getNumRegions(); ++i)
            if (auto* region = dynamic_cast<AudioRegion*> (sequence.getRegion (i)))
                used.insert (region->getSourceUuid());
    }

    return used;
}

void EditorSession::getAnalyticsProperties (juce::StringPairArray& properties) const
{
    int tracksUsed = 0, effectsUsed = 0;

    for (auto* track : tracks)
    {
        if (isTrackUsed (*track))
        {
            ++tracksUsed;
            effectsUsed += track->getNumEffects();
        }
    }

    bool keyLocked = false;

    // Asks track by track because anyTrackKeyLocked() is not const and cannot be called from this
    // const method.
    for (int i = 0; i < tracks.size(); ++i)
        keyLocked = keyLocked || isTrackKeyLocked (i);

    const auto remote = audioPlayer != nullptr && audioPlayer->isUsingRemotePlayer();

    properties.set ("session_modified", isModified() ? "true" : "false");
    properties.set ("session_using_auto_key", keyLocked ? "true" : "false");
    properties.set ("session_tracks_used", juce::String (tracksUsed));
    properties.set ("session_effects_used", juce::String (effectsUsed));
    properties.set ("using_remote_player", remote ? "true" : "false");
}

//==============================================================================
void EditorSession::updateEditorMode()
{
    auto full = services.options != nullptr &&
                (bool)services.options->getValue ("always_show_full_editor_on_startup");

    const auto audibleUsed = countAudibleUsedTracks();

    // More than one audible track forces the full editor whatever the option says. A single one
    // does so only when the compact view cannot show it, and with none the option decides.
    if (audibleUsed > 1)
        full = true;
    else if (audibleUsed == 1 && !canUseCompactView())
        full = true;

    setEditorMode (!full);
}

void EditorSession::setEditorMode (bool compact)
{
    if (audioPlayer == nullptr)
        return;

    if (!audioPlayer->isPlayerVisible())
        audioPlayer->enableAudition();

    // The argument is true for the compact view, although the method's name suggests the opposite.
    // The call does not wait for the asynchronous audition command above.
    audioPlayer->setEditorOpen (compact);
}

bool EditorSession::canUseCompactView() const
{
    const auto audibleUsed = countAudibleUsedTracks();

    if (audibleUsed != 1)
        return audibleUsed == 0;

    // An empty display list falls back to track 0. Only the first displayed track is examined,
    // since the compact view has room for one.
    auto* shown = tracks[displayedTracks.first().value_or (0)];
    return shown != nullptr && (isTrackUsed (*shown) || sessionTrackHasAudioToExport (*shown));
}

//==============================================================================
void EditorSession::setTrackSource (EditorTrack* track, const CloudItemLite& item)
{
    if (indexOfTrack (track) < 0)
        return;

    // The record goes in before the track gets its source, so that a lookup made while the source
    // is being set already finds it.
    itemRecords->setItem (item);
    track->setSourceItem (item.uuid, true);
    // Must come after the source is set: the used set then contains the new uuid, and the record
    // just stored survives. The previous item's record goes unless another track or a region still
    // uses it.
    itemRecords->retainOnly (getUsedItemUuids());
}

CloudItemLite EditorSession::getItemRecord (const EditorTrack* track) const
{
    if (track == nullptr)
        return {};

    return itemRecords->getItem (track->getSourceUuid());
}

void EditorSession::reloadItem (const juce::Uuid& uuid)
{
    // Flushing comes first. Otherwise the reloading tracks could be given the audio the loader
    // already held.
    audioLoader->flush (uuid);

    for (auto* track : tracks)
        if (track->getSourceUuid() == uuid)
            track->reloadSourceAudio();
}

void EditorSession::restartLoadingTimer()
{
    // The content the listeners were told about is no longer the content: once loading settles
    // they hear again, whether or not a mix job was made since (nobody may be making them).
    mixNotified = false;
    loadingCount = 0;
    // Starting a running timer begins its interval again, so edits that follow each other within
    // 20 ms push the check back.
    startTimer (loadingWatchIntervalMs);
}

void EditorSession::timerCallback()
{
    // Only work the tracks wait for: a stretch of an item that was replaced meanwhile (the
    // audition tempo changed, then the next item came) must not hold back the new item's mix.
    if (audioLoader != nullptr && audioLoader->isBusyForClients())
    {
        // The warning comes on the 101st busy tick, about two seconds at 20 ms each. The counter
        // then returns to 0, so a loader that stays busy is logged again at that pace and not on
        // every tick.
        if (++loadingCount > loadingCountLimit)
        {
            logger.logWarning ("EditorSession::timerCallback() - loadingCount > 100");
            audioLoader->logStatus();
            loadingCount = 0;
        }

        return;
    }

    // The listeners already know about the present content, so there is nothing left to watch for.
    if (mixNotified)
    {
        stopTimer();
        return;
    }

    // The watch goes on while a track waits for its audio: a wait may also end without an
    // answer that would tell the session (a delayed request finding its audio fitting again).
    for (auto* track : tracks)
        if (track->isLoadingAudio())
            return;

    // Stopping and setting the flag come before the callbacks on purpose. A listener that edits
    // the session restarts the watch and clears the flag, and doing these steps afterwards would
    // cancel that new watch.
    stopTimer();
    mixNotified = true;
    callListeners (&Listener::sessionContentChanged);
}

void EditorSession::clearSession()
{
    // Empties the tracks but leaves the session's tempo, key and mode properties untouched here.
    for (auto* track : tracks)
        track->clearTrack();

    clearSolo();

    if (getFile() != juce::File())
        setFile ({});

    lastDocument = juce::File();
    callListeners (&Listener::sessionCleared);

    // Comes after the listeners were called, so undoable edits they make in response are dropped
    // from the history as well.
    if (services.undoManager != nullptr)
        services.undoManager->clearUndoHistory();

    // Has to be the last step, because edits of the state tree made while clearing call changed()
    // and would leave the empty session marked as unsaved.
    clearChangedFlag();
}

//==============================================================================
void EditorSession::storeDisplayedTracks()
{
    state.setProperty (EditorSessionIds::displayedTracks, displayedTracks.toText(), services.undoManager);
}

//==============================================================================
void EditorSession::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // A listener on the root tree also hears of changes in its children, so an edit inside a
    // track's state marks the document as changed too.
    changed();
}
void EditorSession::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    changed();
}
void EditorSession::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    changed();
}
void EditorSession::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    changed();
}
void EditorSession::valueTreeParentChanged (juce::ValueTree&)
{
    changed();
}

/*
 * Holds one track of the editor: its settings live in a value tree, and its regions, effect
 * entries and renders are objects kept in step with that tree. Setters write to the tree through
 * the undo manager; on a track with a session the tree callbacks then drop outdated renders, set
 * the changed and modified flags and tell the listeners, so undo and redo take the same path. A
 * source is requested from the session, and audioAvailable takes the answer. A track without a
 * session, such as a copy, does not listen to its tree, so its effect list is updated by hand.
 */
#include "editor_track.h"

#include <editor/editor_effect.h>
#include <editor/editor_track_effect.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** While the undo manager replays, follow-up writes must not be recorded (they would be lost). */
juce::UndoManager* editorTrackRecordingManager (juce::UndoManager* undoManager)
{
    return undoManager != nullptr && ! undoManager->isPerformingUndoRedo() ? undoManager : nullptr;
}

bool editorTrackIsInside (const juce::ValueTree& tree, const juce::ValueTree& ancestor)
{
    // The validity check is needed because two invalid trees compare equal.
    return ancestor.isValid() && (tree == ancestor || tree.isAChildOf (ancestor));
}
} // namespace

//==============================================================================
template <typename Callback>
void EditorTrack::callListeners (Callback&& callback)
{
    // A callback may add or remove listeners, since the lock can be taken again by the same
    // thread. That is why the index is clamped on each turn: if the callback at index 2 removes
    // two of three listeners, the next index, 1, becomes 0 and the remaining listener is still
    // called.
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
    {
        i = std::min (i, listeners.size() - 1);

        if (i < 0)
            break;

        callback (*listeners.getUnchecked (i));
    }
}

//==============================================================================
EditorTrack::EditorTrack (EditorTrackSession* owner)
    : PresetBasedDocument ("editorpreset", "*.editorpreset", "Open preset", "Save preset",
                           zel::getAssetFile ("loop_editor54", "sequences"),
                           zel::getUserAppDataFolder().getChildFile ("loop_editor_sequences")),
      session (owner)
{
    // The factory comes first because the sequence keeps a pointer to it; the destructor lets the
    // sequence go while the factory is still there.
    regionFactory = std::make_unique<AudioRegionFactory> (session, this);

    // The set-up is written before the undo manager is taken, so that undoing can never take a
    // track apart below its fixed children.
    sequence = std::make_unique<RegionSequence> (regionFactory.get(), session != nullptr ? session->getUndoManager() : nullptr);
    sequence->addListener (this);
    state.appendChild (sequence->getState(), nullptr);

    resetLoopMarkers();
    resetToDefaults();
    setChangedFlag (false);
    clearModified();

    if (session != nullptr)
    {
        // The track starts to listen to its tree last, so none of the set-up above counts as an
        // edit.
        undoManager = session->getUndoManager();
        state.addListener (this);
    }
}

EditorTrack::~EditorTrack()
{
    // Listeners such as an effects dock held elsewhere may outlive the track.
    callListeners ([this] (Listener& l) { l.trackBeingDeleted (*this); });

    if (session != nullptr)
        session->removeClient (this);

    // Both registrations end before the effects and the sequence are destroyed, so that nothing
    // calls back into a half-dismantled track.
    state.removeListener (this);
    sequence->removeListener (this);
    effects.clear();
    sequence.reset();
}

//==============================================================================
juce::var EditorTrack::readChild (const juce::Identifier& child, const juce::Identifier& property,
                                  const juce::var& fallback) const
{
    return state.getChildWithName (child).getProperty (property, fallback);
}

void EditorTrack::writeChild (const juce::Identifier& child, const juce::Identifier& property, const juce::var& value)
{
    auto tree = state.getChildWithName (child);

    // The child is made by the first write, through the same undo manager, so undoing can take the
    // node away again together with its value.
    if (! tree.isValid())
    {
        tree = juce::ValueTree (child);
        state.appendChild (tree, undoManager);
    }

    tree.setProperty (property, value, undoManager);
}

bool EditorTrack::getMute() const { return state.getProperty (EditorTrackIds::mute, false); }

void EditorTrack::setMute (bool shouldBeMuted)
{
    state.setProperty (EditorTrackIds::mute, shouldBeMuted, undoManager);
}

double EditorTrack::getVolume() const
{
    return readChild (EditorTrackIds::volume, EditorTrackIds::value, defaultVolumeDecibels);
}

void EditorTrack::setVolume (double decibels)
{
    writeChild (EditorTrackIds::volume, EditorTrackIds::value, decibels);
}

double EditorTrack::getTranspose() const
{
    return readChild (EditorTrackIds::transpose, EditorTrackIds::value, 0.0);
}

void EditorTrack::applyTransposeToRegions (bool rerender)
{
    // While a new source is awaited the regions are left alone.
    if (awaitingNewSource || sequence == nullptr)
        return;

    const auto semitones = getTranspose();

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* region = dynamic_cast<AudioRegion*> (sequence->getRegion (i)))
            region->setTrackTranspose (semitones, rerender);
}

void EditorTrack::setTranspose (double semitones, bool rerender)
{
    const auto previous = getTranspose();
    // An absent value reads as 0, so comparing values alone would never store a 0 in an emptied
    // child. This check makes sure it is written.
    const auto stored = getTransposeState().hasProperty (EditorTrackIds::value);

    if (semitones != previous || ! stored)
    {
        writeChild (EditorTrackIds::transpose, EditorTrackIds::value, semitones);
        applyTransposeToRegions (rerender);
    }

    // As long as no track is key-locked, a transpose takes the session key along. The 60, a
    // multiple of 12, keeps the sum positive for moves down: key 2 moved by -5 gives 57, so 9; key
    // 11 moved by 3 gives 74, so 2. A sum outside 0 to 127 sets -1, which is the value for no key.
    // The change is cut to an integer, so half a semitone leaves the key alone.
    if (session != nullptr && ! session->anyTrackKeyLocked())
    {
        const auto shift = (int) (semitones - previous);
        const auto key = session->getKey();

        if (shift != 0 && key != -1)
        {
            const auto moved = key + shift + 60;
            session->setKey (moved >= 0 && moved <= 127 ? moved % 12 : -1);
        }
    }
}

bool EditorTrack::isKeyLocked() const
{
    return readChild (EditorTrackIds::transpose, EditorTrackIds::keyLock, false);
}

void EditorTrack::setKeyLock (bool on, bool useSourceKey)
{
    if (on == isKeyLocked())
        return;

    // Written before the match, because matchSessionKey does nothing on a track that is not
    // locked.
    writeChild (EditorTrackIds::transpose, EditorTrackIds::keyLock, on);

    if (on)
        matchSessionKey (true, useSourceKey);
    else
        setTranspose (0.0, true);
}

// Computes the transpose that brings the source item to the session's key. Without useSourceKey
// the present transpose is kept.
void EditorTrack::matchSessionKey (bool rerender, bool useSourceKey)
{
    if (session == nullptr || ! isKeyLocked())
        return;

    auto shift = getTranspose();

    if (useSourceKey)
    {
        const auto item = getSourceItem();
        const auto itemKey = session->getItemKey (item);
        const auto itemMode = session->getItemMode (item);
        const auto sessionKey = session->getKey();
        const auto sessionMode = session->getMode();

        auto target = -1;

        if (sessionKey >= 0)
        {
            // Where the modes differ, the target lies 3 or 9 semitones above the session key, the
            // distances between relative major and minor keys. With session key 9 and mode 1, an
            // item of mode 0 gets target (9 + 3) % 12 = 0. Other combinations of modes aim at the
            // session key itself.
            if (sessionMode == 1 && itemMode == 0)
                target = (sessionKey + 3) % 12;
            else if (sessionMode == 0 && itemMode == 1)
                target = (sessionKey + 9) % 12;
            else
                target = sessionKey;
        }

        // Picks the shorter way round the octave, from -6 to 5. An item in key 9 with target 2
        // gives 11 - 6 = 5; key 2 with target 9 gives 25 % 12 - 6 = -5. Adding 18 keeps the sum
        // positive before the remainder is taken. An unknown key on either side means no shift.
        shift = (itemKey < 0 || target < 0) ? 0.0 : (double) (((target - itemKey + 18) % 12) - 6);
    }

    setTranspose (shift, rerender);
}

double EditorTrack::getTempoMultiplier() const
{
    return readChild (EditorTrackIds::tempo, EditorTrackIds::multiplier, 1.0);
}

void EditorTrack::setTempoMultiplier (double multiplier)
{
    // Written as a negated comparison so that NaN is turned away too. A multiplier of 0 would
    // break the division in getLoopStart and getLoopEnd.
    if (! (multiplier > 0.0) || ! std::isfinite (multiplier))
        return;

    if (multiplier == getTempoMultiplier() && getTempoState().hasProperty (EditorTrackIds::multiplier))
        return;

    // The multiplier scales the tempo the regions are given, so they must be told right after the
    // write.
    writeChild (EditorTrackIds::tempo, EditorTrackIds::multiplier, multiplier);
    updateRegionFormats();
}

//==============================================================================
double EditorTrack::getLoopStart (bool inTrackBeats) const
{
    // Markers are stored without the multiplier. With inTrackBeats the value is divided by it: a
    // stored 8 at multiplier 2 comes back as 4.
    const double value = readChild (EditorTrackIds::loopMarkers, EditorTrackIds::start, 0.0);
    return inTrackBeats ? value / getTempoMultiplier() : value;
}

double EditorTrack::getLoopEnd (bool inTrackBeats) const
{
    const double value = readChild (EditorTrackIds::loopMarkers, EditorTrackIds::end, 0.0);
    return inTrackBeats ? value / getTempoMultiplier() : value;
}

double EditorTrack::getLoopOffset() const
{
    return readChild (EditorTrackIds::loopMarkers, EditorTrackIds::offset, 0.0);
}

void EditorTrack::setLoopStart (double beats) { writeChild (EditorTrackIds::loopMarkers, EditorTrackIds::start, beats); }
void EditorTrack::setLoopEnd (double beats) { writeChild (EditorTrackIds::loopMarkers, EditorTrackIds::end, beats); }
void EditorTrack::setLoopOffset (double beats) { writeChild (EditorTrackIds::loopMarkers, EditorTrackIds::offset, beats); }

juce::Range<double> EditorTrack::getLoopRange() const
{
    const auto start = getLoopStart();
    // An end marker lying before the start gives an empty range at the start.
    return { start, std::max (start, getLoopEnd()) };
}

juce::Range<double> EditorTrack::getContentRange() const
{
    if (sequence == nullptr)
        return {};

    const auto regions = sequence->getRange();
    // Both markers go into both limits, so the range covers them in whichever order they lie.
    auto low = std::min ({ regions.getStart(), getLoopStart(), getLoopEnd() });
    auto high = std::max ({ regions.getEnd(), getLoopStart(), getLoopEnd() });

    for (auto* entry : effects)
    {
        const auto lane = entry->getSequence().getRange();
        low = std::min (low, lane.getStart());
        high = std::max (high, lane.getEnd());
    }

    return { low, high };
}

double EditorTrack::getSourceLengthInBeats() const
{
    // A track without audio counts as 4 beats long.
    if (sourceAudio == nullptr)
        return 4.0;

    const auto seconds = sourceAudio->getLengthInSeconds();
    const auto ownTempo = sourceAudio->getSpec().timebase.tempo;

    // Audio with a tempo of its own is measured by that, so its length in beats does not follow
    // the session: 8 seconds at 120 are 16 beats. Other audio uses the render tempo, multiplier
    // included, and with no tempo at all the seconds stand for beats.
    if (ownTempo > 0.0)
        return seconds * ownTempo / 60.0;

    const auto tempo = getRenderFormat().tempo;
    return tempo > 0.0 ? seconds * tempo / 60.0 : seconds;
}

double EditorTrack::getDefaultLoopEnd() const
{
    auto length = getSourceLengthInBeats();

    // Audio without samples has no length to loop over; it gets the length of no audio at all.
    if (! (length > 0.0) || ! std::isfinite (length))
        length = 4.0;

    if (length <= 4.0)
    {
        auto anotherTrackIsLonger = false;

        if (session != nullptr)
        {
            // At most the first eight tracks are asked. One counts as longer only if it has its
            // audio, has at least one region, is not waiting for a source and spans more than 4
            // beats.
            for (int i = 0; i < std::min (8, session->getNumTracks()); ++i)
            {
                const auto* other = session->getTrack (i);

                if (other != nullptr && other != this && ! other->awaitingNewSource && other->sourceAudio != nullptr
                    && other->sequence->getNumRegions() > 0 && other->getContentRange().getLength() > 4.0)
                {
                    anotherTrackIsLonger = true;
                    break;
                }
            }
        }

        if (! anotherTrackIsLonger)
        {
            // With no longer track about, short material gets a short loop: 0.7 beats loop over 1,
            // 1.5 over 2 and 3 over 4. Beside a longer track these steps are skipped and the
            // rounding to 4 beats below applies.
            if (length < 1.0)
                return 1.0;
            if (length < 2.0)
                return 2.0;
            if (length < 4.0)
                return 4.0;
        }
    }

    // Rounds up to a multiple of 4 beats but forgives an overhang of up to 1/64 beat, so that
    // audio a few samples too long gains no empty bar: 8.01 beats give 8, while 8.5 give 12.
    const auto bars = std::floor (length / 4.0) * 4.0;
    return length - bars > 1.0 / 64.0 ? bars + 4.0 : bars;
}

void EditorTrack::resetLoopMarkers()
{
    // Writing the markers marks a listening track as modified, so the flag is read first and put
    // back at the end.
    const auto wasModified = isModifiedSinceClear();

    resetStateChild (EditorTrackIds::loopMarkers);
    setLoopOffset (0.0);
    setLoopStart (0.0);
    setLoopEnd (getDefaultLoopEnd());

    if (wasModified)
        setModifiedSinceClear();
    else
        clearModified();
}

void EditorTrack::resetToDefaults()
{
    // The children are emptied before the values are set. setKeyLock then finds no lock and
    // returns, and setTranspose sees a previous value of 0, so the reset does not move the session
    // key.
    resetStateChild (EditorTrackIds::transpose);
    resetStateChild (EditorTrackIds::volume);
    resetStateChild (EditorTrackIds::tempo);
    setKeyLock (false, true);
    setTranspose (0.0, true);
    setMute (false);
    setVolume (defaultVolumeDecibels);
    setTempoMultiplier (1.0);
}

//==============================================================================
juce::Uuid EditorTrack::getSourceUuid() const
{
    const auto text = state.getProperty (sourceUuidId).toString();
    return text.isEmpty() ? juce::Uuid::null() : juce::Uuid (text);
}

void EditorTrack::setSourceUuid (const juce::Uuid& uuid)
{
    state.setProperty (sourceUuidId, uuid.toDashedString(), undoManager);
}

CloudItemLite EditorTrack::getSourceItem() const
{
    const auto uuid = getSourceUuid();

    if (session == nullptr || uuid.isNull())
        return {};

    return session->getItem (uuid);
}

juce::String EditorTrack::getSourceName() const { return getSourceItem().name; }

bool EditorTrack::isModifiedSinceClear() const
{
    // A track waiting for its new source reads as unmodified whatever the tree says, which makes
    // setSourceItem replace its content instead of keeping it.
    return ! awaitingNewSource && (bool) state.getProperty (EditorTrackIds::modifiedSinceClear, false);
}

void EditorTrack::setModifiedSinceClear()
{
    state.setProperty (EditorTrackIds::modifiedSinceClear, true, editorTrackRecordingManager (undoManager));
}

void EditorTrack::clearModified()
{
    state.setProperty (EditorTrackIds::modifiedSinceClear, false, editorTrackRecordingManager (undoManager));
}

bool EditorTrack::isLoadingAudio() const
{
    if (loadingSourceAudio)
        return true;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* region = dynamic_cast<AudioRegion*> (sequence->getRegion (i)))
            if (region->isWaitingForAudio())
                return true;

    return false;
}

bool EditorTrack::hasPlayableContent (bool whenNoRegions) const
{
    if (awaitingNewSource || sourceAudio == nullptr)
        return false;

    return sequence->getNumRegions() > 0 ? true : whenNoRegions;
}

int EditorTrack::getMaxSourceKind() const
{
    auto kind = 0;

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* region = dynamic_cast<AudioRegion*> (sequence->getRegion (i)))
            kind = std::max (kind, region->getSourceKind());

    return kind;
}

//==============================================================================
SessionTimebase EditorTrack::getRenderFormat() const
{
    // The field holds the tempo as it was given; the multiplier is applied on each read. A tempo
    // of 120 at multiplier 1.5 gives 180.
    return { renderFormat.sampleRate, renderFormat.tempo * getTempoMultiplier() };
}

void EditorTrack::setRenderFormat (double sampleRate, double tempo)
{
    if (renderFormat.sampleRate != sampleRate || renderFormat.tempo != tempo)
        renderFormat = { sampleRate, tempo };

    // The new format is kept in any case, but regions of a track awaiting its source are not told
    // of it.
    if (! awaitingNewSource)
        updateRegionFormats();
}

void EditorTrack::updateRegionFormats()
{
    const auto timing = getRenderFormat();

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* region = dynamic_cast<AudioRegion*> (sequence->getRegion (i)))
            region->setTimingInfo (timing.sampleRate, timing.tempo);
}

// The level says how much survives: 0 drops both renders, 1 keeps the full render but drops the
// loop and its normalised copy, 2 keeps them all. The stage becomes the level and so falls below
// the 3 that createMixJob sets. This is how acceptMixJob notices that a track changed while the
// job ran and does not adopt its renders.
void EditorTrack::invalidateRender (int level)
{
    if (level <= 0)
        fullRender = nullptr;

    if (level <= 1)
    {
        loopRender = nullptr;
        normalisedLoop = nullptr;
    }

    renderStage = juce::jlimit (0, 2, level);
}

void EditorTrack::adoptRenders (const EditorTrack& renderedCopy)
{
    // The normalised loop goes only if the loop render is a different one; adopting the same
    // render again keeps it.
    if (loopRender != renderedCopy.loopRender)
        normalisedLoop = nullptr;

    fullRender = renderedCopy.fullRender;
    loopRender = renderedCopy.loopRender;
}

//==============================================================================
void EditorTrack::setSource (const juce::Uuid& uuid)
{
    // The uuid has to be written first, because requestSourceAudio reads it back from the tree.
    setSourceUuid (uuid);
    sourceAudio = nullptr;
    normalisedSource = nullptr;
    requestSourceAudio();
}

void EditorTrack::replaceSource (const juce::Uuid& uuid)
{
    // Awaiting a source makes the answer build the default content. With restoringStoredContent
    // off, a failed load empties the track instead of keeping its settings.
    awaitingNewSource = true;
    restoringStoredContent = false;
    removeAllRegions();
    clearEffects();
    setSource (uuid);
    // Comes after setSource, as the shift is worked out from the key of the new item.
    matchSessionKey (true, true);
}

void EditorTrack::requestSourceAudio()
{
    const auto uuid = getSourceUuid();

    if (session != nullptr && ! uuid.isNull())
    {
        // Set before the request goes out, because audioAvailable ignores an answer while this
        // flag is off.
        loadingSourceAudio = true;
        auto item = session->getItem (uuid);

        // An item the cache does not know is still asked for by its uuid, so that the loader's
        // failure comes back to this track instead of leaving it loading for ever.
        if (item.uuid.isNull())
            item.uuid = uuid;

        const auto timing = getRenderFormat();
        session->requestAudio (this, item, { timing, 0.0, false }, {});
        return;
    }

    // Without a session or an item no request is made and no answer will come, so content that is
    // awaited has to be built here.
    loadingSourceAudio = false;

    if (awaitingNewSource)
        buildDefaultContent();
}

void EditorTrack::buildDefaultContent()
{
    // The loop end follows from the length of the source audio, which must therefore be in place
    // by now. The flags are cleared after the writes, since each write on a listening track would
    // set them again.
    resetLoopMarkers();
    sequence->addRegion (regionFactory->createNewRegion (undoManager), true);
    clearModified();
    awaitingNewSource = false;
    setChangedFlag (false);
    callListeners ([this] (Listener& l) { l.trackContentReplaced (*this); });
}

void EditorTrack::removeAllRegions()
{
    sequence->clear (true);
}

void EditorTrack::reloadSourceAudio()
{
    // The uuid, the regions and the settings stay; only audio is dropped and asked for again.
    sourceAudio = nullptr;
    normalisedSource = nullptr;
    requestSourceAudio();

    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* region = dynamic_cast<AudioRegion*> (sequence->getRegion (i)))
            region->resetAudio();
}

void EditorTrack::setSourceItem (const juce::Uuid& uuid, bool matchKey)
{
    // An edited track keeps its arrangement, and its regions are pointed at the new item; an
    // unedited or empty one is rebuilt from scratch. In the first case the changed flag returns to
    // what it was, so swapping the item does not by itself make the track count as changed.
    if (isModifiedSinceClear() && sequence->getNumRegions() > 0)
    {
        const auto wasChanged = hasChangedSinceSaved();

        setSource (uuid);
        matchSessionKey (false, matchKey);

        for (int i = 0; i < sequence->getNumRegions(); ++i)
            if (auto* region = dynamic_cast<AudioRegion*> (sequence->getRegion (i)))
                region->setSourceUuid (uuid);

        invalidateRender (0);
        setChangedFlag (wasChanged);
    }
    else
    {
        replaceSource (uuid);
        setChangedFlag (false);
    }

    callListeners ([this] (Listener& l) { l.trackChanged (*this); });
}

void EditorTrack::resetTrack()
{
    if (getSourceUuid().isNull())
    {
        clearTrack();
        return;
    }

    // Mute, volume, transpose and tempo are left as they are, unlike in clearTrack. The track also
    // lets go of its preset's name and file.
    awaitingNewSource = true;
    restoringStoredContent = false;
    presetName = {};
    setFile ({});
    setChangedFlag (false);
    removeAllRegions();
    clearEffects();

    // With the audio at hand the content is rebuilt at once; otherwise the answer to the request
    // does it, which is why awaitingNewSource is already set.
    if (sourceAudio != nullptr)
        buildDefaultContent();
    else
        requestSourceAudio();
}

void EditorTrack::clearTrack()
{
    setSourceUuid (juce::Uuid::null());

    // The audio of the item the track no longer names goes too: it would otherwise set the
    // cleared track's loop length and be exported as its source.
    sourceAudio = nullptr;
    normalisedSource = nullptr;
    // An answer still on its way is then ignored by audioAvailable.
    loadingSourceAudio = false;

    removeAllRegions();
    clearEffects();
    // Must follow the removal of the source audio: without it the loop end goes back to 4 beats.
    resetLoopMarkers();
    resetToDefaults();
    awaitingNewSource = false;
    restoringStoredContent = false;
    clearModified();
    presetName = {};
    setFile ({});
    setChangedFlag (false);
    callListeners ([this] (Listener& l) { l.trackContentReplaced (*this); });
}

void EditorTrack::audioAvailable (const juce::String& message, int, const juce::Uuid& itemUuid,
                                  std::shared_ptr<EditorAudio>, std::shared_ptr<EditorAudio> raw,
                                  EditorAudioRange, EditorAudioRange)
{
    // Drops an answer for an item the track has moved on from, and one that nobody waits for any
    // more, for instance after clearTrack.
    if (itemUuid != getSourceUuid() || ! loadingSourceAudio)
        return;

    loadingSourceAudio = false;
    // Read and switched off in one go, so that it applies to this answer only and not to a later
    // source.
    const auto keepStoredContent = restoringStoredContent;
    restoringStoredContent = false;

    if (message.isEmpty())
    {
        sourceAudio = std::move (raw);
        normalisedSource = nullptr;

        if (awaitingNewSource)
            buildDefaultContent();
    }
    else if (awaitingNewSource && keepStoredContent)
    {
        // A stored track whose item cannot be played keeps its settings (mute, volume, effects,
        // markers): it names the item, holds no regions and shows the error.
        awaitingNewSource = false;
        callListeners ([this] (Listener& l) { l.trackContentReplaced (*this); });
    }
    else if (awaitingNewSource)
    {
        // clearTrack wipes both values, so they are read before it and written back after it. The
        // track ends up empty but still names the item that failed.
        const auto keyLocked = isKeyLocked();
        const auto uuid = getSourceUuid();

        clearTrack();
        setKeyLock (keyLocked, true);
        setSourceUuid (uuid);
        callListeners ([this] (Listener& l) { l.trackContentReplaced (*this); });
    }

    // Also reached on success, where the empty message removes an earlier error. If nothing was
    // awaited, a failure changes only this text and the content stays.
    loadError = message;
}

juce::String EditorTrack::getClientName()
{
    return "AudioTrack_" + getSourceName();
}

//==============================================================================
std::unique_ptr<EditorTrack> EditorTrack::createCopy() const
{
    // Built without a session, so the copy records no undo steps and does not listen to its tree;
    // effect entries and their trees are therefore added side by side below.
    auto copy = std::make_unique<EditorTrack> (nullptr);
    copy->renderFormat = renderFormat;

    // The copy's regions are made on its own sequence, so that its factory (bound to the copy)
    // is the one any later child of its tree would be built with.
    for (int i = 0; i < sequence->getNumRegions(); ++i)
        copy->sequence->addRegion (sequence->getRegion (i)->clone (true), false);

    auto copyEffects = copy->getEffectsState();

    for (auto* entry : effects)
    {
        auto entryCopy = entry->clone (true);

        if (entryCopy == nullptr)
            continue;

        copyEffects.appendChild (entryCopy->getState(), nullptr);
        copy->effects.add (entryCopy.release());
    }

    copy->setLoopStart (getLoopStart());
    copy->setLoopEnd (getLoopEnd());
    copy->setLoopOffset (getLoopOffset());
    // Without a session the key match returns at once, so locking shifts nothing and the transpose
    // is copied as it stands.
    copy->setKeyLock (isKeyLocked(), true);
    copy->setTranspose (getTranspose(), true);
    copy->setVolume (getVolume());
    copy->setMute (getMute());
    copy->setTempoMultiplier (getTempoMultiplier());
    copy->setSourceUuid (getSourceUuid());
    // The sequence reports to its track even without a session, and sequenceChanged drops the
    // renders. The stage and the renders are therefore copied only after the regions are in.
    copy->renderStage = renderStage;

    if (isModifiedSinceClear())
        copy->setModifiedSinceClear();
    else
        copy->clearModified();

    copy->sourceAudio = sourceAudio;
    copy->fullRender = fullRender;
    copy->loopRender = loopRender;
    copy->awaitingNewSource = awaitingNewSource;
    return copy;
}

//==============================================================================
void EditorTrack::addEffect (EditorEffect* effect)
{
    if (effect == nullptr)
        return;

    // The track takes over the effect it is passed. The listeners are told here because
    // valueTreeChildAdded returns early for an entry that is already listed.
    auto* entry = new EditorTrackEffect (std::unique_ptr<EditorEffect> (effect), undoManager, this);

    // The entry is listed before its tree is added, so the tree callback finds it and makes no
    // second one.
    effects.add (entry);
    getEffectsState().appendChild (entry->getState(), undoManager);
    callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
}

void EditorTrack::insertEffectEntry (EditorTrackEffect* entry, int index)
{
    if (entry == nullptr)
        return;

    auto fx = getEffectsState();

    // An index outside the list means the end: with two effects, 5 becomes 2. The same index
    // serves the list and the tree, whose order must agree.
    if (index < 0 || index > effects.size())
        index = effects.size();

    effects.insert (index, entry);
    fx.addChild (entry->getState(), index, undoManager);
    callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
}

void EditorTrack::removeEffectStateAt (int index)
{
    // Looked up directly, since getEffectsState would create an empty node where there is nothing
    // to remove. On a track with a session only the tree is touched; valueTreeChildRemoved then
    // deletes the entry, just as it does when a removal comes from undo or redo.
    auto fx = state.getChildWithName (EditorTrackIds::effects);

    if (fx.isValid() && juce::isPositiveAndBelow (index, fx.getNumChildren()))
    {
        const auto child = fx.getChild (index);
        fx.removeChild (index, undoManager);

        // A detached track does not hear its tree; the entry goes here instead.
        if (session == nullptr)
            if (const auto entryIndex = indexOfEffectTree (child); entryIndex >= 0)
                effects.remove (entryIndex);
    }
}

EditorTrackEffect* EditorTrack::findEffectEntry (const EditorEffect* effect) const
{
    return getEffectEntry (indexOfEffect (effect));
}

int EditorTrack::indexOfEffect (const EditorEffect* effect) const
{
    if (effect == nullptr)
        return -1;

    for (int i = 0; i < effects.size(); ++i)
        if (effects.getUnchecked (i)->getEffect() == effect)
            return i;

    return -1;
}

// The array returns null for an index out of range, and findEffectEntry relies on this when it
// passes on -1.
EditorTrackEffect* EditorTrack::getEffectEntry (int index) const { return effects[index]; }

int EditorTrack::indexOfEffectEntry (const EditorTrackEffect* entry) const
{
    return entry == nullptr ? -1 : effects.indexOf (entry);
}

int EditorTrack::indexOfEffectTree (const juce::ValueTree& tree) const
{
    for (int i = 0; i < effects.size(); ++i)
        if (effects.getUnchecked (i)->getState() == tree)
            return i;

    return -1;
}

int EditorTrack::effectIndexContaining (const juce::ValueTree& tree) const
{
    const auto fx = state.getChildWithName (EditorTrackIds::effects);

    if (! fx.isValid())
        return -1;

    // Climbs from a nested node to the one directly below the effects node, so that a change deep
    // inside an effect still finds its entry. The effects node itself and trees outside it give
    // -1.
    for (auto t = tree; t.isValid(); t = t.getParent())
        if (t.getParent() == fx)
            return indexOfEffectTree (t);

    return -1;
}

void EditorTrack::deleteAllEffectEntries()
{
    effects.clear();
}

void EditorTrack::clearEffects()
{
    // Called explicitly because a detached track gets no callback to drop its renders. The loop
    // runs downwards, as each removal shifts the children after it.
    invalidateRender (0);

    auto fx = state.getChildWithName (EditorTrackIds::effects);

    for (int i = fx.getNumChildren(); --i >= 0;)
        removeEffectStateAt (i);
}

juce::ValueTree EditorTrack::getEffectsState()
{
    auto fx = state.getChildWithName (EditorTrackIds::effects);

    if (! fx.isValid())
    {
        fx = juce::ValueTree (EditorTrackIds::effects);
        state.appendChild (fx, undoManager);
    }

    return fx;
}

juce::ValueTree EditorTrack::getTempoState() const { return state.getChildWithName (EditorTrackIds::tempo); }
juce::ValueTree EditorTrack::getVolumeState() const { return state.getChildWithName (EditorTrackIds::volume); }
juce::ValueTree EditorTrack::getTransposeState() const { return state.getChildWithName (EditorTrackIds::transpose); }
juce::ValueTree EditorTrack::getLoopMarkersState() const { return state.getChildWithName (EditorTrackIds::loopMarkers); }

juce::ValueTree EditorTrack::resetStateChild (const juce::Identifier& type)
{
    auto child = state.getChildWithName (type);

    if (child.isValid())
    {
        // Emptied rather than replaced, so handles to this node stay connected to the track. Its
        // children, if it has some, are kept.
        child.removeAllProperties (undoManager);
        return child;
    }

    child = juce::ValueTree (type);
    state.appendChild (child, undoManager);
    return child;
}

//==============================================================================
void EditorTrack::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void EditorTrack::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void EditorTrack::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // This flag is written by the callbacks themselves; handling it as an edit would set the
    // changed flag even when the modified flag is merely being cleared.
    if (property == EditorTrackIds::modifiedSinceClear)
        return;

    setChangedFlag (true);

    if (editorTrackIsInside (tree, getLoopMarkersState()))
    {
        // How much is dropped depends on where the change lies: the markers cost the loop render
        // only, the volume or a property of the track itself costs no render, and transpose,
        // tempo, regions and effects cost everything. Markers, regions and effects also mark the
        // track as modified; volume, transpose and tempo do not.
        invalidateRender (1);
        setModifiedSinceClear();
        callListeners ([this] (Listener& l) { l.loopMarkersChanged (*this); });
    }
    else if (tree == getVolumeState() || tree == state)
    {
        invalidateRender (2);
        callListeners ([this] (Listener& l) { l.trackChanged (*this); });
    }
    else if (tree == getTransposeState() || tree == getTempoState())
    {
        invalidateRender (0);
        callListeners ([this] (Listener& l) { l.trackChanged (*this); });
    }
    else if (editorTrackIsInside (tree, sequence->getState()))
    {
        // The sequence tells its own listeners (this track among them) about the change.
        invalidateRender (0);
        setModifiedSinceClear();
    }
    else if (const auto index = effectIndexContaining (tree); index >= 0)
    {
        invalidateRender (0);
        setModifiedSinceClear();
        auto* entry = effects[index];
        callListeners ([this, entry] (Listener& l) { l.effectChanged (*this, entry); });
    }
}

void EditorTrack::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    setChangedFlag (true);
    invalidateRender (0);
    setModifiedSinceClear();

    const auto fx = state.getChildWithName (EditorTrackIds::effects);

    if (parent == state && child.hasType (EditorTrackIds::effects))
    {
        // The whole "effects" node came back (undo of its removal): every child gets its entry.
        if (child.getNumChildren() > 0)
        {
            for (int i = 0; i < child.getNumChildren(); ++i)
                if (indexOfEffectTree (child.getChild (i)) < 0)
                    insertEntryObject (new EditorTrackEffect (child.getChild (i), undoManager, this), i);

            callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
        }
    }
    else if (fx.isValid() && parent == fx)
    {
        // addEffect and insertEffectEntry list their entry before its tree arrives here. A tree
        // without an entry comes from undo, redo or a load, and gets one at the position of its
        // tree.
        if (indexOfEffectTree (child) >= 0)
            return;

        insertEntryObject (new EditorTrackEffect (child, undoManager, this), parent.indexOf (child));
        callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
    }
    else if (const auto index = effectIndexContaining (parent); index >= 0)
    {
        auto* entry = effects[index];
        callListeners ([this, entry] (Listener& l) { l.effectChanged (*this, entry); });
    }
}

void EditorTrack::insertEntryObject (EditorTrackEffect* entry, int index)
{
    // Takes ownership of the entry and leaves the tree alone, as the node is already in it when
    // this is called.
    effects.insert (juce::jlimit (0, effects.size(), index), entry);
}

void EditorTrack::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    setChangedFlag (true);

    // Removed regions match no branch below; sequenceChanged and regionAboutToBeRemoved drop the
    // renders for them.
    const auto fx = state.getChildWithName (EditorTrackIds::effects);

    if (fx.isValid())
    {
        if (parent == fx)
        {
            // Found by its tree: the entry deleted is always the one whose tree went.
            if (const auto index = indexOfEffectTree (child); index >= 0)
                effects.remove (index);

            invalidateRender (0);
            setModifiedSinceClear();
            callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
        }
        else if (const auto index = effectIndexContaining (parent); index >= 0)
        {
            invalidateRender (0);
            setModifiedSinceClear();
            auto* entry = effects[index];
            callListeners ([this, entry] (Listener& l) { l.effectChanged (*this, entry); });
        }
    }
    else if (parent == state && child.hasType (EditorTrackIds::effects))
    {
        // The callback comes after the removal, so the effects node can no longer be found in the
        // state. The entries would otherwise outlive their trees.
        deleteAllEffectEntries();
        invalidateRender (0);
        callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
    }
}

void EditorTrack::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    setChangedFlag (true);

    const auto fx = state.getChildWithName (EditorTrackIds::effects);

    if (! fx.isValid() || parent != fx)
        return;

    // Repeats the move on the entries so that entry i still belongs to tree i. An index of -1
    // moves an entry to the end.
    if (oldIndex != newIndex && oldIndex < effects.size())
        effects.move (oldIndex, newIndex >= effects.size() ? -1 : newIndex);

    invalidateRender (0);
    setModifiedSinceClear();
    callListeners ([this] (Listener& l) { l.effectsChanged (*this); });
}

void EditorTrack::sequenceChanged (RegionSequence&)
{
    invalidateRender (0);
    callListeners ([this] (Listener& l) { l.trackChanged (*this); });
}

void EditorTrack::regionAboutToBeRemoved (RegionSequence&, EditorRegion&)
{
    invalidateRender (0);
    callListeners ([this] (Listener& l) { l.trackChanged (*this); });
}

//==============================================================================
void EditorTrack::loadFromTree (const juce::ValueTree& source, bool asPreset)
{
    applyStoredData (EditorTrackData::read (source, asPreset), asPreset);
}

// Copies stored content into the existing nodes instead of swapping them, so the sequence keeps
// its own state tree. The order matters: first the sections, then the source, then repairs and the
// key lock, and last the modified flag, which the earlier writes disturb.
void EditorTrack::applyStoredData (const EditorTrackData& data, bool asPreset)
{
    auto uuid = data.sourceUuid;
    auto mute = data.mute;

    if (asPreset)
    {
        // A preset leaves the track's source, mute, transpose and volume alone. The last two are
        // written into the preset's sections, so the general copying below puts them back. As
        // sections are handles, this changes the trees inside the data passed in, without undo.
        uuid = getSourceUuid();
        mute = getMute();

        for (const auto& [child, value] : { std::pair { EditorTrackIds::transpose, getTranspose() },
                                            std::pair { EditorTrackIds::volume, getVolume() } })
            data.getSection (child).setProperty (EditorTrackIds::value, value, nullptr);
    }

    // Read before the copying overwrites the transpose section, in which the lock is stored.
    const auto keyLocked = isKeyLocked();

    // The stored content replaces whatever source the track was still waiting for.
    awaitingNewSource = false;
    restoringStoredContent = false;
    setMute (mute);

    for (const auto& type : EditorTrackData::sectionTypes)
    {
        auto from = data.getSection (type);

        // "effects" is only there once an effect list was used; a tree without one loads as one
        // without one, so that a loaded track saves back as it was read.
        if (type == EditorTrackIds::effects && ! from.isValid())
        {
            if (const auto existing = state.getChildWithName (type); existing.isValid())
            {
                state.removeChild (existing, undoManager);

                if (session == nullptr)
                    deleteAllEffectEntries();
            }

            continue;
        }

        auto to = type == RegionIds::sequence ? sequence->getState() : state.getChildWithName (type);

        if (! to.isValid())
        {
            to = juce::ValueTree (type);
            state.appendChild (to, undoManager);
        }

        // Properties missing from the stored section are removed, so nothing of the previous
        // content shines through. A section that is missing altogether empties its node, and the
        // getters then return their defaults.
        for (int i = to.getNumProperties(); --i >= 0;)
        {
            const auto name = to.getPropertyName (i);

            if (! from.hasProperty (name))
                to.removeProperty (name, undoManager);
        }

        for (int i = 0; i < from.getNumProperties(); ++i)
        {
            const auto name = from.getPropertyName (i);
            to.setProperty (name, from.getProperty (name), undoManager);
        }

        // A detached track hears neither its tree nor the removal of effect trees.
        if (type == EditorTrackIds::effects && session == nullptr)
            deleteAllEffectEntries();

        to.removeAllChildren (undoManager);

        for (int i = 0; i < from.getNumChildren(); ++i)
        {
            // A node can have only one parent, so each child is copied before it is added. On a
            // listening track the callbacks make the entries for effect nodes.
            auto childCopy = from.getChild (i).createCopy();
            to.appendChild (childCopy, undoManager);

            if (type == EditorTrackIds::effects && session == nullptr)
                effects.add (new EditorTrackEffect (childCopy, undoManager, this));
        }
    }

    // A live track with an item but no regions gets the default content for it once its audio
    // is in; until then, and for good when the audio cannot be loaded, it keeps what was stored.
    const auto buildsContent = session != nullptr && ! uuid.isNull() && sequence->getNumRegions() == 0;

    if (buildsContent)
    {
        awaitingNewSource = true;
        restoringStoredContent = true;
    }

    setSource (uuid);

    // A multiplier that is no finite number would make every loop position in track beats one.
    const auto multiplier = getTempoMultiplier();

    // The copying writes the multiplier straight into the tree, past the check in
    // setTempoMultiplier, so it is checked here: a missing value, one that is not finite or one
    // below 0.5 becomes 1.
    if (! std::isfinite (multiplier) || multiplier < 0.5 || ! getTempoState().hasProperty (EditorTrackIds::multiplier))
        setTempoMultiplier (1.0);

    if (asPreset)
        setKeyLock (keyLocked, false);

    invalidateRender (0);

    // The copied children made the track modified, so a track holding regions keeps them and
    // only re-points them. A track without regions is not rebuilt here: without an item there
    // is nothing to build (a default region would have no audio and would not be in the file),
    // and with one the answer to the request above builds it.
    setModifiedSinceClear();

    if (sequence->getNumRegions() > 0)
        setSourceItem (uuid, false);

    // Comes last, so that the stored flag wins over what the writes above have set.
    if (! data.modifiedSinceClear)
        clearModified();
    else
        setModifiedSinceClear();

    callListeners ([this] (Listener& l) { l.trackChanged (*this); });
}

juce::String EditorTrack::readPresetFile (const juce::File& file)
{
    // Opens a transaction of its own, so undoing the load does not also take back the edit before
    // it.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("load");

    const auto data = EditorTrackData::readPreset (readBoundedXmlValueTree (file));

    // Returns before the track is touched. The methods for preset files report by text, where an
    // empty string means success, and loadDocument and saveDocument turn that into a Result.
    if (! data.has_value())
        return "preset file format is invalid";

    applyStoredData (*data, true);
    setChangedFlag (false);
    callListeners ([this] (Listener& l) { l.trackContentReplaced (*this); });
    presetName = file.getFileNameWithoutExtension();
    return {};
}

juce::String EditorTrack::writePresetFile (const juce::File& file)
{
    // Writes the whole state, the source and mute included, although reading it back as a preset
    // passes over these.
    const auto result = zel::writeXmlFile (file, state.createCopy());
    return result.wasOk() ? juce::String() : result.getErrorMessage();
}

juce::Result EditorTrack::loadDocument (const juce::File& file)
{
    const auto error = readPresetFile (file);
    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
}

juce::Result EditorTrack::saveDocument (const juce::File& file)
{
    const auto error = writePresetFile (file);
    return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
}

// Editor tracks as a model: the state a new track starts with, which edits drop which renders,
// the default loop end, key matching, source changes with undo, independent copies, the effect
// list following undo and redo, and track presets.

#include <common/sv_test_support.h>
#include <editor/editor_track.h>
#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{
// At 48000 samples a second and 120 beats a minute, one beat is 48000 * 60 / 120 = 24000 samples.
// The literals 24000.0 and 96000 further down rest on these two values and have to change with
// them.
constexpr double trackTestRate = 48000.0;
constexpr double trackTestTempo = 120.0; // 24000 samples a beat

/** Source audio of the given length in beats at 120 bpm, a constant 0.5 on both channels. */
EditorAudio::Ptr makeTrackTestAudio (double beats, double ownTempo = trackTestTempo)
{
    // The length is always counted at 24000 samples a beat, so 4 beats give 96000 samples.
    // ownTempo only labels the audio with another tempo and does not alter its length.
    const auto audio = EditorAudio::create (2, (int) std::lround (beats * 24000.0),
                                            { { trackTestRate, ownTempo }, 0.0, false }, AudioSourceKind::localFile);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (audio->getSamplesForWriting().getWritePointer (c), 0.5f, audio->getNumSamples());

    return audio;
}

/** A stand-in for the session: answers a track's request for its source at once with the audio
    set for the item (or with a failure), leaves regions waiting, and keeps key, mode and tracks.
*/
class FakeTrackSession : public EditorTrackSession
{
public:
    // Tracks and effects built on this session record their edits here, so a test can undo them
    // through the same object.
    juce::UndoManager* getUndoManager() override { return &undoManager; }

    // An unknown uuid gets a default record. The count check comes first because operator[] on the
    // map would add an empty name for any uuid asked about.
    CloudItemLite getItem (const juce::Uuid& uuid) override
    {
        CloudItemLite record;

        if (names.count (uuid.toDashedString()) > 0)
        {
            record.uuid = uuid;
            record.name = names[uuid.toDashedString()];
        }

        return record;
    }

    // Even an item without audio claims to be local, so its failure comes from the answer in
    // requestAudio and not from this check.
    bool hasLocalAudio (const juce::Uuid&) override { return true; }

    // The answer is given inside the call itself, before requestAudio returns. That is why tests
    // can check regions and loop end straight after setSourceItem, without a message loop or
    // waiting.
    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item, const AudioProcessingSpec&,
                       EditorAudioRange range) override
    {
        // The cast tells a track from other clients such as regions. A client that is no track, or
        // a request for part of a file, gets no answer at all.
        auto* track = dynamic_cast<EditorTrack*> (client);

        if (track == nullptr || ! range.isWholeFile())
            return; // regions keep waiting

        ++trackRequests;
        // An item without an entry here is the failing case: the client gets an error text and no
        // audio. A found item is answered with an empty error and the stored audio pointer.
        const auto found = sources.find (item.uuid.toDashedString());

        if (found == sources.end())
            client->audioAvailable ("audio not available: could not load file", 2, item.uuid, {}, {}, {}, {});
        else
            client->audioAvailable ({}, 0, item.uuid, {}, found->second, {}, {});
    }

    void flush (const juce::Uuid&) override {}
    void removeClient (EditorAudioLoader::Client*) override {}

    int getKey() override { return key; }
    // Negative keys collapse to -1, the unknown key, and others wrap into 0 to 11: 13 becomes 1,
    // while -3 becomes -1 and not 9.
    void setKey (int k) override { key = k < 0 ? -1 : k % 12; }
    int getMode() override { return mode; }
    // Items without a set key report -1, unknown. Looking up with count first keeps the query from
    // adding an entry of key 0.
    int getItemKey (const CloudItemLite& item) override { return itemKeys.count (item.uuid.toDashedString()) ? itemKeys[item.uuid.toDashedString()] : -1; }
    int getItemMode (const CloudItemLite& item) override { return itemModes.count (item.uuid.toDashedString()) ? itemModes[item.uuid.toDashedString()] : 2; }

    // Only tracks listed in the session are asked, so the lock of a local track counts only after
    // the test has put that track into the list.
    bool anyTrackKeyLocked() override
    {
        for (auto* t : tracks)
            if (t->isKeyLocked())
                return true;

        return false;
    }

    int getNumTracks() override { return (int) tracks.size(); }
    EditorTrack* getTrack (int index) override { return juce::isPositiveAndBelow (index, (int) tracks.size()) ? tracks[(size_t) index] : nullptr; }

    /** An item of the given name whose audio is the given length in beats (none: it fails). */
    juce::Uuid addItem (const juce::String& name, double beats)
    {
        // A default-constructed juce::Uuid is a new random one, so two items may share a name and
        // still be distinct.
        const juce::Uuid uuid;
        names[uuid.toDashedString()] = name;

        // With 0 beats no source is stored, and that absence is what makes requestAudio report a
        // failure for this item.
        if (beats > 0.0)
            sources[uuid.toDashedString()] = makeTrackTestAudio (beats);

        return uuid;
    }

    juce::UndoManager undoManager;
    std::map<juce::String, juce::String> names;
    std::map<juce::String, EditorAudio::Ptr> sources;
    std::map<juce::String, int> itemKeys, itemModes;
    // Plain pointers to tracks owned by the fixture or the test body. Tests change this list
    // directly, and getNumTracks, getTrack and anyTrackKeyLocked answer from it.
    std::vector<EditorTrack*> tracks;
    // The session starts with an unknown key, so a test that needs a key has to set one first.
    int key = -1, mode = 2, trackRequests = 0;
};

/** Counts every callback of a track. */
struct TrackCallbackCounter : public EditorTrack::Listener
{
    void loopMarkersChanged (EditorTrack&) override { ++markers; }
    void trackChanged (EditorTrack&) override { ++changed; }
    // Two similar callbacks are kept apart: effectsChanged reports that the list changed and
    // counts in effectLists, while effectChanged concerns one effect and counts in effect.
    void effectsChanged (EditorTrack&) override { ++effectLists; }
    void effectChanged (EditorTrack&, EditorTrackEffect*) override { ++effect; }
    void trackContentReplaced (EditorTrack&) override { ++replaced; }

    int markers = 0, changed = 0, effectLists = 0, effect = 0, replaced = 0;
};

/** A session with one track playing a 4-beat item, rendered once (stage 3). */
struct EditorTrackFixture : public ::testing::Test
{
    // Construction only registers the track, sets its format and creates the item. The track stays
    // without a source, at render stage 0, until a test calls setSourceItem or loadItemAndRender.
    EditorTrackFixture()
    {
        session.tracks.push_back (&track);
        track.setRenderFormat (trackTestRate, trackTestTempo);
        item = session.addItem ("Loop.wav", 4.0);
    }

    // Brings the track to the common starting point: one region, renders in place and an empty
    // undo history.
    void loadItemAndRender()
    {
        track.setSourceItem (item, false);
        // The session has already answered by now, so the region must exist. A failed ASSERT here
        // leaves only this helper; the calling test goes on.
        ASSERT_EQ (track.getSequence().getNumRegions(), 1);
        render();
        // Loading may record undoable actions. Clearing them last means that whatever a test finds
        // in the history comes from its own edits.
        session.undoManager.clearUndoHistory();
    }

    void render()
    {
        // 96000 samples are 4 beats, the length of the item's default loop. The mix is thrown
        // away; what matters is the renders that the track keeps from the call.
        auto mix = EditorAudio::create (2, 96000, { { trackTestRate, trackTestTempo }, 0.0, false }, AudioSourceKind::localFile);
        track.renderInto (*mix);
    }

    svtest::TempFolder dataFolder;
    // Declared before the track, which is given its address: members are destroyed in reverse
    // order, so the session outlives the track.
    FakeTrackSession session;
    EditorTrack track { &session };
    juce::Uuid item;
};

//==============================================================================
TEST_F (EditorTrackFixture, ANewTrackHoldsItsChildrenWithTheirDefaults)
{
    const auto s = track.getState();

    EXPECT_TRUE (s.hasType (EditorTrackIds::editorTrack));

    // The id is printed on failure, since the line number alone would not tell which child of the
    // five was not found.
    for (const auto* id : { &RegionIds::sequence, &EditorTrackIds::loopMarkers, &EditorTrackIds::volume,
                            &EditorTrackIds::transpose, &EditorTrackIds::tempo })
        EXPECT_TRUE (s.getChildWithName (*id).isValid()) << id->toString();

    // Comparing two ValueTrees with == asks whether they refer to the same node, not whether their
    // contents match. The sequence therefore has to work directly on the track's own child.
    EXPECT_TRUE (s.getChildWithName (RegionIds::sequence) == track.getSequence().getState());
    EXPECT_EQ (track.getLoopStart(), 0.0);
    // With no source loaded the loop is one bar of 4 beats.
    EXPECT_EQ (track.getLoopEnd(), 4.0);
    EXPECT_EQ (track.getLoopOffset(), 0.0);
    EXPECT_EQ ((double) s.getChildWithName (EditorTrackIds::volume)[EditorTrackIds::value], -4.0);
    EXPECT_EQ ((double) s.getChildWithName (EditorTrackIds::transpose)[EditorTrackIds::value], 0.0);
    EXPECT_FALSE (track.isKeyLocked());
    EXPECT_EQ ((double) s.getChildWithName (EditorTrackIds::tempo)[EditorTrackIds::multiplier], 1.0);
    // A property that was never set also converts to false, so this accepts an absent flag as well
    // as a stored false.
    EXPECT_FALSE ((bool) s[EditorTrackIds::modifiedSinceClear]);
    EXPECT_FALSE (track.hasChangedSinceSaved());
    EXPECT_EQ (track.getRenderStage(), 0);

    // Setting the track up is not an edit: undo cannot take its fixed children away.
    EXPECT_FALSE (session.undoManager.canUndo());
}

// Stage 3 means everything is rendered. A volume or mute edit falls to 2 and keeps both renders, a
// loop edit falls to 1 and keeps the full render, and an edit of pitch, tempo, regions or effects
// falls to 0 and keeps neither.
TEST_F (EditorTrackFixture, EachEditDropsTheRendersItsLevelSaysAndTellsTheRightListener)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorTrack&)> edit;
        // The stage expected after the edit, starting from 3. The flags after it say whether each
        // render is still the same one and whether the track counts as changed since saving.
        int stage;
        bool keepsFull, keepsLoop, marksDocument;
        // Exact numbers of callbacks, so an edit that notifies twice or tells the wrong listener
        // method fails just like one that stays silent.
        int markers, changed, effectLists, effect;
    };

    // The last two rows are the ones that must change nothing: the modified flag is no edit of the
    // document, and a multiplier of -1 is refused without a callback.
    const std::vector<Case> cases {
        { "volume", [] (EditorTrack& t) { t.setVolume (-10.0); }, 2, true, true, true, 0, 1, 0, 0 },
        { "mute", [] (EditorTrack& t) { t.setMute (true); }, 2, true, true, true, 0, 1, 0, 0 },
        { "loop end", [] (EditorTrack& t) { t.setLoopEnd (2.0); }, 1, true, false, true, 1, 0, 0, 0 },
        { "loop offset", [] (EditorTrack& t) { t.setLoopOffset (1.0); }, 1, true, false, true, 1, 0, 0, 0 },
        { "transpose", [] (EditorTrack& t) { t.setTranspose (3.0, false); }, 0, false, false, true, 0, 1, 0, 0 },
        { "tempo multiplier", [] (EditorTrack& t) { t.setTempoMultiplier (2.0); }, 0, false, false, true, 0, 1, 0, 0 },
        { "region", [] (EditorTrack& t) { t.getSequence().getRegion (0)->setMuted (true); }, 0, false, false, true, 0, 1, 0, 0 },
        { "effect added",
          [] (EditorTrack& t) { t.addEffect (createEffect (juce::ValueTree ("PANNER"), t.getUndoManager(), {}, {}).release()); },
          0, false, false, true, 0, 0, 1, 0 },
        { "modified flag", [] (EditorTrack& t) { t.setModifiedSinceClear(); }, 3, true, true, false, 0, 0, 0, 0 },
        { "refused multiplier", [] (EditorTrack& t) { t.setTempoMultiplier (-1.0); }, 3, true, true, false, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh track, because an earlier edit would leave the next one starting
        // from a lower stage.
        EditorTrack t (&session);
        session.tracks = { &t };
        t.setRenderFormat (trackTestRate, trackTestTempo);
        t.setSourceItem (item, false);
        auto mix = EditorAudio::create (2, 96000, { { trackTestRate, trackTestTempo }, 0.0, false }, AudioSourceKind::localFile);
        t.renderInto (*mix);
        // Removes any changed mark left by the set-up, so that hasChangedSinceSaved answers for
        // the edit alone.
        t.clearModified();
        ASSERT_EQ (t.getRenderStage(), 3);
        ASSERT_FALSE (t.hasChangedSinceSaved());

        // Taken before the edit, so the comparison afterwards can tell a render that was kept from
        // one that was dropped.
        const auto full = t.getFullRender();
        const auto loop = t.getLoopRender();
        ASSERT_NE (full, nullptr);
        ASSERT_NE (loop, nullptr);

        TrackCallbackCounter counter;
        // Attached after loading and rendering, whose own callbacks would otherwise be counted.
        t.addListener (&counter);
        c.edit (t);
        t.removeListener (&counter);

        EXPECT_EQ (t.getRenderStage(), c.stage);
        EXPECT_EQ (t.getFullRender() == full, c.keepsFull);
        EXPECT_EQ (t.getLoopRender() == loop, c.keepsLoop);
        EXPECT_EQ (t.hasChangedSinceSaved(), c.marksDocument);
        EXPECT_EQ (counter.markers, c.markers);
        EXPECT_EQ (counter.changed, c.changed);
        EXPECT_EQ (counter.effectLists, c.effectLists);
        EXPECT_EQ (counter.effect, c.effect);
        // The source audio survives even the edits that fall to stage 0: they call for a new
        // render, not for a new load.
        EXPECT_EQ (t.getSourceAudio() != nullptr, true);
    }

    // The list still names the last case's track, which is gone, so the fixture's track is put
    // back.
    session.tracks = { &track };
}

TEST_F (EditorTrackFixture, TheDefaultLoopEndIsWholeBarsOrAShortPowerOfTwo)
{
    // Below a bar the end goes up to the next power of two, 1.5 to 2 and 3 to 4. From a bar on it
    // goes up to whole bars, 9 to 12. A small overhang is forgiven: 4.01 beats still give 4, while
    // 4.02 already give 8.
    const std::vector<std::pair<double, double>> cases {
        { 3.0, 4.0 }, { 1.5, 2.0 }, { 0.5, 1.0 }, { 4.0, 4.0 }, { 4.01, 4.0 }, { 4.02, 8.0 }, { 9.0, 12.0 },
    };

    for (const auto& [beats, end] : cases)
    {
        SCOPED_TRACE (beats);
        const auto source = session.addItem ("Source.wav", beats);
        // One track serves for the whole table: it is never edited here, so each new source
        // rebuilds its region and loop end.
        track.setSourceItem (source, false);
        EXPECT_EQ (track.getLoopEnd(), end);
        // The region keeps the length of the source and is not stretched to the loop. The
        // tolerance of 0.0001 beats is 2.4 samples.
        EXPECT_NEAR (track.getSequence().getRegion (0)->getLength(), beats, 1.0e-4);
    }
}

TEST_F (EditorTrackFixture, AShortSourceTakesAWholeBarWhileAnotherTrackRunsLonger)
{
    EditorTrack longer (&session);
    session.tracks.push_back (&longer);
    // The fixture set the format of its own track only, so a second track needs it separately.
    longer.setRenderFormat (trackTestRate, trackTestTempo);
    longer.setSourceItem (session.addItem ("Long.wav", 8.0), false);
    // Checks the premise: the other track really runs past one bar, otherwise the result below
    // would prove nothing.
    ASSERT_GT (longer.getContentRange().getLength(), 4.0);

    track.setSourceItem (session.addItem ("Short.wav", 1.5), false);
    // Alone, 1.5 beats would give a loop of 2, as in the table of the previous test. The longer
    // track raises it to a full bar.
    EXPECT_EQ (track.getLoopEnd(), 4.0);

    // A longer track that awaits nothing but has no regions does not count.
    longer.getSequence().clear (true);
    // With the other track emptied, the same 1.5 beats fall back to the power of two.
    track.setSourceItem (session.addItem ("Short2.wav", 1.5), false);
    EXPECT_EQ (track.getLoopEnd(), 2.0);
}

TEST_F (EditorTrackFixture, KeyLockShiftsTheSourceToTheSessionKeyOrItsRelative)
{
    struct Case
    {
        // Keys count semitones from C, so 9 is A, and mode 0 is major and 1 minor. A key of -1 is
        // unknown, on either side, and gives no shift.
        int sessionKey, sessionMode, itemKey, itemMode;
        double shift;
    };

    // The shift is the session key minus the item key, wrapped into the range. C minus G is 0 - 7
    // = -7, which becomes 5; C minus F sharp is -6 and stays. If the modes differ, the session's
    // relative key is used: A minor counts as C for a major item.
    const std::vector<Case> cases {
        { 9, 1, 0, 0, 0.0 },  // A minor session, C major item: the relative major is C
        { 9, 1, 2, 1, -5.0 }, // D minor into A minor: down a fourth
        { 0, 0, 9, 1, 0.0 },  // A minor item into C major: its relative major
        { 0, 0, 2, 0, -2.0 },
        { 0, 0, 7, 0, 5.0 },  // the shift stays within −6 … +5
        { 0, 0, 6, 0, -6.0 },
        { -1, 1, 2, 0, 0.0 }, // unknown session key
        { -1, 0, 2, 1, 0.0 },
        { 4, 0, -1, 0, 0.0 }, // unknown item key
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sessionKey << " " << c.sessionMode << " " << c.itemKey << " " << c.itemMode);
        EditorTrack t (&session);
        session.tracks = { &t };
        const auto source = session.addItem ("Keyed.wav", 4.0);
        // Key and mode are in place before setSourceItem, so the track finds them however early it
        // asks.
        session.itemKeys[source.toDashedString()] = c.itemKey;
        session.itemModes[source.toDashedString()] = c.itemMode;
        session.key = c.sessionKey;
        session.mode = c.sessionMode;
        t.setSourceItem (source, false);

        // Locking applies the shift at once, without a render or a reload.
        t.setKeyLock (true, true);
        EXPECT_EQ (t.getTranspose(), c.shift);
        EXPECT_EQ (session.key, c.sessionKey); // a locked track never moves the session key

        // Unlocking takes the shift back to 0, so the item sounds in its own key again.
        t.setKeyLock (false, true);
        EXPECT_EQ (t.getTranspose(), 0.0);
    }

    session.tracks = { &track };
}

TEST_F (EditorTrackFixture, TransposingWithoutKeyLockMovesTheSessionKey)
{
    // The key moves by whole semitones and wraps: 11 + 2 = 13 becomes 1, and 0 - 1 becomes 11. An
    // unknown key stays unknown, and 0.4 of a semitone is too little to move key 5.
    const std::vector<std::tuple<int, double, int>> cases { { 11, 2.0, 1 }, { 0, -1.0, 11 }, { -1, 3.0, -1 }, { 5, 0.4, 5 } };

    for (const auto& [before, semitones, after] : cases)
    {
        SCOPED_TRACE (testing::Message() << before << " " << semitones);
        // The reset comes before the key is set, because going back to 0 is itself a transposition
        // and could move the key. In the other order the case might not start from its own key.
        track.setTranspose (0.0, false);
        session.key = before;
        track.setTranspose (semitones, false);
        EXPECT_EQ (session.key, after);
    }
}

TEST_F (EditorTrackFixture, ChangingTheSourceRebuildsAnUneditedTrackAndRepointsAnEditedOne)
{
    TrackCallbackCounter counter;
    track.addListener (&counter);

    track.setSourceItem (item, false);
    // One load tells the listeners once that the content was replaced.
    EXPECT_EQ (counter.replaced, 1);
    EXPECT_EQ (track.getSequence().getNumRegions(), 1);
    EXPECT_FALSE (track.isModifiedSinceClear());
    EXPECT_FALSE (track.hasChangedSinceSaved());
    EXPECT_TRUE (track.hasPlayableContent (false));

    // Unedited: the content is rebuilt for the new item.
    const auto second = session.addItem ("Second.wav", 8.0);
    // Starts a separate undo step, so the undo below takes back the change to the second item and
    // not the first load as well.
    session.undoManager.beginNewTransaction();
    track.setSourceItem (second, false);
    EXPECT_EQ (track.getSourceUuid(), second);
    EXPECT_EQ (track.getLoopEnd(), 8.0);
    ASSERT_EQ (track.getSequence().getNumRegions(), 1);
    EXPECT_NEAR (track.getSequence().getRegion (0)->getLength(), 8.0, 1.0e-4);

    // Undo brings the old item's uuid and region back.
    session.undoManager.beginNewTransaction();
    ASSERT_TRUE (session.undoManager.undo());
    // The uuid and the region are both checked, since an undo that restored only one of them would
    // leave the track naming one item and playing another.
    EXPECT_EQ (track.getSourceUuid(), item);
    ASSERT_EQ (track.getSequence().getNumRegions(), 1);
    EXPECT_NEAR (track.getSequence().getRegion (0)->getLength(), 4.0, 1.0e-4);
    EXPECT_EQ (dynamic_cast<AudioRegion*> (track.getSequence().getRegion (0))->getSourceUuid(), item);

    // Edited: the regions stay and play the new item.
    track.reloadSourceAudio();
    // Changing a region is what marks the track as modified, and that flag decides whether
    // setSourceItem rebuilds the content or keeps it.
    track.getSequence().getRegion (0)->setLength (2.0);
    ASSERT_TRUE (track.isModifiedSinceClear());
    track.setSourceItem (second, false);
    ASSERT_EQ (track.getSequence().getNumRegions(), 1);
    // A rebuilt region would be 8 beats long, like the second item. Exactly 2.0 shows that the
    // user's region survived and only its source was exchanged.
    EXPECT_EQ (track.getSequence().getRegion (0)->getLength(), 2.0);
    EXPECT_EQ (dynamic_cast<AudioRegion*> (track.getSequence().getRegion (0))->getSourceUuid(), second);
    // The regions look unchanged but play other audio, so no earlier render may be kept.
    EXPECT_EQ (track.getRenderStage(), 0);

    track.removeListener (&counter);
}

TEST_F (EditorTrackFixture, ClearResetAndAFailedLoadLeaveTheTrackInAKnownState)
{
    loadItemAndRender();
    // Values away from the defaults, so that what is reset and what is kept can be told apart.
    track.setVolume (-12.0);
    track.setLoopEnd (2.0);
    track.setKeyLock (true, false);
    track.addEffect (createEffect (juce::ValueTree ("PANNER"), track.getUndoManager(), {}, {}).release());

    // Reset: default content for the same item, effects gone, settings kept.
    track.resetTrack();
    EXPECT_EQ (track.getSourceUuid(), item);
    EXPECT_EQ (track.getSequence().getNumRegions(), 1);
    EXPECT_EQ (track.getNumEffects(), 0);
    // The loop end of 2.0 is dropped and worked out again from the 4-beat item, while the volume
    // below stays at -12.
    EXPECT_EQ (track.getLoopEnd(), 4.0);
    EXPECT_EQ (track.getVolume(), -12.0);

    // Clear: no item, no content, defaults.
    TrackCallbackCounter counter;
    track.addListener (&counter);
    track.clearTrack();
    // A cleared track stores the text of the null uuid in its tree instead of leaving the property
    // out.
    EXPECT_EQ (track.getState()[EditorTrackIds::sourceUuid].toString(), juce::Uuid::null().toDashedString());
    EXPECT_TRUE (track.getSourceUuid().isNull());
    EXPECT_EQ (track.getSequence().getNumRegions(), 0);
    EXPECT_EQ (track.getVolume(), -4.0);
    EXPECT_FALSE (track.isKeyLocked());
    EXPECT_EQ (track.getLoopEnd(), 4.0);
    EXPECT_FALSE (track.hasPlayableContent (true));
    EXPECT_EQ (counter.replaced, 1);

    // A source that fails to load: an empty track that still names it, key lock kept.
    const auto broken = session.addItem ("Broken.wav", 0.0);
    // clearTrack has just removed the lock, so it is set again to see whether it survives a failed
    // load.
    track.setKeyLock (true, false);
    track.setSourceItem (broken, false);
    EXPECT_EQ (track.getSourceUuid(), broken);
    EXPECT_EQ (track.getSequence().getNumRegions(), 0);
    EXPECT_TRUE (track.isKeyLocked());
    // A failure has to end the loading state too, or the track would appear to wait for audio that
    // will not come.
    EXPECT_FALSE (track.isLoadingAudio());
    EXPECT_TRUE (track.getLoadError().isNotEmpty());
    // The counter already stood at 1 from clearTrack, so the failed load must add at least one
    // more call.
    EXPECT_GE (counter.replaced, 2);

    // Resetting a track without an item clears it.
    track.clearTrack();
    track.resetTrack();
    EXPECT_TRUE (track.getSourceUuid().isNull());
    track.removeListener (&counter);
}

TEST_F (EditorTrackFixture, ACopyIsDetachedSharesTheAudioAndChangesNothingOfTheOriginal)
{
    loadItemAndRender();
    // Every setting gets a value other than its default; a setting that the copy forgot would
    // otherwise pass unnoticed.
    track.setLoopEnd (3.0);
    track.setLoopOffset (1.0);
    track.setVolume (-7.0);
    track.setMute (true);
    track.setTempoMultiplier (0.5);
    track.addEffect (createEffect (juce::ValueTree ("PANNER"), track.getUndoManager(), {}, {}).release());
    // The edits above dropped the renders. Rendering again gives the copy something to share, so
    // the comparisons below do not merely compare null with null.
    render();
    session.undoManager.beginNewTransaction();
    // Emptied here so that the checks at the end see only what copying and editing the copy may
    // have recorded.
    session.undoManager.clearUndoHistory();

    const auto copy = track.createCopy();

    // Without a session or an undo manager the copy has nowhere to record its edits, which keeps
    // them out of the user's history.
    EXPECT_EQ (copy->getSession(), nullptr);
    EXPECT_EQ (copy->getUndoManager(), nullptr);
    EXPECT_EQ (copy->getSourceUuid(), item);
    EXPECT_EQ (copy->getLoopEnd(), 3.0);
    EXPECT_EQ (copy->getLoopOffset(), 1.0);
    EXPECT_EQ (copy->getVolume(), -7.0);
    EXPECT_TRUE (copy->getMute());
    EXPECT_EQ (copy->getTempoMultiplier(), 0.5);
    EXPECT_EQ (copy->getRenderFormat(), track.getRenderFormat());
    EXPECT_EQ (copy->getRenderStage(), track.getRenderStage());
    // These compare handles and not samples: copying a track duplicates no audio.
    EXPECT_EQ (copy->getSourceAudio(), track.getSourceAudio());
    EXPECT_EQ (copy->getFullRender(), track.getFullRender());
    EXPECT_EQ (copy->getLoopRender(), track.getLoopRender());
    EXPECT_EQ (copy->isModifiedSinceClear(), track.isModifiedSinceClear());
    ASSERT_EQ (copy->getSequence().getNumRegions(), 1);
    // The comparison is by identity, so it must be false although the contents agree. With a
    // shared tree, edits of the copy would show up in the original.
    EXPECT_FALSE (copy->getSequence().getState() == track.getSequence().getState());
    EXPECT_EQ (copy->getNumEffects(), track.getNumEffects());

    // Editing the copy leaves the track and the undo history alone.
    copy->setVolume (0.0);
    copy->setLoopEnd (1.0);
    copy->getSequence().getRegion (0)->setLength (1.0);
    copy->clearEffects();
    EXPECT_EQ (track.getVolume(), -7.0);
    EXPECT_EQ (track.getLoopEnd(), 3.0);
    EXPECT_NEAR (track.getSequence().getRegion (0)->getLength(), 4.0, 1.0e-4);
    EXPECT_EQ (track.getNumEffects(), 1);
    EXPECT_FALSE (session.undoManager.canUndo());
    // Also checks that nothing waits in the open transaction, where a stray action of the copy
    // would join the user's next undo step.
    EXPECT_EQ (session.undoManager.getNumActionsInCurrentTransaction(), 0);
}

TEST_F (EditorTrackFixture, TheEffectListFollowsItsTreeThroughUndoAndRedo)
{
    loadItemAndRender();
    auto& undo = session.undoManager;
    TrackCallbackCounter counter;
    track.addListener (&counter);

    // Compares the track's list of effects with the children of its tree by position and identity.
    // An entry holding an equal but separate tree would fail, since later edits of it would not
    // reach the track's state.
    const auto entriesOwnTheirTrees = [this]
    {
        // If the list was removed, this is an invalid tree with no children, which rightly matches
        // a track with no effects.
        const auto fx = track.getState().getChildWithName (EditorTrackIds::effects);

        if (fx.getNumChildren() != track.getNumEffects())
            return false;

        for (int i = 0; i < track.getNumEffects(); ++i)
            if (! (track.getEffectEntry (i)->getState() == fx.getChild (i)))
                return false;

        return true;
    };

    undo.beginNewTransaction();
    track.addEffect (createEffect (juce::ValueTree ("PANNER"), &undo, {}, {}).release());
    // A step of its own, so that the first undo below removes only the second effect.
    undo.beginNewTransaction();
    track.addEffect (createEffect (juce::ValueTree ("Eq"), &undo, {}, {}).release());
    EXPECT_EQ (track.getNumEffects(), 2); // one entry each, though the tree callback followed
    EXPECT_EQ (counter.effectLists, 2);
    EXPECT_TRUE (entriesOwnTheirTrees());
    // Kept to recognise the nodes later: undo and redo have to bring back these same trees, not
    // equal copies.
    const auto first = track.getEffectEntry (0)->getState();
    const auto second = track.getEffectEntry (1)->getState();

    struct Step
    {
        const char* name;
        std::function<void()> action;
        // The trees expected after the action, in list order; an empty list means no effects are
        // left.
        std::vector<juce::ValueTree> order;
    };

    // A handle to the live list. It stays usable after the list has been removed from the track,
    // and undo puts this same node back.
    auto fx = track.getEffectsState();
    // The steps build on each other and cannot be reordered: each undo takes back the step just
    // before it. The move and the removal of the list change the tree directly, so the track can
    // learn of them only through its tree callbacks.
    const std::vector<Step> steps {
        { "undo the second add", [&] { undo.undo(); }, { first } },
        { "redo it", [&] { undo.redo(); }, { first, second } },
        { "move", [&] { undo.beginNewTransaction(); fx.moveChild (0, 1, &undo); }, { second, first } },
        { "undo the move", [&] { undo.undo(); }, { first, second } },
        { "remove the first", [&] { undo.beginNewTransaction(); track.removeEffectStateAt (0); }, { second } },
        { "undo the removal", [&] { undo.undo(); }, { first, second } },
        { "remove the list", [&] { undo.beginNewTransaction(); track.getState().removeChild (fx, &undo); }, {} },
        { "undo that", [&] { undo.undo(); }, { first, second } },
        { "clear", [&] { undo.beginNewTransaction(); track.clearEffects(); }, {} },
        { "undo the clear", [&] { undo.undo(); }, { first, second } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const auto listsBefore = counter.effectLists;
        step.action();

        ASSERT_EQ (track.getNumEffects(), (int) step.order.size());

        for (size_t i = 0; i < step.order.size(); ++i)
            EXPECT_TRUE (track.getEffectEntry ((int) i)->getState() == step.order[i]) << i;

        EXPECT_TRUE (entriesOwnTheirTrees());

        // The exact number of calls may differ from step to step, but a list that changed in
        // silence would leave a listener showing old effects.
        EXPECT_GE (counter.effectLists, listsBefore + 1);

        if (std::string (step.name) == "remove the list")
        {
            // Two effects disappear with the list, yet the listeners hear of it once and not once
            // for each effect.
            EXPECT_EQ (counter.effectLists, listsBefore + 1);
        }
    }

    EXPECT_EQ (track.getRenderStage(), 0);
    track.removeListener (&counter);
}

TEST_F (EditorTrackFixture, APresetCarriesTheArrangementButNotTheTracksOwnSettings)
{
    loadItemAndRender();
    track.getSequence().getRegion (0)->setLength (3.0);
    track.setLoopStart (1.0);
    track.setLoopEnd (3.0);
    track.setLoopOffset (2.0);
    track.setTempoMultiplier (2.0);
    track.setVolume (-20.0);
    track.setTranspose (5.0, false);
    const auto file = dataFolder / "Groove.editorpreset";
    // An empty string means success, here and when reading; any other text is the error.
    ASSERT_EQ (track.writePresetFile (file), juce::String());

    EditorTrack target (&session);
    session.tracks.push_back (&target);
    target.setRenderFormat (trackTestRate, trackTestTempo);
    // The target plays an item of its own, so the test can tell whether the preset's source leaks
    // into it.
    const auto own = session.addItem ("Own.wav", 4.0);
    target.setSourceItem (own, false);
    // Volume, mute and key lock differ from the defaults and from the saved track, so a preset
    // that overwrote them would be noticed.
    target.setVolume (-2.0);
    target.setMute (true);
    target.setKeyLock (true, false);
    // Separates the set-up from the load; otherwise the undo below would also take back the
    // target's own settings.
    session.undoManager.beginNewTransaction();

    ASSERT_EQ (target.readPresetFile (file), juce::String());
    // The name comes from the file name without its extension.
    EXPECT_EQ (target.getPresetName(), "Groove");
    EXPECT_EQ (target.getSourceUuid(), own);
    EXPECT_EQ (target.getVolume(), -2.0);
    EXPECT_TRUE (target.getMute());
    EXPECT_TRUE (target.isKeyLocked());
    EXPECT_EQ (target.getLoopStart(), 1.0);
    EXPECT_EQ (target.getLoopEnd(), 3.0);
    EXPECT_EQ (target.getLoopOffset(), 2.0);
    EXPECT_EQ (target.getTempoMultiplier(), 2.0);
    ASSERT_EQ (target.getSequence().getNumRegions(), 1);
    EXPECT_EQ (target.getSequence().getRegion (0)->getLength(), 3.0);
    // The region has the preset's length but names the target's item, so a preset is an
    // arrangement that any source can play.
    EXPECT_EQ (dynamic_cast<AudioRegion*> (target.getSequence().getRegion (0))->getSourceUuid(), own);
    EXPECT_FALSE (target.hasChangedSinceSaved());

    // The whole load is one undo step.
    ASSERT_TRUE (session.undoManager.undo());
    // One undo returns loop, multiplier and region together, to the values the target had before
    // the load.
    EXPECT_EQ (target.getLoopStart(), 0.0);
    EXPECT_EQ (target.getLoopEnd(), 4.0);
    EXPECT_EQ (target.getTempoMultiplier(), 1.0);
    ASSERT_EQ (target.getSequence().getNumRegions(), 1);
    EXPECT_NEAR (target.getSequence().getRegion (0)->getLength(), 4.0, 1.0e-4);

    // Taken off the list while the target still exists, so the session is not left with a pointer
    // to a destroyed track.
    session.tracks.pop_back();
}

TEST_F (EditorTrackFixture, AStoredTrackWithoutRegionsLoadsAsItWasStored)
{
    const auto broken = session.addItem ("Broken.wav", 0.0);
    // release gives up ownership of the new effect, and the track takes it over in addEffect.
    const auto panner = [] (EditorTrack& t)
    { t.addEffect (createEffect (juce::ValueTree ("PANNER"), t.getUndoManager(), {}, {}).release()); };

    struct Case
    {
        const char* what;
        std::function<void (EditorTrack&)> prepare;
        // True if the stored track names an item. The expected uuid, error text and number of
        // replaced calls all follow from it.
        bool namesItem;
    };

    // Each stored track is made by the user's own steps on another track of the session.
    const std::vector<Case> cases {
        { "empty, never had effects", [] (EditorTrack& t) { t.clearTrack(); }, false },
        { "empty, muted, an emptied effect list", [&] (EditorTrack& t)
          {
              t.clearTrack();
              t.setMute (true);
              t.setVolume (-11.0);
              panner (t);
              t.removeEffectStateAt (0);
          }, false },
        { "its item cannot be loaded", [&] (EditorTrack& t)
          {
              t.setSourceItem (broken, false);
              t.setMute (true);
              t.setVolume (-7.5);
              t.setLoopEnd (8.0);
              panner (t);
          }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorTrack stored (&session);
        session.tracks.push_back (&stored);
        c.prepare (stored);
        // A deep copy, so the tree keeps the stored state whatever happens to the track it came
        // from.
        const auto tree = stored.getState().createCopy();
        // Removed before the load, so that this helper track does not count as one of the
        // session's tracks while the fixture's track is filled.
        session.tracks.pop_back();

        // The track loaded into holds other content: regions, an effect, another item.
        loadItemAndRender();
        panner (track);
        TrackCallbackCounter counter;
        track.addListener (&counter);

        track.loadFromTree (tree, false);
        track.removeListener (&counter);

        // Comparing the XML text covers every property and the order of the children. It also
        // tells an empty effect list from none at all, so loading must not add children that were
        // not stored.
        EXPECT_EQ (track.getState().toXmlString(), tree.toXmlString());
        EXPECT_EQ (track.getSequence().getNumRegions(), 0);
        EXPECT_EQ (track.getNumEffects(), tree.getChildWithName (EditorTrackIds::effects).getNumChildren());
        EXPECT_FALSE (track.isLoadingAudio());
        EXPECT_FALSE (track.hasPlayableContent (true));
        EXPECT_EQ (track.getSourceUuid(), c.namesItem ? broken : juce::Uuid::null());

        // An item that cannot be played shows its error over the stored track.
        EXPECT_EQ (track.getLoadError().isNotEmpty(), c.namesItem);
        // Only the track with an item asks for audio and reports the failure with one callback. An
        // empty stored track loads without one.
        EXPECT_EQ (counter.replaced, c.namesItem ? 1 : 0);
    }
}

TEST_F (EditorTrackFixture, AStoredTrackWithAnItemButNoRegionsGetsItsDefaultRegionAndKeepsItsSettings)
{
    EditorTrack stored (&session);
    stored.clearTrack();
    stored.setMute (true);
    stored.setVolume (-13.0);
    stored.addEffect (createEffect (juce::ValueTree ("PANNER"), stored.getUndoManager(), {}, {}).release());
    auto tree = stored.getState().createCopy();
    // Puts an item into a tree that holds no regions, a combination the editing steps above do not
    // produce. The copy belongs to no track, so no undo manager is needed.
    tree.setProperty (EditorTrackIds::sourceUuid, item.toDashedString(), nullptr);

    track.loadFromTree (tree, false);

    EXPECT_EQ (track.getSourceUuid(), item);
    // Unlike an item that fails to load, this one has audio, so the region and the 4-beat loop are
    // made from it while the stored mute, volume and effect stay.
    EXPECT_EQ (track.getSequence().getNumRegions(), 1);
    EXPECT_EQ (track.getLoopEnd(), 4.0);
    EXPECT_TRUE (track.getMute());
    EXPECT_EQ (track.getVolume(), -13.0);
    EXPECT_EQ (track.getNumEffects(), 1);
    EXPECT_TRUE (track.hasPlayableContent (false));
}

TEST_F (EditorTrackFixture, PresetFilesOfOtherFormsAreConvertedOrRefused)
{
    loadItemAndRender();

    struct Case
    {
        const char* name;
        const char* xml;
        // The text expected from readPresetFile; empty means that the file is accepted.
        const char* error;
        double offset, start, end, multiplier;
    };

    // The old form keeps the loop as attributes of its root. Multipliers of 0.25, nan and inf are
    // replaced by 1, and the loop from 1000 to 1100 is kept as stored. The two refused files
    // expect the values left by resetTrack: 0, 0, 4 and 1.
    const std::vector<Case> cases {
        { "legacy", "<preset offset=\"1\" start=\"0\" end=\"8\"><sequence><region playbackPosition=\"0\" length=\"2\"/></sequence></preset>", "", 1.0, 0.0, 8.0, 1.0 },
        { "slow multiplier", "<editorTrack><tempo multiplier=\"0.25\"/><loopMarkers start=\"0\" end=\"6\" offset=\"0\"/>"
          "<sequence><region playbackPosition=\"0\" length=\"2\"/></sequence></editorTrack>", "", 0.0, 0.0, 6.0, 1.0 },
        { "no-number multiplier", "<editorTrack><tempo multiplier=\"nan\"/><loopMarkers start=\"0\" end=\"6\" offset=\"0\"/>"
          "<sequence><region playbackPosition=\"0\" length=\"2\"/></sequence></editorTrack>", "", 0.0, 0.0, 6.0, 1.0 },
        { "endless multiplier", "<editorTrack><tempo multiplier=\"inf\"/><loopMarkers start=\"0\" end=\"6\" offset=\"0\"/>"
          "<sequence><region playbackPosition=\"0\" length=\"2\"/></sequence></editorTrack>", "", 0.0, 0.0, 6.0, 1.0 },
        { "loop past the last drag beat", "<editorTrack><tempo multiplier=\"1\"/><loopMarkers start=\"1000\" end=\"1100\" offset=\"1010\"/>"
          "<sequence><region playbackPosition=\"0\" length=\"2\"/></sequence></editorTrack>", "", 1010.0, 1000.0, 1100.0, 1.0 },
        { "a session file", "<editorSession/>", "preset file format is invalid", 0.0, 0.0, 4.0, 1.0 },
        { "not XML", "nothing like a preset", "preset file format is invalid", 0.0, 0.0, 4.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Puts the defaults back before each file, so a refused one cannot pass or fail on values
        // read from the file before it.
        track.resetTrack();
        track.setVolume (-9.0);
        const auto file = dataFolder / "case.editorpreset";
        ASSERT_TRUE (file.replaceWithText (c.xml));

        EXPECT_EQ (track.readPresetFile (file), juce::String (c.error));
        EXPECT_EQ (track.getLoopOffset(), c.offset);
        EXPECT_EQ (track.getLoopStart(), c.start);
        EXPECT_EQ (track.getLoopEnd(), c.end);
        EXPECT_EQ (track.getTempoMultiplier(), c.multiplier);
        // Volume and item belong to the track: neither an accepted nor a refused file may change
        // them.
        EXPECT_EQ (track.getVolume(), -9.0);
        EXPECT_EQ (track.getSourceUuid(), item);
    }
}

TEST_F (EditorTrackFixture, APresetThatRepeatsAnAttributeReadsTheFirstAndSavesWhatWasRead)
{
    loadItemAndRender();

    // A damaged file may give an element the same property twice, also once plainly and once as
    // binary. The track reads the first; what it saves must be what it read, not the last.
    struct Case
    {
        const char* name;
        const char* xml;
        // The values of the first occurrence: length 2 and not 3, loop end 6 and not 9, and in the
        // old form 1 and 8 rather than 5 and 4.
        double regionLength, loopEnd;
    };

    const Case cases[] {
        { "region length twice", "<editorTrack><loopMarkers start=\"0\" end=\"6\" offset=\"0\" end=\"9\"/>"
          "<sequence><region playbackPosition=\"0\" length=\"2\" length=\"3\"/></sequence></editorTrack>", 2.0, 6.0 },
        { "length plainly and as binary", "<editorTrack><loopMarkers start=\"0\" end=\"6\" offset=\"0\"/>"
          "<sequence><region playbackPosition=\"0\" length=\"2\" base64:length=\"3.AAEC\"/></sequence></editorTrack>", 2.0, 6.0 },
        { "old preset", "<preset start=\"0\" end=\"8\" end=\"4\" offset=\"0\"><sequence>"
          "<region playbackPosition=\"0\" length=\"1\" sourceUuid=\"0f\" length=\"5\" sourceUuid=\"1f\"/></sequence></preset>", 1.0, 8.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dataFolder / "repeats.editorpreset";
        ASSERT_TRUE (file.replaceWithText (c.xml));

        // The second pass reads the file that the first one wrote. If saving had picked the
        // repeated value, the wrong number would turn up there.
        for (const auto* pass : { "read", "saved and read again" })
        {
            SCOPED_TRACE (pass);
            // The default region is 4 beats long, a length no case expects, so the values checked
            // below must come from the file.
            track.resetTrack();
            ASSERT_EQ (track.readPresetFile (file), juce::String());
            ASSERT_EQ (track.getSequence().getNumRegions(), 1);
            EXPECT_EQ (track.getSequence().getRegion (0)->getLength(), c.regionLength);
            EXPECT_EQ (track.getLoopEnd(), c.loopEnd);
            // The source uuids written in the old preset are passed over too: the region plays the
            // track's own item.
            EXPECT_EQ (dynamic_cast<AudioRegion*> (track.getSequence().getRegion (0))->getSourceUuid(), item);
            // Writes over the file just read, which is what gives the second pass its input.
            ASSERT_EQ (track.writePresetFile (file), juce::String());
        }
    }
}
} // namespace

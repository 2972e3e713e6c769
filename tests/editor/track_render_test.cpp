// Track rendering: a 120 bpm click loop read by the real loader from a library file, rendered
// into mixes (volume, tiling, loop offset and cut, mute, hostile markers, over-long spans), the
// reuse of an unchanged render, and the generated WAV files.

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/editor_track.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double clickRate = 48000.0;
constexpr double clickTempo = 120.0;
// Follows from the two constants above, 48000 x 60 / 120, and has to change with them.
constexpr int clickBeat = 24000; // samples a beat
constexpr int clickAt = 2400;    // each click sits 50 ms into its beat, clear of the region's edges

/** The click of beat b (0 … 3) of the loop: louder beat by beat, so that positions can be told apart. */
float clickValue (int beat) { return 0.2f * (float) (beat + 1); }

/** The session of one track, forwarding to a real loader. */
class LoaderTrackSession : public EditorTrackSession
{
public:
    explicit LoaderTrackSession (EditorAudioLoader& l) : loader (l) {}

    juce::UndoManager* getUndoManager() override { return &undoManager; }
    // Finds items that addClickLoop has registered; an unknown id gets a default item. An item
    // therefore has to be added before the track is pointed at it.
    CloudItemLite getItem (const juce::Uuid& uuid) override
    {
        for (const auto& item : items)
            if (item.uuid == uuid)
                return item;

        return {};
    }

    bool hasLocalAudio (const juce::Uuid&) override { return true; }
    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item, const AudioProcessingSpec& spec,
                       EditorAudioRange range) override
    {
        // Passed on unchanged, so the audio a track receives has really been read from the WAV
        // file in the library folder.
        loader.requestAudio (client, item, spec, range);
    }

    void flush (const juce::Uuid& uuid) override { loader.flush (uuid); }
    void removeClient (EditorAudioLoader::Client* client) override { loader.removeClient (client); }
    int getKey() override { return -1; }
    void setKey (int) override {}
    int getMode() override { return 2; }
    int getItemKey (const CloudItemLite&) override { return -1; }
    int getItemMode (const CloudItemLite&) override { return 2; }
    bool anyTrackKeyLocked() override { return false; }
    int getNumTracks() override { return 1; }
    EditorTrack* getTrack (int) override { return nullptr; }

    // Held by reference, so the loader has to outlive the session; the fixture declares it first
    // for that.
    EditorAudioLoader& loader;
    juce::UndoManager undoManager;
    std::vector<CloudItemLite> items;
};

class TrackRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (database.isReady());
        // The folder row that every click loop names as its parent, so it goes in before any of
        // them.
        ASSERT_TRUE (svtest::insertLibraryRow (database.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced));
    }

    /** A library item holding four beats of stereo clicks at 120 bpm. */
    CloudItemLite addClickLoop (const juce::String& name)
    {
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        record.bpm = clickTempo;
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), record.uuid, pack, name, false, synced, clickTempo));
        // Asking for the path through the same services the loader is given puts the file where
        // the library expects this item.
        const auto file = resolveItemFile (record.uuid, services);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());

        auto audio = EditorAudio::create (2, 4 * clickBeat, { { clickRate, clickTempo }, 0.0, false }, AudioSourceKind::localFile);

        // Each click is four equal samples in both channels. Beat 2, for example, holds 0.6 at
        // samples 50400 to 50403. The flat top lets a test probe one sample inside the click
        // without depending on its edge.
        for (int beat = 0; beat < 4; ++beat)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 4; ++i)
                    audio->getSamplesForWriting().setSample (c, beat * clickBeat + clickAt + i, clickValue (beat));

        EXPECT_TRUE (audio->writeToWavFile (file, true).wasOk());
        session.items.push_back (record);
        return record;
    }

    /** Loads the item into the track and waits for the source and every region's audio. */
    void loadTrack (const CloudItemLite& item)
    {
        // The same rate and tempo as the file, so the clicks keep their sample positions and
        // levels and can be compared directly.
        track.setRenderFormat (clickRate, clickTempo);
        track.setSourceItem (item.uuid, false);
        // Loading finishes through the message queue, so messages have to be pumped while waiting.
        // Both conditions are needed: a track that has no region yet may also report that nothing
        // is loading.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return track.getSequence().getNumRegions() == 1 && ! track.isLoadingAudio(); }));
        ASSERT_NE (track.getSourceAudio(), nullptr);
    }

    static EditorAudio::Ptr makeMix (double beats)
    {
        return EditorAudio::create (2, (int) (beats * clickBeat), { { clickRate, clickTempo }, 0.0, false },
                                    AudioSourceKind::localFile);
    }

    static constexpr juce::uint64 synced = CloudItemFlags::mask (CloudItemFlags::SYNCED);

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. The folder exists before the option that names it, the database before the
    // services, the services before the loader, the loader before the session, and the session
    // before the track that points to it.
    svtest::TempFolder dataFolder, libraryFolder;
    svtest::ScopedAppOption location { SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName() };
    CloudItemNotifier notifier;
    LocalSampleDatabase database { juce::File(), juce::File(), nullptr, true, nullptr, &notifier };
    AppServices services { nullptr, &database, nullptr, nullptr, nullptr };
    EditorAudioLoader loader { services };
    LoaderTrackSession session { loader };
    EditorTrack track { &session };
    const juce::Uuid pack;
};

TEST_F (TrackRenderTest, TheLoopIsCutFromItsOffsetAndTiledAtTheTrackVolume)
{
    loadTrack (addClickLoop ("Clicks.wav"));

    struct Case
    {
        const char* name;
        // Volume is in dB; the loop markers and the offset are in beats of the source.
        double volume, loopStart, loopEnd, offset;
        bool muted;
        /** The click heard in each of the mix's 16 beats: the loop's beat index, or −1 for silence. */
        std::vector<int> beats;
        // The stage after rendering: 3 when the render is complete, while a muted track stops at
        // 2.
        int stage;
    };

    // Mix beat m plays loop position start + ((offset - start + m) mod length). With markers -1 to
    // 3 and offset 0, mix beat 3 gives -1 + (4 mod 4) = -1, which lies before the content and is
    // silent. With offset 1 in a loop from 0 to 4, it gives 4 mod 4 = 0, the first click again.
    const std::vector<Case> cases {
        { "one bar four times", -4.0, 0.0, 4.0, 0.0, false, { 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 }, 3 },
        { "unity gain", 0.0, 0.0, 4.0, 0.0, false, { 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3 }, 3 },
        { "offset one beat", 0.0, 0.0, 4.0, 1.0, false, { 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0 }, 3 },
        { "two beats", -6.0, 1.0, 3.0, 1.0, false, { 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2 }, 3 },
        { "end beyond the content", 0.0, 0.0, 8.0, 0.0, false, { 0, 1, 2, 3, -1, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1, -1 }, 3 },
        { "markers before beat 0", 0.0, -1.0, 3.0, 0.0, false, { 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1, 0, 1, 2, -1 }, 3 },
        { "offset before beat 0", 0.0, -2.0, 2.0, -2.0, false, { -1, -1, 0, 1, -1, -1, 0, 1, -1, -1, 0, 1, -1, -1, 0, 1 }, 3 },
        { "silent at -100 dB", -100.0, 0.0, 4.0, 0.0, false, std::vector<int> (16, -1), 3 },
        { "muted", 0.0, 0.0, 4.0, 0.0, true, std::vector<int> (16, -1), 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One track serves all the cases, so every setting is written each time and nothing
        // carries over from the previous row.
        track.setVolume (c.volume);
        track.setLoopStart (c.loopStart);
        track.setLoopEnd (c.loopEnd);
        track.setLoopOffset (c.offset);
        track.setMute (c.muted);

        // A fresh mix for each case, so that clicks from an earlier one cannot be mistaken for
        // this one's.
        auto mix = makeMix (16.0);
        track.renderInto (*mix);
        EXPECT_EQ (track.getRenderStage(), c.stage);
        ASSERT_NE (track.getLoopRender(), nullptr);
        // The loop render covers one pass of the loop, silent parts included: 48000 samples for
        // two beats, 192000 for eight. It is there even when the track is muted or silent.
        EXPECT_EQ (track.getLoopRender()->getNumSamples(), (int) ((c.loopEnd - c.loopStart) * clickBeat));

        // At -4 dB the gain is about 0.631, so the click of 0.8 is expected at about 0.505. The
        // lowest volume, -100 dB, counts as true silence and not as a gain of 0.00001.
        const auto gain = c.volume > -100.0 ? std::pow (10.0, c.volume / 20.0) : 0.0;
        const auto& out = mix->getSamples();

        for (int beat = 0; beat < 16; ++beat)
        {
            const auto expected = c.beats[(size_t) beat] < 0 ? 0.0 : gain * clickValue (c.beats[(size_t) beat]);

            for (int ch = 0; ch < 2; ++ch)
            {
                // One sample into the four-sample click, where the level is flat. The check 100
                // samples in lies past the click and demands exact zero, so a smeared or misplaced
                // copy would be noticed.
                EXPECT_NEAR (out.getSample (ch, beat * clickBeat + clickAt + 1), expected, 1.0e-4) << "beat " << beat;
                EXPECT_EQ (out.getSample (ch, beat * clickBeat + clickAt + 100), 0.0f) << "beat " << beat;
            }
        }

        // At unity gain, with the mix starting on the loop's first beat, the sample has to pass
        // through unaltered, so it is compared exactly with the full render.
        if (c.volume == 0.0 && c.beats[0] == 0)
        {
            EXPECT_EQ (out.getSample (0, clickAt + 1), track.getFullRender()->getSamples().getSample (0, clickAt + 1));
        }
    }
}

TEST_F (TrackRenderTest, HostileLoopsAddNothingAndCrashNothing)
{
    loadTrack (addClickLoop ("Clicks.wav"));

    struct Case
    {
        const char* name;
        double loopStart, loopEnd, offset;
    };

    // At 120 bpm a loop of 2000 beats lasts 1000 s, beyond the 900 s limit. The other rows give an
    // empty or reversed loop, values far out of range, or values that are not finite.
    const std::vector<Case> cases {
        { "end at start", 2.0, 2.0, 0.0 },
        { "end before start", 3.0, 1.0, 0.0 },
        { "a loop of 1000 s", 0.0, 2000.0, 0.0 },
        { "a start far before beat 0", -1.0e9, 4.0, 0.0 },
        { "a huge offset", 0.0, 4.0, 1.0e300 },
        { "not a number", 0.0, std::nan (""), 0.0 },
        { "infinite", -std::numeric_limits<double>::infinity(), 4.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Unity gain, so the silence expected below can only come from the loop being refused.
        track.setVolume (0.0);
        track.setLoopStart (c.loopStart);
        track.setLoopEnd (c.loopEnd);
        track.setLoopOffset (c.offset);

        auto mix = makeMix (8.0);
        track.renderInto (*mix);
        EXPECT_EQ (mix->getSamples().getMagnitude (0, mix->getNumSamples()), 0.0f);
        // A refused loop must not pass for a complete render, which would be stage 3.
        EXPECT_LT (track.getRenderStage(), 3);
    }

    // A region that reaches past 900 s makes the content too long as well.
    track.setLoopStart (0.0);
    // The markers go back to an ordinary loop first, which leaves the region's length as the only
    // reason for a refusal.
    track.setLoopEnd (4.0);
    track.setLoopOffset (0.0);
    track.getSequence().getRegion (0)->setLength (2000.0);
    auto mix = makeMix (8.0);
    track.renderInto (*mix);
    EXPECT_EQ (mix->getSamples().getMagnitude (0, mix->getNumSamples()), 0.0f);
    EXPECT_EQ (track.getFullRender(), nullptr);
}

TEST_F (TrackRenderTest, AnUnchangedCopyOnlyMixesAgainAndTheTrackAdoptsItsRenders)
{
    loadTrack (addClickLoop ("Clicks.wav"));

    // As the session's render job does it: copy, mark the live track, render the copy, adopt.
    const auto runJob = [this]
    {
        auto copy = track.createCopy();
        // Set on the live track after the copy is taken. A later edit lowers the stage again,
        // which is how the check after rendering can tell that the copy is out of date.
        track.setRenderStage (3);
        auto mix = makeMix (4.0);
        copy->renderInto (*mix);

        // Still 3 means nothing was edited while the copy rendered, so its results belong to the
        // track's current settings.
        if (track.getRenderStage() == 3)
            track.adoptRenders (*copy);

        return mix;
    };

    runJob();
    const auto full = track.getFullRender();
    const auto loop = track.getLoopRender();
    ASSERT_NE (full, nullptr);
    ASSERT_NE (loop, nullptr);

    // Nothing has changed since the first job, so the track must end up with the very same render
    // objects, while the new mix still gets its clicks.
    const auto again = runJob();
    EXPECT_EQ (track.getFullRender(), full);
    EXPECT_EQ (track.getLoopRender(), loop);
    // No volume has been set in this test, so the expected level shows the track's default of -4
    // dB: 0.631 x 0.6, about 0.379 for the click of beat 2.
    EXPECT_NEAR (again->getSamples().getSample (1, 2 * clickBeat + clickAt), std::pow (10.0, -0.2) * clickValue (2), 1.0e-4);

    // A change after the copy was taken: the live track does not take the stale render.
    {
        auto copy = track.createCopy();
        track.setRenderStage (3);
        // Comes after the copy and the mark, like a user's edit during a render. It lowers the
        // stage and drops the loop render at once, while the copy goes on with the old loop end.
        track.setLoopEnd (2.0);
        auto mix = makeMix (4.0);
        copy->renderInto (*mix);
        EXPECT_LT (track.getRenderStage(), 3);
        EXPECT_EQ (track.getLoopRender(), nullptr);
    }

    runJob();
    // The new job picks up the shortened loop: two beats, 48000 samples.
    EXPECT_EQ (track.getLoopRender()->getNumSamples(), 2 * clickBeat);
    EXPECT_NE (track.getFullRender(), full); // a stage below 3 renders from scratch
}

TEST_F (TrackRenderTest, GeneratedFilesAreNamedAfterTheSourceAndReusedWhileUnchanged)
{
    loadTrack (addClickLoop ("My Loop.final.wav"));
    const auto generated = libraryFolder.get().getChildFile ("_generated_");

    // Nothing before the render is complete.
    EXPECT_EQ (track.getOrWriteToSpecifiedFolder ({}, true, false, {}, false), juce::File());
    // An empty file stands for "nothing written"; both ways of writing give it while the render is
    // incomplete.
    EXPECT_EQ (track.getOrWriteEditFile(), juce::File());

    track.setVolume (-4.0);
    auto mix = makeMix (4.0);
    track.renderInto (*mix);
    ASSERT_EQ (track.getRenderStage(), 3);

    // Drag-out: the same file while nothing changes (a numbered one after a change, below).
    const auto edit = track.getOrWriteEditFile();
    // Only the last extension is removed, so the dot inside the source's name survives.
    EXPECT_EQ (edit, generated.getChildFile ("My Loop.final_edit_.wav"));
    EXPECT_EQ (track.getOrWriteEditFile(), edit);

    struct Case
    {
        bool processed, normalise;
        const char* name;
        float peak;
    };

    // The track plays at -4 dB, yet the files that are not normalised peak at 0.8, the loudest
    // click's own level: the track volume goes into the mix and not into these files. Normalising
    // lifts the peak to 1.
    const std::vector<Case> cases {
        { false, false, "My Loop.final.wav", clickValue (3) },
        { true, false, "My Loop.final_processed.wav", clickValue (3) },
        { false, true, "My Loop.final_normalize.wav", 1.0f },
        { true, true, "My Loop.final_processed_normalize.wav", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = track.getOrWriteToSpecifiedFolder ({}, c.processed, c.normalise, {}, false);
        EXPECT_EQ (file, generated.getChildFile (c.name));
        ASSERT_TRUE (file.existsAsFile());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        // The tolerance leaves room for the rounding of samples stored in a WAV file.
        EXPECT_NEAR (samples.getMagnitude (0, samples.getNumSamples()), c.peak, 1.0e-4);

        // Asked again: the same file, not a second one.
        EXPECT_EQ (track.getOrWriteToSpecifiedFolder ({}, c.processed, c.normalise, {}, false), file);
    }

    // A folder and a name of the caller's.
    const auto named = track.getOrWriteToSpecifiedFolder (dataFolder.get(), true, false, "Export", false);
    // The caller's name replaces the generated one completely: no suffix for the processed form,
    // just the extension.
    EXPECT_EQ (named, dataFolder / "Export.wav");
    EXPECT_TRUE (named.existsAsFile());

    // The edit makes the earlier render stale, so the track is rendered again before another file
    // is asked for.
    track.setLoopEnd (2.0);
    mix = makeMix (4.0);
    track.renderInto (*mix);
    // The first edit file still holds the longer loop and keeps its name; the changed audio gets
    // the next free number.
    EXPECT_EQ (track.getOrWriteEditFile().getFullPathName(), generated.getChildFile ("My Loop.final_edit_(2).wav").getFullPathName());

    // A track without a source name is "editor".
    EditorTrack unnamed (nullptr);
    EXPECT_EQ (unnamed.getGeneratedBaseName(), "editor");
    // Needs neither a session nor a render, since it only works out the path from the library
    // folder, the base name and the suffixes.
    EXPECT_EQ (unnamed.makeGeneratedFile ({}, true, false), generated.getChildFile ("editor_processed.wav"));
}

TEST_F (TrackRenderTest, WithoutALibraryFolderNothingIsWritten)
{
    loadTrack (addClickLoop ("Clicks.wav"));
    auto mix = makeMix (4.0);
    track.renderInto (*mix);

    // Put in place after the render is complete, so the missing folder is the only reason left for
    // writing nothing. The earlier setting returns when the scope ends.
    svtest::ScopedAppOption noLibrary { SettingsKeys::libraryLocation, juce::String() };
    EXPECT_EQ (track.makeGeneratedFile ({}, false, false), juce::File());
    EXPECT_EQ (track.getOrWriteToSpecifiedFolder ({}, true, false, {}, false), juce::File());
    EXPECT_EQ (track.getOrWriteEditFile(), juce::File());
}
} // namespace

// Audio regions: what they mix (gains of fades and ramps, volume, mono into every channel, the
// slice of the source), the clamps of their settings, how they ask for audio (coalesced, only
// when the held audio no longer fits, never again after a failure), the generated files, and
// one region fed by the real loader from a library file.

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <editor/audio_region.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/region_sequence.h>
#include <editor_views/editor_region_component.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using svtest::pumpMessagesUntil;

// The sources, the regions and the destination buffers are all made at this rate, so sample
// positions in the tests compare directly without resampling.
constexpr double testRate = 48000.0;
constexpr double testTempo = 120.0; // one beat is 24000 samples
// Must agree with the two values above: 48000 * 60 / 120 = 24000. It is written out, not derived,
// so a change of the rate or tempo has to be made here too.
constexpr int samplesPerBeat = 24000;

/** A stand-in for the session: records what the regions ask and answers nothing by itself. */
class RecordingRegionSession : public AudioRegionSession
{
public:
    // A copy of the arguments of one request. The client stays a plain pointer that is valid only
    // while its region lives, so once that region is gone it may be compared but not called.
    struct Request
    {
        EditorAudioLoader::Client* client;
        juce::Uuid uuid;
        AudioProcessingSpec spec;
        EditorAudioRange range;
    };

    // A real undo manager, so that a test can undo a region's edit and watch how the region reacts
    // to its tree being written back.
    juce::UndoManager* getUndoManager() override { return &undoManager; }

    // Only the fixture's item is known; another uuid gets a default record. The name is read at
    // each call, so a test can change itemName while a region lives.
    CloudItemLite getItem (const juce::Uuid& uuid) override
    {
        CloudItemLite record;

        if (uuid == itemUuid)
        {
            record.uuid = uuid;
            record.name = itemName;
        }

        return record;
    }

    // The test decides this. A region accepts preview audio only while the answer is false, see
    // AnswersEndTheWaitAndOnlyAFittingSuccessIsKept.
    bool hasLocalAudio (const juce::Uuid&) override { return localFileNowThere; }

    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item, const AudioProcessingSpec& spec,
                       EditorAudioRange range) override
    {
        // Recorded before the answer below, because that answer can make the region ask again from
        // inside this call. The vector is complete by then, and nested requests are counted in the
        // order they were made.
        requests.push_back ({ client, item.uuid, spec, range });

        if (answerAtOnce)
            answerAtOnce (*client);
    }

    void flush (const juce::Uuid& uuid) override { flushed.push_back (uuid); }
    void removeClient (EditorAudioLoader::Client* client) override { removed.push_back (client); }

    juce::UndoManager undoManager;
    juce::Uuid itemUuid;
    juce::String itemName { "Kick.wav" };
    bool localFileNowThere = false;
    std::vector<Request> requests;
    std::vector<juce::Uuid> flushed;
    std::vector<EditorAudioLoader::Client*> removed;
    // Empty by default, which leaves a request open until the test answers it. When set, it runs
    // inside requestAudio and so can call back into a region that is still being constructed.
    std::function<void (EditorAudioLoader::Client&)> answerAtOnce;
};

/** Source sample i of the test audio: a slow rise, so that a mixed sample tells where it came from. */
float sourceValueAt (int index)
{
    // Starts at 0.25 and rises by 0.5 / 16 = 0.03125 per beat, so sample 24000 is 0.28125. It does
    // not reach zero at the positions used, so silence in a mix can only come from a gain or a
    // cut. It is a formula and not a buffer, so a slightly negative index is harmless.
    return 0.25f + 0.5f * (float) index / (float) (16 * samplesPerBeat);
}

// Pitch and tempo are only written into the spec, which a region compares with the one it wants;
// the samples are not altered by them. The number of samples comes from samplesPerBeat whatever
// the tempo: 4 beats are 96000 samples, or 2 seconds, even with a tempo of 0.
EditorAudio::Ptr makeSourceAudio (int numChannels, double beats, AudioSourceKind kind = AudioSourceKind::localFile,
                                  double pitch = 0.0, double tempo = testTempo)
{
    AudioProcessingSpec spec;
    spec.timebase = { testRate, tempo };
    spec.pitchshift = pitch;
    auto audio = EditorAudio::create (numChannels, (int) (beats * samplesPerBeat), spec, kind);

    // The second channel is the first one negated, so the sign of a mixed sample tells which
    // source channel it came from.
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < audio->getNumSamples(); ++i)
            audio->getSamplesForWriting().setSample (channel, i, sourceValueAt (i) * (channel == 0 ? 1.0f : -1.0f));

    return audio;
}

EditorAudio::Ptr makeDestination (int numChannels, double beats)
{
    // Tests that do not clear this buffer themselves count on create to return silence, since
    // rendering adds to what is already there.
    AudioProcessingSpec spec;
    spec.timebase = { testRate, testTempo };
    return EditorAudio::create (numChannels, (int) (beats * samplesPerBeat), spec, AudioSourceKind::localFile);
}

// GoogleTest builds a new fixture for each test, so the item's uuid is new and the session's
// records are empty at the start. Regions are locals of the test bodies and are destroyed before
// the session, which they still call through removeClient.
struct RegionFixture : public ::testing::Test
{
    RegionFixture() { session.itemUuid = item; }

    /** A region of the item at the given place, with its defaults. */
    std::unique_ptr<AudioRegion> makeRegion (double position, double length, double offset = 0.0)
    {
        // The tree is complete before the region sees it, and the null undo manager keeps these
        // writes out of the undo history. Since a length is set, the region does not take one from
        // its source. Construction asks for audio at once, so each call adds a request to the
        // session.
        juce::ValueTree tree (RegionIds::region);
        tree.setProperty (RegionIds::playbackPosition, position, nullptr);
        tree.setProperty (RegionIds::length, length, nullptr);
        tree.setProperty (AudioRegionIds::startOffset, offset, nullptr);
        tree.setProperty (AudioRegionIds::sourceUuid, item.toDashedString(), nullptr);
        return std::make_unique<AudioRegion> (tree, &session, SessionTimebase { testRate, testTempo });
    }

    /** Answers the region's last request with audio that fits it: processed = source, spanning the
        whole source from 0.
    */
    void answer (AudioRegion& region, EditorAudio::Ptr audio, int code = 0)
    {
        // The requested range is echoed from the newest request of the session, whoever made it,
        // so with several regions alive the one answered should be the one that asked last. Null
        // audio, used for failures, gives the span 0 to 0.
        const auto beats = audio != nullptr ? audio->getLengthInBeats() : 0.0;
        const auto range = session.requests.empty() ? EditorAudioRange {} : session.requests.back().range;
        region.audioAvailable ({}, code, item, audio, audio, { 0.0, beats }, range);
    }

    juce::Uuid item;
    RecordingRegionSession session;
};

//==============================================================================
TEST_F (RegionFixture, GainTableOfFadesRampsAndVolume)
{
    struct Case
    {
        const char* name;
        double offset, length, fadeIn, fadeOut, volume;
        double sourceBeats;                                     // how much source there is
        std::vector<std::pair<int, double>> gainsAtRegionSamples; // region-relative sample → gain
    };

    // 48000 * 0.010 = 480 samples.
    constexpr int ramp = 480; // 10 ms at 48 kHz
    // The end of the region in samples relative to its start. It serves the whole table because
    // each case is 2 beats long.
    constexpr int w = 2 * samplesPerBeat;

    // The end ramp appears only if offset + length is less than the source: 0 + 2 of 4 beats ramps
    // down, 1 + 2 of 3 does not. Ramps are linear, so 240 of 480 samples gives 0.5. Fades are
    // squared, so halfway gives 0.5 * 0.5 = 0.25, and with volume 0.5 that becomes 0.125. The
    // start ramp lies before the region and the end ramp inside it.
    const Case cases[] = {
        { "no offset: no start ramp; source ends with the region: no end ramp",
          0.0, 2.0, 0.0, 0.0, 1.0, 2.0,
          { { -1, 0.0 }, { 0, 1.0 }, { w / 2, 1.0 }, { w - 1, 1.0 }, { w, 0.0 } } },
        { "an offset starts 10 ms early with a linear ramp from silence",
          1.0, 2.0, 0.0, 0.0, 1.0, 3.0,
          { { -ramp - 1, 0.0 }, { -ramp, 0.0 }, { -ramp / 2, 0.5 }, { -1, (ramp - 1.0) / ramp }, { 0, 1.0 } } },
        { "a fade-in replaces the start ramp and is quadratic",
          1.0, 2.0, 1.0, 0.0, 1.0, 3.0,
          { { -1, 0.0 }, { 0, 0.0 }, { samplesPerBeat / 2, 0.25 }, { samplesPerBeat, 1.0 } } },
        { "source left after the end: linear ramp down over the last 10 ms",
          0.0, 2.0, 0.0, 0.0, 1.0, 4.0,
          { { w - ramp - 1, 1.0 }, { w - ramp / 2, 0.5 }, { w - 1, 1.0 / ramp }, { w, 0.0 } } },
        { "a fade-out replaces the end ramp and is quadratic",
          0.0, 2.0, 0.0, 0.5, 1.0, 4.0,
          { { w - samplesPerBeat / 2 - 1, 1.0 }, { w - samplesPerBeat / 4, 0.25 }, { w, 0.0 } } },
        { "volume scales everything, fades included",
          0.0, 2.0, 1.0, 0.0, 0.5, 2.0,
          { { samplesPerBeat / 2, 0.125 }, { samplesPerBeat + 10, 0.5 } } },
        { "silent at volume 0", 0.0, 2.0, 0.0, 0.0, 0.0, 2.0, { { 10, 0.0 }, { w - 10, 0.0 } } },
    };

    // The beat in front leaves room to look at the start ramp: region sample -481 is buffer sample
    // 23519.
    constexpr int regionStart = samplesPerBeat; // the region sits at beat 1

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = makeRegion (1.0, c.length, c.offset);
        // Fades and volume are applied when mixing and are no part of the requested processing, so
        // the answer to the request made at construction still fits after these calls.
        region->setFadeIn (c.fadeIn);
        region->setFadeOut (c.fadeOut);
        region->setVolume (c.volume);
        answer (*region, makeSourceAudio (1, c.sourceBeats));
        ASSERT_TRUE (region->isAudioReady());

        auto destination = makeDestination (2, 5.0);
        region->renderInto (*destination);
        const auto& mixed = destination->getSamples();
        const auto offsetSamples = (int) (c.offset * samplesPerBeat);

        for (const auto& [s, gain] : c.gainsAtRegionSamples)
        {
            SCOPED_TRACE (testing::Message() << "region sample " << s);
            // Without an offset, region sample -1 reads the formula at -1; the gain there is 0, so
            // the expected value is silence all the same.
            const auto expected = gain * sourceValueAt (offsetSamples + s);

            for (int channel = 0; channel < 2; ++channel) // the mono source feeds both channels
                EXPECT_NEAR (mixed.getSample (channel, regionStart + s), expected, 1.0e-5) << "channel " << channel;
        }
    }
}

TEST_F (RegionFixture, MixingAddsClipsToTheBufferAndSkipsMutedRegions)
{
    struct Case
    {
        const char* name;
        double position;
        int sourceChannels, destinationChannels;
        bool muted;
    };

    // The buffer is 5 beats long and the region 2. At position -1 buffer sample 0 plays source
    // sample 24000, and at position 4 only the first of the two beats is heard.
    const Case cases[] = {
        { "stereo source into stereo keeps its channels", 1.0, 2, 2, false },
        { "stereo source into mono takes the first channel", 1.0, 2, 1, false },
        { "a region before the buffer's start is cut", -1.0, 1, 2, false },
        { "a region past the buffer's end is cut", 4.0, 1, 2, false },
        { "muted", 1.0, 1, 2, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = makeRegion (c.position, 2.0);
        region->setMuted (c.muted);
        answer (*region, makeSourceAudio (c.sourceChannels, 2.0));

        auto destination = makeDestination (c.destinationChannels, 5.0);
        // The buffer starts silent except for one known sample per channel, which must survive the
        // mix. In the case at position -1 it overlaps the region, so the result there is 0.125 +
        // 0.28125 = 0.40625; overwriting instead of adding would lose the 0.125.
        destination->getSamplesForWriting().clear();
        for (int channel = 0; channel < c.destinationChannels; ++channel)
            destination->getSamplesForWriting().setSample (channel, 0, 0.125f); // something to add to

        region->renderInto (*destination);
        const auto& mixed = destination->getSamples();

        for (int channel = 0; channel < c.destinationChannels; ++channel)
        {
            // A mono source reaches the second channel unchanged. A stereo source brings its own
            // negated second channel.
            const float sign = (channel == 0 || c.sourceChannels == 1) ? 1.0f : -1.0f;

            // 997 does not divide a beat, so the checked samples fall at different places in each
            // beat while only about 120 of the 120000 are compared.
            for (int i = 0; i < mixed.getNumSamples(); i += 997)
            {
                // The buffer position turned into a region sample. It is negative before the
                // region starts, and for a region at beat -1 it is i + 24000. With no offset it is
                // the source sample as well.
                const auto s = i - (int) std::lround (c.position * samplesPerBeat);
                const auto inside = ! c.muted && s >= 0 && s < 2 * samplesPerBeat;
                const auto expected = (inside ? sign * sourceValueAt (s) : 0.0f) + (i == 0 ? 0.125f : 0.0f);
                ASSERT_NEAR (mixed.getSample (channel, i), expected, 1.0e-5) << "channel " << channel << ", sample " << i;
            }
        }
    }
}

//==============================================================================
TEST_F (RegionFixture, SettingsAreClampedAsStored)
{
    // One region serves all the checks below; each setter overwrites the value before it, so the
    // order of the cases does not matter.
    auto region = makeRegion (0.0, 4.0);

    struct PitchCase
    {
        double asked, stored;
    };

    // Pitch is limited to 24 either way. The exact comparison works because the limits and 7.5 are
    // exact in binary.
    for (const auto& c : { PitchCase { 30.0, 24.0 }, { -30.0, -24.0 }, { 7.5, 7.5 } })
    {
        region->setPitch (c.asked);
        EXPECT_EQ (region->getPitch(), c.stored) << c.asked;
    }

    struct DecibelCase
    {
        double asked, gain, readBack;
    };

    // The gain is 10^(dB / 20), so -6 dB is about 0.501 and the upper limit of 24 dB about 15.85.
    // From -60 dB down the gain is a true 0; a gain of 0 has no finite decibel value, so it reads
    // back as the floor, -60.
    const DecibelCase decibelCases[] = {
        { -80.0, 0.0, -60.0 }, { -60.0, 0.0, -60.0 }, { 0.0, 1.0, 0.0 },
        { -6.0, std::pow (10.0, -6.0 / 20.0), -6.0 }, { 40.0, std::pow (10.0, 24.0 / 20.0), 24.0 },
    };

    for (const auto& c : decibelCases)
    {
        region->setVolumeDecibels (c.asked);
        EXPECT_NEAR (region->getVolume(), c.gain, 1.0e-12) << c.asked;
        EXPECT_NEAR (region->getVolumeDecibels(), c.readBack, 1.0e-9) << c.asked;
    }

    // The linear setter has the same ceiling: a gain of 1000 would be 60 dB and is stored as 24
    // dB.
    region->setVolume (1000.0);
    EXPECT_EQ (region->getVolumeDecibels(), 24.0);
}

TEST_F (RegionFixture, EditsKeepFadesInsideTheRegionAndTheAudioUnderTheEnd)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioRegion&)> edit;
        // Expected state after the edit, in beats. Shrinking 4 to 2 leaves no room for fades of 2
        // + 2, so both become 1. When the start moves, position and offset move by the same
        // amount: trimming 3 beats takes position 2 to 5 and offset 1 to 4, so the remaining audio
        // stays where it was. The fade-out of 2 is then cut to the 1 beat left.
        double position, length, offset, fadeIn, fadeOut;
    };

    // Each starts from a region at beat 2, 4 beats long, offset 1, fades 2 and 2.
    const Case cases[] = {
        { "shrinking scales the fades to fit", [] (AudioRegion& r) { r.resize (2.0, false); }, 2, 2, 1, 1, 1 },
        { "shrinking from the start keeps the end over the same audio",
          [] (AudioRegion& r) { r.resize (2.0, true); }, 4, 2, 3, 1, 1 },
        { "growing keeps the fades", [] (AudioRegion& r) { r.resize (6.0, false); }, 2, 6, 1, 2, 2 },
        { "trimming the end drops the fade-out", [] (AudioRegion& r) { r.trimEnd (1.0); }, 2, 3, 1, 2, 0 },
        { "trimming the start drops the fade-in and moves the offset",
          [] (AudioRegion& r) { r.trimStart (1.0); }, 3, 3, 2, 0, 2 },
        { "trimming the start far cuts the fade-out to the length",
          [] (AudioRegion& r) { r.trimStart (3.0); }, 5, 1, 4, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = makeRegion (2.0, 4.0, 1.0);
        // Two fades of 2 beats fill the 4 beats exactly, so a shorter region has to give up some
        // of them.
        region->setFadeIn (2.0);
        region->setFadeOut (2.0);
        c.edit (*region);

        // The comparisons are exact because the inputs and results are whole beats, which doubles
        // hold without rounding.
        EXPECT_EQ (region->getPosition(), c.position);
        EXPECT_EQ (region->getLength(), c.length);
        EXPECT_EQ (region->getStartOffset (true), c.offset);
        EXPECT_EQ (region->getFadeIn(), c.fadeIn);
        EXPECT_EQ (region->getFadeOut(), c.fadeOut);
    }
}

//==============================================================================
TEST_F (RegionFixture, ChangesWithinTheDelayMakeOneRequestAndOnlyWhenTheAudioNoLongerFits)
{
    // The counts in this test build on each other: one request from construction, a second for the
    // pitch, a third for reversing and a fourth after the undo. An extra request early on would
    // also upset the checks further down.
    auto region = makeRegion (0.0, 2.0);
    ASSERT_EQ (session.requests.size(), 1u); // a new region asks at once
    EXPECT_TRUE (region->isWaitingForAudio());
    answer (*region, makeSourceAudio (1, 4.0));
    ASSERT_TRUE (region->isAudioReady());

    region->setPitch (1.0);
    region->setPitch (2.0);
    // Waiting for the second request alone would not notice a third one close behind it, so the
    // messages still queued are delivered before the exact count is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.requests.size() > 1; }));
    svtest::deliverPendingMessages();
    ASSERT_EQ (session.requests.size(), 2u);
    EXPECT_EQ (session.requests.back().spec.pitchshift, 2.0);
    EXPECT_EQ (session.requests.back().spec.timebase, (SessionTimebase { testRate, testTempo }));
    EXPECT_EQ (session.requests.back().range, (EditorAudioRange { 0.0, 2.0 }));

    // The answer has to carry pitch 2.0 in its spec; with the default 0 the region would find that
    // it does not fit and ask again.
    answer (*region, makeSourceAudio (1, 4.0, AudioSourceKind::localFile, 2.0));
    ASSERT_TRUE (region->isAudioReady());

    // Changes that leave the processing alone, or undo themselves before the delay is up, ask
    // for nothing.
    region->setVolume (0.5);
    // Pitch goes to 3 and back to 2 before the delay ends. The fit is judged when the delay is up,
    // and by then the held audio with pitch 2 matches again. The wait below has to outlast that
    // delay, or a late request would go unnoticed.
    region->setFadeIn (0.25);
    region->setPitch (3.0);
    region->setPitch (2.0);
    region->setMuted (true);
    svtest::pumpMessagesFor (60);
    EXPECT_EQ (session.requests.size(), 2u);

    // Undo writes the tree behind the setters' backs; the region still asks for fitting audio.
    session.undoManager.beginNewTransaction();
    // Reversing is processing, so it needs new audio. That request is answered with an error,
    // which ends the wait, and the transaction is then undone. Undo changes the property in the
    // tree without calling setReversed, so the request that follows shows that the region reacts
    // to the tree itself.
    region->setReversed (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.requests.size() > 2; }));
    EXPECT_TRUE (session.requests.back().spec.reversed);
    answer (*region, nullptr, 5);

    session.undoManager.undo();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.requests.size() > 3; }));
    EXPECT_FALSE (session.requests.back().spec.reversed);
}

// Code 0 is a success, which is still checked for fit; other codes end the wait with nothing kept.
// The audio comes from a function, so each case builds its own.
TEST_F (RegionFixture, AnswersEndTheWaitAndOnlyAFittingSuccessIsKept)
{
    struct Case
    {
        const char* name;
        int code;
        std::function<EditorAudio::Ptr()> audio;
        bool localFileArrived;
        bool asksAgain, flushes;
    };

    // The 4 beats cover the 2 the region needs, so only the pitch or the kind of the audio can
    // make an answer unfit.
    const auto fitting = [] { return makeSourceAudio (1, 4.0); };
    const auto otherPitch = [] { return makeSourceAudio (1, 4.0, AudioSourceKind::localFile, 5.0); };
    const auto preview = [] { return makeSourceAudio (1, 4.0, AudioSourceKind::preview); };

    const Case cases[] = {
        { "a fitting success is kept", 0, fitting, false, false, false },
        { "a success that no longer fits is asked again, without flushing", 0, otherPitch, false, true, false },
        { "a preview is fine while the item's own file is not there", 0, preview, false, false, false },
        { "a preview is stale once the own file is there: flush, ask again", 0, preview, true, true, true },
        { "a file that does not load ends the wait", 2, [] { return EditorAudio::Ptr(); }, false, false, false },
        { "a download error ends the wait", 3, [] { return EditorAudio::Ptr(); }, false, false, false },
        { "any other error ends the wait", 5, [] { return EditorAudio::Ptr(); }, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared before the region is made, so the request of its construction is the first one
        // counted in each case.
        session.requests.clear();
        session.flushed.clear();
        // Set before the region exists, so the answer is judged against the wanted state. With
        // true, a preview no longer fits. It has to be flushed before the region asks again, while
        // audio of the wrong pitch is asked for again without a flush.
        session.localFileNowThere = c.localFileArrived;
        auto region = makeRegion (0.0, 2.0);
        ASSERT_EQ (session.requests.size(), 1u);

        answer (*region, c.audio(), c.code);

        // No messages are pumped before these checks, so the repeated request has to come from
        // inside audioAvailable and not after the delay used for changed settings.
        EXPECT_EQ (session.requests.size(), c.asksAgain ? 2u : 1u);
        EXPECT_EQ (session.flushed.size(), c.flushes ? 1u : 0u);
        EXPECT_EQ (region->isWaitingForAudio(), c.asksAgain);
        EXPECT_EQ (region->isAudioReady(), c.code == 0 && ! c.asksAgain);

        // Nothing more happens on its own after a failure: no retry of a broken file.
        svtest::pumpMessagesFor (40);
        EXPECT_EQ (session.requests.size(), c.asksAgain ? 2u : 1u);
    }
}

TEST_F (RegionFixture, AnswersThatNeverFitAreCutOffInsteadOfAskedForEver)
{
    // Answered from inside each request (as a cache answers), with audio that never fits.
    session.answerAtOnce = [this] (EditorAudioLoader::Client& client)
    {
        // The region wants pitch 0 and gets 11, so each answer is a success that does not fit and
        // leads to another request. The answer calls back into the region from within its request,
        // so without a limit this would recurse until the stack ran out.
        auto audio = makeSourceAudio (1, 4.0, AudioSourceKind::localFile, 11.0);
        client.audioAvailable ({}, 0, item, audio, audio, { 0.0, 4.0 }, { 0.0, 4.0 });
    };

    // The requests and answers take place inside the region's constructor, so by the time
    // makeRegion returns the region has already given up. 11 is an upper bound on the requests and
    // not an expected count.
    auto nested = makeRegion (0.0, 2.0);
    EXPECT_LE (session.requests.size(), 11u);
    EXPECT_FALSE (nested->isWaitingForAudio());

    // The same answers arriving one by one, later.
    session.answerAtOnce = nullptr;
    // The nested region's requests are dropped so that the bound applies to the new region alone.
    session.requests.clear();
    auto later = makeRegion (0.0, 2.0);

    // 30 is only the test's own stop: a region that kept asking would fail the checks below
    // instead of hanging the run.
    for (int i = 0; i < 30 && later->isWaitingForAudio(); ++i)
        answer (*later, makeSourceAudio (1, 4.0, AudioSourceKind::localFile, 11.0));

    EXPECT_FALSE (later->isWaitingForAudio());
    EXPECT_LE (session.requests.size(), 11u);

    // The audio it gave up on is kept: once the settings come to fit it, it plays.
    later->setPitch (11.0);
    EXPECT_TRUE (later->isAudioReady());

    // A later change asks afresh, after the short delay in which it already counts as waiting.
    const auto asked = session.requests.size();
    later->setPitch (3.0);
    EXPECT_TRUE (later->isWaitingForAudio());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.requests.size() > asked; }));
    answer (*later, makeSourceAudio (1, 4.0, AudioSourceKind::localFile, 3.0));
    EXPECT_TRUE (later->isAudioReady());
}

TEST_F (RegionFixture, ReadinessNeedsEveryProcessingSettingAndTheWholeSpan)
{
    // Each case starts from a 2 beat region holding 4 beats of source from beat 0. Readiness is
    // read straight after the change, before the delayed request can go out, so it reflects only
    // the held audio: a length of 3 still fits, a length of 5 does not. The other item is a newly
    // generated uuid.
    struct Case
    {
        const char* name;
        std::function<void (AudioRegion&)> change;
        bool ready;
    };

    const Case cases[] = {
        { "as answered", [] (AudioRegion&) {}, true },
        { "other sample rate", [] (AudioRegion& r) { r.setTimingInfo (44100.0, testTempo); }, false },
        { "other tempo", [] (AudioRegion& r) { r.setTimingInfo (testRate, 100.0); }, false },
        { "other pitch", [] (AudioRegion& r) { r.setPitch (1.0); }, false },
        { "track transposed", [] (AudioRegion& r) { r.setTrackTranspose (-2.0, true); }, false },
        { "reversed", [] (AudioRegion& r) { r.setReversed (true); }, false },
        { "longer, still inside the audio answered", [] (AudioRegion& r) { r.setLength (3.0); }, true },
        { "longer than the audio answered", [] (AudioRegion& r) { r.setLength (5.0); }, false },
        { "shorter", [] (AudioRegion& r) { r.setLength (1.0); }, true },
        { "offset inside the span", [] (AudioRegion& r) { r.setLength (1.0); r.setStartOffset (0.5); }, true },
        { "other item", [] (AudioRegion& r) { r.setSourceUuid (juce::Uuid()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = makeRegion (0.0, 2.0);
        answer (*region, makeSourceAudio (1, 4.0));
        c.change (*region);
        EXPECT_EQ (region->isAudioReady(), c.ready);
    }

    // The required span includes the start ramp in front of the offset: 10 ms at 120 bpm are 0.02
    // beats, so the span starts at 1.0 - 0.02 = 0.98 and ends at offset + length = 3.0.
    auto region = makeRegion (0.0, 2.0, 1.0);
    EXPECT_EQ (region->getRequiredSourceSpan(), (EditorAudioRange { 0.98, 3.0 }));
}

TEST_F (RegionFixture, ANewRegionTakesItsLengthFromTheSource)
{
    struct Case
    {
        // The source's tempo takes precedence: 96000 samples at 120 bpm are 4 beats even in a
        // session at 100 bpm. Without it the session's tempo is used, 2 s * 90 / 60 = 3 beats.
        // With neither, the seconds themselves become the length, 2.
        double sourceTempo, sourceBeatsAtTestRate, regionTempo, expectedLength;
    };

    // 4 beats of samples at 120 bpm are 2 s.
    const Case cases[] = {
        { 120.0, 4.0, 100.0, 4.0 }, // the source's own beats
        { 0.0, 4.0, 90.0, 3.0 },    // 2 s at 90 bpm
        { 0.0, 4.0, 0.0, 2.0 },     // no tempo anywhere: seconds
    };

    for (const auto& c : cases)
    {
        // Built by hand because makeRegion sets a length, and a region takes its length from the
        // source only if it has none.
        juce::ValueTree tree (RegionIds::region);
        tree.setProperty (AudioRegionIds::sourceUuid, item.toDashedString(), nullptr);
        AudioRegion region (tree, &session, { testRate, c.regionTempo });
        EXPECT_TRUE (region.isWaitingForAudio());
        EXPECT_TRUE (region.isValid()) << "length 0 is fine while the audio is on its way";

        auto audio = makeSourceAudio (1, c.sourceBeatsAtTestRate, AudioSourceKind::localFile, 0.0, c.sourceTempo);
        // Only the source audio is passed; the processed audio is null and both ranges are empty.
        // The length therefore has to come from the source.
        region.audioAvailable ({}, 0, item, nullptr, audio, {}, {});
        EXPECT_NEAR (region.getLength(), c.expectedLength, 1.0e-4) << c.sourceTempo << " / " << c.regionTempo;
    }
}

//==============================================================================
TEST_F (RegionFixture, CopiesShareTheAudioAndOnlyLiveOnesAsk)
{
    auto region = makeRegion (1.0, 2.0);
    answer (*region, makeSourceAudio (1, 4.0));
    // The session keeps the requests of both copies, so the checks below count from this point.
    const auto requestsBefore = session.requests.size();

    // A detached copy asks for nothing and has no undo manager, yet it renders, so its audio can
    // only be the one the original holds.
    auto detached = region->clone (true);
    EXPECT_EQ (session.requests.size(), requestsBefore);
    EXPECT_EQ (detached->getUndoManager(), nullptr);

    auto fromCopy = makeDestination (1, 4.0);
    auto fromOriginal = makeDestination (1, 4.0);
    detached->renderInto (*fromCopy);
    region->renderInto (*fromOriginal);
    EXPECT_EQ (fromCopy->getSamples().getSample (0, samplesPerBeat + 100),
               fromOriginal->getSamples().getSample (0, samplesPerBeat + 100));
    // Without this check two silent buffers would pass as equal. Sample 100 of the second beat
    // lies inside the region, which starts at beat 1.
    EXPECT_GT (fromCopy->getSamples().getSample (0, samplesPerBeat + 100), 0.0f);

    auto live = region->clone (false);
    EXPECT_EQ (session.requests.size(), requestsBefore + 1);
    EXPECT_EQ (session.requests.back().client, dynamic_cast<EditorAudioLoader::Client*> (live.get()));

    // The pointer is taken while the region is alive, because a dynamic_cast needs a living
    // object. After the reset it is only compared, to show that the destructor signed this client
    // off at the session.
    auto* liveClient = dynamic_cast<EditorAudioLoader::Client*> (live.get());
    live.reset();
    ASSERT_FALSE (session.removed.empty());
    EXPECT_EQ (session.removed.back(), liveClient);
}

TEST_F (RegionFixture, DrawsItsWaveformDimmedWhenMuted)
{
    const auto brightestWaveformAlpha = [] (AudioRegion& region)
    {
        // The image starts fully transparent and the graphics colour is transparent too, so a
        // visible pixel has to come from a colour that drawRegion sets itself.
        juce::Image image (juce::Image::ARGB, 200, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::transparentBlack);
        AudioRegionComponent::drawRegion (g, region, image.getBounds());

        // Alpha runs from 0 to 255. The maximum is used because a waveform covers only some of the
        // pixels and the empty ones would hide the difference in an average.
        juce::uint8 brightest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getAlpha());

        return brightest;
    };

    auto region = makeRegion (0.0, 2.0);
    // The check for exactly 0 also means that drawRegion paints no background or frame of its own.
    EXPECT_EQ (brightestWaveformAlpha (*region), 0) << "nothing to draw before the audio came";

    answer (*region, makeSourceAudio (1, 4.0));
    const auto audible = brightestWaveformAlpha (*region);
    region->setMuted (true);
    const auto muted = brightestWaveformAlpha (*region);

    // The bounds leave a wide gap, so the exact colours may change as long as muted audio stays
    // visible but clearly dimmer: above 0 and below 60, against more than 200 when audible.
    EXPECT_GT (audible, 200);
    EXPECT_GT (muted, 0);
    EXPECT_LT (muted, 60);
}

TEST_F (RegionFixture, WritingOnTheMessageThreadNeverWaits)
{
    svtest::TempFolder folder;
    auto region = makeRegion (0.0, 2.0);
    ASSERT_TRUE (region->isWaitingForAudio());

    // The answer would arrive on this very thread, so waiting for it could only time out.
    EXPECT_EQ (region->writeGeneratedAudio (folder / "a.wav"), "no valid audio");

    // With the audio there the first write succeeds, which an empty result signals. The second
    // finds the file it just wrote and refuses to replace it.
    answer (*region, makeSourceAudio (1, 4.0));
    EXPECT_EQ (region->writeGeneratedAudio (folder / "a.wav"), juce::String());
    EXPECT_EQ (region->writeGeneratedAudio (folder / "a.wav"), "file already exists");

    auto preview = makeRegion (0.0, 2.0);
    // A preview is good enough to play while the item's own file is missing, but it is not written
    // to a file.
    answer (*preview, makeSourceAudio (1, 4.0, AudioSourceKind::preview));
    EXPECT_EQ (preview->writeGeneratedAudio (folder / "b.wav"), "no valid audio");
}

TEST_F (RegionFixture, WritingOnAnotherThreadWaitsForTheAnswer)
{
    svtest::TempFolder folder;
    auto region = makeRegion (0.0, 2.0);
    // Set while the request is open. It does not change the requested processing, so the answer
    // below still fits, and the written file has to show the fade.
    region->setFadeIn (1.0);
    ASSERT_TRUE (region->isWaitingForAudio());

    // Runs one write on a thread of its own. It holds the region by reference, so the thread has
    // to be stopped before the region goes; the test does that with stopThread.
    struct Writer : public juce::Thread
    {
        Writer (AudioRegion& r, juce::File f) : juce::Thread ("region writer"), region (r), file (std::move (f)) {}
        void run() override
        {
            result = region.writeGeneratedAudio (file);
            // Set last. The atomic store makes the finished result visible to the test thread once
            // that thread reads done as true.
            done = true;
        }

        AudioRegion& region;
        juce::File file;
        // A text that writeGeneratedAudio is not expected to return, so a thread that did not run
        // cannot be taken for a success.
        juce::String result { "not run" };
        std::atomic<bool> done { false };
    };

    Writer writer (*region, folder / "waited.wav");
    // The thread may reach its wait before or after the answer is given; both orders have to end
    // in a written file. The test thread goes on pumping messages instead of blocking.
    writer.startThread();
    answer (*region, makeSourceAudio (1, 4.0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return writer.done.load(); }));
    writer.stopThread (1000);
    EXPECT_EQ (writer.result, juce::String());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder / "waited.wav"));
    ASSERT_NE (reader, nullptr);
    // The file covers the region and not the source: 2 beats are 48000 samples, although 4 beats
    // were answered.
    EXPECT_EQ (reader->lengthInSamples, 2 * samplesPerBeat);
    juce::AudioBuffer<float> written (1, (int) reader->lengthInSamples);
    reader->read (&written, 0, written.getNumSamples(), 0, true, false);
    EXPECT_NEAR (written.getSample (0, 0), 0.0f, 1.0e-6) << "the fade-in starts the file";
    // Halfway through the 1 beat fade the gain is 0.25 and the source 0.265625, which makes about
    // 0.0664. The tolerance is wider than in the mixing tests because the samples went through a
    // file.
    EXPECT_NEAR (written.getSample (0, samplesPerBeat / 2), 0.25f * sourceValueAt (samplesPerBeat / 2), 1.0e-4);

    // A thread asked to stop gives up.
    Writer stopping (*region, folder / "stopped.wav");
    // The region already has its audio, so the thread may finish before it sees the signal; both
    // outcomes are accepted. A new file name is needed, since an existing file would give a
    // different error.
    stopping.startThread();
    stopping.signalThreadShouldExit();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return stopping.done.load(); }));
    stopping.stopThread (1000);
    EXPECT_TRUE (stopping.result == "cancelled" || stopping.result.isEmpty()) << stopping.result;
}

TEST_F (RegionFixture, GeneratedFilesAreNamedAfterTheItemAndReusedWhileNothingChanges)
{
    svtest::TempFolder library;
    // Declared after the folder and therefore destroyed before it, so the setting stops pointing
    // there before the folder goes.
    svtest::ScopedAppOption location (SettingsKeys::libraryLocation, library.get().getFullPathName());
    auto region = makeRegion (0.0, 2.0);
    answer (*region, makeSourceAudio (1, 4.0));

    const auto first = region->getGeneratedAudioFile();
    // The item's extension is dropped before the suffix is added: "Kick.wav" becomes
    // "Kick_region_.wav".
    EXPECT_EQ (first, (library / "_generated_").getChildFile ("Kick_region_.wav").getFullPathName());
    EXPECT_TRUE (region->hasGeneratedFile());

    const auto writtenAt = juce::File (first).getLastModificationTime();
    // Moved back by an hour so that a rewrite would show clearly even on a file system with coarse
    // time stamps; two writes in quick succession could otherwise carry the same time.
    juce::File (first).setLastModificationTime (writtenAt - juce::RelativeTime::hours (1));
    EXPECT_EQ (region->getGeneratedAudioFile(), first);
    EXPECT_EQ (juce::File (first).getLastModificationTime(), writtenAt - juce::RelativeTime::hours (1))
        << "returned without writing";

    // Volume is part of what the file contains, so the written file no longer matches. The earlier
    // file stays, its name is taken, and the new one gets "(2)".
    region->setVolume (0.5);
    EXPECT_FALSE (region->hasGeneratedFile());
    EXPECT_EQ (region->getGeneratedAudioFile(),
               (library / "_generated_").getChildFile ("Kick_region_(2).wav").getFullPathName());

    // Without an item name the file name starts with "editor". The volume has to change as well,
    // otherwise the file written for 0.5 would still match and its path would be returned.
    session.itemName = {};
    region->setVolume (0.25);
    EXPECT_TRUE (region->getGeneratedAudioFile().endsWith ("editor_region_.wav"));
}

TEST (AudioRegionNames, LegalFileNames)
{
    // Illegal characters are removed and not replaced, while "#" stays. Names are limited to 128
    // characters: with ".wav" that is 124 + 4, so the extension survives. The 13 characters of
    // ".waveformfile" are too long to count as an extension, so that name is simply cut. A name of
    // exactly 128 is left alone.
    const std::pair<juce::String, juce::String> cases[] = {
        { "Kick.wav", "Kick.wav" },
        { "a\"b@c,d;e:f<g>h*i^j|k?l\\m/n#o", "abcdefghijklmn#o" },
        { juce::String::repeatedString ("x", 140) + ".wav", juce::String::repeatedString ("x", 124) + ".wav" },
        { juce::String::repeatedString ("x", 140) + ".waveformfile", juce::String::repeatedString ("x", 128) },
        { juce::String::repeatedString ("y", 128), juce::String::repeatedString ("y", 128) },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (AudioRegion::makeLegalFileName (text), expected) << text;
}

//==============================================================================
/** The session half that a real loader needs: its requests go to the loader. */
class LoaderRegionSession : public AudioRegionSession
{
public:
    // The loader is held by reference and has to outlive the session; the record is the session's
    // own copy.
    explicit LoaderRegionSession (EditorAudioLoader& l, CloudItemLite item) : loader (l), record (std::move (item)) {}

    juce::UndoManager* getUndoManager() override { return nullptr; }
    // Knows one item at a time. To move a region to another item, a test has to replace record
    // first, or the region gets a default record.
    CloudItemLite getItem (const juce::Uuid& uuid) override { return uuid == record.uuid ? record : CloudItemLite(); }
    // With the item's own file reported as present, preview audio would not count as fitting, so a
    // region that gets ready here has loaded the file.
    bool hasLocalAudio (const juce::Uuid&) override { return true; }

    void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item, const AudioProcessingSpec& spec,
                       EditorAudioRange range) override
    {
        ++requests;
        loader.requestAudio (client, item, spec, range);
    }

    void flush (const juce::Uuid& uuid) override { loader.flush (uuid); }
    // Passed on so that a region being destroyed is taken out of the loader, which was given its
    // pointer.
    void removeClient (EditorAudioLoader::Client* client) override { loader.removeClient (client); }

    EditorAudioLoader& loader;
    CloudItemLite record;
    int requests = 0;
};

class AudioRegionWithLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a
        // database that did not open. The pack row comes first because addItem files its items
        // under it.
        ASSERT_TRUE (database.isReady());
        ASSERT_TRUE (svtest::insertLibraryRow (database.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced));
    }

    // Adds the database row and creates the folder for the file, but not the file itself; the test
    // writes that, valid or broken. It checks with EXPECT because GoogleTest's ASSERT macros need
    // a function that returns void.
    CloudItemLite addItem (const juce::String& name, double bpm)
    {
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        record.bpm = bpm;
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), record.uuid, pack, name, false, synced, bpm));
        EXPECT_TRUE (resolveItemFile (record.uuid, services).getParentDirectory().createDirectory());
        return record;
    }

    static constexpr juce::uint64 synced = CloudItemFlags::mask (CloudItemFlags::SYNCED);

    // The order of these members matters: the library location is set before the members below it
    // are built, the database takes the notifier, the services point at the database and the
    // loader uses the services. Destruction runs the other way, so each one goes before what it
    // depends on.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location { SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName() };
    CloudItemNotifier notifier;
    LocalSampleDatabase database { juce::File(), juce::File(), nullptr, true, nullptr, &notifier };
    AppServices services { nullptr, &database, nullptr, nullptr, nullptr };
    EditorAudioLoader loader { services };
    const juce::Uuid pack;
};

TEST_F (AudioRegionWithLoaderTest, PlaysTheSliceOfALibraryFileAndGivesUpOnABrokenOne)
{
    // Four beats at 120 bpm, 48 kHz mono, rising from 0.25.
    const auto item = addItem ("Rise.wav", testTempo);
    {
        // The audio lives only in this block and is handed to nobody, so what the region plays
        // later has to come from the file.
        auto audio = makeSourceAudio (1, 4.0);
        ASSERT_TRUE (audio->writeToWavFile (resolveItemFile (item.uuid, services), true).wasOk());
    }

    // Declared before the region and so destroyed after it, because the region's destructor still
    // calls removeClient on it.
    LoaderRegionSession session (loader, item);
    juce::ValueTree tree (RegionIds::region);
    tree.setProperty (RegionIds::playbackPosition, 0.0, nullptr);
    tree.setProperty (RegionIds::length, 2.0, nullptr);
    tree.setProperty (AudioRegionIds::startOffset, 1.0, nullptr);
    tree.setProperty (AudioRegionIds::sourceUuid, item.uuid.toDashedString(), nullptr);
    AudioRegion region (tree, &session, { testRate, testTempo });

    // The real loader answers through the message thread, so messages have to be pumped until the
    // audio is there.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return region.isAudioReady(); }));
    EXPECT_EQ (region.getSourceKind(), (int) AudioSourceKind::localFile);
    EXPECT_EQ (region.getClientName(), "AudioRegion_Rise.wav");

    auto destination = makeDestination (2, 4.0);
    region.renderInto (*destination);
    const auto& mixed = destination->getSamples();

    // The region starts 1 beat into the source, so buffer sample s plays source sample 24000 + s.
    // The last position is 1000 samples before the end and so clear of the 480 samples of the end
    // ramp. At sample 100 the gain is already full, since the start ramp lies before the region.
    for (const auto s : { 100, samplesPerBeat, 2 * samplesPerBeat - 1000 })
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (mixed.getSample (channel, s), sourceValueAt (samplesPerBeat + s), 2.0e-4) << s;

    // A file that does not load: one answer, then silence, not a loop of reloads.
    const auto broken = addItem ("Broken.wav", testTempo);
    ASSERT_TRUE (resolveItemFile (broken.uuid, services).replaceWithText ("not audio at all"));
    // Has to come before setSourceUuid: the region looks the item up through the session, which by
    // then must know the broken one.
    session.record = broken;
    const auto requestsBefore = session.requests;
    region.setSourceUuid (broken.uuid);

    // A region counts as waiting during its short delay as well, so this does not end before the
    // request has gone out. The extra time pumped afterwards gives an unwanted retry the chance to
    // show up in the count.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! region.isWaitingForAudio() && ! loader.isBusy(); }));
    svtest::pumpMessagesFor (60);
    EXPECT_EQ (session.requests, requestsBefore + 1);
    EXPECT_FALSE (region.isAudioReady());
    EXPECT_FALSE (loader.isBusy());
}
} // namespace

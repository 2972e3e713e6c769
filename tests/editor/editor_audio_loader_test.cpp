// The editor audio loader: ranges cut from the library's own files (with and without a tempo),
// requests that join a wider entry, files that fail to load (kept for 5 s on an injected clock,
// never reloaded in a loop, never deleted when they are the user's), the 900 s limit, a
// processing failure that spares the item's other formats, flushing while a job runs, clients
// withdrawn before their answer is delivered, downloads shared between entries, and previews
// fetched from the stand-in web service; a pipe, a socket or a device under a user's item fails
// without anything waiting on it.

#include <api/api_test_helpers.h>
#include <api/fake_generic_api.h>
#include <common/sv_message_pump.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_special_files.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/editor_audio.h>
#include <editor/editor_audio_loader.h>
#include <editor/growing_audio.h>
#include <sync/sv_preview_agent.h>
#include <sync/sv_preview_link_cache.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <rex/sv_rex_fixture.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using svtest::pumpMessagesUntil;

//==============================================================================
/** Records every answer, in order; an optional action runs after each. */
class LoaderRecordingClient : public EditorAudioLoader::Client
{
public:
    // The shared pointers keep the audio alive after the loader has dropped it. Tests compare
    // these pointers to tell shared audio from audio made anew, which works because an object
    // still held here cannot have its address reused.
    struct Answer
    {
        juce::String message;
        // 0 comes with audio. The failures expected below are 2 for a file that does not load, 3
        // for a download error, 4 for an item without a preview yet, and 5 for failed processing
        // or a refused download.
        int errorCode;
        juce::Uuid uuid;
        EditorAudio::Ptr processed, raw;
        EditorAudioRange audioRange, entryRange;
    };

    juce::String getClientName() override { return "LoaderRecordingClient"; }

    void audioAvailable (const juce::String& message, int errorCode, const juce::Uuid& itemUuid,
                         std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                         EditorAudioRange audioRange, EditorAudioRange entryRange) override
    {
        // Stored before the action runs, so that an action reading answers.size() already counts
        // the answer it reacts to.
        answers.push_back ({message, errorCode, itemUuid, processed, raw, audioRange, entryRange});

        if (onAnswer)
            onAnswer();
    }

    void audioInProgress (const juce::Uuid& itemUuid, std::shared_ptr<const GrowingAudio> audio) override
    {
        // The number of answers so far is noted so that a test can prove the order: 0 means the
        // growing audio was announced before the first answer.
        growing.push_back ({itemUuid, audio, answers.size()});
    }

    // Needs at least one answer, as back() on an empty vector is undefined. Tests assert the count
    // or loaderAnswered() first.
    const Answer& last() const { return answers.back(); }

    struct Growing
    {
        juce::Uuid uuid;
        std::shared_ptr<const GrowingAudio> audio;
        size_t answersBefore = 0;
    };

    std::vector<Answer> answers;
    std::vector<Growing> growing;
    std::function<void()> onAnswer;
};

::testing::AssertionResult loaderAnswered (const LoaderRecordingClient& client, size_t count = 1)
{
    // Succeeds with more answers than asked for, so a test that must rule out a surplus answer
    // settles the loader and then checks the exact count.
    if (pumpMessagesUntil ([&client, count] { return client.answers.size() >= count; }))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "no answer came";
}

/** Runs jobs and what they post until nothing is left to do. */
::testing::AssertionResult loaderSettled (const EditorAudioLoader& loader)
{
    // Delivering messages can start new work, for instance when a client asks again from its
    // answer, so the loader is looked at once more after each delivery. The limit of 100 rounds
    // turns an endless reload into a failed test instead of a hang.
    for (int round = 0; round < 100; ++round)
    {
        if (!pumpMessagesUntil ([&loader] { return !loader.isBusy(); }))
            return ::testing::AssertionFailure() << "the loader stayed busy";

        svtest::deliverPendingMessages();

        if (!loader.isBusy())
            return ::testing::AssertionSuccess();
    }

    return ::testing::AssertionFailure() << "the loader never settled";
}

// Rate and tempo are those of the session, not of the item. An item of 120 bpm asked for at 100
// bpm therefore has to be stretched.
AudioProcessingSpec loaderSpecAt (double sampleRate, double tempo, bool reversed = false)
{
    AudioProcessingSpec spec;
    spec.timebase = {sampleRate, tempo};
    spec.reversed = reversed;
    return spec;
}

/** A rising ramp from 0.1 to 0.9 over the file, so that the first sample of a cut tells where
    it was cut.
*/
float loaderRampAt (int frame, int numFrames)
{
    // For example, frame 22050 of 88200 is 0.1 + 0.8 × 0.25 = 0.3. The ramp does not start at 0,
    // so even its first frame differs from silence.
    return 0.1f + 0.8f * (float)frame / (float)numFrames;
}

bool writeLoaderRampWav (const juce::File& file, double sampleRate, int numFrames, int numChannels = 1)
{
    // createOutputStream() continues at the end of an existing file, so an old one has to go first
    // or the new header would land behind its content.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int)numChannels, 16, {}, 0));

    if (writer == nullptr)
        return false;

    // A writer that was created deletes its stream. Releasing before the null check above would
    // leak the stream on failure, and not releasing at all would delete it twice.
    stream.release(); // the writer owns it now
    constexpr int blockSize = 65536;
    juce::AudioBuffer<float> block (numChannels, blockSize);

    // Writes in blocks to keep memory small: 88200 frames go out as 65536 and then 22664. The ramp
    // is computed from start + i, so it runs on without a step across the block border.
    for (int start = 0; start < numFrames; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, numFrames - start);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < count; ++i)
                block.setSample (channel, i, loaderRampAt (start + i, numFrames));

        if (!writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }

    // Leaving the function destroys the writer, which completes the header with the final length.
    // A caller may read the file as soon as this returns.
    return true;
}

/** A WAV header of 8-bit mono frames whose data chunk claims the given size, with only a few
    bytes behind it.
*/
juce::MemoryBlock loaderWavHeaderClaiming (juce::uint32 dataBytes)
{
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data chunk's header and the data, hence 36 + dataBytes. writeInt() and writeShort() write
    // little-endian, as WAV needs.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int)(36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);  // PCM
    out.writeShort (1);  // mono
    out.writeInt (8000); // frames per second
    out.writeInt (8000); // bytes per second
    out.writeShort (1);  // bytes per frame
    out.writeShort (8);  // bits
    out.write ("data", 4);
    out.writeInt ((int)dataBytes);
    // 0x80 is the middle of unsigned 8-bit audio, so these are 64 frames of silence. Their number
    // does not follow the claim: a claim of 0 still has them behind it.
    out.writeRepeatedByte (0x80, 64);
    return out.getMemoryBlock();
}

/** A short FLAC whose stream information claims 2^32 - 1 frames. A WAV's claim is cut to what its
    size can hold, a FLAC's is not: silence compresses to almost nothing. */
juce::MemoryBlock loaderFlacClaimingDays()
{
    juce::MemoryBlock data;
    {
        // The inner scope ends the writer, which finishes the stream, before the bytes are
        // patched. Patching earlier would change data that the encoder may still rewrite.
        juce::AudioBuffer<float> audio (1, 4410);
        audio.clear();
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (data, false), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    auto* bytes = static_cast<unsigned char*> (data.getData());
    // The frame count takes up 36 bits: the low half of this byte and the four bytes after it.
    // Or-ing with 0x0f sets that half and keeps the upper half, which belongs to the bit depth.
    bytes[21] |= 0x0f; // after "fLaC", the block header and 13 bytes of stream information
    std::memset (bytes + 22, 0xff, 4);
    return data;
}

//==============================================================================
/** Library items whose own files lie in a temporary library folder. */
class EditorAudioLoaderLocalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library.isReady());
        ASSERT_TRUE (
            svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced));
        analytics = std::make_unique<SvAnalyticsManager> (analyticsFolder.get(), "Sonivault");
    }

    void TearDown() override
    {
        // The loader goes while the library and services it works with still exist. Whatever its
        // jobs have posted is delivered next, so that no message is left over for the following
        // test.
        loader.reset();
        svtest::deliverPendingMessages();
    }

    /** A library item of the pack; its file is where resolveItemFile() puts it. */
    CloudItemLite addItem (const juce::String& name, double bpm, juce::uint64 flags = synced)
    {
        // The record passed to the loader and the library row share uuid, name and tempo, so that
        // the loader finds the file through the library. Only the folder is created here: a test
        // writes the file itself, or leaves something else in its place.
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        record.bpm = bpm;
        record.hash = "00112233445566778899aabbccddeeff";
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), record.uuid, pack, name, false, flags, bpm));
        EXPECT_TRUE (fileOf (record).getParentDirectory().createDirectory());
        return record;
    }

    juce::File fileOf (const CloudItemLite& record) { return resolveItemFile (record.uuid, services); }

    /** A library item with a ramp of the given length at 44100 Hz. */
    CloudItemLite addRampItem (const juce::String& name, double bpm, int numFrames)
    {
        auto record = addItem (name, bpm);
        EXPECT_TRUE (writeLoaderRampWav (fileOf (record), 44100.0, numFrames));
        return record;
    }

    // The loader asks for the time through the callback, so a test ages a kept failure by setting
    // clockMs instead of waiting. The callback holds this fixture, which therefore has to outlive
    // the loader.
    std::unique_ptr<EditorAudioLoader> makeLoader()
    {
        return std::make_unique<EditorAudioLoader> (services, [this] { return clockMs.load(); });
    }

    juce::StringArray events() { return svapitest::usageEvents (analyticsFolder); }

    static constexpr juce::uint64 synced = CloudItemFlags::mask (CloudItemFlags::SYNCED);
    static constexpr juce::uint64 userContent = CloudItemFlags::mask (CloudItemFlags::USER_CONTENT);

    // The order of these members matters. The library folder exists before the option that points
    // to it, the option before the library that is opened, and the services before the loader;
    // destruction runs the other way round.
    svtest::TempFolder analyticsFolder, libraryFolder;
    std::unique_ptr<SvAnalyticsManager> analytics;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    PreviewDownloadLinkCache linkCache{api};
    PreviewDownloadAgent agent{api, linkCache};
    AppServices services{nullptr, &library, &agent, nullptr, nullptr};
    std::atomic<juce::int64> clockMs{1700000000000};
    // Built by makeLoader(), which uses services and clockMs, so it has to be declared after both.
    std::unique_ptr<EditorAudioLoader> loader = makeLoader();

    // A default juce::Uuid is random, so this needs no value; SetUp() inserts the row that goes
    // with it.
    const juce::Uuid pack;
};
} // namespace

//==============================================================================
TEST_F (EditorAudioLoaderLocalTest, RangesAreCutInBeatsOrSecondsAndClippedToTheSource)
{
    constexpr int frames = 88200; // 2 s: 4 beats at 120 bpm

    // One beat is 22050 frames. The range 3.5 to 10 is clipped to 3.5 to 4, so 11025 frames are
    // cut from frame 77175. A range that lies wholly outside, such as 4 to 8, is no error: it
    // gives empty audio with the range 0 to 0. Without a tempo the same numbers are seconds, so
    // 0.5 to 1.5 is 44100 frames from frame 22050.
    const struct
    {
        double bpm;
        EditorAudioRange range;
        int processedFrames; // -1: a whole-file answer, without processed audio
        EditorAudioRange audioRange;
        int firstSourceFrame; // where the cut starts in the file
    } cases[] = {
        {120.0, {0.0, 0.0}, -1, {0.0, 0.0}, 0},         {120.0, {0.0, 4.0}, frames, {0.0, 4.0}, 0},
        {120.0, {0.0, 6.0}, frames, {0.0, 4.0}, 0},     {120.0, {1.0, 3.0}, 44100, {1.0, 3.0}, 22050},
        {120.0, {3.5, 10.0}, 11025, {3.5, 4.0}, 77175}, {120.0, {-2.0, 1.0}, 22050, {0.0, 1.0}, 0},
        {120.0, {4.0, 8.0}, 0, {0.0, 0.0}, 0},          {120.0, {-3.0, 0.0}, 0, {0.0, 0.0}, 0},
        {0.0, {0.5, 1.5}, 44100, {0.5, 1.5}, 22050}, // no tempo: seconds
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("bpm " + juce::String (c.bpm) + ", range " + juce::String (c.range.from) + " to " +
                      juce::String (c.range.to));
        const auto item = addRampItem ("Ramp.wav", c.bpm, frames);
        // A new loader starts without entries, so no case is answered from audio that an earlier
        // one left behind.
        loader = makeLoader();
        LoaderRecordingClient client;

        loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), c.range);
        ASSERT_TRUE (loaderAnswered (client));
        ASSERT_TRUE (loaderSettled (*loader));
        ASSERT_EQ (client.answers.size(), 1u);

        const auto& answer = client.last();
        EXPECT_EQ (answer.errorCode, 0);
        EXPECT_EQ (answer.message, juce::String());
        EXPECT_EQ (answer.uuid, item.uuid);
        // The entry keeps the range as it was asked for, while audioRange tells what the audio
        // covers. A request for 0 to 6 has the entry range 0 to 6 and the audio range 0 to 4.
        EXPECT_EQ (answer.entryRange, c.range);
        EXPECT_EQ (answer.audioRange, c.audioRange);
        ASSERT_NE (answer.raw, nullptr);
        EXPECT_EQ (answer.raw->getNumSamples(), frames);
        EXPECT_EQ (answer.raw->getSourceKind(), AudioSourceKind::localFile);
        EXPECT_EQ (answer.raw->getSpec().timebase.tempo, c.bpm);

        // The range 0 to 0 stands for the whole file. With nothing processed for the item yet, the
        // answer carries the raw audio alone.
        if (c.processedFrames < 0)
        {
            EXPECT_EQ (answer.processed, nullptr);
            continue;
        }

        ASSERT_NE (answer.processed, nullptr);
        EXPECT_EQ (answer.processed->getNumSamples(), c.processedFrames);
        EXPECT_EQ (answer.processed->getSpec().timebase.tempo, c.bpm) << "no tempo stays no tempo";

        if (c.processedFrames > 0)
        {
            // The ramp rises by about 0.000009 a frame, so the tolerance of 0.0002 pins the start
            // of the cut to within some 22 frames while leaving room for 16-bit rounding.
            EXPECT_NEAR (answer.processed->getSamples().getSample (0, 0),
                         loaderRampAt (c.firstSourceFrame, frames), 2.0e-4);
        }
    }
}

TEST_F (EditorAudioLoaderLocalTest, AudioFollowsTheSessionRateAndTempo)
{
    const auto item = addRampItem ("Stretched.wav", 120.0, 88200); // 4 beats
    LoaderRecordingClient client, inside;

    loader->requestAudio (&client, item, loaderSpecAt (48000.0, 100.0), {0.0, 4.0});
    ASSERT_TRUE (loaderAnswered (client));
    ASSERT_TRUE (loaderSettled (*loader));
    ASSERT_EQ (client.last().errorCode, 0) << client.last().message;

    // Read once at the session's rate; its tempo stays the item's.
    ASSERT_NE (client.last().raw, nullptr);
    // 2 s at 48000 Hz are 96000 frames: the raw audio is resampled to the session but not
    // stretched.
    EXPECT_EQ (client.last().raw->getNumSamples(), 96000);
    EXPECT_EQ (client.last().raw->getSpec().timebase.sampleRate, 48000.0);
    EXPECT_EQ (client.last().raw->getSpec().timebase.tempo, 120.0);

    // 4 beats at 100 bpm last 2.4 s.
    const auto processed = client.last().processed;
    ASSERT_NE (processed, nullptr);
    // 2.4 s × 48000 Hz = 115200 frames.
    EXPECT_EQ (processed->getNumSamples(), 115200);
    EXPECT_EQ (processed->getSpec().timebase.sampleRate, 48000.0);
    EXPECT_EQ (processed->getSpec().timebase.tempo, 100.0);
    EXPECT_EQ (client.last().audioRange, (EditorAudioRange{0.0, 4.0}));

    // Same format, and a range inside 0 to 4: the finished audio is handed out within the call,
    // which is why the count is checked without running the message loop.
    loader->requestAudio (&inside, item, loaderSpecAt (48000.0, 100.0), {1.0, 2.0});
    ASSERT_EQ (inside.answers.size(), 1u);
    EXPECT_EQ (inside.last().processed, processed);
}

TEST_F (EditorAudioLoaderLocalTest, RequestsInsideAProcessedRangeAreAnsweredAtOnceFromIt)
{
    const auto item = addRampItem ("Eight beats.wav", 120.0, 176400);
    LoaderRecordingClient wide, inside, whole, reversed;

    loader->requestAudio (&wide, item, loaderSpecAt (44100.0, 120.0), {0.0, 8.0});
    ASSERT_TRUE (loaderAnswered (wide));
    ASSERT_TRUE (loaderSettled (*loader));

    // The client gets the audio of all eight beats although it asked for two. It has to find its
    // part through audioRange, as nothing is cut down for it.
    loader->requestAudio (&inside, item, loaderSpecAt (44100.0, 120.0), {2.0, 4.0});
    ASSERT_EQ (inside.answers.size(), 1u) << "answered inside the call";
    EXPECT_FALSE (loader->isBusy());
    EXPECT_EQ (inside.last().processed, wide.last().processed);
    EXPECT_EQ (inside.last().audioRange, (EditorAudioRange{0.0, 8.0}));
    EXPECT_EQ (inside.last().entryRange, (EditorAudioRange{0.0, 8.0}));

    // A request for the whole file also joins the processed entry. It gets processed audio here,
    // unlike a whole-file request made when only raw audio exists.
    loader->requestAudio (&whole, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    ASSERT_EQ (whole.answers.size(), 1u);
    EXPECT_EQ (whole.last().processed, wide.last().processed);

    // Another direction is another format: processed anew, from the same raw audio.
    loader->requestAudio (&reversed, item, loaderSpecAt (44100.0, 120.0, true), {2.0, 4.0});
    // Processing needs a job, so nothing can be answered inside this call. The raw audio compared
    // below shows that the file was not read a second time.
    EXPECT_TRUE (reversed.answers.empty());
    ASSERT_TRUE (loaderAnswered (reversed));
    ASSERT_TRUE (loaderSettled (*loader));
    EXPECT_EQ (reversed.last().raw, wide.last().raw);
    ASSERT_NE (reversed.last().processed, nullptr);
    EXPECT_TRUE (reversed.last().processed->getSpec().reversed);
    // Two beats of 22050 frames: only the range asked for is processed, not the eight beats that
    // the forward entry holds.
    EXPECT_EQ (reversed.last().processed->getNumSamples(), 44100);
    EXPECT_EQ (wide.answers.size(), 1u);
}

TEST_F (EditorAudioLoaderLocalTest, AUsersFileThatDoesNotLoadFailsForFiveSecondsAndIsNeverTouched)
{
    // Four ways to be unusable: bytes that are no audio, a readable header with no frames, a
    // header with an absurd length, and a REX name over content that is no REX loop. Their outcome
    // has to be the same for the client and for the file on disk.
    const struct
    {
        const char* what;
        const char* name;
        juce::MemoryBlock content;
    } cases[] = {
        {"not audio", "Mine.wav", juce::MemoryBlock ("RIFF but nothing more", 21)},
        {"no frames", "Mine.wav", loaderWavHeaderClaiming (0)},
        {"2^32 - 1 frames", "Mine.flac", loaderFlacClaimingDays()},
        {"a REX file that is no loop the library knows", "Mine.rx2", loaderWavHeaderClaiming (64)},
    };

    // REX loops count as the library's audio only with this option.
    const svtest::ScopedAppOption rexFiles{SettingsKeys::analyse_rex_files, true};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The user flag is what sets these items apart: their files belong to the user, so a
        // failed load must not delete or change them.
        const auto item = addItem (c.name, 120.0, userContent);
        const auto file = fileOf (item);
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        LoaderRecordingClient client;

        loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 2.0});
        ASSERT_TRUE (loaderAnswered (client));
        ASSERT_TRUE (loaderSettled (*loader));
        ASSERT_EQ (client.answers.size(), 1u);
        EXPECT_EQ (client.last().errorCode, 2);
        EXPECT_EQ (client.last().message, "audio not available: could not load file");
        EXPECT_EQ (client.last().processed, nullptr);
        EXPECT_EQ (client.last().raw, nullptr);

        // Comparing the bytes catches a rewritten file as well as a deleted one.
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk)) << "the user's file is still there";
        EXPECT_EQ (onDisk, c.content);

        // Kept for 5 s: asking again is answered at once, without reading the file again.
        const auto failedAt = clockMs.load();

        // The limit is inclusive: at exactly 5000 ms the failure is still repeated. Asking does
        // not renew it either, since the request at 5000 ms does not keep the one at 5001 ms from
        // loading again.
        for (const juce::int64 later : {1000, 5000})
        {
            clockMs = failedAt + later;
            const auto before = client.answers.size();
            loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 2.0});
            EXPECT_FALSE (loader->isBusy());
            ASSERT_EQ (client.answers.size(), before + 1);
            EXPECT_EQ (client.last().errorCode, 2);
        }

        // Older than that: tried again.
        clockMs = failedAt + 5001;
        loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 2.0});
        // Three answers are the first load and the two repeats. The fourth has to come from a new
        // load, so it cannot be there yet.
        EXPECT_EQ (client.answers.size(), 3u);
        EXPECT_TRUE (loader->isBusy());
        ASSERT_TRUE (loaderAnswered (client, 4));
        ASSERT_TRUE (loaderSettled (*loader));
        EXPECT_EQ (client.last().errorCode, 2);
        EXPECT_TRUE (file.existsAsFile());
        // The client lives in the loop body while the loader goes on, so it has to be withdrawn
        // before it goes out of scope. Otherwise the loader would be left with a dangling pointer.
        loader->removeClient (&client);
    }

    // A few hundred bytes cannot hold 2^32 - 1 frames of FLAC: the header is damaged, and the
    // file is refused as unreadable instead of read (or cut) to the length it claims.
    EXPECT_EQ (events().joinIntoString ("\n").contains ("not a readable audio file"), true);
    // The client hears the same message in every case, so the logged events are what tells the
    // reasons apart.
    EXPECT_EQ (events().joinIntoString ("\n").contains ("zero length audio file"), true);
}

// A REX loop is rendered at the session's tempo and rate, its slices placed at their beats (not
// stretched), once per tempo; a tempo the library cannot play fails like a file that does not load.
TEST_F (EditorAudioLoaderLocalTest, ARexLoopRendersAtTheSessionTempoAndRate)
{
    const svtest::ScopedAppOption rexFiles{SettingsKeys::analyse_rex_files, true};
    const auto item = addItem ("Break.rx2", 120.0, userContent);
    // Two bars at 120 BPM and 44.1 kHz, a slice per beat: channel × 1000 + slice + frame / 100000.
    const auto loop =
        sv_rex::makeEvenlySlicedLoop (2, 44100, 120000, 8 * kREXTicksPerQuarter, 8,
                                      [] (int slice, int frame, int channel)
                                      { return (float)(channel * 1000 + slice) + (float)frame / 100000.0f; });
    const auto bytes = sv_rex::writeFixture (loop);
    ASSERT_TRUE (fileOf (item).replaceWithData (bytes.data(), bytes.size()));

    // Eight beats at 90 bpm last 5.333 s, or 256000 frames at 48 kHz, so a beat is 32000 frames.
    // The third slice starts at 64000 and its half second of audio ends at 88000, while the fourth
    // starts at 96000; frame 90000 lies in that gap. At 120 bpm the slices follow each other
    // without one.
    const struct
    {
        double tempo;
        int frames;      // 2 bars at the tempo and 48 kHz
        int silentFrame; // after the third slice's audio ends, before the fourth starts; -1: none
    } cases[] = {
        {90.0, 256000, 90000},
        {120.0, 192000, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempo);
        LoaderRecordingClient client;
        loader->requestAudio (&client, item, loaderSpecAt (48000.0, c.tempo), {0.0, 8.0});
        ASSERT_TRUE (loaderAnswered (client));
        ASSERT_TRUE (loaderSettled (*loader));
        ASSERT_EQ (client.answers.size(), 1u);

        const auto& answer = client.last();
        ASSERT_EQ (answer.errorCode, 0) << answer.message;
        ASSERT_NE (answer.raw, nullptr);
        // A loop's raw audio already has the session's tempo, whereas the raw audio of a WAV keeps
        // the tempo of its item.
        EXPECT_EQ (answer.raw->getSpec().timebase, (SessionTimebase{48000.0, c.tempo}));
        ASSERT_EQ (answer.raw->getNumChannels(), 2);
        ASSERT_EQ (answer.raw->getNumSamples(), c.frames);
        ASSERT_NE (answer.processed, nullptr);
        EXPECT_EQ (answer.processed->getNumSamples(), c.frames);
        EXPECT_EQ (answer.audioRange, (EditorAudioRange{0.0, 8.0}));

        const auto& samples = answer.raw->getSamples();
        const auto beatFrames = c.frames / 8;
        // Just after the start of the fourth slice in the second channel: 1 × 1000 + 3. The frame
        // part of the value is negligible there, so a slice at the wrong beat or a swapped channel
        // would be off by at least 1.
        EXPECT_NEAR (samples.getSample (1, 3 * beatFrames + 1), 1003.0f, 0.01f);
        EXPECT_NEAR (samples.getSample (0, 7 * beatFrames + 1), 7.0f, 0.01f);

        if (c.silentFrame >= 0)
        {
            EXPECT_EQ (samples.getSample (0, c.silentFrame), 0.0f);
        }

        loader->removeClient (&client);
    }

    // The tempo is applied while the loop is read, so an impossible one is reported as a load
    // failure with code 2. A WAV whose stretch fails gets code 5 instead.
    LoaderRecordingClient tooFast;
    loader->requestAudio (&tooFast, item, loaderSpecAt (48000.0, 460.0), {0.0, 8.0});
    ASSERT_TRUE (loaderAnswered (tooFast));
    ASSERT_TRUE (loaderSettled (*loader));
    EXPECT_EQ (tooFast.last().errorCode, 2);
    EXPECT_EQ (tooFast.last().message, "audio not available: could not load file");
    EXPECT_TRUE (fileOf (item).existsAsFile()) << "the user's loop is never touched";
    loader->removeClient (&tooFast);
}

TEST_F (EditorAudioLoaderLocalTest, AUsersPipeSocketOrDeviceFailsToLoadWithoutWaitingOnIt)
{
    // Names of the user's items that lead to no regular file but to something that exists.
    const juce::StringArray names{"pipe.wav", "socket.wav", "zero.wav"};
    std::vector<CloudItemLite> items;

    for (const auto& name : names)
        items.push_back (addItem (name, 120.0, userContent));

    // The special files are made in the folder of the first item, which exists because addItem()
    // creates it. The items are siblings, and the comparison in the loop confirms that for each of
    // them.
    const svtest::SpecialFileTree tree (fileOf (items.front()).getParentDirectory());
    ASSERT_TRUE (tree.isMade());

    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (names[(int)i].toStdString());
        // Without this check a wrong path would go unnoticed: a file that is simply missing could
        // fail with the same code and message.
        ASSERT_EQ (fileOf (items[i]), tree / names[(int)i]);
        LoaderRecordingClient client;

        loader->requestAudio (&client, items[i], loaderSpecAt (44100.0, 120.0), {0.0, 2.0});
        // Kept in a variable because a failed ASSERT_TRUE returns from the test at once, and a
        // blocked reader has to be released before that.
        const auto answered = loaderAnswered (client);

        // A load blocked on the pipe is let go, so that the test fails instead of hanging.
        if (!answered)
            tree.releaseBlockedReaders();

        ASSERT_TRUE (answered) << "the load waited on the file";
        ASSERT_TRUE (loaderSettled (*loader));
        EXPECT_EQ (client.last().errorCode, 2);
        EXPECT_EQ (client.last().message, "audio not available: could not load file");
        EXPECT_EQ (client.last().raw, nullptr);
        loader->removeClient (&client);
    }

    // The answers are alike for the three items. The events prove that the kind of file was
    // recognised, rather than opened and found to hold no audio.
    const auto logged = events().joinIntoString ("\n");

    for (const auto* reason : {"not a regular file (a named pipe)", "not a regular file (a socket)",
                               "not a regular file (a device)"})
        EXPECT_TRUE (logged.contains (reason)) << reason << " in\n" << logged;
}

TEST_F (EditorAudioLoaderLocalTest, AClientAskingAgainFromItsFailureDoesNotReloadTheFile)
{
    const auto item = addItem ("Broken.wav", 120.0);
    ASSERT_TRUE (fileOf (item).replaceWithText ("no audio in here"));
    LoaderRecordingClient client;
    client.onAnswer = [&]
    {
        // The count includes the answer being handled, so the client asks again after answers 1, 2
        // and 3 and stops at 4. The clock stands still, so the failure stays fresh throughout.
        if (client.answers.size() < 4)
            loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    };

    loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    ASSERT_TRUE (loaderAnswered (client, 4));
    ASSERT_TRUE (loaderSettled (*loader));

    EXPECT_EQ (client.answers.size(), 4u) << "one load, its failure repeated to every new request";

    for (const auto& answer : client.answers)
        EXPECT_EQ (answer.errorCode, 2);
}

TEST_F (EditorAudioLoaderLocalTest, AFileLongerThan900SecondsLoadsItsFirst900Seconds)
{
    const auto item = addItem ("Long.wav", 0.0);
    // 20 minutes at 2000 Hz are 2400000 frames. The low rate keeps the file small, and asking for
    // the same rate below avoids resampling, so the limit shows as exactly 2000 × 900 = 1800000
    // frames.
    ASSERT_TRUE (writeLoaderRampWav (fileOf (item), 2000.0, 2000 * 60 * 20));
    LoaderRecordingClient client;

    loader->requestAudio (&client, item, loaderSpecAt (2000.0, 120.0), {0.0, 0.0});
    ASSERT_TRUE (loaderAnswered (client));
    ASSERT_EQ (client.last().errorCode, 0);
    ASSERT_NE (client.last().raw, nullptr);
    EXPECT_EQ (client.last().raw->getNumSamples(), 2000 * 900);
    EXPECT_TRUE (events().joinIntoString ("\n").contains (
        "Original file is 20.0 minutes long. You are working with the first 15 minutes only of your file."));
}

TEST_F (EditorAudioLoaderLocalTest, AFormatThatCannotBeProcessedFailsAloneAndTheItemsOtherFormatsLoad)
{
    const auto item = addRampItem ("Loop.wav", 120.0, 88200);
    LoaderRecordingClient extreme, normal;

    // A session tempo no stretch can reach.
    loader->requestAudio (&extreme, item, loaderSpecAt (44100.0, 6000.0), {0.0, 2.0});
    ASSERT_TRUE (loaderAnswered (extreme));
    ASSERT_TRUE (loaderSettled (*loader));
    // The file was read, so this is a processing failure with code 5, and the raw audio comes
    // along with it. A client has to look at the error code and not infer success from a raw
    // pointer.
    EXPECT_EQ (extreme.last().errorCode, 5);
    EXPECT_EQ (extreme.last().message, "audio not available: an error occurred");
    EXPECT_EQ (extreme.last().processed, nullptr);

    loader->requestAudio (&normal, item, loaderSpecAt (44100.0, 120.0), {0.0, 2.0});
    ASSERT_TRUE (loaderAnswered (normal));
    ASSERT_TRUE (loaderSettled (*loader));
    EXPECT_EQ (normal.last().errorCode, 0);
    ASSERT_NE (normal.last().processed, nullptr);
    EXPECT_EQ (normal.last().processed->getNumSamples(), 44100);
    EXPECT_EQ (normal.last().raw, extreme.last().raw) << "the raw audio was fine and is shared";

    // The failed format is not processed again while its failure is fresh.
    loader->requestAudio (&extreme, item, loaderSpecAt (44100.0, 6000.0), {0.0, 2.0});
    ASSERT_EQ (extreme.answers.size(), 2u);
    EXPECT_EQ (extreme.last().errorCode, 5);
    EXPECT_FALSE (loader->isBusy());
}

TEST_F (EditorAudioLoaderLocalTest, FlushingWhileAJobRunsDropsItsResultAndTheNextRequestStartsAnew)
{
    const auto item = addRampItem ("Flushed.wav", 120.0, 88200);
    LoaderRecordingClient wholeFile, cut;

    // Loads the raw audio first. The cut requested next then needs processing only, and that job
    // can start within the request itself.
    loader->requestAudio (&wholeFile, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    ASSERT_TRUE (loaderAnswered (wholeFile));
    const auto firstRaw = wholeFile.last().raw;

    // The process job starts inside the request; its result cannot arrive before the flush,
    // which runs in the same turn of the message loop.
    loader->requestAudio (&cut, item, loaderSpecAt (44100.0, 120.0), {1.0, 3.0});
    EXPECT_TRUE (loader->isBusy());
    loader->flush (item.uuid);
    ASSERT_TRUE (loaderSettled (*loader));
    // A flush gives its clients no answer, not even an error. A client that still wants the audio
    // has to ask again, as this one does next.
    EXPECT_TRUE (cut.answers.empty());
    EXPECT_EQ (wholeFile.answers.size(), 1u);

    loader->requestAudio (&cut, item, loaderSpecAt (44100.0, 120.0), {1.0, 3.0});
    EXPECT_TRUE (cut.answers.empty());
    ASSERT_TRUE (loaderAnswered (cut));
    ASSERT_TRUE (loaderSettled (*loader));
    ASSERT_EQ (cut.answers.size(), 1u);
    // wholeFile still holds the first audio, so a different pointer can only mean a different
    // object.
    EXPECT_NE (cut.last().raw, firstRaw) << "read from the file again";
    ASSERT_NE (cut.last().processed, nullptr);
    EXPECT_EQ (cut.last().processed->getNumSamples(), 44100);
    EXPECT_EQ (wholeFile.answers.size(), 1u) << "a flushed client is no longer a client";
}

TEST_F (EditorAudioLoaderLocalTest, AStretchNobodyWaitsForNoLongerHoldsBackTheClients)
{
    // A track asks for a long item stretched to another tempo, then at once for a short item: the
    // long stretch goes on without a client. The track's answer, not that stretch, ends the work
    // the session waits for before it mixes.
    const auto longItem = addRampItem ("Long Stretch.wav", 120.0, 44100 * 10);
    // 22050 frames are one beat at 120 bpm. The long item has 441000 frames, or 20 beats, which is
    // the range asked for below.
    const auto shortItem = addRampItem ("Short.wav", 120.0, 22050);
    LoaderRecordingClient reader, track;

    // Read first, so that the stretch starts inside the track's request.
    loader->requestAudio (&reader, longItem, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    ASSERT_TRUE (loaderAnswered (reader));
    ASSERT_TRUE (loaderSettled (*loader));

    loader->requestAudio (&track, longItem, loaderSpecAt (44100.0, 100.0), {0.0, 20.0});
    EXPECT_TRUE (loader->isBusyForClients()) << "the track waits for that stretch";

    // A client has one request at a time: this one withdraws the track's wait for the long item
    // without a call to removeClient().
    loader->requestAudio (&track, shortItem, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    EXPECT_TRUE (loader->isBusyForClients()) << "the short item is being read";
    // Waits for isBusyForClients() and not isBusy(), because the long stretch may still be running
    // and would keep the latter true.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return !loader->isBusyForClients(); }));
    ASSERT_EQ (track.answers.size(), 1u) << "the withdrawn request is never answered";
    EXPECT_EQ (track.last().uuid, shortItem.uuid);
    ASSERT_NE (track.last().processed, nullptr);

    // The stretch that was let go ends in the background and its result is kept.
    ASSERT_TRUE (loaderSettled (*loader));
    LoaderRecordingClient later;
    // The same format and range as the withdrawn request. Work that lost its last client is
    // finished and kept, so repeating the request costs nothing.
    loader->requestAudio (&later, longItem, loaderSpecAt (44100.0, 100.0), {0.0, 20.0});
    ASSERT_EQ (later.answers.size(), 1u) << "answered at once from the cache";
    EXPECT_NE (later.last().processed, nullptr);
}

TEST_F (EditorAudioLoaderLocalTest, AWithdrawnClientHearsNothingOfAnswersAlreadyOnTheirWay)
{
    const auto item = addRampItem ("Withdrawn.wav", 120.0, 44100);
    LoaderRecordingClient gone, later;

    // Withdrawn before the message loop runs again: whether the load has ended by then (and
    // its result waits to be handled) or not, the answer is never delivered.
    loader->requestAudio (&gone, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    juce::Thread::sleep (100); // most often lets the load end first; either way must hold
    EXPECT_TRUE (loader->isBusy()) << "busy until the result has been handled";
    loader->removeClient (&gone);
    // Lets the finished load be handled after the client has left, which is the moment when a late
    // answer would show up.
    ASSERT_TRUE (loaderSettled (*loader));
    EXPECT_TRUE (gone.answers.empty());

    // The audio was kept for the next client, which is answered at once.
    loader->requestAudio (&later, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    ASSERT_EQ (later.answers.size(), 1u);
    EXPECT_EQ (later.last().errorCode, 0);

    // Withdrawn by another client's answer, in the same delivery.
    const auto other = addRampItem ("Shared.wav", 120.0, 44100);
    LoaderRecordingClient first, second;
    // Withdraws the second client while the loader is walking through the answers of this
    // delivery, so the walk has to check that a client is still registered before calling it.
    first.onAnswer = [&] { loader->removeClient (&second); };
    loader->requestAudio (&first, other, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    loader->requestAudio (&second, other, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    ASSERT_TRUE (loaderAnswered (first));
    ASSERT_TRUE (loaderSettled (*loader));
    EXPECT_EQ (first.answers.size(), 1u);
    EXPECT_TRUE (second.answers.empty());
}

TEST_F (EditorAudioLoaderLocalTest, AStretchIsToldInProgressBeforeItsAnswerWhichHoldsTheSameFrames)
{
    // Growing audio is announced only when a cut range has to change its tempo. Resampling alone
    // is not announced, and a whole-file request has nothing to stretch, even at another session
    // tempo.
    const struct
    {
        const char* name;
        double sampleRate, tempo;
        bool reversed;
        EditorAudioRange range;
        bool told;
    } cases[] = {
        {"stretched", 44100.0, 100.0, false, {0.0, 4.0}, true},
        {"stretched and resampled", 48000.0, 100.0, false, {0.0, 4.0}, true},
        {"stretched and reversed", 44100.0, 140.0, true, {1.0, 3.0}, true},
        {"at the item's tempo", 44100.0, 120.0, false, {0.0, 4.0}, false},
        {"resampled only", 48000.0, 120.0, false, {0.0, 4.0}, false},
        {"the whole file", 44100.0, 100.0, false, {0.0, 0.0}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto item = addRampItem (juce::String (c.name) + ".wav", 120.0, 88200); // 4 beats
        LoaderRecordingClient client;

        loader->requestAudio (&client, item, loaderSpecAt (c.sampleRate, c.tempo, c.reversed), c.range);
        ASSERT_TRUE (loaderAnswered (client));
        ASSERT_TRUE (loaderSettled (*loader));
        ASSERT_EQ (client.answers.size(), 1u);
        ASSERT_EQ (client.last().errorCode, 0) << client.last().message;

        if (!c.told)
        {
            // Checked after the loader has settled, so an announcement arriving later than the
            // answer would be caught too.
            EXPECT_TRUE (client.growing.empty());
            continue;
        }

        ASSERT_EQ (client.growing.size(), 1u);
        const auto& growing = client.growing.front();
        EXPECT_EQ (growing.uuid, item.uuid);
        EXPECT_EQ (growing.answersBefore, 0u) << "told before the answer";

        const auto& answer = client.last().processed;
        ASSERT_NE (answer, nullptr);
        // The growing audio was announced unfinished and has been filled since. Once the answer is
        // there it must be complete, with the number of ready frames equal to the length of its
        // buffer.
        ASSERT_TRUE (growing.audio->isComplete());
        const auto& samples = growing.audio->getAudio().getSamples();
        ASSERT_EQ (growing.audio->getNumReadyFrames(), samples.getNumSamples());
        ASSERT_EQ (answer->getNumSamples(), samples.getNumSamples());
        EXPECT_EQ (answer->getSpec(), growing.audio->getAudio().getSpec());

        // A ramp up to 0.9 does not peak above 1: the answer is the grown audio itself.
        EXPECT_EQ (answer.get(), &growing.audio->getAudio());
    }
}

TEST_F (EditorAudioLoaderLocalTest, AStretchLoudEnoughToBeScaledIsAnsweredWithAScaledCopyOfItsFront)
{
    auto item = addItem ("Loud.wav", 120.0);
    {
        // A square wave at full scale: the stretch overshoots it.
        juce::AudioBuffer<float> square (1, 44100);

        // The sign flips every 50 frames, a square wave of 441 Hz. Its steep edges make the
        // stretched signal swing past the level of the source.
        for (int i = 0; i < square.getNumSamples(); ++i)
            square.setSample (0, i, (i / 50) % 2 == 0 ? 0.999f : -0.999f);

        auto stream = fileOf (item).createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        // Ownership passes to the writer here, and the end of this block destroys it, so the file
        // is finished before the loader opens it.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (square, 0, square.getNumSamples()));
    }

    LoaderRecordingClient client;
    loader->requestAudio (&client, item, loaderSpecAt (44100.0, 100.0, false), {0.0, 2.0});
    ASSERT_TRUE (loaderAnswered (client));
    ASSERT_TRUE (loaderSettled (*loader));
    ASSERT_EQ (client.growing.size(), 1u);
    ASSERT_NE (client.last().processed, nullptr);

    const auto& grown = client.growing.front().audio->getAudio().getSamples();
    const auto& answer = client.last().processed->getSamples();
    const auto peak = grown.getMagnitude (0, 0, grown.getNumSamples());
    // Guards the test itself: without a peak above 1 nothing would be scaled and the comparison
    // below would prove nothing.
    ASSERT_GT (peak, 1.0f);
    ASSERT_EQ (answer.getNumSamples(), grown.getNumSamples());

    // The frames are compared exactly, so the factor is formed as 1 / peak and then multiplied, as
    // dividing by the peak may round differently. With a peak of 1.25 the factor is 0.8 and the
    // loudest frame becomes 1. The growing audio keeps its unscaled frames.
    for (int i = 0; i < grown.getNumSamples(); ++i)
        ASSERT_EQ (answer.getSample (0, i), grown.getSample (0, i) * (1.0f / peak)) << "frame " << i;
}

TEST_F (EditorAudioLoaderLocalTest, AWithdrawnOrFlushedClientHearsNothingOfAStretchInProgress)
{
    const struct
    {
        const char* name;
        // Two ways to leave: the client is withdrawn by itself, or the whole item is flushed and
        // its clients go with it.
        std::function<void (EditorAudioLoader&, LoaderRecordingClient&, const CloudItemLite&)> leave;
    } cases[] = {
        {"withdrawn", [] (EditorAudioLoader& l, LoaderRecordingClient& client, const CloudItemLite&)
         { l.removeClient (&client); }},
        {"flushed", [] (EditorAudioLoader& l, LoaderRecordingClient&, const CloudItemLite& item)
         { l.flush (item.uuid); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto item = addRampItem (juce::String ("Left ") + c.name + ".wav", 120.0, 88200);
        LoaderRecordingClient reader, gone;

        // Read first, so that the stretch starts inside the request and is on its way when the
        // client leaves, before the message loop runs again.
        loader->requestAudio (&reader, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
        ASSERT_TRUE (loaderAnswered (reader));
        ASSERT_TRUE (loaderSettled (*loader));

        loader->requestAudio (&gone, item, loaderSpecAt (44100.0, 100.0), {0.0, 4.0});
        c.leave (*loader, gone, item);
        ASSERT_TRUE (loaderSettled (*loader));
        EXPECT_TRUE (gone.growing.empty());
        EXPECT_TRUE (gone.answers.empty());
    }
}

//==============================================================================
namespace
{
/** Preview link requests wait at a gate, so that a queued preview stays queued behind the one
    being downloaded.
*/
class LoaderGatedPreviewApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Called away from the message thread, or the wait would block the very loop that SetUp()
    // runs. asked tells that the download has begun and is therefore atomic. The wait ends after
    // 20 s even if nobody opens the gate, and the request is then rejected without a link.
    int getPreviewUrl (const juce::String&, SvURL& previewUrl, bool& noised) override
    {
        asked = true;
        gate.wait (20000);
        previewUrl = {};
        noised = false;
        return ServerOutcome::rejected;
    }

    std::atomic<bool> asked{false};
    // Manual reset: once signalled the gate stays open, so later link requests pass through during
    // teardown as well.
    juce::WaitableEvent gate{true};
};

class EditorAudioLoaderDownloadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A preview left in the cache folder could be used without a download, and then nothing
        // would be queued.
        PreviewDownloadAgent::getPreviewCacheFolder().deleteRecursively();
        api.gate.reset();
        agent = std::make_unique<PreviewDownloadAgent> (api, linkCache);
        services.previewAgent = agent.get();
        agent->requestPreview (blocker, "0123456789abcdef0123", 0);
        // The loader's requests must come after the agent has started on the blocker. Otherwise
        // one of them could be taken first and leave the queue that the tests inspect.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return api.asked.load(); }));
        loader = std::make_unique<EditorAudioLoader> (services);
    }

    void TearDown() override
    {
        loader.reset();
        // Opened before the agent is destroyed, so that the link request in progress returns
        // instead of running out its 20 s.
        api.gate.signal();
        agent.reset();
        svtest::deliverPendingMessages();
    }

    svtest::RecordingStatus status;
    LoaderGatedPreviewApi api{status, nullptr};
    PreviewDownloadLinkCache linkCache{api};
    std::unique_ptr<PreviewDownloadAgent> agent;
    AppServices services;
    std::unique_ptr<EditorAudioLoader> loader;
    const juce::Uuid blocker;
};
} // namespace

TEST_F (EditorAudioLoaderDownloadQueueTest, ADownloadIsWithdrawnOnlyOnceNoEntryWaitsForIt)
{
    CloudItemLite item;
    item.uuid = juce::Uuid();
    item.name = "Store loop.wav";
    item.bpm = 120.0;
    item.hash = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
    LoaderRecordingClient first, second;

    loader->requestAudio (&first, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    // The ranges 0 to 1 and 2 to 3 do not overlap, so they make two entries, but the download
    // belongs to the item and is requested once.
    loader->requestAudio (&second, item, loaderSpecAt (44100.0, 120.0), {2.0, 3.0});
    EXPECT_EQ (agent->primaryQueue.getNumRequesters (item.uuid), 1) << "one download for both entries";

    loader->removeClient (&first);
    // clearUnused() drops entries without clients. The request may be withdrawn only with the last
    // entry that needs it, or the second client would wait for a download nobody makes.
    loader->clearUnused();
    EXPECT_EQ (agent->primaryQueue.getNumRequesters (item.uuid), 1) << "the other entry still waits for it";

    loader->removeClient (&second);
    loader->clearUnused();
    EXPECT_EQ (agent->primaryQueue.getNumRequesters (item.uuid), 0);
    EXPECT_TRUE (first.answers.empty());
    EXPECT_TRUE (second.answers.empty());
}

//==============================================================================
namespace
{
/** Ogg Vorbis content of a quiet ramp, as the stand-in hands out previews. */
juce::MemoryBlock makeLoaderOggPreview (int numFrames)
{
    juce::MemoryBlock block;
    {
        // The stream writes into the block and has to be finished before the block is returned,
        // hence the inner scope that ends the writer.
        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream, 44100.0, 1, 16, {}, 0));

        if (writer == nullptr)
        {
            // Without a writer nobody has taken the stream over, so it is deleted here.
            delete stream;
            return {};
        }

        juce::AudioBuffer<float> buffer (1, numFrames);

        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float)i * 0.05f));

        writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
    }
    return block;
}

/** Items whose previews come from the stand-in web service. */
class EditorAudioLoaderPreviewTest : public svapitest::SignedInWithEventsTest
{
protected:
    void SetUp() override
    {
        svapitest::SignedInWithEventsTest::SetUp();
        // Starts from an empty cache folder, so that the request counts in the tests are not
        // lowered by previews of earlier runs.
        PreviewDownloadAgent::getPreviewCacheFolder().deleteRecursively();
        PreviewDownloadAgent::getPreviewCacheFolder().createDirectory();
        linkCache = std::make_unique<PreviewDownloadLinkCache> (api());
        agent = std::make_unique<PreviewDownloadAgent> (api(), *linkCache);
        services.previewAgent = agent.get();
        loader = std::make_unique<EditorAudioLoader> (services, [this] { return clockMs.load(); });
    }

    void TearDown() override
    {
        // Taken down from user to used: the loader uses the agent, the agent refers to the link
        // cache, and both need the web service that the base class ends last.
        loader.reset();
        agent.reset();
        linkCache.reset();
        svapitest::SignedInWithEventsTest::TearDown();
    }

    /** Uploads the content as an item of the account (not in the library); answers its record
        and the path its preview is fetched from.
    */
    std::pair<CloudItemLite, juce::String> createItem (const juce::MemoryBlock& content)
    {
        const auto file = files / ("upload_" + juce::String (++uploads) + ".ogg");
        EXPECT_TRUE (file.replaceWithData (content.getData(), content.getSize()));
        EXPECT_EQ (api().uploadCloudData ({}, file.getFullPathName()), ServerOutcome::success);

        // The service addresses uploaded data by its SHA-256. Equal content would therefore share
        // one preview path, so tests that count requests per item need different content for each.
        const auto sha = juce::SHA256 (content.getData(), content.getSize()).toHexString();
        int status = 0;
        // The fingerprint is the service's own and cannot be computed here. It becomes the hash of
        // the record, which is what the preview is found by.
        const auto info = api().requestXml (api().apiUrl ("/api/cloud_data/" + sha + ".xml"), false, status,
                                            nullptr, "GET");
        const auto fingerprint =
            info != nullptr ? info->getChildElementAllSubText ("fingerprint", {}) : juce::String();
        EXPECT_TRUE (fingerprint.isNotEmpty());

        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = "Preview loop " + juce::String (uploads) + ".wav";
        record.bpm = 120.0;
        record.hash = fingerprint;
        EXPECT_EQ (api().createCloudItemFull (record.uuid.toDashedString(), {}, record.name, fingerprint, {},
                                              false, {}),
                   ServerOutcome::success);
        return {record, "/files/" + sha + "/preview.ogg"};
    }

    std::unique_ptr<PreviewDownloadLinkCache> linkCache;
    std::unique_ptr<PreviewDownloadAgent> agent;
    AppServices services;
    std::atomic<juce::int64> clockMs{1700000000000};
    std::unique_ptr<EditorAudioLoader> loader;
    int uploads = 0;
};
} // namespace

TEST_F (EditorAudioLoaderPreviewTest, OneDownloadServesEveryClientOfTheItem)
{
    const auto [item, path] = createItem (makeLoaderOggPreview (44100));
    LoaderRecordingClient cut, whole;

    loader->requestAudio (&cut, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    // A cut and the whole file are different entries. Both wait for the same download, and the
    // file it brings is decoded once, as the equal raw pointers below show.
    loader->requestAudio (&whole, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    ASSERT_TRUE (loaderAnswered (cut));
    ASSERT_TRUE (loaderAnswered (whole));
    ASSERT_TRUE (loaderSettled (*loader));

    EXPECT_EQ (requestsTo (path), 1);
    EXPECT_EQ (cut.last().errorCode, 0);
    EXPECT_EQ (whole.last().errorCode, 0);
    ASSERT_NE (whole.last().raw, nullptr);
    EXPECT_EQ (whole.last().raw, cut.last().raw);
    EXPECT_EQ (whole.last().raw->getSourceKind(), AudioSourceKind::preview);
    ASSERT_NE (cut.last().processed, nullptr);
    EXPECT_EQ (cut.last().processed->getNumSamples(), 22050);
    EXPECT_TRUE (PreviewDownloadAgent::getPreviewCacheFile (item.hash, false).existsAsFile());
}

TEST_F (EditorAudioLoaderPreviewTest, AFailedDownloadIsReportedForFiveSecondsThenTriedAgain)
{
    // The two statuses must stay distinguishable: 404 says that the preview is not there yet,
    // while 500 is reported as a failed download.
    const struct
    {
        int status;
        int code;
        const char* message;
    } cases[] = {
        {500, 3, "audio not available: download error"},
        {404, 4, "audio not available: file has no preview yet"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // The status is added to the length, giving 22550 and 22454 frames, so that the two items
        // differ in content and have separate preview paths to count on.
        const auto [item, path] = createItem (makeLoaderOggPreview (22050 + c.status));
        // The fault applies to one request: the retry further down reaches the real preview
        // without the fault being removed.
        client.server.setFault (svapitest::statusFault (path, c.status, "not now"));
        LoaderRecordingClient first, second;

        loader->requestAudio (&first, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
        loader->requestAudio (&second, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
        ASSERT_TRUE (loaderAnswered (first));
        ASSERT_TRUE (loaderAnswered (second));
        ASSERT_TRUE (loaderSettled (*loader));
        EXPECT_EQ (requestsTo (path), 1);

        for (const auto* answers : {&first.answers, &second.answers})
        {
            ASSERT_EQ (answers->size(), 1u);
            EXPECT_EQ (answers->back().errorCode, c.code);
            EXPECT_EQ (answers->back().message, c.message);
        }

        // Exactly 5000 ms is still within the time a failure is kept; the single millisecond added
        // below passes it.
        clockMs += 5000;
        loader->requestAudio (&first, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
        ASSERT_EQ (first.answers.size(), 2u) << "answered at once";
        EXPECT_EQ (first.last().errorCode, c.code);
        ASSERT_TRUE (loaderSettled (*loader));
        EXPECT_EQ (requestsTo (path), 1) << "not downloaded again";

        clockMs += 1;
        loader->requestAudio (&first, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
        ASSERT_TRUE (loaderAnswered (first, 3));
        ASSERT_TRUE (loaderSettled (*loader));
        EXPECT_EQ (requestsTo (path), 2);
        EXPECT_EQ (first.last().errorCode, 0) << first.last().message;
        EXPECT_NE (first.last().processed, nullptr);
        // Both clients end with this round of the loop, while the loader stays for the next one.
        loader->removeClient (&first);
        loader->removeClient (&second);
    }
}

TEST_F (EditorAudioLoaderPreviewTest, APreviewThatDoesNotDecodeIsRemovedFromTheCache)
{
    // The service makes previews only of audio it reads, so the bytes that arrive are broken
    // on the way.
    const auto [item, path] = createItem (makeLoaderOggPreview (44100));
    // Status 200 makes the download itself succeed, so the failure comes from decoding: code 2,
    // not 3.
    client.server.setFault (svapitest::statusFault (path, 200, "this is no Ogg Vorbis stream"));
    LoaderRecordingClient listener;

    loader->requestAudio (&listener, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    ASSERT_TRUE (loaderAnswered (listener));
    ASSERT_TRUE (loaderSettled (*loader));

    EXPECT_EQ (requestsTo (path), 1);
    EXPECT_EQ (listener.last().errorCode, 2);
    EXPECT_EQ (listener.last().message, "audio not available: could not load file");
    // The cached file has to go, or every later request would find the same broken bytes instead
    // of downloading again. This is the opposite of the rule for the user's own files, which stay
    // whatever they contain.
    EXPECT_FALSE (PreviewDownloadAgent::getPreviewCacheFile (item.hash, false).exists());
    EXPECT_FALSE (PreviewDownloadAgent::getPreviewCacheFile (item.hash, true).exists());
}

TEST_F (EditorAudioLoaderLocalTest, AnswersQueuedDuringADeliveryArriveInThatSameDelivery)
{
    const auto item = addRampItem ("Nested.wav", 120.0, 44100);
    LoaderRecordingClient loaded, asking, askedFromInside;

    // With the raw audio loaded, a whole-file request can be answered within the call. That makes
    // a delay seen below the effect of the running delivery and not of missing audio.
    loader->requestAudio (&loaded, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
    ASSERT_TRUE (loaderAnswered (loaded));

    bool queuedNotDelivered = false;
    asking.onAnswer = [&]
    {
        loader->requestAudio (&askedFromInside, item, loaderSpecAt (44100.0, 120.0), {0.0, 0.0});
        // Noted straight after the request, since the answer will have arrived by the time the
        // test looks. Queuing keeps a client from being called in the middle of another client's
        // answer.
        queuedNotDelivered = askedFromInside.answers.empty();
    };

    loader->requestAudio (&asking, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    ASSERT_TRUE (loaderAnswered (asking));
    ASSERT_TRUE (loaderSettled (*loader));

    EXPECT_TRUE (queuedNotDelivered) << "queued behind the answer being delivered";
    ASSERT_EQ (askedFromInside.answers.size(), 1u) << "and delivered in the same walk";
    EXPECT_EQ (askedFromInside.last().raw, loaded.last().raw);
    EXPECT_EQ (asking.answers.size(), 1u);
}

TEST_F (EditorAudioLoaderDownloadQueueTest, ADownloadTheAgentRefusesIsAFailureNotAnEndlessWait)
{
    CloudItemLite item;
    item.uuid = juce::Uuid();
    item.name = "Asked too often.wav";
    item.hash = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    LoaderRecordingClient client;

    // The agent takes a run of requests for one item, then stops taking them.
    for (int i = 0; i < PreviewDownloadAgent::maxRepeatedRequests; ++i)
    {
        // Each round makes a request and withdraws it while the gate holds the queue, so no
        // preview ever arrives and the agent sees nothing but repeated requests for one item.
        loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
        ASSERT_EQ (agent->primaryQueue.getNumRequesters (item.uuid), 1);
        loader->removeClient (&client);
        loader->clearUnused();
        ASSERT_EQ (agent->primaryQueue.getNumRequesters (item.uuid), 0);
    }

    EXPECT_TRUE (client.answers.empty());
    loader->requestAudio (&client, item, loaderSpecAt (44100.0, 120.0), {0.0, 1.0});
    // The refusal has to be turned into an answer by the loader itself: nothing was queued, so no
    // download result will ever come to end the wait.
    ASSERT_EQ (client.answers.size(), 1u) << "answered at once";
    EXPECT_EQ (client.last().errorCode, 5);
    EXPECT_EQ (client.last().message, "audio not available: an error occurred");
}

TEST (EditorAudioLoaderRex, ItemsAndFilesAreRecognisedAsRexLoops)
{
    const juce::Uuid rexTag{"230df182-fd2b-412b-b646-f66a5fe56ec5"};
    // The ending of the name decides, in either case, and "Breakrex" shows that no dot is needed
    // before it. "Break.rex2" does not count. The tag makes an item a loop whatever its name.
    const struct
    {
        const char* name;
        bool tagged, isRex;
    } items[] = {
        {"Break.rx2", false, true}, {"Break.REX", false, true},  {"Breakrex", false, true},
        {"Break.wav", true, true},  {"Break.wav", false, false}, {"Break.rex2", false, false},
    };

    for (const auto& c : items)
    {
        SCOPED_TRACE (c.name);
        CloudItemLite item;
        item.name = c.name;

        if (c.tagged)
            item.tags = {juce::Uuid(), rexTag};

        EXPECT_EQ (EditorAudioLoader::isRexItem (item), c.isRex);
    }

    svtest::TempFolder folder;
    ASSERT_TRUE ((folder / "loop.rx2").replaceWithText ("x"));
    ASSERT_TRUE ((folder / "LOOP.REX").replaceWithText ("x"));
    ASSERT_TRUE ((folder / "loop.wav").replaceWithText ("x"));
    // A folder with the right ending must not pass as a loop, and neither must a name without a
    // file behind it. The content is a single letter throughout, so recognition does not depend on
    // it.
    ASSERT_TRUE ((folder / "folder.rx2").createDirectory());

    EXPECT_TRUE (isRexFile (folder / "loop.rx2"));
    EXPECT_TRUE (isRexFile (folder / "LOOP.REX"));
    EXPECT_FALSE (isRexFile (folder / "loop.wav"));
    EXPECT_FALSE (isRexFile (folder / "missing.rx2"));
    EXPECT_FALSE (isRexFile (folder / "folder.rx2"));
}

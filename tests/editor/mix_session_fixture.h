#pragma once

// A real editor session over a temporary library whose items are generated click loops, for the
// tests that mix and play whole sessions.

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mixtest
{

/** Writes a stereo 16-bit WAV of numFrames silent frames with a 2 ms click of the given level
    starting at each of the given frames.
*/
inline bool writeClickLoopWav (const juce::File& file, double sampleRate, int numFrames,
                               const std::vector<int>& clicks, float level = 0.9f)
{
    juce::AudioBuffer<float> buffer (2, numFrames);
    buffer.clear();
    const int clickLength = juce::roundToInt (sampleRate * 0.002);

    for (int start : clicks)
        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < juce::jmin (numFrames, start + clickLength); ++i)
                buffer.setSample (channel, i, level);

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
}

/** Where a recording's clicks begin: the frames at which the magnitude first rises above the
    threshold after at least minGap frames below it.
*/
inline std::vector<int> findClickOnsets (const float* samples, int numSamples, float threshold, int minGap)
{
    std::vector<int> onsets;
    int lastLoud = -minGap - 1;

    for (int i = 0; i < numSamples; ++i)
    {
        if (std::abs (samples[i]) < threshold)
            continue;

        if (i - lastLoud > minGap)
            onsets.push_back (i);

        lastLoud = i;
    }

    return onsets;
}

//==============================================================================
/** A session over its own undo manager, bus, options and library of click loops. */
class MixSessionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library.isReady());
        ASSERT_TRUE (
            svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced));
        session = std::make_unique<EditorSession> (services);
    }

    void TearDown() override
    {
        session.reset();
        svtest::deliverPendingMessages();
    }

    /**
        A library item of the given name: a loop of whole beats at 120 bpm and 48000 Hz with a
        click of the given level on every beat, shifted by offsetBeats.
    */
    CloudItemLite addClickLoop (const juce::String& name, double beats = 4.0, double offsetBeats = 0.0,
                                float level = 0.9f)
    {
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        record.bpm = 120.0;
        record.hash = "00112233445566778899aabbccddeeff";
        EXPECT_TRUE (
            svtest::insertLibraryRow (library.getDb(), record.uuid, pack, name, false, synced, 120.0));

        const auto file = resolveItemFile (record.uuid, services);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());

        const int framesPerBeat = 24000;
        std::vector<int> clicks;

        for (int beat = 0; beat < (int)beats; ++beat)
            clicks.push_back (juce::roundToInt ((beat + offsetBeats) * framesPerBeat));

        EXPECT_TRUE (writeClickLoopWav (file, 48000.0, juce::roundToInt (beats * framesPerBeat), clicks, level));
        return record;
    }

    /** Makes the item the track's source and waits until the track is used and the loader idle. */
    void loadTrack (int index, const CloudItemLite& record)
    {
        auto* track = session->getTrack (index);
        ASSERT_NE (track, nullptr);
        session->setTrackSource (track, record);
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] {
                return EditorSession::isTrackUsed (*track) && !session->isLoading() &&
                       !track->isLoadingAudio();
            }))
            << "the track's audio did not load: " << track->getLoadError();
    }

    EditorTrack& track (int index) { return *session->getTrack (index); }

    AppServices makeServices()
    {
        AppServices s;
        s.database = &library;
        s.undoManager = &undoManager;
        s.messageBus = &bus;
        s.options = &options;
        return s;
    }

    static constexpr juce::uint64 synced = CloudItemFlags::mask (CloudItemFlags::SYNCED);

    svtest::TempFolder libraryFolder, optionsFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    zel::AppOptions options{optionsFolder / "app_options.xml"};
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    AppServices services = makeServices();
    const juce::Uuid pack;
    std::unique_ptr<EditorSession> session;
};

} // namespace mixtest

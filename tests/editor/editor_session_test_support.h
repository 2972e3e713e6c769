/*
 * Supplies the fixtures and doubles for tests of an EditorSession. SessionTestBase owns the undo
 * manager, bus and options and hands the session pointers to them, so these have to outlive it;
 * TearDown therefore destroys the session first and then drains the messages it left.
 * LibrarySessionTestBase replaces that session with one over a library and writes playable files
 * for its items. The listener and the player record calls for later comparison, and the session's
 * modal question is answered from a field.
 */
#pragma once

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <zel/zel_settings_keys.h>

#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace sessiontest
{
/** Records what the session told its listeners, in order. */
struct RecordingSessionListener : public EditorSession::Listener
{
    void sessionContentChanged (EditorSession&) override { calls.push_back ("content"); }
    void sessionLoaded (EditorSession&) override { calls.push_back ("loaded"); }
    void mixdownReady (EditorSession&) override { calls.push_back ("mixdown"); }
    void sessionCleared (EditorSession&) override { calls.push_back ("cleared"); }

    // The names are compared as whole strings, so a misspelt name counts 0 instead of failing.
    int count (const char* name) const { return (int)std::count (calls.begin(), calls.end(), name); }

    std::vector<std::string> calls;
};

/** The audio player as the session reaches it, recording what it is told. */
struct FakeAudioPlayer : public EditorSession::AudioPlayerLink
{
    bool isPlayerVisible() override { return visible; }
    void enableAudition() override { ++auditionEnabled; }
    void setEditorOpen (bool compact) override { compactViews.push_back (compact); }
    void setUserTempo (double bpm) override { userTempos.push_back (bpm); }
    void releasePreviewPlayer() override { ++released; }
    void stopPlayback() override { ++stopped; }
    bool isUsingRemotePlayer() override { return remote; }

    bool visible = true, remote = false;
    int auditionEnabled = 0, released = 0, stopped = 0;
    // One entry is added per setEditorOpen call, true for compact, so a test can check how often
    // the view was set as well as the last choice.
    std::vector<bool> compactViews;
    std::vector<double> userTempos;
};

/** A session whose unsaved-changes question answers with a chosen button and is counted. */
class QuestionAnsweringSession : public EditorSession
{
public:
    using EditorSession::EditorSession;

    int answer = 2; // "Cancel"
    int questionsAsked = 0;

protected:
    // Answering here keeps the test from waiting on a dialog. The answer is read at the time of
    // the call, so a test can change it between questions.
    int runModalAlert (const NotifyRequest&) override
    {
        ++questionsAsked;
        return answer;
    }
};

/** A session over its own undo manager, bus and options store, with no library. */
class SessionTestBase : public ::testing::Test
{
protected:
    // The services carry plain pointers to the fixture's members. Fields not set here keep their
    // defaults, and the library fixture adds its database to the result.
    AppServices makeServices()
    {
        AppServices s;
        s.undoManager = &undoManager;
        s.messageBus = &bus;
        s.options = &options;
        return s;
    }

    void TearDown() override
    {
        // The session has to go here and not in the destructor: a derived fixture's members, such
        // as the library, are destroyed before this base's members, and the session would be left
        // pointing at them. Pending messages are delivered afterwards, while the bus still exists.
        session.reset();
        svtest::deliverPendingMessages();
    }

    EditorTrack& track (int index) { return *session->getTrack (index); }

    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    // Declared last because its initialiser passes on the addresses of the members above, which
    // must be constructed by then.
    std::unique_ptr<QuestionAnsweringSession> session =
        std::make_unique<QuestionAnsweringSession> (makeServices());
};

/** A session over a library whose items have their files in a temporary library folder. */
class LibrarySessionTestBase : public SessionTestBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library.isReady());
        ASSERT_TRUE (
            svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true, synced));

        // The base has already built a session without a library. It is destroyed before its
        // successor is made, so two sessions never share the undo manager and bus.
        session.reset();
        auto withLibrary = makeServices();
        withLibrary.database = &library;
        session = std::make_unique<QuestionAnsweringSession> (withLibrary);
    }

    /** A library item with a one-second file beside it. */
    CloudItemLite addLibraryLoop (const juce::String& name)
    {
        CloudItemLite record;
        record.uuid = juce::Uuid();
        record.name = name;
        record.bpm = 120.0;
        // The hash is derived from the name, so equal names give equal hashes. A 64-bit value has
        // at most 16 hex digits; zeros on the left fill it up to 32.
        record.hash = juce::String::toHexString (name.hashCode64()).paddedLeft ('0', 32);
        EXPECT_TRUE (
            svtest::insertLibraryRow (library.getDb(), record.uuid, pack, name, false, synced, 120.0));

        // The session's own services resolve the path, so the file lands where the session will
        // look for it. The folder may not exist yet and is created first.
        const auto file = resolveItemFile (record.uuid, session->getServices());
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (writeWav (file));
        return record;
    }

    /** Runs the message loop until no track waits for audio and the loader is idle. */
    bool waitUntilLoaded()
    {
        // Both conditions are needed: a track can still be waiting for its audio when the loader
        // has nothing running, and the other way round.
        return svtest::pumpMessagesUntil (
            [this]
            {
                for (int i = 0; i < 8; ++i)
                    if (track (i).isLoadingAudio())
                        return false;

                return !session->isLoading();
            });
    }

    static bool writeWav (const juce::File& file)
    {
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        // The writer takes over the stream only if it is created successfully. Until then the
        // unique_ptr keeps it, so the early return below does not leak it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now
        juce::AudioBuffer<float> samples (1, 44100);

        // 44100 samples at 44100 Hz make one second, which is two beats at the 120 BPM given to
        // the item. The peak of 0.5 stays clear of clipping in 16 bits.
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample (0, i, (float)std::sin (i * 0.05) * 0.5f);

        return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    static constexpr juce::uint64 synced = CloudItemFlags::mask (CloudItemFlags::SYNCED);

    svtest::TempFolder libraryFolder;
    // The order of these members matters: the option needs the folder's path, and the library
    // takes the notifier's address, so both sources are declared before their users.
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    const juce::Uuid pack;
};
} // namespace sessiontest

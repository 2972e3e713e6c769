#pragma once

#include <common/sv_test_support.h>
#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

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

    int count (const char* name) const { return (int) std::count (calls.begin(), calls.end(), name); }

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
        session.reset();
        svtest::deliverPendingMessages();
    }

    EditorTrack& track (int index) { return *session->getTrack (index); }

    svtest::TempFolder folder;
    zel::AppOptions options { folder / "app_options.xml" };
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    std::unique_ptr<QuestionAnsweringSession> session = std::make_unique<QuestionAnsweringSession> (makeServices());
};
} // namespace sessiontest

#pragma once

// A scripted DAW plug-in for the tests of the application's end of the link: a server on a free
// loopback port that writes down what arrives and answers only when the test says so.

#include <audition/z_remote_preview_player.h>
#include <daw_link/sv_connection_server.h>
#include <daw_link/sv_daw_link_messages.h>

#include <gtest/gtest.h>

#include <vector>

namespace auditiontest
{
//==============================================================================
/** The far end of one connection: records what arrives, in order, and can answer. */
class PeerAgent : public SvConnectionAgent
{
public:
    ~PeerAgent() override { disconnect(); }

    struct Received
    {
        juce::String kind; // "audio" or the tree's type
        juce::ValueTree tree;
        int channels = 0, samples = 0;
        bool restart = false;
        int midiRoot = 0;
    };

    std::vector<Received> received; // message thread only

    int count (const juce::String& kind) const
    {
        int n = 0;

        for (auto& r : received)
            n += r.kind == kind ? 1 : 0;

        return n;
    }

    void sendServerState (const dawlink::ServerState& state, int version)
    {
        auto tree = dawlink::writeServerState (state);
        tree.setProperty (dawlink::ids::version, version, nullptr);
        ASSERT_TRUE (sendValueTree (tree));
    }

protected:
    void logMessage (int, const juce::String&) override {}

    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>> buffer, double, int root, bool restart) override
    {
        received.push_back ({"audio", {}, buffer->getNumChannels(), buffer->getNumSamples(), restart, root});
    }

    void valueTreeReceived (const juce::ValueTree& tree) override
    {
        received.push_back ({tree.getType().toString(), tree});
    }
};

/** A scripted plug-in: a server on a free loopback port whose connections are PeerAgents. */
class FakePeer : public SvConnectionServer
{
public:
    FakePeer() { EXPECT_TRUE (beginWaitingForSocket (0)); }
    ~FakePeer() override { stop(); }

    PluginRecord getRecord() const { return {"Fake Plugin", getBoundPort(), "Fake DAW", 1}; }

    /** The latest connection, or null. Message thread. */
    PeerAgent* latest() const
    {
        const juce::ScopedLock sl (lock);
        return agents.getLast();
    }

    int getNumConnections() const
    {
        const juce::ScopedLock sl (lock);
        return agents.size();
    }

protected:
    SvConnectionAgent* createConnectionObject() override
    {
        const juce::ScopedLock sl (lock);
        return agents.add (new PeerAgent());
    }

private:
    juce::CriticalSection lock;
    juce::OwnedArray<PeerAgent> agents;
};
} // namespace auditiontest

#pragma once

#include <daw_link/sv_connection_agent.h>
#include <daw_link/sv_connection_server.h>
#include <daw_link/sv_daw_link_messages.h>

#include <common/sv_message_pump.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace plugintest
{

/** The shared message pump under the short names these tests use (see svtest::pumpMessagesUntil). */
inline bool pumpUntil (const std::function<bool()>& condition, int limitMs = 20000)
{
    return svtest::pumpMessagesUntil (condition, limitMs);
}

/** Runs the message loop for a while (see svtest::pumpMessagesFor). */
inline void pumpFor (int milliseconds)
{
    svtest::pumpMessagesFor (milliseconds);
}

/** The port-file folder, emptied. */
juce::File cleanPortFolder();

//==============================================================================
/** A client of a plug-in instance that records every tree it receives (message thread). */
class RecordingClient : public SvConnectionAgent
{
public:
    RecordingClient() = default;
    ~RecordingClient() override { disconnect(); }

    /** Trees received so far of one type. */
    std::vector<juce::ValueTree> received (const juce::Identifier& type) const;

    /** The number of trees of one type received so far. */
    int count (const juce::Identifier& type) const { return (int)received (type).size(); }

    /** Forgets everything received so far. */
    void clear() { trees.clear(); }

    bool lost = false;

protected:
    void connectionLost() override { lost = true; }
    void logMessage (int, const juce::String&) override {}
    void audioReceived (std::unique_ptr<juce::AudioBuffer<float>>, double, int, bool) override {}
    void valueTreeReceived (const juce::ValueTree& tree) override { trees.push_back (tree); }

private:
    std::vector<juce::ValueTree> trees;
};

//==============================================================================
/** Stands in for the application's announcement port: records every tree that arrives. */
class AnnouncementListener : public SvConnectionServer
{
public:
    AnnouncementListener();
    ~AnnouncementListener() override;

    /** The number of "pluginStarted" messages received. */
    int getNumAnnouncements() const;

protected:
    SvConnectionAgent* createConnectionObject() override;

private:
    juce::OwnedArray<RecordingClient, juce::CriticalSection> connections;
};

//==============================================================================
/** A stereo buffer holding the same value in every sample of channel 0 and 1. */
std::unique_ptr<juce::AudioBuffer<float>> makeConstantAudio (int numSamples, float value);

} // namespace plugintest

/*
 * Drives the processor the way a host does, block by block, and checks what it reports and how
 * loud its output is. Audio and client states handed to it may need several blocks to take effect,
 * so most tests poll with processUntil(), which processes a block before each look at the result.
 * Clients are represented by agents without a connection, since only the identity of the sender
 * matters to the rules tested here. Agents and play heads are tied to the processor, so the order
 * in which they are released matters.
 */
#include "plugin_test_support.h"

#include <sv_plugin_connection_server.h>
#include <sv_plugin_processor.h>

#include <gtest/gtest.h>

namespace
{
/** A host play head with a fixed tempo and transport. */
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result stands for a host that has a play head but cannot give a position.
        if (!hasPosition)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    // Tests change these between blocks to act out a host that stops or loses its position.
    double bpm = 90.0, ppq = 8.0;
    bool playing = true, hasPosition = true;
};

struct Processor : public ::testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<SonivaultAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
    }

    void TearDown() override
    {
        // Agents that were never connected are not in the server's list: release them first.
        for (auto& agent : agents)
            processor->releaseAgent (agent.get());

        // The agents were built with references to the processor and its server, so they must be
        // gone before the processor is. A test that resets the processor itself must not have made
        // agents, or the loop above would use a null pointer.
        agents.clear();
        processor = nullptr;
    }

    /** An agent without a connection: enough to stand for a client in the active-client rule. */
    SvServerAgent* makeAgent()
    {
        // The list keeps ownership. The returned pointer stays valid when the list grows, because
        // only the owning pointers move.
        agents.push_back (std::make_unique<SvServerAgent> (*processor, *processor->getServer()));
        return agents.back().get();
    }

    float processBlock (juce::MidiBuffer& midi)
    {
        // The size matches what prepareToPlay() announced. The samples start uninitialised, so a
        // result of 0.0 means the processor really wrote silence to both channels.
        juce::AudioBuffer<float> buffer (2, 512);
        processor->processBlock (buffer, midi);
        return buffer.getMagnitude (0, 512);
    }

    float processBlock()
    {
        juce::MidiBuffer midi;
        return processBlock (midi);
    }

    /** Processes blocks (letting queued commands through) until the condition holds. */
    bool processUntil (const std::function<bool()>& condition)
    {
        // Each poll processes a block first and tests the condition afterwards, so the condition
        // sees the state that block left. The limit is 5 seconds instead of the helper's default
        // of 20.
        return plugintest::pumpUntil (
            [&]
            {
                processBlock();
                return condition();
            },
            5000);
    }

    void play (SvServerAgent* sender, bool playing)
    {
        dawlink::ClientState state;
        state.isPlaying = playing;
        // The test audio lasts one second, about 86 blocks of 512 samples, so looping keeps it
        // from running out while a test is polling.
        state.isLooping = true;
        state.gain = 1.0f;
        processor->applyClientState (sender, state);
    }

    std::unique_ptr<SonivaultAudioProcessor> processor;
    std::vector<std::unique_ptr<SvServerAgent>> agents;
};
} // namespace

TEST_F (Processor, PresentsTheInstrumentIdentityToTheHost)
{
    EXPECT_EQ (processor->getName(), "Sonivault");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (std::isinf (processor->getTailLengthSeconds()));
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (juce::String (JucePlugin_Manufacturer), "Quillhaven");
    EXPECT_EQ (juce::String (JucePlugin_VersionString), "6.1.0");
    EXPECT_EQ (juce::String (JucePlugin_Vst3Category), "Instrument|Synth");

    // The saved state is always 42 zero bytes, whatever the block held.
    for (size_t initialSize : {(size_t)0, (size_t)100})
    {
        // The two sizes cover a block that has to grow and one that has to shrink. The fill
        // pattern makes any byte that was kept instead of overwritten visible.
        juce::MemoryBlock state (initialSize);
        state.fillWith (0x5a);
        processor->getStateInformation (state);
        ASSERT_EQ (state.getSize(), (size_t)42);

        for (size_t i = 0; i < state.getSize(); ++i)
            EXPECT_EQ (state[i], 0) << i;
    }
}

TEST_F (Processor, InstanceNumbersCountUpAndAreNeverReused)
{
    auto second = std::make_unique<SonivaultAudioProcessor>();
    EXPECT_EQ (second->instanceId, processor->instanceId + 1);

    // Destroying the first processor must not free its number: the third still gets one more than
    // the second.
    processor = nullptr;
    SonivaultAudioProcessor third;
    EXPECT_EQ (third.instanceId, second->instanceId + 1);
}

TEST_F (Processor, CanPlayNowFollowsTheHostsCalls)
{
    // Preparing the processor is not enough; the flag rises only once a block has been processed.
    EXPECT_FALSE (processor->canPlayNow.load());
    processBlock();
    EXPECT_TRUE (processor->canPlayNow.load());

    // Three ticks without a block are tolerated and the fourth clears the flag. The next block
    // sets it again at once.
    for (int i = 0; i < 3; ++i)
        processor->tick();
    EXPECT_TRUE (processor->canPlayNow.load());

    processor->tick();
    EXPECT_FALSE (processor->canPlayNow.load());

    processBlock();
    EXPECT_TRUE (processor->canPlayNow.load());
}

TEST_F (Processor, ReadsTheHostTempoAndKeepsTheLastReadingWithoutOne)
{
    processBlock();
    // Without a play head the processor reports 120 beats per minute at position 0.
    EXPECT_DOUBLE_EQ (processor->tempo.load(), 120.0);
    EXPECT_DOUBLE_EQ (processor->ppqPosition.load(), 0.0);

    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    processBlock();
    EXPECT_DOUBLE_EQ (processor->tempo.load(), 90.0);
    EXPECT_DOUBLE_EQ (processor->ppqPosition.load(), 8.0);

    // The play head is still attached but gives no position now. The readings must stay at 90 and
    // 8, not fall back to 120 and 0.
    playHead.hasPosition = false;
    processBlock();
    EXPECT_DOUBLE_EQ (processor->tempo.load(), 90.0);
    EXPECT_DOUBLE_EQ (processor->ppqPosition.load(), 8.0);

    // The play head is a local object and dies before the fixture's processor, so it is detached
    // first.
    processor->setPlayHead (nullptr);
}

TEST_F (Processor, PlayingUnderARunningHostReportsSynchronisedPlayback)
{
    TestPlayHead playHead;
    processor->setPlayHead (&playHead);

    auto* client = makeAgent();
    // The last argument is false, so the audio is only loaded; playback starts with the client
    // state sent next.
    processor->setAudio (plugintest::makeConstantAudio (44100, 0.25f), client, 44100.0, 60, false);
    play (client, true);
    EXPECT_TRUE (processUntil ([&] { return processor->transportState.load() == 3; }));

    // Stopping the host pauses a preview that was following it.
    playHead.playing = false;
    EXPECT_TRUE (processUntil ([&] { return processor->transportState.load() == 1; }));

    processor->setPlayHead (nullptr);
}

TEST_F (Processor, ClientStatesCountOnlyFromTheClientThatSentTheAudio)
{
    auto* owner = makeAgent();
    auto* stranger = makeAgent();

    // Before any audio nobody steers anything.
    play (stranger, true);
    // The block gives the ignored request a chance to act, so that state 0 means something.
    processBlock();
    EXPECT_EQ (processor->transportState.load(), 0);

    processor->setAudio (plugintest::makeConstantAudio (44100, 0.25f), owner, 44100.0, 60, false);
    // Ownership changes as soon as setAudio() returns, without waiting for a block.
    EXPECT_EQ (processor->getActiveAgent(), owner);

    // There is no event to wait for when nothing should happen, so a fixed number of blocks is
    // processed before checking that the state is still 0.
    play (stranger, true);
    processor->restartPlayback (stranger);
    for (int i = 0; i < 4; ++i)
        processBlock();
    EXPECT_EQ (processor->transportState.load(), 0);

    play (owner, true);
    // With no play head attached, playback reports 2; under a running host it would be 3.
    EXPECT_TRUE (processUntil ([&] { return processor->transportState.load() == 2; }));

    // Releasing an agent that does not own the audio must not disturb playback.
    processor->releaseAgent (stranger);
    processBlock();
    EXPECT_EQ (processor->transportState.load(), 2);

    // Releasing the owner clears the active agent at once, while the transport may need more
    // blocks to stop. TearDown() releases both agents a second time, so releaseAgent() has to
    // accept that.
    processor->releaseAgent (owner);
    EXPECT_EQ (processor->getActiveAgent(), nullptr);
    EXPECT_TRUE (processUntil ([&] { return processor->transportState.load() == 0; }));
}

TEST_F (Processor, PassesNoMidiOnAndPlaysTheEditorKeyboard)
{
    auto* client = makeAgent();
    processor->setAudio (plugintest::makeConstantAudio (44100, 0.5f), client, 44100.0, 60, false);
    // Lets the new audio reach the audio code, since the checks that follow look at single blocks.
    processBlock();

    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    EXPECT_EQ (processBlock (hostMidi), 0.0f);
    // The processor must empty the host's buffer, or the events would be passed on as its own
    // output.
    EXPECT_TRUE (hostMidi.isEmpty());

    // A key on the on-screen keyboard sounds the loaded audio in the next block.
    processor->keyboardState.noteOn (1, 60, 1.0f);
    // The audio is a constant 0.5, so the limit of 0.1 asks for clear sound without fixing the
    // exact gain.
    EXPECT_GT (processBlock(), 0.1f);

    processor->keyboardState.noteOff (1, 60, 0.0f);
    // The sound may take several blocks to die away. Each poll processes two: one in
    // processUntil() and the one measured here.
    EXPECT_TRUE (processUntil (
        [&]
        {
            juce::MidiBuffer none;
            return processBlock (none) == 0.0f;
        }));
}

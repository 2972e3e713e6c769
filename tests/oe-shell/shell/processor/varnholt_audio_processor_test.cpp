// The instrument plug-in's processor in-process, as a host drives it: what preparing does to its
// engine instance, and what a block hands the engine (the host's transport, the MIDI events at
// their frames, the host's buffers to write).

#include <shell/varnholt_audio_processor.h>

#include <common/sv_allocation_counter.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/script_runtime.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

/** What the instrument's script runtime receives, with the engine's frame clock at each MIDI
    event. Reserved up front, so that recording allocates nothing on the audio path. */
struct RuntimeRecorder : OndrelEngine::ScriptRuntime::Listener
{
    struct Midi
    {
        int status, data1, data2;
        uint32_t clock;
    };

    explicit RuntimeRecorder (OndrelEngine::OEPub& engineToWatch) : engine (engineToWatch)
    {
        events.reserve (256);
        midi.reserve (256);
    }

    void eventDispatched (const OndrelEngine::ScriptEvent& event) override
    {
        if (events.size() < events.capacity())
            events.push_back (event);
    }

    void midiProcessed (int status, int data1, int data2, float) override
    {
        if (midi.size() < midi.capacity())
            midi.push_back ({status, data1, data2, engine.getEngineContext().sampleClock.load()});
    }

    OndrelEngine::OEPub& engine;
    std::vector<OndrelEngine::ScriptEvent> events;
    std::vector<Midi> midi;
};

/** A host's play head that reports what the test sets, or nothing. */
class SetPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    juce::Optional<PositionInfo> position;
};

class VarnholtAudioProcessorTest : public ::testing::Test
{
protected:
    VarnholtAudioProcessorTest() { runtime().setListener (&recorder); }
    ~VarnholtAudioProcessorTest() override { runtime().setListener (nullptr); }

    OndrelEngine::ScriptRuntime& runtime()
    {
        return processor.getEngine().getInstrument()->getScriptRuntime();
    }
    const OndrelEngine::EngineContext& context() { return processor.getEngine().getEngineContext(); }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VarnholtAudioProcessor processor;
    RuntimeRecorder recorder{processor.getEngine()};
    juce::AudioBuffer<float> buffer{2, hostBlock};
    juce::MidiBuffer midi;
};

TEST_F (VarnholtAudioProcessorTest, PreparingAnnouncesSixteenOutputsLaysOneStereoBusAndReleasesALoadsLock)
{
    // A load keeps the render lock, failed or not, until the instance is prepared.
    processor.getEngine().loadInstrument ("not an instrument");
    ASSERT_TRUE (processor.getEngine().holdsLoadLock());

    processor.prepareToPlay (hostRate, hostBlock);

    EXPECT_FALSE (processor.getEngine().holdsLoadLock());
    EXPECT_EQ (context().sampleRate, static_cast<float> (hostRate));
    ASSERT_EQ (context().numOutputBuses, 1);
    EXPECT_EQ (context().outputBuses[0].channels, 2);

    std::vector<int> outputs;

    for (const auto& event : recorder.events)
    {
        if (event.kind == OndrelEngine::ScriptEvent::ioChanged)
        {
            EXPECT_EQ (event.parameters[1], 1) << "output " << event.parameters[0];
            outputs.push_back (event.parameters[0]);
        }
    }

    EXPECT_EQ (outputs, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_NE (processor.getEngine().getParameterChangeListener(), nullptr)
        << "the processor listens to its instance's parameter changes";
}

TEST_F (VarnholtAudioProcessorTest, ABlockWritesTheHostsBuffersWithEachEventAtItsFrame)
{
    processor.prepareToPlay (hostRate, hostBlock);

    // Hosts hand over buffers with anything in them; what the engine leaves is silence (keys
    // between the demo kit's pads and its loop's slices, which no zone plays).
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, hostBlock);

    midi.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8)100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 56, (juce::uint8)100), 100);
    midi.addEvent (juce::MidiMessage::noteOff (1, 52), 511);

    const auto clockBefore = context().sampleClock.load();
    processor.processBlock (buffer, midi);

    EXPECT_EQ (context().sampleClock.load() - clockBefore, static_cast<uint32_t> (hostBlock));
    ASSERT_EQ (recorder.midi.size(), 3u);
    const int expected[][3] = {{0x90, 52, 0}, {0x90, 56, 100}, {0x80, 52, 511}};

    for (size_t i = 0; i < recorder.midi.size(); ++i)
    {
        SCOPED_TRACE ("event " + std::to_string (i));
        EXPECT_EQ (recorder.midi[i].status, expected[i][0]);
        EXPECT_EQ (recorder.midi[i].data1, expected[i][1]);
        EXPECT_EQ (recorder.midi[i].clock - clockBefore, static_cast<uint32_t> (expected[i][2]))
            << "the engine had rendered up to the event's frame";
    }

    EXPECT_EQ (buffer.getMagnitude (0, hostBlock), 0.0f);

    // The bus ends inside the host's block, on its last slice.
    const auto& bus = context().outputBuses[0];

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* start = buffer.getReadPointer (channel);
        EXPECT_TRUE (bus.channelPointers[channel] >= start &&
                     bus.channelPointers[channel] < start + hostBlock)
            << "channel " << channel;
    }
}

TEST_F (VarnholtAudioProcessorTest, ABlockHandsTheEngineTheHostsTransport)
{
    struct Case
    {
        const char* name;
        bool hasPlayHead, hasPosition, hasBpm;
        double expectedTempo;
        int expectedBeatsPerBar;
        bool expectedPlaying;
        double expectedBeatPosition; // at the block's start
    };

    // Without a play head, a position or a tempo, the engine keeps what it had: 120 BPM in 4/4,
    // stopped at the start.
    const Case cases[] = {
        {"no play head", false, false, false, 120.0, 4, false, 0.0},
        {"a play head without a position", true, false, false, 120.0, 4, false, 0.0},
        {"a position without a tempo", true, true, false, 120.0, 3, true, 8.0},
        {"a full position", true, true, true, 90.0, 3, true, 8.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VarnholtAudioProcessor instance;
        SetPlayHead head;

        if (c.hasPosition)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature{3, 4});
            info.setPpqPositionOfLastBarStart (6.0);
            info.setPpqPosition (8.0);
            info.setIsPlaying (true);

            if (c.hasBpm)
                info.setBpm (90.0);

            head.position = info;
        }

        if (c.hasPlayHead)
            instance.setPlayHead (&head);

        instance.prepareToPlay (hostRate, hostBlock);
        instance.processBlock (buffer, midi);

        const auto& engineContext = instance.getEngine().getEngineContext();
        EXPECT_DOUBLE_EQ (engineContext.tempo, c.expectedTempo);
        EXPECT_EQ (engineContext.beatsPerBar, c.expectedBeatsPerBar);
        EXPECT_EQ (engineContext.beatUnit, 4);
        EXPECT_EQ (engineContext.playing != 0, c.expectedPlaying);

        // The block itself moves the position on at the tempo of the moment.
        const double blockBeats = hostBlock * c.expectedTempo / 60.0 / hostRate;
        EXPECT_NEAR (engineContext.beatPosition, c.expectedBeatPosition + blockBeats, 1e-9);

        instance.setPlayHead (nullptr);
    }
}

// The audio thread's promise, for the whole processor: the host's play head read, the transport
// handed over, the block cut up and its MIDI sent, block after block, without an allocation.
TEST_F (VarnholtAudioProcessorTest, BlocksAllocateNothing)
{
    SetPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (100.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
    head.position = info;
    processor.setPlayHead (&head);
    processor.prepareToPlay (hostRate, hostBlock);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 200);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 400);

    // The first block may set up what the engine keeps for the audio thread.
    processor.processBlock (buffer, midi);

    const auto allocations = svtest_alloc::countAllocationsDuring (
        [&]
        {
            for (int block = 0; block < 1000; ++block)
            {
                // Playing and stopping in turns, moving on by a block each time.
                info.setIsPlaying ((block / 50) % 2 == 0);
                info.setPpqPosition (block * hostBlock * 100.0 / 60.0 / hostRate);
                info.setPpqPositionOfLastBarStart (std::floor (*info.getPpqPosition() / 4.0) * 4.0);
                head.position = info;
                processor.processBlock (buffer, midi);
            }
        });

    EXPECT_EQ (allocations, 0);
    processor.setPlayHead (nullptr);
}

/** Points the resource folder at `folder` while it lives, as an installation's content would be. */
struct InstrumentsFolder
{
    explicit InstrumentsFolder (const std::string& folder)
    {
        if (const char* old = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"))
            previous = old;

        ::setenv ("SONIVAULT_INSTRUMENTS_DIR", folder.c_str(), 1);
    }

    ~InstrumentsFolder()
    {
        if (previous.empty())
            ::unsetenv ("SONIVAULT_INSTRUMENTS_DIR");
        else
            ::setenv ("SONIVAULT_INSTRUMENTS_DIR", previous.c_str(), 1);
    }

    std::string previous;
};

TEST (VarnholtAudioProcessorContent, ANewInstanceLoadsItsContentsFirstInstrumentOrKeepsTheDefault)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto empty = std::filesystem::temp_directory_path() / "oe-shell-no-content";
    std::filesystem::create_directories (empty);

    struct Case
    {
        std::string folder;
        std::string instrumentName;
        std::string hostParameters;
    };

    // The demo content's instruments are listed in order; without content the instance keeps the
    // default instrument, which has no name. The host sees every control the demo's window binds
    // to a parameter of its own, the toggles' as well as the knobs'.
    const Case cases[] = {
        {OE_SHELL_DEMO_INSTRUMENTS_DIR, "Demo Kit", "dynamics,mute,pan,pattern pad,play pattern,tune,volume"},
        {empty.string(), "", ""}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        const InstrumentsFolder folder (c.folder);
        VarnholtAudioProcessor processor;
        auto* instrument = processor.getEngine().getInstrument();
        ASSERT_NE (instrument, nullptr);

        const char* name = instrument->getText (OndrelEngine::Instrument::rowName);
        EXPECT_EQ (std::string (name != nullptr ? name : ""), c.instrumentName);

        juce::StringArray shown;

        // The slots beyond the instrument's parameters are bound to nothing and have no name.
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (64).isNotEmpty())
                shown.add (parameter->getName (64));

        shown.sort (false);
        EXPECT_EQ (shown.joinIntoString (",").toStdString(), c.hostParameters);

        // The loaded instrument plays once the host prepares the instance.
        processor.prepareToPlay (hostRate, hostBlock);
        EXPECT_FALSE (processor.getEngine().holdsLoadLock());

        juce::AudioBuffer<float> buffer{2, hostBlock};
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)100), 0);
        processor.processBlock (buffer, midi);
    }

    std::filesystem::remove_all (empty);
}
} // namespace

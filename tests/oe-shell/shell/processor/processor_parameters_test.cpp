// The processor's parameters and its UI's ways into the engine, in-process: the host parameters
// over the published parameters, engine changes as the host sees them, edits from the UI, the UI
// note slot and the note-state callbacks, and an audio thread that never allocates for any of it.

#include "host_parameter_log.h"
#include "processor_test_access.h"

#include <shell/varnholt_audio_processor.h>

#include <common/sv_allocation_counter.h>
#include <engine/instrument.h>
#include <engine/script_runtime.h>
#include <oe-shell/scripting/script_test_support.h>
#include <scripting/script_host.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int cutoffController = 20;
constexpr int otherController = 21;

/** One script with four controls; the first three are shown in the host (the level meter is
    silent), the last one is not. The script answers a change of its cutoff by setting the
    last, and colours the key of every note it plays. */
const char* const instrumentWithControls =
    "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
    "'Script':'on init\\n  declare cutoff\\n  declare mode\\n  declare meter\\n  declare hidden\\n"
    "  ui_knob(cutoff, 0, 1000, 1)\\n  ui_menu(mode)\\n  add_menu_item(mode, \"Soft\", 0)\\n"
    "  add_menu_item(mode, \"Hard\", 1)\\n  ui_level_meter(meter)\\n  ui_knob(hidden, 0, 10, 1)\\nend on\\n"
    "on ui_control(cutoff)\\n  hidden = 3\\nend on\\n"
    "on note\\n  set_key_color(EVENT_NOTE, 3)\\nend on'}] }";

using oeprocessortest::HostLog;

/** The MIDI the instrument's script runtime receives. */
struct MidiRecorder : OndrelEngine::ScriptRuntime::Listener
{
    MidiRecorder() { midi.reserve (64); }

    void eventDispatched (const OndrelEngine::ScriptEvent&) override {}

    void midiProcessed (int status, int data1, int data2, float) override
    {
        if (midi.size() < midi.capacity())
            midi.push_back ({status, data1, data2});
    }

    std::vector<std::vector<int>> midi;
};

/** Runs the message loop until the condition holds (or a generous bound passes). */
template <typename Condition> bool pumpUntil (Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

class ProcessorParametersTest : public ::testing::Test
{
protected:
    ProcessorParametersTest()
    {
        auto& engine = processor.getEngine();
        engine.loadInstrument (instrumentWithControls);

        for (const auto& parameter : engine.getPublishedParameters())
            parameter->automatable = parameter->key != "hidden";

        VarnholtAudioProcessorTestAccess::remakeParameterEntries (processor);
        processor.prepareToPlay (hostRate, hostBlock);

        for (auto* parameter : processor.getParameters())
            parameter->addListener (&host);

        engine.assignMidiControllerAtPath (cutoffController, "Scripts/0/cutoff");
        engine.assignMidiControllerAtPath (otherController, "Scripts/0/mode");
    }

    ~ProcessorParametersTest() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (&host);
    }

    OndrelEngine::OEParameter& published (const std::string& key)
    {
        return *processor.getEngine().findPublishedParameter (key);
    }

    void renderWithController (int controller, int value)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
        processor.processBlock (buffer, midi);
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VarnholtAudioProcessor processor;
    HostLog host;
    juce::AudioBuffer<float> buffer{2, hostBlock};
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ProcessorParametersTest, TheHostSeesThePublishedParametersShownInTheHost)
{
    // The host's list is fixed: the shown parameters in its first slots, the rest bound to nothing.
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), VarnholtAudioProcessor::numHostParameterSlots);

    const char* const names[] = {"cutoff", "mode", "meter", ""};

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), "slot_" + juce::String (i));
        EXPECT_EQ (hosted->getName (64).toStdString(), names[std::min (i, 3)]);
    }

    EXPECT_EQ (parameters[1]->getAllValueStrings(), juce::StringArray ({"Soft", "Hard"}));
    EXPECT_EQ (parameters[1]->getNumSteps(), 2);

    // A host write lands in the script's control and is counted for the UI's bindings.
    auto* entry = processor.findParameterEntry ("cutoff");
    ASSERT_NE (entry, nullptr);
    const auto countBefore = entry->changeCount.load();
    parameters[0]->setValueNotifyingHost (0.25f);

    EXPECT_NEAR (published ("cutoff").getNormalizedValue(), 0.25, 1e-6);
    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.25f);
    EXPECT_EQ (entry->changeCount.load(), countBefore + 1);
    EXPECT_EQ (processor.getEngine().valueToStringAtPath ("Scripts/0/cutoff", 0.25),
               parameters[0]->getText (0.25f, 100).toStdString());

    // The script hears of it at the next block.
    EXPECT_EQ (published ("hidden").getValue(), 0.0);
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (published ("hidden").getValue(), 3.0, 1e-6);
}

/** Tells whether the host was asked to read the parameters' names again. */
struct HostDisplayLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        infoChanges += details.parameterInfoChanged ? 1 : 0;
    }

    int infoChanges = 0;
};

// Another instrument loaded into the running processor: the host keeps its list, so each slot
// now drives the new instrument's parameter of its number (or nothing), under that parameter's
// name, and the host is told to read the names and values again; automation on a slot reaches
// the new instrument's script, and its own changes reach the host through the slot.
TEST_F (ProcessorParametersTest, AnotherInstrumentTakesTheHostSlotsByNumberAndTheHostIsTold)
{
    const auto slots = processor.getParameters();
    HostDisplayLog display;
    processor.addListener (&display);
    host.take();

    const char* const another =
        "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
        "'Script':'on init\\n  declare automatable depth\\n  declare heard\\n  declare automatable gate_time\\n"
        "  ui_knob(depth, 0, 100, 1)\\n  ui_knob(heard, 0, 100, 1)\\n  ui_knob(gate_time, 0, 10, 1)\\n"
        "  gate_time = 5\\nend on\\n"
        "on ui_control(depth)\\n  heard = depth\\nend on'}] }";
    auto& engine = processor.getEngine();
    ASSERT_TRUE (engine.loadInstrument (another));
    processor.prepareToPlay (hostRate, hostBlock);
    processor.removeListener (&display);

    ASSERT_EQ (processor.getParameters(), slots) << "the host's list stays as it was";
    const char* const names[] = {"depth", "gate time", "", ""};

    for (int i = 0; i < slots.size(); ++i)
        EXPECT_EQ (slots[i]->getName (64).toStdString(), names[std::min (i, 3)]) << "slot " << i;

    EXPECT_EQ (display.infoChanges, 1);
    const auto told = host.take();
    EXPECT_NE (std::find (told.begin(), told.end(), "1 value 0.500"), told.end()) << "the new value of slot 1";
    EXPECT_EQ (processor.findParameterEntry ("cutoff"), nullptr);

    // Automation on slot 0 reaches the script, which answers at the next block.
    auto* depth = processor.findParameterEntry ("depth");
    ASSERT_NE (depth, nullptr);
    const auto countBefore = depth->changeCount.load();
    slots[0]->setValueNotifyingHost (0.25f);
    EXPECT_NEAR (published ("depth").getNormalizedValue(), 0.25, 1e-6);
    EXPECT_EQ (depth->changeCount.load(), countBefore + 1);
    processor.processBlock (buffer, midi);
    EXPECT_NEAR (published ("heard").getValue(), 25.0, 1e-6);

    // A slot bound to nothing drives nothing; the instrument's own change reaches its slot.
    slots[2]->setValueNotifyingHost (1.0f);
    EXPECT_NEAR (published ("gate_time").getNormalizedValue(), 0.5, 1e-6);
    host.take();
    engine.assignMidiControllerAtPath (cutoffController, "Scripts/0/gate_time");
    renderWithController (cutoffController, 127);
    EXPECT_EQ (host.take(), (std::vector<std::string>{"1 begin", "1 value 1.000", "1 end"}));
}

TEST_F (ProcessorParametersTest, AnEngineChangeReachesTheHostAsAGestureAroundTheValue)
{
    // A learned controller on the audio thread: the host hears of it from the message thread.
    std::thread audioThread ([this] { renderWithController (cutoffController, 127); });
    audioThread.join();
    EXPECT_NEAR (published ("cutoff").getNormalizedValue(), 1.0, 1e-6);

    ASSERT_TRUE (pumpUntil ([this] { return host.size() >= 3; }));
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 begin", "0 value 1.000", "0 end"}));

    // On the message thread it is told at once.
    renderWithController (cutoffController, 0);
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 begin", "0 value 0.000", "0 end"}));
}

// A change made off the message thread waits for the timer; meanwhile the host may come to the
// same value by itself (its own write, or a restore that told it), and then hears no gesture
// around a value it already holds. A restore that found the value already moved tells the host
// nothing, so the waiting report still does.
TEST_F (ProcessorParametersTest, AWaitingEngineChangeReachesTheHostOnlyWhereItIsNotAlready)
{
    auto* slot = processor.getParameters()[0];
    ASSERT_EQ (slot->getName (64), "cutoff");

    juce::MemoryBlock halfwayState;
    slot->setValueNotifyingHost (0.5f);
    processor.getStateInformation (halfwayState);
    slot->setValueNotifyingHost (0.0f);
    host.take();

    // As the script's answer on the audio thread would move it.
    const auto moveOffTheMessageThread = [this]
    {
        std::thread scriptThread (
            [this]
            {
                published ("cutoff").setNormalizedValue (0.5);
                processor.getEngine().getParameterChangeListener()->parameterChanged (&published ("cutoff"));
            });
        scriptThread.join();
    };

    moveOffTheMessageThread();
    slot->setValueNotifyingHost (0.5f);
    VarnholtAudioProcessorTestAccess::runTimer (processor);
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 value 0.500"})) << "the host's own write, no gesture";

    slot->setValueNotifyingHost (0.0f);
    host.take();
    moveOffTheMessageThread();
    processor.setStateInformation (halfwayState.getData(), (int)halfwayState.getSize());
    VarnholtAudioProcessorTestAccess::runTimer (processor);
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 begin", "0 value 0.500", "0 end"}));
}

TEST_F (ProcessorParametersTest, EngineChangesReachTheBindingsAtThePollExceptSilentOnes)
{
    auto* cutoff = processor.findParameterEntry ("cutoff");
    auto* meter = processor.findParameterEntry ("meter");
    const auto cutoffBefore = cutoff->changeCount.load();
    const auto meterBefore = meter->changeCount.load();

    // As the engine reports its own changes (a script's, a learned controller's).
    auto* listener = processor.getEngine().getParameterChangeListener();
    ASSERT_TRUE (published ("meter").silent);
    published ("cutoff").setNormalizedValue (0.25);
    listener->parameterChanged (&published ("cutoff"));
    listener->parameterChanged (&published ("meter"));

    EXPECT_EQ (cutoff->changeCount.load(), cutoffBefore + 1) << "counted after the context was told";
    EXPECT_EQ (meter->changeCount.load(), meterBefore) << "a level meter's changes go to no binding";

    // The meter's row has no range: its value for the host stays 0, so the host hears nothing of
    // its changes, not a gesture at every level the script writes.
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 begin", "0 value 0.250", "0 end"}));
}

TEST_F (ProcessorParametersTest, AnEditFromTheUiMarksTheParametersDirtyOnceForTheScript)
{
    auto* context = processor.getUiContext();
    ASSERT_NE (context, nullptr) << "the script's UI context belongs to the processor";
    auto& script = *processor.getScriptHost();
    ASSERT_EQ (OndrelEngine::testing::evaluate (
                   script, "globalThis.heard = [];"
                           "OndrelEngine.setParametersDirtyCallback(function (d) { heard.push(d); }); 'ok'"),
               "ok");

    // A parameter the host does not see is set directly and marks the parameters dirty; the flag
    // reaches the script only when it changes.
    const auto hidden = published ("hidden").index;
    context->setParameterValue (hidden, 5.0);
    context->setParameterValue (hidden, 7.0);
    EXPECT_NEAR (published ("hidden").getValue(), 7.0, 1e-6);
    EXPECT_TRUE (processor.areParametersDirty());

    EXPECT_EQ (OndrelEngine::testing::evaluate (script, "OndrelEngine.setParametersDirty(false); "
                                                        "String(OndrelEngine.areParametersDirty())"),
               "false");
    EXPECT_TRUE (OndrelEngine::testing::eventually (
        [&script] { return OndrelEngine::testing::evaluate (script, "heard.join()") == "true,false"; }));
    EXPECT_TRUE (host.take().empty());

    // One the host sees goes through its host parameter, which tells the host.
    context->setParameterValue (published ("cutoff").index, 500.0);
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 value 0.500"}));
    EXPECT_FALSE (processor.areParametersDirty());

    context->beginParameterGesture (published ("cutoff").index);
    context->endParameterGesture (published ("cutoff").index);
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 begin", "0 end"}));
}

TEST_F (ProcessorParametersTest, TheUiNoteSlotEndsTheOldNoteAndStartsTheNewOneAtTheBlocksStart)
{
    struct Step
    {
        uint32_t word;
        std::vector<std::vector<int>> expected;
    };

    const auto slot = [] (int note, int velocity, int channel)
    { return (uint32_t)(note * 256 + velocity) | ((uint32_t)channel << 16); };

    // Only a changed word sends anything; a velocity of 0 starts nothing.
    const Step steps[] = {
        {slot (60, 100, 0), {{0x90, 60, 100}}},
        {slot (60, 100, 0), {}},
        {slot (62, 90, 1), {{0x90, 60, 0}, {0x91, 62, 90}}},
        {slot (64, 0, 1), {{0x91, 62, 0}}},
        {0, {}},
    };

    MidiRecorder recorder;
    auto& runtime = processor.getEngine().getInstrument()->getScriptRuntime();
    runtime.setListener (&recorder);
    midi.clear();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.word);
        recorder.midi.clear();
        processor.uiNoteSlot = step.word;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (recorder.midi, step.expected);
    }

    runtime.setListener (nullptr);
}

TEST_F (ProcessorParametersTest, NoteStateCallbacksRunOnTheMessageThreadWhenTheStateMoved)
{
    std::atomic<int> first{0}, second{0};
    const auto firstHandle = processor.addNoteStateCallback (
        [&first] { first += juce::MessageManager::existsAndIsCurrentThread() ? 1 : 1000; });
    processor.addNoteStateCallback ([&second] { ++second; });

    // The script colours a key on the audio thread; the block after tells the message thread.
    const auto playNote = [this] (int note)
    {
        std::thread audioThread (
            [this, note]
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
                processor.processBlock (buffer, midi);
                midi.clear();
                processor.processBlock (buffer, midi);
            });
        audioThread.join();
    };

    // A binding whose change the test makes shows that a tick of the timer has passed.
    auto* context = processor.getUiContext();
    ASSERT_NE (context, nullptr);
    std::atomic<int> polls{0};
    UiPropertyTable table{{"cutoff", UiProperty::forParameter (context, published ("cutoff").index)}};
    ASSERT_TRUE (UiContext::bindProperties (*context, table, {"cutoff"}, [&polls] (auto) { ++polls; }));
    const auto waitForATick = [&]
    {
        const int before = polls;
        ++processor.findParameterEntry ("cutoff")->changeCount;
        return pumpUntil ([&] { return polls == before + 1; });
    };

    playNote (60);
    ASSERT_TRUE (pumpUntil ([&] { return first == 1 && second == 1; }));

    // Blocks that change nothing run nothing; a removed callback never runs again.
    std::thread quietThread ([this] { midi.clear(); processor.processBlock (buffer, midi); });
    quietThread.join();
    ASSERT_TRUE (waitForATick());
    EXPECT_EQ (first.load(), 1);
    EXPECT_EQ (second.load(), 1);

    processor.removeNoteStateCallback (firstHandle);
    playNote (62);
    ASSERT_TRUE (pumpUntil ([&] { return second == 2; }));
    ASSERT_TRUE (waitForATick());
    EXPECT_EQ (first.load(), 1);
    EXPECT_EQ (second.load(), 2);
    context->unbindModel (table);
}

TEST_F (ProcessorParametersTest, TheAudioThreadAllocatesNothingForParametersAndTheNoteSlot)
{
    ASSERT_EQ (processor.getParameters()[1]->getName (64), "mode");

    // The first block may set up what the engine keeps for the audio thread.
    renderWithController (cutoffController, 1);
    midi.ensureSize (256);

    int allocations = -1;
    std::thread audioThread (
        [&]
        {
            allocations = svtest_alloc::countAllocationsDuring (
                [&]
                {
                    for (int block = 0; block < 200; ++block)
                    {
                        midi.clear();
                        midi.addEvent (juce::MidiMessage::controllerEvent (1, cutoffController, block % 128), 0);
                        midi.addEvent (juce::MidiMessage::controllerEvent (1, otherController, block % 128), 10);
                        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 12, (juce::uint8)90), 20);
                        processor.uiNoteSlot = (uint32_t)((48 + block % 24) * 256 + (block % 3 == 0 ? 0 : 100));

                        // VST3 hosts hand parameter changes over on the audio thread.
                        processor.getParameters()[1]->setValue ((float)(block % 2));
                        processor.processBlock (buffer, midi);
                    }
                });
        });
    audioThread.join();

    EXPECT_EQ (allocations, 0);
}

TEST_F (ProcessorParametersTest, TheKeyStateFollowsHeldNotesColoursAndATapWithinOneBlock)
{
    auto* context = processor.getUiContext();
    ASSERT_NE (context, nullptr);
    MidiRecorder recorder;
    auto& runtime = processor.getEngine().getInstrument()->getScriptRuntime();
    runtime.setListener (&recorder);

    const auto block = [this] (std::vector<juce::MidiMessage> events)
    {
        midi.clear();

        for (const auto& event : events)
            midi.addEvent (event, 0);

        processor.processBlock (buffer, midi);
    };

    // The host's note: held until its note-off, coloured by the script as it played (the block
    // after shows the colour).
    EXPECT_FALSE (context->isNoteHeld (60));
    block ({juce::MidiMessage::noteOn (1, 60, (juce::uint8)100)});
    EXPECT_TRUE (context->isNoteHeld (60));
    block ({});
    ASSERT_TRUE (context->keyColourOf (60).has_value());
    EXPECT_EQ (*context->keyColourOf (60) & 31u, 3u);
    EXPECT_EQ (*context->keyColourOf (59) & 31u, 16u) << "a key the script left has no colour";
    block ({juce::MidiMessage::noteOff (1, 60)});
    EXPECT_FALSE (context->isNoteHeld (60));

    // The UI's note slot holds and releases its note.
    context->writeUiNoteSlot (62 * 256 + 90);
    block ({});
    EXPECT_TRUE (context->isNoteHeld (62));
    context->writeUiNoteSlot (62 * 256);
    block ({});
    EXPECT_FALSE (context->isNoteHeld (62));

    // A tap released before the next block still plays and ends.
    recorder.midi.clear();
    context->writeUiNoteSlot (64 * 256 + 100);
    context->writeUiNoteSlot (64 * 256);
    block ({});
    EXPECT_EQ (recorder.midi, (std::vector<std::vector<int>>{{0x90, 64, 100}, {0x90, 64, 0}}));
    EXPECT_FALSE (context->isNoteHeld (64));
    recorder.midi.clear();
    block ({});
    EXPECT_TRUE (recorder.midi.empty());

    for (const auto outside : {-1, 128, 1000})
    {
        EXPECT_FALSE (context->isNoteHeld (outside));
        EXPECT_FALSE (context->keyColourOf (outside).has_value());
        EXPECT_FALSE (context->isKeySelected (outside));
    }

    runtime.setListener (nullptr);
}

TEST_F (ProcessorParametersTest, ARemovalWaitsForTheRunOfItsCallback)
{
    std::atomic<bool> finished{false}, finishedWhenRemoved{false};
    std::thread remover;
    int handle = 0;
    handle = processor.addNoteStateCallback (
        [&]
        {
            if (remover.joinable())
                return;

            // Removed from another thread while it runs: the removal returns after the run.
            remover = std::thread (
                [&]
                {
                    processor.removeNoteStateCallback (handle);
                    finishedWhenRemoved = finished.load();
                });
            std::this_thread::sleep_for (std::chrono::milliseconds (50)); // widens the window only
            finished = true;
        });

    std::thread audioThread (
        [this]
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8)100), 0);
            processor.processBlock (buffer, midi);
        });
    audioThread.join();

    ASSERT_TRUE (pumpUntil ([&] { return finished.load(); }));
    remover.join();
    EXPECT_TRUE (finishedWhenRemoved.load());
}

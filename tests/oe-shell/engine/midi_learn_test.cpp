// MIDI learn through the engine instance: arming a published parameter, completing the learn with
// the next controller, and the controller table shared by the audio thread and the message thread.

#include "row_script.h"

#include <engine/instrument.h>
#include <engine/oe_pub.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace OndrelEngine;
using engine_test::controlRow;
using engine_test::RowScript;

namespace
{
using PT = ParameterType;

/** Two scripts in an otherwise empty instrument, published: the first with an integer row, a
    real row and a text row (parameters 0 to 2), the second with one real row (parameter 3). */
struct LearnInstance
{
    LearnInstance()
    {
        pub.loadInstrumentState ("{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}] }");
        first = &RowScript::addTo (*pub.getInstrument(),
                                   {controlRow ("Steps", PT::Integer, 0, 0, 10), controlRow ("Cutoff", PT::Real, 100, 100, 200),
                                    controlRow ("Label", PT::Text, 0, 0, 0)});
        second = &RowScript::addTo (*pub.getInstrument(), {controlRow ("Drive", PT::Real, 0, 0, 1)});
        pub.rebuildPublishedParameters();
    }

    Instrument& instrument() { return *pub.getInstrument(); }

    OEPub pub;
    RowScript* first = nullptr;
    RowScript* second = nullptr;
};
} // namespace

TEST (MidiLearn, OnlyALearnableRowArmsTheLearn)
{
    struct Case
    {
        const char* name;
        int parameter;
        bool armed;
        int row;
    };

    const Case cases[] = {
        {"an integer row", 0, true, 5},
        {"a real row of the second script", 3, true, 5},
        {"a text row", 2, false, 0},
        {"an index past the parameters", 4, false, 0},
        {"a negative index", -1, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LearnInstance instance;
        instance.pub.learnMidiController (c.parameter);

        const auto pending = instance.instrument().getController (0);
        EXPECT_EQ (pending.module != nullptr, c.armed);

        if (c.armed)
        {
            EXPECT_EQ (pending.row, c.row);
        }
    }
}

TEST (MidiLearn, TheNextControllerCompletesTheLearnAndDrivesTheRow)
{
    LearnInstance instance;
    auto& instrument = instance.instrument();
    instance.pub.learnMidiController (1);

    // Controllers 0 and 120 to 127 never learn.
    instrument.handleMidi (0xb0, 0, 127, 0.0f);
    instrument.handleMidi (0xb4, 120, 127, 0.0f);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (1), 0);
    EXPECT_EQ (instrument.getController (0).module, instance.first);

    instrument.handleMidi (0xb4, 74, 127, 0.0f);
    EXPECT_EQ (instrument.getController (0).module, nullptr);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (1), 74);
    EXPECT_DOUBLE_EQ (instance.first->storage[1].numbers[0], 200.0);

    instrument.handleMidi (0xb0, 74, 0, 0.0f);
    EXPECT_DOUBLE_EQ (instance.first->storage[1].numbers[0], 100.0);

    // A second learn of the same parameter adds a controller; the first keeps driving it.
    instance.pub.learnMidiController (1);
    instrument.handleMidi (0xb0, 20, 127, 0.0f);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (1), 20);
    instrument.handleMidi (0xb0, 74, 0, 0.0f);
    EXPECT_DOUBLE_EQ (instance.first->storage[1].numbers[0], 100.0);

    // Learning a controller that drives another parameter moves it there.
    instance.pub.learnMidiController (3);
    instrument.handleMidi (0xb0, 74, 127, 0.0f);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (3), 74);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (1), 20);

    // Removing every assignment clears a pending learn too.
    instance.pub.learnMidiController (0);
    instance.pub.assignMidiControllerAtPath (-1, nullptr);
    EXPECT_EQ (instrument.getController (0).module, nullptr);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (3), 0);
    EXPECT_EQ (instance.pub.getMidiControllerOfParameter (1), 0);
}

TEST (MidiLearn, ALearnArmedWhileControllersArriveIsSeenWhole)
{
    // The message thread arms learns of two rows that only one of the scripts has (row 6 exists
    // in the first script alone), while the audio thread completes them: a torn entry would pair
    // the second script with row 6.
    LearnInstance instance;
    auto& instrument = instance.instrument();
    std::atomic<bool> done{false};

    std::thread messageThread (
        [&]
        {
            for (int i = 0; !done.load(); ++i)
                instrument.assignController (0, i % 2 == 0 ? static_cast<Module*> (instance.first) : instance.second,
                                             i % 2 == 0 ? 6 : 5);
        });

    int torn = 0;

    for (int i = 0; i < 200000; ++i)
    {
        instrument.handleMidi (0xb0, 9, i % 128, 0.0f);
        const auto entry = instrument.getController (9);

        if (entry.module != nullptr && !((entry.module == instance.first && entry.row == 6) ||
                                         (entry.module == instance.second && entry.row == 5)))
            ++torn;
    }

    done = true;
    messageThread.join();
    EXPECT_EQ (torn, 0);
}

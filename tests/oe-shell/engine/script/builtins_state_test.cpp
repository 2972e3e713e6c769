// The builtins that tell a script about the engine's state: waits that an edit held up ("on
// listener"), recalled parameter states and the values of their controls.

#include "script_fixture.h"

#include <engine/render_lock.h>

using namespace script_test;

namespace
{
/** A render lock that nobody else holds; taking it lets `frames` pass on the engine clock, as
    blocks the audio thread skipped while an edit held the lock would. */
struct SlowLock final : AudioRenderLock
{
    bool lock() override
    {
        context->sampleClock.fetch_add (frames);
        return true;
    }

    void unlock() override {}
    bool tryLock() override { return true; }

    EngineContext* context = nullptr;
    uint32_t frames = 0;
};
} // namespace

//==============================================================================
// The frames that pass while an edit holds the lock count against a waiting callback: it resumes
// where it would have without the edit, or at the first block after the edit when its time passed
// meanwhile. A wait that ran out during the edit, with the host playing on, also reaches the
// scripts as an "on listener" callback.
TEST (BuiltinsState, AWaitCountsTheFramesOfAnEdit)
{
    struct Case
    {
        const char* what;
        uint8_t playing;
        uint32_t skipped;   // frames that passed during the edit
        int32_t heard;      // "on listener" callbacks
        int32_t resumedAt;  // frames from the note to the callback's resumption
    };

    // The note's callback starts at frame 0 and waits 10 ms (480 frames); the edit comes after
    // the first block of 64 frames.
    const Case cases[] = {
        {"playing, the wait fell due", 1, 4800, 1, 64 + 4800},
        {"stopped, the wait fell due", 0, 4800, 0, 64 + 4800},
        {"playing, the wait still runs", 1, 100, 0, 480},
        {"playing, no time passed", 1, 0, 0, 480},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedInstrument rig;
        ASSERT_NE (rig.instrument, nullptr);
        SlowLock lock;
        lock.context = &rig.context;
        lock.frames = c.skipped;
        rig.instrument->setRenderLock (&lock);
        rig.context.playing = c.playing;

        auto& script = rig.addScript ("on init\n  declare heard\n  declare resumed\n  declare resumedAt\nend on\n"
                                      "on note\n  reset_ksp_timer\n  wait(10000)\n  resumedAt = KSP_TIMER\n"
                                      "  inc(resumed)\nend on\n"
                                      "on listener\n  inc(heard)\nend on\n",
                                      true);
        rig.runtime().processMidi (0x90, 60, 100, 0.0f);
        rig.block();

        const int32_t voices = 16;
        ASSERT_TRUE (
            rig.instrument->setValueAtPath ("Voice Groups/0/Max Voices", ParameterType::Integer, &voices, 0));

        for (int i = 0; i < 100; ++i)
            rig.block();

        EXPECT_EQ (ScriptedInstrument::valueOf (script, "heard"), c.heard);
        EXPECT_EQ (ScriptedInstrument::valueOf (script, "resumed"), 1);
        // KSP_TIMER counts microseconds at 48 kHz.
        EXPECT_EQ (ScriptedInstrument::valueOf (script, "resumedAt"),
                   static_cast<int32_t> (static_cast<int64_t> (c.resumedAt) * 1000000 / 48000));
        rig.instrument->setRenderLock (nullptr);
    }
}

//==============================================================================
// A control's callback sees RECALLING_PARAMETER_STATE 1 when a recalled parameter state made the
// change, whether it runs at once or on the audio thread later; 0 otherwise.
TEST (BuiltinsState, ControlCallbacksKnowARecalledState)
{
    for (const bool recalled : {false, true})
    {
        SCOPED_TRACE (recalled ? "recalled" : "set by the user");
        ScriptedInstrument rig;
        ASSERT_NE (rig.instrument, nullptr);
        auto& script = rig.addScript ("on init\n  declare persistent knob\n  ui_knob(knob, 0, 1000, 1)\n"
                                      "  declare seen\n  declare after\nend on\n"
                                      "on ui_control(knob)\n  seen = 10 + RECALLING_PARAMETER_STATE\nend on\n"
                                      "on note\n  after = 10 + RECALLING_PARAMETER_STATE\nend on\n",
                                      true);

        {
            std::unique_ptr<ScriptRuntime::RecallScope> scope;

            if (recalled)
                scope = std::make_unique<ScriptRuntime::RecallScope> (rig.runtime());

            // From this thread, which runs no callbacks: the audio thread runs it at its next block.
            const double half = 0.5;
            ASSERT_TRUE (script.setParameter (Script::rowOfControl (0), {&half, 0}));
        }

        rig.block();
        EXPECT_EQ (ScriptedInstrument::valueOf (script, "seen"), recalled ? 11 : 10);

        rig.runtime().processMidi (0x90, 60, 100, 0.0f);
        rig.block();
        EXPECT_EQ (ScriptedInstrument::valueOf (script, "after"), 10) << "the recall is over";
    }
}

//==============================================================================
// read_persistent_var gives a knob's variable its control's value back; a variable whose row is
// the variable itself keeps what it holds.
TEST (BuiltinsState, ReadPersistentVarTakesTheControlsValue)
{
    struct Case
    {
        const char* what;
        const char* declaration;
        int32_t expected; // after the row was set to 0.5 (1 for the switch) and the variable to 7
    };

    const Case cases[] = {
        {"a knob", "ui_knob(v, 0, 1000, 1)", 500},
        {"a knob with a negative minimum", "ui_knob(v, -100, 100, 1)", 0},
        {"a switch: its row is the variable", "ui_switch(v)", 7},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedInstrument rig;
        ASSERT_NE (rig.instrument, nullptr);
        auto& script = rig.addScript (std::string ("on init\n  declare persistent v\n  ") + c.declaration +
                                          "\n  declare copy\nend on\n"
                                          "on note\n  read_persistent_var(v)\n  copy = v\nend on\n",
                                      true);
        const auto row = Script::rowOfControl (0);

        if (script.parameters[row].type == ParameterType::Normalized)
        {
            const double half = 0.5;
            ASSERT_TRUE (script.setParameter (row, {&half, 0}));
        }
        else
        {
            const int32_t on = 1;
            ASSERT_TRUE (script.setParameter (row, {&on, 0}));
        }

        // The variable drifts from its control, as storage written behind the control's back would.
        auto* program = script.getProgram();
        program->variables[static_cast<size_t> (program->findVariable ("v"))].integers[0] = 7;

        rig.runtime().processMidi (0x90, 60, 100, 0.0f);
        rig.block();
        EXPECT_EQ (ScriptedInstrument::valueOf (script, "copy"), c.expected);
    }
}

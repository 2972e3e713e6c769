#pragma once

#include "../containers_test_types.h"
#include "../engine_test_modules.h"

#include <engine/containers/group.h>
#include <engine/containers/script.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/filter.h>
#include <engine/instrument.h>
#include <engine/script_runtime.h>
#include <engine/state_text.h>
#include <engine/streamed_sample.h>
#include <engine/voice/voice.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace script_test
{
using namespace OndrelEngine;

/** The script that runs a test builtin now. */
inline Script* runningScript (ScriptCallContext& context)
{
    return context.runtime != nullptr ? static_cast<Script*> (context.runtime->currentScript) : nullptr;
}

/** The control bound to the variable a cell refers to. */
inline ScriptControl* controlOf (ScriptCallContext& context, int32_t cell)
{
    auto* script = runningScript (context);
    auto* program = script != nullptr ? script->getProgram() : nullptr;

    if (program == nullptr)
        return nullptr;

    for (auto& control : program->controls)
        if (&program->variables[static_cast<std::size_t> (control.variable)] == context.cells[cell].reference)
            return &control;

    return nullptr;
}

/** Where the test builtin "note_thread" saw its callback run. */
inline std::atomic<std::thread::id>& lastCallbackThread()
{
    static std::atomic<std::thread::id> id{};
    return id;
}

template <int Arguments> void dropArguments (ScriptCallContext&, int32_t& index) noexcept
{
    index -= Arguments;
}

inline void waitFor (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t microseconds = context.cells[index--].value;

    if (microseconds > 0)
        index = -microseconds;
}

inline void playNote (ScriptCallContext& context, int32_t& index) noexcept
{
    index -= 3;
    const auto* cells = context.cells + index;
    context.setCellValue (index, context.runtime->createNote (cells[0].value, cells[1].value, cells[2].value,
                                                              cells[3].value));
}

inline void ignoreEvent (ScriptCallContext& context, int32_t& index) noexcept
{
    context.runtime->ignoreEvent (context.cells[index--].value);
}

/** "make_time (var, min, max)": the control becomes a time control over the second range pair. */
inline void makeTime (ScriptCallContext& context, int32_t& index) noexcept
{
    index -= 3;

    if (auto* control = controlOf (context, index + 1))
    {
        control->valueType = ScriptControl::timeValue;
        control->secondMinimum = context.cells[index + 2].value;
        control->secondMaximum = context.cells[index + 3].value;
    }
}

/** "set_unit_text (var, text)" and "set_display_text (var, text)". */
template <bool Unit> void setControlText (ScriptCallContext& context, int32_t& index) noexcept
{
    index -= 2;
    cellAsText (context, index + 2);

    if (auto* control = controlOf (context, index + 1))
    {
        char* target = Unit ? control->unit : control->displayText;
        const auto size = Unit ? ScriptControl::unitSize : ScriptControl::textSize;
        std::snprintf (target, static_cast<std::size_t> (size), "%s", context.cellText (index + 2));
    }
}

/** "poke (row, value)": sets an Integer row of the running script, as a host would; gives 0. */
inline void poke (ScriptCallContext& context, int32_t& index) noexcept
{
    index -= 1;
    const auto value = context.cells[index + 1].value;

    if (auto* script = runningScript (context))
        script->setParameter (context.cells[index].value, {&value, 0});

    context.setCellValue (index, 0);
}

inline void noteThread (ScriptCallContext&, int32_t&) noexcept
{
    lastCallbackThread().store (std::this_thread::get_id());
}

/** The builtins the script tests compile against: the user-interface declarations as no-ops and
    the event operations on the runtime. Grouped by first character, as the compiler's probes need. */
inline const ScriptBuiltin* testBuiltins()
{
    static const ScriptBuiltin rows[] = {
        {"add_menu_item", "-vsi", ScriptBuiltin::callsFunction, dropArguments<3>},
        {"ignore_event", "-i", ScriptBuiltin::callsFunction, ignoreEvent},
        {"make_time", "-vii", ScriptBuiltin::callsFunction, makeTime},
        {"note_thread", "-", ScriptBuiltin::callsFunction, noteThread},
        {"play_note", "iiiii", ScriptBuiltin::callsFunction, playNote},
        {"poke", "iii", ScriptBuiltin::callsFunction, poke},
        {"set_display_text", "-vs", ScriptBuiltin::callsFunction, setControlText<false>},
        {"set_unit_text", "-vs", ScriptBuiltin::callsFunction, setControlText<true>},
        {"ui_button", "-v", ScriptBuiltin::callsFunction, dropArguments<1>},
        {"ui_knob", "-viii", ScriptBuiltin::callsFunction, dropArguments<4>},
        {"ui_label", "-vii", ScriptBuiltin::callsFunction, dropArguments<3>},
        {"ui_level_meter", "-v", ScriptBuiltin::callsFunction, dropArguments<1>},
        {"ui_menu", "-v", ScriptBuiltin::callsFunction, dropArguments<1>},
        {"ui_slider", "-vii", ScriptBuiltin::callsFunction, dropArguments<3>},
        {"ui_switch", "-v", ScriptBuiltin::callsFunction, dropArguments<1>},
        {"ui_table", "-viii", ScriptBuiltin::callsFunction, dropArguments<4>},
        {"ui_text_edit", "-v", ScriptBuiltin::callsFunction, dropArguments<1>},
        {"ui_value_edit", "-viii", ScriptBuiltin::callsFunction, dropArguments<4>},
        {"ui_waveform", "-vii", ScriptBuiltin::callsFunction, dropArguments<3>},
        {"wait", "-i", ScriptBuiltin::callsFunction, waitFor},
        {nullptr, nullptr, 0, nullptr},
    };

    return rows;
}

/** A voice-level tone that keeps its voices sounding and counts the frames each voice rendered. */
class FrameCounter : public Filter
{
public:
    explicit FrameCounter (void* owner) : Filter (owner)
    {
        void* storage[] = {nullptr};
        setupParameters (rows, storage, true);
        counts.reserve (64);
    }

    void startVoice (void*& state, Voice& voice, float) noexcept override
    {
        state = &voice;

        if (counts.size() < counts.capacity())
            counts.push_back ({&voice, 0});
    }

    void processVoice (void* state, VoiceWorkBuffers& work, int frames, int& channels) noexcept override
    {
        channels = 1;
        std::fill (work.channels[0], work.channels[0] + frames, 1.0f);

        for (auto& count : counts)
            if (count.first == state)
                count.second += frames;
    }

    /** The frames the voice rendered so far (its latest start), or -1. */
    int64_t framesOf (const Voice* voice) const
    {
        for (auto i = counts.size(); i-- > 0;)
            if (counts[i].first == voice)
                return counts[i].second;

        return -1;
    }

    std::vector<std::pair<const void*, int64_t>> counts;
    static constexpr Param rows[] = {moduleTypeRow ("FilterTestFrameCounter"), endOfParams};
};

/** What the runtime dispatched, with the frame clock inside the block. */
struct DispatchLog : ScriptRuntime::Listener
{
    struct Seen
    {
        int32_t kind, id, note;
        uint32_t clock;
    };

    DispatchLog() { seen.reserve (1024); }

    void eventDispatched (const ScriptEvent& event) override
    {
        if (runtime != nullptr && seen.size() < seen.capacity())
            seen.push_back ({event.kind, event.id, event.note, runtime->now()});
    }

    void midiProcessed (int, int, int, float) override {}

    std::vector<Seen> notesOn() const
    {
        std::vector<Seen> notes;

        for (const auto& event : seen)
            if (event.kind == ScriptEvent::noteOn)
                notes.push_back (event);

        return notes;
    }

    ScriptRuntime* runtime = nullptr;
    std::vector<Seen> seen;
};

/** An instrument at 48 kHz with one group whose zone spans every key (root key 60) over an
    in-memory sample, and its scripts. Scripts compile against testBuiltins() unless a test asks
    for the edition's table. */
struct ScriptedInstrument
{
    explicit ScriptedInstrument (const std::string& instrumentText = {})
    {
        const std::string text =
            !instrumentText.empty()
                ? instrumentText
                : "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup', 'Max Voices':64}], "
                  "'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone', 'Root Key':60, 'Low Key':0, "
                  "'High Key':127}]}]}";

        sample.frames = 48000 * 20;
        sample.sampleRate = 48000.0f;
        sample.channels = 1;
        sample.state = StreamedSample::notFound; // no data to wait for: the counting filter sounds

        instrument.reset (static_cast<Instrument*> (readModuleTree (text.c_str(), nullptr)));

        if (instrument == nullptr)
            return;

        for (auto* module : instrument->getList (Instrument::List::groups))
        {
            auto& group = *static_cast<Group*> (module);

            for (auto* zoneModule : group.zones)
            {
                auto& zone = *static_cast<Zone*> (zoneModule);
                zone.sample = &sample;
                zone.end = sample.frames;
            }

            group.rebuild();

            frameCounter = new FrameCounter (&group);
            EXPECT_TRUE (containers_test::insertChild (group, "Filters", frameCounter, 0));
        }

        context.sampleRate = 48000.0f;
        context.samplePeriod = 1.0f / 48000.0f;
        log.runtime = &runtime();
        runtime().setListener (&log);
        instrument->prepare (&context);
    }

    ~ScriptedInstrument()
    {
        if (instrument != nullptr)
            runtime().setListener (nullptr);
    }

    ScriptRuntime& runtime() { return instrument->getScriptRuntime(); }

    /** Appends a script and sets its source (which compiles it). */
    Script& addScript (const std::string& source, bool editionBuiltins = false)
    {
        auto* script = new Script (instrument.get());

        if (!editionBuiltins)
            script->builtinTable = testBuiltins();

        const auto slot = instrument->getList (Instrument::List::scripts).size();
        EXPECT_TRUE (containers_test::insertChild (*instrument, "Scripts", script, slot));
        setSource (*script, source);
        return *script;
    }

    static void setSource (Script& script, const std::string& source)
    {
        const char* text = source.c_str();
        EXPECT_TRUE (script.setParameter (Script::scriptRow, {&text, 0}));
    }

    /** One engine block: render, advance and move the clock, as the engine instance does. */
    void block (int frames = 64)
    {
        instrument->render (0, frames);
        instrument->advance (frames);
        context.sampleClock.fetch_add (static_cast<uint32_t> (frames));
    }

    Group& group() const { return *static_cast<Group*> (instrument->getList (Instrument::List::groups)[0]); }

    /** A variable's first integer. */
    static int32_t valueOf (Script& script, const char* name)
    {
        auto* program = script.getProgram();
        const auto index = program != nullptr ? program->findVariable (name) : -1;
        return index >= 0 ? program->variables[static_cast<std::size_t> (index)].integers[0] : -999999;
    }

    engine_test::ScopedEngineTypes types;
    EngineContext context;
    StreamedSample sample{"tone.wav", nullptr};
    DispatchLog log;
    std::unique_ptr<Instrument> instrument;
    /** The first group's frame counter. */
    FrameCounter* frameCounter = nullptr;
};
} // namespace script_test

/*
 * Compiles a script and runs its callbacks without building an instrument. The constructor
 * compiles the source and ties the runtime to the engine context, run() starts one callback, and
 * the accessors then read results straight from the program's variables. The call context points
 * at the runtime held in the same object, so both have to live together.
 */
#pragma once

#include <engine/engine_context.h>
#include <engine/script/script_builtins.h>
#include <engine/script/script_compiler.h>
#include <engine/script/script_interpreter.h>
#include <engine/script_runtime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace builtins_test
{
using namespace OndrelEngine;

/** A script compiled by the real compiler against an edition's tables, running with a runtime and
    an engine context of its own. */
struct TestScript
{
    explicit TestScript (const std::string& source, Edition edition = Edition::drum)
    {
        std::string message;
        program = ScriptCompiler::compile (source.c_str(), message, getScriptBuiltins (edition),
                                           getScriptConstants (edition));
        EXPECT_NE (program, nullptr) << message << "\n" << source;
        runtime.prepare (&engine);
        context.runtime = &runtime;
    }

    ScriptRunResult run (ScriptCallback callback = ScriptCallback::init, bool direct = false)
    {
        // The position is cleared first so that a run begins at the callback's address and not
        // where an earlier one stopped.
        position = {};
        context.direct = direct;
        return ScriptInterpreter::start (*program, context, program->getCallbackAddress (callback), direct,
                                         position);
    }

    ScriptVariable& variable (const char* name)
    {
        const int32_t index = program->findVariable (name);
        EXPECT_GE (index, 0) << name;
        // EXPECT_GE lets the test continue and the reference must bind to something, so an unknown
        // name yields the first variable after the failure is recorded.
        return program->variables[static_cast<std::size_t> (index < 0 ? 0 : index)];
    }

    int32_t integer (const char* name, int32_t element = 0) { return variable (name).integers[element]; }

    float real (const char* name)
    {
        // A real keeps its float bits in the integer storage, so the bits are copied; converting
        // the integer would turn 1.0 into 1065353216.
        float value;
        std::memcpy (&value, variable (name).integers, sizeof (value));
        return value;
    }

    std::string text (const char* name, int32_t element = 0)
    {
        // Elements lie end to end, so element 1 starts textSize characters in.
        return variable (name).texts + static_cast<std::size_t> (element) * ScriptVariable::textSize;
    }

    /** A note event made active the way the runtime's scheduler makes one. */
    ScriptEvent& activeNote (int32_t note, int32_t velocity = 100)
    {
        auto* event = runtime.allocateEvent();
        EXPECT_NE (event, nullptr);
        event->kind = ScriptEvent::noteOn;
        event->note = note;
        event->value = velocity;
        // Queueing comes before the scheduler pass, which is what activates the event.
        runtime.queueEvent (event);
        runtime.runScheduler (0);
        EXPECT_TRUE (event->active);
        return *event;
    }

    EngineContext engine;
    ScriptRuntime runtime;
    std::unique_ptr<ScriptProgram> program;
    ScriptCallContext context;
    ScriptPosition position;
};

/** "on init" declaring the usual variables, then `body`. */
inline std::string initScript (const std::string& body)
{
    // The body lands inside the callback that run() starts by default.
    return "on init\n"
           "    declare x\n"
           "    declare y\n"
           "    declare z\n"
           "    declare real r\n"
           "    declare text t\n"
           "    declare a[10]\n"
           "    declare b[10]\n"
           "    declare text lines[2]\n" +
           body + "\nend on\n";
}
} // namespace builtins_test

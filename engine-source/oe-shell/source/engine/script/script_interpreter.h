#pragma once

#include <engine/script/script_program.h>

#include <cstdint>

namespace OndrelEngine
{
/** Where a callback of one event stands: kept per event, so that a suspended callback resumes
    later while other events run their own. */
struct ScriptPosition
{
    /** The next instruction; -1 when no callback is under way. */
    int32_t address = -1;
    /** The callback was started directly (it uses the upper half of the stack). */
    bool direct = false;

    bool isSuspended() const noexcept { return address >= 0; }
};

/** How a run of a callback ended. */
struct ScriptRunResult
{
    enum Status
    {
        finished,  ///< the callback reached its end
        suspended, ///< a builtin waits: resume after waitMicroseconds
        failed     ///< stopped with a printed line (stack overflow, instruction budget)
    };

    Status status = finished;
    int32_t waitMicroseconds = 0;
};

/** Runs the callbacks of a compiled program. Never allocates and takes no lock: it runs on the
    thread that dispatches the events (the audio thread). */
class ScriptInterpreter
{
public:
    /** The most instructions a callback runs between two waits; past it the callback stops with a
        printed line, so that a runaway loop cannot hang the host. */
    static constexpr int64_t instructionBudget = 5000000;

    /** Runs the callback that starts at `address` (from the program's callback table) until it
        ends, waits or fails; `position` keeps where it stands. `direct` marks a callback started
        directly by a parameter or control change rather than by event processing. */
    static ScriptRunResult start (const ScriptProgram& program, ScriptCallContext& context, int32_t address,
                                  bool direct, ScriptPosition& position) noexcept;

    /** Continues a suspended callback at the instruction after its wait. A position that is not
        suspended finishes at once. */
    static ScriptRunResult resume (const ScriptProgram& program, ScriptCallContext& context,
                                   ScriptPosition& position) noexcept;
};
} // namespace OndrelEngine

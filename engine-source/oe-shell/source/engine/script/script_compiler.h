#pragma once

#include <engine/script/script_program.h>

#include <memory>
#include <string>

namespace OndrelEngine
{
/** Compiles instrument script source text into a ScriptProgram. Runs off the audio thread (it
    allocates). The language is described in README.md beside this file. */
class ScriptCompiler
{
public:
    /** Compiles `source` with a builtin table and a constant table (null: the current edition's).
        On success returns the program with every variable zeroed; on failure returns null and sets
        `message` to "Line <n>: <reason>" for the first error, which ends the compile. */
    static std::unique_ptr<ScriptProgram> compile (const char* source, std::string& message,
                                                   const ScriptBuiltin* builtins = nullptr,
                                                   const ScriptConstant* constants = nullptr);

    /** The largest array a script may declare. */
    static constexpr int32_t maxArraySize = 1000000;
};

/** Integer arithmetic of the language: wraps at 32 bits; division and remainder truncate toward
    zero, and a zero divisor gives 0. */
struct ScriptArithmetic
{
    static int32_t add (int32_t a, int32_t b) noexcept
    {
        return static_cast<int32_t> (static_cast<uint32_t> (a) + static_cast<uint32_t> (b));
    }

    static int32_t subtract (int32_t a, int32_t b) noexcept
    {
        return static_cast<int32_t> (static_cast<uint32_t> (a) - static_cast<uint32_t> (b));
    }

    static int32_t multiply (int32_t a, int32_t b) noexcept
    {
        return static_cast<int32_t> (static_cast<uint32_t> (a) * static_cast<uint32_t> (b));
    }

    static int32_t negate (int32_t a) noexcept
    {
        return static_cast<int32_t> (0u - static_cast<uint32_t> (a));
    }

    static int32_t divide (int32_t a, int32_t b) noexcept
    {
        if (b == 0)
            return 0;

        if (b == -1)
            return negate (a); // the smallest integer wraps instead of trapping

        return a / b;
    }

    static int32_t modulo (int32_t a, int32_t b) noexcept
    {
        if (b == 0 || b == -1)
            return 0;

        return a % b;
    }
};
} // namespace OndrelEngine

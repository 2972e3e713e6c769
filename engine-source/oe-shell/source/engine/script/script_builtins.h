#pragma once

#include <engine/edition.h>
#include <engine/script/script_context.h>

#include <cstdint>

namespace OndrelEngine
{
/** A builtin's function: the stack index designates the cell of its last argument on entry
    (argument k of n at index + k - n). It writes its result into the first argument's cell and
    leaves the index there (below the first argument without a result; one above the entry index
    for a result without arguments). A negative index afterwards suspends the callback for that
    many microseconds; it resumes at the next instruction. */
using ScriptBuiltinFunction = void (*) (ScriptCallContext& context, int32_t& stackIndex) noexcept;

/** One row of a builtin table. */
struct ScriptBuiltin
{
    /** The instruction number of a row that calls its function; any other number is an
        interpreter instruction the compiler emits in place of the call. */
    static constexpr int32_t callsFunction = 1;

    const char* name;
    /** The result type then the argument types: "i" integer, "f" real, "s" text, "v" variable,
        "a" variable or element, "-" no result (first character only). */
    const char* signature;
    int32_t instruction;
    ScriptBuiltinFunction function;
};

/** One named constant of the script language. */
struct ScriptConstant
{
    const char* name;
    int32_t value;
};

/** The builtins that are also interpreter instructions (a row may name the instruction or the
    call): shifts by a positive count modulo 32 (right keeps the sign), absolute value, increment
    and decrement of a referenced integer element, and conversion between integers and reals
    (truncating, held to the integer range), and setting a module parameter. */
void scriptShiftLeft (ScriptCallContext& context, int32_t& stackIndex) noexcept;
void scriptShiftRight (ScriptCallContext& context, int32_t& stackIndex) noexcept;
void scriptAbsolute (ScriptCallContext& context, int32_t& stackIndex) noexcept;
void scriptIncrement (ScriptCallContext& context, int32_t& stackIndex) noexcept;
void scriptDecrement (ScriptCallContext& context, int32_t& stackIndex) noexcept;
void scriptIntToReal (ScriptCallContext& context, int32_t& stackIndex) noexcept;
void scriptRealToInt (ScriptCallContext& context, int32_t& stackIndex) noexcept;
/** Sets a module parameter from five integers: the module address (three), parameter, value. */
void scriptSetModuleParameter (ScriptCallContext& context, int32_t& stackIndex) noexcept;

/** The builtin table of an edition: rows grouped by the first character of their name in ASCII
    order, ended by a row with a null name. */
const ScriptBuiltin* getScriptBuiltins (Edition edition) noexcept;

/** The number of rows of a builtin table (without its terminator). */
int32_t getNumScriptBuiltins (const ScriptBuiltin* table) noexcept;

/** Finds a builtin by name in a table grouped by first character: probes at 128, 64, 32, 16 and 8
    rows narrow the start on the first character, then a linear scan looks for the exact name.
    Returns the row's index, or -1. */
int32_t findScriptBuiltin (const ScriptBuiltin* table, const char* name, int32_t length) noexcept;

/** The constant table of an edition, grouped by first character, ended by a null name. */
const ScriptConstant* getScriptConstants (Edition edition) noexcept;

/** The constant for a name of `length` characters in the current edition's table, or null. A
    leading "$" or "%" is not part of the name. Names under the prefixes of module parameter
    families the engine does not list ("ENGINE_PAR_", "EFFECT_TYPE_" ...) give the first entry,
    "ALL_EVENTS", whose value is 0. */
const ScriptConstant* lookupConstant (const char* name, int32_t length) noexcept;

/** The same in a given table. */
const ScriptConstant* lookupConstant (const ScriptConstant* table, const char* name, int32_t length) noexcept;
} // namespace OndrelEngine

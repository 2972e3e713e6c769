// The instrument script language as an instrument's content hands it over: any text, compiled
// against the builtin and constant tables of both editions. A refused text says at which line; a
// compiled program jumps only into its own code.

#include "sv_fuzz_input.h"

#include <engine/edition.h>
#include <engine/script/script_compiler.h>

#include <string>

using fuzzinput::require;
using namespace OndrelEngine;

namespace
{
bool isInsideCode (const ScriptProgram& program, int32_t address)
{
    return address >= 0 && address < static_cast<int32_t> (program.code.size());
}

void checkProgram (const ScriptProgram& program)
{
    require (program.lines.size() == program.code.size());

    for (int32_t callback = 0; callback < static_cast<int32_t> (ScriptCallback::count); ++callback)
    {
        const auto address = program.getCallbackAddress (static_cast<ScriptCallback> (callback));
        require (address == -1 || isInsideCode (program, address));
    }

    for (const auto& control : program.controlCallbacks)
    {
        require (isInsideCode (program, control.address));
        require (control.variable >= 0 && control.variable < static_cast<int32_t> (program.variables.size()));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // The compiler reads a NUL-terminated text; a NUL inside the input ends it there.
    const std::string source (reinterpret_cast<const char*> (data), size);

    for (const auto edition : {Edition::drum, Edition::play})
    {
        std::string message;
        const auto program = ScriptCompiler::compile (source.c_str(), message, getScriptBuiltins (edition),
                                                      getScriptConstants (edition));

        if (program == nullptr)
            require (message.rfind ("Line ", 0) == 0);
        else
            checkProgram (*program);
    }

    return 0;
}

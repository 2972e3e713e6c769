#pragma once

#include <cstdint>

/** What a module library exports so that the plug-in shell takes it from the instrument's "plugins"
    folder: three C functions with default visibility.

        moduleInterfaceVersion   the customModuleInterfaceVersion this library was built against
        listModules              the type names it makes: an array of NUL-terminated texts ended
                                 by a null pointer; array and texts belong to the library and stay
                                 valid while it is loaded (the shell never unloads a library it
                                 took, so that is the process's lifetime)
        createModule             a new engine module of the named type, or null when the library
                                 does not make that type; the engine owns the module from then on
                                 and deletes it through its virtual destructor

    A library that lacks one of the three, or reports another version, is not taken as a module
    library (it may still be a VST 2.4 effect library through its "VSTPluginMain", "main_macho" or
    "main" entry). Its modules are engine `Module`s built with the `parent` handed in, so the library
    compiles against the engine headers of the same interface version and brings its own copy of
    the engine code it uses: each plug-in keeps the engine's symbols to itself.

    A library defines the three functions declared below; OE_CUSTOM_MODULE_EXPORT gives them C
    linkage and default visibility:

        OE_CUSTOM_MODULE_EXPORT int32_t moduleInterfaceVersion() { return customModuleInterfaceVersion; }
*/
namespace OndrelEngine
{
class Module;

/** Changes whenever the layout of an engine module, or the meaning of the exports, changes. */
constexpr int32_t customModuleInterfaceVersion = 1;

using ModuleInterfaceVersionFunction = int32_t (*)();
using ListModulesFunction = const char* const* (*)();
using CreateModuleFunction = Module* (*)(const char* typeName, void* parent);

/** The names the shell looks the exports up by. */
constexpr const char* moduleInterfaceVersionExport = "moduleInterfaceVersion";
constexpr const char* listModulesExport = "listModules";
constexpr const char* createModuleExport = "createModule";
} // namespace OndrelEngine

#define OE_CUSTOM_MODULE_EXPORT extern "C" __attribute__ ((visibility ("default")))

OE_CUSTOM_MODULE_EXPORT int32_t moduleInterfaceVersion();
OE_CUSTOM_MODULE_EXPORT const char* const* listModules();
OE_CUSTOM_MODULE_EXPORT OndrelEngine::Module* createModule (const char* typeName, void* parent);

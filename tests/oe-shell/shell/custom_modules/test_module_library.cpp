// A module library for the custom module tests, built in several forms from this one source; each
// form's definitions say what it exports:
//
//     OE_TEST_VERSION_OFFSET  exports moduleInterfaceVersion, answering this interface's version
//                             plus the offset (0: the version of this build)
//     OE_TEST_NAMES           the types it makes: 1 ModA and ModB, 2 ModB and ModC, 3 ModAny,
//                             and then a module of any name asked for, 4 ModGate, whose parent is
//                             a gate (std::atomic<int>) that the library sets to 1 on entry and
//                             waits at until the test sets it to 2, 5 ModA, ModB and ModC, of
//                             which listModules names only ModA every other time it is called
//     OE_TEST_LISTS_MODULES   exports listModules, naming those types
//     OE_TEST_EFFECT_MAGIC    exports VSTPluginMain, giving a record with this magic and nothing else
//     OE_TEST_TAG             the text of every module's "Made By" row, to tell the forms apart
//
// Every form exports createModule, which makes the types its list names.

#include <engine/custom_module_interface.h>
#include <engine/module.h>
#include <engine/vst/vst_effect_record.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

using namespace OndrelEngine;

namespace
{
/** A module that says which library made it. */
class TaggedModule : public Module
{
public:
    TaggedModule (const Param* table, void* parentObject) : Module (parentObject)
    {
        void* storage[] = {nullptr, &tag};
        setupParameters (table, storage, false);
    }

    ~TaggedModule() override { freeTexts(); }

    char* tag = nullptr;
};

constexpr Param madeByRow{
    "Made By",   nullptr, 0.0, 0.0, 0.0, 0u, 1, ParameterType::Text, ParameterKind::Internal,
    OE_TEST_TAG, nullptr};

constexpr Param modARows[] = {moduleTypeRow ("ModA"), madeByRow, endOfParams};
constexpr Param modBRows[] = {moduleTypeRow ("ModB"), madeByRow, endOfParams};
constexpr Param modCRows[] = {moduleTypeRow ("ModC"), madeByRow, endOfParams};
constexpr Param modAnyRows[] = {moduleTypeRow ("ModAny"), madeByRow, endOfParams};
constexpr Param modGateRows[] = {moduleTypeRow ("ModGate"), madeByRow, endOfParams};

#if OE_TEST_NAMES == 1
const char* const names[] = {"ModA", "ModB", nullptr};
#elif OE_TEST_NAMES == 2
const char* const names[] = {"ModB", "ModC", nullptr};
#elif OE_TEST_NAMES == 3
const char* const names[] = {"ModAny", nullptr};
#elif OE_TEST_NAMES == 4
const char* const names[] = {"ModGate", nullptr};
#else
const char* const names[] = {"ModA", "ModB", "ModC", nullptr};
const char* const firstName[] = {"ModA", nullptr};
#endif

const Param* tableFor (const char* typeName)
{
    if (OE_TEST_NAMES == 3)
        return modAnyRows;

    if (OE_TEST_NAMES == 4)
        return std::strcmp (typeName, "ModGate") == 0 ? modGateRows : nullptr;

    for (const char* const* name = names; *name != nullptr; ++name)
    {
        if (std::strcmp (*name, typeName) != 0)
            continue;

        if (std::strcmp (typeName, "ModA") == 0)
            return modARows;

        return std::strcmp (typeName, "ModB") == 0 ? modBRows : modCRows;
    }

    return nullptr;
}
} // namespace

#ifdef OE_TEST_VERSION_OFFSET
OE_CUSTOM_MODULE_EXPORT int32_t moduleInterfaceVersion()
{
    return customModuleInterfaceVersion + OE_TEST_VERSION_OFFSET;
}
#endif

#ifdef OE_TEST_LISTS_MODULES
OE_CUSTOM_MODULE_EXPORT const char* const* listModules()
{
#if OE_TEST_NAMES == 5
    static int calls = 0;

    if (calls++ % 2 == 0)
        return firstName;
#endif

    return names;
}
#endif

OE_CUSTOM_MODULE_EXPORT Module* createModule (const char* typeName, void* parent)
{
    const auto* table = typeName != nullptr ? tableFor (typeName) : nullptr;

    if (table == modGateRows)
    {
        auto& gate = *static_cast<std::atomic<int>*> (parent);
        gate = 1;

        while (gate.load() != 2)
            std::this_thread::yield();
    }

    return table != nullptr ? new (std::nothrow) TaggedModule (table, parent) : nullptr;
}

#ifdef OE_TEST_EFFECT_MAGIC
extern "C" __attribute__ ((visibility ("default"))) VstEffectRecord* VSTPluginMain (VstHostCallback)
{
    static VstEffectRecord record{};
    record.magic = OE_TEST_EFFECT_MAGIC;
    return &record;
}
#endif

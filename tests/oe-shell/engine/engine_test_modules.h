#pragma once

#include <engine/containers/container_types.h>
#include <engine/instrument.h>
#include <engine/module.h>
#include <engine/module_factory.h>

#include <vector>

namespace engine_test
{
/** The engine's own module types for the life of a test. Engine instances register them as they
    are made; other tests of this program register stand-ins under the same names, so a test that
    used the real ones forgets them again at its end. */
struct ScopedEngineTypes
{
    ScopedEngineTypes()
    {
        OndrelEngine::registerContainerTypes();
        OndrelEngine::Instrument::registerType();
    }

    ~ScopedEngineTypes()
    {
        OndrelEngine::unregisterContainerTypes();
        OndrelEngine::unregisterModuleType ("Instrument");
    }

    ScopedEngineTypes (const ScopedEngineTypes&) = delete;
    ScopedEngineTypes& operator= (const ScopedEngineTypes&) = delete;
};

/** A module with a row of every kind a controller assignment or a value path must tell apart (a
    status row, a fixed array, a text, a child list of any type), for tests of the generic code. */
class ChildModule : public OndrelEngine::Module
{
public:
    enum Row
    {
        rowModule,
        rowSolo,
        rowOutput,
        rowVoices,
        rowLevels,
        rowLabel,
        rowZones
    };

    ChildModule (const char* type, void* owner) : Module (owner)
    {
        using namespace OndrelEngine;

        table[0] = moduleTypeRow (type);
        table[1] = {"Solo", nullptr, 0, 0, 2, 0u, 1, ParameterType::Integer, 0, "Off|On|Ignore", nullptr};
        table[2] = {"Output", nullptr, -16, 1, 16, 0u, 1, ParameterType::Integer, 0, nullptr, nullptr};
        table[3] = {"Voices", nullptr, 0, 0, 999, 0u, 1, ParameterType::Integer, ParameterKind::Status,
                    nullptr,  nullptr};
        table[4] = {"Levels", nullptr, 0, 0, 1, 0u, 4, ParameterType::Real, 0, nullptr, nullptr};
        table[5] = {"Label", nullptr, 0, 0, 0, 0u, 1, ParameterType::Text, 0, nullptr, nullptr};
        table[6] = {"Zones", nullptr, 0, 0, 0, 0xc0000000u, 0, ParameterType::ModuleRef, 0, nullptr, nullptr};
        table[7] = endOfParams;

        void* const storage[] = {nullptr, &solo, &output, &voices, levels, &label, &zones};
        setupParameters (table, storage, false);
    }

    ~ChildModule() override { freeTexts(); }

    bool setParameter (int32_t row, const OndrelEngine::ValueRef& ref) override
    {
        if (row != rowZones)
            return Module::setParameter (row, ref);

        Module* removed = nullptr;
        const bool changed = zones.applyChange (ref, removed);
        delete removed;
        return changed;
    }

    OndrelEngine::Param table[8];
    int32_t solo = 0;
    int32_t output = 1;
    int32_t voices = 0;
    double levels[4] = {};
    char* label = nullptr;
    OndrelEngine::ModuleList zones;
};

/** Puts a new child of typeName into parent's list row at slot; the child, or null when refused. */
inline ChildModule* addChild (OndrelEngine::Module& parent, int32_t row, const char* typeName, int32_t slot)
{
    auto* child = new ChildModule (typeName, &parent);
    OndrelEngine::Module* value = child;

    if (parent.setParameter (row, {&value, slot}))
        return child;

    delete child;
    return nullptr;
}

/** Every module of the tree below `module` (through its module-list rows), itself first. */
inline void collectModules (OndrelEngine::Module& module, std::vector<OndrelEngine::Module*>& modules)
{
    modules.push_back (&module);

    for (int32_t row = 0; row < module.parameterCount; ++row)
    {
        if (module.parameters[row].type != OndrelEngine::ParameterType::ModuleRef)
            continue;

        const auto& entry = module.getValueEntries()[row];

        for (int32_t i = 0; i < entry.count; ++i)
            if (auto* child = static_cast<OndrelEngine::Module**> (entry.values)[i])
                collectModules (*child, modules);
    }
}
} // namespace engine_test

#include <engine/module_factory.h>

#include <engine/edition.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace OndrelEngine
{

namespace
{
struct RegisteredType
{
    const char* name;
    ModuleCreateFunction create;
};

constexpr int maxRegisteredTypes = 256;

struct TypeRegistry
{
    std::mutex lock;
    RegisteredType types[maxRegisteredTypes]{};
    int count = 0;
};

TypeRegistry& getTypeRegistry()
{
    static TypeRegistry registry;
    return registry;
}

std::atomic<CustomModuleRegistry*> customRegistry{nullptr};

/** How a name of the engine's built-in table is recognised: the whole name, or its beginning for
    the families whose remainder names the class within the family. */
struct BuiltInRule
{
    const char* text;
    bool isPrefix;
};

// The order in which type names are recognised. "EffectBus" and "EffectMod" stand before the
// effect family; the conditions are chosen by their tenth character below.
constexpr BuiltInRule builtInRules[] = {
    {"Zone", false},   {"ModRouting", false}, {"ModSource", true},   {"Filter", true},
    {"Group", false},  {"Mapping", false},    {"EffectBus", false},  {"EffectMod", false},
    {"Effect", true},  {"Condition", true},   {"VoiceGroup", false}, {"Instrument", false},
    {"Script", false}, {"MidiFile", false},   {"DataFile", false},   {"Wavetable", false},
};

bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

/** The condition class serves four names, one per event kind, chosen by the tenth character, so a
    hand-written name such as "ConditionKey" still makes a keyswitch condition. */
const char* conditionTypeFor (const char* typeName)
{
    switch (typeName[9])
    {
        case 'A':
            return "ConditionAlternate";
        case 'C':
            return "ConditionController";
        case 'K':
            return "ConditionKeyswitch";
        case 'R':
            return "ConditionRandom";
        default:
            return nullptr;
    }
}

/** The play edition has no rhodes autopan effect and no crossfade filter: such a name is left to
    the custom modules. */
bool isOutsideEdition (const char* typeName)
{
    return getEdition() == Edition::play && (std::strcmp (typeName, "EffectRhodesAutopan") == 0 ||
                                             std::strcmp (typeName, "FilterCrossfade") == 0);
}

ModuleCreateFunction findCreator (const char* typeName)
{
    auto& registry = getTypeRegistry();
    const std::lock_guard<std::mutex> guard (registry.lock);

    for (int i = 0; i < registry.count; ++i)
        if (std::strcmp (registry.types[i].name, typeName) == 0)
            return registry.types[i].create;

    return nullptr;
}

Module* createCustomModule (const char* typeName, void* parent)
{
    auto* registry = customRegistry.load (std::memory_order_acquire);

    if (registry == nullptr)
        return nullptr;

    const int32_t entries = registry->getNumEntries();

    for (int32_t i = 0; i < entries; ++i)
    {
        const char* entryName = registry->getEntryName (i);

        if (entryName == nullptr)
        {
            if (auto* module = registry->createModule (i, typeName, parent))
                return module;
        }
        else if (std::strcmp (entryName, typeName) == 0)
        {
            return registry->createPluginModule (i, typeName, parent);
        }
    }

    return nullptr;
}
} // namespace

//==============================================================================
bool registerModuleType (const char* typeName, ModuleCreateFunction create) noexcept
{
    if (typeName == nullptr || create == nullptr)
        return false;

    auto& registry = getTypeRegistry();
    const std::lock_guard<std::mutex> guard (registry.lock);

    for (int i = 0; i < registry.count; ++i)
        if (std::strcmp (registry.types[i].name, typeName) == 0)
            return registry.types[i].create == create;

    if (registry.count >= maxRegisteredTypes)
        return false;

    registry.types[registry.count++] = {typeName, create};
    return true;
}

void unregisterModuleType (const char* typeName) noexcept
{
    if (typeName == nullptr)
        return;

    auto& registry = getTypeRegistry();
    const std::lock_guard<std::mutex> guard (registry.lock);

    for (int i = 0; i < registry.count; ++i)
    {
        if (std::strcmp (registry.types[i].name, typeName) == 0)
        {
            for (int j = i + 1; j < registry.count; ++j)
                registry.types[j - 1] = registry.types[j];

            --registry.count;
            return;
        }
    }
}

void setCustomModuleRegistry (CustomModuleRegistry* registry) noexcept
{
    customRegistry.store (registry, std::memory_order_release);
}

Module* Module::create (const char* typeName, void* parent)
{
    if (typeName == nullptr)
        return nullptr;

    const char* lookupName = typeName;

    for (const auto& rule : builtInRules)
    {
        const bool matches =
            rule.isPrefix ? startsWith (typeName, rule.text) : std::strcmp (typeName, rule.text) == 0;

        if (!matches)
            continue;

        if (std::strcmp (rule.text, "Condition") == 0)
        {
            // A condition name of another kind makes nothing at all.
            lookupName = conditionTypeFor (typeName);

            if (lookupName == nullptr)
                return nullptr;
        }

        break;
    }

    if (!isOutsideEdition (lookupName))
        if (auto create = findCreator (lookupName))
            if (auto* module = create (lookupName, parent))
                return module;

    return createCustomModule (typeName, parent);
}

} // namespace OndrelEngine

#include <engine/vst/vst_effect_types.h>

#include <engine/module_factory.h>
#include <engine/vst/custom_module_vst.h>

#include <cstring>
#include <mutex>

namespace OndrelEngine
{

namespace
{
constexpr int maxEffectTypes = 64;
constexpr std::size_t longestTypeName = 255;

/** One registered plug-in type. The module factory keeps a pointer to `name`, so a slot's name
    stays where it is while the type is registered. */
struct EffectType
{
    char name[longestTypeName + 1];
    VstPluginEntry entry;
};

struct EffectTypes
{
    std::mutex lock;
    EffectType types[maxEffectTypes]{};
};

EffectTypes& getEffectTypes()
{
    static EffectTypes effectTypes;
    return effectTypes;
}

/** The factory's creator of every registered plug-in type: finds the entry by the name. */
Module* createRegisteredEffect (const char* typeName, void* parent)
{
    VstPluginEntry entry = nullptr;

    {
        auto& effectTypes = getEffectTypes();
        const std::lock_guard<std::mutex> guard (effectTypes.lock);

        for (const auto& type : effectTypes.types)
            if (type.entry != nullptr && std::strcmp (type.name, typeName) == 0)
                entry = type.entry;
    }

    return entry != nullptr ? createVstEffectModule (entry, typeName, parent) : nullptr;
}
} // namespace

//==============================================================================
Module* createVstEffectModule (VstPluginEntry entry, const char* typeName, void* parent) noexcept
{
    if (entry == nullptr)
        return nullptr;

    return CustomModuleVST::create (typeName, parent, entry (&vstHostCallback));
}

bool registerVstEffect (const char* typeName, VstPluginEntry entry) noexcept
{
    constexpr std::size_t prefixLength = 6; // "Effect"

    if (typeName == nullptr || entry == nullptr || std::strncmp (typeName, "Effect", prefixLength) != 0)
        return false;

    const std::size_t length = std::strlen (typeName);

    if (length <= prefixLength || length > longestTypeName)
        return false;

    auto& effectTypes = getEffectTypes();
    const std::lock_guard<std::mutex> guard (effectTypes.lock);
    EffectType* freeSlot = nullptr;

    for (auto& type : effectTypes.types)
    {
        if (type.entry == nullptr)
        {
            if (freeSlot == nullptr)
                freeSlot = &type;
        }
        else if (std::strcmp (type.name, typeName) == 0)
        {
            return type.entry == entry;
        }
    }

    if (freeSlot == nullptr)
        return false;

    std::memcpy (freeSlot->name, typeName, length + 1);

    if (!registerModuleType (freeSlot->name, &createRegisteredEffect))
    {
        freeSlot->name[0] = 0;
        return false;
    }

    freeSlot->entry = entry;
    return true;
}

void unregisterVstEffect (const char* typeName) noexcept
{
    if (typeName == nullptr)
        return;

    auto& effectTypes = getEffectTypes();
    const std::lock_guard<std::mutex> guard (effectTypes.lock);

    for (auto& type : effectTypes.types)
    {
        if (type.entry != nullptr && std::strcmp (type.name, typeName) == 0)
        {
            unregisterModuleType (type.name);
            type.entry = nullptr;
            type.name[0] = 0;
            return;
        }
    }
}

} // namespace OndrelEngine

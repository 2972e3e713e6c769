#pragma once

#include <engine/module.h>

#include <new>

namespace OndrelEngine
{

/** Makes a module of a registered type. `typeName` is the full name asked for (a family creator
    can serve several names); returns null when it does not make that type. Must not throw. */
using ModuleCreateFunction = Module* (*)(const char* typeName, void* parent);

/** Makes a creator for a class constructed from its parent. */
template <typename ModuleClass> Module* createModuleOf (const char*, void* parent)
{
    return new (std::nothrow) ModuleClass (parent);
}

/** Makes `typeName` known to Module::create. The engine's own types ("Zone", "ModRouting",
    "Group", "Mapping", "EffectBus", "EffectMod", the four "Condition…" names, "VoiceGroup",
    "Instrument", "Script", "MidiFile", "DataFile", "Wavetable") and the families of the upper layers
    ("ModSource…", "Filter…", "Effect…" types) are registered under their full type names; the
    factory then looks them up in its fixed order. Any other name is tried after those. Register
    every type once, during set-up and before any text is read (registration is locked, but a
    type registered while another thread reads is not seen by that read). `typeName` must be a
    static text. Returns false when the name is already registered with another creator, or
    the table (256 entries) is full; registering the same pair again is fine. */
bool registerModuleType (const char* typeName, ModuleCreateFunction create) noexcept;

/** Forgets a registered type (for tests that register types of their own). */
void unregisterModuleType (const char* typeName) noexcept;

//==============================================================================
/** The plug-in shell's registry of custom modules (libraries in the instrument's "plugins" folder),
    tried for names that no registered type makes. Entries are asked in their list order: an entry
    without a name makes modules of its own and is asked with the full type name; the first
    module it makes is the answer. An entry whose name equals the type name is a hosted effect
    plug-in: its answer, a module or null, ends the search. */
class CustomModuleRegistry
{
public:
    virtual ~CustomModuleRegistry() = default;

    virtual int32_t getNumEntries() const = 0;

    /** The entry's type name, or null for a library that provides modules of its own. */
    virtual const char* getEntryName (int32_t index) const = 0;

    /** Asks an unnamed entry to make a module of `typeName`; null when it does not. */
    virtual Module* createModule (int32_t index, const char* typeName, void* parent) = 0;

    /** Asks a named entry for its plug-in and wraps it in an effect module; null when the plug-in
        gives no effect or not a valid one. */
    virtual Module* createPluginModule (int32_t index, const char* typeName, void* parent) = 0;
};

/** Sets the registry tried after the registered types (null: none). The registry must outlive
    every read that may reach it; set it during set-up. */
void setCustomModuleRegistry (CustomModuleRegistry* registry) noexcept;

} // namespace OndrelEngine

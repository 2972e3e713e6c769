#pragma once

#include <engine/module.h>
#include <engine/vst/vst_effect_record.h>

namespace OndrelEngine
{

/** Calls a plug-in library's entry point with the host callback and wraps the record it gives in a
    CustomModuleVST made under `typeName`; null when it gives none or a record the module refuses.
    For the registries that bind plug-in libraries. */
Module* createVstEffectModule (VstPluginEntry entry, const char* typeName, void* parent) noexcept;

/** Makes `typeName` ("Effect" followed by the library's name) a module type that Module::create
    makes from `entry`. The caller keeps the library loaded until the type is unregistered and its
    modules are gone. Returns false for a name without that form or longer than 255 characters,
    a name taken by another type or entry, or a full table; the same pair again is fine. */
bool registerVstEffect (const char* typeName, VstPluginEntry entry) noexcept;

/** Forgets a type registered by registerVstEffect; its modules stay as they are. */
void unregisterVstEffect (const char* typeName) noexcept;

} // namespace OndrelEngine

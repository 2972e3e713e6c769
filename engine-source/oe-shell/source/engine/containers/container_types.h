#pragma once

namespace OndrelEngine
{

/** Makes the container types known to Module::create: "Zone", "ModRouting", "Group", "Mapping",
    "EffectBus", "EffectMod", the four "Condition…" names, "VoiceGroup", "Script", "MidiFile",
    "DataFile" and "Wavetable". Call it during the engine's set-up, before any state text is read;
    calling it again is harmless. Returns false when the factory refused a type. */
bool registerContainerTypes() noexcept;

/** Forgets the container types again (for tests that register classes of their own under the same
    names). */
void unregisterContainerTypes() noexcept;

} // namespace OndrelEngine

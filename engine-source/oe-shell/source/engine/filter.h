#pragma once

#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{
struct EngineContext;
struct Voice;
struct VoiceWorkBuffers;

/** The base of the voice-level modules of a group ("Filters": filters, oscillators, the phase
    vocoder): prepared with the instrument, then started, run and ended for each voice, keeping its
    per-voice state in the voice's scratch arena. The base does nothing. */
class Filter : public Module
{
public:
    explicit Filter (void* owner) noexcept : Module (owner) {}
    ~Filter() override = default;

    /** With the instrument: the pool's size, the voice group's "Max Voices" and the filter's
        ordinal (1 for the first) among its group's filters of its type. */
    virtual void prepare (EngineContext& context, int poolSize, int voiceCount, int ordinal) noexcept
    {
        (void)context, (void)poolSize, (void)voiceCount, (void)ordinal;
    }

    /** A voice starts: slotState is the filter's slot inside the voice. */
    virtual void startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
    {
        (void)slotState, (void)voice, (void)samplePeriod;
    }

    /** Runs on the voice's work buffers; may change the channel count. */
    virtual void processVoice (void* slotState, VoiceWorkBuffers& work, int frames, int& channels) noexcept
    {
        (void)slotState, (void)work, (void)frames, (void)channels;
    }

    /** The voice ends. */
    virtual void endVoice (void* slotState) noexcept { (void)slotState; }

    /** Bytes of per-voice state the module takes from each voice's arena when a voice starts
        (the pool's arenas are as large as the largest of the instrument's modules). */
    virtual int32_t getVoiceStateBytes() const noexcept { return 0; }

    /** Modulatable parameters routings may reach. */
    virtual int32_t getNumModulatableParameters() const noexcept { return 0; }

    /** Where a routing onto parameter number index writes inside slotState; null: not modulatable. */
    virtual float* getModulationDestination (void* slotState, int32_t index) noexcept
    {
        (void)slotState, (void)index;
        return nullptr;
    }
};
} // namespace OndrelEngine

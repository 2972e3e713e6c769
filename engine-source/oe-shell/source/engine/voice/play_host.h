#pragma once

#include <cstdint>

namespace OndrelEngine
{
class Mapping;
class Wavetable;
struct AudioBus;
struct ScriptEvent;

/** What playing groups, their voices and the voice pool ask of the instrument they play in. The
    instrument implements it; tests give a small fake. Every call comes from the audio thread. */
class PlayHost
{
public:
    virtual ~PlayHost() = default;

    static constexpr int conditionStateSize = 133;
    static constexpr int keyswitchEntry = 130;
    static constexpr int alternateEntry = 131;
    static constexpr int randomEntry = 132;

    /** The integers the groups' conditions test (conditionStateSize of them): 0..127 the MIDI
        controllers' values, then the keyswitch key, the round-robin and the random positions. */
    virtual const int32_t* getConditionState() const noexcept = 0;

    /** Stand-alone mapping number (1-based) of the instrument's "Mappings", or null. */
    virtual Mapping* getMapping (int32_t number) noexcept = 0;

    /** Wavetable number index (from 0) of the instrument's "Wavetables", or null. */
    virtual Wavetable* getWavetable (int32_t index) noexcept
    {
        (void)index;
        return nullptr;
    }

    /** The bus for a group's "Output": a negative number names an FX bus (isFxBus is then set),
        1..n an output; anything else the instrument's default output. Null without any. */
    virtual AudioBus* findOutputBus (int32_t output, bool& isFxBus) noexcept = 0;

    /** The instrument's gain on its outputs (not on its FX buses). */
    virtual float getMasterGain() const noexcept = 0;

    /** The instrument's "Tune" in octaves. */
    virtual float getTuneOctaves() const noexcept = 0;

    /** The packed version of the instrument (major << 24 | minor << 16 | patch). */
    virtual int32_t getInstrumentVersion() const noexcept = 0;

    /** The last voice of event was returned to the pool; dying tells whether it was fading out. */
    virtual void eventVoicesEnded (ScriptEvent& event, bool dying) noexcept = 0;

    /** A voice-level module sets MIDI controller number controller to value (0..1). */
    virtual void setControllerValue (int32_t controller, float value) noexcept = 0;
};
} // namespace OndrelEngine

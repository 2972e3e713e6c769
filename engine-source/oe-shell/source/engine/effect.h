#pragma once

#include <engine/module.h>

namespace OndrelEngine
{

struct AudioBus;
struct EngineContext;

/** The base of the modulators held in an effect's "EffectMods" list. */
class EffectModBase : public Module
{
public:
    using Module::Module;

    /** Resolves the effect parameter that the modulator drives in its parent effect; called right
        after the modulator has been inserted into that effect's list. */
    virtual void bindToEffect() = 0;
};

//==============================================================================
/** The base of every effect module. Its tables begin with the rows "Module" (Text, kind 2),
    "Bypass" (Integer "Off|On", kind 1) and "EffectMods" (the list of EffectModBase children, flags
    0xc0000000): moduleTypeRow, effectBypassParam and effectModsParam. */
class Effect : public Module
{
public:
    explicit Effect (void* parent) noexcept;

    /** Sets `destroying`, then destroys the modulators. */
    ~Effect() override;

    //==============================================================================
    /** Rows 0 and 1 go to the base. Row 2: a modulator is inserted at the slot and bound to its
        target, a null reference removes and destroys the modulator at the slot. Refuses (false)
        a child that is not a modulator and a slot outside the list. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Keeps the engine context, marks the effect as freshly prepared and derives `minuteFactor`;
        effects that need more extend it. */
    virtual void prepare (EngineContext& engineContext);

    /** Processes `frames` frames of the bus in place, on the audio thread. */
    virtual void process (AudioBus& bus, int32_t frames) = 0;

    /** Installs a descriptor table whose first three rows are the effect rows, with apply set, and
        binds the "EffectMods" list (storage of rows 0 to 2 may be null). Returns false when memory
        runs out. */
    bool bindParameters (const Param* table, void* const* storage);

    //==============================================================================
    int32_t bypass = 0;               ///< row 1
    float effectScale = 1.0f;         ///< for the effect classes' own use
    bool hasModulators = false;       ///< true while "EffectMods" holds a modulator
    ModuleList effectMods;            ///< row 2
    EngineContext* context = nullptr; ///< set by prepare
    uint32_t preparedMarker = 0;      ///< all ones after prepare, for the classes' use
    uint32_t effectWord = 0;          ///< for the effect classes' own use
    float minuteFactor = 0.0f;        ///< 60 × the context's sample period
    bool destroying = false;          ///< set when destruction starts

    static constexpr int32_t bypassRow = 1;
    static constexpr int32_t effectModsRow = 2;
};

/** Rows 1 and 2 of every effect table (row 0 is moduleTypeRow of the effect's type name). */
inline constexpr Param effectBypassParam{
    "Bypass", nullptr, 0.0, 0.0, 1.0, 0u, 1, ParameterType::Integer, ParameterKind::Switch,
    "Off|On", nullptr};
inline constexpr Param effectModsParam{
    "EffectMods", nullptr, 0.0, 0.0, 0.0, ParameterFlags::RebuildsRendering, 0, ParameterType::ModuleRef, 0,
    nullptr,      nullptr};

} // namespace OndrelEngine

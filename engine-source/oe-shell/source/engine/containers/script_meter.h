#pragma once

#include <engine/module.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{
/** The meter of a script's level-meter control ("ui_level_meter"): what a module the script
    attached it to ("attach_meter", "attach_level_meter") measures reaches the control's row.

    The module writes its display values into `values` on the audio thread and calls update(),
    which copies them, held to 0..1, into the row's storage (getShown()): one value per element of
    the control's variable. The row's readers (published parameters, the user interface) read it
    from other threads, so each shown value is one whole 64-bit store.

    A meter is attached to at most one module. Attaching it to another, or detaching it, clears
    what it shows; a module that goes detaches it, and a meter that goes detaches itself. Attach
    and destroy it only while its module does not render (under the render lock, or on the audio
    thread itself). */
class ScriptMeter final : public ModuleMeter
{
public:
    /** Values are held to 1..maxValues. */
    explicit ScriptMeter (int32_t numValues);
    ~ScriptMeter() override;

    ScriptMeter (const ScriptMeter&) = delete;
    ScriptMeter& operator= (const ScriptMeter&) = delete;

    static constexpr int32_t maxValues = 1024;

    /** Remembers the module (null: none) and clears the values and what the row shows. A module
        it was attached to before forgets it. */
    void attach (Module* module, double first, double second) override;

    /** Audio thread: the row shows the module's values, each held to 0..1. */
    void update() override;

    /** The module the meter is attached to, or null. */
    Module* getModule() const noexcept { return attached; }

    /** The row's storage: getNumValues() normalised values. */
    double* getShown() noexcept { return shown.get(); }
    int32_t getNumValues() const noexcept { return valueCount; }

private:
    std::unique_ptr<double[]> ownValues;
    std::unique_ptr<double[]> shown;
    Module* attached = nullptr;
};
} // namespace OndrelEngine

#include <engine/script/builtins_functions.h>

#include <engine/containers/script.h>
#include <engine/engine_text.h>
#include <engine/script/script_program.h>
#include <engine/script_runtime.h>

#include <algorithm>

namespace OndrelEngine
{
using namespace BuiltinArgs;

namespace
{
ScriptProgram* runningProgram (const ScriptCallContext& context) noexcept
{
    if (context.runtime == nullptr || context.runtime->currentScript == nullptr)
        return nullptr;

    return static_cast<Script*> (context.runtime->currentScript)->getProgram();
}

/** The control record bound to the variable an argument cell refers to, or null. */
ScriptControl* controlOf (const ScriptCallContext& context, const ScriptCell& argument) noexcept
{
    auto* program = runningProgram (context);

    if (program == nullptr || argument.reference == nullptr)
        return nullptr;

    for (auto& control : program->controls)
        if (control.variable >= 0 &&
            static_cast<std::size_t> (control.variable) < program->variables.size() &&
            &program->variables[static_cast<std::size_t> (control.variable)] == argument.reference)
            return &control;

    return nullptr;
}

/** The control record of an id from "get_ui_id" (its position + 1), or null. */
ScriptControl* controlById (const ScriptCallContext& context, int32_t id) noexcept
{
    auto* program = runningProgram (context);

    if (program == nullptr || id < 1 || static_cast<std::size_t> (id) > program->controls.size())
        return nullptr;

    return &program->controls[static_cast<std::size_t> (id - 1)];
}

void setUnit (ScriptControl& control, int32_t unit) noexcept
{
    static const char* const units[] = {"", "dB", "Hz", "%", "ms", "oct", "st"};

    if (unit >= 0 && unit < 7)
        copyText (control.unit, units[unit], ScriptControl::unitSize - 1);
}

void setDisplayText (ScriptControl& control, const char* text) noexcept
{
    copyText (control.displayText, text, ScriptControl::textSize - 1);
}

/** The "CONTROL_PAR_" numbers the records keep. */
enum ControlParameter : int32_t
{
    defaultParameter = 3,
    maximumParameter = 12,
    minimumParameter = 14,
    textParameter = 20,
    unitParameter = 22,
    valueParameter = 23,
    labelParameter = 26
};

/** Sets the second range pair of a property row: the variable, then the pair, then one more. */
void rangedProperty (ScriptCallContext& context, int32_t& index, int32_t valueType) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 4));
    const int32_t low = integer (context, index, 2, 4);
    const int32_t high = integer (context, index, 3, 4);
    index -= 4;

    if (control != nullptr)
    {
        control->valueType = valueType;
        control->secondMinimum = low;
        control->secondMaximum = high;
    }
}
} // namespace

void builtinPropDecibels (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 3));
    const int32_t displayMaximum = integer (context, index, 3, 3);
    index -= 3;

    if (control != nullptr)
    {
        control->valueType = ScriptControl::continuousValue;
        control->displayMaximum = displayMaximum;
    }
}

void builtinPropExponential (ScriptCallContext& context, int32_t& index) noexcept
{
    rangedProperty (context, index, ScriptControl::timeValue);
}

void builtinPropLinear (ScriptCallContext& context, int32_t& index) noexcept
{
    rangedProperty (context, index, ScriptControl::rangedValue);
}

void builtinSetKnobUnit (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    const int32_t unit = integer (context, index, 2, 2);
    index -= 2;

    if (control != nullptr)
        setUnit (*control, unit);
}

void builtinSetKnobDefault (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    const int32_t value = integer (context, index, 2, 2);
    index -= 2;

    if (control != nullptr)
        control->defaultValue = value;
}

void builtinSetDisplayText (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    const char* text = BuiltinArgs::text (context, index, 2, 2);

    if (control != nullptr)
        setDisplayText (*control, text);

    index -= 2;
}

void builtinGetUiId (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* control = controlOf (context, cell (context, index, 1, 1));
    const auto* program = runningProgram (context);
    const int32_t id = control != nullptr ? static_cast<int32_t> (control - program->controls.data()) + 1 : 0;
    result (context, index, 1, id);
}

void builtinSetControlParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlById (context, integer (context, index, 1, 3));
    const int32_t parameter = integer (context, index, 2, 3);
    const int32_t value = integer (context, index, 3, 3);
    index -= 3;

    if (control == nullptr)
        return;

    switch (parameter)
    {
        case minimumParameter:
            control->minimum = value;
            break;
        case maximumParameter:
            control->maximum = value;
            break;
        case defaultParameter:
            control->defaultValue = value;
            break;
        case unitParameter:
            setUnit (*control, value);
            break;
        case valueParameter:
        {
            auto& variable =
                runningProgram (context)->variables[static_cast<std::size_t> (control->variable)];

            if (variable.integers != nullptr && !variable.isText())
            {
                variable.integers[0] = value;
                tellControl (&variable);
            }

            break;
        }
        default:
            break;
    }
}

void builtinSetControlParameterText (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlById (context, integer (context, index, 1, 3));
    const int32_t parameter = integer (context, index, 2, 3);
    const char* text = BuiltinArgs::text (context, index, 3, 3);

    if (control != nullptr && (parameter == textParameter || parameter == labelParameter))
        setDisplayText (*control, text);

    index -= 3;
}
} // namespace OndrelEngine

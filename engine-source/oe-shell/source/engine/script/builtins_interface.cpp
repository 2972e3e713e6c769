#include <engine/script/builtins_functions.h>

#include <engine/containers/script.h>
#include <engine/engine_text.h>
#include <engine/script/script_program.h>
#include <engine/script_runtime.h>

#include <algorithm>
#include <charconv>
#include <cstring>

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

Script* runningScript (const ScriptCallContext& context) noexcept
{
    return context.runtime != nullptr ? static_cast<Script*> (context.runtime->currentScript) : nullptr;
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

const char* const unitTexts[] = {"", "dB", "Hz", "%", "ms", "oct", "st"};
constexpr int32_t numUnits = 7;

void setUnit (ScriptControl& control, int32_t unit) noexcept
{
    if (unit >= 0 && unit < numUnits)
        copyText (control.unit, unitTexts[unit], ScriptControl::unitSize - 1);
}

/** The "KNOB_UNIT_" number of the control's unit; 0 for none and for a unit of its own. */
int32_t unitNumber (const ScriptControl& control) noexcept
{
    for (int32_t unit = 1; unit < numUnits; ++unit)
        if (std::strcmp (control.unit, unitTexts[unit]) == 0)
            return unit;

    return 0;
}

void setDisplayText (ScriptControl& control, const char* text) noexcept
{
    copyText (control.displayText, text, ScriptControl::textSize - 1);
}

/** The "CONTROL_PAR_" numbers the records keep; the "PROP_" numbers share them where they name
    the same thing, and add the MIDI controller, the group and the name (a property's 20, where
    the control's 20 is its text). */
enum ControlParameter : int32_t
{
    automationNameParameter = 1,
    midiControllerProperty = 2,
    defaultParameter = 3,
    groupProperty = 8,
    helpParameter = 10,
    hideParameter = 11,
    maximumParameter = 12,
    minimumParameter = 14,
    textParameter = 20,
    nameProperty = 20,
    unitParameter = 22,
    valueParameter = 23,
    labelParameter = 26
};

/** The parts "hide_part" may hide: every bit set hides the whole control. */
constexpr int32_t allParts = 255;

/** The index of a control in the running program. */
int32_t indexOf (const ScriptCallContext& context, const ScriptControl& control) noexcept
{
    return static_cast<int32_t> (&control - runningProgram (context)->controls.data());
}

/** Tells the control's script that its published parameter shows something else now. */
void declarationChanged (const ScriptCallContext& context) noexcept
{
    if (auto* script = runningScript (context))
        script->declarationChanged();
}

/** The range or the default of a control changed: once its row is built, the row follows. */
void shapeChanged (const ScriptCallContext& context, const ScriptControl& control) noexcept
{
    auto* script = runningScript (context);

    if (script != nullptr && script->hasControlRows())
        script->reshapeControlRow (indexOf (context, control));
}

void hideParts (const ScriptCallContext& context, ScriptControl& control, int32_t parts) noexcept
{
    // The windows read the parts from their own threads.
    __atomic_store_n (&control.hiddenParts, parts & allParts, __ATOMIC_RELAXED);
    declarationChanged (context);
}

/** The name or the category of the control's parameter, as the host shows it. */
void setPublishedText (const ScriptCallContext& context, SharedControlText& field, const char* text) noexcept
{
    field.write (text);
    declarationChanged (context);
}

/** The variable a control is bound to. */
ScriptVariable& variableOf (const ScriptCallContext& context, const ScriptControl& control) noexcept
{
    return runningProgram (context)->variables[static_cast<std::size_t> (control.variable)];
}

/** Where the text a control's row shows lives: a label's or text edit's own text when its
    variable holds texts, else the control's display text. */
char* shownText (const ScriptCallContext& context, ScriptControl& control) noexcept
{
    const bool ownText = control.valueType == ScriptControl::labelValue ||
                         control.valueType == ScriptControl::textEditValue;
    auto& variable = variableOf (context, control);
    return ownText && variable.texts != nullptr ? variable.texts : control.displayText;
}

/** Sets a shown text and tells the control's variable. */
void setShownText (ScriptCallContext& context, ScriptControl& control, const char* text) noexcept
{
    copyText (shownText (context, control), text, ScriptVariable::maxTextLength);
    tellControl (&variableOf (context, control));
}

/** A numeric parameter of a control as its record holds it; 0 for one it does not hold. */
int32_t readParameter (const ScriptCallContext& context, const ScriptControl& control, int32_t parameter) noexcept
{
    switch (parameter)
    {
        case midiControllerProperty:
            return control.midiController;
        case defaultParameter:
            return control.defaultValue;
        case hideParameter:
            return control.hiddenParts;
        case maximumParameter:
            return control.maximum;
        case minimumParameter:
            return control.minimum;
        case unitParameter:
            return unitNumber (control);
        case valueParameter:
        {
            const auto& variable = variableOf (context, control);
            return variable.integers != nullptr && !variable.isText() ? variable.integers[0] : 0;
        }
        default:
            return 0;
    }
}

/** Sets a numeric parameter of a control; one its record does not hold changes nothing. */
void writeParameter (ScriptCallContext& context, ScriptControl& control, int32_t parameter, int32_t value) noexcept
{
    switch (parameter)
    {
        case midiControllerProperty:
            control.midiController = value;
            break;
        case minimumParameter:
            control.minimum = value;
            shapeChanged (context, control);
            break;
        case maximumParameter:
            control.maximum = value;
            shapeChanged (context, control);
            break;
        case defaultParameter:
            control.defaultValue = value;
            shapeChanged (context, control);
            break;
        case hideParameter:
            hideParts (context, control, value);
            break;
        case unitParameter:
            setUnit (control, value);
            break;
        case valueParameter:
        {
            auto& variable = variableOf (context, control);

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

/** Gives a control another value type (what its row holds), keeping its range. */
void reshape (ScriptCallContext& context, int32_t& index, int32_t arguments, int32_t valueType) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, arguments));
    index -= arguments;

    if (control == nullptr)
        return;

    control->valueType = valueType;

    if (valueType == ScriptControl::switchValue)
    {
        control->minimum = 0;
        control->maximum = control->kind == ScriptControl::button ? 0 : 1;
        control->defaultValue = std::clamp (control->defaultValue, control->minimum, control->maximum);
    }
}

/** The number an argument stands for: an integer, or a text that is wholly a decimal number; false
    for any other text (a step's name). */
bool numberOf (ScriptCallContext& context, int32_t index, int32_t k, int32_t n, int32_t& value) noexcept
{
    const auto& argument = cell (context, index, k, n);

    if (argument.reference == nullptr || !argument.reference->isText())
    {
        value = argument.value;
        return true;
    }

    const char* text = BuiltinArgs::text (context, index, k, n);
    const char* end = text + std::strlen (text);
    const auto parsed = std::from_chars (text, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && end != text;
}

/** Sets the second range pair of a property row: the variable, then the pair, then the
    arguments that name nothing the row holds. */
void rangedProperty (ScriptCallContext& context, int32_t& index, int32_t arguments, int32_t valueType,
                     bool linear) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, arguments));
    const int32_t low = integer (context, index, 2, arguments);
    const int32_t high = integer (context, index, 3, arguments);
    index -= arguments;

    if (control != nullptr)
    {
        control->valueType = valueType;
        control->secondMinimum = low;
        control->secondMaximum = high;
        control->linear = linear;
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
    rangedProperty (context, index, 4, ScriptControl::timeValue, false);
}

void builtinPropLinear (ScriptCallContext& context, int32_t& index) noexcept
{
    rangedProperty (context, index, 4, ScriptControl::rangedValue, true);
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
    {
        control->defaultValue = value;
        shapeChanged (context, *control);
    }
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

    // The automation name is a text, given as the value.
    if (control != nullptr && parameter == automationNameParameter)
        setPublishedText (context, control->automationName, BuiltinArgs::text (context, index, 3, 3));

    index -= 3;

    // The MIDI controller is a property, not a control parameter.
    if (control != nullptr && parameter != midiControllerProperty && parameter != automationNameParameter)
        writeParameter (context, *control, parameter, value);
}

void builtinGetControlParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* control = controlById (context, integer (context, index, 1, 2));
    const int32_t parameter = integer (context, index, 2, 2);
    const bool held = control != nullptr && parameter != midiControllerProperty;
    result (context, index, 2, held ? readParameter (context, *control, parameter) : 0);
}

void builtinSetControlParameterText (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlById (context, integer (context, index, 1, 3));
    const int32_t parameter = integer (context, index, 2, 3);
    const char* text = BuiltinArgs::text (context, index, 3, 3);

    if (control != nullptr)
    {
        if (parameter == textParameter || parameter == labelParameter)
            setShownText (context, *control, text);
        else if (parameter == helpParameter)
            copyText (control->help, text, ScriptVariable::maxTextLength);
        else if (parameter == automationNameParameter)
            setPublishedText (context, control->automationName, text);
    }

    index -= 3;
}

void builtinGetControlParameterText (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlById (context, integer (context, index, 1, 2));
    const int32_t parameter = integer (context, index, 2, 2);
    const char* text = "";
    char published[SharedControlText::size];

    if (control != nullptr)
    {
        if (parameter == textParameter || parameter == labelParameter)
            text = shownText (context, *control);
        else if (parameter == helpParameter)
            text = control->help;
        else if (parameter == unitParameter)
            text = control->unit;
        else if (parameter == automationNameParameter || parameter == groupProperty)
        {
            (parameter == groupProperty ? control->category : control->automationName).copyTo (published);
            text = published;
        }
    }

    textResult (context, index, 2, text);
}

void builtinSetPropertyParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlById (context, integer (context, index, 1, 3));
    const int32_t property = integer (context, index, 2, 3);
    const int32_t value = integer (context, index, 3, 3);

    // The name and the group the host shows are texts, given as the value.
    if (control != nullptr && (property == nameProperty || property == groupProperty))
        setPublishedText (context, property == nameProperty ? control->automationName : control->category,
                          BuiltinArgs::text (context, index, 3, 3));

    index -= 3;

    // The properties a record holds: its controller, default, range and unit.
    if (control != nullptr && (property == midiControllerProperty || property == defaultParameter ||
                               property == maximumParameter || property == minimumParameter ||
                               property == unitParameter))
        writeParameter (context, *control, property, value);
}

void builtinGetPropertyParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* control = controlById (context, integer (context, index, 1, 2));
    const int32_t property = integer (context, index, 2, 2);
    const bool held = control != nullptr && (property == midiControllerProperty || property == defaultParameter ||
                                             property == maximumParameter || property == minimumParameter ||
                                             property == unitParameter);
    result (context, index, 2, held ? readParameter (context, *control, property) : 0);
}

void builtinHidePart (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    const int32_t parts = integer (context, index, 2, 2);
    index -= 2;

    // Each call says which parts are hidden now: HIDE_PART_NOTHING shows the control whole again.
    if (control != nullptr)
        hideParts (context, *control, parts);
}

void builtinSetControlHelp (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    const char* text = BuiltinArgs::text (context, index, 2, 2);

    if (control != nullptr)
        copyText (control->help, text, ScriptVariable::maxTextLength);

    index -= 2;
}

void builtinAddTextLine (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    const char* line = BuiltinArgs::text (context, index, 2, 2);
    index -= 2;

    if (control == nullptr || (control->valueType != ScriptControl::labelValue &&
                               control->valueType != ScriptControl::textEditValue))
        return;

    // The line goes below what the control shows, as far as the text's room goes.
    char* text = shownText (context, *control);
    auto length = static_cast<int32_t> (std::strlen (text));

    if (length > 0 && length < ScriptVariable::maxTextLength)
        text[length++] = '\n';

    copyText (text + length, line, std::max (0, ScriptVariable::maxTextLength - length));
    tellControl (&variableOf (context, *control));
}

void builtinAddStep (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* control = controlOf (context, cell (context, index, 1, 2));
    int32_t value = 0;
    const bool numbered = numberOf (context, index, 2, 2, value);
    const char* name = numbered ? nullptr : BuiltinArgs::text (context, index, 2, 2);
    index -= 2;

    if (control == nullptr)
        return;

    auto& variable = variableOf (context, *control);

    if (variable.isText() || variable.integers == nullptr)
        return;

    if (!numbered)
    {
        // A named step names the control's next value, from its minimum up, as a menu's items
        // do; the host and the value texts show the names. The steps are the row's, which "on
        // init" still shapes (on the loading thread): once the rows are built they stay.
        auto* script = runningScript (context);

        if (script == nullptr || script->hasControlRows())
            return;

        control->items.emplace_back (name);
        control->maximum =
            std::max (control->maximum, control->minimum + static_cast<int32_t> (control->items.size()) - 1);
        return;
    }

    // A numbered step goes into a control over an integer array (a table): each call fills the
    // next element, from the first, until every step has its value.
    if (variable.getNumElements() < 2 || control->stepsAdded >= variable.getNumElements())
        return;

    variable.integers[control->stepsAdded++] = value;
    tellControl (&variable);
}

void builtinPropBoolean (ScriptCallContext& context, int32_t& index) noexcept
{
    reshape (context, index, 1, ScriptControl::switchValue);
}

void builtinPropStepped (ScriptCallContext& context, int32_t& index) noexcept
{
    // An integer row over the control's range: the host sees one step per value.
    reshape (context, index, 1, ScriptControl::menuValue);
}

void builtinPropText (ScriptCallContext& context, int32_t& index) noexcept
{
    reshape (context, index, 1, ScriptControl::labelValue);
}

void builtinPropMeter (ScriptCallContext& context, int32_t& index) noexcept
{
    reshape (context, index, 1, ScriptControl::meterValue);
}

void builtinPropWaveform (ScriptCallContext& context, int32_t& index) noexcept
{
    // The second argument names nothing a waveform row holds.
    reshape (context, index, 2, ScriptControl::waveformValue);
}

void builtinPropSquared (ScriptCallContext& context, int32_t& index) noexcept
{
    // The square-law curve over the second range; the last two arguments name nothing the row
    // holds.
    rangedProperty (context, index, 5, ScriptControl::rangedValue, false);
}
} // namespace OndrelEngine

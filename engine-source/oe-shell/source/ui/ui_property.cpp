/*
 * Gives typed reads and writes over a value that is held in the object, bound to a script
 * property, or tied to a parameter, with kind choosing which. The two factories set up the bound
 * kinds. Most typed getters return the caller's default while bound is false, then fetch the
 * current value through getValue and convert it by its held type. Setters branch on kind: a script
 * binding posts a call to the host, a parameter goes through the context, and a plain property
 * stores the value here.
 */
#include <ui/ui_property.h>

#include <ui/ui_context.h>

#include <engine/oe_parameter.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
// Fixed notation with six decimals, so 1.5 becomes "1.500000" and 3.0 becomes "3.000000", not "3".
std::string numberText (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%f", value);
    return text;
}

/** A value's text as the scalar getters give it; lists are the caller's concern. */
template <typename Element> std::string elementText (const Element& element)
{
    // The choice is made at compile time because the branches do not all compile for every type:
    // the last one returns the element itself, which works only for text.
    if constexpr (std::is_same_v<Element, double>)
        return numberText (element);
    else if constexpr (std::is_same_v<Element, int>)
        return std::to_string (element);
    else if constexpr (std::is_same_v<Element, bool>)
        return element ? "1" : "0";
    else
        return element;
}

// Lets the visitors below tell lists from scalars at compile time; a string counts as a scalar
// here because only std::vector matches the specialisation.
template <typename T> struct IsList : std::false_type
{
};

template <typename Element> struct IsList<std::vector<Element>> : std::true_type
{
};

/** The script side's value as a property value (nothing known reads as the double 0.0). */
UiPropertyValue fromScript (const OndrelEngine::ScriptValue& value)
{
    // The explicit return type matters: std::visit needs the same result type for every
    // alternative, while the two branches return different ones.
    return std::visit (
        [] (const auto& held) -> UiPropertyValue
        {
            using Held = std::decay_t<decltype (held)>;

            if constexpr (std::is_same_v<Held, std::monostate>)
                return 0.0;
            else
                return held;
        },
        value);
}
} // namespace

// A property built from a value counts as bound, so its getters read that value instead of the
// caller's default.
UiProperty::UiProperty (UiPropertyValue initialValue) : bound (true), value (std::move (initialValue)) {}

// The context is kept as a plain pointer and used at each read or write, so it must outlive the
// property. A null context is accepted and checked for later.
UiProperty UiProperty::forScriptBinding (UiContext* context, std::string objectName, std::string propertyName)
{
    UiProperty property;
    property.bound = true;
    property.kind = Kind::scriptBinding;
    property.context = context;
    property.bindingObject = std::move (objectName);
    property.bindingProperty = std::move (propertyName);
    return property;
}

UiProperty UiProperty::forParameter (UiContext* context, int32_t id)
{
    UiProperty property;
    property.bound = true;
    property.kind = Kind::parameter;
    property.context = context;
    property.parameterId = id;
    return property;
}

//==============================================================================
UiPropertyValue UiProperty::getValue() const
{
    // Bound kinds are read afresh on each call, so no stale copy is kept here. With a null context
    // both branches are passed over and the locally held value is returned.
    if (context != nullptr && kind == Kind::scriptBinding)
        return fromScript (context->scriptBindingValue (bindingObject, bindingProperty));

    if (context != nullptr && kind == Kind::parameter)
        return context->parameterValue (parameterId);

    return value;
}

std::string UiProperty::getString (const std::string& defaultValue) const
{
    if (!bound)
        return defaultValue;

    return std::visit (
        [&defaultValue] (const auto& held) -> std::string
        {
            using Held = std::decay_t<decltype (held)>;

            if constexpr (IsList<Held>::value)
            {
                // A list is appended to the default, with no separator. Default "x" and the
                // doubles 1 and 2 give "x1.0000002.000000"; an empty list gives just "x".
                auto text = defaultValue;

                for (const auto& element : held)
                    text += elementText<typename Held::value_type> (element);

                return text;
            }
            else
            {
                return elementText (held);
            }
        },
        getValue());
}

int UiProperty::getInt (int defaultValue) const
{
    if (!bound)
        return defaultValue;

    // The result is kept in a named local because std::get_if returns a pointer into it, which
    // must stay valid while it is read.
    const auto current = getValue();

    // The range check comes before the cast, since casting NaN or an out-of-range double to int is
    // undefined. 3.9 gives 3, -3.9 gives -3, and 3e9 gives the default.
    if (const auto* number = std::get_if<double> (&current))
        return std::isfinite (*number) && std::abs (*number) < 2147483648.0 ? (int)*number : defaultValue;

    if (const auto* integer = std::get_if<int> (&current))
        return *integer;

    return defaultValue;
}

bool UiProperty::getBool (bool defaultValue) const
{
    if (!bound)
        return defaultValue;

    // NaN and zero are false. A string is true when it has any characters, so "0" is true, and a
    // list is true even when empty.
    return std::visit (
        [] (const auto& held) -> bool
        {
            using Held = std::decay_t<decltype (held)>;

            if constexpr (std::is_same_v<Held, double>)
                return held != 0.0 && !std::isnan (held);
            else if constexpr (std::is_same_v<Held, int> || std::is_same_v<Held, bool>)
                return held != 0;
            else if constexpr (std::is_same_v<Held, std::string>)
                return !held.empty();
            else
                return true;
        },
        getValue());
}

double UiProperty::getDouble (double defaultValue) const
{
    if (!bound)
        return defaultValue;

    const auto current = getValue();

    // Only numbers convert; a bool, a string or a list gives the default, and text is not parsed.
    if (const auto* number = std::get_if<double> (&current))
        return *number;

    if (const auto* integer = std::get_if<int> (&current))
        return *integer;

    return defaultValue;
}

std::vector<double> UiProperty::getDoubles (const std::vector<double>& defaultValue) const
{
    if (!bound)
        return defaultValue;

    return std::visit (
        [&defaultValue] (const auto& held) -> std::vector<double>
        {
            using Held = std::decay_t<decltype (held)>;

            if constexpr (std::is_same_v<Held, std::vector<double>>)
                return held;
            else if constexpr (std::is_same_v<Held, double>)
            {
                // A single double is added after the default's entries: default {1} and value 2
                // give {1, 2}. An int does not take this path and gives the default unchanged.
                auto values = defaultValue;
                values.push_back (held);
                return values;
            }
            else if constexpr (IsList<Held>::value)
                return held.empty() ? std::vector<double>() : defaultValue;
            else
                return defaultValue;
        },
        getValue());
}

std::vector<uint8_t> UiProperty::getBytes (const std::vector<uint8_t>& defaultValue) const
{
    if (!bound)
        return defaultValue;

    return std::visit (
        [&defaultValue] (const auto& held) -> std::vector<uint8_t>
        {
            using Held = std::decay_t<decltype (held)>;

            if constexpr (std::is_same_v<Held, std::vector<double>>)
            {
                // For example, 300 becomes 44, and -1.5 is cut to -1 and becomes 255. The limit of
                // 9.2e18 keeps the cast within int64_t.
                std::vector<uint8_t> bytes;
                bytes.reserve (held.size());

                // Truncated toward zero, the low 8 bits kept; a value no integer holds gives 0.
                for (const auto element : held)
                    bytes.push_back (std::isfinite (element) && std::abs (element) < 9.2e18
                                         ? (uint8_t)((int64_t)element & 0xff)
                                         : 0);

                return bytes;
            }
            else if constexpr (IsList<Held>::value)
                return held.empty() ? std::vector<uint8_t>() : defaultValue;
            else
                return defaultValue;
        },
        getValue());
}

std::vector<std::string> UiProperty::getStrings (const std::vector<std::string>& defaultValue) const
{
    if (!bound)
        return defaultValue;

    // Parameters are handled before the visit because their texts are the value names from the
    // context. One without names gives a single entry, the current value as text, and the default
    // is not used.
    if (kind == Kind::parameter && context != nullptr)
    {
        auto names = context->parameterValueNames (parameterId);
        return names.empty() ? std::vector<std::string>{getString ({})} : names;
    }

    return std::visit (
        [&defaultValue] (const auto& held) -> std::vector<std::string>
        {
            using Held = std::decay_t<decltype (held)>;

            if constexpr (IsList<Held>::value)
            {
                std::vector<std::string> texts;

                for (const auto& element : held)
                    texts.push_back (elementText<typename Held::value_type> (element));

                return texts;
            }
            else
            {
                // A scalar follows the default's entries, whereas a list above replaces them.
                auto texts = defaultValue;
                texts.push_back (elementText (held));
                return texts;
            }
        },
        getValue());
}

std::string UiProperty::getDisplayText (const std::string& defaultValue) const
{
    // The context words a parameter's value itself, and this check comes before the one on bound.
    // Otherwise a bound property passes an empty default to getString, so the caller's text is
    // never put in front of the value.
    if (kind == Kind::parameter && context != nullptr)
        return context->parameterValueText (parameterId);

    return bound ? getString ({}) : defaultValue;
}

std::string UiProperty::getUnitText (const std::string& defaultValue) const
{
    // A parameter always gives an empty unit, even when the caller's default is not empty.
    return kind == Kind::parameter ? std::string() : defaultValue;
}

//==============================================================================
namespace
{
void postToScript (UiContext* context, const std::string& object, const std::string& property,
                   OndrelEngine::ScriptValue value)
{
    // The target is named as object and property joined by a dot, such as "knob.value". Without a
    // context or a host the write is dropped.
    if (context != nullptr && context->getHost() != nullptr)
        context->getHost()->postTriggerCall (object + "." + property, std::move (value));
}
} // namespace

// Takes the value twice so that a script can receive another type than the other kinds: setInt (3)
// posts 3.0, while a plain property stores the int 3.
template <typename Value, typename Posted>
void UiProperty::setScalar (Value newValue, Posted posted)
{
    if (kind == Kind::scriptBinding)
        postToScript (context, bindingObject, bindingProperty, posted);
    else if (kind == Kind::parameter)
    {
        if (context != nullptr)
            context->setParameterValue (parameterId, newValue);
    }
    else
        value = newValue;
}

void UiProperty::setInt (int newValue)
{
    // Scripts see every number as a double.
    setScalar (newValue, (double)newValue);
}

void UiProperty::setDouble (double newValue)
{
    setScalar (newValue, newValue);
}

void UiProperty::setBool (bool newValue)
{
    setScalar (newValue, newValue);
}

void UiProperty::setString (const std::string& newValue)
{
    if (kind == Kind::scriptBinding)
        postToScript (context, bindingObject, bindingProperty, newValue);
    else if (kind == Kind::parameter)
    {
        // A text sets the parameter to the value it stands for (a step name, a number).
        auto* entry = context != nullptr ? context->parameterEntry (parameterId) : nullptr;

        if (entry != nullptr && entry->parameter != nullptr)
        {
            // The text is parsed to a normalised position, then scaled to the parameter's range,
            // because setParameterValue is given the real value. With a range of -10 to 10, 0.75
            // becomes -10 + 20 * 0.75 = 5.
            const auto& parameter = *entry->parameter;
            const auto normalised = parameter.getValueForText (newValue);
            context->setParameterValue (parameterId,
                                        parameter.minimum + (parameter.maximum - parameter.minimum) * normalised);
        }
    }
    else
        value = newValue;
}

void UiProperty::setDoubles (std::vector<double> newValues)
{
    if (kind == Kind::scriptBinding)
        postToScript (context, bindingObject, bindingProperty, std::move (newValues));
    else if (kind == Kind::parameter)
    {
        if (context != nullptr)
            context->setParameterValues (parameterId, newValues);
    }
    else
        value = std::move (newValues);
}

void UiProperty::setStrings (std::vector<std::string> newValues)
{
    // Only script and plain kinds take a list of texts; for a parameter the call changes nothing.
    if (kind == Kind::scriptBinding)
        postToScript (context, bindingObject, bindingProperty, std::move (newValues));
    else if (kind == Kind::plain)
        value = std::move (newValues);
}

//==============================================================================
bool UiProperty::isAutomatable() const
{
    return kind == Kind::parameter && context != nullptr && context->isParameterExposed (parameterId);
}

bool UiProperty::isParameterInverted (bool defaultValue) const
{
    return kind == Kind::parameter && context != nullptr ? context->isParameterInverted (parameterId) : defaultValue;
}

double UiProperty::parameterInterval (double defaultValue) const
{
    if (kind != Kind::parameter || context == nullptr)
        return defaultValue;

    const auto interval = context->parameterInterval (parameterId);
    // An interval of -1 means that none is given, so the caller's default is used.
    return interval != -1 ? (double)interval : defaultValue;
}

void UiProperty::resetToDefault()
{
    // Only a parameter has a default to return to; the other kinds keep their value.
    if (kind == Kind::parameter && context != nullptr)
        context->resetParameterToDefault (parameterId);
}

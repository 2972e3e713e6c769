#include "sv_option_rows.h"

namespace OptionRows
{
juce::Value valueOf (zel::AppOptions* store, const juce::Identifier& key)
{
    return store != nullptr ? store->getValueProxy (key) : juce::Value();
}

juce::PropertyComponent* withTooltip (juce::PropertyComponent* row, const juce::String& tooltip)
{
    row->setTooltip (tooltip);
    return row;
}

juce::PropertyComponent* toggle (zel::AppOptions* store, const juce::Identifier& key, const juce::String& label,
                                 const juce::String& tooltip)
{
    return withTooltip (new juce::BooleanPropertyComponent (valueOf (store, key), label, "Enabled"), tooltip);
}

juce::PropertyComponent* choice (const juce::Value& value, const juce::String& label, const juce::StringArray& choices,
                                 const juce::Array<juce::var>& values, const juce::String& tooltip)
{
    return withTooltip (new juce::ChoicePropertyComponent (value, label, choices, values), tooltip);
}
} // namespace OptionRows

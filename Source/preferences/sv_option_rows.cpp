/*
 * Builds option rows over juce::Value objects handed out by the options store, so an edit in a row
 * reaches the store without a separate save step. toggle() and choice() return a new row that the
 * caller must take over.
 */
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

ChoiceRow::ChoiceRow (const juce::Value& valueToUse, const juce::String& label, const juce::StringArray& texts,
                      const juce::Array<juce::var>& valuesToStore)
    : juce::ChoicePropertyComponent (label), value (valueToUse), values (valuesToStore)
{
    choices = texts;
    value.addListener (this);
    // The combo box is filled from choices on the first refresh, so the texts must be in place
    // before it.
    refresh();
}

ChoiceRow::~ChoiceRow()
{
    value.removeListener (this);
}

int ChoiceRow::getIndex() const
{
    const auto stored = value.getValue();

    // With the values 100 and 500, an option holding 250 gives -1, and so does an unset one.
    for (int i = 0; i < values.size(); ++i)
        if (values.getReference (i) == stored && !stored.isVoid())
            return i;

    return -1;
}

void ChoiceRow::setIndex (int newIndex)
{
    // Assigning a var writes the shared value and does not rebind it, so the store sees the
    // change.
    if (juce::isPositiveAndBelow (newIndex, values.size()))
        value = values[newIndex];
}

juce::PropertyComponent* choice (const juce::Value& value, const juce::String& label, const juce::StringArray& choices,
                                 const juce::Array<juce::var>& values, const juce::String& tooltip)
{
    return withTooltip (new ChoiceRow (value, label, choices, values), tooltip);
}
} // namespace OptionRows

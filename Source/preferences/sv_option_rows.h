#pragma once

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** The plain rows of the option pages, each over the value object its options store hands out
    for the key (a value of its own without a store), so that the row shows the option and a
    change writes it at once.
*/
namespace OptionRows
{
juce::Value valueOf (zel::AppOptions* store, const juce::Identifier& key);

/** The label's row with a switch reading "Enabled"; ticked means true. */
juce::PropertyComponent* toggle (zel::AppOptions* store, const juce::Identifier& key, const juce::String& label,
                                 const juce::String& tooltip = {});

/**
    A list of choices over an option, each storing the value at its index. A stored value that
    is none of them shows no selection and is left as it is (JUCE's own value-bound list would
    replace it with nothing).
*/
class ChoiceRow : public juce::ChoicePropertyComponent, private juce::Value::Listener
{
public:
    ChoiceRow (const juce::Value& value, const juce::String& label, const juce::StringArray& choices,
               const juce::Array<juce::var>& values);
    ~ChoiceRow() override;

    /** The index of the stored value among the values, -1 for none. */
    int getIndex() const override;

    /** Stores the value at this index; an index outside the list changes nothing. */
    void setIndex (int newIndex) override;

    juce::Value& getValue() noexcept { return value; }

private:
    void valueChanged (juce::Value&) override { refresh(); }

    juce::Value value;
    const juce::Array<juce::var> values;
};

/** A list of choices; each stores the value at its index. */
juce::PropertyComponent* choice (const juce::Value& value, const juce::String& label, const juce::StringArray& choices,
                                 const juce::Array<juce::var>& values, const juce::String& tooltip = {});

/** Sets the row's tooltip and hands the row back. */
juce::PropertyComponent* withTooltip (juce::PropertyComponent* row, const juce::String& tooltip);
} // namespace OptionRows

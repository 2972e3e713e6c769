/*
 * Shows the tempo of the selected items as one line of text and lets the user type a new one into
 * a field laid over the right part of the row. Both setItems overloads end in refresh, which
 * closes the field and derives valueText from itemTempos; after construction the drawn text
 * changes nowhere else. Return leads to acceptEnteredText, which calls onBpmEntered and then reads
 * the tempos again from the stored items.
 */
#include "sv_bpm_editor.h"

#include "sv_properties_header_painting.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
/** General notation, at most 6 significant digits, no trailing zeros (93.5, 120, 174.123). */
juce::String bpmEditorNumberText (float value)
{
    std::ostringstream stream;
    // The classic locale keeps the decimal sign a point, whatever global locale is set.
    stream.imbue (std::locale::classic());
    stream.precision (6);
    stream << (double)value;
    return stream.str();
}
} // namespace

//==============================================================================
BpmComponent::BpmComponent()
{
    editor.setTextToShowWhenEmpty ("enter bpm", SvColours::searchRowTextFg.withAlpha (0.5f));
    editor.addListener (this);
    addChildComponent (editor);
    valueText = "-";
}

BpmComponent::~BpmComponent()
{
    editor.removeListener (this);
}

juce::String BpmComponent::formatTempoRange (const std::vector<double>& tempos)
{
    bool any = false;
    float lowest = 0.0f, highest = 0.0f;

    // For {120, 93.5, NaN} the NaN is skipped and the result is "93.5 - 120"; if no value is
    // finite, any stays false and the text is "-".
    for (const auto tempo : tempos)
    {
        const auto value = (float)tempo;

        if (!std::isfinite (value))
            continue;

        lowest = any ? juce::jmin (lowest, value) : value;
        highest = any ? juce::jmax (highest, value) : value;
        any = true;
    }

    if (!any)
        return "-";

    if (lowest != highest)
        return bpmEditorNumberText (lowest) + " - " + bpmEditorNumberText (highest);

    return bpmEditorNumberText (lowest);
}

void BpmComponent::setItems (std::vector<CloudItem> newItems)
{
    std::vector<double> tempos;
    tempos.reserve (newItems.size());

    for (const auto& item : newItems)
        tempos.push_back (item.getAttribute ("bpm").getDoubleValue());

    // The loop above has to come first, because the items are moved away here.
    setItems (std::move (newItems), std::move (tempos));
}

void BpmComponent::setItems (std::vector<CloudItem> newItems, std::vector<double> tempos)
{
    jassert (tempos.size() == newItems.size());
    items = std::move (newItems);
    itemTempos = std::move (tempos);
    refresh();
}

void BpmComponent::refresh()
{
    closeEditor();

    valueText = items.empty() ? juce::String ("-") : formatTempoRange (itemTempos);

    resized();
    repaint();
}

void BpmComponent::closeEditor()
{
    editor.clear();
    editor.setVisible (false);
}

void BpmComponent::acceptEnteredText()
{
    const auto text = editor.getText();

    if (text.isNotEmpty())
    {
        const auto bpm = text.getDoubleValue();

        if (isAcceptedTempo (bpm) && onBpmEntered != nullptr)
        {
            onBpmEntered (bpm);
            // The callback runs before this reload, which reads each item's bpm attribute again,
            // so that an edit made there can show. The argument is a copy, as setItems replaces
            // the member.
            setItems (items);
        }
    }

    closeEditor();
}

void BpmComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    acceptEnteredText();
}

void BpmComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeEditor();
}

void BpmComponent::mouseDown (const juce::MouseEvent&)
{
    editor.setVisible (true);
    editor.toFront (true);
    editor.grabKeyboardFocus();
}

void BpmComponent::paint (juce::Graphics& g)
{
    PropertiesPainting::fillRoundedPanel (g, getLocalBounds(), SvColours::sidebarBgAlt,
                                          SvColours::propertiesSidebarItemBg);
    PropertiesPainting::drawLabelAndValue (g, "BPM", valueText, getWidth(), getHeight());
}

void BpmComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // With w = 300, e is 200: the field starts at x = 104 and is 192 wide, which leaves 4 pixels
    // at the right edge.
    const auto e = (w / 3) * 2;
    editor.setBounds (w - e + 4, 4, juce::jmax (e - 8, 0), juce::jmax (h - 8, 0));
}

/*
 * Draws the loop editor's ruler marks: drawTick() sets the colour and draws the line, then passes
 * major labels to drawLabel(), which trims them and draws in that same colour.
 */
#include "editor_beat_ruler.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_icon_cursor.h>

const juce::String LoopEditorRuler::tooltipText =
    "Drag up and down to zoom.  Left and right to scroll.  Double click to play from the current position.";

LoopEditorRuler::LoopEditorRuler (zel::DataViewController& view, zel::DataViewRulerModel& rulerModel)
    : zel::DataViewRuler (view, rulerModel)
{
    setMouseCursor (makeIconCursor (0xf002, {5, 5})); // magnifier
}

//==============================================================================
juce::String LoopEditorRuler::trimLabel (const juce::String& label)
{
    auto text = label;

    // This must come first: in "3.1.00" the ".1" is at the end only once ".00" is gone. "3.1.50"
    // stays whole.
    if (text.endsWith (".00"))
        text = text.dropLastCharacters (3);

    if (text.endsWith (".1"))
        text = text.dropLastCharacters (2);

    return text;
}

void LoopEditorRuler::drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    // The limits keep narrow areas from going negative: width 3 gives 0, not -1.
    const juce::Rectangle<float> inside (area.getX() + 2.0f, area.getY() + 1.0f,
                                         juce::jmax (area.getWidth() - 4.0f, 0.0f),
                                         juce::jmax (area.getHeight() - 2.0f, 0.0f));
    g.setFont (14.0f);
    g.drawText (trimLabel (text), inside, juce::Justification::left, false);
}

void LoopEditorRuler::drawTick (juce::Graphics& g, float x, const zel::DataViewSnapLocation& location,
                                float widthToNextMajor, float)
{
    const auto h = (float)getHeight();
    // The half pixel centres the line on one pixel column: 10.3 becomes 10.5, filling 10 to 11
    // without blur.
    const auto lineX = (float)juce::roundToInt (x) + 0.5f;

    // The cast selects the 0 to 255 overload; a float alpha would mean 0 to 1.
    g.setColour (SvColours::editorRulerTick.withAlpha ((juce::uint8) (location.major ? 255 : 128)));
    g.drawLine (lineX, location.major ? 0.0f : 0.66f * h, lineX, h, 1.0f);

    if (location.major)
        drawLabel (g, location.label, {x + 2.0f, 0.0f, widthToNextMajor, h});
}

juce::String LoopEditorRuler::getTooltip()
{
    return tooltipText;
}

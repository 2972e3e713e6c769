#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <zel/gui/zel_ruler.h>

//==============================================================================
/**
    The loop editor's beat ruler: the time-axis ruler over the editor's grid model, with its own
    ticks (major ones full height with a trimmed bar.beat label, minor ones in the lower third),
    a tooltip that tells how to drag it and a magnifier cursor.

    Background, zoom and scroll drags, refresh and snap locations are the time-axis ruler's.
    Message thread only.
*/
class LoopEditorRuler : public zel::DataViewRuler, public juce::TooltipClient
{
public:
    /** The text the ruler shows as its tooltip. */
    static const juce::String tooltipText;

    /** Follows the view with the grid model's ticks. Both must outlive the ruler. */
    LoopEditorRuler (zel::DataViewController& view, zel::DataViewRulerModel& rulerModel);

    //==============================================================================
    /** A bar.beat label without the parts that say nothing: a trailing ".00" goes, then a
        trailing ".1" (the first beat), so 3.1.00 reads 3 and 3.2.00 reads 3.2.
    */
    static juce::String trimLabel (const juce::String& label);

    /** Draws the trimmed label, 14 px high and left-justified, a little inside the area, in the
        current colour.
    */
    void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area) override;

    /** Draws a 1-px line in "editorRulerTick" to the bottom, from the top for a major location
        (opaque, with its label) or from two thirds down for a minor one (half transparent).
    */
    void drawTick (juce::Graphics& g, float x, const zel::DataViewSnapLocation& location,
                   float widthToNextMajor, float widthToNext) override;

    /** The drag instructions (tooltipText). */
    juce::String getTooltip() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorRuler)
};

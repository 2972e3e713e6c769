#pragma once

#include <controls/js_bar_step_model.h>
#include <controls/js_step_editor_control.h>

#include <cstdint>
#include <optional>
#include <vector>

/** The arithmetic of the bars, without a script host or a window. A range runs from "min" (s) to
    "max" (e); the bar area is barHeight high and starts incrementHeight below the top. */
namespace BarStepGeometry
{
/** The top of a bar of value v: barHeight × (1 − p) + incrementHeight, with p the value's place
    in the range held to 0..1 (0.5 for a range that is not in order). */
float valueToY (double v, double s, double e, int barHeight, int incrementHeight);

/** The value of a pointer height: q = 1 − (y − incrementHeight) / barHeight held to 0..1, then
    s + (e − s) × q; a value at or below s becomes the smaller of s and e. None for a bar height
    of 0 or less, which has no heights to set. */
std::optional<double> yToValue (double y, double s, double e, int barHeight, int incrementHeight);

/** A bar's value as drawn: the nearest integer (halves away from zero), held inside ±2^53. */
int64_t drawnValue (double value);

/** The unit values n = m, m − 1 … 1 whose segments a bar of drawn value m shows, at most
    maxSegments of them. Values above the range's end all lie at its top and values at or below
    its start at its bottom, so one stands for each group; and where one unit is less than a
    pixel high, only every k-th unit is drawn, k units spanning at least a pixel. So a huge
    "max" draws only the segments that fit the bar, never one per unit. */
std::vector<int64_t> segmentValues (int64_t m, double s, double e, int barHeight, int maxSegments);
} // namespace BarStepGeometry

//==============================================================================
/**
    The component of the bar step editor: for each step an empty track in the off colour, then
    the bar in the on colour, solid or (with "increment_height" above 0, and always in the play
    edition) as one segment per value unit, and with "mark_default" a marker at "step.y" for a
    step at or below "min". Pressing and dragging set the value under the pointer from its
    height; with "click_on_off" a click without movement switches a bar between "min" and
    "default_value" instead. Message thread only.
*/
class JSBarStepControl : public JSStepEditorControl
{
public:
    JSBarStepControl (JSBarStepModel& modelToShow, UiAssets* assetsToUse);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    JSBarStepModel& barModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSBarStepControl)
};

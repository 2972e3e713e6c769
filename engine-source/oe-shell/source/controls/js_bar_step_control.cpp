/*
 * Draws steps as vertical bars and turns pointer heights back into step values. The free functions
 * hold the arithmetic: paint rounds each value with drawnValue, then places the bar with valueToY
 * or splits it with segmentValues, while the mouse handlers go the other way through yToValue.
 * Both directions use the same range, bar height and increment height, so a bar's top lands under
 * the pointer that set it, apart from the rounding.
 */
#include <controls/js_bar_step_control.h>

#include <algorithm>
#include <cmath>

namespace BarStepGeometry
{
// For v = 25 in 0..100 with a bar height of 100 and an increment height of 10, p is 0.25 and the
// top lies at 85.
float valueToY (double v, double s, double e, int barHeight, int incrementHeight)
{
    double p = 0.5;

    if (e > s)
        p = v < s ? 0.0 : (v > e ? 1.0 : (v - s) / (e - s));

    return (float)(barHeight * (1.0 - p) + incrementHeight);
}

std::optional<double> yToValue (double y, double s, double e, int barHeight, int incrementHeight)
{
    if (barHeight <= 0)
        return std::nullopt;

    const auto q = std::clamp (1.0 - (y - incrementHeight) / barHeight, 0.0, 1.0);
    const auto value = s + (e - s) * q;
    // With e below s every height ends here and gives e. In an ordered range this line keeps the
    // lowest height at exactly s.
    return value <= s ? std::min (e, s) : value;
}

int64_t drawnValue (double value)
{
    constexpr double limit = 9007199254740992.0;

    // NaN passes through std::clamp and has no defined conversion to an integer, so it must be
    // caught before the cast.
    if (std::isnan (value))
        return 0;

    return (int64_t)std::round (std::clamp (value, -limit, limit));
}

std::vector<int64_t> segmentValues (int64_t m, double s, double e, int barHeight, int maxSegments)
{
    std::vector<int64_t> values;

    if (m < 1 || maxSegments < 1)
        return values;

    const auto high = (double)drawnValue (std::ceil (e));
    const auto low = (double)drawnValue (std::floor (s));
    const bool ordered = e > s && barHeight > 0;

    // Only one segment can show where every unit lies at one height.
    const int64_t top = ordered ? std::min<int64_t> (m, std::max<int64_t> (1, (int64_t)high)) : m;
    const int64_t bottom = ordered ? std::clamp<int64_t> ((int64_t)low, 1, top) : top;

    int64_t stride = 1;

    // For m = 1000 in 0..100, 50 pixels high, top is 100 and a unit is half a pixel, so the stride
    // is 2 and the values run 100, 98 … 2.
    if (ordered)
    {
        const auto unitHeight = barHeight / (e - s);

        // The cap keeps the cast within int64_t when the range is so wide that the quotient is
        // huge or infinite.
        if (unitHeight < 1.0)
            stride = (int64_t)std::min (std::ceil (1.0 / unitHeight), 9.0e15);
    }

    const auto span = top - bottom + 1;
    // Division rounded up: a span of 100 with room for 30 segments needs a stride of 4, which
    // spreads them over the whole bar instead of cutting off its lower end.
    stride = std::max<int64_t> (stride, (span + maxSegments - 1) / maxSegments);

    for (auto n = top; n >= bottom && (int)values.size() < maxSegments; n -= stride)
        values.push_back (n);

    return values;
}
} // namespace BarStepGeometry

//==============================================================================
JSBarStepControl::JSBarStepControl (JSBarStepModel& modelToShow, UiAssets* assetsToUse)
    : JSStepEditorControl (modelToShow, assetsToUse), barModel (modelToShow)
{
}

void JSBarStepControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);

    const auto& step = shown.step;

    if (step.width <= 0)
        return;

    const auto s = shown.minimum, e = shown.maximum;
    const auto bx = (float)step.borderSizeX, by = (float)step.borderSizeY;
    const auto w = std::max (0.0f, (float)step.width - 2.0f * bx);
    const auto h = step.incrementHeight;
    const auto r = (float)step.cornerRadius;
    const auto fullHeight = (float)getHeight();
    const auto barBottom = (float)getModel().getBounds().getHeight();
    const bool segmented = h > 0 || UiModelBase::isPlayEdition();
    const auto segmentHeight = std::max (0.0f, (float)h - 2.0f * by);
    // std::clamp needs ordered bounds, so a range out of order passes the value through.
    const auto snap = [&] (double v) { return e > s ? std::clamp (v, s, e) : v; };

    for (size_t i = 0; i < positions.size(); ++i)
    {
        const auto x = (float)positions[i];

        // Stopping at the first step past the right edge relies on positions rising from left to
        // right.
        if (positions[i] > getWidth())
            break;

        // Steps past the values held have no bar.
        const auto m = i < shown.values.size() ? BarStepGeometry::drawnValue (shown.values[i]) : (int64_t)0;
        const auto left = x + bx;

        g.setColour (offColour);
        g.fillRoundedRectangle (left, by, w, std::max (0.0f, fullHeight - 2.0f * by), r);
        g.setColour (onColour);

        if (!segmented)
        {
            const auto t = BarStepGeometry::valueToY (snap ((double)m), s, e, stepHeight, h);
            g.fillRoundedRectangle (left, t + by, w, std::max (0.0f, barBottom - t - 2.0f * by), r);
        }
        else
        {
            for (const auto n :
                 BarStepGeometry::segmentValues (m, s, e, stepHeight, std::max (1, getHeight() + 2)))
            {
                const auto t = BarStepGeometry::valueToY (snap ((double)n), s, e, stepHeight, h);
                g.fillRoundedRectangle (left, t + by, w, segmentHeight, r);
            }
        }

        if ((double)m <= s && step.markDefault)
            g.fillRoundedRectangle (left, (float)step.y + by, w, segmentHeight, r);
    }
}

void JSBarStepControl::mouseDown (const juce::MouseEvent& event)
{
    const auto modifiers = juce::ModifierKeys::currentModifiers;
    owner().sendClick (modifiers);
    owner().sendMouseDown (modifiers);

    if (!barModel.getClickOnOff())
        mouseDrag (event);
}

void JSBarStepControl::mouseDrag (const juce::MouseEvent& event)
{
    // With click_on_off a press sets nothing until the pointer has really moved; mouseUp makes the
    // opposite test, so one gesture either draws or switches, never both.
    if (barModel.getClickOnOff() && !event.mouseWasDraggedSinceMouseDown())
        return;

    // The step is looked up again for each event, so one drag can draw across several bars.
    const auto step = stepAtPosition (event.x);

    if (step < 0)
        return;

    const auto value = BarStepGeometry::yToValue (event.position.y, shown.minimum, shown.maximum, stepHeight,
                                                  shown.step.incrementHeight);

    // A bar without height has no heights to set.
    if (!value)
        return;

    setStep (step, true, *value);
    repaint();
}

void JSBarStepControl::mouseUp (const juce::MouseEvent& event)
{
    if (!barModel.getClickOnOff() || event.mouseWasDraggedSinceMouseDown())
        return;

    const auto step = stepAtPosition (event.x);

    if (step < 0)
        return;

    if (isStepOn (step))
        setStep (step, false, shown.minimum);
    else
        setStep (step, true, barModel.getDefaultValue());

    repaint();
}

/*
 * Maps the strip's pixels to an extent that joins the controller's data range with its visible
 * range, and draws a frame around the visible part. Painting and pointer input both go through
 * getExtent, which asks the controller afresh on each call, so no cached range can go stale. A
 * press or drag turns the pointer's x into a position and passes it to the controller, while
 * visibleRangeChanged repaints the strip.
 */
#include "zel_data_overview.h"

#include <cmath>

namespace zel
{

DataViewOverview::DataViewOverview (DataViewController& controllerToFollow) : controller (controllerToFollow)
{
    controller.addListener (this);
}

DataViewOverview::~DataViewOverview()
{
    controller.removeListener (this);
}

juce::Range<double> DataViewOverview::getExtent() const
{
    // Data from 0 to 100 with a view from -10 to 40 gives an extent of -10 to 100.
    const auto start = juce::jmin (controller.getRangeStart(), controller.getVisibleStart());
    const auto end = juce::jmax (controller.getRangeEnd(), controller.getVisibleEnd());
    return {start, end};
}

double DataViewOverview::positionToPixel (double position) const
{
    const auto extent = getExtent();
    return getWidth() * (position - extent.getStart()) / (extent.getEnd() - extent.getStart());
}

double DataViewOverview::pixelToPosition (double x) const
{
    const auto extent = getExtent();
    const auto width = getWidth();

    if (width == 0 || extent.getEnd() == extent.getStart())
        return 0.0;

    return extent.getStart() + x / width * (extent.getEnd() - extent.getStart());
}

void DataViewOverview::centreOnPixel (const juce::MouseEvent& event)
{
    controller.centreOn (pixelToPosition (event.x));
}

void DataViewOverview::paintBackground (juce::Graphics&) {}

void DataViewOverview::paintVisibleRangeFrame (juce::Graphics& g)
{
    const auto extent = getExtent();
    const auto length = extent.getEnd() - extent.getStart();

    // Written as a negation so that a NaN length is rejected too; length <= 0.0 would let it
    // through.
    if (!(length > 0.0))
        return;

    const auto width = (double)getWidth();
    const auto x = (controller.getVisibleStart() - extent.getStart()) / length * width;
    const auto right = (controller.getVisibleEnd() - extent.getStart()) / length * width;

    if (!std::isfinite (x) || !std::isfinite (right))
        return;

    const auto frameX = juce::roundToInt (x);
    // The strip's own colour or the look and feel's wins. Asking first matters because findColour
    // asserts on an id that nobody has registered.
    const auto frameColour =
        isColourSpecified (frameColourId) || getLookAndFeel().isColourSpecified (frameColourId)
            ? findColour (frameColourId)
            : juce::Colours::white;

    g.setColour (frameColour);
    // Subtracting the rounded left edge keeps the right edge on its nearest pixel: x 10.4 and
    // right 20.6 give frameX 10 and width 11, ending at 21.
    g.drawRect (juce::Rectangle<int> (frameX, 0, juce::roundToInt (right - frameX), getHeight()), 2);
}

void DataViewOverview::paint (juce::Graphics& g)
{
    paintBackground (g);
    paintVisibleRangeFrame (g);
}

void DataViewOverview::mouseDown (const juce::MouseEvent& event)
{
    centreOnPixel (event);
}

void DataViewOverview::mouseDrag (const juce::MouseEvent& event)
{
    centreOnPixel (event);
}

void DataViewOverview::visibleRangeChanged()
{
    repaint();
}

} // namespace zel

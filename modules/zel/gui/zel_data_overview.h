#pragma once

#include <zel/gui/zel_time_axis.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zel
{

//==============================================================================
/**
    A strip that shows the whole extent of a controller's axis and frames the visible part of it;
    clicking or dragging centres the view on the position under the pointer.

    The extent is the data range widened to include the visible range, so an overscrolled view
    stays inside the frame. Subclasses draw what the strip shows (a thumbnail of the data, say)
    in paintBackground. Registers with the controller for its whole life. Message thread only.
*/
class DataViewOverview : public juce::Component, public DataViewController::Listener
{
public:
    /** Colours looked up through the look and feel. */
    enum ColourIds
    {
        frameColourId = 0x2d10001, /**< The frame around the visible range. */
    };

    /** Follows controller, which must outlive the strip. */
    explicit DataViewOverview (DataViewController& controller);

    /** Stops listening to the controller. */
    ~DataViewOverview() override;

    //==============================================================================
    /** Draws what the strip shows under the frame; nothing by default. */
    virtual void paintBackground (juce::Graphics& g);

    /** Frames the visible range, 2 pixels thick, over the strip's full height. */
    void paintVisibleRangeFrame (juce::Graphics& g);

    /** Centres the controller's view on the position under the event's x. */
    void centreOnPixel (const juce::MouseEvent& event);

    /** The position at pixel x of the strip; 0 when the strip has no width or the extent is
        empty.
    */
    double pixelToPosition (double x) const;

    /** The pixel of position p in the strip. Meaningless (not finite) for an empty extent. */
    double positionToPixel (double position) const;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** @internal */
    void visibleRangeChanged() override;

private:
    juce::Range<double> getExtent() const;

    DataViewController& controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewOverview)
};

} // namespace zel

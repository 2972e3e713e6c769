#pragma once

#include "zel_time_axis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace zel
{

//==============================================================================
/** One tick of a ruler: a position, whether it is major (full height with a label), its label. */
struct DataViewSnapLocation
{
    double position = 0.0;
    bool major = false;
    juce::String label;
};

/** The ticks of a ruler for one visible range, in ascending position order. */
struct DataViewSnapLocations
{
    juce::Array<DataViewSnapLocation> locations;

    /** A name the model may give the set (such as the grid's unit); the ruler does not read it. */
    juce::String name;
};

//==============================================================================
/**
    Computes a ruler's ticks and labels, so that the tick spacing and texts belong to the owner
    (beats and bars, seconds, samples) rather than to the ruler.
*/
class DataViewRulerModel : public DataViewSnapLocationProvider
{
public:
    /** Returns the ticks for a visible range, in ascending position order.

        @param width          the ruler width in pixels, at least 1
        @param visibleStart   the first visible position
        @param visibleLength  the visible length, in the axis unit
    */
    virtual DataViewSnapLocations getSnapLocations (int width, double visibleStart, double visibleLength) = 0;
};

//==============================================================================
/**
    The strip above a time-axis view: draws the model's ticks and labels for the visible range,
    zooms and scrolls when dragged (one undoable step per gesture), reports short clicks, and
    offers its ticks as snap locations.

    Dragging up widens the view and dragging down narrows it, past a 40-pixel dead zone; dragging
    sideways scrolls it so that the position grabbed stays under the pointer.

    A press is a gesture of the controller (DataViewController::beginViewGesture()) from
    mouse-down to mouse-up. When the gesture is ended from elsewhere first (a zoom command, a
    strong wheel turn, a scroll made by code), the step so far is recorded and the rest of the
    press no longer moves the view.

    The ruler does not register itself as a snap provider: its owner passes it to the
    controller's addSnapLocationProvider() when its ticks should attract. Message thread only.
*/
class DataViewRuler : public juce::Component,
                      public DataViewController::Listener,
                      public DataViewSnapLocationProvider
{
public:
    /** Colours looked up through the look and feel. The tick lines are always grey. */
    enum ColourIds
    {
        backgroundColourId = 0x2d10000, /**< the ruler's background, and the plate under labels */
        foregroundColourId = 0x2d10001, /**< the label text */
    };

    /** Registers with the controller and computes the ticks.

        @param controller  the axis; it must outlive the ruler
        @param model       computes the ticks; it must outlive the ruler
    */
    DataViewRuler (DataViewController& controller, DataViewRulerModel& model);

    /** Leaves the controller's listeners and drops a drag gesture in progress, ending it
        without an undo step.
    */
    ~DataViewRuler() override;

    //==============================================================================
    /** Told about clicks on the ruler. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A press shorter than 300 ms ended, which includes a quick drag.

            @param x      the pointer's x at mouse-up, in pixels of the ruler
            @param width  the ruler's width in pixels
        */
        virtual void rulerClicked (double x, int width) = 0;
    };

    /** Adds a listener unless it is already there; null is ignored. Most recent first. */
    void addListener (Listener* listener);

    /** Removes a listener; safe during a notification. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** Fetches the ticks for the current width and visible range from the model, and repaints.
        Does nothing while the ruler is narrower than one pixel, so the last ticks stay.
    */
    void refresh();

    /** Draws only the labels, on translucent plates, for a ruler laid over another view. */
    void setLabelsOnly (bool shouldDrawLabelsOnly);

    /** Whether only the labels are drawn. */
    bool isLabelsOnly() const noexcept { return labelsOnly; }

    /** The ticks of the current visible range. */
    const DataViewSnapLocations& getSnapLocations() const noexcept { return snapLocations; }

    //==============================================================================
    /** Draws a major tick's label in the foreground colour; with labels only, on a plate. */
    virtual void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

    /** Fills the background, unless only labels are drawn. */
    virtual void drawBackground (juce::Graphics& g);

    /** Draws one tick and, for a major one, its label.

        @param x           the tick's pixel position
        @param widthToNextMajor  pixels up to the next major tick, or to the right edge
        @param widthToNext       pixels up to the next tick (to the next major one for the last)
    */
    virtual void drawTick (juce::Graphics& g, float x, const DataViewSnapLocation& location,
                           float widthToNextMajor, float widthToNext);

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& e) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibleRangeChanged() override;
    /** @internal */
    void viewGestureEnded (juce::Range<double> rangeAtStart) override;

    /** The tick nearest a position (at or before it for a negative direction, at or after it for
        a positive one). Outside the visible range, the model is asked for the ticks of a window
        of the same length centred on the position. Major and minor ticks count alike.
    */
    std::optional<double> getSnapLocation (double position, int direction) override;

    //==============================================================================
    /** One drag gesture on the ruler: the visible range before and after it. */
    class UndoableMouseDragAction : public juce::UndoableAction
    {
    public:
        /** Records the range at the start of the gesture; the new range is set at its end. */
        UndoableMouseDragAction (DataViewController& controller, double oldStart, double oldEnd);

        /** Shows the range after the gesture. */
        bool perform() override;

        /** Shows the range before the gesture. */
        bool undo() override;

        /** Sets the range that perform() shows. */
        void setNewRange (double start, double end) noexcept
        {
            newStart = start;
            newEnd = end;
        }

        /** Whether the gesture ended where it started. */
        bool isUnchanged() const noexcept { return oldStart == newStart && oldEnd == newEnd; }

    private:
        juce::WeakReference<DataViewController> controller; // the history may outlive the view
        double oldStart, oldEnd;
        double newStart = 0.0, newEnd = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoableMouseDragAction)
    };

private:
    //==============================================================================
    juce::Colour getRulerColour (int colourId) const;
    void recordDragAction();

    DataViewController* controller;
    std::unique_ptr<UndoableMouseDragAction> pendingDragAction; // null between gestures
    double dragAnchorPosition = 0.0;
    double dragStartZoom = 1.0;
    DataViewSnapLocations snapLocations;
    DataViewRulerModel* model;
    bool labelsOnly = false;
    bool ownsGesture = false; // the controller's gesture under way is this ruler's press
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewRuler)
};

} // namespace zel

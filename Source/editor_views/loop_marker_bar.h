#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <zel/gui/zel_time_axis.h>

#include <array>
#include <memory>

//==============================================================================
/**
    The strip of the loop editor that carries the selected track's loop start, loop end and play
    offset as three draggable markers.

    Positions are beats; the axis counts seconds at the tempo of the view that owns the bar (its
    MarkerView), which also lays the markers out, paints them and snaps them to its grid.
    StandardMarkerView does the usual layout (loop markers in the upper half, the play offset in
    the lower) and painting. The bar follows the axis, so every change of the visible range or zoom
    lays the markers out again.

    Dragging a marker moves it within its limits (the loop at least minimumLoopLength long, ending
    at most at maximumLoopEnd, the play offset inside the loop), snapped, and tells the listeners at
    every step that moved it; dragging the loop start drags the play offset along, and a loop end
    dragged in front of the play offset pulls the offset back with it. Dragging the bar between
    the markers shifts all three by one snapped amount and tells the listeners once, on
    release.

    A position that is no finite number (a file made elsewhere) is kept as it is until the user
    drags that marker, and is shown and reckoned with as 0 meanwhile.

    Message thread only, except the listener list, which has its own lock.
*/
class LoopMarkerBar : public juce::Component, public zel::DataViewController::Listener
{
public:
    class Marker;

    /** The view that owns the bar: it places and paints the markers. */
    class MarkerView
    {
    public:
        virtual ~MarkerView() = default;

        /** Sets the bounds of the bar's markers for the bar's size and the visible range. */
        virtual void layOutMarkers (LoopMarkerBar& bar) = 0;

        /** Paints one marker into its own bounds. */
        virtual void paintMarker (juce::Graphics& g, Marker& marker) = 0;

        /** The editor tempo in beats per minute; positions pass unconverted while it is 0 or less. */
        virtual double getTempo() const { return 0.0; }

        /** A beat snapped to the grid (direction as for zel::DataViewController::snap()). */
        virtual double snapBeat (double beats, int direction)
        {
            juce::ignoreUnused (direction);
            return beats;
        }

        /** Scrolls the view while a marker drag nears or passes the bar's edges. */
        virtual void autoScroll (const juce::MouseEvent& event) { juce::ignoreUnused (event); }

        /** A marker drag is under way: "Reset to auto" may now apply. */
        virtual void updateResetToAuto() {}
    };

    /** The usual face of the markers: side by side squares of half the bar's height, the loop
        markers above and the play offset below, each a rounded block in its scheme colour with
        its arrow glyph.
    */
    class StandardMarkerView : public MarkerView
    {
    public:
        /** Sizes the markers and places them at their positions. */
        void layOutMarkers (LoopMarkerBar& bar) override;

        /** Paints the marker's block and glyph. */
        void paintMarker (juce::Graphics& g, Marker& marker) override;
    };

    /** Told when the user has moved a marker (sendMarkerMoved()). */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void markerMoved (LoopMarkerBar& bar, Marker& marker) = 0;
    };

    /** What a marker stands for. */
    enum MarkerKind
    {
        loopStart = 0,
        playOffset = 1,
        loopEnd = 2
    };

    //==============================================================================
    /** One marker of the bar. */
    class Marker : public juce::Component
    {
    public:
        Marker (LoopMarkerBar& owner, int markerKind);
        ~Marker() override;

        int getKind() const noexcept { return kind; }
        LoopMarkerBar& getBar() const noexcept { return bar; }

        /** The position in beats, as stored; 0 when made. It may be no finite number when the
            owner set one: use getShownPosition() to reckon with it.
        */
        double getPosition() const noexcept { return position; }

        /** Sets the position as given, without telling anyone; call updatePosition() after. */
        void setPosition (double newPosition) noexcept { position = newPosition; }

        /** The position where the marker is shown and limits its neighbours: 0 for a position
            that is no finite number.
        */
        double getShownPosition() const noexcept;

        /** Moves the marker to its position's pixel, keeping y and size. The loop end marker's
            right edge sits on its position, the others' left edges.
        */
        void updatePosition();

        /** The nearest beat to t that this marker may take, given the other markers. */
        double constrain (double t) const;

        /** Where a drag to beat t places the marker: constrained, then snapped, without the snap
            leaving the limits on the side the constraint chose.
        */
        double getSnappedPlacement (double t) const;

        /** The marker's x when a drag started, kept by the view while it drags. */
        int getDragStartX() const noexcept { return dragStartX; }
        void setDragStartX (int x) noexcept { dragStartX = x; }

        /** Asks the bar's view to paint it. */
        void paint (juce::Graphics& g) override;

        /** Starts a drag; the loop start's also starts the play offset's. */
        void mouseDown (const juce::MouseEvent& event) override;

        /** Moves the marker to the pointer's beat within its limits; the loop start's also drags
            the play offset, and the loop end's keeps the play offset at or before it.
        */
        void mouseDrag (const juce::MouseEvent& event) override;

    private:
        int dragStartX = 0;
        const int kind;
        double position = 0.0;
        LoopMarkerBar& bar;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Marker)
    };

    //==============================================================================
    /** Makes the loop start, loop end and play offset markers, in that order, shows them and
        starts following the controller. Both must outlive the bar.
    */
    LoopMarkerBar (zel::DataViewController& controller, MarkerView& view);

    /** Stops following the controller before the markers go. */
    ~LoopMarkerBar() override;

    //==============================================================================
    /** The shortest loop, in beats. */
    static constexpr double minimumLoopLength = 1.0 / 16.0;

    /** The last beat the loop end may take by a marker drag. */
    static constexpr double maximumLoopEnd = 1024.0;

    //==============================================================================
    /** The marker of a kind (MarkerKind). */
    Marker& getMarker (int kind) const;

    /** The markers in the order they were made: start, end, offset. */
    const std::array<std::unique_ptr<Marker>, 3>& getMarkers() const noexcept { return markers; }

    zel::DataViewController& getController() const noexcept { return controller; }

    /** The view that lays out, paints and snaps the markers. */
    MarkerView& getMarkerView() const noexcept { return view; }

    //==============================================================================
    /** The bar pixel of a beat at the view's tempo and the axis's visible range. */
    int beatsToX (double beats) const;

    /** The beat of a bar pixel at the view's tempo and the axis's visible range. */
    double xToBeats (int x) const;

    //==============================================================================
    /** Adds a listener unless it is there already. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener. Any thread. */
    void removeListener (Listener* listener);

    /** Tells the listeners that the user moved the marker. The bar's own drags call it; an owner
        that sets positions from its model does not.
    */
    void sendMarkerMoved (Marker& marker);

    //==============================================================================
    /** Has the view lay the markers out. */
    void resized() override;

    /** Lays the markers out again for the new range and repaints the bar. */
    void visibleRangeChanged() override;

    /** The background and the loop span between the loop markers. */
    void paint (juce::Graphics& g) override;

    /** A press between or beside the markers starts a drag of the whole loop. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Shifts the loop by the snapped distance from the press; the start stays at 0 or after. */
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Tells the listeners once when the drag moved the loop. */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    double beatsToSeconds (double beats) const;
    double secondsToBeats (double seconds) const;

    double savedOffsetFromStart = 0.0, savedStart = 0.0, savedLength = 0.0; // from a press on the bar

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners; // guarded by listenerLock
    std::array<std::unique_ptr<Marker>, 3> markers;
    zel::DataViewController& controller;
    MarkerView& view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopMarkerBar)
};

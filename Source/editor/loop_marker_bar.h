#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <zel/gui/zel_time_axis.h>

#include <array>
#include <memory>

//==============================================================================
/**
    The strip of the loop editor that carries the selected track's loop start, loop end and play
    offset as three draggable markers.

    The bar only holds the markers and keeps them laid out: where they go, how they look and how
    they move belong to the editor view that owns the bar (its MarkerView). The bar follows the
    view's time axis, so every change of the visible range or zoom lays the markers out again.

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

        /** The position on the view's time axis; 0 when made. */
        double getPosition() const noexcept { return position; }
        void setPosition (double newPosition) noexcept { position = newPosition; }

        /** The marker's x when a drag started, kept by the view while it drags. */
        int getDragStartX() const noexcept { return dragStartX; }
        void setDragStartX (int x) noexcept { dragStartX = x; }

        /** Asks the bar's view to paint it. */
        void paint (juce::Graphics& g) override;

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
    /** The marker of a kind (MarkerKind). */
    Marker& getMarker (int kind) const;

    /** The markers in the order they were made: start, end, offset. */
    const std::array<std::unique_ptr<Marker>, 3>& getMarkers() const noexcept { return markers; }

    zel::DataViewController& getController() const noexcept { return controller; }

    //==============================================================================
    /** Adds a listener unless it is there already. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener. Any thread. */
    void removeListener (Listener* listener);

    /** Tells the listeners that the user moved the marker; for the view, once a drag ends. */
    void sendMarkerMoved (Marker& marker);

    //==============================================================================
    /** Has the view lay the markers out. */
    void resized() override;

    /** Lays the markers out again for the new range and repaints the bar. */
    void visibleRangeChanged() override;

private:
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners; // guarded by listenerLock
    std::array<std::unique_ptr<Marker>, 3> markers;
    zel::DataViewController& controller;
    MarkerView& view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopMarkerBar)
};

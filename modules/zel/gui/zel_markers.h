#pragma once

#include "zel_time_axis.h"

#include <zel/zel_multi_async_updater.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <memory>
#include <set>
#include <utility>

namespace zel
{

class DataViewMarker;
class DataViewMarkerBar;
class DataViewMarkerComponent;

//==============================================================================
/**
    The markers shown by a DataViewMarkerBar. Implemented by the owner of the markers, which
    tells the listeners when markers come or change. Message thread only.
*/
class DataViewMarkerModel
{
public:
    virtual ~DataViewMarkerModel() = default;

    /** A marker reported a change of its own through DataViewMarker::sendChanged(). */
    virtual void markerChanged (DataViewMarker& marker) = 0;

    /** The user double-clicked a double-clickable marker. */
    virtual void markerDoubleClicked (DataViewMarker& marker) = 0;

    /** The user asked for a new marker at an (already snapped) position. */
    virtual void addMarker (double position) = 0;

    /** The markers inside the controller's visible range. */
    virtual std::set<DataViewMarker*> getMarkersInRange (DataViewController& controller) = 0;

    //==============================================================================
    /** Told about the model's markers. The most recently added listener is called first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Markers were added, moved or renamed. */
        virtual void markersChanged() = 0;

        /** A marker is being destroyed; forget every pointer to it. */
        virtual void markerRemoved (DataViewMarker& marker) = 0;

        /** A marker reported a change of its own (see DataViewMarker::sendChanged()). */
        virtual void markerChanged (DataViewMarker& marker) { juce::ignoreUnused (marker); }
    };

    /** Adds a listener unless it is already there; null is ignored. */
    void addListener (Listener* listener);

    /** Removes a listener; safe during a notification. */
    void removeListener (Listener* listener);

    /** Tells the listeners markersChanged(); the model calls it after changing its markers. */
    void sendMarkersChanged();

    /** Tells the listeners markerRemoved(); every marker calls it from its destructor. */
    void sendMarkerRemoved (DataViewMarker& marker);

private:
    juce::ListenerList<Listener> listeners;
};

//==============================================================================
/**
    One named position shown by a DataViewMarkerBar. Subclasses say where it is and what it is
    called; the model owns them.
*/
class DataViewMarker
{
public:
    /** @param model  told when the marker is double-clicked or destroyed; may be null */
    DataViewMarker (DataViewMarkerModel* model, bool draggable, bool doubleClickable);

    /** Tells the model's listeners markerRemoved() (so the bars drop its component), then clears
        the weak references to it.
    */
    virtual ~DataViewMarker();

    /** Makes the component a marker bar shows for this marker, or null to show none. */
    virtual std::unique_ptr<DataViewMarkerComponent> createComponent (DataViewMarkerBar& bar);

    /** The text shown beside the marker. */
    virtual juce::String getLabel() = 0;

    /** Whether the user may drag the marker. */
    virtual bool isDraggable() { return draggable; }

    /** Whether a double click reaches the model. */
    virtual bool isDoubleClickable() { return doubleClickable; }

    /** Moves the marker; called with a snapped position while the user drags it. */
    virtual void setPosition (double position) = 0;

    /** The marker's position on the axis. */
    virtual double getPosition() = 0;

    //==============================================================================
    /** Tells the model that the user double-clicked the marker. */
    void doubleClicked();

    /** Tells the model markerChanged() on the message thread, from any thread. The call is
        dropped if the marker goes first.
    */
    void sendChanged();

    /** The model, or null. */
    DataViewMarkerModel* getModel() const noexcept { return model; }

protected:
    /** Runs work that the marker's owner queues onto the message thread; destroyed with it. */
    MultiAsyncUpdater updater;

private:
    bool draggable;
    bool doubleClickable;
    DataViewMarkerModel* model;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DataViewMarker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewMarker)
};

//==============================================================================
/**
    The small labelled component that shows one marker in a DataViewMarkerBar: a line at its
    left edge and the label beside it. Dragging it moves the marker, snapped, once the pointer
    has moved more than 4 pixels.
*/
class DataViewMarkerComponent : public juce::Component
{
public:
    /** A component of a marker that is not draggable lets clicks pass to the bar. */
    DataViewMarkerComponent (DataViewMarker& marker, DataViewMarkerBar& bar);

    /** The width the component wants at a height, and the width it may be cut to when it would
        cover its right neighbour.
    */
    virtual std::pair<int, int> getPreferredSize (int height);

    /** How many pixels left of the marker's position the component starts; 0 by default. */
    virtual int getAnchorOffset (int barWidth, double visibleLength, double visibleStart);

    /** The marker, or null once it is gone. */
    DataViewMarker* getMarker() const noexcept { return marker.get(); }

    /** The colour of the line, label and tint. Opaque white by default. */
    void setColour (juce::Colour newColour);

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::Colour colour{juce::Colours::white};
    int dragStartX = std::numeric_limits<int>::min();
    juce::WeakReference<DataViewMarker> marker;
    DataViewMarkerBar* bar;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewMarkerComponent)
};

//==============================================================================
/**
    Shows a model's markers along the axis of a controller and lets the user add markers (which
    gestures do is chosen by the owner) and drag them.

    More than 200 markers in view are not shown; the bar asks the user to zoom in instead.
    Message thread only.
*/
class DataViewMarkerBar : public juce::Component,
                          public DataViewController::Listener,
                          public DataViewMarkerModel::Listener
{
public:
    /** Gestures that add a marker or open the menu; combine them for the constructor. */
    enum InteractionFlags
    {
        rightClickOpensMenu = 1,
        singleClickAddsMarker = 2,
        doubleClickAddsMarker = 4,
        altClickAddsMarker = 8, /**< Alt also shows the copy cursor */
    };

    /** Registers with both; the controller and the model must outlive the bar.

        @param interactionFlags  a combination of InteractionFlags
    */
    DataViewMarkerBar (DataViewController& controller, DataViewMarkerModel& model, int interactionFlags);

    /** Leaves the controller's and the model's listeners. */
    ~DataViewMarkerBar() override;

    /** Opens the menu with "Add Marker" for the position of the last click. */
    virtual void showPopupMenu();

    /** The controller whose axis the bar shows. */
    DataViewController& getController() const noexcept { return *controller; }

    /** The components shown, in x order. */
    const juce::OwnedArray<DataViewMarkerComponent>& getMarkerComponents() const noexcept
    {
        return components;
    }

    /** Whether the markers in view were too many to show. */
    bool hasTooManyMarkers() const noexcept { return tooManyMarkers; }

    //==============================================================================
    /** @internal */
    void mouseMove (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibleRangeChanged() override;
    /** @internal */
    void markersChanged() override;
    /** @internal */
    void markerRemoved (DataViewMarker& marker) override;

private:
    //==============================================================================
    void update();
    void layOut();
    void placeComponent (DataViewMarkerComponent& component);
    void sortComponents();
    void addMarkerAtClick();

    double clickPosition = 0.0;
    juce::OwnedArray<DataViewMarkerComponent> components; // sorted by x
    DataViewController* controller;
    DataViewMarkerModel* model;
    bool tooManyMarkers = false;
    int interactionFlags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewMarkerBar)
};

} // namespace zel

/*
 * Keeps three markers, for loop start, loop end and play offset, as child components over a
 * waveform view. Painting and placing them is left to the MarkerView, and the bar asks for a new
 * layout when it is resized or the controller's visible range changes. Marker moves are passed on
 * to the registered listeners.
 */
#include "loop_marker_bar.h"

LoopMarkerBar::Marker::Marker (LoopMarkerBar& owner, int markerKind) : kind (markerKind), bar (owner) {}

LoopMarkerBar::Marker::~Marker() = default;

void LoopMarkerBar::Marker::paint (juce::Graphics& g)
{
    bar.view.paintMarker (g, *this);
}

//==============================================================================
LoopMarkerBar::LoopMarkerBar (zel::DataViewController& controllerToFollow, MarkerView& viewToUse)
    : controller (controllerToFollow), view (viewToUse)
{
    // Built before the bar registers with the controller, so getMarker() finds all three once
    // notifications can arrive.
    markers[0] = std::make_unique<Marker> (*this, loopStart);
    markers[1] = std::make_unique<Marker> (*this, loopEnd);
    markers[2] = std::make_unique<Marker> (*this, playOffset);

    controller.addListener (this);

    for (auto& marker : markers)
        addAndMakeVisible (*marker);
}

LoopMarkerBar::~LoopMarkerBar()
{
    // The controller outlives the bar and may notify while the markers are going.
    controller.removeListener (this);

    for (auto& marker : markers)
        marker.reset();
}

//==============================================================================
LoopMarkerBar::Marker& LoopMarkerBar::getMarker (int kind) const
{
    for (auto& marker : markers)
        if (marker->getKind() == kind)
            return *marker;

    jassertfalse; // not a MarkerKind: hand out the start marker rather than nothing
    return *markers[0];
}

//==============================================================================
void LoopMarkerBar::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void LoopMarkerBar::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void LoopMarkerBar::sendMarkerMoved (Marker& marker)
{
    juce::Array<Listener*> toCall;

    {
        const juce::ScopedLock sl (listenerLock);
        // Iterating over a copy lets listeners add or remove entries during the calls. One added
        // meanwhile first hears of the next move.
        toCall = listeners;
    }

    for (auto* listener : toCall)
    {
        const juce::ScopedLock sl (listenerLock);

        // A listener removed by an earlier one is not called any more.
        if (!listeners.contains (listener))
            continue;

        // Releases the lock for the callback only, so other threads can use the list meanwhile. It
        // is taken again at the end of each pass, before sl lets it go.
        const juce::ScopedUnlock su (listenerLock);
        listener->markerMoved (*this, marker);
    }
}

//==============================================================================
void LoopMarkerBar::resized()
{
    view.layOutMarkers (*this);
}

void LoopMarkerBar::visibleRangeChanged()
{
    // A scroll or zoom leaves the bar's size alone, so resized() would not run and the markers
    // would stay at their old positions.
    view.layOutMarkers (*this);
    repaint();
}

/*
 * Turns mouse drags into loop positions in beats and places three child markers at the matching
 * pixels. A marker drag goes from pixel to beat, through the marker's limits and the view's
 * snapping, into the stored position, and then to the listeners. A drag on the bar itself shifts
 * all three markers from values saved at the press and reports on release. Pixels are derived from
 * the positions, the tempo and the controller's visible range, so the markers need laying out
 * again whenever one of these or the bar's size changes.
 */
#include "loop_marker_bar.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <cmath>

namespace
{
/** Pixels beyond any screen: positions far off the axis stay representable as an int. */
constexpr double farPixel = 1.0e7;

// The sign of the move: -1 when the target is lower, 1 when it is higher, 0 when equal.
int directionTowards (double from, double to) noexcept
{
    return from > to ? -1 : (from < to ? 1 : 0);
}
} // namespace

LoopMarkerBar::Marker::Marker (LoopMarkerBar& owner, int markerKind) : kind (markerKind), bar (owner) {}

LoopMarkerBar::Marker::~Marker() = default;

void LoopMarkerBar::Marker::paint (juce::Graphics& g)
{
    bar.view.paintMarker (g, *this);
}

double LoopMarkerBar::Marker::getShownPosition() const noexcept
{
    return std::isfinite (position) ? position : 0.0;
}

void LoopMarkerBar::Marker::updatePosition()
{
    auto x = bar.beatsToX (getShownPosition());

    // The marker's last pixel column lands on the position: at pixel 100 with width 10, x becomes
    // 91 and the marker covers 91 to 100. The width must therefore be set before this call.
    if (kind == loopEnd)
        x += 1 - getWidth();

    setTopLeftPosition (x, getY());
}

double LoopMarkerBar::Marker::constrain (double t) const
{
    // The neighbours' shown positions are used, so a non-finite one cannot spread into the limits.
    // With start 2 and end 4, the start may go up to 3.9375, the end down to 2.0625, and the
    // offset anywhere from 2 to 4.
    const auto start = bar.getMarker (loopStart).getShownPosition();
    const auto end = bar.getMarker (loopEnd).getShownPosition();

    switch (kind)
    {
        case loopStart:
            return t < 0.0 ? 0.0 : juce::jmin (t, end - minimumLoopLength);
        case playOffset:
            return t < start ? start : juce::jmin (t, end);
        case loopEnd:
            return t < start + minimumLoopLength ? start + minimumLoopLength : juce::jmin (t, maximumLoopEnd);
        default:
            jassertfalse; // not a MarkerKind
            return t;
    }
}

double LoopMarkerBar::Marker::getSnappedPlacement (double t) const
{
    // The direction is 0 while t is within the limits, otherwise it points from t back to the
    // limit. Example with end 4 and whole-beat lines: a start dragged to 3.9 passes unchanged and
    // may snap to 4, which constrain() cuts to 3.9375. The second snap then starts at 3.9375 with
    // direction -1, asking for a line below. Its result is returned as it is, so the limit relies
    // on the view honouring the direction.
    const auto d = constrain (t);
    const auto direction = directionTowards (t, d);
    auto f = bar.view.snapBeat (d, direction);
    const auto g = constrain (f);

    // The grid line nearest the limit may lie beyond it: snap again from the limit, away from
    // the side it was crossed.
    if (f != g)
    {
        const auto again = directionTowards (f, g);
        f = bar.view.snapBeat (g, again != 0 ? again : direction);
    }

    return f;
}

void LoopMarkerBar::Marker::mouseDown (const juce::MouseEvent& event)
{
    dragStartX = getX();

    // The play offset takes part in this drag, so it records its own start pixel too.
    if (kind == loopStart)
        bar.getMarker (playOffset).mouseDown (event);
}

void LoopMarkerBar::Marker::mouseDrag (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD

    bar.view.updateResetToAuto();

    // Taken against the bar before this marker moves: the event's position is relative to the
    // marker, and the play offset reads the same event after the loop start has moved.
    const auto barEvent = event.getEventRelativeTo (&bar);
    const auto t = bar.xToBeats (barEvent.x);
    const auto f = getSnappedPlacement (t);

    // A non-finite stored position differs from every number, so the first drag step replaces it.
    if (f != position)
    {
        position = f;
        updatePosition();

        // An end dragged in front of the play offset takes the offset along: playback would
        // otherwise start outside the loop. Told with the end, so it is written in the same step.
        if (kind == loopEnd)
        {
            auto& offset = bar.getMarker (playOffset);
            const auto current = offset.getPosition();

            if (std::isfinite (current) && offset.constrain (current) != current)
            {
                offset.setPosition (offset.constrain (current));
                offset.updatePosition();
            }
        }

        bar.sendMarkerMoved (*this);
        bar.repaint();
    }

    // The offset heads for the pointer's beat, not for a fixed distance from the start. Without a
    // grid and with end 4, a pointer at 4.5 puts the start at 3.9375 and the offset at 4. This
    // comes after the start's move because the offset's lower limit is the new start.
    if (kind == loopStart)
        bar.getMarker (playOffset).mouseDrag (barEvent);

    bar.view.autoScroll (event);
    // Scrolling may have changed the visible range, so the pixel is worked out again even if the
    // beat stayed the same.
    updatePosition();
    bar.repaint();
}

//==============================================================================
void LoopMarkerBar::StandardMarkerView::layOutMarkers (LoopMarkerBar& bar)
{
    const auto side = bar.getHeight() / 2;

    for (auto& marker : bar.getMarkers())
    {
        const auto y = marker->getKind() == playOffset ? side : 0;
        // Size comes first, since updatePosition() needs the loop end's width; the x passed here
        // is only kept until then.
        marker->setBounds (marker->getX(), y, side, side);
        marker->updatePosition();
    }
}

void LoopMarkerBar::StandardMarkerView::paintMarker (juce::Graphics& g, Marker& marker)
{
    juce::Colour colour;
    juce::juce_wchar glyph = 0;
    const auto endSide = marker.getKind() == loopEnd;

    switch (marker.getKind())
    {
        case loopStart:
            colour = SvColours::editorMarkerLoopStart;
            glyph = 0xf054; // chevron right
            break;
        case playOffset:
            colour = SvColours::editorMarkerPlayOffset;
            glyph = 0xf04b; // play
            break;
        default:
            colour = SvColours::editorMarkerLoopEnd;
            glyph = 0xf053; // chevron left
            break;
    }

    const auto w = (float)marker.getWidth();
    const auto h = (float)marker.getHeight();
    juce::Path block;
    // The corners are rounded on the side away from the marker's position: left for the loop end,
    // right for the others. The straight edge marks the beat.
    block.addRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 4.0f, endSide, !endSide, endSide, !endSide);
    g.setColour (colour);
    g.fillPath (block);

    if (marker.getWidth() > 2)
    {
        g.setColour (juce::Colours::black);
        drawIconFontGlyph (g, glyph, {2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f)});
    }
}

//==============================================================================
LoopMarkerBar::LoopMarkerBar (zel::DataViewController& controllerToFollow, MarkerView& viewToUse)
    : controller (controllerToFollow), view (viewToUse)
{
    // The array index is not the kind: index 1 holds loopEnd, whose kind is 2. Look markers up
    // with getMarker().
    markers[0] = std::make_unique<Marker> (*this, loopStart);
    markers[1] = std::make_unique<Marker> (*this, loopEnd);
    markers[2] = std::make_unique<Marker> (*this, playOffset);

    // Registered after the markers exist, because visibleRangeChanged() lets the view use them.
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
    // Works on a copy, so listeners may come and go during the calls; one added meanwhile first
    // hears of the next move.
    juce::Array<Listener*> toCall;

    {
        const juce::ScopedLock sl (listenerLock);
        toCall = listeners;
    }

    for (auto* listener : toCall)
    {
        const juce::ScopedLock sl (listenerLock);

        // A listener removed by an earlier one is not called any more.
        if (!listeners.contains (listener))
            continue;

        // The lock is released for the callback, so a slow listener does not hold up threads that
        // add or remove others.
        const juce::ScopedUnlock su (listenerLock);
        listener->markerMoved (*this, marker);
    }
}

//==============================================================================
double LoopMarkerBar::beatsToSeconds (double beats) const
{
    // At 120 beats per minute, 4 beats are 4 * 60 / 120 = 2 seconds. secondsToBeats() must treat
    // the tempo the same way, or dragged markers would not land under the pointer.
    const auto tempo = view.getTempo();
    return tempo > 0.0 ? beats * 60.0 / tempo : beats;
}

double LoopMarkerBar::secondsToBeats (double seconds) const
{
    const auto tempo = view.getTempo();
    return tempo > 0.0 ? seconds * tempo / 60.0 : seconds;
}

int LoopMarkerBar::beatsToX (double beats) const
{
    const auto span = controller.getVisibleLength();

    // Written as a negation so that a span that is not a number also ends here.
    if (!(span > 0.0))
        return 0;

    // Width 400, visible from second 1 for 4 seconds: second 3 falls on 400 * (3 - 1) / 4 = 200.
    // Clamping comes before rounding, as a huge value would not fit an int.
    const auto x = getWidth() * (beatsToSeconds (beats) - controller.getVisibleStart()) / span;
    return std::isfinite (x) ? juce::roundToInt (juce::jlimit (-farPixel, farPixel, x)) : 0;
}

double LoopMarkerBar::xToBeats (int x) const
{
    const auto width = getWidth();
    const auto seconds = width > 0 ? controller.getVisibleStart() + x * controller.getVisibleLength() / width
                                   : controller.getVisibleStart();
    return secondsToBeats (seconds);
}

//==============================================================================
void LoopMarkerBar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorBg);

    const auto& start = getMarker (loopStart);
    // The span runs between the markers' inner edges, cut to the bar; when they touch or overlap
    // nothing is filled.
    const auto a = juce::jlimit (0, getWidth(), start.getRight());
    const auto b = juce::jlimit (0, getWidth(), getMarker (loopEnd).getX());

    if (a < b)
    {
        g.setColour (SvColours::editorTrackBg.contrasting (0.1f));
        g.fillRect (a, 2, b - a, start.getHeight() - 4);
    }
}

void LoopMarkerBar::mouseDown (const juce::MouseEvent&)
{
    const auto start = getMarker (loopStart).getShownPosition();
    // mouseDrag() reckons from these values at each step, so snapping errors do not add up, and
    // mouseUp() compares against them.
    savedStart = start;
    savedLength = getMarker (loopEnd).getShownPosition() - start;
    savedOffsetFromStart = getMarker (playOffset).getShownPosition() - start;
}

void LoopMarkerBar::mouseDrag (const juce::MouseEvent& event)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto width = getWidth();
    const auto delta = juce::roundToInt (event.position.x - event.mouseDownPosition.x);
    const auto shift = width > 0 ? delta * controller.getVisibleLength() / width : 0.0;
    const auto s = secondsToBeats (controller.snap (beatsToSeconds (savedStart) + shift, 0));

    if (s == savedStart)
        return;

    // The loop keeps its length and the offset its distance from the start; only the start's
    // lower limit applies to a shift of the whole loop.
    const auto n = juce::jmax (s, 0.0);
    // From start 4, length 4 and offset distance 1, a snapped start of 2 gives 2, 6 and 3; one of
    // -1 becomes 0 and gives 0, 4 and 1.
    getMarker (loopStart).setPosition (n);
    getMarker (loopEnd).setPosition (n + savedLength);
    getMarker (playOffset).setPosition (n + savedOffsetFromStart);
    view.layOutMarkers (*this);
    repaint();
}

void LoopMarkerBar::mouseUp (const juce::MouseEvent&)
{
    auto& start = getMarker (loopStart);

    // Only the start marker is passed, though the end and offset moved with it; a listener reads
    // those from the bar.
    if (start.getShownPosition() != savedStart)
        sendMarkerMoved (start);
}

//==============================================================================
void LoopMarkerBar::resized()
{
    view.layOutMarkers (*this);
}

void LoopMarkerBar::visibleRangeChanged()
{
    // The beats are unchanged here; only their pixels depend on the range.
    view.layOutMarkers (*this);
    repaint();
}

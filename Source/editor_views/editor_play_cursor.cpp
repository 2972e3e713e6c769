/*
 * Draws the play position as a line with a head on top of a data view. The cursor and range
 * callbacks only compute targetX; the timer moves drawnX there and repaints, so several moves
 * within one interval cost one repaint.
 */
#include "editor_play_cursor.h"

#include <zel/zel_data_folders.h>

namespace
{
std::unique_ptr<juce::Drawable> loadHead (const juce::String& fileName)
{
    // A missing file gives null, and paint() then leaves that part of the head out.
    const auto file = zel::getAssetFile ("transport", fileName);
    return file.existsAsFile() ? juce::Drawable::createFromImageFile (file) : nullptr;
}

/** Draws a head at its own size, centred in an area. */
void drawHead (juce::Graphics& g, juce::Drawable& head, juce::Rectangle<float> area)
{
    const auto bounds = head.getDrawableBounds();
    const auto placed = bounds.withCentre (area.getCentre());
    // Subtracting the drawing's own origin centres it even if its bounds do not start at 0.
    head.draw (
        g, 1.0f,
        juce::AffineTransform::translation (placed.getX() - bounds.getX(), placed.getY() - bounds.getY()));
}
} // namespace

LoopEditorPlayCursor::LoopEditorPlayCursor (zel::DataViewCursors& cursorsToFollow,
                                            zel::DataViewController& viewToFollow)
    : juce::Component ("play cursor overlay"), cursors (cursorsToFollow), view (viewToFollow)
{
    whiteHead = loadHead ("head_white.svg");
    headShadow = loadHead ("head_shadow.svg");

    // The overlay lies over the view, so clicks must pass through to what is below.
    setInterceptsMouseClicks (false, false);
    cursors.addListener (this);
    view.addListener (this);
    startTimer (refreshIntervalMs);
}

LoopEditorPlayCursor::~LoopEditorPlayCursor()
{
    stopTimer();
    cursors.removeListener (this);
    view.removeListener (this);
}

//==============================================================================
float LoopEditorPlayCursor::timeToX (double seconds) const
{
    const auto span = view.getVisibleLength();

    // Written as a negation so that NaN is caught as well as 0 and negative spans.
    if (!(span > 0.0))
        return 0.0f;

    // With 5 s visible from 10 s on and a width of 500, 12 s lies at x = 200.
    return (float)((seconds - view.getVisibleStart()) * getWidth() / span);
}

juce::Rectangle<float> LoopEditorPlayCursor::getLineArea (float x) const
{
    // Must cover all that paint() draws around x, the shadow being the widest at 13 pixels, or
    // traces of the old line would stay.
    return {x - 6.0f, 0.0f, 13.0f, lineBottom + 12.0f};
}

void LoopEditorPlayCursor::refreshLine()
{
    if (drawnX == targetX)
        return;

    const auto oldArea = getLineArea (drawnX);
    drawnX = targetX;
    // Both places are repainted, the old to erase and the new to draw, widened to whole pixels.
    repaint (oldArea.getUnion (getLineArea (drawnX)).getSmallestIntegerContainer());
}

void LoopEditorPlayCursor::timerCallback()
{
    refreshLine();
}

//==============================================================================
void LoopEditorPlayCursor::paint (juce::Graphics& g)
{
    const auto x = drawnX;

    if (headShadow != nullptr)
        drawHead (g, *headShadow, {x - 6.0f, 0.0f, 13.0f, 12.0f});

    if (whiteHead != nullptr)
        drawHead (g, *whiteHead, {x - 5.0f, 0.0f, 11.0f, 9.0f});

    const juce::Line<float> line (x, 10.0f, x, lineBottom);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)102));
    g.drawLine (line, 3.0f);
    g.setColour (juce::Colours::white);
    g.drawLine (line, 1.0f);
}

void LoopEditorPlayCursor::resized()
{
    lineBottom = (float)getHeight();
    targetX = timeToX (position);
    // No refreshLine() is needed, as a change of size repaints the component anyway.
    drawnX = targetX;
}

void LoopEditorPlayCursor::mouseDown (const juce::MouseEvent&) {}

void LoopEditorPlayCursor::cursorMoved (zel::DataViewCursors::Cursor& movedCursor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (movedCursor.getId() != playCursorId)
        return;

    // Kept in seconds, so that a scroll, zoom or resize can place the line again without a cursor
    // move.
    position = movedCursor.getPosition();
    targetX = timeToX (position);
}

void LoopEditorPlayCursor::visibleRangeChanged()
{
    targetX = timeToX (position);
}

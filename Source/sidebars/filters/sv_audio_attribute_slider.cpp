/*
 * Lets the user choose a range within 0 to 1 with two handles on a track. The low and high values
 * are the shared state: mouse actions change them, updateHandlePositions moves the handles to
 * match, and paint draws the window between them. A handle reports each change through onChange
 * while it is dragged, whereas dragging the window reports once, on release. The track's geometry
 * comes from resized, and the mouse is ignored until the track has a width.
 */
#include "sv_audio_attribute_slider.h"

#include <sidebars/properties/sv_properties_header_painting.h>
#include <ui/sv_colour_scheme.h>

#include <cmath>

namespace
{
// The disc fractions in the handle's paint are written over 21, so they read as diameters in
// pixels.
constexpr int sliderHandleSize = 21;
constexpr float disabledWindowAlpha = 204.0f / 255.0f;

// A pointer over a child counts as well, so the slider still counts as hovered while the pointer
// is on one of its handles.
bool anyPointerOver (const juce::Component& component)
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        // A touch counts only during a drag, because a finger does not hover.
        if (source.isTouch() && !source.isDragging())
            continue;

        if (auto* under = source.getComponentUnderMouse())
            if (under == &component || component.isParentOf (under))
                return true;
    }

    return false;
}

/** A disc of a fraction of the handle's size, centred in it, filled from top to bottom. */
void fillHandleDisc (juce::Graphics& g, juce::Rectangle<float> bounds, float fraction, juce::Colour top,
                     juce::Colour bottom)
{
    // At the handle's size of 21, a fraction of 19 / 21 gives a disc 19 pixels wide.
    const auto side = bounds.getWidth() * fraction;
    const auto disc = juce::Rectangle<float> (side, side).withCentre (bounds.getCentre());

    if (top == bottom)
        g.setColour (top);
    else
        g.setGradientFill (juce::ColourGradient (top, disc.getX(), disc.getY(), bottom, disc.getX(), disc.getBottom(),
                                                 false));

    g.fillEllipse (disc);
}
} // namespace

//==============================================================================
AudioAttributeSlider::AudioAttributeSlider()
{
    // The handles are child components and take their own mouse events; the slider's own mouse
    // methods serve the track around them.
    addAndMakeVisible (lowHandle);
    addAndMakeVisible (highHandle);
}

AudioAttributeSlider::~AudioAttributeSlider() = default;

void AudioAttributeSlider::setLabels (const juce::String& newLowLabel, const juce::String& newHighLabel)
{
    lowLabel = newLowLabel;
    highLabel = newHighLabel;
    repaint();
}

void AudioAttributeSlider::updateHandlePositions()
{
    const int centreY = trackY + trackHeight / 2;
    // With a track of 200 pixels starting at 20, a low value of 0.25 puts the handle's centre at
    // 70.
    lowHandle.setCentrePosition (trackX + juce::roundToInt (trackWidth * lowValue), centreY);
    highHandle.setCentrePosition (trackX + juce::roundToInt (trackWidth * highValue), centreY);
    repaint();
}

bool AudioAttributeSlider::isPointerOver() const
{
    return anyPointerOver (*this);
}

bool AudioAttributeSlider::isEnabledForPainting() const
{
    return isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

bool AudioAttributeSlider::ignoresMouse() const
{
    // A track without width would turn every pointer position into 0 / 0, and the filter written
    // from it would not be a number.
    return !isEnabledForPainting() || trackWidth <= 0;
}

float AudioAttributeSlider::positionOf (float pointerX) const
{
    const auto t = (pointerX - (float)trackX) / (float)trackWidth;
    // jlimit would let a NaN through, as every comparison with it is false, so it is caught first.
    // For a track of 200 pixels starting at 20, a pointer at 70 gives 0.25 and one at 10 gives 0.
    return std::isnan (t) ? 0.0f : juce::jlimit (0.0f, 1.0f, t);
}

void AudioAttributeSlider::dragHandle (bool low, float pointerX)
{
    if (ignoresMouse())
        return;

    const auto t = positionOf (pointerX);
    auto& value = low ? lowValue : highValue;
    // The handle stops at the minimum gap from the other one; it neither crosses it nor pushes it
    // along.
    const auto newValue = low ? juce::jmin (highValue - minimumGap, t) : juce::jmax (lowValue + minimumGap, t);

    // A pointer moving on past a limit keeps giving the same value, and this keeps onChange quiet
    // then.
    if (newValue == value)
        return;

    // Stored before the callback, so that a listener reading the slider gets the new range.
    value = newValue;

    if (onChange != nullptr)
        onChange();

    updateHandlePositions();
}

//==============================================================================
void AudioAttributeSlider::resized()
{
    // The 15 pixels above and below the track hold the 14-pixel value texts, and the 20 at each
    // side leave room for the half of a handle that overhangs the track's end.
    trackX = 20;
    trackY = 15;
    // A slider narrower than its margins gets a width of 0, not a negative one, and ignoresMouse
    // then blocks the division by it.
    trackWidth = juce::jmax (getWidth() - 40, 0);
    trackHeight = juce::jmax (getHeight() - 30, 0);

    lowHandle.setSize (sliderHandleSize, sliderHandleSize);
    highHandle.setSize (sliderHandleSize, sliderHandleSize);
    updateHandlePositions();
}

void AudioAttributeSlider::mouseEnter (const juce::MouseEvent&)
{
    // The handles and the value texts show only under a pointer, so entering and leaving both need
    // a repaint.
    repaint();
}

void AudioAttributeSlider::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void AudioAttributeSlider::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before the check, so that the drags and the release after a refused press are
    // ignored too.
    pressedHere = false;

    if (ignoresMouse())
        return;

    pressedHere = true;
    // The window drag measures from these values, and the release compares with them to see
    // whether anything changed.
    lowAtPress = lowValue;
    highAtPress = highValue;
    pressX = e.getPosition().x;
    isDraggingWindow = false;
}

void AudioAttributeSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (!pressedHere || ignoresMouse())
        return;

    if (!isDraggingWindow)
    {
        // Small movements within a click do not shift the window. Once the limit is passed, the
        // drag stays on even if the pointer returns.
        if (e.getDistanceFromDragStart() <= 5)
            return;

        isDraggingWindow = true;
    }

    // Measured from the press and not from the last event, so rounding and clamping do not add up
    // during the drag.
    const auto shift = (float)(e.getPosition().x - pressX) / (float)trackWidth;
    const auto window = highValue - lowValue;

    if (shift >= 0.0f)
    {
        // The leading edge is clamped first and the other edge follows from it, which keeps the
        // window's width. With 0.25 to 0.5 and a shift of 0.6, high stops at 1 and low becomes
        // 0.75.
        highValue = juce::jmin (highAtPress + shift, 1.0f);
        lowValue = highValue - window;
    }
    else
    {
        lowValue = juce::jmax (lowAtPress + shift, 0.0f);
        highValue = lowValue + window;
    }

    // Only the picture follows here; onChange waits for mouseUp.
    updateHandlePositions();
}

void AudioAttributeSlider::mouseUp (const juce::MouseEvent&)
{
    // Kept before the flag is reset, as the decision to report below depends on it.
    const bool wasDragging = isDraggingWindow;
    isDraggingWindow = false;

    if (!pressedHere)
        return;

    pressedHere = false;

    // A plain click, or a drag that ends on the values it began with, reports nothing.
    if (wasDragging && (lowValue != lowAtPress || highValue != highAtPress) && onChange != nullptr)
        onChange();
}

void AudioAttributeSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (ignoresMouse() || !getTrackBounds().contains (e.getPosition()))
        return;

    // A full range narrows to a quarter around the pointer; a range narrowed in any way opens up
    // fully.
    if (lowValue == 0.0f && highValue == 1.0f)
    {
        // The centre stays an eighth away from both ends so that the quarter fits. On a 200-pixel
        // track, a click 20 pixels in gives 0.1, is raised to 0.125 and selects 0 to 0.25.
        const auto m = juce::jlimit (0.125f, 0.875f, ((float)e.getPosition().x - (float)trackX) / (float)trackWidth);
        lowValue = m - 0.125f;
        highValue = m + 0.125f;
    }
    else
    {
        lowValue = 0.0f;
        highValue = 1.0f;
    }

    updateHandlePositions();

    if ((lowValue != lowAtPress || highValue != highAtPress) && onChange != nullptr)
        onChange();

    // The release that follows belongs to the double-click: it reports nothing more.
    lowAtPress = lowValue;
    highAtPress = highValue;
}

//==============================================================================
void AudioAttributeSlider::paint (juce::Graphics& g)
{
    const auto h = (float)trackHeight;
    const auto halfH = h / 2.0f;

    // The whole track.
    g.setColour (SvColours::attribSidebarFaderTrack);
    // The track is drawn half its height longer at each end, so the centres of its round ends lie
    // at the values 0 and 1.
    g.fillRoundedRectangle ((float)trackX - halfH, (float)trackY, (float)trackWidth + h, h, halfH);

    // The selected window, inset by a pixel.
    const auto inset = halfH - 1.0f;
    // The rounded ends reach past both values by the inset, so even a very narrow window stays
    // visible as a round spot.
    const auto lowX = (float)trackX + (float)(int)((float)trackWidth * lowValue) - inset;
    const auto highX = (float)trackX + (float)(int)((float)trackWidth * highValue) + inset;
    const juce::Rectangle<float> window (lowX, (float)trackY + 1.0f, juce::jmax (highX - lowX, 0.0f),
                                         juce::jmax (h - 2.0f, 0.0f));
    const float alpha = isEnabledForPainting() ? 1.0f : disabledWindowAlpha;

    if (useGradient)
    {
        // Works on a copy, so the points and the opacity set here do not alter the slider's own
        // gradient.
        auto fill = gradient;
        fill.point1 = {0.0f, 0.0f};
        // The gradient spans the slider, not the window: moving the window uncovers another part
        // of the colours instead of squeezing them all into it.
        fill.point2 = {(float)getWidth() + 20.0f, 0.0f};
        fill.isRadial = false;
        fill.multiplyOpacity (alpha);
        g.setGradientFill (fill);
    }
    else
    {
        g.setColour ((useAltHighlight ? SvColours::attribSidebarFaderTrackHighlightAlt
                                      : SvColours::attribSidebarFaderTrackHighlight)
                         .withMultipliedAlpha (alpha));
    }

    // On a track less than 2 pixels high the inset is negative, which is no valid corner size.
    g.fillRoundedRectangle (window, juce::jmax (inset, 0.0f));

    paintCaptions (g, window);

    if (isPointerOver())
        paintValueTexts (g);
}

void AudioAttributeSlider::paintCaptions (juce::Graphics& g, juce::Rectangle<float> window)
{
    const int halfH = trackHeight / 2;
    // Band names use the full length including the round ends; the two labels stay 6 pixels clear
    // of them. A 20-pixel track gives 10 and 4.
    const int k = useGradient ? halfH : halfH - 6;
    const juce::Rectangle<int> box (trackX - k, trackY + 1, trackWidth + 2 * k, juce::jmax (trackHeight - 2, 0));

    const auto inside = useGradient ? SvColours::attribSidebarFaderTrackValue.contrasting (0.8f)
                                    : SvColours::attribSidebarFaderTrackValueInverse;

    g.setFont (juce::Font (11.0f));

    // The captions are drawn twice, first everywhere and then in the inside colour, clipped to the
    // window. A letter crossing the window's edge thus changes colour partway.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Restores the clip region and the colour at the end of each pass.
        juce::Graphics::ScopedSaveState save (g);

        if (pass == 1)
            g.reduceClipRegion (window.getSmallestIntegerContainer());

        g.setColour (pass == 0 ? SvColours::attribSidebarFaderTrackValue : inside);

        if (useGradient)
        {
            // The box must be at least 200 pixels wide for the long names; at 199 the short ones
            // are used.
            const bool narrow = box.getWidth() < 200;
            const juce::String bands[] = {"Bass", narrow ? "L Mid" : "Low Mid", narrow ? "H Mid" : "High Mid", "High"};
            const int quarter = box.getWidth() / 4;

            for (int i = 0; i < 4; ++i)
                g.drawText (bands[i], box.getX() + i * quarter, box.getY(), quarter, box.getHeight(),
                            juce::Justification::centred, true);

            const int top = trackY + 1, bottom = trackY + trackHeight - 1;

            // Three lines part the four bands. A track of 2 pixels or less leaves no height for
            // them.
            if (bottom > top)
                for (int i = 1; i < 4; ++i)
                    g.fillRect (box.getX() + i * quarter, top, 1, bottom - top);
        }
        else
        {
            g.drawText (lowLabel, box, juce::Justification::centredLeft, true);
            g.drawText (highLabel, box, juce::Justification::centredRight, true);
        }
    }
}

void AudioAttributeSlider::paintValueTexts (juce::Graphics& g)
{
    // Without a converter the slider shows no value texts.
    if (valueToText == nullptr)
        return;

    g.setFont (PropertiesPainting::headingFont ("Semibold", 12.0f));
    g.setColour (SvColours::attribSidebarFaderThumbValue);

    const auto highText = valueToText (highValue);
    const auto lowText = valueToText (lowValue);

    // High goes above the track and low below it, so the texts do not collide when the handles are
    // close together.
    g.drawText (highText, highHandle.getBounds().getCentreX() - 30, 0, 60, 14, juce::Justification::centred, true);
    g.drawText (lowText, lowHandle.getBounds().getCentreX() - 30, getHeight() - 14, 60, 14,
                juce::Justification::centred, true);
}

//==============================================================================
AudioAttributeSlider::SliderHandle::SliderHandle (AudioAttributeSlider& owner, bool low)
    : isLowHandle (low), slider (owner), colour (SvColours::attribSidebarFaderTrackHighlight)
{
    // The handle keeps a reference to its slider, which must therefore outlive it.
    setSize (sliderHandleSize, sliderHandleSize);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void AudioAttributeSlider::SliderHandle::paint (juce::Graphics& g)
{
    // The handles stay undrawn until a pointer is over the slider, but they can be grabbed all the
    // same.
    if (!slider.isPointerOver())
        return;

    const auto bounds = getLocalBounds().toFloat();
    // The discs go from large to small, each covering the middle of the one before. Diameters of
    // 21 and 19 leave a dark rim one pixel wide.
    fillHandleDisc (g, bounds, 1.0f, juce::Colour (0xff32373c), juce::Colour (0xff32373c));
    fillHandleDisc (g, bounds, 19.0f / 21.0f, juce::Colour (0xffeff4f9), juce::Colour (0xffdae4f1));
    fillHandleDisc (g, bounds, 17.0f / 21.0f, juce::Colour (0xffbfc8d3), juce::Colour (0xffdae4f1));

    if (anyPointerOver (*this))
    {
        auto dot = colour;

        if (slider.useGradient)
        {
            // The handle's bounds and the track's are both in the slider's coordinates, so they
            // can be subtracted directly.
            const auto track = slider.getTrackBounds();
            const auto proportion =
                track.getWidth() > 0 ? (float)(getBounds().getCentreX() - track.getX()) / (float)track.getWidth() : 0.0f;
            // Takes the colour from the middle 80 % of the gradient: a handle a quarter along the
            // track reads it at 0.3.
            dot = slider.gradient.getColourAtPosition (0.1 + 0.8 * proportion);
        }

        fillHandleDisc (g, bounds, 13.0f / 21.0f, juce::Colour (0xff32373c), juce::Colour (0xff32373c));
        fillHandleDisc (g, bounds, 11.0f / 21.0f, dot, dot);
    }
    else
    {
        fillHandleDisc (g, bounds, 13.0f / 21.0f, juce::Colour (0xffc5d5e4), juce::Colour (0xff929eab));
        fillHandleDisc (g, bounds, 11.0f / 21.0f, juce::Colour (0xffdae4f1), juce::Colour (0xff99a8ba));
    }
}

void AudioAttributeSlider::SliderHandle::mouseEnter (const juce::MouseEvent&)
{
    slider.repaint();
}

void AudioAttributeSlider::SliderHandle::mouseExit (const juce::MouseEvent&)
{
    slider.repaint();
}

void AudioAttributeSlider::SliderHandle::mouseDown (const juce::MouseEvent&)
{
    if (slider.ignoresMouse())
        return;

    // The handle pressed last lies on top, so it can be grabbed again where the two overlap.
    // Passing false leaves the keyboard focus alone.
    toFront (false);
    // The pointer is hidden during the drag; mouseUp brings it back.
    setMouseCursor (juce::MouseCursor::NoCursor);
}

void AudioAttributeSlider::SliderHandle::mouseDrag (const juce::MouseEvent& e)
{
    // The handle moves during the drag, so the position is taken relative to the slider, which
    // stays still. dragHandle makes its own check for a disabled slider.
    slider.dragHandle (isLowHandle, e.getEventRelativeTo (&slider).position.x);
}

void AudioAttributeSlider::SliderHandle::mouseUp (const juce::MouseEvent&)
{
    // Runs after a refused press as well, where it changes nothing.
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

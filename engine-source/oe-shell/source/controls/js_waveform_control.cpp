/*
 * Draws an audio overview column by column inside a label-based component and turns mouse drags
 * into moves of a dragzone and of a pair of markers. The model holds the values: paint works from
 * a copy of them, a drag hands new edges back to the model, and the model's listener calls end in
 * a repaint or in refreshed caches. Colours and handle pictures are cached in members by
 * appearanceChanged and reloadHandleImages, which must therefore run before painting can show a
 * new look. The constructor fills these caches before it registers as the waveform listener, and
 * the destructor withdraws that registration before it detaches from the model.
 */
#include <controls/js_waveform_control.h>

#include <cmath>
#include <cstdint>

namespace
{
/** The colour of a text, or the fallback when the text is no colour. */
juce::Colour colourOr (const std::string& text, juce::Colour fallback)
{
    bool understood = false;
    const auto colour = colourFromString (text, understood);
    return understood ? colour : fallback;
}

// Null stands for "no picture", either for want of assets or of a name; paintHandles skips such a
// handle.
EnhancedDrawable* handleImage (UiAssets* assets, const std::string& name)
{
    if (assets == nullptr || name.empty())
        return nullptr;

    return EnhancedDrawable::load (*assets, juce::String::fromUTF8 (name.c_str()));
}
} // namespace

//==============================================================================
JSWaveformControl::JSWaveformControl (JSWaveformModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse, juce::String(), juce::String())
{
    // The base applied the font and the margins before this class existed; its label-based
    // parts take them now.
    fontChanged (assets, modelToShow.getFontValues());
    marginChanged (modelToShow.getMargins());

    // The play edition's waveform has no click handler: its mouse events post nothing.
    if (UiModelBase::isPlayEdition())
        detachClickHandler();

    // Pictures, colours and text are set up before the registration below, so that a notification
    // from the model finds them filled.
    reloadHandleImages();
    appearanceChanged();
    showUnavailableTextIfEmpty();
    modelToShow.setWaveformListener (this);
}

void JSWaveformControl::detachClickHandler()
{
    using ClickHandler = ControlPattern::ClickHandlerPart<JSWaveformModel>;
    auto& model = getModel();

    // Another control may have taken over the model's click listener; only our own registration is
    // withdrawn.
    if (model.getClickListener() == this)
        model.setClickListener (nullptr);

    ClickHandler::clickable = nullptr;
    // The component is itself a MouseListener, so the cast goes through ClickHandler to name the
    // listener meant here. Removal compares pointers, and the component's own one would not match
    // the handler's.
    juce::Component::removeMouseListener (
        static_cast<juce::MouseListener*> (static_cast<ClickHandler*> (this)));
}

JSWaveformControl::~JSWaveformControl()
{
    // The model may already point to a different control, whose registration must survive this
    // destructor.
    if (getModel().getWaveformListener() == this)
        getModel().setWaveformListener (nullptr);

    detachFromModel();
}

//==============================================================================
void JSWaveformControl::valueChanged()
{
    showUnavailableTextIfEmpty();
    // Replacing one waveform by another leaves the label's text empty both times, and a label
    // whose text does not change does not repaint itself, so the repaint is asked for here.
    repaint();
}

void JSWaveformControl::dragzonePositionChanged()
{
    repaint();
}

void JSWaveformControl::markersPositionChanged()
{
    repaint();
}

void JSWaveformControl::appearanceChanged()
{
    const auto shown = getModel().getSnapshot();
    const auto& look = shown.appearance;
    // The current colour is its own fallback: a text that is no colour leaves the last good one in
    // place instead of resetting it. The same holds for the other colours below.
    waveformColour = colourOr (look.waveformColour, waveformColour);

    // A gradient needs both of its colours; while one text is empty the last gradient stays.
    if (!look.gradientCentreColour.empty() && !look.gradientEndColour.empty())
    {
        bool centreUnderstood = false, endUnderstood = false;
        const auto centre = colourFromString (look.gradientCentreColour, centreUnderstood);
        const auto end = colourFromString (look.gradientEndColour, endUnderstood);

        if (centreUnderstood)
            gradientCentreColour = centre;

        if (endUnderstood)
            gradientEndColour = end;

        // Both texts must be readable to turn the gradient on. With a readable centre and an
        // unreadable end, the new centre colour is stored but paintRectangles goes back to plain
        // column colours.
        gradientOn = centreUnderstood && endUnderstood;
    }

    horizontalAxisColour = colourOr (look.horizontalAxisColour, horizontalAxisColour);
    dragzoneBackgroundColour = colourOr (shown.dragzone.backgroundColour, dragzoneBackgroundColour);
    dragzoneOverlayColour = colourOr (shown.dragzone.overlayColour, dragzoneOverlayColour);
    markersBackgroundColour = colourOr (shown.markers.backgroundColour, markersBackgroundColour);
    reloadHandleImages();
    showUnavailableTextIfEmpty();
}

void JSWaveformControl::retinaChanged()
{
    reloadHandleImages();
    ControlComponent::retinaChanged();
}

void JSWaveformControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    // The base handles the change first, as the look read below comes from one of its parts.
    ControlComponent::fontChanged (assetsToUse, values);

    const auto& look = static_cast<const FontLook&> (static_cast<const FontListener&> (*this));

    if (look.justification != getJustificationType())
    {
        setJustificationType (look.justification);
        repaint();
    }

    // The label colour matters for the text that drawLabel paints at the end of paint; the wave
    // has its own colour.
    setColour (juce::Label::textColourId, look.textColour);
    setFont (*look.font);
}

void JSWaveformControl::marginChanged (const Margins& margins)
{
    // BorderSize takes top, left, bottom, right, which is not the clockwise order known from style
    // sheets; swapping left and right would go unnoticed by the compiler.
    const juce::BorderSize<int> newBorder (margins.top, margins.left, margins.bottom, margins.right);

    if (newBorder != getBorderSize())
    {
        setBorderSize (newBorder);
        repaint();
    }
}

void JSWaveformControl::reloadHandleImages()
{
    // Every slot is assigned anew, so a name that has become empty also removes the picture shown
    // before.
    const auto zone = getModel().getDragzone();
    const auto marks = getModel().getMarkers();
    dragzoneHandles = {handleImage (assets, zone.leftHandleImage),
                       handleImage (assets, zone.rightHandleImage)};
    markersHandles = {handleImage (assets, marks.leftHandleImage),
                      handleImage (assets, marks.rightHandleImage)};
}

void JSWaveformControl::showUnavailableTextIfEmpty()
{
    // The text shows only while there is no value: a value that arrives clears it, so that it is
    // never drawn over the waveform.
    const auto text =
        getModel().getOverview().bytes.empty() ? getModel().getAppearance().unavailableText : std::string();
    setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
}

// Zero spacing counts as walking right: x stays 0 and only the number of columns ends the loop.
// With a width of 100 and a spacing of 30, columns at 0, 30, 60 and 90 are drawn and the walk
// stops at 120; with -30 it stops at -120.
bool JSWaveformControl::isOnScreen (int64_t x, int spacing) const
{
    // Columns walk away from the control, to the right or (with a negative spacing) to the left;
    // the walk ends at its edge, long before the position could leave an int's range.
    return spacing >= 0 ? x <= getWidth() : x >= -getWidth();
}

//==============================================================================
void JSWaveformControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);

    // One snapshot serves the whole pass, so columns, look and regions belong to the same state
    // even if the model changes meanwhile.
    const auto shown = getModel().getSnapshot();
    const auto& look = shown.appearance;

    // Without a value but also without an unavailable text, the centre line and the regions are
    // still drawn; with such a text, only the background and the label appear.
    if (!shown.overview.bytes.empty() || look.unavailableText.empty())
    {
        const auto spacing = getModel().raiseSpacingToWaveWidth();
        const auto half = WaveformGeometry::halfHeight (getHeight(), look.verticalPadding);
        const auto centreY = WaveformGeometry::centreLineY (getHeight(), look.verticalPadding);

        const auto paintCentreLine = [&]
        {
            if (look.paintCentreLine)
            {
                g.setColour (horizontalAxisColour);
                g.fillRect (0, (int)centreY, getWidth(), 1);
            }
        };

        // The order differs on purpose between the branches: the centre line lies over the
        // rectangles but under the stroked path.
        if (look.drawUsingLegacy)
        {
            paintRectangles (g, shown, spacing, half, centreY);
            paintCentreLine();
        }
        else
        {
            paintCentreLine();
            paintPath (g, shown, spacing, half, centreY);
        }

        if (shown.dragzone.enabled)
        {
            const auto& edges = shown.dragzone.edges;

            // Empty or reversed edges give no overlay, since the width would be zero or negative.
            // Edges of 40 and 100 give one 60 pixels wide. The handles are drawn either way.
            if (edges.x2 > edges.x)
            {
                g.setColour (dragzoneOverlayColour);
                g.fillRect (edges.x, edges.y, edges.x2 - edges.x, getHeight());
            }

            paintHandles (g, shown.dragzone, dragzoneHandles);
        }

        if (shown.markers.enabled)
            paintHandles (g, shown.markers, markersHandles);
    }

    getLookAndFeel().drawLabel (g, *this);
}

void JSWaveformControl::paintRectangles (juce::Graphics& g, const JSWaveformModel::Snapshot& shown,
                                         int spacing, int half, double centreY) const
{
    const auto& look = shown.appearance;
    const auto& columns = shown.overview.columns;
    const auto& zone = shown.dragzone;
    int64_t x = 0;

    // The low values are indexed by the count of the high ones, so both lists must have the same
    // length. The 64-bit x can step past the edge without overflowing, and isOnScreen ends the
    // loop before it is narrowed to int.
    for (size_t i = 0; i < columns.high.size() && isOnScreen (x, spacing); ++i, x += spacing)
    {
        const auto low = columns.low[i];
        const auto high = columns.high[i];

        if (gradientOn)
        {
            for (const auto& fill :
                 WaveformGeometry::gradientFills (low, high, (int)x, centreY, look.waveWidth))
            {
                // A fill marked fromEnd runs the other way, so the two colours swap places while
                // its points stay as given. Gradient columns skip the dragzone colouring below.
                const auto fromColour = fill.fromEnd ? gradientEndColour : gradientCentreColour;
                const auto toColour = fill.fromEnd ? gradientCentreColour : gradientEndColour;
                g.setGradientFill (juce::ColourGradient (fromColour, fill.from, toColour, fill.to, false));
                g.fillRect (fill.area);
            }

            continue;
        }

        // The dragzone colours the columns whose index (not pixel) lies strictly inside it.
        const auto index = (int)i;
        // Both bounds are excluded: edges 10 and 13 colour columns 11 and 12, which a spacing of 3
        // puts at pixels 33 and 36.
        const auto inZone = zone.enabled && zone.edges.x < index && index < zone.edges.x2;
        g.setColour (inZone ? dragzoneBackgroundColour : waveformColour);
        g.fillRect (WaveformGeometry::columnRectangle (low, high, (int)x, centreY, half, look.waveWidth,
                                                       look.fitHeight));
    }
}

// Strokes the whole wave as one line in the plain wave colour, without gradient or dragzone
// colours. A NaN width is turned into 0 before the clamp, because comparisons with NaN are false
// and jlimit would let it through.
void JSWaveformControl::paintPath (juce::Graphics& g, const JSWaveformModel::Snapshot& shown, int spacing,
                                   int half, double centreY) const
{
    const auto& look = shown.appearance;
    const auto& columns = shown.overview.columns;
    juce::Path path;
    path.startNewSubPath (0.0f, (float)half);
    int64_t x = 0;

    for (size_t i = 0; i < columns.high.size() && isOnScreen (x, spacing); ++i, x += spacing)
    {
        // The points come back as high, then low, although the values go in as low, then high.
        // Each column adds both to the line, which gives the zigzag.
        const auto [high, low] = WaveformGeometry::pathPoints (columns.low[i], columns.high[i], (int)x,
                                                               centreY, half, look.fitHeight);
        path.lineTo (high);
        path.lineTo (low);
    }

    // A stroke is at least nothing and at most far wider than any window.
    const auto thickness = std::isnan (look.waveWidth) ? 0.0 : juce::jlimit (0.0, 65536.0, look.waveWidth);
    g.setColour (waveformColour);
    g.strokePath (path, juce::PathStrokeType ((float)thickness, juce::PathStrokeType::beveled,
                                              juce::PathStrokeType::butt));
}

void JSWaveformControl::paintHandles (juce::Graphics& g, const JSWaveformModel::Region& region,
                                      const Handles& handles) const
{
    g.setColour (juce::Colours::white);
    const auto& edges = region.edges;

    const auto draw = [&g] (EnhancedDrawable* handle, juce::Rectangle<int> area)
    {
        if (handle != nullptr && handle->drawable != nullptr)
            handle->drawable->drawWithin (g, area.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    };

    // Both handles lie inside the region: the left one starts at x, the right one ends at x2. With
    // x2 at 200 and a width of 12 it starts at 188. Pictures are stretched to the region's sizes,
    // whatever their own.
    draw (handles.left, {edges.x, edges.y, region.leftHandleWidth, region.leftHandleHeight});
    draw (handles.right,
          {edges.x2 - region.rightHandleWidth, edges.y, region.rightHandleWidth, region.rightHandleHeight});
}

//==============================================================================
bool JSWaveformControl::firstHearing (bool isDrag, const juce::MouseEvent& event)
{
    const HeardEvent heard{isDrag, event.eventTime.toMilliseconds(), event.source.getIndex(),
                           event.getScreenPosition().toFloat(), event.originalComponent};

    // The same event arrives once per listener, so a repeat matches in all five fields. Screen
    // coordinates are compared because they do not depend on which component the event is relative
    // to.
    if (heard.isDrag == lastHeard.isDrag && heard.time == lastHeard.time &&
        heard.source == lastHeard.source && heard.position == lastHeard.position &&
        heard.component == lastHeard.component)
        return false;

    lastHeard = heard;
    return true;
}

void JSWaveformControl::mouseDrag (const juce::MouseEvent& event)
{
    // The component and its click handler hear every drag; one step per event.
    if (!firstHearing (true, event))
        return;

    // The edges are read afresh for each step, while the drag's progress stays in dragzoneDrag and
    // markersDrag between events. With both regions enabled, one event is offered to both.
    auto& model = getModel();
    const auto position = event.getPosition();
    const auto distance = event.getDistanceFromDragStartX();

    if (const auto zone = model.getDragzone(); zone.enabled)
        if (const auto moved = WaveformGeometry::dragStep (dragzoneDrag, zone.edges, zone.getShape(),
                                                           position, distance, getWidth()))
            model.setDragzonePosition (*moved);

    if (const auto marks = model.getMarkers(); marks.enabled)
    {
        // Panning is switched off in this copy alone, so markers are never dragged as a pair,
        // whatever their region allows.
        auto shape = marks.getShape();
        shape.canPan = false;

        if (const auto moved =
                WaveformGeometry::dragStep (markersDrag, marks.edges, shape, position, distance, getWidth()))
            model.setMarkersPosition (*moved);
    }
}

void JSWaveformControl::mouseUp (const juce::MouseEvent& event)
{
    // The answer is not needed, as resetting twice changes nothing. The call records the release,
    // so that a following drag differs from the last event heard and is not dropped as a repeat.
    firstHearing (false, event);

    // A region disabled meanwhile keeps its drag until a release finds it enabled again.
    if (getModel().getDragzone().enabled)
        dragzoneDrag = {};

    if (getModel().getMarkers().enabled)
        markersDrag = {};
}

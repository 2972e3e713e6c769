/*
 * Shows a model's value through a toolkit slider and feeds the user's changes back. Changes from
 * the slider go to the model's setValue; changes from the model are set on the slider without a
 * notification, which keeps the two from echoing each other. Settings, pictures and size depend on
 * one another: a filmstrip may size the component, the size decides a slider's drag distance, and
 * the thumb's track starts from the slider's style. The loading steps therefore have a fixed
 * order.
 */
#include <controls/js_knob_control.h>

#include <ui/ui_context.h>

namespace
{
using KnobGeometry::proportion;

// A retina picture has two pixels to a point, so 100 of its pixels cover 50 points.
float scaleOf (bool retina)
{
    return retina ? 0.5f : 1.0f;
}

/** The area a drawable covers by its own account: an SVG document's size (its content area),
    not just the painted shapes inside it; a picture's bounds. */
juce::Rectangle<float> areaOf (const juce::Drawable& drawable)
{
    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable))
        if (const auto area = composite->getContentArea(); !area.isEmpty())
            return area;

    return drawable.getDrawableBounds();
}

EnhancedDrawable* loadDrawable (UiAssets* assets, const std::string& name)
{
    if (assets == nullptr || name.empty())
        return nullptr;

    auto* loaded = EnhancedDrawable::load (*assets, juce::String::fromUTF8 (name.c_str()));
    // An entry without a drawable counts as not loaded, so callers can use the drawable after a
    // single null test.
    return loaded != nullptr && loaded->drawable != nullptr ? loaded : nullptr;
}
} // namespace

//==============================================================================
JSKnobControl::JSKnobControl (JSKnobModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), knobModel (modelToShow)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    juce::Slider::addListener (this);

    // The style first, which the thumb's track starts from; then the pictures, whose frame may
    // size the knob; then the settings again for the drag distance of that size.
    knobSettingsChanged();
    knobImagesChanged();
    knobSettingsChanged();
    knobValueChanged();
    // Registered last, so no listener call reaches the control while its range and pictures are
    // still being set up.
    knobModel.setKnobListener (this);
}

JSKnobControl::~JSKnobControl()
{
    // The model's links go first, so that a notification on its way finds no control.
    knobModel.setKnobListener (nullptr);
    detachFromModel();
    juce::Slider::removeListener (this);
    // The component may be its own look and feel, and that base is destroyed before the slider
    // base. Clearing the link here keeps the slider from reaching a destroyed object.
    setLookAndFeel (nullptr);
}

void JSKnobControl::retinaChanged()
{
    knobImagesChanged();
}

//==============================================================================
void JSKnobControl::knobValueChanged()
{
    // With a notification, sliderValueChanged would run and treat the model's own change as the
    // user's.
    setValue (knobModel.getSettings().value, juce::dontSendNotification);
    // Needed even when the slider did not change: with a range of 0 to 1 and the slider at 1, a
    // model value of 1.5 is clamped to 1 and causes no repaint, yet the pictures are drawn from
    // the model's value.
    repaint();
}

void JSKnobControl::knobSettingsChanged()
{
    const auto settings = knobModel.getSettings();

    if (knobModel.isSlider())
    {
        // Its own look and feel, so that the slider bounds decide the layout.
        if (&getLookAndFeel() != this)
            setLookAndFeel (this);

        setSliderStyle (settings.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
        setSliderSnapsToMousePosition (false);

        // With snapping off, a linear slider moves by the distance dragged, measured against this
        // length: on a slider 200 points high, a drag of 50 covers a quarter of the range.
        const auto length = settings.vertical ? getHeight() : getWidth();

        // A component without a size yet keeps its former distance, because the toolkit expects a
        // positive one.
        if (length > 0)
            setMouseDragSensitivity (length);
    }
    else
    {
        setLookAndFeel (nullptr);
        setSliderStyle (juce::Slider::RotaryVerticalDrag);
    }

    setScrollWheelEnabled (settings.scrollWheelEnabled);

    // When the settings give no usable range, the slider keeps the one it had.
    if (const auto range = KnobGeometry::sliderRange (settings.min, settings.max, settings.stepSize))
        setRange (range->start, range->end, range->interval);

    // Called by hand because the component's size need not have changed, yet the layout has to be
    // worked out again for the new style.
    resized();
    repaint();
}

void JSKnobControl::knobImagesChanged()
{
    rotatedImage = loadDrawable (assets, knobModel.getSettings().image);
    backgroundChanged (assets, false);
    // Comes before the thumb, because a strip can resize the component and the thumb's track is
    // computed from that size.
    loadFilmstrip();
    loadThumb();

    if (!UiModelBase::isPlayEdition())
        clickMaskChanged (assets, knobModel.getClickMask());

    repaint();
}

void JSKnobControl::loadFilmstrip()
{
    const auto settings = knobModel.getSettings();
    // Cleared first, so a strip that is gone or fails to load leaves no old frames behind and
    // paint moves on to the toolkit's knob.
    filmstripImage = nullptr;

    if (assets == nullptr || settings.filmstripPath.empty())
        return;

    auto* loaded = EnhancedImage::load (*assets, juce::String::fromUTF8 (settings.filmstripPath.c_str()));

    if (loaded == nullptr || loaded->image.isNull())
        return;

    filmstripImage = loaded;
    // The strip is measured in points: a retina picture of 128 by 12800 pixels counts as 64 by
    // 6400.
    const auto divisor = loaded->retina ? 2 : 1;
    const auto derived = KnobGeometry::deriveFilmstrip (settings.filmstrip, loaded->image.getWidth() / divisor,
                                                        loaded->image.getHeight() / divisor);
    // Stored before the bounds are applied, since applyBounds reads the frame size back from the
    // model's settings.
    knobModel.storeDerivedFilmstrip (derived);
    applyBounds (getBounds());
}

void JSKnobControl::loadThumb()
{
    const auto settings = knobModel.getSettings();
    thumbImage = loadDrawable (assets, settings.thumbImage);

    if (!knobModel.isSlider())
        return;

    double length = 0.0;

    if (thumbImage != nullptr)
    {
        const auto size = areaOf (*thumbImage->drawable);
        // Only the side along the travel counts: a retina thumb 40 wide and 60 high has a length
        // of 30 on a vertical slider.
        length = (settings.vertical ? size.getHeight() : size.getWidth()) * scaleOf (thumbImage->retina);
    }

    // Names the base class on purpose: the override in this class would answer with the stored
    // slider bounds, the very value being computed here.
    const auto defaultArea = LookAndFeel_V2::getSliderLayout (*this).sliderBounds;
    knobModel.storeSliderBounds (
        KnobGeometry::thumbTrack (defaultArea, settings.vertical ? getHeight() : getWidth(), length, settings.vertical));
    resized();
}

void JSKnobControl::boundsChanged (int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    // The control is looked up when the task runs instead of being captured, so one that has gone
    // by then is simply not found.
    knobModel.postToMessageThread (
        [newX, newY, newWidth, newHeight] (UiModelBase& shown)
        {
            if (auto* control = dynamic_cast<JSKnobControl*> (shown.getControl()))
                control->applyBounds ({newX, newY, newWidth, newHeight});
        });
}

void JSKnobControl::applyBounds (juce::Rectangle<int> bounds)
{
    // The zero test looks at the model's own size, not at the bounds passed in, because
    // loadFilmstrip passes the component's current bounds, which may already hold an earlier
    // frame's size. With a model of 0 by 80 only the width is taken from the frame.
    const auto own = knobModel.getBounds();
    const auto settings = knobModel.getSettings();

    // A size of 0 in the model is the frame's, once a filmstrip gave one.
    if (filmstripImage != nullptr)
        if (const auto size = KnobGeometry::sizeFromFrame ({own.getWidth(), own.getHeight()}, settings.filmstrip))
            bounds.setSize (own.getWidth() == 0 ? size->x : bounds.getWidth(),
                            own.getHeight() == 0 ? size->y : bounds.getHeight());

    setBounds (bounds);
}

//==============================================================================
void JSKnobControl::paint (juce::Graphics& g)
{
    // Drawn ahead of the hidden-part test, so hiding the value still leaves the background.
    ControlPattern::BackgroundPart<JSKnobModel>::paintBackground (g, *this);

    // The picture of the value is the knob's value part.
    if (knobModel.isPartHidden (UiModelBase::valuePart))
        return;

    const auto settings = knobModel.getSettings();
    const auto p = proportion (settings.value, settings.min, settings.max, settings.inverted);

    if (thumbImage != nullptr)
    {
        const auto scale = scaleOf (thumbImage->retina);
        const auto size = areaOf (*thumbImage->drawable);
        const auto position = KnobGeometry::thumbPosition (settings.sliderBounds,
                                                           {size.getWidth() * scale, size.getHeight() * scale},
                                                           settings.vertical, p);
        // Scaled first and moved second, which keeps the position in component points: a retina
        // thumb meant for x 30 lands at 30, not at 15.
        thumbImage->drawable->draw (g, 1.0f,
                                    juce::AffineTransform::scale (scale).translated ((float)position.x,
                                                                                     (float)position.y));
        return;
    }

    if (rotatedImage != nullptr)
    {
        // Turned about its own middle, then stretched over the component.
        const auto size = areaOf (*rotatedImage->drawable);

        // An area without width or height would divide by zero and is not drawn. An area of 100 by
        // 100 on a knob of 50 by 50 is scaled by 0.5; the retina flag plays no part, as the
        // picture is stretched to fit anyway.
        if (size.getWidth() > 0.0f && size.getHeight() > 0.0f)
            rotatedImage->drawable->draw (
                g, 1.0f,
                juce::AffineTransform::translation (-size.getX(), -size.getY())
                    .rotated (KnobGeometry::rotationAngle (settings.minRotation, settings.maxRotation, p),
                              size.getWidth() / 2.0f, size.getHeight() / 2.0f)
                    .scaled ((float)getWidth() / size.getWidth(), (float)getHeight() / size.getHeight()));

        return;
    }

    if (filmstripImage != nullptr && settings.filmstrip.isDrawable())
    {
        const auto& strip = settings.filmstrip;
        // The frame's size is in points, but drawImage cuts in image pixels, which is why the
        // retina flag goes along.
        const auto area = KnobGeometry::frameArea (KnobGeometry::frameIndex (strip.count, p), strip.vertical,
                                                   strip.frameWidth, strip.frameHeight,
                                                   filmstripImage->image.getBounds(), filmstripImage->retina);

        // A value below the minimum has no frame: nothing is drawn rather than cut beside the strip.
        if (area)
            g.drawImage (filmstripImage->image, 0, 0, getWidth(), getHeight(), area->getX(), area->getY(),
                         area->getWidth(), area->getHeight());

        return;
    }

    // No picture to draw from (or a strip that cannot be cut into frames): the toolkit's knob.
    juce::Slider::paint (g);
}

bool JSKnobControl::hitTest (int x, int y)
{
    if (UiModelBase::isPlayEdition())
        return juce::Component::hitTest (x, y);

    return hitTestWithMask (x, y);
}

double JSKnobControl::proportionOfLengthToValue (double proportionOfLength)
{
    // Mirrors valueToProportionOfLength, and the two must stay inverses or a drag would jump. On
    // an inverted, evenly spaced range of 0 to 10, the place 0.2 becomes 0.8 and gives 8; the
    // other way, 8 gives 0.8 and returns to 0.2.
    if (knobModel.getSettings().inverted)
        proportionOfLength = 1.0 - proportionOfLength;

    return juce::Slider::proportionOfLengthToValue (proportionOfLength);
}

double JSKnobControl::valueToProportionOfLength (double value)
{
    // An empty range has no proportion to divide out: it sits at the start.
    const auto proportionOfLength =
        getMaximum() > getMinimum() ? juce::Slider::valueToProportionOfLength (value) : 0.0;

    // For an inverted empty range the 0.0 above turns into 1.0, the start of a track that runs
    // backwards.
    return knobModel.getSettings().inverted ? 1.0 - proportionOfLength : proportionOfLength;
}

juce::Slider::SliderLayout JSKnobControl::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V2::getSliderLayout (slider);
    // Replaces only the track, with the bounds loadThumb stored; the rest of the default layout
    // stays.
    layout.sliderBounds = knobModel.getSettings().sliderBounds;
    return layout;
}

//==============================================================================
void JSKnobControl::sliderValueChanged (juce::Slider*)
{
    const auto newValue = getValue();
    const auto shown = knobModel.getSettings().value;

    // A report of the value the model already holds ends here, so nothing is written through for
    // it.
    if (newValue == shown)
        return;

    // A disabled knob (or one in a disabled parent) keeps showing the model's value.
    if (!isEnabled())
        return setValue (shown, juce::dontSendNotification);

    knobModel.setValue (newValue, true);
}

int32_t JSKnobControl::boundParameterId() const
{
    // Without a binding, or with one of another kind, the answer is -1, which the drag callbacks
    // take as having no gesture to open.
    const auto* property = knobModel.getValueProperty();
    return property != nullptr && property->getKind() == UiProperty::Kind::parameter ? property->getParameterId() : -1;
}

void JSKnobControl::sliderDragStarted (juce::Slider*)
{
    // Forgets any earlier id first, so a drag that opens no gesture cannot end an old one.
    gestureParameterId = -1;

    if (UiModelBase::isPlayEdition() || !knobModel.isEnabled())
        return;

    if (auto* context = knobModel.getUiContext(); context != nullptr && boundParameterId() >= 0)
    {
        gestureParameterId = boundParameterId();
        context->beginParameterGesture (gestureParameterId);
    }
}

void JSKnobControl::sliderDragEnded (juce::Slider*)
{
    if (gestureParameterId < 0)
        return;

    // Uses the id kept at the start instead of asking for the binding again: if it changed from 3
    // to 5 during the drag, gesture 3 still gets its end.
    if (auto* context = knobModel.getUiContext())
        context->endParameterGesture (gestureParameterId);

    gestureParameterId = -1;
}

/*
 * Connects a level meter model to the screen. A timer runs tick, which feeds the model's levels to
 * the ballistics and repaints if they ask for it; paint then draws a filmstrip frame or bars from
 * a fresh copy of the model's values. Changes of look arrive through appearanceChanged, which
 * reloads the picture and the colours that paint takes from members.
 */
#include <controls/js_levelmeter_control.h>

JSLevelmeterControl::JSLevelmeterControl (JSLevelmeterModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), model (modelToShow)
{
    setInterceptsMouseClicks (false, true);
    model.setMeterListener (this);
    appearanceChanged();
    startTimer (LevelmeterBallistics::timerPeriodMs);
}

JSLevelmeterControl::~JSLevelmeterControl()
{
    stopTimer();

    // Another control may have registered with the model meanwhile; its registration must survive
    // the end of this one.
    if (model.getMeterListener() == this)
        model.setMeterListener (nullptr);

    detachFromModel();
}

void JSLevelmeterControl::tick()
{
    // A hidden or disabled meter is not polled, so its levels and peaks stand still until polling
    // resumes.
    if (!model.isEnabled() || !model.isVisible())
        return;

    if (ballistics.poll (model.readLevels(), model.getValues().peakHold))
        repaint();
}

void JSLevelmeterControl::appearanceChanged()
{
    loadFilmstrip();
    updateColours();
    repaint();
}

void JSLevelmeterControl::retinaChanged()
{
    ControlComponent::retinaChanged();
    loadFilmstrip();
}

void JSLevelmeterControl::updateColours()
{
    const auto v = model.getValues();
    bool understood = false;

    // A text that is not understood keeps the colour used so far, at first the member's default.
    if (const auto colour = colourFromString (v.peakColor, understood); understood)
        peakColour = colour;

    if (const auto colour = colourFromString (v.levelColor, understood); understood)
        levelColour = colour;
}

void JSLevelmeterControl::loadFilmstrip()
{
    const auto v = model.getValues();
    // Cleared first, so that an empty path or a failed load leaves paint drawing bars.
    filmstrip = nullptr;
    layout = {};

    if (v.filmstripPath.empty() || assets == nullptr)
        return;

    filmstrip = EnhancedImage::load (*assets, v.filmstripPath);

    if (filmstrip == nullptr)
        return;

    const auto scale = filmstrip->retina ? 2 : 1;
    const auto width = filmstrip->image.isValid() ? filmstrip->image.getWidth() / scale : 0;
    const auto height = filmstrip->image.isValid() ? filmstrip->image.getHeight() / scale : 0;

    layout = layOutLevelmeterFilmstrip (width, height, v.filmstripCount, v.filmstripWidth, v.filmstripHeight,
                                        v.filmstripVertical);

    // Once a positive count is stored, later loads split the picture by it and no longer look at
    // the frame size.
    if (v.filmstripCount <= 0)
        model.setDerivedFilmstrip (layout.vertical, layout.count);

    resizeToFrame (v);
}

void JSLevelmeterControl::resizeToFrame (const JSLevelmeterModel::Values& v)
{
    // 0 stands for keeping the present size, which also happens when the layout has no frame size.
    auto newWidth = v.widthGiven ? 0 : layout.frameWidth;
    auto newHeight = v.heightGiven ? 0 : layout.frameHeight;

    if (newWidth <= 0 && newHeight <= 0)
        return;

    setBounds (getX(), getY(), newWidth > 0 ? newWidth : getWidth(), newHeight > 0 ? newHeight : getHeight());
}

void JSLevelmeterControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);
    lastFrame = -1;

    if (!model.isEnabled())
        return;

    const auto v = model.getValues();
    const auto settings = v.barSettings();

    if (filmstrip != nullptr && layout.isDrawable())
    {
        const auto frame = ballistics.filmstripFrame (layout.count, settings.scale, v.peakHold, v.maxRampDownSpeed);

        if (!frame.has_value())
            return;

        lastFrame = *frame;
        // The layout is in logical pixels, the picture in its own: with 20 pixel high frames,
        // frame 3 of a vertical retina strip starts at 3 x 40 = 120.
        const auto scale = filmstrip->retina ? 2 : 1;
        const auto frameWidth = layout.frameWidth * scale;
        const auto frameHeight = layout.frameHeight * scale;
        const auto& strip = filmstrip->image;
        const auto source = layout.vertical
                                ? juce::Rectangle<int> (0, *frame * frameHeight, strip.getWidth(), frameHeight)
                                : juce::Rectangle<int> (*frame * frameWidth, 0, frameWidth, strip.getHeight());

        g.drawImage (strip, 0, 0, getWidth(), getHeight(), source.getX(), source.getY(), source.getWidth(),
                     source.getHeight());
        return;
    }

    const auto size = juce::Point<int> (getWidth(), getHeight());
    const auto cornerSize = (float)model.getBackgroundValues().cornerRadius;
    const auto channels = LevelmeterBallistics::channelBounds (size, v.stereo, v.vertical);

    for (size_t channel = 0; channel < channels.size(); ++channel)
    {
        // Called once per channel and paint, since each call moves a falling marker on.
        const auto drawing = ballistics.paintChannel ((int)channel, channels[channel], size, settings);

        if (drawing.marker.has_value())
        {
            g.setColour (peakColour);
            g.fillRect (*drawing.marker);
        }

        if (drawing.fill.has_value())
        {
            g.setColour (levelColour);
            g.fillRoundedRectangle (drawing.fill->toFloat(), cornerSize);
        }

        if (drawing.repaintAgain)
            repaint();
    }
}

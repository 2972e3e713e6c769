#include <controls/js_toggle_control.h>

namespace
{
using Text = JSToggleModel::Text;

/** The picture names in the order of ToggleStates::Picture. */
constexpr Text pictureTexts[] = {Text::onImage,      Text::onImagePressed,  Text::onImageHovered,
                                 Text::offImage,     Text::offImagePressed, Text::offImageHovered,
                                 Text::disabledImage};

/** The fills and label colours for texts that are no colours. */
const ToggleStates::StateColours fallbackFills{juce::Colour (0xff008000), juce::Colour (0x00ffffff),
                                               juce::Colour (0xffadff2f), juce::Colour (0x00ffffff)};
const ToggleStates::StateColours fallbackTextColours{juce::Colour (0xff000000), juce::Colour (0xff808080),
                                                     juce::Colour (0xff7fffd4), juce::Colour (0xfff0ffff)};

/** The colour of the text, or the fallback when the text is no colour. */
juce::Colour colourOrKept (const std::string& text, juce::Colour kept)
{
    bool understood = false;
    const auto colour = colourFromString (text, understood);
    return understood ? colour : kept;
}
} // namespace

JSToggleControl::JSToggleControl (JSToggleModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse)
{
    setLookAndFeel (this);

    // The component's own mouse operations hand every event on to the click handler and the
    // MIDI learn menu: as listeners too they would hear each event twice.
    removeMouseListener (static_cast<ClickHandler*> (this));
    removeMouseListener (static_cast<LearnUi*> (this));

    loadPictures();
    readColours();
    setButtonText (juce::String::fromUTF8 (modelToShow.getText (Text::text).c_str()));
    setToggleState (modelToShow.getValue(), juce::dontSendNotification);
    modelToShow.setToggleListener (this);
    repaint();
}

JSToggleControl::~JSToggleControl()
{
    if (getModel().getToggleListener() == this)
        getModel().clearToggleListener();

    detachFromModel();
    setLookAndFeel (nullptr);
}

//==============================================================================
void JSToggleControl::mouseEnter (const juce::MouseEvent& event)
{
    ClickHandler::mouseEnter (event);
    juce::ToggleButton::mouseEnter (event);
}

void JSToggleControl::mouseExit (const juce::MouseEvent& event)
{
    ClickHandler::mouseExit (event);
    juce::ToggleButton::mouseExit (event);
}

void JSToggleControl::mouseDown (const juce::MouseEvent& event)
{
    ClickHandler::mouseDown (event);
    pressStartedByClick = false;

    // Shift and Ctrl do not matter; Alt, the right and the middle button leave the toggle as it is.
    if (event.mods.isLeftButtonDown() && !event.mods.isAltDown())
    {
        pressStartedByClick = true;
        juce::ToggleButton::mouseDown (event);
        return;
    }

    // The right button offers the menu; a left press with Alt changes nothing, also where the
    // learn listener would reset the parameter on it.
    if (!event.mods.isLeftButtonDown())
        LearnUi::mouseDown (event);
}

void JSToggleControl::mouseUp (const juce::MouseEvent& event)
{
    // The click mixin hears every release (and, without a drag, the click), whatever the button.
    ClickHandler::mouseUp (event);

    if (getState() == buttonNormal || !pressStartedByClick || !isEnabled())
        return;

    // The model decides: in a radio group the selected toggle stays on. The base button's own
    // release is not run, so its click callbacks never switch the state behind the model's back.
    pressStartedByClick = false;
    auto& model = getModel();
    model.setValue (!getToggleState(), true);
    setToggleState (model.getValue(), juce::dontSendNotification);
    setState (buttonOver);
}

void JSToggleControl::mouseDoubleClick (const juce::MouseEvent& event)
{
    ClickHandler::mouseDoubleClick (event);
}

bool JSToggleControl::hitTest (int x, int y)
{
    return hitTestWithMask (x, y);
}

//==============================================================================
void JSToggleControl::drawToggleButton (juce::Graphics& g, juce::ToggleButton&, bool highlighted, bool down)
{
    paintBackground (g, *this);

    auto& model = getModel();
    const auto on = getToggleState();
    const auto enabled = isEnabled();

    ToggleStates::LoadedPictures loaded;
    loaded.on = pictures[(size_t)Picture::on] != nullptr;
    loaded.onPressed = pictures[(size_t)Picture::onPressed] != nullptr;
    loaded.onHovered = pictures[(size_t)Picture::onHovered] != nullptr;
    loaded.off = pictures[(size_t)Picture::off] != nullptr;
    loaded.offPressed = pictures[(size_t)Picture::offPressed] != nullptr;
    loaded.offHovered = pictures[(size_t)Picture::offHovered] != nullptr;
    loaded.disabled = pictures[(size_t)Picture::disabled] != nullptr;

    const auto look = ToggleStates::chooseLook (loaded, filmstrip != nullptr, enabled, on, highlighted, down);

    // What shows the state is the toggle's value part, its label its title; the script of the
    // parameter it shows may hide either.
    const bool showsValue = !model.isPartHidden (UiModelBase::valuePart);

    switch (look.mode)
    {
        case ToggleStates::Look::Mode::picture:
            if (showsValue)
                drawPicture (g, *pictures[(size_t)look.picture]);

            return;

        case ToggleStates::Look::Mode::nothing:
            return;

        case ToggleStates::Look::Mode::filmstrip:
            if (showsValue)
                drawFilmstripFrame (g, on);

            return;

        case ToggleStates::Look::Mode::colour:
            break;
    }

    const auto width = getWidth();
    const auto height = getHeight();
    const auto radius = std::isfinite (cornerRadius) ? (float)cornerRadius : 0.0f;
    const auto tick = ToggleStates::tickSize (height);
    const auto drawTick = model.shouldDrawTick();

    if (showsValue)
    {
        g.setColour (fills.forState (on, highlighted));
        g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, radius);

        if (drawTick)
            getLookAndFeel().drawTickBox (g, *this, 4.0f, ((float)height - tick) * 0.5f, tick, tick, on,
                                          enabled, highlighted, down);
    }

    if (model.isPartHidden (UiModelBase::titlePart))
        return;

    g.setColour (textColours.forState (on, highlighted));

    if (!enabled)
        g.setOpacity (0.5f);

    const auto margins = model.getMargins();
    const auto area = ToggleStates::labelArea (width, height, drawTick, margins.left, margins.right);
    g.setFont (*font);
    g.drawFittedText (getButtonText(), area, justification, 10, 0.0f);
}

void JSToggleControl::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                   float h, bool ticked, bool isEnabled, bool highlighted, bool down)
{
    if (getModel().shouldDrawTick())
        juce::LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, isEnabled, highlighted, down);
}

void JSToggleControl::drawPicture (juce::Graphics& g, const EnhancedDrawable& picture)
{
    if (picture.drawable == nullptr)
        return;

    const auto bounds = picture.drawable->getDrawableBounds();

    if (const auto placement = ToggleStates::picturePlacement (
            (int)bounds.getWidth(), (int)bounds.getHeight(), picture.retina, getWidth(), getHeight()))
        picture.drawable->draw (g, 1.0f, *placement);
}

void JSToggleControl::drawFilmstripFrame (juce::Graphics& g, bool on)
{
    const auto& image = filmstrip->image;
    auto& model = getModel();
    const auto frame =
        ToggleStates::filmstripFrame (image.getWidth(), image.getHeight(), filmstrip->retina,
                                      model.isFilmstripVertical(), on, model.isFilmstripInverted());

    if (!frame.isEmpty())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), frame.getX(), frame.getY(), frame.getWidth(),
                     frame.getHeight());
}

//==============================================================================
void JSToggleControl::retinaChanged()
{
    loadPictures();
    clickMaskChanged (getAssets(), getModel().getClickMask());
    ControlComponent::retinaChanged();
}

void JSToggleControl::loadPictures()
{
    auto& model = getModel();
    auto* pictureAssets = getAssets();
    const auto nameOf = [&model] (Text which)
    { return juce::String::fromUTF8 (model.getText (which).c_str()); };

    filmstrip = nullptr;
    pictures.fill (nullptr);

    if (pictureAssets == nullptr)
        return;

    if (const auto name = nameOf (Text::filmstripPath); name.isNotEmpty())
        if (auto* loaded = EnhancedImage::load (*pictureAssets, name); loaded != nullptr && loaded->image.isValid())
            filmstrip = loaded;

    for (size_t i = 0; i < pictures.size(); ++i)
        if (const auto name = nameOf (pictureTexts[i]); name.isNotEmpty())
            pictures[i] = EnhancedDrawable::load (*pictureAssets, name);
}

void JSToggleControl::readColours()
{
    // Each from its fallback: a text that is no colour shows the fallback, whatever came before.
    auto& model = getModel();
    fills.on = colourOrKept (model.getText (Text::onColor), fallbackFills.on);
    fills.off = colourOrKept (model.getText (Text::offColor), fallbackFills.off);
    fills.onHighlighted = colourOrKept (model.getText (Text::onColorHover), fallbackFills.onHighlighted);
    fills.offHighlighted = colourOrKept (model.getText (Text::offColorHover), fallbackFills.offHighlighted);
    textColours.on = colourOrKept (model.getText (Text::textColorOn), fallbackTextColours.on);
    textColours.off = colourOrKept (model.getText (Text::textColorOff), fallbackTextColours.off);
    textColours.onHighlighted =
        colourOrKept (model.getText (Text::textColorOnHover), fallbackTextColours.onHighlighted);
    textColours.offHighlighted =
        colourOrKept (model.getText (Text::textColorOffHover), fallbackTextColours.offHighlighted);
}

//==============================================================================
void JSToggleControl::textChanged()
{
    setButtonText (juce::String::fromUTF8 (getModel().getText (Text::text).c_str()));
}

void JSToggleControl::valueChanged()
{
    setToggleState (getModel().getValue(), juce::dontSendNotification);
}

void JSToggleControl::appearanceChanged()
{
    // A script's or a binding's new colours and pictures show at once.
    readColours();
    loadPictures();
    repaint();
}

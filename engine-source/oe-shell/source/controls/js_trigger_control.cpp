/*
 * Copies a push button's values from its model into the look that paints it, and turns its clicks
 * into calls for the script thread. Changes arrive through triggerChanged, coloursChanged and
 * fontChanged, which fill the public fields of `look` and end in a repaint; the look never reads
 * the model itself. The constructor runs all three once, and the destructor takes back its
 * registrations before the members they point to are destroyed.
 */
#include <controls/js_trigger_control.h>

#include <scripting/script_host.h>

#include <cmath>

namespace
{
float finiteOrZero (double value)
{
    // The test comes after the narrowing, since a finite double can be too large for a float:
    // 1e300 becomes infinity and gives 0, as does NaN.
    const auto narrowed = static_cast<float> (value);
    return std::isfinite (narrowed) ? narrowed : 0.0f;
}
} // namespace

//==============================================================================
JSTriggerControl::JSTriggerControl (JSTriggerModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), clickToAction (modelToShow)
{
    addListener (&clickToAction);

    if (UiModelBase::isPlayEdition())
        removeKeyListener (static_cast<ControlPattern::KeyPart<JSTriggerModel>*> (this));

    modelToShow.setTriggerListener (this);
    setLookAndFeel (&look);

    // The base applied the colours and the font before this class existed: once more, now
    // that they reach the look.
    coloursChanged (getAssets(), false);
    fontChanged (getAssets(), modelToShow.getFontValues());
    triggerChanged();
}

JSTriggerControl::~JSTriggerControl()
{
    // Clears the registration only while it is still this component's, so that a listener set
    // later by another component stays.
    if (getModel().getTriggerListener() == this)
        getModel().setTriggerListener (nullptr);

    detachFromModel();
    // `clickToAction` and `look` are members and die before the button base does, so the base must
    // let go of both pointers here.
    removeListener (&clickToAction);
    setLookAndFeel (nullptr);
}

//==============================================================================
void JSTriggerControl::triggerChanged()
{
    const auto values = getModel().getTriggerValues();
    setButtonText (juce::String::fromUTF8 (values.text.c_str()));

    bool understood = false;
    const auto focus = colourFromString (values.focusColour, understood);

    // A colour text that cannot be read leaves the previous outline colour in place.
    if (understood)
        look.focusColour = focus;

    look.focusLineWidth = static_cast<float> (values.focusLineWidth);
    look.focusCornerRadius = static_cast<float> (values.focusCornerRadius);
    look.dumb = values.dumb && !UiModelBase::isPlayEdition();
    applyBorderGeometry();
    reloadImages();
}

void JSTriggerControl::reloadImages()
{
    const auto values = getModel().getTriggerValues();
    const auto load = [this] (const std::string& name) -> EnhancedDrawable*
    {
        // An empty name gives null, so clearing a picture name in the model takes the picture off
        // the button at the next reload.
        if (name.empty() || getAssets() == nullptr)
            return nullptr;

        return EnhancedDrawable::load (*getAssets(), juce::String::fromUTF8 (name.c_str()));
    };

    look.normalImage = load (values.normalImage);
    look.hoverImage = load (values.hoverImage);
    look.downImage = load (values.downImage);

    if (!UiModelBase::isPlayEdition())
        clickMaskChanged (getAssets(), getModel().getClickMask());

    repaint();
}

void JSTriggerControl::retinaChanged()
{
    ControlComponent::retinaChanged();
    reloadImages();
}

void JSTriggerControl::coloursChanged (UiAssets* assetsToUse, bool shouldRepaint)
{
    // The base part has to run first: the colours copied below are the fields it has just brought
    // up to date.
    ControlPattern::BackgroundPart<JSTriggerModel>::coloursChanged (assetsToUse, shouldRepaint);
    setColour (juce::TextButton::buttonColourId, backgroundColour);
    look.borderColour = borderColour;
    applyBorderGeometry();
    repaint();
}

void JSTriggerControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    ControlPattern::FontPart<JSTriggerModel>::fontChanged (assetsToUse, values);
    look.font = *font;
    setColour (juce::TextButton::textColourOffId, textColour);
    repaint();
}

bool JSTriggerControl::hitTest (int x, int y)
{
    if (UiModelBase::isPlayEdition())
        return juce::Component::hitTest (x, y);

    return hitTestWithMask (x, y);
}

void JSTriggerControl::colourChanged()
{
    repaint();
}

void JSTriggerControl::applyBorderGeometry()
{
    look.cornerRadius = finiteOrZero (cornerRadius);
    look.borderWidth = finiteOrZero (borderWidth);
}

//==============================================================================
void JSTriggerControl::ClickToAction::buttonClicked (juce::Button*)
{
    // A copy taken at the moment of the click, so a new action assigned by the script counts from
    // the next click on.
    auto action = model.getAction();

    if (action.empty())
        return;

    // The call carries the name only: it runs whether or not the model still lives.
    if (auto* host = OndrelEngine::ScriptHostContext::forIsolate (model.getIsolate()))
        host->postTriggerCall (std::move (action));
}

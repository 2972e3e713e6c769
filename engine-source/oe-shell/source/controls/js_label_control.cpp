/*
 * Shows a label model through a juce::Label. The constructor brings the whole look up to date by
 * itself and registers as the model's label listener; from then on the model's notifications and
 * the change calls of the base arrive at the overrides. No override keeps a text of its own:
 * refreshText asks the model for the string to show, with hidden parts already left out.
 */
#include <controls/js_label_control.h>

JSLabelControl::JSLabelControl (JSLabelModel& model, UiAssets* assetsToUse)
    : ControlComponent (model, assetsToUse, juce::String(), juce::String())
{
    // Neither a single nor a double click opens the toolkit's text editor.
    setEditable (false, false, false);

    // The label's own order: font, stretch (which shows the text), margins, then the text once
    // more. The base's constructor could not reach this control's operations yet.
    fontChanged (assets, model.HasFont::getFontValues());
    applyStretchText();
    marginChanged (model.HasMargin::getMargins());
    // Registered before the last refresh: a text changed while no listener was set is picked up by
    // refreshText, a later one is notified.
    model.setLabelListener (this);
    refreshText();
}

JSLabelControl::~JSLabelControl()
{
    // Another control may have registered with the model meanwhile; its registration has to stay.
    if (shownModel.getLabelListener() == this)
        shownModel.setLabelListener (nullptr);

    detachFromModel();
}

//==============================================================================
void JSLabelControl::refreshText()
{
    setText (juce::String::fromUTF8 (shownModel.shownText().c_str()), juce::dontSendNotification);
}

void JSLabelControl::applyStretchText()
{
    // 0 lets the fitted-text drawing squeeze down to its default minimum scale; 1 never squeezes.
    const auto scale = shownModel.getStretchText() ? 0.0f : 1.0f;

    if (!juce::approximatelyEqual (getMinimumHorizontalScale(), scale))
    {
        setMinimumHorizontalScale (scale);
        repaint();
    }

    // Runs even when the scale stayed the same, because the model announces a changed format
    // through this method too.
    refreshText();
}

void JSLabelControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    // Has to come first: the justification, font and colour read below are the ones it rebuilds.
    FontPart::fontChanged (assetsToUse, values);

    if (getJustificationType() != FontPart::justification)
    {
        setJustificationType (FontPart::justification);
        repaint();
    }

    setFont (*FontPart::font);
    setColour (juce::Label::textColourId, FontPart::textColour);
}

void JSLabelControl::marginChanged (const Margins& margins)
{
    // BorderSize takes top, left, bottom, right, which is not the clockwise order.
    const juce::BorderSize<int> inner (margins.top, margins.left, margins.bottom, margins.right);

    if (getBorderSize() != inner)
    {
        setBorderSize (inner);
        repaint();
    }
}

void JSLabelControl::retinaChanged()
{
    ControlComponent::retinaChanged();

    if (!UiModelBase::isPlayEdition())
        ClickListenerPart::clickMaskChanged (assets, shownModel.getClickMask());
}

void JSLabelControl::hiddenPartsChanged (bool isNowShown)
{
    ControlComponent::hiddenPartsChanged (isNowShown);
    refreshText();
}

//==============================================================================
void JSLabelControl::paint (juce::Graphics& g)
{
    // Painted first, so that the text lies over the background.
    BackgroundPart::paintBackground (g, *this);
    juce::Label::paint (g);
}

bool JSLabelControl::hitTest (int x, int y)
{
    if (UiModelBase::isPlayEdition())
        return juce::Label::hitTest (x, y);

    return ClickListenerPart::hitTestWithMask (x, y);
}

#include "four_image_button.h"

#include "film_strip_slider.h"

FourImageButton::FourImageButton (const juce::String& buttonName, EffectValue& value,
                                  const juce::String& onImagePath, const juce::String& onHoverImagePath,
                                  const juce::String& offImagePath, const juce::String& offHoverImagePath,
                                  juce::UndoManager* undoManagerToUse)
    : juce::Button (buttonName), effectValue (value), undoManager (undoManagerToUse),
      onImage (loadEffectSkinImage (onImagePath)), onHoverImage (loadEffectSkinImage (onHoverImagePath)),
      offImage (loadEffectSkinImage (offImagePath)), offHoverImage (loadEffectSkinImage (offHoverImagePath))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setClickingTogglesState (true);
    boundValue.referTo (effectValue.getValueObject());
    boundValue.addListener (this);
    setToggleState ((bool)boundValue.getValue(), juce::dontSendNotification);
}

FourImageButton::~FourImageButton()
{
    boundValue.removeListener (this);
}

void FourImageButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto& plain = getToggleState() ? onImage : offImage;
    const auto& hovered = getToggleState() ? onHoverImage : offHoverImage;
    const auto& picture = shouldDrawButtonAsHighlighted && hovered.isValid() ? hovered : plain;

    if (picture.isNull())
        return;

    g.drawImage (picture, 0, 0, getWidth(), getHeight(), 0, 0, picture.getWidth(), picture.getHeight());
}

void FourImageButton::clicked()
{
    // The toolkit has toggled the button already; the stored value decides, so that button and
    // value agree even when they had drifted apart.
    const auto shouldBeOn = !(bool)boundValue.getValue();

    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("switch button");

    boundValue.setValue (shouldBeOn);
    setToggleState (shouldBeOn, juce::dontSendNotification);
}

void FourImageButton::valueChanged (juce::Value&)
{
    setToggleState ((bool)boundValue.getValue(), juce::dontSendNotification);
}

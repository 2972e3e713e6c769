/*
 * Loads skin images through the shared image cache and runs a rotary knob that shows one frame of
 * such an image. The constructor fixes the strip's measurements and ties the slider to the effect
 * value's juce::Value, so a turn writes that value directly. Painting maps the current position to
 * a frame; gestures pass through startedDragging(), which opens an undo transaction.
 */
#include "film_strip_slider.h"
#include <foundation/sv_safe_image_reading.h>

juce::Image loadEffectSkinImage (const juce::String& path)
{
    // This check comes first because juce::File expects an absolute path.
    if (!juce::File::isAbsolutePath (path))
        return {};

    const auto hash = path.hashCode64();
    auto image = juce::ImageCache::getFromHashCode (hash);

    if (image.isNull())
    {
        image = readImageSafely (juce::File (path));

        if (image.isValid())
            juce::ImageCache::addImageToCache (image, hash);
    }

    return image;
}

//==============================================================================
FilmStripSlider::FilmStripSlider (const juce::String& sliderName, EffectValue* value,
                                  const juce::String& imagePath, int frameSizeInPoints,
                                  juce::UndoManager* undoManagerToUse)
    : juce::Slider (sliderName), effectValue (value), undoManager (undoManagerToUse),
      image (loadEffectSkinImage (imagePath)), frameHeight (juce::jmax (0, 2 * frameSizeInPoints)),
      stripWidth (image.getWidth())
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (effectValue != nullptr);

    // A frame size of 0 or a strip shorter than one frame leaves no frame to draw.
    numFrames = frameHeight > 0 ? image.getHeight() / frameHeight : 0;

    setRange (0.0, 1.0, 0.0);

    if (effectValue != nullptr)
        getValueObject().referTo (effectValue->getValueObject());

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

FilmStripSlider::~FilmStripSlider() = default;

int FilmStripSlider::getFrameIndex() const
{
    if (image.isNull() || numFrames <= 0)
        return -1;

    const auto minimum = getMinimum();
    const auto maximum = getMaximum();
    const auto proportion =
        maximum > minimum ? (juce::jlimit (minimum, maximum, getValue()) - minimum) / (maximum - minimum)
                          : 0.0;
    // With 101 frames, position 0.25 gives 0.25 * 100 = frame 25. The limit above keeps a shared
    // value outside the range on the first or last frame.
    return juce::roundToInt (proportion * (numFrames - 1));
}

void FilmStripSlider::paint (juce::Graphics& g)
{
    const auto frame = getFrameIndex();

    if (frame < 0)
        return;

    // Strips are made at twice the size they show.
    const auto width = stripWidth / 2;
    const auto height = frameHeight / 2;
    // Centres the frame at half size; with 96-pixel frames, frame 25 is read from y = 2400.
    g.drawImage (image, (getWidth() - width) / 2, (getHeight() - height) / 2, width, height, 0,
                 frame * frameHeight, stripWidth, frameHeight);
}

void FilmStripSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (!isEnabled() || effectValue == nullptr)
        return;

    // The slider limits an unset default (-1) to its minimum.
    const ScopedDragNotification gesture (*this);
    // The surrounding drag notification calls startedDragging() before this write, which makes the
    // reset its own undo step.
    setValue (effectValue->getDefaultValue(), juce::sendNotificationSync);
}

void FilmStripSlider::startedDragging()
{
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("turn knob");
}

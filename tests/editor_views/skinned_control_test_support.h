#pragma once

// Pictures the skinned-control tests make for themselves (film strips, button faces) and the
// mouse events they hand straight to a control's handlers.

#include <common/sv_test_support.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace skintest
{
/**
    A temporary folder for pictures under a name not used before in this process: the skin
    pictures are cached by path for the whole process, and temporary folders' names come round
    again once a test has deleted its folder.
*/
struct PictureFolder
{
    PictureFolder() : folder (temp.get().getChildFile (juce::Uuid().toString())) { folder.createDirectory(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    svtest::TempFolder temp;
    juce::File folder;
};

/** Writes an image as a PNG file; fails the test when it cannot. */
inline void writePng (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** A colour of its own for each frame index below 85, so a drawn pixel tells the frame. */
inline juce::Colour frameColour (int frame)
{
    return juce::Colour::fromRGB ((juce::uint8) (frame * 3), (juce::uint8) (255 - frame * 3), 40);
}

/**
    Writes a strip of the given pixel width and height, cut into frames of frameHeight pixels
    from the top; each frame is drawn by the function (the graphics' origin at the frame's
    top left), or filled with frameColour() when none is given.
*/
inline juce::File writeFilmStrip (const juce::File& file, int width, int height, int frameHeight,
                                  std::function<void (juce::Graphics&, int frame)> drawFrame = {})
{
    auto image = imagecheck::makeClearImage (width, height);
    juce::Graphics g (image);

    for (int frame = 0; frame * frameHeight < height; ++frame)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (0, frame * frameHeight);
        g.reduceClipRegion (0, 0, width, frameHeight);

        if (drawFrame != nullptr)
        {
            drawFrame (g, frame);
        }
        else
        {
            g.setColour (frameColour (frame));
            g.fillRect (0, 0, width, frameHeight);
        }
    }

    writePng (file, image);
    return file;
}

/** Writes a picture of one plain colour. */
inline juce::File writeSolidPicture (const juce::File& file, juce::Colour colour, int width = 8,
                                     int height = 8)
{
    auto image = imagecheck::makeClearImage (width, height);
    image.clear (image.getBounds(), colour);
    writePng (file, image);
    return file;
}

/** A left-button mouse event on the component at a position, pressed at downPosition. */
inline juce::MouseEvent mouseEventOn (juce::Component& target, juce::Point<float> position,
                                      juce::Point<float> downPosition, int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now,
                             numberOfClicks, position != downPosition);
}

/** Presses a rotary knob at its middle, drags it up by the distance and lets go: a slider of the
    horizontal-vertical drag style moves up by distance / 250 of its range.
*/
inline void dragKnobUp (juce::Slider& knob, float distance)
{
    const auto middle = knob.getLocalBounds().toFloat().getCentre();
    const auto end = middle.translated (0.0f, -distance);
    knob.mouseDown (mouseEventOn (knob, middle, middle));
    knob.mouseDrag (mouseEventOn (knob, end, middle));
    knob.mouseUp (mouseEventOn (knob, end, middle));
}

/** A double click on a knob's middle, as the toolkit delivers it. */
inline void doubleClickKnob (juce::Slider& knob)
{
    const auto middle = knob.getLocalBounds().toFloat().getCentre();
    knob.mouseDown (mouseEventOn (knob, middle, middle, 2));
    knob.mouseUp (mouseEventOn (knob, middle, middle, 2));
    knob.mouseDoubleClick (mouseEventOn (knob, middle, middle, 2));
}
} // namespace skintest

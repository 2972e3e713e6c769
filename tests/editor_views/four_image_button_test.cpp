// The four-image switch: the picture it paints for each state with and without hover pictures,
// the click that writes its value, and the value changes from elsewhere (undo, a preset) that
// move it without a click.

#include "skinned_control_test_support.h"

#include <common/sv_test_support.h>

#include <editor/compressor_two_effect.h>
#include <editor_views/four_image_button.h>

#include <gtest/gtest.h>

namespace
{
// The four colours differ from one another by more than the tolerance of 4 the tests compare with,
// so a matching pixel names its face. The closest pair, on and on hovered, is still 96 apart in
// blue (0x20 against 0x80).
const juce::Colour onColour (0xffe07020), onHoverColour (0xfff0b080), offColour (0xff404040),
    offHoverColour (0xff808080);

/** The four faces as files in a folder of their own. */
struct ButtonFaces
{
    // The folder member is already constructed when this body runs, so the pictures are on disk
    // before a test can ask for a path.
    ButtonFaces()
    {
        skintest::writeSolidPicture (folder / "on.png", onColour);
        skintest::writeSolidPicture (folder / "on_hover.png", onHoverColour);
        skintest::writeSolidPicture (folder / "off.png", offColour);
        skintest::writeSolidPicture (folder / "off_hover.png", offHoverColour);
    }

    // The button takes path strings, so the file is turned into its full path here. The name is
    // not checked against the four written above.
    juce::String path (const char* name) const { return (folder / name).getFullPathName(); }

    skintest::PictureFolder folder;
};

/** The button's painting into an image of its size: all pixels, or none, in one colour. */
juce::Image paintFourImageButton (FourImageButton& button, bool hovered)
{
    // The image starts clear, so ink found in it later can only come from paintButton. That method
    // is called directly with the hover flag as an argument, which needs neither a mouse nor a
    // window; the last argument, the pressed state, stays false.
    auto image = imagecheck::makeClearImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    button.paintButton (g, hovered, false);
    return image;
}
} // namespace

TEST (FourImageButton, PaintsThePictureOfItsStateAndHoverStretchedOverItsBounds)
{
    ButtonFaces faces;

    struct Case
    {
        const char* what;
        bool withHoverPictures;
        bool on;
        bool hovered;
        juce::Colour expected;
    };

    // The last two rows are hovered without hover pictures and expect the plain face of the same
    // state, not an empty button.
    const Case cases[] = {
        {"off", true, false, false, offColour},
        {"off hovered", true, false, true, offHoverColour},
        {"on", true, true, false, onColour},
        {"on hovered", true, true, true, onHoverColour},
        {"off hovered, no hover pictures", false, false, true, offColour},
        {"on hovered, no hover pictures", false, true, true, onColour},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree state ("Test");
        EffectValue value ("presence", "Presence", state, nullptr, {}, false);
        // The value is set before the button exists, so the toggle state checked below must be
        // picked up during construction, with no click or later change to bring it over.
        value.getValueObject().setValue (c.on);
        // The rows without hover pictures cover two ways of lacking one: the on side gets an empty
        // path, the off side a path to a file that was never written.
        const auto missing = (faces.folder / "none.png").getFullPathName();
        FourImageButton button ("Presence", value, faces.path ("on.png"),
                                c.withHoverPictures ? faces.path ("on_hover.png") : juce::String(),
                                faces.path ("off.png"),
                                c.withHoverPictures ? faces.path ("off_hover.png") : missing, nullptr);
        button.setSize (30, 14); // the 8 x 8 pictures are stretched over it

        EXPECT_EQ (button.getToggleState(), c.on) << "starts in the value's state";
        const auto image = paintFourImageButton (button, c.hovered);
        const auto expected = c.expected;
        // Ink bounds alone would accept a picture with holes, so the pixels are counted too: all
        // 30 * 14 = 420 must have the expected colour. A picture kept square would cover at most
        // 14 * 14 = 196.
        EXPECT_EQ (imagecheck::getInkBounds (image), button.getLocalBounds());
        EXPECT_EQ (imagecheck::countPixels (image, [expected] (juce::Colour p)
                                            { return imagecheck::coloursAreClose (p, expected, 4); }),
                   30 * 14);
    }
}

TEST (FourImageButton, PicturesThatCannotBeLoadedDrawNothing)
{
    skintest::PictureFolder folder;
    // This file exists but cannot be decoded, which is a different failure from a path with no
    // file behind it.
    ASSERT_TRUE ((folder / "broken.png").replaceWithText ("not a picture"));
    juce::ValueTree state ("Test");
    EffectValue value ("presence", "Presence", state, nullptr, {}, false);
    const auto broken = (folder / "broken.png").getFullPathName();
    const auto missing = (folder / "missing.png").getFullPathName();
    // In the order on, on hovered, off, off hovered, each state has one undecodable and one absent
    // picture, so the loop below meets both failures as a plain and as a hover face.
    FourImageButton button ("Presence", value, broken, missing, missing, broken, nullptr);
    button.setSize (30, 14);

    for (const auto on : {false, true})
        for (const auto hovered : {false, true})
        {
            // The state is set without a notification because only the painting is under test
            // here, not the click.
            button.setToggleState (on, juce::dontSendNotification);
            EXPECT_EQ (imagecheck::getInkBounds (paintFourImageButton (button, hovered)),
                       juce::Rectangle<int>())
                << on << hovered;
        }
}

TEST (FourImageButton, AClickWritesTheInverseOfTheStoredValue)
{
    ButtonFaces faces;
    juce::UndoManager undo;
    juce::ValueTree state ("Test");
    EffectValue value ("presence", "Presence", state, &undo, {}, false);
    FourImageButton button ("Presence", value, faces.path ("on.png"), faces.path ("on_hover.png"),
                            faces.path ("off.png"), faces.path ("off_hover.png"), &undo);
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getToggleState());

    // triggerClick only posts a message, so nothing has changed when it returns. Messages must be
    // pumped before the value or the button is checked.
    button.triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return (bool)value.getValueObject().getValue(); }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_DOUBLE_EQ (value.getNormalisedValue(), 1.0);

    // Button and value apart (the button shows off, the value is on): the toolkit turns the
    // button on, but the click follows the value, so both end up off.
    button.setToggleState (false, juce::dontSendNotification);
    button.triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !(bool)value.getValueObject().getValue(); }));
    // The wait above ends as soon as the value is off, while the button may still show the state
    // the toolkit gave it. The remaining messages are delivered so that the button is compared
    // after it has caught up.
    svtest::deliverPendingMessages();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1) << "the second click is a step of its own";
}

TEST (FourImageButton, UndoAndAPresetLoadMoveItWithoutAClick)
{
    ButtonFaces faces;
    skintest::PictureFolder presets;
    juce::UndoManager undo;
    // The compressor is declared after the undo manager it points to and before the button bound
    // to its presence value, so destruction in reverse order removes the button first.
    CompressorTwoEffect compressor (juce::ValueTree ("COMPRESSOR_TWO"), &undo);
    FourImageButton button ("Presence", compressor.presence, faces.path ("on.png"),
                            faces.path ("on_hover.png"), faces.path ("off.png"), faces.path ("off_hover.png"),
                            &undo);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    button.triggerClick();
    // Waiting for the callback count, not just the value, makes sure that the one real click has
    // been counted before the changes from elsewhere begin.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return clicks == 1; }));
    ASSERT_TRUE (button.getToggleState());
    ASSERT_TRUE ((bool)compressor.presence.getValueObject().getValue());

    // Undo of the click.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !button.getToggleState(); }));
    EXPECT_FALSE ((bool)compressor.presence.getValueObject().getValue());

    // A preset with presence on, saved from another compressor.
    CompressorTwoEffect other (juce::ValueTree ("COMPRESSOR_TWO"), nullptr);
    // This compressor has no undo manager, so its change adds nothing to the history, and the last
    // undo below meets the preset load as the newest step.
    other.presence.getValueObject().setValue (true);
    const auto file = presets / "Present.preset";
    ASSERT_EQ (other.savePreset (file.getFullPathName()), "");
    ASSERT_EQ (compressor.loadPreset (file.getFullPathName()), "");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return button.getToggleState(); }));

    // Undo of the preset load: back off.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !button.getToggleState(); }));

    // A click callback still waiting in the queue would be missed by the count. The button has
    // changed four times by now (click, undo, preset, undo), and only the first may have raised
    // it.
    svtest::deliverPendingMessages();
    EXPECT_EQ (clicks, 1) << "only the real click notified";
}

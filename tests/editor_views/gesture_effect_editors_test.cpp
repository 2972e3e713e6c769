// The compressor's, stop-and-reverse's and tape stop's editors: their controls and layout over
// the shipped pictures, what they draw without them, the tape stop's turning indicator, and one
// undo step per control gesture.

#include "skinned_control_test_support.h"

#include <common/sv_scoped_environment.h>
#include <common/sv_test_support.h>

#include <editor/effect_factory.h>
#include <editor_views/compressor_two_editor.h>
#include <editor_views/effect_editor_factory.h>
#include <editor_views/stop_reverse_editor.h>
#include <editor_views/vinyl_stop_editor.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace gestureeditortest
{
/** Copies the shipped pictures of the three editors into this run's asset folder. */
void installGestureEditorPictures()
{
    // The folder comes from the same environment variable that the test without pictures points at
    // an empty folder, so this copying decides whether the editors have pictures to draw.
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));

    for (const char* folder : {"compressor_two", "stop_reverse", "vinyl_stop"})
    {
        const auto target = assets.getChildFile ("editor_effects").getChildFile (folder);
        // A failed ASSERT returns from this helper alone, which is also why the helper has to
        // return void. The calling test goes on, but it's already marked as failed.
        ASSERT_TRUE (target.createDirectory());

        for (const auto& file : svtest::getRepositoryAssetsFolder()
                                    .getChildFile ("editor_effects")
                                    .getChildFile (folder)
                                    .findChildFiles (juce::File::findFiles, false, "*.png"))
            ASSERT_TRUE (file.copyFileTo (target.getChildFile (file.getFileName())));
    }
}

juce::Image snapshotOf (juce::Component& component)
{
    // Scale 1 gives one image pixel per component unit, so positions found in the image can be
    // compared directly with component coordinates.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The centre of the pixels close to a colour, or (-1, -1) when there are none. */
juce::Point<float> centreOfColour (const juce::Image& image, juce::Colour colour)
{
    // Adds up the positions of the matching pixels and divides by their count. The tolerance of 40
    // lets softened edge pixels count too, so a mark that has been turned still gives a steady
    // centre.
    double sx = 0.0, sy = 0.0;
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (imagecheck::coloursAreClose (image.getPixelAt (x, y), colour, 40))
            {
                // A pixel's centre lies half a unit inside it. Columns 18 to 21 therefore average
                // to 20, the true middle of a mark 4 wide that starts at 18.
                sx += x + 0.5;
                sy += y + 0.5;
                ++count;
            }

    // A real centre is at least 0.5 on both axes, so -1 can't be mistaken for one. It also keeps
    // the division away from a count of 0.
    return count == 0 ? juce::Point<float> (-1.0f, -1.0f) : juce::Point<float> ((float)(sx / count), (float)(sy / count));
}
} // namespace gestureeditortest

using namespace gestureeditortest;

//==============================================================================
TEST (GestureEffectEditors, ControlsSitWhereThePanelsDrawThem)
{
    installGestureEditorPictures();
    // The effects take a pointer to this manager, so it's declared before them and destroyed after
    // them.
    juce::UndoManager undo;

    CompressorTwoEffect compressor (juce::ValueTree ("COMPRESSOR_TWO"), &undo);
    auto compressorEditor = EffectEditorFactory::createEditor (compressor);
    // The cast proves which editor class the factory chose for this effect. It's followed by an
    // ASSERT because a null panel would be dereferenced in the next lines.
    auto* panel = dynamic_cast<CompressorTwoEffect::Editor*> (compressorEditor.get());
    ASSERT_NE (panel, nullptr);
    // The bounds expected below hold for this size; setting it runs the panel's layout.
    panel->setSize (319, 215);

    EXPECT_EQ (panel->getPreferredWidth(), 319);
    EXPECT_TRUE (panel->hasBackground());
    // Fatal on a mismatch, since the loop below fetches children by index and JUCE returns null
    // for an index out of range.
    ASSERT_EQ (panel->getNumChildComponents(), 3);

    // Speed, amount, then the switch, in the order they were added.
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } controls[] = {{"speed", {28, 38, 94, 100}}, {"amount", {167, 36, 140, 144}}, {"Presence", {12, 174, 37, 35}}};

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (controls[i].name);
        auto* child = panel->getChildComponent (i);
        EXPECT_EQ (child->getName(), controls[i].name);
        EXPECT_EQ (child->getBounds(), controls[i].bounds);
        EXPECT_TRUE (child->isVisible());
    }

    // Addresses are compared, not values: each control has to be bound to this effect's own value
    // object. Two knobs bound the wrong way round would pass a comparison of equal values.
    EXPECT_EQ (panel->getAmountKnob().getEffectValue(), &compressor.compressionAmount);
    EXPECT_EQ (panel->getSpeedKnob().getEffectValue(), &compressor.speed);
    EXPECT_EQ (&panel->getPresenceButton().getEffectValue(), &compressor.presence);
    // A frame is twice as high as the knob's bounds: 288 for 144 and, for the speed knob, 200 for
    // 100.
    EXPECT_EQ (panel->getAmountKnob().getFrameHeight(), 288);
    EXPECT_EQ (panel->getSpeedKnob().getFrameHeight(), 200);
    EXPECT_GT (panel->getAmountKnob().getNumFrames(), 10);
    EXPECT_GT (panel->getSpeedKnob().getNumFrames(), 10);

    StopAndReverseEffect stopReverse (juce::ValueTree ("STOPREVERSE"), &undo);
    auto stopReverseEditor = EffectEditorFactory::createEditor (stopReverse);
    auto* plain = dynamic_cast<StopAndReverseEffect::Editor*> (stopReverseEditor.get());
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getPreferredWidth(), 180);
    EXPECT_TRUE (plain->hasBackground());
    // No children at all: this panel is just its background and has nothing to operate.
    EXPECT_EQ (plain->getNumChildComponents(), 0);

    VinylStopEffect tapeStop (juce::ValueTree ("TAPESTOP"), &undo);
    auto tapeStopEditor = EffectEditorFactory::createEditor (tapeStop);
    auto* vinyl = dynamic_cast<VinylStopEditor*> (tapeStopEditor.get());
    ASSERT_NE (vinyl, nullptr);
    vinyl->setSize (288, 215);
    EXPECT_EQ (vinyl->getPreferredWidth(), 288);
    EXPECT_TRUE (vinyl->hasBackground());
    ASSERT_EQ (vinyl->getNumChildComponents(), 1);
    EXPECT_EQ (vinyl->getChildComponent (0), &vinyl->getBrakeTimeKnob());
    // The knob is centred across the panel: 100 on the left, 88 for the knob and 100 on the right
    // make 288.
    EXPECT_EQ (vinyl->getBrakeTimeKnob().getBounds(), juce::Rectangle<int> (100, 65, 88, 88));
    EXPECT_EQ (&vinyl->getBrakeTimeKnob().getEffectValue(), &tapeStop.brakeTime);
    EXPECT_NE (vinyl->getBrakeTimeKnob().getKnobLook().getIndicator(), nullptr);

    auto& knob = vinyl->getBrakeTimeKnob();
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getRange(), juce::Range<double> (0.0, 1.0));
    // 1.2 pi is 216 degrees and 2.8 pi is 504, a sweep of 288 degrees whose middle is 360,
    // straight up. The indicator test below relies on the same angles.
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (knob.getRotaryParameters().endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
}

TEST (GestureEffectEditors, WithoutPicturesTheCompressorIsGreyAndTheOthersDrawNothing)
{
    // Declared before the variable that names it: destruction runs in reverse, so the variable's
    // guard goes first and the folder after it.
    svtest::TempFolder emptyAssets;
    const svtest::ScopedEnvironmentVariable assets ("SONIVAULT_ASSETS_DIR", emptyAssets.get().getFullPathName());

    const struct
    {
        const char* type;
        int width;
        bool grey;
    } cases[] = {{"COMPRESSOR_TWO", 319, true}, {"STOPREVERSE", 180, false}, {"TAPESTOP", 288, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto effect = createEffect (juce::ValueTree (c.type), nullptr, {}, {});
        ASSERT_NE (effect, nullptr);
        auto editor = EffectEditorFactory::createEditor (*effect);
        editor->setSize (c.width, 215);

        const auto shot = snapshotOf (*editor);
        // Both counts are compared with the full area, so a single stray pixel fails the case. The
        // compressor has to give 319 x 215 = 68585 grey pixels and no clear one, the
        // stop-and-reverse 38700 clear pixels and no grey one.
        const auto total = shot.getWidth() * shot.getHeight();
        const auto grey = imagecheck::countPixels (shot, [] (juce::Colour p)
                                                   { return imagecheck::coloursAreClose (p, juce::Colour (0xff555555), 1); });
        const auto clear = imagecheck::countPixels (shot, [] (juce::Colour p) { return p.getAlpha() == 0; });
        EXPECT_EQ (grey, c.grey ? total : 0);
        EXPECT_EQ (clear, c.grey ? 0 : total);
    }
}

TEST (SkinnedSimpleSlider, IndicatorTurnsFromTheStartOfTheRangeToItsEnd)
{
    // An indicator with a red mark at its top: at position 0 the mark turns 216 degrees clockwise
    // (down and left), at 0.5 a whole turn (back to the top), at 1 144 degrees (down and right).
    auto picture = imagecheck::makeClearImage (40, 40);
    // The mark is 4 by 6 with its centre at (20, 3), so it sits on the vertical axis of the 40 by
    // 40 picture, 17 units above its middle. Its direction from the middle is thus the angle of
    // the turn.
    picture.clear ({18, 0, 4, 6}, juce::Colours::red);
    auto indicator = std::make_unique<juce::DrawableImage>();
    indicator->setImage (picture);

    VinylStopEffect tapeStop (juce::ValueTree ("TAPESTOP"), nullptr);
    SkinnedSimpleSlider knob (tapeStop.brakeTime, std::move (indicator), nullptr);
    knob.setSize (88, 88);

    // The angle is 216 + position * 288 degrees. Position 0.5 gives 360, and position 1 gives 504,
    // which is 144 after a full turn.
    const struct
    {
        double position;
        float degrees;
    } cases[] = {{0.0, 216.0f}, {0.5, 360.0f}, {1.0, 144.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        // The synchronous notification reaches the listeners before setValue() returns, so the
        // effect's value can be checked straight away without pumping messages.
        knob.setValue (c.position, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (tapeStop.brakeTime.getNormalisedValue(), c.position);

        const auto mark = centreOfColour (snapshotOf (knob), juce::Colours::red);
        // A negative x is the helper's answer for "no red found". Stopping here keeps the angle
        // from being computed from that placeholder.
        ASSERT_GE (mark.x, 0.0f);
        const auto fromCentre = mark - juce::Point<float> (44.0f, 44.0f);
        // Turning must not change the distance. The picture is scaled by 88 / 40 = 2.2, which puts
        // the mark's centre 3 * 2.2 = 6.6 below the edge and so 37.4 from the middle.
        EXPECT_NEAR (fromCentre.getDistanceFromOrigin(), 44.0f - 3.0f * 88.0f / 40.0f, 3.0f);

        // With x first and y negated, atan2 measures clockwise from straight up, as the knob's
        // angles do. A mark at about (-22, 30), down and left, gives -144 degrees, the same
        // direction as 216.
        const auto degrees = juce::radiansToDegrees (std::atan2 (fromCentre.x, -fromCentre.y));
        EXPECT_NEAR (std::fmod (degrees + 360.0f, 360.0f), std::fmod (c.degrees, 360.0f), 3.0f);
    }

    // Nothing else is drawn: no knob face, no arc.
    const auto shot = snapshotOf (knob);
    // Pure red has no green or blue, so the mark and its blended edges don't count, while a grey,
    // white or other coloured face or arc would. The picture examined is the one at position 1,
    // the last case.
    const auto other = imagecheck::countPixels (shot, [] (juce::Colour p)
                                                { return p.getAlpha() > 0 && (p.getGreen() > 30 || p.getBlue() > 30); });
    EXPECT_EQ (other, 0);
}

TEST (GestureEffectEditors, EachControlGestureIsOneUndoStep)
{
    installGestureEditorPictures();

    // A case pairs a gesture on the editor with a reader of the value it should change, so the one
    // loop below can check before, after and undone for different controls.
    struct Case
    {
        const char* what;
        const char* type;
        const char* stepName;
        std::function<void (EditorEffectComponent&)> gesture;
        std::function<double (EditorEffect&)> read;
    };

    // Shared by the two brake time cases. A cast to a reference throws on the wrong type, so a
    // mismatched effect fails the test instead of reading garbage.
    const auto brake = [] (EditorEffect& e) { return dynamic_cast<VinylStopEffect&> (e).brakeTime.getNormalisedValue(); };

    const Case cases[] = {
        {"amount knob drag", "COMPRESSOR_TWO", "turn knob",
         [] (EditorEffectComponent& ed) { skintest::dragKnobUp (dynamic_cast<CompressorTwoEffect::Editor&> (ed).getAmountKnob(), 50.0f); },
         [] (EditorEffect& e) { return dynamic_cast<CompressorTwoEffect&> (e).compressionAmount.getNormalisedValue(); }},
        {"speed knob drag", "COMPRESSOR_TWO", "turn knob",
         [] (EditorEffectComponent& ed) { skintest::dragKnobUp (dynamic_cast<CompressorTwoEffect::Editor&> (ed).getSpeedKnob(), 50.0f); },
         [] (EditorEffect& e) { return dynamic_cast<CompressorTwoEffect&> (e).speed.getNormalisedValue(); }},
        {"presence click", "COMPRESSOR_TWO", "switch button",
         [] (EditorEffectComponent& ed)
         {
             auto& button = dynamic_cast<CompressorTwoEffect::Editor&> (ed).getPresenceButton();
             // triggerClick() posts the click instead of performing it, so messages have to be
             // pumped until the button turns on; reading the value at once would still show the
             // old one.
             button.triggerClick();
             ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return button.getToggleState(); }));
         },
         [] (EditorEffect& e) { return dynamic_cast<CompressorTwoEffect&> (e).presence.getNormalisedValue(); }},
        {"brake time knob drag", "TAPESTOP", "turn knob",
         [] (EditorEffectComponent& ed) { skintest::dragKnobUp (dynamic_cast<VinylStopEditor&> (ed).getBrakeTimeKnob(), 50.0f); },
         brake},
        {"brake time knob wheel", "TAPESTOP", "turn knob",
         [] (EditorEffectComponent& ed)
         {
             auto& knob = dynamic_cast<VinylStopEditor&> (ed).getBrakeTimeKnob();
             juce::MouseWheelDetails wheel{0.0f, 0.5f, false, false, false};
             // The middle of the knob, whose bounds are 88 by 88.
             const juce::Point<float> middle (44.0f, 44.0f);
             const auto now = juce::Time::getCurrentTime();
             // No button held: a slider ignores the wheel while one is.
             const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), middle, {},
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation,
                                           juce::MouseInputSource::defaultRotation,
                                           juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                           &knob, &knob, now, middle, now, 0, false);
             knob.mouseWheelMove (event, wheel);
         },
         brake},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh history for each case, declared before the effect and the editor so that it
        // outlives both.
        juce::UndoManager undo;
        auto effect = createEffect (juce::ValueTree (c.type), &undo, {}, {});
        undo.beginNewTransaction ("add effect");
        // A transaction without an action leaves nothing to undo, so this property gives "add
        // effect" some content. The gesture must then open a step of its own and not join this
        // one.
        effect->getState().setProperty ("marker", 1, &undo);
        auto editor = EffectEditorFactory::createEditor (*effect);
        editor->setSize (editor->getPreferredWidth(), 215);
        // setSize() lays out just when the size changes; the direct call makes sure of it when the
        // editor already had this size.
        editor->resized();

        const auto before = c.read (*effect);
        c.gesture (*editor);
        EXPECT_NE (c.read (*effect), before);
        EXPECT_EQ (undo.getUndoDescription(), c.stepName);

        // One undo has to restore the old value and uncover "add effect". A drag split into
        // several steps would leave a value in between or another "turn knob" on top.
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (c.read (*effect), before);
        EXPECT_EQ (undo.getUndoDescription(), "add effect");
    }

    // The brake time has no default, so a double click leaves it and adds no step.
    juce::UndoManager undo;
    VinylStopEffect tapeStop (juce::ValueTree ("TAPESTOP"), &undo);
    tapeStop.brakeTime.setNormalisedValue (0.4);
    // Setting 0.4 went through the undo manager, so the history is emptied here. A step found
    // afterwards can then come from nothing but the double click.
    undo.clearUndoHistory();
    VinylStopEditor editor (tapeStop);
    editor.setSize (288, 215);
    skintest::doubleClickKnob (editor.getBrakeTimeKnob());
    EXPECT_DOUBLE_EQ (tapeStop.brakeTime.getNormalisedValue(), 0.4);
    EXPECT_FALSE (undo.canUndo());
}

// The delay and filter editors: their layouts, the image knob and its modulation arc, the time
// display, the switches, one undo step per gesture, and pictures of both editors in their
// frames, written to the test output folder for a person to look at.

#include "effects_dock_test_support.h"
#include "skinned_control_test_support.h"

#include "effect_editors_test_support.h"

#include <common/sv_test_picture.h>

#include <editor/delay_effect.h>
#include <editor/editor_effect_region.h>
#include <editor/filter_effect.h>
#include <editor_views/delay_effect_editor.h>
#include <editor_views/effect_editor_container.h>
#include <editor_views/effect_editor_factory.h>
#include <editor_views/effects_dock.h>
#include <editor_views/filter_effect_editor.h>

#include <ui/image_checks.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Rect = juce::Rectangle<int>;

using namespace effecteditortest;
using EditorFixture = EffectEditorFixture;

// Paints the component once, writes that image to the output folder and returns the same image, so
// pixel checks on the result look at exactly what a person sees in the file.
juce::Image writeEditorPicture (juce::Component& component, const juce::String& name)
{
    const auto shot = paintOf (component);
    svtest::writeTestPicture (shot, name);
    return shot;
}

} // namespace

//==============================================================================
TEST_F (EditorFixture, DelayEditorLaysItsControlsOutByTheTable)
{
    auto& delay = add<DelayEffect> ("DELAY");
    auto component = EffectEditorFactory::createEditor (delay);
    auto* editor = dynamic_cast<DelayEffect::Editor*> (component.get());
    // Everything below dereferences the pointer, so a factory that hands back another kind of
    // editor has to end the test here.
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getPreferredWidth(), 409);
    EXPECT_EQ (EffectEditorFactory::getEditorWidth (delay), 409);
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 409, 350));

    // The table holds references to the live controls and their places in the editor's own
    // coordinates. Some boxes overlap: the time knob ends at y 38 + 153 = 191 while its text
    // starts at 187, and the switches reach x 98 while the knob starts at 85. That is why the
    // child order is checked as well.
    const struct
    {
        const char* name;
        juce::Component& control;
        Rect bounds;
    } cases[] = {
        {"time", editor->getTimeKnob(), {85, 38, 153, 153}},
        {"feedback", editor->getFeedbackKnob(), {246, 32, 54, 54}},
        {"mix", editor->getMixKnob(), {336, 32, 54, 54}},
        {"high-pass", editor->getHighPassKnob(), {246, 134, 54, 54}},
        {"low-pass", editor->getLowPassKnob(), {336, 134, 54, 54}},
        {"sync", editor->getSyncSelector(), {18, 72, 80, 47}},
        {"mode", editor->getModeSelector(), {18, 145, 80, 47}},
        {"time text", editor->getTimeDisplay(), {85, 187, 153, 20}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.control.getBounds(), c.bounds);
        EXPECT_TRUE (c.control.isVisible());
        EXPECT_EQ (c.control.getParentComponent(), editor);
    }

    // Added in this order, so the switches and the big knob lie under the small knobs.
    const juce::Component* order[] = {&editor->getSyncSelector(), &editor->getTimeKnob(), &editor->getTimeDisplay(),
                                      &editor->getFeedbackKnob(), &editor->getMixKnob(), &editor->getModeSelector(),
                                      &editor->getHighPassKnob(), &editor->getLowPassKnob()};

    // Child 0 is the rearmost in JUCE and later children are painted over it. The time text comes
    // after the time knob, so the four rows they share show the text.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (editor->getChildComponent (i), order[i]) << i;

    // Each knob edits its value.
    const std::pair<DelayEffect::Editor::DelaySlider*, EffectValue*> bound[] = {
        {&editor->getTimeKnob(), &delay.time},
        {&editor->getFeedbackKnob(), &delay.feedback},
        {&editor->getMixKnob(), &delay.mix},
        {&editor->getHighPassKnob(), &delay.cutoffHighPass},
        {&editor->getLowPassKnob(), &delay.cutoffLowPass}};

    for (auto [knob, value] : bound)
    {
        SCOPED_TRACE (value->getId());
        EXPECT_EQ (knob->getEffectValue(), value);
        // The right side is true for the time knob alone, so this also checks that the other four
        // knobs use the small look.
        EXPECT_EQ (knob->getKnobLook().isBig, knob == &editor->getTimeKnob());
        EXPECT_EQ (knob->getKnobLook().arcColour, juce::Colour (0xfff2ca74));
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        // The value is read straight after the knob is set, with no message loop run in between,
        // so the knob has to pass its position on synchronously.
        knob->setValue (0.3);
        EXPECT_DOUBLE_EQ (value->getNormalisedValue(), 0.3);
    }
}

// Drives both switches through their sliders and reads the result from the effect's values, then
// uses the sync switch and the time knob together to check the text under the big knob.
TEST_F (EditorFixture, SwitchesTakeOnlyTheirEndsAndTheTimeTextFollowsSyncAndTime)
{
    auto& delay = add<DelayEffect> ("DELAY");
    DelayEffect::Editor editor (delay);

    // The bottom label belongs to option 0 and the top label to option 1, the same order in which
    // the value lists its choices.
    const struct
    {
        VerticalSelectionSlider& selector;
        EffectSelectionValue& value;
        const char* bottom;
        const char* top;
    } switches[] = {
        {editor.getSyncSelector(), delay.delaySync, "Free", "Sync"},
        {editor.getModeSelector(), delay.delayMode, "Stereo", "Ping"},
    };

    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.top);
        EXPECT_EQ (s.selector.getInterval(), 1.0);
        EXPECT_EQ (s.selector.getAccentColour(), juce::Colour (0xfff59f76));
        EXPECT_EQ (s.value.getChoices(), juce::StringArray (s.bottom, s.top));

        // The last option's label is at the top.
        EXPECT_LT (VerticalSelectionSlider::getLabelBox (80, 47, 2, 1).getY(),
                   VerticalSelectionSlider::getLabelBox (80, 47, 2, 0).getY());

        // With an interval of 1.0 the slider goes to the nearer end: 0.3 becomes 0.0 and 0.7
        // becomes 1.0. The results are whole numbers, so they can be compared exactly and cast to
        // an option index.
        for (auto [asked, taken] : {std::pair{0.3, 0.0}, std::pair{0.7, 1.0}, std::pair{1.0, 1.0}})
        {
            s.selector.setValue (asked);
            EXPECT_EQ (s.selector.getValue(), taken);
            EXPECT_EQ (s.selector.getSelectedOption(), (int) taken);
            EXPECT_EQ (s.value.getIndex(), (int) taken);
        }
    }

    // Neighbouring rows mostly change one input. From the first to the second only sync changes,
    // so the switch alone has to refresh the text; from the second to the third only the time
    // does. The free time is not linear in the knob: 0.25 gives 13.9 ms, but 0.5 gives 71.9 ms.
    const struct
    {
        double sync, time;
        const char* text;
    } texts[] = {
        {1.0, 0.25, "1/16"}, {0.0, 0.25, "13.9ms"}, {0.0, 0.5, "71.9ms"}, {1.0, 1.0, "1/1"}, {1.0, 0.0, "1/64"},
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        editor.getSyncSelector().setValue (t.sync);
        editor.getTimeKnob().setValue (t.time);
        EXPECT_EQ (editor.getTimeDisplay().getText(), t.text);
    }
}

// Checks that an arc shows the knob's own value plus its shift, that knobs without a shift get no
// arc, and that the return value of setModulatedValue tells whether anything changed.
TEST_F (EditorFixture, ModulationArcsShowOnTheModulatedKnobsAndRepaintOnlyOnChange)
{
    auto& delay = add<DelayEffect> ("DELAY");
    delay.time.setNormalisedValue (0.2);
    delay.feedback.setNormalisedValue (0.4);
    delay.mix.setNormalisedValue (0.9);
    DelayEffect::Editor editor (delay);
    // The shifts go to the parameters by position: time 0.2 + 0.3 = 0.5, feedback 0.4 - 0.1 = 0.3,
    // and mix 0.9 + 0.5 = 1.4, which is held at 1.0.
    auto region = shiftingRegion (delay, {0.3, -0.1, 0.5});

    editor.showModulatedValue (4.0, 1.0, region->getModulationList());

    const struct
    {
        DelayEffect::Editor::DelaySlider& knob;
        float expected;
    } shown[] = {
        {editor.getTimeKnob(), 0.5f}, {editor.getFeedbackKnob(), 0.3f}, {editor.getMixKnob(), 1.0f} // limited
    };

    for (const auto& s : shown)
    {
        EXPECT_TRUE (s.knob.getKnobLook().hasSecondPosition);
        EXPECT_NEAR (s.knob.getKnobLook().secondPosition, s.expected, 1.0e-6f);
    }

    // The region carries three shifts, so the last two knobs have no entry and must stay without
    // an arc.
    EXPECT_FALSE (editor.getHighPassKnob().getKnobLook().hasSecondPosition);
    EXPECT_FALSE (editor.getLowPassKnob().getKnobLook().hasSecondPosition);

    // The same value again does not repaint; a new one does, and so does the first after a clear.
    auto& knob = editor.getTimeKnob();
    // The stored position is handed back instead of 0.5f, because the sum behind it may differ
    // from 0.5f in its last bits and would then count as a new value.
    EXPECT_FALSE (knob.setModulatedValue (knob.getKnobLook().secondPosition));
    EXPECT_TRUE (knob.setModulatedValue (0.6f));
    EXPECT_FALSE (knob.setModulatedValue (0.6f));

    editor.clearModulatedValue();

    for (const auto& s : shown)
        EXPECT_FALSE (s.knob.getKnobLook().hasSecondPosition);

    // This is the value shown before the clear. If the clear kept it as the last one shown, the
    // call would report no change and the arc would stay hidden. It also leaves an arc on screen
    // for the next step to remove.
    EXPECT_TRUE (knob.setModulatedValue (0.6f));

    // A list without entries shows nothing, and hides an arc that was shown.
    EditorEffectRegion bare (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr), nullptr, nullptr);
    editor.showModulatedValue (4.0, 1.0, bare.getModulationList());
    EXPECT_FALSE (knob.getKnobLook().hasSecondPosition);
}

// Runs the big and the small knob through the same steps: geometry, no arc at first, an arc after
// a modulated value, none after a clear, and a drag.
TEST_F (EditorFixture, TheImageKnobDrawsItsArcAndKeepsWorkingWithoutPictures)
{
    auto& delay = add<DelayEffect> ("DELAY");
    // The value rests at the start of its range, so an arc to 0.5 covers the first half of the
    // sweep, and any drag upwards shows as a value above 0.
    delay.time.setNormalisedValue (0.0);
    const juce::Colour arc (0xff00ff00);

    for (bool big : {true, false})
    {
        SCOPED_TRACE (big);
        // No pictures exist under this path, so both image pointers stay null and the drawing code
        // has to cope with that.
        ImageKnob knob (&delay.time, big, arc, "editor_effects/no_such_folder", nullptr);
        const auto size = big ? 153 : 54;
        knob.setSize (size, size);
        EXPECT_EQ (knob.getKnobLook().knobImage, nullptr);
        EXPECT_EQ (knob.getKnobLook().indicatorImage, nullptr);

        // The insets are fixed for each size: the big knob's arc area is 153 - 2 x 19 = 115 wide,
        // the small one's 54 - 2 x 5 = 44.
        const auto arcArea = ImageKnob::RotatedDrawableLaf::getArcArea (knob.getLocalBounds(), big);
        EXPECT_EQ (arcArea, knob.getLocalBounds().reduced (big ? 19 : 5));
        EXPECT_EQ (ImageKnob::RotatedDrawableLaf::getIndicatorArea (knob.getLocalBounds(), big),
                   knob.getLocalBounds().reduced (big ? 30 : 12));
        // An inset of 19 on each side of 20 would leave -18. The size stops at 0 while the corner
        // still moves in to 19, 19.
        EXPECT_EQ (ImageKnob::RotatedDrawableLaf::getArcArea ({0, 0, 20, 20}, true), Rect (19, 19, 0, 0));

        // The counts below mean something only if the knob itself has no pixel of the arc's
        // colour, which this establishes first.
        EXPECT_EQ (countColour (paintOf (knob), knob.getLocalBounds(), arc), 0);

        // At 0.5 the arc runs from the start (lower left) over the top to the middle: it marks
        // the top of its ellipse and leaves the right side alone.
        knob.setModulatedValue (0.5f);
        const auto picture = paintOf (knob);
        // Both boxes straddle the edge of the arc area. For the big knob that area is 19, 19, 115,
        // 115, so the top box is 72, 16, 8, 6 and the right box 131, 72, 6, 8.
        const auto top = Rect (arcArea.getCentreX() - 4, arcArea.getY() - 3, 8, 6);
        const auto right = Rect (arcArea.getRight() - 3, arcArea.getCentreY() - 4, 6, 8);
        EXPECT_GT (countColour (picture, top, arc), 0);
        EXPECT_EQ (countColour (picture, right, arc), 0);

        knob.clearModulatedValue();
        EXPECT_EQ (countColour (paintOf (knob), knob.getLocalBounds(), arc), 0);

        // Without pictures the knob still turns.
        skintest::dragKnobUp (knob, 50.0f);
        EXPECT_GT (delay.time.getNormalisedValue(), 0.0);
        // Both passes share this value, so it goes back to 0; otherwise the small knob would start
        // where the big one's drag ended and the check above could pass without a drag.
        delay.time.setNormalisedValue (0.0);
    }
}

//==============================================================================
TEST_F (EditorFixture, FilterEditorLaysItsControlsOutForEachSize)
{
    auto& filter = add<FilterEffect> ("FILTER_SIMPLE");
    auto component = EffectEditorFactory::createEditor (filter);
    auto* editor = dynamic_cast<FilterEffect::Editor*> (component.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getPreferredWidth(), 388);
    EXPECT_EQ (EffectEditorFactory::getEditorWidth (filter), 388);

    // The numbers follow from the size. Mode is h - 132 high; cutoff is w - 80 wide, held at 227
    // in the first row, and h - 10 high; the small knobs start at x = w - 73, with y = h - 80 for
    // resonance and h - 185 for drive. In the last row widths and heights stop at 0, but positions
    // go negative: drive gets 100 - 185 = -85.
    const struct
    {
        int w, h;
        Rect mode, cutoff, resonance, drive;
    } cases[] = {
        {388, 350, {17, 76, 63, 218}, {80, 5, 227, 340}, {315, 270, 49, 71}, {315, 165, 49, 71}},
        {250, 200, {17, 76, 63, 68}, {80, 5, 170, 190}, {177, 120, 49, 71}, {177, 15, 49, 71}},
        {80, 185, {17, 76, 63, 53}, {80, 5, 0, 175}, {7, 105, 49, 71}, {7, 0, 49, 71}},
        {60, 100, {17, 76, 63, 0}, {80, 5, 0, 90}, {-13, 20, 49, 71}, {-13, -85, 49, 71}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // One editor is resized through all the rows, so a layout that depended on the previous
        // size would show up here. JUCE calls resized() within setSize, so the bounds can be read
        // at once.
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getModeSelector().getBounds(), c.mode);
        EXPECT_EQ (editor->getCutoffKnob().getBounds(), c.cutoff);
        EXPECT_EQ (editor->getResonanceKnob().getBounds(), c.resonance);
        EXPECT_EQ (editor->getDriveKnob().getBounds(), c.drive);
    }

    // Inside the cutoff knob's margins, and the small knobs' 44-point sliders above their labels.
    editor->setSize (388, 350);
    // The slider sits in a cutoff knob of 227 x 340, which leaves 41 on the left and right, 26
    // above and 31 below.
    EXPECT_EQ (editor->getCutoffKnob().getSlider().getBounds(), Rect (41, 26, 145, 283));
    EXPECT_EQ (editor->getDriveKnob().getSlider().getBounds(), Rect (3, 0, 44, 44));
    EXPECT_EQ (editor->getModeSelector().getSelectedOption(), 0);
    EXPECT_EQ (filter.mode.getChoices(), juce::StringArray ("LPF", "BPF", "HPF"));
    // Three options over the range 0 to 1 lie 1 / (3 - 1) = 0.5 apart; the two-way switches of the
    // delay editor use 1.0 by the same rule.
    EXPECT_DOUBLE_EQ (editor->getModeSelector().getInterval(), 0.5);

    const std::pair<juce::Slider*, EffectValue*> bound[] = {
        {&editor->getCutoffKnob().getSlider(), &filter.cutoff},
        {&editor->getDriveKnob().getSlider(), &filter.drive},
        {&editor->getResonanceKnob().getSlider(), &filter.resonance}};

    for (auto [slider, value] : bound)
    {
        SCOPED_TRACE (value->getId());
        // 0.42 lies on the 0.01 grid, so snapping keeps it apart from rounding, which the
        // tolerance below allows for.
        EXPECT_DOUBLE_EQ (slider->getInterval(), 0.01);
        slider->setValue (0.42);
        EXPECT_NEAR (value->getNormalisedValue(), 0.42, 1.0e-9);
    }
}

// The film strip knob keeps its arc as a flag and a position on its inner slider, so those are
// read here in place of the image knob's look.
TEST_F (EditorFixture, TheCutoffArcFollowsTheModulationAndRepaintsOnlyOnChange)
{
    auto& filter = add<FilterEffect> ("FILTER_SIMPLE");
    filter.cutoff.setNormalisedValue (0.2);
    FilterEffect::Editor editor (filter);
    auto& cut = editor.getCutoffKnob();
    auto region = shiftingRegion (filter, {0.3});

    editor.showModulatedValue (4.0, 2.0, region->getModulationList());
    EXPECT_TRUE (cut.getSlider().showModulation);
    EXPECT_NEAR (cut.getSlider().modulatedValue, 0.5f, 1.0e-6f);
    // As with the image knob, the stored position is handed back so that rounding in 0.2 + 0.3
    // cannot make it look new.
    EXPECT_FALSE (cut.setModulatedValue (cut.getSlider().modulatedValue));
    EXPECT_TRUE (cut.setModulatedValue (0.7f));

    editor.clearModulatedValue();
    EXPECT_FALSE (cut.getSlider().showModulation);
    EXPECT_TRUE (cut.setModulatedValue (0.7f)); // shown again after a clear

    // The angles of the film strip knob's arc run 1.25 pi to 2.75 pi.
    EXPECT_FLOAT_EQ (MainFilterCutSlider::StartSlider::getAngleFor (0.0), 1.25f * juce::MathConstants<float>::pi);
    // The end lies beyond a full turn, so the angle keeps growing over the top instead of wrapping
    // round to 0.75 pi, and the sweep is 1.5 pi, or 270 degrees.
    EXPECT_FLOAT_EQ (MainFilterCutSlider::StartSlider::getAngleFor (1.0), 2.75f * juce::MathConstants<float>::pi);
}

// Both editors write to one undo manager. Each case sets a start value, makes one gesture, and
// then checks the value, the name of the undo step and that a single undo restores the start.
TEST_F (EditorFixture, DoubleClicksRestoreDefaultsAndEachGestureIsOneUndoStep)
{
    auto& filter = add<FilterEffect> ("FILTER_SIMPLE");
    auto& delay = add<DelayEffect> ("DELAY");
    FilterEffect::Editor filterEditor (filter);
    DelayEffect::Editor delayEditor (delay);
    auto& undo = session.undoManager;

    // The value is a reference into an effect and the gesture captures its slider by reference, so
    // the effects and editors above have to outlive the table.
    struct Case
    {
        const char* what;
        EffectValue& value;
        float defaultValue; // -1: none
        double expected;
        std::function<void()> gesture;
    };

    auto& cutSlider = filterEditor.getCutoffKnob().getSlider();
    auto& driveSlider = filterEditor.getDriveKnob().getSlider();
    auto& feedbackKnob = delayEditor.getFeedbackKnob();

    // Without a default, a double click takes the filter's two knobs to 0; the image knob differs
    // and is tried separately at the end. A drag of 50 raises the value by 0.2, from 0.5 to 0.7.
    const Case cases[] = {
        {"cutoff double click, no default", filter.cutoff, -1.0f, 0.0, [&] { skintest::doubleClickKnob (cutSlider); }},
        {"cutoff double click", filter.cutoff, 0.25f, 0.25, [&] { skintest::doubleClickKnob (cutSlider); }},
        {"drive double click, no default", filter.drive, -1.0f, 0.0, [&] { skintest::doubleClickKnob (driveSlider); }},
        {"drive double click", filter.drive, 0.6f, 0.6, [&] { skintest::doubleClickKnob (driveSlider); }},
        {"drive drag", filter.drive, -1.0f, 0.7, [&] { skintest::dragKnobUp (driveSlider, 50.0f); }},
        {"image knob double click", delay.feedback, 0.1f, 0.1, [&] { skintest::doubleClickKnob (feedbackKnob); }},
        {"image knob drag", delay.feedback, -1.0f, 0.7, [&] { skintest::dragKnobUp (feedbackKnob, 50.0f); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.value.setNormalisedValue (0.5);
        c.value.setDefaultValue (c.defaultValue);
        // Closes the set-up changes off from the gesture. Without it they could share one
        // transaction, and the undo below would take back the start value too. A gesture that
        // opened no step of its own would be named "set up" and fail the description check.
        undo.beginNewTransaction ("set up");
        const auto before = c.value.getNormalisedValue();

        c.gesture();
        // Defaults are floats, and 0.6f is not exactly 0.6 as a double, hence the tolerance.
        EXPECT_NEAR (c.value.getNormalisedValue(), c.expected, 1.0e-6);
        EXPECT_EQ (undo.getUndoDescription(), "turn knob");

        // One Undo takes the gesture back whole.
        ASSERT_TRUE (undo.undo());
        EXPECT_DOUBLE_EQ (c.value.getNormalisedValue(), before);
        // A gesture split into two steps would leave a second "turn knob" on top. Earlier cases
        // cannot leave one behind, since each undoes its own gesture.
        EXPECT_NE (undo.getUndoDescription(), "turn knob");
    }

    // A double click on an image knob whose value has no default changes nothing.
    delay.time.setNormalisedValue (0.5);
    skintest::doubleClickKnob (delayEditor.getTimeKnob());
    EXPECT_DOUBLE_EQ (delay.time.getNormalisedValue(), 0.5);
}

//==============================================================================
TEST_F (EditorFixture, PicturesOfBothEditorsInTheirFramesOneWithAModulationArc)
{
    installEffectPictures ("editor_effects/delay");
    installEffectPictures ("editor_effects/filter");

    auto& delay = add<DelayEffect> ("DELAY");
    delay.time.setNormalisedValue (0.35);
    delay.feedback.setNormalisedValue (0.45);
    delay.mix.setNormalisedValue (0.5);
    delay.cutoffLowPass.setNormalisedValue (0.8);
    delay.cutoffHighPass.setNormalisedValue (0.15);
    delay.delaySync.getValueObject() = 1.0;
    auto& filter = add<FilterEffect> ("FILTER_SIMPLE");
    filter.cutoff.setNormalisedValue (0.3);
    filter.drive.setNormalisedValue (0.4);
    filter.resonance.setNormalisedValue (0.7);
    // The middle of the three options, BPF, as they lie 0.5 apart.
    filter.mode.getValueObject() = 0.5;

    // Shifts are matched to parameters by index: the delay's go to time, feedback and mix, the
    // filter's to cutoff. A shift of 0.0 gives a parameter an entry without moving it.
    const struct
    {
        EditorEffect& effect;
        const char* name;
        std::vector<double> shifts; // of the modulated picture's parameters
    } frames[] = {
        {delay, "delay_editor", {0.3, 0.2, 0.0}},
        {filter, "filter_editor", {0.4}},
    };

    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.name);

        // A frame as tall as the dock makes it.
        EffectEditorContainer frame (track, f.effect);
        frame.setSize (frame.getPreferredWidth(), EffectsDock::contentHeight);
        EditorEffectComponent* editor = nullptr;

        // The frame has other children too, so the search goes by type and stops at the first
        // effect editor among its direct children.
        for (int i = 0; i < frame.getNumChildComponents() && editor == nullptr; ++i)
            editor = dynamic_cast<EditorEffectComponent*> (frame.getChildComponent (i));

        ASSERT_NE (editor, nullptr);
        // This picture has to be taken before showModulatedValue, because the same frame is
        // painted again below and the two are compared.
        const auto plain = writeEditorPicture (frame, juce::String (f.name) + ".png");

        auto region = shiftingRegion (f.effect, {});

        for (size_t p = 0; p < f.shifts.size(); ++p)
        {
            auto* point = region->getParameterPoint ((int) p);
            point->setKind (EffectModulationSettings::Sweep);
            // A start of 0.5 stands for no shift, so the delay time's 0.3 is written as 0.8 and
            // the filter cutoff's 0.4 as 0.9.
            point->setStart (0.5 + f.shifts[p]);
        }

        editor->showModulatedValue (4.0, 1.0, region->getModulationList());
        const auto modulated = writeEditorPicture (frame, juce::String (f.name) + "_modulated.png");
        ASSERT_TRUE (plain.isValid() && modulated.isValid());

        // The background fills the editor: its dark panel grey lies all across the middle.
        const auto inFrame = editor->getBoundsInParent();
        // The picture is of the frame, and the editor is its direct child, so the bounds in the
        // parent are also pixel positions in the picture. The strip is 10 high, so asking for more
        // than four times its width means over 40 percent of its pixels.
        const auto middle = Rect (inFrame.getX(), inFrame.getCentreY() - 5, inFrame.getWidth(), 10);
        EXPECT_GT (countColour (plain, middle, juce::Colour (0xff27282b), 10), middle.getWidth() * 4);

        // The modulation adds an arc in the effect's colour.
        const auto accent = f.effect.getColour();
        // The accent colour may already occur in the plain picture, so the two counts over the
        // same area are compared, with a margin of 100 pixels, instead of testing the modulated
        // one against zero.
        EXPECT_GT (countColour (modulated, inFrame, accent, 30), countColour (plain, inFrame, accent, 30) + 100);
    }
}

// The reverb, grain stretch, panner and ToneBox editors: their layouts, knob looks, texts and
// modulation arcs, one undo step per gesture, the ToneBox's impulse and waveshape menus with the
// impulse names they accept, and pictures of the four editors in their frames, written to the
// test output folder for a person to look at.

#include "effects_dock_test_support.h"
#include "skinned_control_test_support.h"

#include "effect_editors_test_support.h"

#include <common/sv_test_support.h>

#include <editor/convolution_effect.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/grain_stretch_effect.h>
#include <editor/panner_effect.h>
#include <editor/reverb_effect.h>
#include <editor_views/convolution_effect_editor.h>
#include <editor_views/effect_editor_container.h>
#include <editor_views/effect_editor_factory.h>
#include <editor_views/effects_dock.h>
#include <editor_views/grain_stretch_effect_editor.h>
#include <editor_views/panner_effect_editor.h>
#include <editor_views/reverb_effect_editor.h>

#include <ui/image_checks.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_problem_reporter.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace spacetoneeditorstest
{
using Rect = juce::Rectangle<int>;

using namespace effecteditortest;
using SpaceToneEditors = EffectEditorFixture;

/** How many pixels of the area differ between two pictures of the same size. */
int countDiffering (const juce::Image& a, const juce::Image& b, Rect area)
{
    // Pixels are compared for exact equality, so a change of one level in one channel counts.
    // Outside an image getPixelAt returns transparent black, so an area reaching past both
    // pictures adds nothing there, while one reaching past only the smaller picture would count
    // the rest as different.
    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return differing;
}

/** A click with the Alt key held, as the toolkit delivers it. */
void altClickKnob (juce::Slider& knob)
{
    // The press and the release share this one point and one time, so the knob sees a click with
    // no drag in it. A drag would turn the knob by the distance moved and hide what the Alt-click
    // itself sets.
    const auto middle = knob.getLocalBounds().toFloat().getCentre();
    const auto now = juce::Time::getCurrentTime();
    // The event is built by hand and given straight to the knob, without moving the real mouse.
    // The knob is both the event's component and its originator, so the position is in its own
    // coordinates; the 1 makes it a single click and the false says that the mouse was not
    // dragged.
    const juce::MouseEvent e (
        juce::Desktop::getInstance().getMainMouseSource(), middle,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &knob, &knob, now, middle, now, 1, false);
    knob.mouseDown (e);
    knob.mouseUp (e);
}

/** The first editor in an effect's frame. */
EditorEffectComponent* editorIn (juce::Component& frame)
{
    // Only direct children are looked at, in their child order, and the first of the editor type
    // wins. The result is null when there is none, so callers check it before use; the frame keeps
    // ownership.
    for (int i = 0; i < frame.getNumChildComponents(); ++i)
        if (auto* editor = dynamic_cast<EditorEffectComponent*> (frame.getChildComponent (i)))
            return editor;

    return nullptr;
}

//==============================================================================
TEST_F (SpaceToneEditors, EachEditorLaysItsControlsOutByItsTable)
{
    auto& reverb = add<ReverbEffect> ("REVERB1");
    auto& grain = add<GrainStretchEffect> ("GRAINSTRETCH");
    auto& panner = add<PannerEffect> ("PANNER");
    auto& toneBox = add<ConvolutionEffect> ("Convolution");

    auto reverbComponent = EffectEditorFactory::createEditor (reverb);
    auto grainComponent = EffectEditorFactory::createEditor (grain);
    auto pannerComponent = EffectEditorFactory::createEditor (panner);
    auto toneBoxComponent = EffectEditorFactory::createEditor (toneBox);
    // The factory hands back a general component, so the casts check that each effect gets its own
    // editor type and open up the knob getters. The raw pointers are valid only while the owning
    // component variables above them live.
    auto* reverbEditor = dynamic_cast<ReverbEditor*> (reverbComponent.get());
    auto* grainEditor = dynamic_cast<GrainStretchEffect::Editor*> (grainComponent.get());
    auto* pannerEditor = dynamic_cast<PannerEffect::Editor*> (pannerComponent.get());
    auto* toneBoxEditor = dynamic_cast<ConvolutionEditor*> (toneBoxComponent.get());
    ASSERT_TRUE (reverbEditor != nullptr && grainEditor != nullptr && pannerEditor != nullptr &&
                 toneBoxEditor != nullptr);

    const struct
    {
        // Each row holds references to an effect and its editor and pointers to the controls, so
        // both must outlive the table.
        const char* name;
        EditorEffect& effect;
        EditorEffectComponent& editor;
        int width;
        std::vector<std::pair<juce::Component*, Rect>> children; // in the order they were added
    } cases[] = {
        {"reverb",
         reverb,
         *reverbEditor,
         338,
         {{&reverbEditor->getToneKnob(), {15, 90, 82, 82}},
          {&reverbEditor->getSizeKnob(), {92, 34, 153, 153}},
          {&reverbEditor->getMixKnob(), {241, 90, 82, 82}}}},
        {"grain stretch",
         grain,
         *grainEditor,
         364,
         {{&grainEditor->getSpeedKnob(), {107, 38, 152, 152}},
          {&grainEditor->getFrequencyKnob(), {285, 83, 54, 54}},
          {&grainEditor->getHardButton(), {10, 99, 88, 23}}}},
        {"panner", panner, *pannerEditor, 288, {{&pannerEditor->getPanKnob(), {65, 31, 156, 173}}}},
        {"tone box",
         toneBox,
         *toneBoxEditor,
         338,
         {{&toneBoxEditor->getDriveKnob(), {23, 115, 61, 61}},
          {&toneBoxEditor->getMixKnob(), {260, 115, 61, 61}},
          {&toneBoxEditor->getToneKnob(), {102, 115, 61, 61}},
          {&toneBoxEditor->getGainKnob(), {181, 115, 61, 61}},
          {&toneBoxEditor->getImpulseSelector(), {185, 74, 152, 25}},
          {&toneBoxEditor->getWaveshapeSelector(), {20, 74, 152, 25}}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.editor.getPreferredWidth(), c.width);
        // The width is asked for twice, from the living editor and from the factory with only the
        // effect at hand. The two answers have to agree, or space reserved for an editor would not
        // fit the one that is made.
        EXPECT_EQ (EffectEditorFactory::getEditorWidth (c.effect), c.width);
        // This stops the test before the loop when a control is missing, and also catches an added
        // control that the table does not know. The loop then relies on equal counts to pair child
        // i with row entry i.
        ASSERT_EQ (c.editor.getNumChildComponents(), (int)c.children.size());

        for (size_t i = 0; i < c.children.size(); ++i)
        {
            SCOPED_TRACE ((int)i);
            EXPECT_EQ (c.editor.getChildComponent ((int)i), c.children[i].first);
            EXPECT_EQ (c.children[i].first->getBounds(), c.children[i].second);
            EXPECT_TRUE (c.children[i].first->isVisible());
        }
    }

    // The panner's knob takes the full width and at most 156 pixels of height.
    EXPECT_EQ (pannerEditor->getPanKnob().getSlider().getBounds(), Rect (0, 0, 156, 156));
    // At 156 by 173 the slider is held to 156 high, which leaves 17 rows of the component below
    // it. At 100 by 120 the limit is not reached, so the slider fills the component.
    pannerEditor->getPanKnob().setSize (100, 120);
    EXPECT_EQ (pannerEditor->getPanKnob().getSlider().getBounds(), Rect (0, 0, 100, 120));
}

// Each knob is tied to one effect value, and the link is tested in both directions: a turn must
// reach the value, and a change of the value must be readable from the knob.
TEST_F (SpaceToneEditors, KnobsEditTheirValuesOverTheirOwnRotaryRanges)
{
    auto& reverb = add<ReverbEffect> ("REVERB1");
    auto& grain = add<GrainStretchEffect> ("GRAINSTRETCH");
    auto& panner = add<PannerEffect> ("PANNER");
    auto& toneBox = add<ConvolutionEffect> ("Convolution");
    ReverbEditor reverbEditor (reverb);
    GrainStretchEffect::Editor grainEditor (grain);
    PannerEffect::Editor pannerEditor (panner);
    ConvolutionEditor toneBoxEditor (toneBox);
    const auto pi = juce::MathConstants<float>::pi;

    const struct
    {
        const char* name;
        juce::Slider& knob;
        EffectValue& value;
        // Angles are in radians, clockwise from the top. 1.2 pi is 216 degrees and 2.8 pi is 504,
        // a sweep of 288 degrees; the frequency knob's numbers are 224 and 495 degrees, a sweep of
        // 271.
        float start, end;
        // An interval of 0 leaves the knob continuous, while the pan knob moves in steps of 0.01.
        double interval;
    } cases[] = {
        {"reverb tone", reverbEditor.getToneKnob(), reverb.tone, 1.2f * pi, 2.8f * pi, 0.0},
        {"reverb size", reverbEditor.getSizeKnob(), reverb.size, 1.2f * pi, 2.8f * pi, 0.0},
        {"reverb mix", reverbEditor.getMixKnob(), reverb.mix, 1.2f * pi, 2.8f * pi, 0.0},
        {"stretch", grainEditor.getSpeedKnob(), grain.stretch, 1.2f * pi, 2.8f * pi, 0.0},
        {"grain frequency", grainEditor.getFrequencyKnob(), grain.grainFreq, 3.9095375f, 8.6393795f, 0.0},
        {"pan", pannerEditor.getPanKnob().getSlider(), panner.pan, 1.2f * pi, 2.8f * pi, 0.01},
        {"drive", toneBoxEditor.getDriveKnob(), toneBox.drive, 1.2f * pi, 2.8f * pi, 0.0},
        {"tone", toneBoxEditor.getToneKnob(), toneBox.tone, 1.2f * pi, 2.8f * pi, 0.0},
        {"gain", toneBoxEditor.getGainKnob(), toneBox.gain, 1.2f * pi, 2.8f * pi, 0.0},
        {"mix", toneBoxEditor.getMixKnob(), toneBox.mix, 1.2f * pi, 2.8f * pi, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (c.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_FLOAT_EQ (c.knob.getRotaryParameters().startAngleRadians, c.start);
        EXPECT_FLOAT_EQ (c.knob.getRotaryParameters().endAngleRadians, c.end);
        EXPECT_TRUE (c.knob.getRotaryParameters().stopAtEnd);
        EXPECT_DOUBLE_EQ (c.knob.getInterval(), c.interval);
        // 0.42 and 0.7 are whole multiples of the pan knob's 0.01 step, so rounding to a step
        // leaves them alone and one tight tolerance serves all rows. A number such as 0.425 would
        // be moved on that knob.
        c.knob.setValue (0.42);
        EXPECT_NEAR (c.value.getNormalisedValue(), 0.42, 1.0e-9);
        c.value.setNormalisedValue (0.7);
        // No messages are delivered between setting the value and reading the knob, so the knob
        // has to give the new value at once and not only after the message loop has run.
        EXPECT_NEAR (c.knob.getValue(), 0.7, 1.0e-9);
    }

    // The frequency knob starts one degree before the speed knob's pointer at 0.
    EXPECT_NEAR (GrainStretchSpeedKnob::getAngleFor (0.0) - GrainFreqKnob::startAngle, pi / 180.0f, 1.0e-6f);

    // The looks: the reverb's knobs in one colour, the tone box's in the ToneBox's colours.
    for (auto* knob : {&reverbEditor.getToneKnob(), &reverbEditor.getSizeKnob(), &reverbEditor.getMixKnob()})
    {
        EXPECT_EQ (knob->getKnobLook().arcColour, juce::Colour (0xffffc53a));
        // Only the size knob counts as big, which decides how far the arc and the indicator are
        // inset from the knob's edge.
        EXPECT_EQ (knob->getKnobLook().isBig, knob == &reverbEditor.getSizeKnob());
    }

    EXPECT_EQ (grainEditor.getFrequencyKnob().getKnobLook().arcColour, juce::Colour (0xffff0000));

    const struct
    {
        ConvolutionEditor::ConvolutionSlider& knob;
        juce::Colour fill;
    } colours[] = {{toneBoxEditor.getDriveKnob(), juce::Colour (0xfff27f3f)},
                   {toneBoxEditor.getMixKnob(), juce::Colour (0xffbec4d8)},
                   {toneBoxEditor.getToneKnob(), juce::Colour (0xffbec4d8)},
                   {toneBoxEditor.getGainKnob(), juce::Colour (0xffbec4d8)}};

    for (const auto& c : colours)
    {
        // The track colour is the same on the four knobs, and only the fill colour sets the drive
        // knob apart. Both are looked up through the component's colour ids, so the drawing code
        // can find them there too.
        EXPECT_EQ (c.knob.findColour (juce::Slider::trackColourId), juce::Colour (0xfff27f3f));
        EXPECT_EQ (c.knob.findColour (juce::Slider::rotarySliderFillColourId), c.fill);
        // A knob that was never given a modulated value must not claim a second position, or it
        // would draw an arc at its first paint.
        EXPECT_FALSE (c.knob.getKnobLook().hasSecondPosition);
    }
}

TEST (GrainStretchSpeedText, ShowsTheSlowDownOrFreeze)
{
    // The numbers fit 32 raised to the position, shown with one decimal: at 0.2 that is 2.0, at
    // 0.5 it is 5.66 and shows as 5.7X, and at 0.998 it is 31.78 and shows as 31.8X. From 0.999 on
    // the text is a word, so the rows at 0.998 and 0.999 pin both sides of that border.
    const struct
    {
        double position;
        const char* text;
    } cases[] = {
        {0.0, "1.0X"}, {0.5, "5.7X"}, {0.2, "2.0X"}, {0.998, "31.8X"}, {0.999, "freeze"}, {1.0, "freeze"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (GrainStretchSpeedKnob::getSpeedText (c.position), c.text);
    }

    const auto pi = juce::MathConstants<float>::pi;
    // The pointer runs from 225 to 495 degrees, a sweep of 270. This is narrower than the 216 to
    // 504 degrees of the slider's own rotary parameters, so drawing code must take the pointer's
    // angle from here and not from those.
    EXPECT_FLOAT_EQ (GrainStretchSpeedKnob::getAngleFor (0.0), 1.25f * pi);
    EXPECT_FLOAT_EQ (GrainStretchSpeedKnob::getAngleFor (1.0), 2.75f * pi);
}

TEST_F (SpaceToneEditors, ModulationShowsOnTheModulatedKnobsAndClearsFromEveryEditor)
{
    auto& reverb = add<ReverbEffect> ("REVERB1");
    auto& grain = add<GrainStretchEffect> ("GRAINSTRETCH");
    auto& panner = add<PannerEffect> ("PANNER");
    auto& toneBox = add<ConvolutionEffect> ("Convolution");

    // A common base of 0.2 lets one formula give the expected position for each modulated knob
    // below. With a shift of 0.3 the result stays inside the range, and with 0.9 it goes past the
    // end and has to be limited.
    for (auto* value :
         std::initializer_list<EffectValue*>{&reverb.size, &reverb.mix, &reverb.tone, &grain.stretch,
                                             &grain.grainFreq, &panner.pan, &toneBox.drive, &toneBox.mix})
        value->setNormalisedValue (0.2);

    ReverbEditor reverbEditor (reverb);
    GrainStretchEffect::Editor grainEditor (grain);
    PannerEffect::Editor pannerEditor (panner);
    ConvolutionEditor toneBoxEditor (toneBox);

    // These references point into objects that the editors own, and the lambdas below capture them
    // by reference, so the editors have to live until the last lambda has run.
    auto& grainLook = grainEditor.getFrequencyKnob().getKnobLook();
    auto& pannerKnob = pannerEditor.getPanKnob().getSlider();
    using Shown = std::function<std::pair<bool, float>()>; // flag and position a knob shows

    const struct
    {
        const char* name;
        EditorEffect& effect;
        EditorEffectComponent& editor;
        // Functions are stored instead of values because the same knobs are read again after
        // showing, after clearing and after an empty list. The order matters: entry k of the
        // region's shifts is expected on knob k.
        std::vector<Shown> knobs; // in parameter order
        // Knobs listed here must stay without an arc even while other parameters of the same
        // effect are modulated.
        std::vector<Shown> neverModulated;
    } cases[] = {
        {"reverb",
         reverb,
         reverbEditor,
         {[&]
          {
              return std::pair{reverbEditor.getSizeKnob().getKnobLook().hasSecondPosition,
                               reverbEditor.getSizeKnob().getKnobLook().secondPosition};
          },
          [&]
          {
              return std::pair{reverbEditor.getMixKnob().getKnobLook().hasSecondPosition,
                               reverbEditor.getMixKnob().getKnobLook().secondPosition};
          }},
         {[&] {
             // Only the flag is looked at for these knobs, so the 0 is just there to fill the
             // pair.
             return std::pair{reverbEditor.getToneKnob().getKnobLook().hasSecondPosition, 0.0f};
         }}},
        {"grain stretch",
         grain,
         grainEditor,
         {[&]
          {
              // This knob reports its modulation through its own two getters, while the frequency
              // knob beside it keeps the same two facts in its look object. The pair hides that
              // difference from the loop.
              return std::pair{grainEditor.getSpeedKnob().isShowingModulation(),
                               grainEditor.getSpeedKnob().getModulatedPosition()};
          },
          [&] {
              return std::pair{grainLook.hasSecondPosition, grainLook.secondPosition};
          }},
         {}},
        {"panner",
         panner,
         pannerEditor,
         {[&] {
             // The panner's flag and position are read from the inner slider, since the pan knob
             // is a component wrapped around it.
             return std::pair{pannerKnob.showModulation, pannerKnob.modulatedPosition};
         }},
         {}},
        {"tone box",
         toneBox,
         toneBoxEditor,
         {[&]
          {
              return std::pair{toneBoxEditor.getDriveKnob().getKnobLook().hasSecondPosition,
                               toneBoxEditor.getDriveKnob().getKnobLook().secondPosition};
          },
          [&]
          {
              return std::pair{toneBoxEditor.getMixKnob().getKnobLook().hasSecondPosition,
                               toneBoxEditor.getMixKnob().getKnobLook().secondPosition};
          }},
         {[&] {
              return std::pair{toneBoxEditor.getToneKnob().getKnobLook().hasSecondPosition, 0.0f};
          },
          [&] {
              return std::pair{toneBoxEditor.getGainKnob().getKnobLook().hasSecondPosition, 0.0f};
          }}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each modulated parameter shows its base value moved by its entry, limited to 0..1.
        const std::vector<double> shifts{0.3, 0.9};
        // The list is cut to as many shifts as the case has modulated knobs, so the panner gets
        // 0.3 alone and the others get both. The cut may not ask for more than the two shifts
        // there are, so a case with a third knob needs a longer list first.
        auto region = shiftingRegion (
            c.effect, std::vector<double> (shifts.begin(), shifts.begin() + (long)c.knobs.size()));
        c.editor.showModulatedValue (4.0, 1.0, region->getModulationList());

        for (size_t k = 0; k < c.knobs.size(); ++k)
        {
            SCOPED_TRACE ((int)k);
            // The function is called once and its pair is copied, so the flag and the position
            // come from the same moment.
            const auto [shown, position] = c.knobs[k]();
            EXPECT_TRUE (shown);
            // From the base of 0.2 the first knob must show 0.5. The second would reach 1.1 and
            // must show 1.0. The tolerance leaves room for the position being a float.
            EXPECT_NEAR (position, juce::jmin (1.0, 0.2 + shifts[k]), 1.0e-6);
        }

        for (const auto& other : c.neverModulated)
            EXPECT_FALSE (other().first);

        // After a clear no knob draws an arc at its next repaint.
        c.editor.clearModulatedValue();

        for (const auto& knob : c.knobs)
            EXPECT_FALSE (knob().first);

        // A list without entries shows nothing.
        EditorEffectRegion bare (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr),
                                 nullptr, nullptr);
        // The flags were found to be off just before this call, so a flag that is on afterwards
        // can only come from the empty list.
        c.editor.showModulatedValue (4.0, 1.0, bare.getModulationList());

        for (const auto& knob : c.knobs)
            EXPECT_FALSE (knob().first);
    }

    // The same position again changes nothing; a new one does.
    auto& speed = grainEditor.getSpeedKnob();
    // The result tells whether the shown position changed. The loop above left this knob cleared,
    // so 0.4 is new here, the same 0.4 again is not, and 0.6 is.
    EXPECT_TRUE (speed.setModulatedValue (0.4f));
    EXPECT_FALSE (speed.setModulatedValue (0.4f));
    EXPECT_TRUE (speed.setModulatedValue (0.6f));
    auto& pan = pannerEditor.getPanKnob();
    EXPECT_TRUE (pan.setModulatedValue (0.4f));
    EXPECT_FALSE (pan.setModulatedValue (0.4f));
    // Clearing must also forget the last position. If it were kept, the next call with 0.4 would
    // be taken for no change and the arc would stay away.
    pan.clearModulatedValue();
    EXPECT_TRUE (pan.setModulatedValue (0.4f));
}

TEST_F (SpaceToneEditors, TheReverbArcRunsFromTheStartToTheValueOrTheModulatedValue)
{
    auto& reverb = add<ReverbEffect> ("REVERB1");
    ReverbEditor editor (reverb); // no pictures in this run's assets: only the arc is drawn
    const juce::Colour arc (0xffffc53a);

    // The two knobs cover both sets of insets. On the size knob of 153 pixels the arc area is 115
    // wide after taking 19 from each side, and on the mix knob of 82 pixels it is 62 after taking
    // 10.
    for (auto* knob : {&editor.getSizeKnob(), &editor.getMixKnob()})
    {
        const auto big = knob == &editor.getSizeKnob();
        SCOPED_TRACE (big);
        EXPECT_EQ (ReverbEditor::ReverbSlider::RotatedDrawableLaf::getArcArea (knob->getLocalBounds(), big),
                   knob->getLocalBounds().reduced (big ? 19 : 10));
        EXPECT_EQ (
            ReverbEditor::ReverbSlider::RotatedDrawableLaf::getIndicatorArea (knob->getLocalBounds(), big),
            knob->getLocalBounds().reduced (big ? 30 : 15));

        const auto area =
            ReverbEditor::ReverbSlider::RotatedDrawableLaf::getArcArea (knob->getLocalBounds(), big);
        // Two small boxes lie across the edge of the arc area, one at the top and one at the
        // right. An arc that has come that far leaves its colour in the box. The arc sweeps
        // clockwise from 216 degrees over 288, so it reaches the top at 0.5 and the right side at
        // (450 - 216) / 288, about 0.81.
        const auto top = Rect (area.getCentreX() - 4, area.getY() - 3, 8, 6);
        const auto right = Rect (area.getRight() - 3, area.getCentreY() - 4, 6, 8);

        const struct
        {
            double value;
            // Zero is a real modulated position and not the mark for none. The last row depends on
            // this: the value is 0.9, but a modulated value of 0 leaves no arc to draw.
            float modulated; // below 0: none
            bool atTop, atRight;
        } cases[] = {
            {0.0, -1.0f, false, false}, // nothing to show at the start
            {0.5, -1.0f, true, false},  // the value itself, from the start over the top
            {0.9, -1.0f, true, true},   {0.1, 0.9f, true, true}, // the modulated value instead of the value
            {0.9, 0.0f, false, false},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.value);
            knob->setValue (c.value);
            // Setting the value does not by itself take away a modulated position given earlier.
            // Switching the flag off here keeps the rows independent of their order in the table.
            knob->getKnobLook().hasSecondPosition = false;

            if (c.modulated >= 0.0f)
                knob->setModulatedValue (c.modulated);

            const auto picture = paintOf (*knob);
            // Only the presence of the colour is compared, not the number of pixels, so the width
            // and smoothing of the line may change without failing the test.
            EXPECT_EQ (countColour (picture, top, arc) > 0, c.atTop);
            EXPECT_EQ (countColour (picture, right, arc) > 0, c.atRight);
        }
    }
}

// For each knob and each starting value the gesture must set the expected value, and a single undo
// must bring the starting value back. An undo that got only part of the way would show that the
// gesture was split into several steps.
TEST_F (SpaceToneEditors, DoubleClicksAndAltClicksSetTheirValuesAsOneUndoStepEach)
{
    auto& grain = add<GrainStretchEffect> ("GRAINSTRETCH");
    auto& panner = add<PannerEffect> ("PANNER");
    auto& toneBox = add<ConvolutionEffect> ("Convolution");
    GrainStretchEffect::Editor grainEditor (grain);
    PannerEffect::Editor pannerEditor (panner);
    ConvolutionEditor toneBoxEditor (toneBox);
    auto& undo = session.undoManager;

    const struct
    {
        const char* name;
        juce::Slider& knob;
        EffectValue& value;
        // This is the value the knob goes to whatever it had before. It differs from knob to knob,
        // for example 0 for the drive and 1 for the gain.
        double expected;
    } cases[] = {
        {"pan", pannerEditor.getPanKnob().getSlider(), panner.pan, 0.5}, // centred
        {"stretch", grainEditor.getSpeedKnob(), grain.stretch, 0.0},     // no default: the minimum
        {"drive", toneBoxEditor.getDriveKnob(), toneBox.drive, 0.0},
        {"mix", toneBoxEditor.getMixKnob(), toneBox.mix, 0.5},
        {"tone", toneBoxEditor.getToneKnob(), toneBox.tone, 0.5},
        {"gain", toneBoxEditor.getGainKnob(), toneBox.gain, 1.0},
    };

    for (const auto& c : cases)
    {
        for (const bool alt : {false, true})
        {
            // The row is recognised by the address of its value, so a new ToneBox knob in the
            // table must be added here as well to get its Alt-click checked. The pan and stretch
            // rows are only double-clicked.
            const auto isToneBox = &c.value == &toneBox.drive || &c.value == &toneBox.mix ||
                                   &c.value == &toneBox.tone || &c.value == &toneBox.gain;

            if (alt && !isToneBox)
                continue;

            for (const double start : {0.0, 0.3, 1.0})
            {
                SCOPED_TRACE (juce::String (c.name) + (alt ? " alt-click from " : " double click from ") +
                              juce::String (start));
                c.value.setNormalisedValue (start);
                svtest::deliverPendingMessages(); // the knob hears of the value as it would on screen
                // The transaction is opened after the starting value has been set, so that the
                // undo below takes back the gesture and not the setting up. The order of these
                // lines must stay.
                undo.beginNewTransaction ("set up");

                if (alt)
                    altClickKnob (c.knob);
                else
                    skintest::doubleClickKnob (c.knob);

                EXPECT_NEAR (c.value.getNormalisedValue(), c.expected, 1.0e-9);

                // When the knob already stands at its target, such as the drive at 0.0, the
                // gesture changes nothing and there is no step of its own to take back. An undo
                // there would reach into the setting up.
                if (start != c.expected)
                {
                    // The name has to be the gesture's own. If it were still "set up", the gesture
                    // would have joined the transaction opened above instead of starting one.
                    EXPECT_EQ (undo.getUndoDescription(), "turn knob");
                    ASSERT_TRUE (undo.undo());
                    EXPECT_NEAR (c.value.getNormalisedValue(), start, 1.0e-9);
                }
            }
        }
    }

    // A drag is one step too.
    grain.stretch.setNormalisedValue (0.0);
    undo.beginNewTransaction ("set up");
    // 50 pixels upwards give 0.2, so the full range takes 250 pixels of drag. The starting value
    // of 0 keeps the result clear of the upper end, where it would be cut off.
    skintest::dragKnobUp (grainEditor.getSpeedKnob(), 50.0f);
    EXPECT_NEAR (grain.stretch.getNormalisedValue(), 0.2, 1.0e-6);
    EXPECT_EQ (undo.getUndoDescription(), "turn knob");
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (grain.stretch.getNormalisedValue(), 0.0);
}

TEST_F (SpaceToneEditors, TheFadeSwitchTogglesHardAndSoftAsOneUndoStep)
{
    // The pictures are installed before the editor is made, and the test needs both of them: the
    // null checks stop it early, since without pictures the comparison at the end would say
    // nothing about them.
    installEffectPictures ("editor_effects/grainstretch");
    auto& grain = add<GrainStretchEffect> ("GRAINSTRETCH");
    GrainStretchEffect::Editor editor (grain);
    auto& button = editor.getHardButton();
    auto& undo = session.undoManager;

    EXPECT_EQ (button.getName(), "Smooth");
    ASSERT_NE (button.getImage (true), nullptr);
    ASSERT_NE (button.getImage (false), nullptr);
    // The picture is taken before the first click, while the switch is still soft, and is compared
    // at the end with the hard state.
    const auto softPicture = paintOf (button);

    for (const bool expected : {true, false})
    {
        SCOPED_TRACE (expected);
        // Each click gets a transaction of its own. Without this the two clicks could end up in
        // one step, and the undo after the loop would go back past the hard state.
        undo.beginNewTransaction ("set up");
        // triggerClick only posts a message, so the click takes place while the pending messages
        // are delivered on the next line. Checking before that would see the old state.
        button.triggerClick();
        svtest::deliverPendingMessages();
        EXPECT_EQ (grain.isHard(), expected);
        EXPECT_EQ (button.getToggleState(), expected);
        EXPECT_EQ (undo.getUndoDescription(), "switch button");
    }

    // Undo moves the switch back with the value.
    ASSERT_TRUE (undo.undo());
    // The loop ended on soft, so undoing the second click gives hard again. The button learns of
    // the restored value through messages, which is why they are delivered before its state is
    // read.
    svtest::deliverPendingMessages();
    EXPECT_TRUE (grain.isHard());
    EXPECT_TRUE (button.getToggleState());

    // Each state draws its own picture.
    EXPECT_GT (countDiffering (paintOf (button), softPicture, button.getLocalBounds()), 100);
}

//==============================================================================
TEST_F (SpaceToneEditors, WaveshapeTextsAndMenuWriteTheModeWithoutUndo)
{
    auto& toneBox = add<ConvolutionEffect> ("Convolution");
    ConvolutionEditor editor (toneBox);

    const struct
    {
        juce::var stored; // void: none stored
        // These are the display forms, in which a capital S is written as the digit 5. The menu
        // items further down carry the plain names, so the two sets of texts are not
        // interchangeable.
        const char* text;
    } cases[] = {
        {{}, "5aturation"}, {0, "5aturation"},     {1, "Wavefolder"},
        {2, "Hard Clip"},   {3, "Half Wave Rect"}, {4, "Full Wave Rect"},
        {5, "5quare Root"}, {6, "unknown mode"},   {-1, "unknown mode"},
    };

    // The rows run in order on one effect, and the last one leaves -1 stored. The check after the
    // loop uses that to show that reading the text and making the editor do not correct the
    // number.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);

        if (c.stored.isVoid())
            toneBox.getState().removeProperty ("waveshape", nullptr);
        else
            toneBox.getState().setProperty ("waveshape", c.stored, nullptr);

        EXPECT_EQ (ConvolutionEditor::toDisplayText (ConvolutionEditor::getWaveshapeText (toneBox)), c.text);
    }

    // An unknown mode stays stored until a choice is made.
    EXPECT_EQ ((int)toneBox.getState()["waveshape"], -1);

    // One item per mode in number order; choosing one writes the mode outside the undo history.
    auto menu = editor.getWaveshapeSelector().getMenu();
    juce::StringArray names;
    // The actions are copied out of the items so that a choice can be made without opening the
    // menu on screen.
    std::vector<std::function<void()>> actions;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        names.add (it.getItem().text);
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_FALSE (it.getItem().isTicked);
        actions.push_back (it.getItem().action);
    }

    EXPECT_EQ (names, juce::StringArray ("Saturation", "Wavefolder", "Hard Clip", "Half Wave Rect",
                                         "Full Wave Rect", "Square Root"));
    // The size is asserted because the action at index 4 is called directly below, and a shorter
    // list would be read past its end.
    ASSERT_EQ (actions.size(), 6u);

    // The history is emptied first, so whatever can be undone after the choice must come from the
    // choice itself.
    session.undoManager.clearUndoHistory();
    actions[4]();
    EXPECT_EQ ((int)toneBox.getState()["waveshape"], 4);
    EXPECT_FALSE (session.undoManager.canUndo());

    // An action of a menu that outlived its button does nothing.
    auto lateMenu = std::make_unique<ConvolutionEditor> (toneBox);
    // The menu is a separate object whose actions stay callable after the editor has been
    // destroyed on the next line. An action therefore has to find out that its button is gone
    // before it touches it.
    auto orphan = lateMenu->getWaveshapeSelector().getMenu();
    lateMenu.reset();

    for (juce::PopupMenu::MenuItemIterator it (orphan); it.next();)
        if (it.getItem().text == "Wavefolder")
            it.getItem().action();

    // The mode chosen earlier was 4, and Wavefolder would have written 1, so an unchanged 4 shows
    // that the late action did nothing.
    EXPECT_EQ ((int)toneBox.getState()["waveshape"], 4);
}

//==============================================================================
/** The ToneBox with its impulses: the factory ones of this run's assets and a user folder. */
class ToneBoxImpulseChoice : public SpaceToneEditors
{
protected:
    void SetUp() override
    {
        impulses = ConvolutionEffect::getImpulsesFolder();
        factory = impulses.getChildFile ("tonebox");
        ASSERT_TRUE (factory.createDirectory());

        // The factory impulses are copied into the folder the effect reads, so the tests can add
        // files to it and delete files from it without touching the repository's own assets.
        for (const auto& file : svtest::getRepositoryAssetsFolder()
                                    .getChildFile ("impulses/tonebox")
                                    .findChildFiles (juce::File::findFiles, false, "*.wav"))
            ASSERT_TRUE (file.copyFileTo (factory.getChildFile (file.getFileName())));

        user = zel::getEnvironmentDataFolder ("impulses", {}, true);
        ASSERT_TRUE (user.createDirectory());
    }

    void TearDown() override
    {
        // The factory folder lies inside the impulses folder and goes with it, along with whatever
        // a test put there. Both folders are removed so that no file is left to show up in the
        // menu of the next test.
        impulses.deleteRecursively();
        user.deleteRecursively();
    }

    /** An impulse of the direct sound and one echo, `echo` samples later at half its level. */
    static void writeEchoImpulse (const juce::File& file, int echo)
    {
        file.getParentDirectory().createDirectory();
        // The output stream writes on at the end of a file that already exists, so an old file has
        // to go first, or the new sound would be stored behind the old one.
        file.deleteFile();
        // The buffer has 400 samples, so the echo must be from 1 to 399: at 0 it would overwrite
        // the direct sound, and from 400 on it would lie outside the buffer.
        juce::AudioBuffer<float> buffer (1, 400);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (0, echo, 0.5f);
        juce::WavAudioFormat wav;
        // The writer takes over the stream and deletes it with itself. The file is complete once
        // the writer is destroyed at the end of this function, so callers can read it as soon as
        // the call returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        // A failed assertion leaves only this helper. The calling test goes on and would then fail
        // at whatever needs the file.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, 400);
    }

    /** The level a click through the effect has 100 samples later: the echo when the impulse
        was read, close to nothing when the convolution was skipped.
    */
    static float echoThrough (ConvolutionEffect& effect)
    {
        // The effect's own settings are overwritten here, so the caller passes a copy when the
        // original must keep its state.
        effect.getState().setProperty ("waveshape", ToneBoxShaping::hardClip, nullptr);
        effect.drive.setNormalisedValue (0.0);
        effect.tone.setNormalisedValue (0.5);
        effect.gain.setNormalisedValue (std::sqrt (0.5));
        effect.mix.setNormalisedValue (1.0);

        AudioProcessingSpec spec;
        spec.timebase.sampleRate = 44100.0;
        spec.timebase.tempo = 120.0;
        auto audio = EditorAudio::create (2, 2000, spec, AudioSourceKind::localFile);
        // The click is at sample 200 on both channels. An impulse with its echo at 100 repeats it
        // at sample 300, which is the one sample read below, so impulses used with this helper
        // must be written with an echo of 100.
        audio->getSamplesForWriting().setSample (0, 200, 0.9f);
        audio->getSamplesForWriting().setSample (1, 200, 0.9f);
        // This region has no modulation entries, so the effect runs with just the values set
        // above.
        EditorEffectRegion plain (juce::ValueTree ("effectregion").setProperty ("length", 4.0, nullptr),
                                  nullptr, nullptr);
        effect.process (*audio, 0, plain);
        // The absolute level is taken, because an echo turned upside down would still prove that
        // the impulse was read.
        return std::abs (audio->getSamples().getSample (0, 300));
    }

    // The factory folder is the tonebox folder below the impulses folder, and the user folder is a
    // separate place. The tests rely on this split, since names from the two are stored in
    // different forms.
    juce::File impulses, factory, user;
};

TEST_F (ToneBoxImpulseChoice, OnlySafeNamesReachTheEditorAndTheProcessing)
{
    const auto echo = factory.getChildFile ("Echo Space.wav");
    writeEchoImpulse (echo, 100);
    const auto userImpulse = user.getChildFile ("My Space.wav");
    writeEchoImpulse (userImpulse, 100);
    writeEchoImpulse (impulses.getParentDirectory().getChildFile ("x.wav"), 100); // beside the folder

    const auto pipe = factory.getChildFile ("pipe.wav");
    // The pipe has a name ending in .wav and lies in the factory folder, so neither its name nor
    // its place gives it away. Opening a pipe for reading waits until somebody writes to it, so a
    // reader that does not check the kind of file would hang this test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto& toneBox = add<ConvolutionEffect> ("Convolution");
    ConvolutionEditor editor (toneBox);

    const struct
    {
        juce::String name;
        const char* text;
        // Showing a name and reading a file are separate outcomes: Gone.wav keeps its name in the
        // editor although there is nothing to read. The file for ../x.wav does exist, so that row
        // can only pass when the name itself is refused.
        bool read;
    } cases[] = {
        {"tonebox/Echo Space.wav", "Echo 5pace", true},
        {"tonebox\\Echo Space.wav", "Echo 5pace", true}, // written on Windows
        {"../x.wav", "none", false},
        {"../../x.wav", "none", false},
        {"..\\x.wav", "none", false},
        {"tonebox/pipe.wav", "none", false}, // a pipe would block the render thread
        {pipe.getFullPathName(), "none", false},
        {"/dev/zero", "none", false},
        {"tonebox", "none", false},
        {factory.getFullPathName(), "none", false},
        {userImpulse.getFullPathName(), "My 5pace", true},
        {"C:\\Users\\me\\My Space.wav", "none", false},
        {"tonebox/Gone.wav", "Gone", false}, // still shows its name
        {"", "none", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        toneBox.getState().setProperty ("impulseFileName", c.name, nullptr);
        EXPECT_EQ (ConvolutionEditor::toDisplayText (ConvolutionEditor::getImpulseText (toneBox)), c.text);

        // The render thread works on a copy, as the render job makes it.
        auto copy = toneBox.clone (nullptr);
        // The copy owns the effect and has to stay alive during the call. Processing it leaves the
        // effect shown in the editor with its own mode and knob values for the next row.
        const auto level = echoThrough (*dynamic_cast<ConvolutionEffect*> (copy.get()));

        // The two limits are set apart on purpose in the sense that a level between 0.01 and 0.05
        // passes neither, so a weak remainder of sound cannot be taken for an echo.
        if (c.read)
            EXPECT_GT (level, 0.05f);
        else
            EXPECT_LT (level, 0.01f);
    }
}

TEST_F (ToneBoxImpulseChoice, TheMenuListsNoneTheFactoryAndTheUsersImpulses)
{
    writeEchoImpulse (user.getChildFile ("Mine.wav"), 100);
    // A file of another kind is placed beside the impulse to show that the menu leaves it out.
    user.getChildFile ("notes.txt").replaceWithText ("not an impulse");

    auto& toneBox = add<ConvolutionEffect> ("Convolution");
    ConvolutionEditor editor (toneBox);
    auto& selector = editor.getImpulseSelector();

    auto menu = selector.getMenu();
    juce::StringArray names;
    std::function<void()> noneAction;
    // The ids are collected from the menu itself, so the test does not depend on how they are
    // numbered.
    std::map<juce::String, int> ids;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().isSeparator)
            continue;

        names.add (it.getItem().text);
        ids[it.getItem().text] = it.getItem().itemID;

        // The None item is kept as an action, while the impulses below are chosen by their ids;
        // the two ways of choosing are tested separately.
        if (it.getItem().text == "None")
            noneAction = it.getItem().action;
    }

    // The order is part of the check: None comes first, then the factory impulses by name, then
    // the user's own, so Mine stands after Space although it comes earlier in the alphabet.
    EXPECT_EQ (names, juce::StringArray ("None", "Cabinet", "Room", "Space", "Mine"));

    // A factory impulse is stored relative to the impulses folder, a user's one by its full path.
    const struct
    {
        const char* item;
        juce::String stored;
        const char* text;
    } choices[] = {
        {"Space", "tonebox/Space.wav", "5pace"},
        {"Mine", user.getChildFile ("Mine.wav").getFullPathName(), "Mine"},
        {"Cabinet", "tonebox/Cabinet.wav", "Cabinet"},
    };

    session.undoManager.clearUndoHistory();

    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.item);
        // The id is passed on directly, as if the menu had just closed with that choice.
        selector.menuItemChosen (ids[c.item]);
        EXPECT_EQ (toneBox.getState()["impulseFileName"].toString(), c.stored);
        EXPECT_EQ (ConvolutionEditor::toDisplayText (ConvolutionEditor::getImpulseText (toneBox)), c.text);
    }

    EXPECT_FALSE (session.undoManager.canUndo());

    // A dismissed menu, an unknown id and a file that vanished meanwhile change nothing.
    factory.getChildFile ("Room.wav").deleteFile();

    // An id of 0 is what a menu gives when it is closed without a choice, and 7 lies beyond the
    // five items listed. The id of Room was valid when the menu was built, but its file has been
    // deleted since. Cabinet was the last good choice and must stay stored.
    for (const int id : {0, 7, ids["Room"]})
    {
        SCOPED_TRACE (id);
        selector.menuItemChosen (id);
        EXPECT_EQ (toneBox.getState()["impulseFileName"].toString(), "tonebox/Cabinet.wav");
    }

    // "None" clears the impulse; once its button is gone it does nothing.
    ASSERT_TRUE (noneAction != nullptr);
    noneAction();
    EXPECT_EQ (toneBox.getState()["impulseFileName"].toString(), "");
    EXPECT_EQ (ConvolutionEditor::getImpulseText (toneBox), "none");

    // A second editor on the same effect provides a None action whose button can be destroyed
    // while the first editor's selector stays usable.
    auto other = std::make_unique<ConvolutionEditor> (toneBox);
    std::function<void()> orphanNone;
    auto otherMenu = other->getImpulseSelector().getMenu();

    for (juce::PopupMenu::MenuItemIterator it (otherMenu); it.next();)
        if (it.getItem().text == "None")
            orphanNone = it.getItem().action;

    // An impulse is stored again before the late None action runs. With the name still empty from
    // the step above, an action that wrongly cleared it would go unnoticed.
    selector.menuItemChosen (ids["Space"]);
    other.reset();
    ASSERT_TRUE (orphanNone != nullptr);
    orphanNone();
    EXPECT_EQ (toneBox.getState()["impulseFileName"].toString(), "tonebox/Space.wav");
}

/** Keeps the problems reported while it lives, in place of the sink installed before. */
class RecordingProblemSink : public zel::ProblemReporter::Sink
{
public:
    // The earlier sink is remembered before this object takes its place, and the destructor puts
    // it back. Several of these objects must therefore end in the reverse order of their making,
    // which local variables in nested scopes do by themselves.
    RecordingProblemSink() : previous (zel::ProblemReporter::getSink()) { zel::ProblemReporter::setSink (this); }
    ~RecordingProblemSink() override { zel::ProblemReporter::setSink (previous); }

    void problemReported (const juce::String& title, const juce::String& message) override
    {
        // Title and message are added together, so the same index in both lists belongs to one
        // report.
        titles.add (title);
        messages.add (message);
    }

    juce::StringArray titles, messages;

private:
    // This is only borrowed to be put back later, so it has to outlive the recording object.
    zel::ProblemReporter::Sink* previous;
};

TEST_F (ToneBoxImpulseChoice, TheUsersImpulsesFolderIsThereBeforeTheUserMakesIt)
{
    // A user who has never made the folder finds it once the editor was shown, and what is put
    // into it appears in the menu.
    ASSERT_TRUE (user.deleteRecursively());
    auto& toneBox = add<ConvolutionEffect> ("Convolution");

    {
        // The sink is in place before the editor is made, because the editor creates the folder
        // while it is being constructed and a failure would be reported right then.
        RecordingProblemSink problems;
        ConvolutionEditor editor (toneBox);
        EXPECT_TRUE (user.isDirectory());
        EXPECT_TRUE (problems.titles.isEmpty());
    }

    // The file is added after the first editor has gone, so it can only be found by looking into
    // the folder again.
    writeEchoImpulse (user.getChildFile ("Dropped In.wav"), 100);
    ConvolutionEditor editor (toneBox);
    auto menu = editor.getImpulseSelector().getMenu();
    juce::StringArray names;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        names.add (it.getItem().text);

    EXPECT_TRUE (names.contains ("Dropped In"));

    // A folder that cannot be made is reported to the user; the editor still works.
    ASSERT_TRUE (user.deleteRecursively());
    // A plain file with the folder's name makes it impossible to create the folder, which works
    // whatever rights the test runs with.
    ASSERT_TRUE (user.replaceWithText ("a file in the folder's place"));
    RecordingProblemSink problems;
    ConvolutionEditor blocked (toneBox);
    // Exactly one report with this title is expected. The assertion also makes sure that there is
    // a first message to look into on the next line.
    ASSERT_EQ (problems.titles, juce::StringArray ("Error"));
    EXPECT_TRUE (problems.messages[0].contains (user.getFullPathName()));
    // The menu must still offer something to choose, so the missing folder costs the user only
    // their own impulses.
    EXPECT_TRUE (blocked.getImpulseSelector().getMenu().containsAnyActiveItems());
    ASSERT_TRUE (user.deleteFile());
}

//==============================================================================
TEST_F (SpaceToneEditors, PicturesOfTheFourEditorsInTheirFramesOneWithAModulationArc)
{
    for (const auto* folder : {"editor_effects/reverb", "editor_effects/grainstretch",
                               "editor_effects/panner", "editor_effects/tonebox", "editor_effects/delay"})
        installEffectPictures (folder);

    auto& reverb = add<ReverbEffect> ("REVERB1");
    reverb.size.setNormalisedValue (0.6);
    reverb.tone.setNormalisedValue (0.4);
    reverb.mix.setNormalisedValue (0.3);
    auto& grain = add<GrainStretchEffect> ("GRAINSTRETCH");
    grain.stretch.setNormalisedValue (0.5);
    grain.grainFreq.setNormalisedValue (0.4);
    auto& panner = add<PannerEffect> ("PANNER");
    panner.pan.setNormalisedValue (0.7);
    auto& toneBox = add<ConvolutionEffect> ("Convolution");
    // The editor shows an impulse by its stored name even when the file is missing, as the row for
    // Gone.wav shows, so this picture does not need the sound file.
    toneBox.getState().setProperty ("impulseFileName", "tonebox/Space.wav", nullptr);
    toneBox.drive.setNormalisedValue (0.6);

    const struct
    {
        EditorEffect& effect;
        const char* name;
        // For the panner, the value of 0.7 moved by -0.4 puts the modulated position at 0.3, on
        // the other side of the centre, which gives a long arc that is easy to see.
        std::vector<double> shifts; // of the modulated picture's parameters; none: no such picture
    } frames[] = {
        {reverb, "reverb_editor", {}},
        {grain, "grain_stretch_editor", {}},
        {panner, "panner_editor", {-0.4}},
        {toneBox, "tonebox_editor", {}},
    };

    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());

    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.name);
        EffectEditorContainer frame (track, f.effect);
        // The frame is given its preferred width and the height of the dock's content before
        // anything is painted, so the picture has the size the dock would show.
        frame.setSize (frame.getPreferredWidth(), EffectsDock::contentHeight);
        auto* editor = editorIn (frame);
        ASSERT_NE (editor, nullptr);

        const auto plain = paintOf (frame);
        skintest::writePng (output.getChildFile (juce::String (f.name) + ".png"), plain);

        // The background fills the editor: no pixel of the middle row is left empty.
        const auto inFrame = editor->getBoundsInParent();
        // The editor is a direct child of the frame, so its bounds in the frame are also its place
        // in the picture. Two pixels are left out at each end of the row to keep the editor's
        // edges from counting.
        const auto middle = Rect (inFrame.getX() + 2, inFrame.getCentreY(), inFrame.getWidth() - 4, 1);
        EXPECT_EQ (imagecheck::countPixels (plain.getClippedImage (middle),
                                            [] (juce::Colour p) { return p.getAlpha() < 255; }),
                   0);

        // The plain picture has been written and checked by now, and a row without shifts needs
        // nothing more.
        if (f.shifts.empty())
            continue;

        auto region = shiftingRegion (f.effect, f.shifts);
        editor->showModulatedValue (4.0, 1.0, region->getModulationList());
        // The same frame is painted again with nothing changed but the modulation, so the pixels
        // that differ from the plain picture belong to the arc.
        const auto modulated = paintOf (frame);
        skintest::writePng (output.getChildFile (juce::String (f.name) + "_modulated.png"), modulated);
        // The arc is drawn translucent over the panel: it changes a ring of pixels.
        EXPECT_GT (countDiffering (plain, modulated, inFrame), 400);
    }
}
} // namespace spacetoneeditorstest

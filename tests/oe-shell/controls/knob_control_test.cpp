// The knob's component, drawn and dragged: filmstrip frames, the rotated image and the slider's
// thumb compared pixel by pixel for values across (and beyond) the range, the frame's size taken
// by a knob without one, and drags that run backwards when inverted and keep to the step.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_knob_control.h>
#include <controls/js_knob_model.h>

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>
#include <ui/ui_assets.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace knobcontroltest
{
const auto red = juce::Colour (0xffff0000);
const auto green = juce::Colour (0xff00ff00);
const auto blue = juce::Colour (0xff0000ff);
const auto white = juce::Colour (0xffffffff);
const auto cyan = juce::Colour (0xff00ffff);
const auto magenta = juce::Colour (0xffff00ff);
const auto yellow = juce::Colour (0xffffff00);
const auto black = juce::Colour (0xff000000);

/** An assets folder with a filmstrip of four 10 x 10 frames stacked top to bottom (red, green,
    blue, white), a 20 x 20 picture with a red mark at the middle of its top edge, and a blue
    10 x 10 thumb. */
struct KnobAssets
{
    KnobAssets()
    {
        folder.createDirectory();
        writeStrip ("strip.png", 10, {red, green, blue, white});

        // A strip of its own name for the double-resolution test: the caches are the process's.
        writeStrip ("retina_strip.png", 10, {red, green, blue, white});
        writeStrip ("retina_strip@2x.png", 20, {cyan, magenta, yellow, black});

        folder.getChildFile ("mark.svg")
            .replaceWithText ("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                              "<rect x='8' y='0' width='4' height='4' fill='#ff0000'/></svg>");
        folder.getChildFile ("thumb.svg")
            .replaceWithText ("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                              "<rect x='0' y='0' width='10' height='10' fill='#0000ff'/></svg>");
    }

    ~KnobAssets() { folder.deleteRecursively(); }

    /** Four square frames of that size, stacked top to bottom. */
    void writeStrip (const char* name, int size, std::initializer_list<juce::Colour> colours) const
    {
        juce::Image strip (juce::Image::ARGB, size, size * (int)colours.size(), true);
        int frame = 0;

        for (const auto colour : colours)
            strip.clear ({0, size * frame++, size, size}, colour);

        juce::FileOutputStream stream (folder.getChildFile (name));
        juce::PNGImageFormat().writeImageToStream (strip, stream);
        stream.flush();
    }

    juce::TemporaryFile temporary;
    juce::File folder = temporary.getFile();
    UiAssets assets{(folder.createDirectory(), folder)};
};

class AssetsOwner : public oeuitest::EngineUiContextOwner
{
public:
    explicit AssetsOwner (UiAssets& assetsToUse) : assets (assetsToUse) {}
    UiAssets* getUiAssets() override { return &assets; }
    UiAssets& assets;
};

class KnobControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OndrelControls::registerBuiltInControls();
        container = oeuitest::startEngineScripts (owner);
        ASSERT_EQ (run ("globalThis.ui = OndrelEngine.UI; 'ready'"), "ready");
    }

    void TearDown() override
    {
        control.reset();
        oeuitest::stopEngineScripts (container, owner);
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Makes the knob (or slider) of the YAML as the global "box" and its control. */
    JSKnobControl& show (const std::string& type, const std::string& yaml)
    {
        auto* model = oeuitest::loadBox<JSKnobModel> (*container, type, yaml);
        EXPECT_NE (model, nullptr);
        control.reset (model->createControl());
        return dynamic_cast<JSKnobControl&> (*control);
    }

    /** Sets the value as the script does and lets the notification arrive. */
    void setValue (double value)
    {
        run ("box.value = " + juce::String (value).toStdString() + "; 0");
        deliverMessages();
    }

    void deliverMessages() { svtest::pumpMessagesUntil ([] { return false; }, 50); }

    juce::Colour pixel (int x, int y)
    {
        return control->createComponentSnapshot (control->getLocalBounds(), false).getPixelAt (x, y);
    }

    KnobAssets files;
    AssetsOwner owner{files.assets};
    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::unique_ptr<juce::Component> control;
};

//==============================================================================
TEST_F (KnobControlTest, TheFilmstripFrameOfTheValueIsDrawnAndNothingBelowTheMinimum)
{
    auto& knob = show ("knob", "knob:\nfilmstrip:\n  path: strip.png\n  count: 4");
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 10, 10)) << "a knob without a size takes the frame's";
    EXPECT_EQ (run ("[box.filmstrip.direction, box.filmstrip.width, box.filmstrip.height].join()"), "vertical,10,10");

    struct Case
    {
        double value;
        juce::Colour expected;
    };

    const Case cases[] = {{0.0, red},   {30.0, green}, {50.0, blue},  {99.0, white},
                          {100.0, white}, {150.0, white}, {-1.0, juce::Colours::transparentBlack}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        setValue (c.value);
        EXPECT_EQ (pixel (5, 5), c.expected);
    }

    // An empty range divides by nothing: the first frame.
    run ("box.min = 50; box.max = 50; 0");
    setValue (50.0);
    EXPECT_EQ (pixel (5, 5), red);
}

TEST_F (KnobControlTest, ADoubleResolutionStripIsCutAtTwiceTheFrameSize)
{
    auto& knob = show ("knob", "knob:\nvalue: 50\nfilmstrip:\n  path: retina_strip.png\n  count: 4");
    EXPECT_EQ (pixel (5, 5), blue);

    // On a display of scale 2 the "@2x" strip: frames of 20 pixels, the knob still 10 x 10.
    files.assets.setRetina (true);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    EXPECT_EQ (pixel (5, 5), yellow);
    setValue (99.0);
    EXPECT_EQ (pixel (5, 5), black);
    files.assets.setRetina (false);
    EXPECT_EQ (pixel (5, 5), white);
}

TEST_F (KnobControlTest, AStripThatCannotBeCutGivesTheToolkitsKnob)
{
    // The frame size of the defaults makes no count: no frame is cut, the toolkit draws its knob.
    auto& strip = show ("knob", "knob:\nwidth: 40\nheight: 40\nfilmstrip.path: strip.png\nvalue: 50");
    EXPECT_EQ (run ("box.filmstrip.count"), "-10") << "the width over a frame width of -1";
    const auto withStrip = strip.createComponentSnapshot (strip.getLocalBounds(), false);

    auto& plain = show ("knob", "knob:\nwidth: 40\nheight: 40\nvalue: 50");
    const auto toolkit = plain.createComponentSnapshot (plain.getLocalBounds(), false);
    int painted = 0, differing = 0;

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            painted += toolkit.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            differing += withStrip.getPixelAt (x, y) != toolkit.getPixelAt (x, y) ? 1 : 0;

            for (const auto frame : {red, green, blue, white})
                EXPECT_NE (withStrip.getPixelAt (x, y), frame);
        }

    EXPECT_GT (painted, 100);
    EXPECT_EQ (differing, 0);
}

TEST_F (KnobControlTest, TheImageTurnsBetweenItsAnglesAndFillsTheKnob)
{
    show ("knob", "knob:\nimage: mark.svg\nwidth: 40\nheight: 40\nvalue: 50");

    // Upright in the middle of the range: the mark at the top, stretched to twice its size.
    EXPECT_EQ (pixel (20, 3), red);
    EXPECT_NE (pixel (20, 3), red.withAlpha (0.0f));

    setValue (0.0); // -120 degrees: the mark lower left
    EXPECT_NE (pixel (20, 3), red);
    setValue (100.0); // 120 degrees: lower right
    EXPECT_NE (pixel (20, 3), red);

    run ("box.minRotation = 90; box.maxRotation = 90; 0");
    deliverMessages();
    EXPECT_EQ (pixel (37, 20), red) << "a quarter turn puts the mark at the right edge";
}

TEST_F (KnobControlTest, TheThumbRunsUpTheSliderAndDownWhenInverted)
{
    show ("slider", "slider:\nthumb_image: thumb.svg\nwidth: 10\nheight: 100");
    EXPECT_EQ (run ("[box.sliderBounds.y, box.sliderBounds.height].join()"), "5,90") << "the track is inset by half the thumb";

    setValue (0.0);
    EXPECT_EQ (pixel (5, 95), blue);
    EXPECT_NE (pixel (5, 5), blue);

    setValue (100.0);
    EXPECT_EQ (pixel (5, 5), blue);
    EXPECT_NE (pixel (5, 95), blue);

    run ("box.inverted = true; 0");
    deliverMessages();
    EXPECT_EQ (pixel (5, 95), blue);
}

//==============================================================================
namespace
{
juce::MouseEvent mouseAt (juce::Component& component, float y, float pressY, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            {5.0f, y},
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            {5.0f, pressY},
            now,
            1,
            dragged};
}

/** Drags the slider from y 50 by dy and gives its value afterwards. */
double dragBy (juce::Slider& slider, float dy)
{
    slider.mouseDown (mouseAt (slider, 50.0f, 50.0f, false));
    slider.mouseDrag (mouseAt (slider, 50.0f + dy, 50.0f, true));
    slider.mouseUp (mouseAt (slider, 50.0f + dy, 50.0f, true));
    return slider.getValue();
}
} // namespace

TEST_F (KnobControlTest, DragsRunBackwardsWhenInvertedAndKeepToTheStep)
{
    struct Case
    {
        const char* name;
        const char* yaml;
        float dy;
        double expected;
    };

    // A knob turns its whole range over 250 pixels, a slider over its own length.
    const Case cases[] = {
        {"a knob dragged up", "knob:\nwidth: 100\nheight: 100\nvalue: 50", -25.0f, 60.0},
        {"an inverted knob dragged up", "knob:\nwidth: 100\nheight: 100\nvalue: 50\ninverted: true", -25.0f, 40.0},
        {"a stepped knob", "knob:\nwidth: 100\nheight: 100\nvalue: 50\nstep_size: 5", -12.0f, 55.0},
        {"a slider dragged up", "slider:\nwidth: 20\nheight: 100\nvalue: 50", -10.0f, 60.0},
        {"an inverted slider dragged up", "slider:\nwidth: 20\nheight: 100\nvalue: 50\ninverted: true", -10.0f, 40.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& knob = show (c.yaml[0] == 's' ? "slider" : "knob", c.yaml);
        EXPECT_NEAR (dragBy (knob, c.dy), c.expected, 1e-9);
        EXPECT_NEAR (run ("box.value").empty() ? -1.0 : std::stod (run ("box.value")), c.expected, 1e-9)
            << "the model took the user's value";
    }
}

TEST_F (KnobControlTest, AChangeWhileTheKnobOrAParentIsDisabledDoesNotReachTheModel)
{
    juce::Component parent;
    auto& knob = show ("knob", "knob:\nwidth: 40\nheight: 40\nvalue: 10");
    parent.addAndMakeVisible (knob);
    parent.setEnabled (false);

    knob.setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (run ("box.value"), "10");

    parent.setEnabled (true);
    knob.setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (run ("box.value"), "70");
    parent.removeChildComponent (&knob);
}
} // namespace knobcontroltest

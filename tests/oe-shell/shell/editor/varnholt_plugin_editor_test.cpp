// The instrument plug-in's editor in-process, made by its processor as a host makes it and
// drawn as a host's window would draw it, at display scale 1 and 2: its window background (the
// double-resolution variant at 2) under the text it shows while the script has no window model.
// The pictures are kept in the test output folder. With a window model: the editor's size, its
// children's scale, its resize corner and limits, a resize by a drag of the corner written back
// into the model, its bound value and the script's callback, the windows that come and go, and
// the window's own background (fill, rounded corners, border and picture) painted in place of the
// editor's.

#include <common/sv_message_pump.h>
#include <oe-shell/scripting/script_test_support.h>
#include <oe-shell/ui/ui_test_models.h>
#include <shell/varnholt_audio_processor.h>
#include <shell/varnholt_plugin_editor.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace
{
/** Points the resource folder at the demo content while it lives. */
struct InstrumentsFolder
{
    explicit InstrumentsFolder (const std::string& folder)
    {
        if (const char* old = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"))
            previous = old;

        ::setenv ("SONIVAULT_INSTRUMENTS_DIR", folder.c_str(), 1);
    }

    ~InstrumentsFolder()
    {
        if (previous.empty())
            ::unsetenv ("SONIVAULT_INSTRUMENTS_DIR");
        else
            ::setenv ("SONIVAULT_INSTRUMENTS_DIR", previous.c_str(), 1);
    }

    std::string previous;
};

/** Where pictures for a person to look at go: $SONIVAULT_TEST_OUTPUT_DIR, else "test-output"
    beside the test program, as the application's screenshot tests keep theirs. */
juce::File testOutputFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_TEST_OUTPUT_DIR", {});
    const auto folder = fromEnvironment.isNotEmpty()
                            ? juce::File (fromEnvironment)
                            : juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getSiblingFile ("test-output");
    folder.createDirectory();
    return folder;
}

void keep (const juce::Image& picture, const juce::String& name)
{
    const auto file = testOutputFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out)) << name;
}

juce::File demoAssets()
{
    return juce::File (OE_SHELL_DEMO_INSTRUMENTS_DIR).getChildFile (JucePlugin_Name).getChildFile ("assets");
}

/** The demo content with a user-interface description that gives no window, in a folder of its
    own: the default script of a processor that finds it there loads the instrument and no window
    model (without a description at all it would load the generated window). */
juce::File contentWithoutInterface()
{
    static const juce::File folder = []
    {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("editor-content-without-interface", {}, false);
        const auto product = made.getChildFile (JucePlugin_Name);
        juce::File (OE_SHELL_DEMO_INSTRUMENTS_DIR).getChildFile (JucePlugin_Name).copyDirectoryTo (product);
        product.getChildFile ("interface.yaml").replaceWithText ("{}\n");
        product.getChildFile ("interface.js").deleteFile();
        return made;
    }();

    return folder;
}

/** Counts the pixels of the rectangle where the two pictures differ. */
int differingPixels (const juce::Image& drawn, const juce::Image& expected, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (drawn.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).getARGB())
                ++count;

    return count;
}

/** A control type of the test's own, whose models make plain test controls, for a script to
    describe a window with. */
void constructTestModel (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    auto* model =
        new oeuitest::TestModel (info[0].As<v8::Object>(), info.GetIsolate()); // owned by its object
    model->wrap (info.This());
}

UiModelBase* makeTestModel (v8::Isolate* isolate, const YAML::Node& node)
{
    auto type = v8::FunctionTemplate::New (isolate, &constructTestModel);
    type->InstanceTemplate()->SetInternalFieldCount (1);
    return constructModelForNode (isolate, type->GetFunction (isolate->GetCurrentContext()).ToLocalChecked(),
                                  node);
}

const auto boxType = ControlTypeRegistry::registerType ("test_editor_box", &makeTestModel);

/** Counts a retina listener's calls. */
struct CountingListener : RetinaListener
{
    CountingListener() { RetinaListener::registerListener (this); }
    ~CountingListener() override { RetinaListener::unregisterListener (this); }
    void retinaChanged() override { ++calls; }
    int calls = 0;
};

class VarnholtPluginEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (processor.hasEditor());
        editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override { editor = nullptr; }

    juce::Image draw (float scale)
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    InstrumentsFolder instruments{contentWithoutInterface().getFullPathName().toStdString()};
    VarnholtAudioProcessor processor;
    std::unique_ptr<VarnholtPluginEditor> editor;
};
} // namespace

TEST_F (VarnholtPluginEditorTest, DrawsItsBackgroundAtTheDisplaysResolutionUnderTheFailureText)
{
    ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (600, 400));

    const struct
    {
        float scale;
        const char* background;
        const char* kept;
    } cases[]{{1.0f, "background.png", "instrument_editor_x1.png"},
              {2.0f, "background@2x.png", "instrument_editor_x2.png"},
              {1.0f, "background.png", nullptr}}; // and back

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.background);
        const auto drawn = draw (row.scale);

        if (row.kept != nullptr)
            keep (drawn, row.kept);

        const auto expected = juce::ImageFileFormat::loadFrom (demoAssets().getChildFile (row.background));
        ASSERT_TRUE (expected.isValid());
        ASSERT_EQ (drawn.getBounds(), expected.getBounds());

        // The failure text sits in the middle band; everywhere else the window shows the
        // background pixel for pixel.
        const auto bounds = drawn.getBounds();
        const auto middle = bounds.withSizeKeepingCentre (bounds.getWidth(), bounds.getHeight() / 4);
        EXPECT_EQ (differingPixels (drawn, expected, bounds.withBottom (middle.getY())), 0);
        EXPECT_EQ (differingPixels (drawn, expected, bounds.withTop (middle.getBottom())), 0);
        EXPECT_GT (differingPixels (drawn, expected, middle), 0);
    }
}

TEST_F (VarnholtPluginEditorTest, RetinaFollowsTheDisplayScaleExactlyAtTwoAndFour)
{
    auto* processorAssets = processor.getUiAssets();
    ASSERT_NE (processorAssets, nullptr);
    const CountingListener listener;

    const struct
    {
        float scale;
        bool retina;
        int calls; // the listener's calls so far: one per flag that changed, the processor's and the editor's
    } cases[]{{1.0f, false, 0}, {1.5f, false, 0}, {2.0f, true, 2}, {2.0f, true, 2},
              {3.0f, false, 4}, {4.0f, true, 6},  {1.0f, false, 8}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.scale);
        draw (row.scale);
        EXPECT_EQ (editor->isRetina(), row.retina);
        EXPECT_EQ (processorAssets->retina, row.retina);
        EXPECT_EQ (listener.calls, row.calls);
    }
}

TEST_F (VarnholtPluginEditorTest, AReopenedEditorSetsTheProcessorsFlagAnew)
{
    auto* processorAssets = processor.getUiAssets();
    ASSERT_NE (processorAssets, nullptr);

    // The processor's record outlives its editors and keeps the flag the last one left; a new
    // editor starts without retina and sets both flags by the scale of its first paint, also when
    // its own flag does not change.
    const struct
    {
        float closedAt, reopenedAt;
        const char* background;
    } cases[]{{2.0f, 1.0f, "background.png"}, {2.0f, 2.0f, "background@2x.png"}, {1.0f, 4.0f, nullptr}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (juce::String (row.closedAt) + " then " + juce::String (row.reopenedAt));
        draw (row.closedAt);
        editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        EXPECT_FALSE (editor->isRetina());

        const auto drawn = draw (row.reopenedAt);
        const auto retina = row.reopenedAt != 1.0f;
        EXPECT_EQ (editor->isRetina(), retina);
        EXPECT_EQ (processorAssets->retina, retina);

        if (row.background != nullptr)
        {
            const auto expected =
                juce::ImageFileFormat::loadFrom (demoAssets().getChildFile (row.background));
            EXPECT_EQ (
                differingPixels (drawn, expected, drawn.getBounds().withHeight (drawn.getHeight() / 4)), 0);
        }
    }
}

TEST_F (VarnholtPluginEditorTest, AWindowModelTakesTheEditorAsItsControlUntilItCloses)
{
    editor = nullptr;
    ASSERT_NE (processor.getUiContext(), nullptr);
    ASSERT_EQ (OndrelEngine::testing::evaluate (
                   *processor.getScriptHost(),
                   "String(OndrelEngine.UI.loadUIfromYAML("
                   "'window: {width: 600, height: 400, children: [{test_editor_box: ~, id: box}]}'))"),
               "true");

    UiModelBase* window = nullptr;
    JSUiWrapper::withWrapperOf (processor.getUiContext()->getIsolate(),
                                [&window] (JSUiWrapper& wrapper) { window = wrapper.getWindowModel(); });
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (window->getChildren().size(), 1u);
    auto* box = window->getChildren().front();

    editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (window->getControl(), editor.get());
    ASSERT_NE (box->getControl(), nullptr);
    EXPECT_EQ (box->getControl()->getParentComponent(), editor.get());

    // With a window model there is no failure text, and the editor's own picture gives way to
    // the window's background, which this description leaves empty: black all over.
    const auto drawn = draw (1.0f);
    juce::Image black (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), false);
    black.clear (black.getBounds(), juce::Colours::black);
    EXPECT_EQ (differingPixels (drawn, black, drawn.getBounds()), 0);

    // Closing lets go of the window model and deletes the controls below it; a new editor builds
    // them again.
    editor = nullptr;
    EXPECT_EQ (window->getControl(), nullptr);
    EXPECT_EQ (window->getListener(), nullptr);
    EXPECT_EQ (box->getControl(), nullptr);
    EXPECT_EQ (oeuitest::TestControl::numAlive, 0);

    editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
    EXPECT_EQ (window->getControl(), editor.get());
    EXPECT_NE (box->getControl(), nullptr);
    EXPECT_EQ (oeuitest::TestControl::numAlive, 1);
}

//==============================================================================
namespace
{
/** The text of a JavaScript string literal holding the text. */
std::string quoted (const std::string& text)
{
    std::string literal = "'";

    for (const auto character : text)
        literal += character == '\n' ? std::string ("\\n") : std::string (1, character);

    return literal + "'";
}

/** A synthetic drag of the resize corner: pressed at its middle, moved by the offset in the
    editor's parent's coordinates (the screen's, for a window), released. */
void dragCorner (juce::Component& corner, juce::Point<float> offset)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto down = corner.localPointToGlobal (corner.getLocalBounds().getCentre().toFloat());
    const auto now = juce::Time::getCurrentTime();

    // Each event is made where the corner is when it comes, as the mouse's events are.
    const auto event = [&] (juce::Point<float> at, bool dragged)
    {
        return juce::MouseEvent (
            source, corner.getLocalPoint (nullptr, at), juce::ModifierKeys::leftButtonModifier,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY, &corner, &corner, now, corner.getLocalPoint (nullptr, down),
            now, 1, dragged);
    };

    corner.mouseDown (event (down, false));

    // In steps, as a hand moves: the corner moves and scales with the window meanwhile.
    for (int step = 1; step <= 4; ++step)
        corner.mouseDrag (event (down + offset * ((float)step / 4.0f), true));

    corner.mouseUp (event (down + offset, true));
}

/** The horizontal scale of a component's transform (1 without one); the editor's transforms
    scale alike in both directions and never rotate. */
float scaleOf (const juce::Component& component)
{
    return component.getTransform().mat00;
}

/** The processor of the drum edition over the demo content, whose default script gives its
    window; the tests give it descriptions of their own. */
/** Whether two colours are the same within a channel's rounding. */
bool closeTo (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2 &&
           std::abs (a.getBlue() - b.getBlue()) <= 2;
}

/** What a picture the editor drew at the scale shows of a window background whose picture
    leaves a clear margin of 10 points: black outside the rounded corner, the border colour on
    the edge, the fill between the border and the picture, and inside the picture (its "@2x"
    variant at 2) over the fill, pixel for pixel, in the area given (in points), which no control
    covers. */
void expectWindowBackground (const juce::Image& drawn, float scale, juce::Colour fill, juce::Colour border,
                             const juce::String& pictureName, juce::Rectangle<int> clearArea)
{
    const auto at = [&] (int x, int y) { return drawn.getPixelAt ((int)(x * scale), (int)(y * scale)); };
    const auto picture = juce::ImageFileFormat::loadFrom (
        demoAssets().getChildFile (scale == 2.0f ? pictureName.replace (".png", "@2x.png") : pictureName));
    ASSERT_TRUE (picture.isValid()) << pictureName;

    EXPECT_EQ (at (0, 0).getARGB(), juce::Colours::black.getARGB());
    EXPECT_TRUE (closeTo (at (1, 200), border)) << at (1, 200).toString();
    EXPECT_TRUE (closeTo (at (6, 200), fill)) << at (6, 200).toString();

    int differing = 0;

    for (int y = clearArea.getY(); y < clearArea.getBottom(); y += 7)
        for (int x = clearArea.getX(); x < clearArea.getRight(); x += 5)
        {
            const auto px = (int)(x * scale), py = (int)(y * scale);
            differing +=
                closeTo (drawn.getPixelAt (px, py), fill.overlaidWith (picture.getPixelAt (px, py))) ? 0 : 1;
        }

    EXPECT_EQ (differing, 0);
}

/** A colour text of the window's background values, parsed. */
juce::Colour parsed (const std::string& text)
{
    bool understood = false;
    return colourFromString (text, understood);
}
class WindowEditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor = nullptr;
        svtest::pumpMessagesFor (20);
    }

    std::string run (const std::string& source)
    {
        return OndrelEngine::testing::evaluate (*processor.getScriptHost(), source);
    }

    /** Loads the description; "true" when it loaded, else what the loader threw. */
    std::string load (const std::string& yaml)
    {
        return run ("try { String(OndrelEngine.UI.loadUIfromYAML(" + quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + e }");
    }

    juce::Image draw (float scale)
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    /** Makes the editor and shows it, as a host's window does. */
    void open()
    {
        editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
    }

    /** Runs the message loop until what the script posted so far is handled: the message
        thread's queue delivers in order, so a call posted now runs after it. */
    void settle()
    {
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        EXPECT_TRUE (svtest::pumpMessagesUntil ([handled] { return *handled; }));
    }

    juce::Component* box() const
    {
        for (auto* child : editor->getChildren())
            if (dynamic_cast<oeuitest::TestControl*> (child) != nullptr)
                return child;

        return nullptr;
    }

    InstrumentsFolder instruments{OE_SHELL_DEMO_INSTRUMENTS_DIR};
    VarnholtAudioProcessor processor;
    std::unique_ptr<VarnholtPluginEditor> editor;
};

const std::string scaledWindow = "window:\n"
                                 "  id: main\n"
                                 "  ui_scale&: demo.scale\n"
                                 "  ui_scale_min: 0.5\n"
                                 "  ui_scale_max: 2\n"
                                 "  children:\n"
                                 "    - {test_editor_box: ~, id: box}\n";

/** What the script heard: its "uiScale" callback's arguments, then what reached the binding. */
const std::string heardByScript =
    "heard.map(s => s.toFixed(6)).join() + ' / ' + wrote.map(s => s.toFixed(6)).join()";

/** The last of each: a drag resizes the window at each step of the mouse. */
const std::string lastHeardByScript =
    "[heard, wrote].map(a => a.length ? a[a.length - 1].toFixed(6) : '-').join(' / ')";

const std::string listenForScale = "globalThis.heard = []; globalThis.wrote = [];"
                                   "_registerBinding('demo', 'scale', 1);"
                                   "_registerTriggerFunction({}, 'demo', 'scale', v => wrote.push(v));"
                                   "'listening'";
} // namespace

TEST_F (WindowEditorTest, TheDemoWindowOpensAtItsSizeWithItsCornerAndKeepsTheScaleTheUserGives)
{
    ASSERT_NO_FATAL_FAILURE (open());
    auto* window = editor->getWindowModel();
    ASSERT_NE (window, nullptr) << "the default script loaded no window";
    EXPECT_EQ (window->getControl(), editor.get());
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (800, 800));
    ASSERT_NE (editor->getResizeCorner(), nullptr);
    EXPECT_TRUE (editor->getResizeCorner()->isVisible());

    // No failure text: the window shows the demo's own background at either resolution.
    const auto values = window->getBackgroundValues();
    EXPECT_EQ (values.image, "window_panel.png");

    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        // The demo's controls leave a strip across the window clear (under the pattern's rows).
        expectWindowBackground (draw (scale), scale, parsed (values.backgroundColour),
                                parsed (values.borderColour), values.image, {30, 482, 740, 6});
    }

    dragCorner (*editor->getResizeCorner(), {400.0f, 300.0f});
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (1200, 1200));
    EXPECT_TRUE (
        OndrelEngine::testing::eventually ([this] { return run ("String(interfaceScale)") == "1.5"; }))
        << "the demo's script did not hear the scale";
}

TEST_F (WindowEditorTest, TheEditorShowsTheBaseSizeTimesTheScaleWithEveryChildScaled)
{
    const struct
    {
        const char* keys; // of the window
        juce::Rectangle<int> size;
        float scale;
        bool corner;
        juce::Rectangle<int> smallest, largest;
    } cases[]{
        {"", {640, 480}, 1.0f, false, {}, {}},
        {"ui_scale: 1", {640, 480}, 1.0f, false, {}, {}},
        {"ui_scale: 1.5\n  ui_scale_min: 0.5\n  ui_scale_max: 2",
         {960, 720},
         1.5f,
         true,
         {320, 240},
         {1280, 960}},
        {"width: 300\n  height: 200\n  ui_scale: 1.5\n  ui_scale_min: 1\n  ui_scale_max: 1.5",
         {450, 300},
         1.5f,
         true,
         {300, 200},
         {450, 300}},
        // Limits below 0 and a largest below the smallest hold at 0 and at the smallest.
        {"ui_scale_min: -1\n  ui_scale_max: -2", {640, 480}, 1.0f, true, {0, 0}, {0, 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        editor = nullptr;
        ASSERT_EQ (load (std::string ("window:\n  children: [{test_editor_box: ~}]\n  ") + c.keys), "true");
        ASSERT_NO_FATAL_FAILURE (open());

        EXPECT_EQ (editor->getLocalBounds(), c.size);
        ASSERT_NE (box(), nullptr);
        EXPECT_FLOAT_EQ (scaleOf (*box()), c.scale);

        auto* corner = editor->getResizeCorner();
        ASSERT_NE (corner, nullptr);
        EXPECT_EQ (corner->isVisible(), c.corner);

        if (!c.corner)
            continue;

        // The corner sits at the bottom right of the base size and scales with the rest.
        EXPECT_EQ (corner->getBoundsInParent(),
                   c.size.withLeft (c.size.getRight() - juce::roundToInt (16 * c.scale))
                       .withTop (c.size.getBottom() - juce::roundToInt (16 * c.scale)));
        const auto& limits = editor->getResizeLimits();
        EXPECT_EQ (juce::Rectangle<int> (limits.getMinimumWidth(), limits.getMinimumHeight()), c.smallest);
        EXPECT_EQ (juce::Rectangle<int> (limits.getMaximumWidth(), limits.getMaximumHeight()), c.largest);
    }

    // The editor takes the window's alpha and keyboard-focus flags.
    editor = nullptr;
    ASSERT_EQ (load ("window:\n  alpha: 0.5\n  click_grabs_keyboard_focus: false"), "true");
    ASSERT_NO_FATAL_FAILURE (open());
    EXPECT_NEAR (editor->getAlpha(), 0.5f, 1.0f / 255.0f); // a component keeps its alpha in 8 bits
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_FALSE (editor->getMouseClickGrabsKeyboardFocus());
}

TEST_F (WindowEditorTest, AResizeByTheCornerWritesTheScaleIntoTheModelItsBindingAndTheScript)
{
    ASSERT_EQ (run (listenForScale), "listening");
    ASSERT_EQ (load (scaledWindow), "true");
    ASSERT_EQ (run ("OndrelEngine.UI.getControlById('main').on('uiScale', s => heard.push(s)); 'on'"), "on");
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (640, 480));
    auto* window = editor->getWindowModel();
    ASSERT_NE (window, nullptr);

    const struct
    {
        juce::Point<float> drag;
        juce::Rectangle<int> size;
        float scale;
    } drags[]{
        {{160.0f, 120.0f}, {800, 600}, 1.25f},
        {{1000.0f, 1000.0f}, {1280, 960}, 2.0f},      // held at the largest scale
        {{-2000.0f, -2000.0f}, {320, 240}, 0.5f},     // and at the smallest
        {{0.0f, 80.0f}, {427, 320}, 320.0f / 480.0f}, // at the base's aspect ratio
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.size.toString());
        dragCorner (*editor->getResizeCorner(), d.drag);
        EXPECT_EQ (editor->getLocalBounds(), d.size);
        EXPECT_FLOAT_EQ ((float)window->getUiScale(), d.scale);
        EXPECT_FLOAT_EQ (scaleOf (*box()), d.scale);
        EXPECT_FLOAT_EQ (scaleOf (*editor->getResizeCorner()), d.scale);
        const auto cornerEnd = editor->getResizeCorner()->getBoundsInParent().getBottomRight();
        EXPECT_LE (cornerEnd.getDistanceFrom (d.size.getBottomRight()), 1)
            << "the corner left the window's corner";

        const auto text = juce::String ((double)d.scale, 6).toStdString();
        EXPECT_TRUE (OndrelEngine::testing::eventually (
            [&] { return run (lastHeardByScript) == text + " / " + text; }))
            << run (heardByScript);
    }
}

TEST_F (WindowEditorTest, AScriptsChangesReachTheOpenEditorAndOnlyTheUsersResizesComeBack)
{
    ASSERT_EQ (run (listenForScale), "listening");
    ASSERT_EQ (load (scaledWindow), "true");
    ASSERT_EQ (run ("globalThis.w = OndrelEngine.UI.getControlById('main'); w.on('uiScale', s => "
                    "heard.push(s)); 'on'"),
               "on");
    ASSERT_NO_FATAL_FAILURE (open());

    const struct
    {
        const char* script;
        juce::Rectangle<int> size;
        float childScale;
    } changes[]{
        // Beyond the largest scale: accepted as it is.
        {"w.uiScale = 3", {1920, 1440}, 3.0f},
        {"w.width = 200; w.height = 100; w.uiScale = 2", {400, 200}, 2.0f},
        // No finite size: the editor keeps its size and its children their scale.
        {"w.uiScale = Infinity", {400, 200}, 2.0f},
        {"w.uiScale = NaN", {400, 200}, 2.0f},
        // Nor a size that no int holds; its children still take the scale.
        {"w.uiScale = 1e10", {400, 200}, 1e10f},
        {"w.uiScale = 2", {400, 200}, 2.0f},
        // A scale of 0 has no transform that can be inverted: the children keep theirs.
        {"w.uiScale = 0", {0, 0}, 2.0f},
        {"w.uiScale = -1", {0, 0}, -1.0f},
        {"w.uiScale = 1", {200, 100}, 1.0f},
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.script);
        ASSERT_EQ (run (std::string (c.script) + "; 'set'"), "set");
        settle();
        EXPECT_EQ (editor->getLocalBounds(), c.size);
        EXPECT_FLOAT_EQ (box()->getTransform().mat00, c.childScale);
    }

    // None of them was a resize of the user's: the script heard nothing, the binding got nothing.
    EXPECT_EQ (run (heardByScript), " / ");

    // The common properties the editor takes follow at once.
    ASSERT_EQ (run ("w.alpha = 0.25; w.wantsKeyboardFocus = false; w.visible = false; 'set'"), "set");
    settle();
    EXPECT_NEAR (editor->getAlpha(), 0.25f, 1.0f / 255.0f);
    EXPECT_FALSE (editor->getWantsKeyboardFocus());
    EXPECT_TRUE (editor->isVisible()) << "the window's visibility is the editor's attachment";
    EXPECT_EQ (editor->getWindowModel()->getControl(), editor.get());

    // New limits apply, but the corner neither comes nor goes.
    ASSERT_EQ (run ("w.uiScaleMin = 1; w.uiScaleMax = 1; 'set'"), "set");
    settle();
    ASSERT_NE (editor->getResizeCorner(), nullptr);
    EXPECT_TRUE (editor->getResizeCorner()->isVisible());
    EXPECT_EQ (editor->getResizeLimits().getMaximumHeight(), 100);

    // A base height of 0 gives no aspect ratio and no scale: the editor keeps the ratio it had,
    // and a resize leaves the model's scale.
    ASSERT_EQ (run ("w.uiScaleMax = 3; w.height = 0; 'set'"), "set");
    settle();
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (200, 0));
    EXPECT_DOUBLE_EQ (editor->getResizeLimits().getFixedAspectRatio(), 2.0);
    editor->setSize (300, 50);
    EXPECT_EQ (run ("String(w.uiScale)"), "1");
    svtest::pumpMessagesFor (20);
    EXPECT_EQ (run (heardByScript), " / ");
}

TEST_F (WindowEditorTest, AWindowThatAppearsOrIsReplacedWhileTheEditorIsOpenIsShown)
{
    // The values a script sets while no editor is open wait for the next one.
    ASSERT_EQ (load ("window:\n  id: main\n  children: [{test_editor_box: ~}]"), "true");
    ASSERT_EQ (run ("OndrelEngine.UI.getControlById('main').uiScale = 1.5; 'set'"), "set");
    settle();
    ASSERT_NO_FATAL_FAILURE (open());
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (960, 720));
    auto* first = editor->getWindowModel();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (oeuitest::TestControl::numAlive, 1);

    // A new description replaces the window: the editor lets go of the old one (and the controls
    // of its models) before the old models may go, and shows the new one.
    auto replaced = std::async (std::launch::async,
                                [this]
                                {
                                    return load ("window:\n  id: second\n  width: 300\n  height: 200\n"
                                                 "  children: [{test_editor_box: ~}, {test_editor_box: ~}]");
                                });
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return replaced.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    ASSERT_EQ (replaced.get(), "true");
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return editor->getWindowModel() != nullptr && editor->getWindowModel() != first; }));
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (300, 200));
    EXPECT_EQ (oeuitest::TestControl::numAlive, 2);
    EXPECT_EQ (editor->getWindowModel()->getControl(), editor.get());

    // Closing lets go of the window: invisible, without links to the editor.
    auto* second = editor->getWindowModel();
    EXPECT_TRUE (second->isVisible());
    editor = nullptr;
    EXPECT_FALSE (second->isVisible());
    EXPECT_EQ (second->getControl(), nullptr);
    EXPECT_EQ (second->getWindowListener(), nullptr);
    EXPECT_EQ (oeuitest::TestControl::numAlive, 0);
}

TEST_F (WindowEditorTest, AnEditorLetsGoOfItsWindowWhenTheScriptEnvironmentEnds)
{
    ASSERT_EQ (load ("window:\n  children: [{test_editor_box: ~}]"), "true");
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_NE (editor->getWindowModel(), nullptr);
    ASSERT_EQ (oeuitest::TestControl::numAlive, 1);

    // The environment's end waits a little for the message thread, which runs here meanwhile.
    auto stopped = std::async (std::launch::async, [this] { return processor.getScriptHost()->stop(); });
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return stopped.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    EXPECT_TRUE (stopped.get());
    settle();

    EXPECT_EQ (editor->getWindowModel(), nullptr);
    EXPECT_EQ (oeuitest::TestControl::numAlive, 0) << "a control outlived the environment of its model";
    EXPECT_EQ (editor->getNumChildComponents(), 0);
}

TEST_F (VarnholtPluginEditorTest, AWindowThatAppearsWhileTheEditorShowsTheFailureTextIsShown)
{
    ASSERT_EQ (editor->getWindowModel(), nullptr);
    ASSERT_EQ (
        OndrelEngine::testing::evaluate (*processor.getScriptHost(),
                                         "String(OndrelEngine.UI.loadUIfromYAML('window: {ui_scale: 0.5}'))"),
        "true");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return editor->getWindowModel() != nullptr; }));
    EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (320, 240));
}

TEST_F (WindowEditorTest, TheWindowsBackgroundIsPaintedFromItsModelAndFollowsTheScript)
{
    ASSERT_NO_FATAL_FAILURE (open());
    ASSERT_EQ (
        load ("window: {id: win, width: 800, height: 800, background_color: FF102030, corner_radius: 20,"
              " background_image: window_panel.png, border: {width: 4, color: FFFF0000, focus_color: red}}"),
        "true");
    settle();
    ASSERT_NE (editor->getWindowModel(), nullptr);
    ASSERT_EQ (editor->getWindowModel()->getId(), "win");

    // The retina switch in between reloads the picture: the "@2x" one at 2, the plain one back at 1.
    for (const auto scale : {1.0f, 2.0f, 1.0f})
    {
        SCOPED_TRACE (scale);
        expectWindowBackground (draw (scale), scale, juce::Colour (0xff102030), juce::Colours::red,
                                "window_panel.png", {30, 30, 740, 540});
    }

    // A script's changes reach the editor through the window's deliveries.
    ASSERT_EQ (run ("const w = OndrelEngine.UI.getControlById('win'); w.backgroundColor = 'FF00FF00';"
                    " w.border.width = 0; w.backgroundImage = ''; 'set'"),
               "set");
    settle();
    const auto drawn = draw (1.0f);
    EXPECT_EQ (drawn.getPixelAt (1, 200).getARGB(), 0xff00ff00u);
    EXPECT_EQ (drawn.getPixelAt (300, 200).getARGB(), 0xff00ff00u);
    EXPECT_EQ (drawn.getPixelAt (0, 0).getARGB(), 0xff000000u) << "the corner stays rounded";
}

// The instrument plug-in's editor in-process, made by its processor as a host makes it and
// drawn as a host's window would draw it, at display scale 1 and 2: its window background (the
// double-resolution variant at 2) under the text it shows while the script has no window model.
// The pictures are kept in the test output folder.

#include <oe-shell/scripting/script_test_support.h>
#include <oe-shell/ui/ui_test_models.h>
#include <shell/varnholt_audio_processor.h>
#include <shell/varnholt_plugin_editor.h>
#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

const auto windowType = ControlTypeRegistry::registerType ("test_editor_window", &makeTestModel);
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
    InstrumentsFolder instruments{OE_SHELL_DEMO_INSTRUMENTS_DIR};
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
                   "'test_editor_window: ~\\nchildren:\\n  - {test_editor_box: ~, id: box}'))"),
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

    // With a window model there is no failure text: the (empty) controls leave the background.
    const auto drawn = draw (1.0f);
    const auto expected = juce::ImageFileFormat::loadFrom (demoAssets().getChildFile ("background.png"));
    EXPECT_EQ (differingPixels (drawn, expected, drawn.getBounds()), 0);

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

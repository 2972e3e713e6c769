/*
 * Checks the plug-in's editor window by asking it for its state and by reading single pixels from
 * snapshots, so no window has to be on screen. For each fixture test a prepared processor is made
 * first and then creates the editor, which shows what that processor reports: clients, corrupt
 * output, instance number. Tests that need a client open a real socket to the processor's port and
 * pump messages until the connection is counted. The meter test at the end needs neither object
 * and builds meters on their own.
 */
#include "plugin_test_support.h"

#include <sv_plugin_editor.h>
#include <sv_plugin_processor.h>

#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

using Editor = SonivaultAudioProcessorEditor;

namespace
{
// The press and release share one position and one time, with a click count of 1 and no drag, so
// the event reads as a plain click. Only the modifier keys differ between callers.
juce::MouseEvent makeMouseUp (juce::Component& component, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> where (10.0f, 10.0f);
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), where, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, where, now, 1, false);
}

struct PluginEditor : public ::testing::Test
{
    void SetUp() override
    {
        processor = std::make_unique<SonivaultAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        // createEditor() hands over a raw pointer that the caller must own. The cast gives null
        // for any other editor type, and the assertion below then stops the test before its body
        // runs.
        editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // The editor refers to its processor, also while it is being destroyed, so it has to go
        // first.
        editor = nullptr;
        processor = nullptr;
    }

    std::unique_ptr<SonivaultAudioProcessor> processor;
    // Declared after the processor, so default member destruction would also take the editor
    // first.
    std::unique_ptr<Editor> editor;
};
} // namespace

TEST_F (PluginEditor, LaysOutItsChildrenAtTheFixedSize)
{
    EXPECT_EQ (editor->getBounds().getWidth(), 324);
    EXPECT_EQ (editor->getBounds().getHeight(), 203);
    EXPECT_FALSE (editor->isResizable());

    // The areas stack from top to bottom: the background fills rows 0 to 119, the button rows 128
    // to 147, and the keyboard starts at 156 and ends at 156 + 47 = 203, the bottom edge. The two
    // meters share x and width and differ only in y.
    EXPECT_EQ (editor->getBackground().getBounds(), juce::Rectangle<int> (0, 0, 324, 120));
    EXPECT_EQ (editor->getOpenButton().getBounds(), juce::Rectangle<int> (15, 128, 80, 20));
    EXPECT_EQ (editor->getKeyboard().getBounds(), juce::Rectangle<int> (0, 156, 324, 47));
    EXPECT_EQ (editor->getLeftMeter().getBounds(), juce::Rectangle<int> (57, 59, 220, 3));
    EXPECT_EQ (editor->getRightMeter().getBounds(), juce::Rectangle<int> (57, 92, 220, 3));

    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child->isVisible());
}

TEST_F (PluginEditor, WithoutAPictureOrClientItShowsThePlainBackgroundAndTheNotConnectedPanel)
{
    EXPECT_FALSE (editor->getBackground().hasPicture());
    EXPECT_EQ (editor->getStatusPanel(), Editor::StatusPanel::notConnected);

    // At scale 1.0 a snapshot pixel has the same coordinates as the component, so (5, 5) lies in
    // the background and (300, 200) in the keyboard area.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff333333u);
    EXPECT_EQ (image.getPixelAt (300, 200).getARGB(), 0xff1a1a1au); // the panel covers the keyboard
}

TEST_F (PluginEditor, DrawsTheInstalledBackgroundPicture)
{
    const auto picture = zel::getAssetFile ("plugin", "background_x1.png");
    ASSERT_TRUE (picture.getParentDirectory().createDirectory().wasOk());

    // The picture is 150 rows high but the background only 120, so the pixel check at row 130 also
    // shows that the surplus rows are not painted over the button strip.
    juce::Image red (juce::Image::RGB, 324, 150, true);
    red.clear (red.getBounds(), juce::Colour (0xffff0000));
    {
        // The inner scope closes the stream, so the whole file is on disk before an editor looks
        // for it.
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (red, out));
    }

    // The fixture's editor was built before the file existed, so a second one is needed to pick
    // the picture up.
    Editor withPicture (*processor);
    // Deleting the file here keeps it from the other tests, which expect the plain background. The
    // checks below then hold only if the constructor has already loaded the picture.
    picture.deleteFile();

    EXPECT_TRUE (withPicture.getBackground().hasPicture());
    const auto image = withPicture.createComponentSnapshot (withPicture.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (160, 30).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (160, 130).getARGB(), 0xff333333u); // the picture ends at the strip
}

TEST_F (PluginEditor, AConnectedClientUncoversTheKeyboard)
{
    plugintest::RecordingClient client;
    ASSERT_TRUE (client.connectToSocket ("127.0.0.1", processor->getPort(), 2000));
    // A successful connect on the client's side does not mean the processor has counted it yet, so
    // wait for the count before looking at the panel.
    ASSERT_TRUE (plugintest::pumpUntil ([&] { return processor->getNumConnectedClients() == 1; }));

    EXPECT_EQ (editor->getStatusPanel(), Editor::StatusPanel::none);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // What shows here depends on how the keys are drawn, so the test asks only that the panel's
    // colour is gone.
    EXPECT_NE (image.getPixelAt (300, 200).getARGB(), 0xff1a1a1au);
}

TEST_F (PluginEditor, AltClickTogglesTheDebugText)
{
    EXPECT_FALSE (editor->isShowingDebug());

    // A click without Alt must leave the text hidden; only the modifier makes the difference.
    editor->mouseUp (makeMouseUp (*editor, juce::ModifierKeys()));
    EXPECT_FALSE (editor->isShowingDebug());

    editor->mouseUp (makeMouseUp (*editor, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_TRUE (editor->isShowingDebug());
    // No client is connected and no block has been processed, hence the zeros. The version is
    // written out here, so this line has to change with the plug-in's version.
    EXPECT_EQ (editor->getDebugText(), "DEBUG INFO: 0 CLIENTS CONNECTED p=0 ppq=0.00 version=6.1.0");

    editor->mouseUp (makeMouseUp (*editor, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_FALSE (editor->isShowingDebug());
}

TEST_F (PluginEditor, TheButtonOpensTheAddressOfThisInstance)
{
    // The instance number grows with each processor made in the run, so the expected address is
    // built from it rather than written as a fixed number.
    EXPECT_EQ (editor->getOpenButton().getTargetUrl().toString (false),
               "sonivault://plugin-triggered/" + juce::String (processor->instanceId));
}

TEST_F (PluginEditor, CorruptOutputPegsBothMetersRed)
{
    // Audio far beyond any sane level, played at once from its start.
    auto audio = plugintest::makeConstantAudio (44100, 5000.0f);
    processor->setAudio (std::move (audio), nullptr, 44100.0, 60, true);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // New audio does not have to reach the very next block, so blocks are processed until
    // corruption is detected. The loop ends on the block that raised the counter, and the buffer
    // still holds that block's output.
    ASSERT_TRUE (plugintest::pumpUntil (
        [&]
        {
            processor->processBlock (block, midi);
            return processor->getCorruptSamplesLeft() > 0;
        }));

    // The block in which the corruption was found must itself be silenced, not just the ones after
    // it.
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    editor->updateMeters();
    // An amplitude of 5000 is about 74 dB, yet both meters have to read 40 dB, so the reading is
    // not the raw level.
    EXPECT_NEAR (editor->getLeftMeter().getLevelDb(), 40.0f, 0.01f);
    EXPECT_NEAR (editor->getRightMeter().getLevelDb(), 40.0f, 0.01f);

    // Without a client the not-connected panel wins; with one, the warning covers the keyboard.
    EXPECT_EQ (editor->getStatusPanel(), Editor::StatusPanel::notConnected);

    plugintest::RecordingClient client;
    ASSERT_TRUE (client.connectToSocket ("127.0.0.1", processor->getPort(), 2000));
    ASSERT_TRUE (plugintest::pumpUntil ([&] { return processor->getNumConnectedClients() == 1; }));
    EXPECT_EQ (editor->getStatusPanel(), Editor::StatusPanel::corruptAudio);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // Both panels give this pixel the same colour, so only the check of the status panel above
    // tells them apart.
    EXPECT_EQ (image.getPixelAt (300, 200).getARGB(), 0xff1a1a1au);
}

TEST (PluginEditorMeter, MapsLevelsToTheBarWidth)
{
    struct Case
    {
        float linear, fraction;
    };
    // In decibels the inputs are 0, about -6, -60, silence and +40. The scale is not linear: the
    // first 6 dB below full take about 0.125 of the bar, the next 54 dB about 0.553. From 0 dB
    // upwards the bar is simply full.
    const Case cases[] = {{1.0f, 1.0f}, {0.5f, 0.8745f}, {0.001f, 0.3214f}, {0.0f, 0.0f}, {100.0f, 1.0f}};

    for (auto c : cases)
    {
        // A new meter for each case keeps an earlier level from influencing the result.
        Editor::HorizontalBasicMeter meter;
        meter.setLevel (c.linear);
        EXPECT_NEAR (Editor::HorizontalBasicMeter::levelToFraction (meter.getLevelDb()), c.fraction, 0.001f)
            << c.linear;
    }

    Editor::HorizontalBasicMeter silent;
    silent.setLevel (-1.0f);
    // A negative level is treated as silence and ends at the -100 dB floor.
    EXPECT_EQ (silent.getLevelDb(), -100.0f);

    // 0 dB and above is drawn red; below, in the accent colour.
    for (auto [level, colour] : {std::pair<float, juce::uint32>{1.0f, 0xffff0000u}, {0.5f, 0xff85d6ffu}})
    {
        Editor::HorizontalBasicMeter meter;
        meter.setSize (100, 3);
        meter.setLevel (level);
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), colour) << level;
        // At level 0.5 the bar fills about 87 of the 100 pixels, so the last column stays black;
        // at 1.0 it reaches the edge.
        EXPECT_EQ (image.getPixelAt (99, 1).getARGB(), level >= 1.0f ? colour : 0xff000000u) << level;
    }
}

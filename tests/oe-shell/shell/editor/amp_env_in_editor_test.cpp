// The envelope editor in the plug-in's editor over an instrument's parameter: made from a window
// description the processor's script loads, its attack handle follows the parameter through the
// processor (the host's change counted on the entry, the processor's poll, the binding), and a
// drag of the handle writes the parameter's plain value through the processor.

#include <common/sv_message_pump.h>
#include <controls/js_amp_env_control.h>
#include <oe-shell/scripting/script_test_support.h>
#include <shell/varnholt_audio_processor.h>
#include <shell/varnholt_plugin_editor.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
/** The window of the test instrument: an envelope whose attack is its knob "level" (0 to 1000). */
const char* const envelopeWindow = "window:\n"
                                   "  id: window\n"
                                   "  width: 500\n"
                                   "  height: 100\n"
                                   "  children:\n"
                                   "    - amp_env: ~\n"
                                   "      width: 500\n"
                                   "      height: 100\n"
                                   "      attack:\n"
                                   "        value&: instrument.level\n";

/** The test instrument of the host tests made into this edition's content with the build's tools,
    in a temporary folder of instruments. */
struct EnvelopeContent
{
    EnvelopeContent()
    {
        const auto product = juce::String (JucePlugin_Name);
        const auto work = instruments.getSiblingFile ("envelope sources");
        const auto folder = instruments.getChildFile (product);
        juce::ChildProcess sources, content;

        made = folder.createDirectory() &&
               sources.start (juce::StringArray{OE_SHELL_DEMO_INSTRUMENTS_TOOL, OE_SHELL_LINKED_KNOBS_DIR,
                                                work.getFullPathName()}) &&
               sources.waitForProcessToFinish (60000) && sources.getExitCode() == 0 &&
               content.start (juce::StringArray{OE_SHELL_CONTENT_TOOL, "make", work.getFullPathName(),
                                                folder.getChildFile (product).getFullPathName()}) &&
               content.waitForProcessToFinish (60000) && content.getExitCode() == 0;

        if (const char* old = std::getenv ("SONIVAULT_INSTRUMENTS_DIR"))
            previous = old;

        ::setenv ("SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toRawUTF8(), 1);
    }

    ~EnvelopeContent()
    {
        if (previous.empty())
            ::unsetenv ("SONIVAULT_INSTRUMENTS_DIR");
        else
            ::setenv ("SONIVAULT_INSTRUMENTS_DIR", previous.c_str(), 1);

        root.deleteRecursively();
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("envelope-in-editor", {}, false);
    const juce::File instruments = root.getChildFile ("instruments");
    bool made = false;
    std::string previous;
};

JSAmpEnvControl* findEnvelope (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* envelope = dynamic_cast<JSAmpEnvControl*> (child))
            return envelope;

        if (auto* found = findEnvelope (*child))
            return found;
    }

    return nullptr;
}

juce::MouseEvent mouseOn (juce::Component& component, juce::Point<float> at, juce::Point<float> pressedAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            pressedAt,
            now,
            1,
            dragged};
}

class AmpEnvInEditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor = nullptr;
        svtest::pumpMessagesFor (20);
    }

    std::string load (const std::string& yaml)
    {
        std::string literal = "'";

        for (const auto character : yaml)
            literal += character == '\n'   ? std::string ("\\n")
                       : character == '\'' ? std::string ("\\'")
                                           : std::string (1, character);

        return OndrelEngine::testing::evaluate (*processor.getScriptHost(),
                                                "try { String(OndrelEngine.UI.loadUIfromYAML(" + literal +
                                                    "')) } catch (e) { typeof e + ': ' + e }");
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    EnvelopeContent content;
    VarnholtAudioProcessor processor;
    std::unique_ptr<VarnholtPluginEditor> editor;
};
} // namespace

TEST_F (AmpEnvInEditorTest, TheAttackHandleFollowsItsParameterAndADragWritesIt)
{
    ASSERT_TRUE (content.made) << "the test content was not made";
    ASSERT_EQ (load (envelopeWindow), "true");
    editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return findEnvelope (*editor) != nullptr; }));
    auto& handle = findEnvelope (*editor)->getRegion (JSAmpEnvModel::attack).getHandle();
    auto* entry = processor.findParameterEntry ("level");
    ASSERT_NE (entry, nullptr);

    // The host moves the parameter: the processor's poll brings the handle to its place.
    entry->parameter->setNormalizedValue (0.5);
    ++entry->changeCount;
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            juce::Timer::callPendingTimersSynchronously();
            return handle.x == 0.5f;
        }))
        << handle.x;

    // The user drags it 75 pixels left, a quarter of the drag span: the parameter goes to 250.
    const juce::Point<float> start (2.0f, 2.0f);
    handle.mouseDown (mouseOn (handle, start, start, false));
    handle.mouseDrag (mouseOn (handle, start.translated (-75.0f, 0.0f), start, true));
    handle.mouseUp (mouseOn (handle, start.translated (-75.0f, 0.0f), start, true));
    EXPECT_FLOAT_EQ (handle.x, 0.25f);
    EXPECT_NEAR (entry->parameter->getValue(), 250.0, 0.5);
}

// Labels in the plug-in's editor over an instrument's parameters: made from a window description
// that the processor's script loads, each follows its parameter through the processor (the host's
// change counted on the parameter's entry, the processor's poll, the label's binding) and shows
// it through its format.

#include <common/sv_message_pump.h>
#include <controls/js_label_control.h>
#include <oe-shell/scripting/script_test_support.h>
#include <shell/varnholt_audio_processor.h>
#include <shell/varnholt_plugin_editor.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** The window of the test instrument: a label over its knob "level" (0 to 1000), and a plain one. */
const char* const labelWindow = "window:\n"
                                "  id: window\n"
                                "  width: 400\n"
                                "  height: 100\n"
                                "  children:\n"
                                "    - label: ~\n"
                                "      x: 10\n"
                                "      width: 200\n"
                                "      height: 30\n"
                                "      value&: instrument.level\n"
                                "      format: 'Level $.1VALUE ($TEXT_VALUE)$UNIT'\n"
                                "    - label: ~\n"
                                "      x: 210\n"
                                "      width: 180\n"
                                "      height: 30\n"
                                "      text: Echo\n"
                                "      format: '$.2VALUE'\n";

/** The test instrument of the host tests made into this edition's content with the build's tools,
    in a temporary folder of instruments. */
struct LabelContent
{
    LabelContent()
    {
        const auto product = juce::String (JucePlugin_Name);
        const auto work = instruments.getSiblingFile ("label sources");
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

    ~LabelContent()
    {
        if (previous.empty())
            ::unsetenv ("SONIVAULT_INSTRUMENTS_DIR");
        else
            ::setenv ("SONIVAULT_INSTRUMENTS_DIR", previous.c_str(), 1);

        root.deleteRecursively();
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("label-in-editor", {}, false);
    const juce::File instruments = root.getChildFile ("instruments");
    bool made = false;
    std::string previous;
};

/** Every label control below the component. */
void findLabels (juce::Component& component, std::vector<JSLabelControl*>& found)
{
    for (auto* child : component.getChildren())
    {
        if (auto* label = dynamic_cast<JSLabelControl*> (child))
            found.push_back (label);

        findLabels (*child, found);
    }
}

class LabelInEditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor = nullptr;
        svtest::pumpMessagesFor (20);
    }

    /** Loads the window description through the processor's script; "true" when it loaded. */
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

    /** The editor's labels in the order of the description. */
    std::vector<JSLabelControl*> labels()
    {
        std::vector<JSLabelControl*> found;
        findLabels (*editor, found);
        return found;
    }

    /** Sets the parameter as the host's side of the processor does: the value into the engine,
        the change counted for the processor's poll. */
    void setAsTheHostDoes (const std::string& key, double normalised)
    {
        auto* entry = processor.findParameterEntry (key);
        ASSERT_NE (entry, nullptr) << key;
        entry->parameter->setNormalizedValue (normalised);
        ++entry->changeCount;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    LabelContent content;
    VarnholtAudioProcessor processor;
    std::unique_ptr<VarnholtPluginEditor> editor;
};
} // namespace

TEST_F (LabelInEditorTest, ALabelFollowsItsParameterThroughTheProcessor)
{
    ASSERT_TRUE (content.made) << "the test content was not made";
    ASSERT_EQ (load (labelWindow), "true");
    editor.reset (dynamic_cast<VarnholtPluginEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return labels().size() == 2; }));
    auto* level = labels()[0];
    auto* plain = labels()[1];
    const auto textOf = [] (const juce::Label* shown) { return shown->getText().toStdString(); };
    const auto parameterText = [this]
    {
        const auto* entry = processor.findParameterEntry ("level");
        return entry->parameter->getTextForValue (entry->parameter->getNormalizedValue());
    };

    EXPECT_EQ (textOf (level), "Level 0.0 (" + parameterText() + ")");
    EXPECT_EQ (textOf (plain), "Echo") << "a label without binding ignores its format";

    for (const auto normalised : {0.25, 0.5, 1.0})
    {
        SCOPED_TRACE (normalised);
        setAsTheHostDoes ("level", normalised);
        const auto expected =
            "Level " + juce::String (normalised * 1000.0, 1).toStdString() + " (" + parameterText() + ")";
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                // The processor's poll runs on a JUCE timer, which stops firing in this program
                // once an earlier test has ended JUCE's runtime: the pending timers run here.
                juce::Timer::callPendingTimersSynchronously();
                return textOf (level) == expected;
            }))
            << textOf (level) << " instead of " << expected;
    }

    EXPECT_EQ (textOf (plain), "Echo");
}

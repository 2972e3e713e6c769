// A knob of the script's window bound to a parameter the host sees, in the processor: a drag
// changes the parameter once inside the host's gesture and the script hears "value" once; the
// host's automation moves the knob back.

#include "host_parameter_log.h"
#include "processor_test_access.h"

#include <controls/js_knob_control.h>
#include <controls/js_knob_model.h>
#include <shell/varnholt_audio_processor.h>

#include <oe-shell/scripting/script_test_support.h>
#include <scripting/script_host.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
/** One script knob, "cutoff" (0 to 1000), shown in the host. */
const char* const instrumentWithKnob =
    "{ 'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}], 'Scripts':[{'Module':'Script', "
    "'Script':'on init\\n  declare cutoff\\n  ui_knob(cutoff, 0, 1000, 1)\\nend on'}] }";

using oeprocessortest::HostLog;

// Runs the message loop in 5 ms slices, so that timers and posted callbacks can move the slider,
// and tests the condition between slices. A condition that already holds returns true without
// dispatching; one that still fails after 30 seconds returns false instead of hanging the test.
// Call it on the message thread.
template <typename Condition> bool pumpMessagesUntil (Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** A mouse event on the component at y, for a press made at pressY. */
juce::MouseEvent mouseAt (juce::Component& component, float y, float pressY, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            {20.0f, y},
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            {20.0f, pressY},
            now,
            1,
            dragged};
}

// Plays the host's part: loads the one-knob instrument, logs what its parameters report, and owns
// the control a test builds. What the script hears may arrive after the call that caused it, so
// the tests poll for it.
class KnobInProcessorTest : public ::testing::Test
{
protected:
    KnobInProcessorTest()
    {
        auto& engine = processor.getEngine();
        engine.loadInstrument (instrumentWithKnob);

        // Marked before the entries are remade below, so that the new host parameters are built
        // from the flag. The listeners go on last, to the parameters that exist after the remake.
        for (const auto& parameter : engine.getPublishedParameters())
            parameter->automatable = true;

        VarnholtAudioProcessorTestAccess::remakeParameterEntries (processor);
        processor.prepareToPlay (48000.0, 512);

        for (auto* parameter : processor.getParameters())
            parameter->addListener (&host);
    }

    ~KnobInProcessorTest() override
    {
        // The control goes first, while the processor and the script's model are still alive.
        control.reset();

        // The log is declared after the processor and so is destroyed before it; a listener left
        // registered would be a dangling pointer during the processor's own destruction.
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (&host);
    }

    std::string run (const std::string& source)
    {
        return OndrelEngine::testing::evaluate (*processor.getScriptHost(), source);
    }

    /** The model behind the script's global "k". */
    JSKnobModel* knob()
    {
        // Shared with the posted function, so that a function running after the 30-second wait has
        // given up still finds a living promise. The caller then gets nullptr, as it does when "k"
        // is not a knob model.
        auto result = std::make_shared<std::promise<JSKnobModel*>>();
        auto answer = result->get_future();

        processor.getScriptHost()->post (
            [result]
            {
                auto* isolate = v8::Isolate::GetCurrent();
                const v8::HandleScope scope (isolate);
                auto context = isolate->GetCurrentContext();
                auto value = context->Global()->Get (context, v8::String::NewFromUtf8Literal (isolate, "k")).ToLocalChecked();
                result->set_value (dynamic_cast<JSKnobModel*> (UiModelBase::fromJs (value)));
            });

        return answer.wait_for (std::chrono::seconds (30)) == std::future_status::ready ? answer.get() : nullptr;
    }

    // Members are destroyed in reverse order, so JUCE's runtime, declared first, outlives the
    // processor and the control.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    VarnholtAudioProcessor processor;
    HostLog host;
    std::unique_ptr<juce::Component> control;
};
} // namespace

TEST_F (KnobInProcessorTest, ADragChangesTheParameterOnceInsideAGestureAndAutomationMovesTheKnobBack)
{
    ASSERT_EQ (processor.getParameters()[0]->getName (64), "cutoff");
    // The options give no range or value, so "0,1000,0" must have come through the binding to
    // cutoff.
    ASSERT_EQ (run ("globalThis.heard = []; globalThis.k = OndrelEngine.UI.Knob({type: 'knob', width: 40, "
                    "height: 40, 'value&': 'instrument.cutoff'}); k.on('value', v => heard.push(Math.round(v))); "
                    "[k.min, k.max, k.value].join()"),
               "0,1000,0");

    auto* model = knob();
    ASSERT_NE (model, nullptr);
    control.reset (model->createControl());
    auto& slider = dynamic_cast<juce::Slider&> (*control);
    // Empties the log, so that the next take holds the drag alone.
    host.take();

    // A rotary knob turns the whole range over 250 pixels: 25 up is a tenth of it.
    slider.mouseDown (mouseAt (slider, 20.0f, 20.0f, false));
    // From y = 20 to y = -5 is 25 pixels up: 25 / 250 = 0.1 for the host, and 0.1 * 1000 = 100 for
    // the engine and the script.
    slider.mouseDrag (mouseAt (slider, -5.0f, 20.0f, true));
    slider.mouseUp (mouseAt (slider, -5.0f, 20.0f, true));

    // The whole list is compared, so a second value line, or one outside the gesture, fails.
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 begin", "0 value 0.100", "0 end"}));
    EXPECT_NEAR (processor.getEngine().findPublishedParameter ("cutoff")->getValue(), 100.0, 1e-3);
    EXPECT_TRUE (OndrelEngine::testing::eventually ([this] { return run ("heard.join()") == "100"; }));

    // The host's automation: the knob follows at the next poll, and the script hears it.
    processor.getParameters()[0]->setValueNotifyingHost (0.75f);
    EXPECT_TRUE (pumpMessagesUntil ([&slider] { return std::abs (slider.getValue() - 750.0) < 1e-3; }));
    EXPECT_TRUE (OndrelEngine::testing::eventually ([this] { return run ("heard.join()") == "100,750"; }));
    EXPECT_EQ (run ("Math.round(k.value)"), "750");
    // The one line is the automation's own notification; a knob that wrote back would add a value
    // or a gesture.
    EXPECT_EQ (host.take(), (std::vector<std::string>{"0 value 0.750"})) << "no write back to the host";

    // The script's own assignment is shown, and goes neither to the parameter nor to "value".
    EXPECT_EQ (run ("k.value = 300; 0"), "0");
    // Waiting until the slider shows 300 means the assignment has reached the control before the
    // checks that nothing else changed.
    EXPECT_TRUE (pumpMessagesUntil ([&slider] { return std::abs (slider.getValue() - 300.0) < 1e-3; }));
    EXPECT_NEAR (processor.getEngine().findPublishedParameter ("cutoff")->getValue(), 750.0, 1e-3);
    EXPECT_EQ (run ("heard.join()"), "100,750");
    EXPECT_TRUE (host.take().empty());
}

TEST_F (KnobInProcessorTest, ADisabledKnobNeitherWritesNorOpensAGesture)
{
    ASSERT_EQ (run ("globalThis.k = OndrelEngine.UI.Knob({type: 'knob', width: 40, height: 40, enabled: false, "
                    "'value&': 'instrument.cutoff'}); 0"),
               "0");
    auto* model = knob();
    ASSERT_NE (model, nullptr);
    control.reset (model->createControl());
    auto& slider = dynamic_cast<juce::Slider&> (*control);
    host.take();

    // Synchronous notification calls the slider's listeners before setValue returns, so a write to
    // the parameter would already be in the log at the next check.
    slider.setValue (500.0, juce::sendNotificationSync);

    EXPECT_TRUE (host.take().empty());
    EXPECT_NEAR (processor.getEngine().findPublishedParameter ("cutoff")->getValue(), 0.0, 1e-6);
}

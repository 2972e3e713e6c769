#pragma once

// What the tests of the tag editor and the tag browser share: a script environment with the
// built-in controls whose trigger functions "act.toggled", "act.removed" and "ui.sel" note what
// they are given in `heard`, the controls on the desktop, and clicks on a tag's buttons as the
// platform layer delivers them.

#include "../ui/ui_test_models.h"

#include <controls/builtin_controls.h>
#include <controls/js_tag_control.h>

#include <ui/has_font.h>
#include <ui/ui_model_base.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tagtest
{
const std::string tagHelpers =
    "globalThis.ui = OndrelEngine.UI;"
    "globalThis.heard = [];"
    "['toggled', 'removed'].forEach("
    "  n => _registerTriggerFunction(globalThis, 'act', n, v => heard.push(n + ' ' + JSON.stringify(v))));"
    "_registerTriggerFunction(globalThis, 'ui', 'sel', v => heard.push('sel ' + JSON.stringify(v)));"
    "globalThis.thrown = f => { try { f(); return 'nothing'; }"
    "  catch (e) { return (typeof e === 'object' ? e.constructor.name + ': ' + e.message : 'string: ' + e); } };"
    "'ready'";

class TagTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OndrelControls::installInScriptHost(); }

    void SetUp() override { start (std::make_unique<OndrelEngine::NodeContainer>()); }

    void TearDown() override
    {
        controls.clear();
        container.reset();
    }

    void start (std::unique_ptr<OndrelEngine::NodeContainer> made)
    {
        container = std::move (made);
        ASSERT_EQ (run (tagHelpers), "ready");
    }

    std::string run (const std::string& source) { return oeuitest::evaluateDelivering (*container, source); }

    /** Loads a window holding the control of the YAML flow map; gives what the load gave. */
    std::string load (const std::string& node)
    {
        const auto yaml = "window:\n  children:\n    - " + node + "\n";
        return run ("try { String(ui.loadUIfromYAML(" + oeuitest::quoted (yaml) +
                    ")) } catch (e) { typeof e + ': ' + e }");
    }

    /** The model behind the script's global "m". */
    template <typename Model> Model* modelOfGlobalM()
    {
        return oeuitest::onScriptThread (*container,
                                         [] (v8::Isolate* isolate)
                                         {
                                             auto context = isolate->GetCurrentContext();
                                             auto value = context->Global()
                                                              ->Get (context, v8::String::NewFromUtf8Literal (isolate, "m"))
                                                              .ToLocalChecked();
                                             return dynamic_cast<Model*> (UiModelBase::fromJs (value));
                                         });
    }

    /** The model with that id, also as the script's global "m". */
    template <typename Model> Model* modelWithId (const std::string& id)
    {
        if (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m") != "object")
            return nullptr;

        return modelOfGlobalM<Model>();
    }

    /** The model's control on the desktop at the model's bounds. */
    template <typename Control, typename Model> Control* show (Model& model)
    {
        auto* made = dynamic_cast<Control*> (model.createControl());
        controls.emplace_back (made);

        if (made != nullptr)
        {
            made->addToDesktop (0);
            made->setVisible (true);
        }

        return made;
    }

    /** A press and release in the middle of the button, as the platform layer delivers them. */
    void click (juce::Component& button)
    {
        auto* top = button.getTopLevelComponent();
        const auto centre = top->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();

        for (const auto modifiers : {juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
        {
            juce::ModifierKeys::currentModifiers = modifiers;
            time += 20;
            top->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, modifiers,
                                              juce::MouseInputSource::defaultPressure,
                                              juce::MouseInputSource::defaultOrientation, time);
        }

        // Later, so the next click is no double click.
        time += 5000;
    }

    /** What the script heard once it heard that many things; then forgets it. */
    std::string heard (size_t count)
    {
        const auto counted = svtest::pumpMessagesUntil ([&] { return run ("heard.length") == std::to_string (count); });
        const auto text = run ("heard.join(' | ')");
        run ("heard.length = 0");
        return counted ? text : "only: " + text;
    }

    /** Delivers what is due and tells whether the script heard nothing more. */
    bool heardNothing()
    {
        svtest::pumpMessagesFor (50);
        return run ("heard.length") == "0";
    }

    /** The width a tag button needs for its text in the controls' default font at that height. */
    static int fittedWidth (const std::string& text, int height)
    {
        return sharedDefaultUiFont().getStringWidth (juce::String (text)) + height;
    }

    std::unique_ptr<OndrelEngine::NodeContainer> container;
    std::vector<std::unique_ptr<juce::Component>> controls;
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

/** The selected tags of a control as "0,2" (getNumTags / getTag of the editor or browser). */
template <typename Control> std::string selectedTags (const Control& control)
{
    std::string text;

    for (int i = 0; i < control.getNumTags(); ++i)
        if (control.getTag (i)->isActive())
            text += (text.empty() ? "" : ",") + std::to_string (i);

    return text;
}
} // namespace tagtest

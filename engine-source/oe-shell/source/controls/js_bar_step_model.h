#pragma once

#include <controls/js_step_editor_model.h>

#include <atomic>

/**
    The model of the bar step editor (YAML type "bar_step_editor", script class
    "BarStepEditor"): a step editor whose steps are drawn as vertical bars whose height is the
    step's value, set by pressing and dragging inside the bars. Everything but the drawing and
    the mouse is the step editor's: the values, their range, the instrument array, the colours,
    the play head and the script accessors.

    It adds two keys of the description only (no accessor, no binding): "click_on_off" (a click
    without movement switches a bar between "min" and "default_value" instead of setting its
    height) and "default_value" (60).
*/
class JSBarStepModel : public JSStepEditorModel
{
public:
    using InheritedControl = JSStepEditorModel;

    JSBarStepModel (v8::Local<v8::Object> description, v8::Isolate* isolate);

    /** Nothing of its own: the step editor's accessors come with the inherited class. */
    static void initOwnTemplate (v8::Isolate*, v8::Local<v8::FunctionTemplate>) {}

    /** Reads "click_on_off" and "default_value" (a key of the wrong kind keeps the default),
        then the step editor's keys. */
    bool readFromYaml (const YAML::Node& node);

    bool getClickOnOff() const noexcept { return clickOnOff.load(); }
    int getDefaultValue() const noexcept { return defaultValue.load(); }

    juce::Component* createControl() override;

private:
    std::atomic<bool> clickOnOff{false};
    std::atomic<int> defaultValue{60};

    JUCE_DECLARE_NON_COPYABLE (JSBarStepModel)
};

/*
 * Adds two optional keys to the step editor's description and creates the bar control that reads
 * them.
 */
#include <controls/js_bar_step_model.h>

#include <controls/js_bar_step_control.h>

JSBarStepModel::JSBarStepModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : JSStepEditorModel (description, isolateToUse)
{
}

bool JSBarStepModel::readFromYaml (const YAML::Node& node)
{
    // Decoding goes into a local, so a failed conversion leaves the member as it was and does not
    // fail the read; the base reader alone decides the result.
    if (const auto entry = node["click_on_off"]; entry.IsDefined() && entry.IsScalar())
        if (bool flag = false; YAML::convert<bool>::decode (entry, flag))
            clickOnOff = flag;

    if (const auto entry = node["default_value"]; entry.IsDefined() && entry.IsScalar())
        if (int value = 0; YAML::convert<int>::decode (entry, value))
            defaultValue = value;

    return JSStepEditorModel::readFromYaml (node);
}

juce::Component* JSBarStepModel::createControl()
{
    return ControlPattern::createControlFor<JSBarStepControl> (*this);
}

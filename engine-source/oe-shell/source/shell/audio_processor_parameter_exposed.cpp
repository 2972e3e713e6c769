#include "audio_processor_parameter_exposed.h"

#include <utility>

AudioProcessorParameterExposed::AudioProcessorParameterExposed (OndrelEngine::OEParameter& parameterToUse,
                                                                HostChangeFunction hostChangedToUse)
    : parameter (parameterToUse), hostChanged (std::move (hostChangedToUse)),
      value ((float)parameterToUse.getNormalizedValue())
{
}

void AudioProcessorParameterExposed::reportEngineValue (float normalisedValue)
{
    value.store (normalisedValue);
    sendValueChangedMessageToListeners (normalisedValue);
}

float AudioProcessorParameterExposed::getValue() const
{
    return value.load();
}

void AudioProcessorParameterExposed::setValue (float newValue)
{
    value.store (newValue);
    parameter.setNormalizedValue (newValue);

    if (hostChanged)
        hostChanged (*this);
}

float AudioProcessorParameterExposed::getDefaultValue() const
{
    return (float)parameter.getDefaultValue();
}

juce::String AudioProcessorParameterExposed::getName (int maximumStringLength) const
{
    return juce::String (parameter.name).substring (0, maximumStringLength);
}

juce::String AudioProcessorParameterExposed::getLabel() const
{
    return juce::String (parameter.unit);
}

int AudioProcessorParameterExposed::getNumSteps() const
{
    return parameter.stepCount > 1 ? parameter.stepCount : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool AudioProcessorParameterExposed::isDiscrete() const
{
    return parameter.stepCount > 1;
}

juce::String AudioProcessorParameterExposed::getText (float normalisedValue, int maximumStringLength) const
{
    return juce::String (parameter.getTextForValue (normalisedValue)).substring (0, maximumStringLength);
}

float AudioProcessorParameterExposed::getValueForText (const juce::String& text) const
{
    return (float)parameter.getValueForText (text.toStdString());
}

bool AudioProcessorParameterExposed::isOrientationInverted() const
{
    return parameter.inverted;
}

bool AudioProcessorParameterExposed::isAutomatable() const
{
    return parameter.automatable;
}

bool AudioProcessorParameterExposed::isMetaParameter() const
{
    return parameter.meta;
}

juce::StringArray AudioProcessorParameterExposed::getAllValueStrings() const
{
    juce::StringArray names;

    for (const auto& name : parameter.stepNames)
        names.add (juce::String (name));

    return names;
}

juce::String AudioProcessorParameterExposed::getParameterID() const
{
    return juce::String (parameter.key);
}

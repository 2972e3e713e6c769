#include "audio_processor_parameter_exposed.h"

#include <utility>

AudioProcessorParameterExposed::AudioProcessorParameterExposed (int slotNumber, HostChangeFunction hostChangedToUse)
    : slot (slotNumber), hostChanged (std::move (hostChangedToUse))
{
}

void AudioProcessorParameterExposed::reportEngineValue (float normalisedValue)
{
    heldByHost.store (normalisedValue);
    sendValueChangedMessageToListeners (normalisedValue);
}

float AudioProcessorParameterExposed::getValue() const
{
    // The engine's value: changes that bypass the host (a reset from the UI) read right too.
    const auto* parameter = bound.load();
    return parameter != nullptr ? (float)parameter->getNormalizedValue() : 0.0f;
}

void AudioProcessorParameterExposed::setValue (float newValue)
{
    auto* parameter = bound.load();

    if (parameter == nullptr)
        return;

    heldByHost.store (newValue);
    parameter->setNormalizedValue (newValue);

    if (hostChanged)
        hostChanged (*this);
}

float AudioProcessorParameterExposed::getDefaultValue() const
{
    const auto* parameter = bound.load();
    return parameter != nullptr ? (float)parameter->getDefaultValue() : 0.0f;
}

juce::String AudioProcessorParameterExposed::getName (int maximumStringLength) const
{
    const auto* parameter = bound.load();
    return parameter != nullptr ? juce::String (parameter->getName()).substring (0, maximumStringLength) : juce::String();
}

juce::String AudioProcessorParameterExposed::getLabel() const
{
    const auto* parameter = bound.load();
    return parameter != nullptr ? juce::String (parameter->unit) : juce::String();
}

int AudioProcessorParameterExposed::getNumSteps() const
{
    const auto* parameter = bound.load();
    const int steps = parameter != nullptr ? parameter->stepCount.load() : 0;
    return steps > 1 ? steps : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool AudioProcessorParameterExposed::isDiscrete() const
{
    const auto* parameter = bound.load();
    return parameter != nullptr && parameter->stepCount > 1;
}

juce::String AudioProcessorParameterExposed::getText (float normalisedValue, int maximumStringLength) const
{
    const auto* parameter = bound.load();

    if (parameter == nullptr)
        return {};

    return juce::String (parameter->getTextForValue (normalisedValue)).substring (0, maximumStringLength);
}

float AudioProcessorParameterExposed::getValueForText (const juce::String& text) const
{
    const auto* parameter = bound.load();
    return parameter != nullptr ? (float)parameter->getValueForText (text.toStdString()) : 0.0f;
}

bool AudioProcessorParameterExposed::isOrientationInverted() const
{
    const auto* parameter = bound.load();
    return parameter != nullptr && parameter->inverted;
}

bool AudioProcessorParameterExposed::isAutomatable() const
{
    // A host reads this once, when it first lists the slots: every slot may come to drive a
    // parameter shown in the host, and only those are bound.
    return true;
}

bool AudioProcessorParameterExposed::isMetaParameter() const
{
    const auto* parameter = bound.load();
    return parameter != nullptr && parameter->meta;
}

juce::StringArray AudioProcessorParameterExposed::getAllValueStrings() const
{
    juce::StringArray names;

    if (const auto* parameter = bound.load())
        for (const auto& name : parameter->stepNames)
            names.add (juce::String (name));

    return names;
}

juce::String AudioProcessorParameterExposed::getParameterID() const
{
    return "slot_" + juce::String (slot);
}

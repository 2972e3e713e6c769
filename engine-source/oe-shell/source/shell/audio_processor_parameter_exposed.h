#pragma once

#include <engine/oe_parameter.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    An instrument parameter as the host sees it: one per published parameter that is shown in the
    host, over the engine parameter, by the parameter's key.

    The host's writes (setValue) go to the engine parameter and are counted by the processor (the
    changed function), so that the script's bound controls follow; the engine's own changes reach
    the host through reportEngineValue, which tells the host without writing the engine again.

    Threads: the host calls setValue and getValue from any of its threads, the audio thread among
    them; nothing here allocates or locks (JUCE's listener call aside).
*/
class AudioProcessorParameterExposed : public juce::HostedAudioProcessorParameter
{
public:
    /** Called after each write from the host, with the new normalised value. */
    using HostChangeFunction = std::function<void (AudioProcessorParameterExposed&)>;

    AudioProcessorParameterExposed (OndrelEngine::OEParameter& parameter, HostChangeFunction hostChanged);

    /** The engine parameter; it outlives this (the engine keeps every parameter it made). */
    OndrelEngine::OEParameter& getEngineParameter() const noexcept { return parameter; }

    /** Tells the host the engine's current value without writing it back to the engine. */
    void reportEngineValue (float normalisedValue);

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    juce::StringArray getAllValueStrings() const override;
    juce::String getParameterID() const override;

private:
    OndrelEngine::OEParameter& parameter;
    const HostChangeFunction hostChanged;
    /** The last value set or reported; read by the host's threads. */
    std::atomic<float> value{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorParameterExposed)
};

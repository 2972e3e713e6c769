#pragma once

#include <engine/oe_parameter.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    One of the processor's fixed host parameter slots: a host keeps the list of parameters it
    was shown when it loaded the plug-in, so the slots stay, and each one is bound to the published
    parameter it shows now (slot i to the instrument's i-th parameter shown in the host). A load
    of another instrument binds them anew; an unbound slot has an empty name and drives nothing.

    The host's writes (setValue) go to the bound engine parameter and are counted by the
    processor (the changed function), so that the script's bound controls follow; the engine's own
    changes reach the host through reportEngineValue, which tells the host without writing the
    engine again. The slot's id is its number, so that a host's automation stays with the slot.

    Threads: the host calls setValue and getValue from any of its threads, the audio thread among
    them, and the loading thread rebinds the slot; the binding is one atomic pointer, and nothing
    here allocates or locks (JUCE's listener call aside).
*/
class AudioProcessorParameterExposed : public juce::HostedAudioProcessorParameter
{
public:
    /** Called after each write from the host, with the new normalised value. */
    using HostChangeFunction = std::function<void (AudioProcessorParameterExposed&)>;

    /** An unbound slot with the slot's number (its place in the processor's parameters). */
    AudioProcessorParameterExposed (int slot, HostChangeFunction hostChanged);

    /** The slot's number. */
    int getSlot() const noexcept { return slot; }

    /** Binds the slot to an engine parameter, or unbinds it (null). The parameter outlives the
        binding: the engine keeps every parameter it made. */
    void bind (OndrelEngine::OEParameter* parameter) noexcept
    {
        heldByHost.store (parameter != nullptr ? (float)parameter->getNormalizedValue() : 0.0f);
        bound.store (parameter);
    }

    /** The engine parameter the slot drives, or null. */
    OndrelEngine::OEParameter* getEngineParameter() const noexcept { return bound.load(); }

    /** Tells the host the engine's current value without writing it back to the engine. */
    void reportEngineValue (float normalisedValue);

    /** True when the value is the one the host holds: the last it wrote or was told (or read at
        the binding). An engine change that ends where the host already is (a script's answer to
        a restored value, racing the restore) is no change for the host to hear of. */
    bool isHeldByHost (float normalisedValue) const noexcept { return heldByHost.load() == normalisedValue; }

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
    const int slot;
    std::atomic<OndrelEngine::OEParameter*> bound{nullptr};
    std::atomic<float> heldByHost{0.0f};
    const HostChangeFunction hostChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorParameterExposed)
};

#pragma once

#include <audio/sv_null_audio_device_type.h>
#include <audition/z_preview_player.h>

#include <functional>
#include <memory>
#include <vector>

namespace auditiontest
{

/** Makes the "Null Audio" output the manager's device, as on a machine without a sound card:
    the player's blocks really come from the device's own thread. Answers the manager's error
    text, empty when the device runs.
*/
inline juce::String openNullAudioOutput (juce::AudioDeviceManager& manager, double sampleRate, int bufferSize = 256)
{
    // Asking for the types first keeps the system's own; ours is added after them.
    manager.getAvailableDeviceTypes();
    manager.addAudioDeviceType (std::make_unique<SvNullAudioDeviceType>());
    manager.setCurrentAudioDeviceType (SvNullAudioDeviceType::nullTypeName, true);

    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName.clear();
    setup.outputDeviceName = SvNullAudioDeviceType::nullOutputName;
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    setup.useDefaultOutputChannels = true;
    return manager.setAudioDeviceSetup (setup, true);
}

/** A sound whose sample at frame i is value (channel, i). */
inline std::shared_ptr<const PlayerAudio> makeSound (int numChannels, int numFrames,
                                                     const std::function<float (int, int)>& value)
{
    auto sound = std::make_shared<PlayerAudio>();
    sound->buffer.setSize (numChannels, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numFrames; ++i)
            sound->buffer.setSample (channel, i, value (channel, i));

    return sound;
}

/** Frame i holds (i + 1) / 10000 on every channel, so an output sample tells where a head was. */
inline float rampValue (int frame)
{
    return (float)(frame + 1) * 1.0e-4f;
}

inline std::shared_ptr<const PlayerAudio> makeRampSound (int numFrames, int numChannels = 2)
{
    return makeSound (numChannels, numFrames, [] (int, int i) { return rampValue (i); });
}

/** Output channels rendered by a test, channel after channel. */
struct Rendered
{
    std::vector<std::vector<float>> channels;

    float at (int channel, int i) const { return channels[(size_t)channel][(size_t)i]; }
};

/** Calls a render function on freshly zeroed outputs and keeps what it wrote. */
inline Rendered renderInto (int numOutputs, int numSamples,
                            const std::function<void (float* const*, int, int)>& render)
{
    juce::AudioBuffer<float> outputs (numOutputs, numSamples);
    outputs.clear();
    render (outputs.getArrayOfWritePointers(), numOutputs, numSamples);

    Rendered result;

    for (int channel = 0; channel < numOutputs; ++channel)
        result.channels.emplace_back (outputs.getReadPointer (channel),
                                      outputs.getReadPointer (channel) + numSamples);

    return result;
}

/** The fade-in gain after k + 1 samples of a 441-sample fade from silence. */
inline float fadeInGain (int k)
{
    return k >= 440 ? 1.0f : (float)(k + 1) / 441.0f;
}

/** The fade-out gain after k + 1 samples of a 441-sample fade from full level. */
inline float fadeOutGain (int k)
{
    return k >= 440 ? 0.0f : (float)(440 - k) / 441.0f;
}

/** A closed Null Audio device, as the application's device type makes it. */
inline std::unique_ptr<juce::AudioIODevice> makeNullDevice()
{
    SvNullAudioDeviceType type;
    type.scanForDevices();
    return std::unique_ptr<juce::AudioIODevice> (
        type.createDevice (SvNullAudioDeviceType::nullOutputName, {}));
}

/** Records a player's notifications. */
struct RecordingListener : public Player::Listener
{
    void playPositionChanged (int position) override { positions.push_back (position); }
    void playerStateChanged() override { ++stateChanges; }
    void playStateChanged (int state) override { playStates.push_back (state); }

    std::vector<int> positions;
    std::vector<int> playStates;
    int stateChanges = 0;
};

} // namespace auditiontest

#include "preview_engine.h"

#include <cmath>
#include <limits>

//==============================================================================
/** Audio loaded into the sampler; retired as a whole when the next preview arrives. */
struct PreviewEngine::PreviewAudio : public RetiredObject
{
    SharedAudioBuffer buffer;
    int midiRootNote = 60;
};

/** One queued client command. The pointers are owned by the command until the audio
    thread applies it; whatever it does not keep is retired to the message thread.
*/
struct PreviewEngine::Command
{
    CommandType type = CommandType::stop;
    bool isPlaying = false;
    bool isLooping = false;
    bool restartSample = false;
    bool resetBeatOffset = false;
    float gain = 1.0f; // not finite: keep the present gain
    int position = 0;
    PreviewPlayback* newPlayback = nullptr;
    PreviewAudio* newAudio = nullptr;
    PreviewPlayback* spare = nullptr;
};

namespace
{
bool isNoteOnWithVelocity (const juce::MidiMessageMetadata& event) noexcept
{
    // Read the raw bytes: building a MidiMessage could allocate for long events.
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
}
} // namespace

//==============================================================================
PreviewEngine::PreviewEngine() : commands (std::make_unique<Command[]> ((size_t)commandCapacity))
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto voice = std::make_unique<SimpleSampleVoice>();
        voices[(size_t)i] = voice.get();
        synth.addVoice (voice.release()); // the synthesiser takes ownership
    }

    auto newSound = std::make_unique<SimpleSampleSound>();
    sound = newSound.get();
    synth.addSound (newSound.release()); // reference-counted by the synthesiser

    // MIDI events take effect at their exact sample.
    synth.setMinimumRenderingSubdivisionSize (1, false);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    masterGain.reset (sampleRate, gainRampSeconds);
    masterGain.setCurrentAndTargetValue (1.0f);
}

PreviewEngine::~PreviewEngine()
{
    // Commands never applied still own their objects.
    const auto numReady = commandFifo.getNumReady();
    int start1, size1, start2, size2;
    commandFifo.prepareToRead (numReady, start1, size1, start2, size2);

    auto discard = [this] (Command& c)
    {
        retired.push (c.newPlayback);
        retired.push (c.newAudio);
        retired.push (c.spare);
        c = {};
    };

    for (int i = 0; i < size1; ++i)
        discard (commands[(size_t)(start1 + i)]);

    for (int i = 0; i < size2; ++i)
        discard (commands[(size_t)(start2 + i)]);

    commandFifo.finishedRead (size1 + size2);

    sound->setSource (nullptr, 60);
    retired.push (current);
    current = nullptr;

    for (int i = 0; i < numFading; ++i)
        retired.push (fading[(size_t)i]);

    numFading = 0;
    retired.push (loadedAudio);
    loadedAudio = nullptr;
    retired.deleteAll();
}

//==============================================================================
void PreviewEngine::prepare (double newSampleRate, int)
{
    if (!std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    if (current != nullptr)
        current->setSampleRate (newSampleRate);

    synth.setCurrentPlaybackSampleRate (newSampleRate);
    sampleRate = newSampleRate;
    masterGain.reset (newSampleRate, gainRampSeconds);
}

//==============================================================================
bool PreviewEngine::setAudio (juce::AudioBuffer<float>&& audio, double messageSampleRate, int midiRootNote,
                              bool restartSample)
{
    auto shared = std::make_shared<const juce::AudioBuffer<float>> (std::move (audio));

    Command c;
    c.type = CommandType::setAudio;
    c.restartSample = restartSample;

    auto loaded = std::make_unique<PreviewAudio>();
    loaded->buffer = shared;
    loaded->midiRootNote = midiRootNote;

    // The message's rate only decides whether there is anything to play; playback runs
    // at the host's rate, one preview sample per output sample.
    if (messageSampleRate > 0.0 && shared->getNumChannels() > 0 && shared->getNumSamples() > 0)
        c.newPlayback = new PreviewPlayback (shared);

    c.newAudio = loaded.release();
    return pushCommand (std::move (c));
}

bool PreviewEngine::setClientState (bool isPlaying, bool isLooping, float gain)
{
    Command c;
    c.type = CommandType::clientState;
    c.isPlaying = isPlaying;
    c.isLooping = isLooping;
    c.gain = std::isfinite (gain) ? juce::jlimit (0.0f, maxClientGain, gain)
                                  : std::numeric_limits<float>::quiet_NaN();
    return pushCommand (std::move (c));
}

bool PreviewEngine::restart()
{
    Command c;
    c.type = CommandType::restart;
    return pushCommand (std::move (c));
}

bool PreviewEngine::setPosition (int samplePosition, bool resetBeatOffset)
{
    Command c;
    c.type = CommandType::position;
    c.position = juce::jmax (0, samplePosition);
    c.resetBeatOffset = resetBeatOffset;

    // The audio thread may need a copy of the playing preview to fade out the old position.
    c.spare = new PreviewPlayback (nullptr);
    return pushCommand (std::move (c));
}

bool PreviewEngine::stop()
{
    Command c;
    c.type = CommandType::stop;
    return pushCommand (std::move (c));
}

int PreviewEngine::collectGarbage()
{
    return retired.deleteAll();
}

int PreviewEngine::getNumPendingCommands() const noexcept
{
    return commandFifo.getNumReady();
}

bool PreviewEngine::pushCommand (Command&& command)
{
    collectGarbage();

    int start1, size1, start2, size2;
    commandFifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
    {
        // The audio thread has not kept up (or the host stopped processing): refuse
        // rather than queue without bound.
        delete command.newPlayback;
        delete command.newAudio;
        delete command.spare;
        return false;
    }

    commands[(size_t)(size1 > 0 ? start1 : start2)] = command;
    commandFifo.finishedWrite (1);
    return true;
}

//==============================================================================
void PreviewEngine::applyPendingCommands() noexcept
{
    const auto numReady = commandFifo.getNumReady();

    if (numReady == 0)
        return;

    int start1, size1, start2, size2;
    commandFifo.prepareToRead (numReady, start1, size1, start2, size2);

    for (int i = 0; i < size1; ++i)
        apply (commands[(size_t)(start1 + i)]);

    for (int i = 0; i < size2; ++i)
        apply (commands[(size_t)(start2 + i)]);

    commandFifo.finishedRead (size1 + size2);
}

void PreviewEngine::apply (Command& command) noexcept
{
    switch (command.type)
    {
        case CommandType::setAudio:
            applySetAudio (command);
            break;
        case CommandType::clientState:
            applyClientState (command);
            break;
        case CommandType::restart:
            applyRestart();
            break;
        case CommandType::position:
            applyPosition (command);
            break;
        case CommandType::stop:
            if (current != nullptr)
                current->stop();
            break;
    }

    // Whatever the command still owns is no longer wanted.
    retired.push (command.newPlayback);
    retired.push (command.newAudio);
    retired.push (command.spare);
    command.newPlayback = nullptr;
    command.newAudio = nullptr;
    command.spare = nullptr;
}

void PreviewEngine::applySetAudio (Command& command) noexcept
{
    int rememberedPosition = 0;

    if (current != nullptr)
    {
        rememberedPosition = current->getPosition();
        current->stop();
        addFading (current);
        current = nullptr;
    }

    // Every note stops before the sound changes: voices read the audio they started with.
    synth.allNotesOff (0, false);
    sound->setSource (command.newAudio->buffer.get(), command.newAudio->midiRootNote);
    retired.push (loadedAudio);
    loadedAudio = command.newAudio;
    command.newAudio = nullptr;

    if (command.newPlayback == nullptr)
        return;

    current = command.newPlayback;
    command.newPlayback = nullptr;
    current->setSampleRate (sampleRate);
    current->setLooping (clientWantsLooping);

    if (!command.restartSample || lastTransportState == previewPlayingSynced)
    {
        if (clientWantsPlaying)
        {
            // Continue where the old audio was, crossfading with its fade-out.
            current->setPosition (rememberedPosition);
            current->start (true);
        }
    }
    else
    {
        current->setPosition (0);
        current->start (false);
    }
}

void PreviewEngine::applyClientState (const Command& command) noexcept
{
    clientWantsPlaying = command.isPlaying;
    clientWantsLooping = command.isLooping;

    if (command.isPlaying)
    {
        if (current != nullptr && !current->isPlaying())
        {
            current->start (current->isHostPlaying());
            releaseChannelOneNotes();
        }
    }
    else if (current != nullptr)
    {
        current->stop();
    }

    if (std::isfinite (command.gain))
        masterGain.setTargetValue (command.gain);

    if (current != nullptr)
        current->setLooping (command.isLooping);
}

void PreviewEngine::applyRestart() noexcept
{
    if (current == nullptr)
        return;

    current->setPosition (0);
    current->start (false);
    releaseChannelOneNotes();
}

void PreviewEngine::applyPosition (Command& command) noexcept
{
    if (current == nullptr)
        return;

    auto* spare = command.spare;
    command.spare = nullptr;

    if (lastTransportState == previewPlayingSynced)
    {
        crossfadeRestart (spare);
        current->applyBeatOffsetFor (command.position, command.resetBeatOffset);
        return;
    }

    // A jump to the start needs no crossfade.
    if (command.position != 0)
        crossfadeRestart (spare);
    else
        retired.push (spare);

    current->setPosition (command.position);
}

void PreviewEngine::crossfadeRestart (PreviewPlayback* spare) noexcept
{
    if (spare == nullptr || current == nullptr || !current->isPlaying())
    {
        retired.push (spare);
        return;
    }

    // The copy keeps sounding from the old position while it fades out; the current
    // playback fades in from wherever the caller moves it.
    *spare = *current;
    spare->stop();
    addFading (spare);
    current->restartGainRampFromSilence();
}

void PreviewEngine::addFading (PreviewPlayback* playback) noexcept
{
    if (numFading == maxFadingPlaybacks)
    {
        // Too many fades at once: cut the oldest rather than allocate.
        retired.push (fading[0]);
        std::move (fading.begin() + 1, fading.end(), fading.begin());
        --numFading;
    }

    fading[(size_t)numFading++] = playback;
}

void PreviewEngine::releaseChannelOneNotes() noexcept
{
    synth.allNotesOff (1, true);
}

//==============================================================================
PreviewEngine::BlockReport PreviewEngine::process (juce::AudioBuffer<float>& buffer,
                                                   const juce::MidiBuffer& midi,
                                                   const HostTransport& host) noexcept
{
    applyPendingCommands();

    BlockReport report;
    const auto numSamples = buffer.getNumSamples();

    synth.renderNextBlock (buffer, midi, 0, numSamples);

    // The last voice still sounding reports its position, unless the preview does below.
    for (auto* voice : voices)
    {
        if (voice->isVoiceActive())
        {
            report.hasPosition = true;
            report.position = (int)voice->getPosition();
        }
    }

    if (current != nullptr)
    {
        // A note played in the host hands the sound over from the preview to the sampler.
        if (current->isPlaying())
        {
            for (const auto event : midi)
            {
                if (isNoteOnWithVelocity (event))
                {
                    current->pauseWithFade();
                    break;
                }
            }
        }

        current->setLooping (clientWantsLooping);
        current->render (buffer, host);

        switch (current->getState())
        {
            case PreviewPlayback::playing:
                report.transportState =
                    host.isPlaying && host.hasUsableGrid() ? previewPlayingSynced : previewPlayingFree;
                break;
            case PreviewPlayback::paused:
                report.transportState = previewPaused;
                break;
            case PreviewPlayback::stopped:
                report.transportState = noPlayback;
                break;
        }

        if (!current->isStopped())
        {
            report.hasPosition = true;
            report.position = current->getPosition();
        }
    }

    renderFading (buffer, host);

    masterGain.applyGain (buffer, numSamples);
    guardAgainstCorruptOutput (buffer);

    lastTransportState = report.transportState;
    transportState.store (report.transportState, std::memory_order_relaxed);
    numFadingPublished.store (numFading, std::memory_order_relaxed);
    return report;
}

void PreviewEngine::renderFading (juce::AudioBuffer<float>& buffer, const HostTransport& host) noexcept
{
    int kept = 0;

    for (int i = 0; i < numFading; ++i)
    {
        auto* playback = fading[(size_t)i];

        if (playback->isSounding())
        {
            playback->render (buffer, host);
            fading[(size_t)kept++] = playback;
        }
        else
        {
            retired.push (playback);
        }
    }

    for (int i = kept; i < numFading; ++i)
        fading[(size_t)i] = nullptr;

    numFading = kept;
}

void PreviewEngine::guardAgainstCorruptOutput (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    bool corrupt = false;

    for (int ch = 0; ch < buffer.getNumChannels() && !corrupt; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite (data[i]) || std::abs (data[i]) >= corruptMagnitude)
            {
                corrupt = true;
                break;
            }
        }
    }

    if (corrupt)
        mutedSamplesLeft = corruptMuteSamples;
    else
        mutedSamplesLeft = juce::jmax (0, mutedSamplesLeft - numSamples);

    // A broken sample could reach speakers at full scale: mute a few seconds, not just this block.
    if (corrupt || mutedSamplesLeft > 0)
        buffer.clear();

    corruptSamplesLeft.store (mutedSamplesLeft, std::memory_order_relaxed);
}

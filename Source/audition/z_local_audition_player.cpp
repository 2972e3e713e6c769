/*
 * Mixes a small pool of voices into the audio device's output and switches between them as sounds
 * change. Control calls act on the voice that currentVoice names, the device callback renders all
 * the voices, and two timers do the rest: one polls for position changes and ended sounds, the
 * other gives the device up when nothing plays. Both timers start in requestDevice(), so a call
 * that starts playback goes through it first; setAudio() and setPosition() do not.
 */
#include "z_local_audition_player.h"

namespace
{
constexpr double gainRampSeconds = 0.02;
} // namespace

LocalAuditionPlayer::LocalAuditionPlayer (juce::AudioDeviceManager& manager,
                                          AudioDevicePowerSavingSupervisor& powerSupervisor,
                                          int releaseDelayMs)
    : deviceManager (manager), supervisor (powerSupervisor), deviceReleaseDelayMs (releaseDelayMs)
{
    for (auto& voice : voices)
        voice = std::make_unique<SamplePlayerVoice> (*this);

    outputGain.setRampDurationSeconds (gainRampSeconds);
    outputGain.setGainLinear (targetGain.load());

    // Last, once everything above exists: a device that is already running calls
    // audioDeviceAboutToStart() from inside addAudioCallback().
    deviceManager.addChangeListener (this);
    deviceManager.addAudioCallback (this);

    const juce::ScopedLock sl (controlLock);
    requestDevice();
}

LocalAuditionPlayer::~LocalAuditionPlayer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Returns only once no block of ours is running, so the voices can go afterwards.
    deviceManager.removeAudioCallback (this);
    deviceManager.removeChangeListener (this);
    supervisor.removeUser (this);
    notificationPump.stopTimer();
    stopTimer();

    for (auto& voice : voices)
        voice.reset();
}

//==============================================================================
void LocalAuditionPlayer::stop()
{
    const juce::ScopedLock sl (controlLock);
    getCurrentVoice().stop();
}

void LocalAuditionPlayer::play()
{
    const juce::ScopedLock sl (controlLock);
    requestDevice();
    getCurrentVoice().resume();
}

void LocalAuditionPlayer::playFromStart()
{
    const juce::ScopedLock sl (controlLock);
    requestDevice();
    getCurrentVoice().startFromBeginning();
}

void LocalAuditionPlayer::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
}

bool LocalAuditionPlayer::isAvailable()
{
    return true;
}

void LocalAuditionPlayer::setAudio (std::shared_ptr<const PlayerAudio> newAudio, int /*midiRoot*/,
                                    bool restart)
{
    const juce::ScopedLock sl (controlLock);
    auto& previous = getCurrentVoice();

    if (newAudio == nullptr || !newAudio->hasSound())
    {
        // currentVoice keeps its index here, so a later play() or setPosition() still addresses
        // the same voice.
        for (auto& voice : voices)
            if (voice->hasSound())
                voice->fadeOutAndRelease();

        storeAudio (nullptr);
        return;
    }

    // Voice 0 is the fallback when the search finds no free one. Example: with voices 0 and 2
    // playing and 2 current, the search picks 1, and 2 then fades out. If the current voice is
    // itself the first free one, it takes the new sound in place and nothing fades.
    int chosen = 0;

    for (int i = 0; i < numVoices; ++i)
    {
        if (!voices[(size_t)i]->isPlaying())
        {
            chosen = i;
            break;
        }
    }

    // Read before setSound(), because the chosen voice may be the current one and its position
    // would then belong to the new sound.
    const int position = previous.getCurrentHeadPosition();
    auto& voice = *voices[(size_t)chosen];
    voice.setSound (newAudio, restart, restart ? -1 : position);
    storeAudio (std::move (newAudio));

    if (&voice != &previous)
    {
        // From the switch on, voiceFinished() no longer counts the old voice, so the end of its
        // fade is not reported as the end of the new sound.
        previous.fadeOutAndRelease();
        currentVoice = chosen;
    }
}

void LocalAuditionPlayer::continueWithAudio (std::shared_ptr<const PlayerAudio> newAudio, int midiRoot,
                                             float fromLevel)
{
    const juce::ScopedLock sl (controlLock);
    auto& voice = getCurrentVoice();

    if (newAudio == nullptr || !newAudio->hasSound() || !voice.hasSound())
    {
        // Nothing can be carried on without a sound on both sides. setAudio() takes controlLock
        // again, which works because a juce::CriticalSection is re-entrant.
        setAudio (std::move (newAudio), midiRoot, false);
        return;
    }

    voice.continueWithSound (newAudio, fromLevel);
    storeAudio (std::move (newAudio));
}

void LocalAuditionPlayer::setPosition (int position, bool /*resetBeatOffset*/)
{
    const juce::ScopedLock sl (controlLock);
    getCurrentVoice().jumpTo (position);
}

void LocalAuditionPlayer::setGain (float newGain)
{
    // Only the target changes here; the next audio block hands it to the ramp.
    targetGain = newGain;
}

void LocalAuditionPlayer::voiceFinished (SamplePlayerVoice& voice) noexcept
{
    if (&voice == voices[(size_t)currentVoice.load()].get())
        ++pendingSoundEnds;
}

//==============================================================================
void LocalAuditionPlayer::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                            int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    for (auto& voice : voices)
        voice->render (outputs, numOutputs, numSamples);

    // The ramp advances once per sample for all channels together (Gain keeps its per-sample
    // factors on the stack, so this neither allocates nor waits).
    outputGain.setGainLinear (targetGain.load());
    juce::dsp::AudioBlock<float> block (outputs, (size_t)numOutputs, (size_t)numSamples);
    outputGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int channel = 0; channel < numOutputs; ++channel)
    {
        // The peak is taken after the gain, from both extremes: samples between -0.8 and 0.5 give
        // 0.8.
        const auto range = juce::FloatVectorOperations::findMinAndMax (outputs[channel], numSamples);
        raiseLevel (juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())));
    }
}

void LocalAuditionPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;

    // Without a valid rate the earlier sample rate and gain preparation stay as they are.
    if (rate <= 0.0)
        return;

    setSampleRate (rate);

    const auto blockSize = device->getCurrentBufferSizeSamples();
    outputGain.prepare ({rate, (juce::uint32)juce::jmax (1, blockSize), 2});
    outputGain.setRampDurationSeconds (gainRampSeconds);
    outputGain.setGainLinear (targetGain.load());
    // Makes the gain jump to its target, so that a starting device does not ramp from an old
    // value. Later changes take 0.02 s, about 960 samples at 48000 Hz.
    outputGain.reset();
}

void LocalAuditionPlayer::audioDeviceStopped()
{
    level = 0.0f;
}

//==============================================================================
void LocalAuditionPlayer::requestDevice()
{
    // Called with controlLock held, so that the release check cannot slip in between.
    usesDevice = true;
    supervisor.addUser (this);
    // Starting a running timer begins its period anew, so each request gets the full delay before
    // the next check.
    startTimer (deviceReleaseDelayMs);
    notificationPump.startTimer (notificationIntervalMs);
}

// While a voice plays, the timer simply runs on and checks again. With the default 5241 ms, a 6 s
// sound survives the first check, and the device is given up at the second, about 10.5 s after the
// request.
void LocalAuditionPlayer::timerCallback()
{
    const juce::ScopedLock sl (controlLock);

    for (auto& voice : voices)
        if (voice->isPlaying())
            return;

    supervisor.removeUser (this);
    usesDevice = false;
    stopTimer();
}

void LocalAuditionPlayer::passOnNotifications()
{
    const int position = getCurrentVoice().getRenderedPosition();

    if (position != lastNotifiedPosition)
    {
        lastNotifiedPosition = position;
        postPlayPositionChanged (position);
    }

    // The exchange reads and clears in one step, so an end counted meanwhile waits for the next
    // tick. Several ends within one tick give a single notification.
    if (pendingSoundEnds.exchange (0) > 0)
        postPlayStateChanged (1);

    // Once the device is given up nothing more can be published; play() starts the pump again.
    if (!usesDevice.load())
        notificationPump.stopTimer();
}

void LocalAuditionPlayer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return;

    if (device->isPlaying())
    {
        restartAttempted = false;
    }
    else if (!restartAttempted)
    {
        // A device that stopped after a change of set-up (a sound card that went away and came
        // back, a driver restart) is reopened once; a failure waits until it has played again.
        restartAttempted = true;
        // restartLastAudioDevice() reopens the device that was in use when closeAudioDevice() was
        // called, so the order matters. The flag is already set, so change messages caused by the
        // reopening do not start another one.
        deviceManager.closeAudioDevice();
        deviceManager.restartLastAudioDevice();
    }
}

#include "z_sample_player_voice.h"

void SamplePlayerController::voiceFinished (SamplePlayerVoice&) noexcept {}

//==============================================================================
void SamplePlayerVoice::GainRamp::advance() noexcept
{
    if (remaining <= 0)
        return;

    // The last step lands on the target exactly, whatever the rounding on the way.
    value = (--remaining == 0) ? target : value + step;
}

void SamplePlayerVoice::GainRamp::rampTo (float newTarget) noexcept
{
    // The ramp starts from the gain the head has now: a fade reversed half-way continues from
    // where it was instead of jumping to the far end first, which would click.
    target = newTarget;
    remaining = fadeLength;
    step = (newTarget - value) / (float)fadeLength;
}

void SamplePlayerVoice::GainRamp::fadeIn() noexcept
{
    if (target != 1.0f)
        rampTo (1.0f);
}

void SamplePlayerVoice::GainRamp::fadeOut() noexcept
{
    if (target == 0.0f)
        return;

    if (value <= 0.0f)
        silence();
    else
        rampTo (0.0f);
}

void SamplePlayerVoice::GainRamp::full() noexcept
{
    value = target = 1.0f;
    step = 0.0f;
    remaining = 0;
}

void SamplePlayerVoice::GainRamp::silence() noexcept
{
    value = target = 0.0f;
    step = 0.0f;
    remaining = 0;
}

//==============================================================================
SamplePlayerVoice::SamplePlayerVoice (SamplePlayerController& c) : controller (c)
{
    level.full();
}

SamplePlayerVoice::~SamplePlayerVoice()
{
    stopTimer();
}

//==============================================================================
void SamplePlayerVoice::setSound (std::shared_ptr<const PlayerAudio> sound, bool restart, int continueAt)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (audio, sound);
        stopping = false;

        if (restart)
            startFromBeginningLocked();
        else if (continueAt >= 0 && hasSoundLocked())
            jumpToLocked (continueAt % audio->buffer.getNumSamples());
    }

    // The previous sound, if this was its last holder, is freed here: outside the lock, so the
    // audio thread never finds the voice busy for as long as freeing a large buffer takes.
}

void SamplePlayerVoice::continueWithSound (std::shared_ptr<const PlayerAudio> sound, float fromLevel)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (hasSoundLocked())
        {
            std::swap (audio, sound);

            if (fromLevel != 1.0f)
            {
                level.value = fromLevel;
                level.rampTo (1.0f);
            }

            // The previous sound is freed here, outside the lock, as in setSound().
            return;
        }
    }

    setSound (std::move (sound), false, -1);
}

void SamplePlayerVoice::jumpTo (int position)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    jumpToLocked (position);
}

void SamplePlayerVoice::startFromBeginning()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    startFromBeginningLocked();
}

void SamplePlayerVoice::resume()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    auto& head = heads[current];

    if (!playing.load())
    {
        // A sound that had played to its end would otherwise "play" on at its last frame,
        // silent, and keep the audio device in use for ever.
        if (hasSoundLocked() && head.position >= audio->buffer.getNumSamples())
            head.position = 0;

        playing = true;
        head.waiting = false;
        heads[other].waiting = false;

        if (head.position <= 0)
            head.gain.full();
        else
            head.gain.fadeIn();

        heads[other].gain.silence();
    }
    else if (head.gain.target == 0.0f)
    {
        // Still fading out after stop(): playing again turns the fade round instead of being
        // lost until the fade has ended.
        head.gain.fadeIn();
    }
}

void SamplePlayerVoice::stop()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    fadeOutBothLocked();
}

void SamplePlayerVoice::fadeOutAndRelease()
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (audio == nullptr)
            return;

        fadeOutBothLocked();
        stopping = true;
    }

    // Outside the lock: the timer list has a lock of its own, and the tick takes ours.
    startTimer (releaseTickMs);
}

//==============================================================================
int SamplePlayerVoice::getCurrentHeadPosition() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return heads[current].position;
}

bool SamplePlayerVoice::hasSound() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return audio != nullptr;
}

//==============================================================================
void SamplePlayerVoice::render (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    const juce::SpinLock::ScopedTryLockType tl (lock);

    if (!tl.isLocked())
        return;

    if (bothHeadsSilentLocked())
    {
        playing = false;
        return;
    }

    if (!playing.load() || !hasSoundLocked() || numOutputs <= 0 || outputs[0] == nullptr)
        return;

    const auto& buffer = audio->buffer;
    const int length = buffer.getNumSamples();
    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    float* outLeft = outputs[0];
    float* outRight = numOutputs > 1 ? outputs[1] : nullptr;
    const bool loops = controller.isLooping();

    const float soundGain = audio->gain;

    // Read once a block: a growing sound only ever makes more frames ready.
    const int readable = juce::jlimit (0, length, audio->getNumReadableFrames());

    for (int i = 0; i < numSamples; ++i)
    {
        level.advance();
        const float voiceLevel = level.value;

        for (int h = 0; h < 2; ++h)
        {
            auto& head = heads[h];

            // Before the step, so that a fade decided here already sounds in this sample, as
            // the fades of the control calls do.
            if (readable < length)
            {
                // Close to the frames not made yet: fade out in time, then hold the place.
                if (!head.waiting && head.gain.target != 0.0f && readable - head.position <= fadeLength)
                {
                    head.waiting = true;
                    head.gain.fadeOut();
                }
                else if (head.waiting && head.gain.hasEndedAtZero() && readable - head.position >= 2 * fadeLength)
                {
                    head.waiting = false;
                    head.gain.fadeIn();
                }
            }
            else if (head.waiting)
            {
                head.waiting = false;
                head.gain.fadeIn();
            }

            head.gain.advance();

            if (head.gain.hasEndedAtZero() || head.position >= readable)
                continue;

            const float gain = head.gain.value * voiceLevel;
            outLeft[i] += gain * (soundGain * left[head.position]);

            if (outRight != nullptr)
                outRight[i] += gain * (soundGain * right[head.position]);

            if (++head.position >= length)
            {
                if (loops)
                {
                    head.position = 0;
                }
                else if (h == current)
                {
                    playing = false;
                    controller.voiceFinished (*this);
                }
            }
        }
    }

    renderedPosition = heads[current].position;
}

//==============================================================================
bool SamplePlayerVoice::hasSoundLocked() const noexcept
{
    return audio != nullptr && audio->hasSound();
}

void SamplePlayerVoice::jumpToLocked (int position)
{
    if (!hasSoundLocked())
        return;

    const int length = audio->buffer.getNumSamples();
    int target = juce::jmax (0, position);

    if (target >= length)
    {
        if (!controller.isLooping())
        {
            fadeOutBothLocked();
            return;
        }

        target = 0;
    }

    if (playing.load())
        heads[current].gain.fadeOut();
    else
        heads[current].gain.silence();

    // The spare head always comes in from silence at its new place: whatever it was still
    // playing elsewhere is cut where nobody can hear a step.
    heads[current].waiting = false;
    auto& incoming = heads[other];
    incoming.waiting = false;
    incoming.gain.silence();
    incoming.gain.fadeIn();
    incoming.position = target;

    std::swap (current, other);
}

void SamplePlayerVoice::startFromBeginningLocked()
{
    playing = true;
    jumpToLocked (0);
    heads[current].gain.full();
}

void SamplePlayerVoice::fadeOutBothLocked()
{
    // A voice that is not playing makes no sound and advances no ramp: its heads are silenced
    // at once, or they would wait for ever for a fade that never runs.
    for (auto& head : heads)
    {
        head.waiting = false;

        if (playing.load())
            head.gain.fadeOut();
        else
            head.gain.silence();
    }
}

bool SamplePlayerVoice::bothHeadsSilentLocked() const noexcept
{
    // A head that waits for a growing sound is quiet, not done.
    return heads[0].gain.isSilent() && heads[1].gain.isSilent() && !heads[0].waiting && !heads[1].waiting;
}

void SamplePlayerVoice::timerCallback()
{
    std::shared_ptr<const PlayerAudio> released;

    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (stopping)
        {
            // A voice that stopped playing during its fade (its sound ended) never finishes
            // the fade; it is silent anyway.
            if (playing.load() && !bothHeadsSilentLocked())
                return;

            heads[0].gain.silence();
            heads[1].gain.silence();
            stopping = false;
            std::swap (released, audio);
        }
    }

    stopTimer();
}

#include "z_preview_player.h"

#include <foundation/z_crash_submitter.h>

Player::~Player() = default;

//==============================================================================
void Player::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void Player::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

//==============================================================================
void Player::setSampleRate (double newSampleRate)
{
    if (sampleRate.exchange (newSampleRate) != newSampleRate)
        logAnalyticsValue (__FILE__, __LINE__, "notifySampleRate",
                           juce::String (juce::roundToInt (newSampleRate)));
}

std::shared_ptr<const PlayerAudio> Player::getAudio() const
{
    const juce::ScopedLock sl (audioLock);
    return audio;
}

void Player::storeAudio (std::shared_ptr<const PlayerAudio> newAudio)
{
    {
        const juce::ScopedLock sl (audioLock);
        std::swap (audio, newAudio);
    }

    // The previous sound, if this was its last holder, is freed here, outside the lock.
}

void Player::raiseLevel (float magnitude) noexcept
{
    // The meter resets the level by exchanging it with 0 on another thread; a peak that arrives
    // between the load and the store is at worst shown one read late, which a meter can afford.
    if (magnitude > level.load (std::memory_order_relaxed))
        level.store (magnitude, std::memory_order_relaxed);
}

//==============================================================================
void Player::postPlayPositionChanged (int position)
{
    postToListeners ([position] (Listener& l) { l.playPositionChanged (position); });
}

void Player::postPlayerStateChanged()
{
    postToListeners ([] (Listener& l) { l.playerStateChanged(); });
}

void Player::postPlayStateChanged (int state)
{
    postToListeners ([state] (Listener& l) { l.playStateChanged (state); });
}

void Player::postToListeners (std::function<void (Listener&)> call)
{
    callbacks.callOnMessageThread (
        [this, call = std::move (call)]
        {
            juce::Array<Listener*> snapshot;

            {
                const juce::ScopedLock sl (listenerLock);
                snapshot = listeners;
            }

            // Last to first, so that a listener may remove itself; one removed by an earlier
            // listener's callback is skipped rather than called after its removal.
            for (int i = snapshot.size(); --i >= 0;)
            {
                auto* listener = snapshot.getUnchecked (i);

                {
                    const juce::ScopedLock sl (listenerLock);

                    if (!listeners.contains (listener))
                        continue;
                }

                call (*listener);
            }
        });
}

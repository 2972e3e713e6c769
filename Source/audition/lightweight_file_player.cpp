/*
 * Plays one sound through a chain: a reader source feeds a transport, and the transport feeds the
 * source player registered with the audio device. setReader() builds that chain and releaseSound()
 * takes it apart from the device end inwards, so nothing is freed while something still reads it.
 * Starting and self-deletion are polled from timers, while transport changes arrive in
 * changeListenerCallback(), which rewinds a finished sound and tells the listeners. Once
 * stopAndDelete() has set the deleting flag, new sounds, displays, seeks and plays are refused.
 */
#include "lightweight_file_player.h"

#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_regular_file.h>

LightweightPlayer::LightweightPlayer (juce::AudioDeviceManager& manager,
                                      AudioDevicePowerSavingSupervisor& powerSupervisor)
    : supervisor (powerSupervisor), deviceManager (manager)
{
    supervisor.addUser (this);
}

LightweightPlayer::~LightweightPlayer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    releaseSound();
    supervisor.removeUser (this);
    stopTimer (startWhenReadyTimer);
    stopTimer (deleteWhenDoneTimer);
}

//==============================================================================
void LightweightPlayer::setReader (std::unique_ptr<juce::AudioFormatReader> reader,
                                   std::unique_ptr<juce::InputSource> thumbnailSource)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (reader == nullptr || deleting)
        return;

    sampleRate = reader->sampleRate;
    lengthInSamples = (double)reader->lengthInSamples;
    // For example, 88200 frames at 44100 Hz give 2.0 seconds; a rate of 0 gives 0 instead of
    // dividing by it.
    lengthInSeconds = sampleRate > 0.0 ? lengthInSamples / sampleRate : 0.0;

    // The transport lets go of the old source before it is freed.
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    // No read-ahead buffer or thread is used (0, nullptr); passing the sound's own rate lets the
    // transport resample to the device's.
    transport.setSource (newSource.get(), 0, nullptr, sampleRate);
    readerSource = std::move (newSource);

    // Prepares the transport for a device that already runs, under the source player's lock.
    sourcePlayer.setSource (&transport);

    // A second sound reuses the callback already registered, so the device never gets it twice.
    if (!onDevice)
    {
        deviceManager.addAudioCallback (&sourcePlayer);
        onDevice = true;
    }

    transport.setPosition (0.0);
    transport.stop();
    transport.addChangeListener (this);

    if (display != nullptr)
        display->soundArrived (std::move (thumbnailSource));
    else
        pendingThumbnailSource = std::move (thumbnailSource);
}

// Each link holds only a plain pointer to the next, so the reader source goes last. A repeated
// call finds null pointers and a cleared onDevice, and changes nothing.
void LightweightPlayer::releaseSound()
{
    JUCE_ASSERT_MESSAGE_THREAD

    leaveDisplayAndDevice();
    sourcePlayer.setSource (nullptr);
    transport.setSource (nullptr);
    readerSource.reset();
}

void LightweightPlayer::leaveDisplayAndDevice()
{
    // The display stops reading first: its source may read what the subclass frees next.
    releaseDisplay();
    pendingThumbnailSource.reset();

    if (onDevice)
    {
        // Returns only once no audio block of ours runs.
        deviceManager.removeAudioCallback (&sourcePlayer);
        onDevice = false;
    }

    transport.removeChangeListener (this);
}

void LightweightPlayer::releaseDisplay()
{
    // The member is cleared before the call, so a display that calls back into the player is
    // already detached, and a second release tells nobody.
    if (auto* released = std::exchange (display, nullptr))
        released->playerReleased();
}

//==============================================================================
void LightweightPlayer::play()
{
    // Even a player that is ready at once starts only at the first tick, about 50 ms later; a
    // stop() before then cancels it.
    if (!deleting)
        startTimer (startWhenReadyTimer, startWhenReadyIntervalMs);
}

void LightweightPlayer::stop()
{
    stopTimer (startWhenReadyTimer);

    // Tested before the transport is stopped: the first stop() keeps the position, and only one on
    // an already stopped transport rewinds.
    if (!transport.isPlaying())
        transport.setPosition (0.0);

    transport.stop();
}

void LightweightPlayer::stopAndDelete()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (deleting)
        return;

    // Set first, so that nothing called from the steps below can start the player again or attach
    // a new display.
    deleting = true;
    stop();
    leaveDisplayAndDevice();
    stopBackgroundWork();
    // The reader source stays allocated until the destructor, because the subclass's threads may
    // still be running until canBeDeleted() answers true.
    startTimer (deleteWhenDoneTimer, deleteWhenDoneIntervalMs);
}

bool LightweightPlayer::isPlaying() const
{
    return transport.isPlaying();
}

void LightweightPlayer::seekAndPlay (juce::int64 position)
{
    if (readerSource == nullptr || deleting)
        return;

    // With a length of 1000, a position of 1500 becomes 1000 and -5 becomes 0.
    transport.setNextReadPosition (juce::jlimit ((juce::int64)0, transport.getTotalLength(), position));
    transport.start();
}

juce::int64 LightweightPlayer::getNextReadPosition() const
{
    return transport.getNextReadPosition();
}

juce::int64 LightweightPlayer::getTotalLength() const
{
    return transport.getTotalLength();
}

//==============================================================================
void LightweightPlayer::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void LightweightPlayer::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void LightweightPlayer::setDisplay (Display* newDisplay)
{
    // The pointer is not owned: a display that goes away first has to detach itself with
    // setDisplay (nullptr).
    display = deleting ? nullptr : newDisplay;

    if (display != nullptr && pendingThumbnailSource != nullptr)
        display->soundArrived (std::move (pendingThumbnailSource));
}

//==============================================================================
void LightweightPlayer::timerCallback (int timerId)
{
    if (timerId == startWhenReadyTimer)
    {
        if (isReadyToPlay())
        {
            stopTimer (startWhenReadyTimer);
            transport.start();
        }
    }
    else if (timerId == deleteWhenDoneTimer)
    {
        // No member may be touched after the deletion, so this has to stay the last step of the
        // callback.
        if (canBeDeleted())
            delete this; // the timer framework allows deletion from inside the callback
    }
}

void LightweightPlayer::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // At the end the transport has stopped by itself: rewinding makes the next play start over.
    // A transport that plays is left alone, or a seek to the very end would jump to the start.
    const bool playing = transport.isPlaying();

    if (!playing && transport.getNextReadPosition() >= transport.getTotalLength())
        transport.setPosition (0.0);

    // Listeners are called from a copy and outside the lock, so they may add or remove listeners
    // meanwhile. The check before each call skips one that an earlier listener has just removed.
    juce::Array<Listener*> toCall;
    {
        const juce::ScopedLock sl (listenerLock);
        toCall = listeners;
    }

    for (int i = toCall.size(); --i >= 0;)
    {
        auto* listener = toCall.getUnchecked (i);

        {
            const juce::ScopedLock sl (listenerLock);

            if (!listeners.contains (listener))
                continue;
        }

        listener->lightweightPlayerChanged (*this, playing);
    }
}

//==============================================================================
FilePlayer::FilePlayer (juce::AudioDeviceManager& manager, AudioDevicePowerSavingSupervisor& powerSupervisor,
                        const juce::File& fileToPlay, bool shouldDeleteWhenDone)
    : LightweightPlayer (manager, powerSupervisor), file (fileToPlay), deleteWhenDone (shouldDeleteWhenDone)
{
    registerUserAudioFormats (formatManager);

    // A null reader leaves hasSound() false and sets the unreadable flag, which tells this case
    // from a sound still to come.
    if (auto reader = createRegularFileReader (formatManager, file); reader != nullptr)
        setReader (std::move (reader), std::make_unique<RegularFileInputSource> (file));
    else
        setUnreadable();
}

FilePlayer::~FilePlayer()
{
    // The reader and the display read the file: they let go of it before it goes.
    releaseSound();

    // A file that is already gone counts as deleted, so the warning appears only when an existing
    // file could not be removed.
    if (deleteWhenDone && !file.deleteFile())
        SV_LOG_EVENT ({}, Criticality::warning,
                      "FilePlayer could not delete audio playback file " + file.getFullPathName())
            .post();
}

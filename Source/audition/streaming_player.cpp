/*
 * Downloads a web stream into memory and hands a decoder over that memory to the base player.
 * run() connects on the player's own thread, starts a DownloadBuffer, publishes it in download and
 * triggers an update; handleAsyncUpdate() then builds the reader on the message thread. A null
 * download at that point is how a failed connection is reported. The player's lock guards the
 * pointers both sides share and is not held while a thread is waited for. Shutting down goes in
 * order: the sound, the connection thread, the download, and last the pending update.
 */
#include "streaming_player.h"

#include "sv_read_ahead_audio_reader.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_user_audio_formats.h>
#include <foundation/sv_utilities.h>
#include <network/sv_web_input_stream.h>

//==============================================================================
StreamingPlayer::DownloadBuffer::DownloadBuffer (std::unique_ptr<SvWebInputStream> streamToUse)
    : juce::Thread ("sv audio stream download thread"), stream (std::move (streamToUse))
{
    totalLength = stream->getTotalLength();
    // An announced length of 0 still gets a block of one byte, so isAllocated() stays true for an
    // empty response. A failed allocation leaves data null, since new (std::nothrow) does not
    // throw.
    stream->setPosition (0);

    // The length comes from the server: an unknown or outsized one gets no block rather than a
    // failed or enormous allocation.
    if (totalLength >= 0 && totalLength <= maxStreamLength)
        data.reset (new (std::nothrow) char[(size_t)juce::jmax ((juce::int64)1, totalLength)]);
}

StreamingPlayer::DownloadBuffer::~DownloadBuffer()
{
    stopDownload();
}

void StreamingPlayer::DownloadBuffer::signalDownloadShouldEnd()
{
    // The flag is set before the cancel, so a read that the cancel cuts short is not followed by
    // another round of run().
    signalThreadShouldExit();

    // The stream was made on the connection thread, so only the stream itself can cancel the
    // transfer this thread reads from.
    const juce::ScopedLock sl (streamLock);

    if (stream != nullptr)
        stream->cancel();
}

void StreamingPlayer::DownloadBuffer::stopDownload()
{
    if (isThreadRunning())
    {
        signalDownloadShouldEnd();
        stopThreadOrCrash (*this);
    }

    // run() reads from the stream without streamLock, so the stream may go only once the thread
    // has ended. This also releases the stream of a download that was never started.
    const juce::ScopedLock sl (streamLock);
    stream.reset();
}

void StreamingPlayer::DownloadBuffer::run()
{
    while (!threadShouldExit())
    {
        const auto done = downloaded.load();
        // With full reads, a length of 20000 is fetched as 8192, 8192 and 3616 bytes; then wanted
        // is 0 and the loop ends. The cap also keeps the writes inside the block.
        const auto wanted = (int)juce::jmin ((juce::int64)downloadChunkSize, totalLength - done);
        const auto numRead = wanted > 0 ? stream->read (data.get() + done, wanted) : 0;

        if (numRead < 1)
            break;

        // The count is raised only after the bytes are in the block: readers take it as the
        // promise that everything below it is final.
        downloaded.store (done + numRead);
    }

    // Releasing the stream closes the connection.
    std::unique_ptr<SvWebInputStream> finished;

    {
        // The stream is moved out under the lock but destroyed after it, so closing the connection
        // does not hold up signalDownloadShouldEnd(), which from here on finds a null pointer.
        const juce::ScopedLock sl (streamLock);
        finished = std::move (stream);
    }
}

//==============================================================================
StreamingPlayer::DownloadBuffer::DownloadBufferInputStream::DownloadBufferInputStream (
    std::shared_ptr<DownloadBuffer> bufferToRead)
    : buffer (std::move (bufferToRead))
{
}

juce::int64 StreamingPlayer::DownloadBuffer::DownloadBufferInputStream::getTotalLength()
{
    return buffer->getTotalLength();
}

bool StreamingPlayer::DownloadBuffer::DownloadBufferInputStream::isExhausted()
{
    return exhausted || position >= buffer->getTotalLength();
}

juce::int64 StreamingPlayer::DownloadBuffer::DownloadBufferInputStream::getPosition()
{
    return position;
}

bool StreamingPlayer::DownloadBuffer::DownloadBufferInputStream::setPosition (juce::int64 newPosition)
{
    // A position past the downloaded bytes is accepted; the next read() waits for the download to
    // catch up.
    position = juce::jmax ((juce::int64)0, newPosition);
    return true;
}

int StreamingPlayer::DownloadBuffer::DownloadBufferInputStream::read (void* destBuffer, int maxBytesToRead)
{
    maxBytesToRead = juce::jmax (0, maxBytesToRead);

    // Bytes past the announced length never arrive: waiting for them would only delay the end.
    const auto needed = juce::jmin (position + maxBytesToRead, buffer->getTotalLength());
    // With position 130000, a request for 4096 and a length of 132000, needed is 132000 and not
    // 134096.
    int numSleeps = 0;

    while (buffer->isThreadRunning() && buffer->getNumDownloaded() < needed)
    {
        // After 11 waits, about 1.1 s, the read gives up with 0 and leaves position unmoved. That
        // is distinct from the -1 that marks the end.
        if (numSleeps++ == 11)
            return 0;

        // On a JUCE thread wait() can be cut short by notify(), so a reading thread that is told
        // to stop need not sleep out its 100 ms. It then still gets the bytes that are there.
        if (auto* current = juce::Thread::getCurrentThread())
        {
            if (current->threadShouldExit())
                break;

            current->wait (100);
        }
        else
        {
            juce::Thread::sleep (100);
        }
    }

    // The thread's state must be read before the count. Once the thread has ended the count is
    // final; in the other order the last bytes could arrive between the two reads and be missed,
    // and the stream would report its end too early.
    const auto finished = !buffer->isThreadRunning();
    const auto available = juce::jmax ((juce::int64)0, buffer->getNumDownloaded() - position);
    const auto numToCopy = (int)juce::jmin ((juce::int64)maxBytesToRead, available);

    if (numToCopy > 0)
        std::memcpy (destBuffer, buffer->getData() + position, (size_t)numToCopy);

    position += numToCopy;

    if (finished && numToCopy == 0)
    {
        exhausted = true;
        return -1;
    }

    return numToCopy;
}

//==============================================================================
StreamingPlayer::DownloadBuffer::DownloadBufferInputSource::DownloadBufferInputSource (
    std::shared_ptr<DownloadBuffer> bufferToRead)
    : buffer (std::move (bufferToRead))
{
}

// The caller owns the returned stream. It has a position of its own, so reading it does not
// disturb the decoder's.
juce::InputStream* StreamingPlayer::DownloadBuffer::DownloadBufferInputSource::createInputStream()
{
    return new DownloadBufferInputStream (buffer);
}

juce::InputStream* StreamingPlayer::DownloadBuffer::DownloadBufferInputSource::createInputStreamFor (
    const juce::String&)
{
    return nullptr;
}

juce::int64 StreamingPlayer::DownloadBuffer::DownloadBufferInputSource::hashCode() const
{
    // The block's address serves as identity: two downloads alive at once differ, even for the
    // same URL.
    return (juce::int64)reinterpret_cast<juce::pointer_sized_int> (buffer.get());
}

//==============================================================================
StreamingPlayer::StreamingPlayer (const SvURL& urlToPlay, juce::AudioDeviceManager& deviceManagerToUse,
                                  AudioDevicePowerSavingSupervisor& supervisorToUse)
    : LightweightPlayer (deviceManagerToUse, supervisorToUse),
      juce::Thread ("streaming_player_connection_thread"),
      url (urlToPlay)
{
    registerUserMp3Format (formatManager);
    startThread();
}

StreamingPlayer::~StreamingPlayer()
{
    // The reader and the display's source read the download: both stop before it goes, and the
    // read-ahead thread with the reader.
    releaseSound();

    {
        const juce::ScopedLock sl (lock);
        // readAhead only borrows the reader that the base owned, so it must not outlast the sound.
        readAhead = nullptr;
    }

    // The cancel comes before the wait, as the connection thread may be blocked in connect(). Once
    // that thread has ended, nothing can replace download any more.
    stopBackgroundWork();
    stopThreadOrCrash (*this);

    std::shared_ptr<DownloadBuffer> finished;

    {
        const juce::ScopedLock sl (lock);
        finished = std::move (download);
    }

    // This waits for the download thread, so it runs without the lock.
    if (finished != nullptr)
        finished->stopDownload();

    // Last, because run() can trigger an update for as long as its thread lives.
    cancelPendingUpdate();
}

juce::String StreamingPlayer::getUrlForLog() const
{
    return LogEvent::withoutSecrets (url.toString (true));
}

bool StreamingPlayer::isReadyToPlay()
{
    const juce::ScopedLock sl (lock);

    // Only an installed sound can start: the download appears a moment before the update that
    // installs it is triggered, and a start without a sound would end the wait for good.
    if (download == nullptr || readAhead == nullptr || isUpdatePending())
        return false;

    // A 40000-byte file never reaches bytesBeforePlaying; the end of its download thread lets it
    // start.
    if (download->getNumDownloaded() < bytesBeforePlaying && download->isThreadRunning())
        return false;

    return readAhead->isPrimed();
}

void StreamingPlayer::stopBackgroundWork()
{
    const juce::ScopedLock sl (lock);
    // The flag is set under the lock that run() holds when it publishes a download. Either run()
    // sees the flag there and signals the new download itself, or the download is already
    // published and is signalled below.
    signalThreadShouldExit();

    if (connectingStream != nullptr)
        connectingStream->cancel();

    if (download != nullptr)
        download->signalDownloadShouldEnd();
}

bool StreamingPlayer::canBeDeleted()
{
    const juce::ScopedLock sl (lock);
    return !isThreadRunning() && (download == nullptr || !download->isThreadRunning());
}

juce::int64 StreamingPlayer::getNumBytesDownloaded()
{
    const juce::ScopedLock sl (lock);
    return download != nullptr ? download->getNumDownloaded() : 0;
}

void StreamingPlayer::run()
{
    if (threadShouldExit())
        return;

    SV_LOG_EVENT ({}, Criticality::info, "opening streaming player with url " + getUrlForLog()).post();

    auto stream = std::make_unique<SvWebInputStream> (url, false);
    stream->withConnectionTimeout (streamTimeoutMs);

    {
        const juce::ScopedLock sl (lock);
        // Published before the exit flag is tested below: a stop that came earlier is seen by that
        // test, and a later one finds this pointer and cancels the connection.
        connectingStream = stream.get();
    }

    const auto connected = !threadShouldExit() && stream->connect() && !stream->isError();

    {
        const juce::ScopedLock sl (lock);
        // Cleared before the stream is moved or destroyed, so stopBackgroundWork() cannot cancel
        // one that is gone.
        connectingStream = nullptr;
    }

    std::shared_ptr<DownloadBuffer> newDownload;

    if (connected)
    {
        newDownload = std::make_shared<DownloadBuffer> (std::move (stream));

        // A buffer without a block is dropped, which leaves download null just as a failed
        // connection does.
        if (newDownload->isAllocated())
            newDownload->startThread();
        else
            newDownload.reset();
    }

    std::shared_ptr<DownloadBuffer> previous;

    {
        const juce::ScopedLock sl (lock);
        // The old buffer is only moved out here and released after the lock, because its
        // destructor may wait for its thread.
        previous = std::move (download);
        download = newDownload;

        // A stop that came while the download was being made has not reached it yet.
        if (threadShouldExit() && download != nullptr)
            download->signalDownloadShouldEnd();
    }

    previous.reset();

    // Triggered after a failure too, so that the message thread can mark the sound unreadable.
    if (!threadShouldExit())
        triggerAsyncUpdate();
}

void StreamingPlayer::handleAsyncUpdate()
{
    // A player told to stop and delete itself installs nothing more.
    if (isBeingDeleted())
        return;

    std::shared_ptr<DownloadBuffer> current;

    {
        // The copy keeps the block alive while the decoder is made. Making it reads from the
        // stream and may wait for bytes, which must not happen under the lock.
        const juce::ScopedLock sl (lock);
        current = download;
    }

    if (current == nullptr)
    {
        setUnreadable();
        SV_LOG_EVENT ({}, Criticality::warning, "failed to open streaming stream" + getUrlForLog()).post();
        return;
    }

    std::unique_ptr<juce::AudioFormatReader> decoder (formatManager.createReaderFor (
        std::make_unique<DownloadBuffer::DownloadBufferInputStream> (current)));

    if (decoder == nullptr)
    {
        setUnreadable();
        SV_LOG_EVENT ({}, Criticality::warning, "failed to open reader for stream" + getUrlForLog()).post();
        return;
    }

    // The audio thread reads the ring the read-ahead thread fills, never the download itself.
    auto reader = std::make_unique<ReadAheadAudioReader> (std::move (decoder));
    // The address is taken before the reader is moved away. It is stored only if the base then has
    // a sound; otherwise readAhead stays as it was and isReadyToPlay() does not rely on a reader
    // that was not installed.
    auto* installed = reader.get();
    setReader (std::move (reader), std::make_unique<DownloadBuffer::DownloadBufferInputSource> (current));

    if (hasSound())
    {
        const juce::ScopedLock sl (lock);
        readAhead = installed;
    }
}

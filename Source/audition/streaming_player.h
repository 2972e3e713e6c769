#pragma once

#include "lightweight_file_player.h"

#include <network/sv_url.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ReadAheadAudioReader;
class SvWebInputStream;

//==============================================================================
/**
    Plays an MP3 preview from a URL while it downloads.

    A connection thread opens the web stream; a download thread copies the whole response into
    one memory block; the sound is decoded from that block as it fills, on a read-ahead thread,
    so the audio thread only ever copies samples that are ready (and plays silence when the
    decoder is behind). Playback may start once 128 KiB are in the block or the download has
    ended.

    A response whose length is not announced, or is above maxStreamLength, is not played, and
    neither is one that is not MP3: the player then reports isUnreadable().
*/
class StreamingPlayer : public LightweightPlayer,
                        private juce::Thread,
                        private juce::AsyncUpdater
{
public:
    /** The most a single read of the web stream asks for. */
    static constexpr int downloadChunkSize = 8192;

    /** The bytes buffered before playback may start (unless the download ends first). */
    static constexpr juce::int64 bytesBeforePlaying = 131072;

    /** The largest response the player keeps in memory; a longer one is refused. */
    static constexpr juce::int64 maxStreamLength = 64 * 1024 * 1024;

    /** The web stream's connection time-out. */
    static constexpr int streamTimeoutMs = 6000;

    //==============================================================================
    /**
        The response's bytes in one block that fills from the front, with the thread that fills
        it.

        Bytes below getNumDownloaded() never change again, so any thread may read them without a
        lock. The streams and sources made over the buffer share its ownership, so the block
        outlives every reader of it.
    */
    class DownloadBuffer : public juce::Thread
    {
    public:
        /** Reads the announced length and sets the stream to its start; the block is allocated
            only when the length is known and at most maxStreamLength (see isAllocated()).
        */
        explicit DownloadBuffer (std::unique_ptr<SvWebInputStream> stream);

        /** Ends the download first when it still runs. */
        ~DownloadBuffer() override;

        /** Whether the block could be made; the download can only start when it could. */
        bool isAllocated() const noexcept { return data != nullptr; }

        /** Asks the download to end and makes a read that waits on the network return. Any thread. */
        void signalDownloadShouldEnd();

        /** Ends the download and waits for its thread. */
        void stopDownload();

        juce::int64 getTotalLength() const noexcept { return totalLength; }
        juce::int64 getNumDownloaded() const noexcept { return downloaded.load(); }
        const char* getData() const noexcept { return data.get(); }

        //==============================================================================
        /** A stream over the block. A read that outruns the download waits for it, 100 ms at a
            time, at most 11 times, and returns short after that.
        */
        class DownloadBufferInputStream : public juce::InputStream
        {
        public:
            explicit DownloadBufferInputStream (std::shared_ptr<DownloadBuffer> buffer);

            juce::int64 getTotalLength() override;
            bool isExhausted() override;
            int read (void* destBuffer, int maxBytesToRead) override;
            juce::int64 getPosition() override;
            bool setPosition (juce::int64 newPosition) override;

        private:
            std::shared_ptr<DownloadBuffer> buffer;
            juce::int64 position = 0;
            bool exhausted = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadBufferInputStream)
        };

        /** Gives the waveform its own stream over the same block. */
        class DownloadBufferInputSource : public juce::InputSource
        {
        public:
            explicit DownloadBufferInputSource (std::shared_ptr<DownloadBuffer> buffer);

            juce::InputStream* createInputStream() override;
            juce::InputStream* createInputStreamFor (const juce::String& relatedItemPath) override;
            juce::int64 hashCode() const override;

        private:
            std::shared_ptr<DownloadBuffer> buffer;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadBufferInputSource)
        };

    private:
        void run() override;

        juce::int64 totalLength = -1;
        juce::CriticalSection streamLock; // guards the pointer, not the stream's use
        std::unique_ptr<SvWebInputStream> stream;
        std::atomic<juce::int64> downloaded{0}; // written by the download thread only
        std::unique_ptr<char[]> data;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadBuffer)
    };

    //==============================================================================
    /** Registers the MP3 format and starts the connection thread. */
    StreamingPlayer (const SvURL& url, juce::AudioDeviceManager& deviceManager,
                     AudioDevicePowerSavingSupervisor& supervisor);

    /** Takes the sound off the device and the display, then ends both threads (when still
        running) and drops the download. Message thread.
    */
    ~StreamingPlayer() override;

    /** The sound is installed, its download holds bytesBeforePlaying bytes or has ended, and
        the first samples are decoded. Never true for a sound that could not be read.
    */
    bool isReadyToPlay() override;

    /** Asks the connection and the download to end; a transfer that waits on the network is
        cancelled so that both threads end promptly.
    */
    void stopBackgroundWork() override;

    /** Neither the connection thread nor the download thread runs. */
    bool canBeDeleted() override;

    /** The bytes downloaded so far; 0 without a download. Any thread. */
    juce::int64 getNumBytesDownloaded();

private:
    void run() override;
    void handleAsyncUpdate() override;

    /** The URL as the log may show it: the values of secret parameters are masked. */
    juce::String getUrlForLog() const;

    const SvURL url;
    juce::CriticalSection lock;
    std::shared_ptr<DownloadBuffer> download;          // guarded by lock
    SvWebInputStream* connectingStream = nullptr;      // guarded by lock, while it connects
    ReadAheadAudioReader* readAhead = nullptr;         // guarded by lock; the base owns it once installed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingPlayer)
};

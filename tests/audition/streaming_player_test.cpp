// The streaming player against an HTTPS server on the loopback interface (whole, short,
// trickling, cut-off and unannounced responses, stopping mid-way, stopping and deleting itself),
// played through the "Null Audio" device; its download buffer's stream; and the read-ahead
// reader the audio thread reads instead of the download.

#include "audition_test_helpers.h"

#include <audio/sv_null_audio_device_type.h>
#include <audition/streaming_player.h>
#include <audition/sv_read_ahead_audio_reader.h>
#include <common/sv_test_support.h>
#include <foundation/z_crash_submitter.h>
#include <network/loopback_https_server.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <mutex>
#include <set>
#include <thread>

using namespace svnettest;

namespace
{
//==============================================================================
/** A 12-second stereo 440 Hz sine at half scale, as a 128 kbit/s MP3 made by lame, once per run. */
const juce::MemoryBlock& getSineMp3()
{
    static const juce::MemoryBlock mp3 = []
    {
        static const svtest::TempFolder folder;
        const auto wavFile = folder / "sine.wav";
        const auto mp3File = folder / "sine.mp3";

        {
            juce::AudioBuffer<float> sine (2, 44100 * 12);

            for (int i = 0; i < sine.getNumSamples(); ++i)
                for (int channel = 0; channel < 2; ++channel)
                    sine.setSample (channel, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float)i / 44100.0f));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (wavFile), 44100.0, 2, 16, {}, 0));

            if (writer == nullptr || !writer->writeFromAudioSampleBuffer (sine, 0, sine.getNumSamples()))
                ADD_FAILURE() << "could not write the WAV fixture";
        }

        juce::MemoryBlock bytes;

        if (runCommand ({"lame", "--quiet", "-b", "128", wavFile.getFullPathName(), mp3File.getFullPathName()}))
            mp3File.loadFileAsData (bytes);

        return bytes;
    }();

    return mp3;
}

//==============================================================================
/**
    Serves a prefix of the MP3 at /sound, shaped by the query:
      bytes=N    the first N bytes only (default all)
      gate=G     holds the body after G bytes until openGate()
      drop=D     announces the whole length but closes the connection after D bytes
      chunked=1  announces no length
      claim=N    announces N bytes (sends what it has, then holds at the gate)
      trickle=T  waits T ms before each piece
    and 50 000 bytes of text at /text. The body goes out in 4096-byte pieces.
*/
class StreamSite : public LoopbackServer
{
public:
    StreamSite()
    {
        server.Get ("/sound",
                    [this] (const httplib::Request& request, httplib::Response& response)
                    {
                        update ([this] { ++arrivals; });
                        const auto& mp3 = getSineMp3();
                        const auto number = [&request] (const char* name, size_t fallback)
                        {
                            return request.has_param (name) ? (size_t)std::stoll (request.get_param_value (name))
                                                            : fallback;
                        };

                        auto body = std::make_shared<std::string> (
                            (const char*)mp3.getData(), juce::jmin (mp3.getSize(), number ("bytes", mp3.getSize())));
                        const auto gate = number ("gate", body->size());
                        const auto drop = number ("drop", body->size());
                        const auto announced = number ("claim", body->size());
                        const auto pause = (int)number ("trickle", 0);

                        // Sends [offset, end) in pieces, holding at the gate; false drops the connection.
                        auto send = [this, body, gate, drop, pause] (size_t offset, httplib::DataSink& sink)
                        {
                            if (pause > 0)
                                std::this_thread::sleep_for (std::chrono::milliseconds (pause));

                            if (offset == gate && !waitInHandler ([this] { return gateOpen; }))
                                return false;

                            if (offset >= drop)
                                return false;

                            const auto limit = offset < gate ? gate : juce::jmin (drop, body->size());
                            const auto count = juce::jmin ((size_t)4096, limit - offset);

                            if (count == 0)
                                return waitInHandler ([this] { return false; }); // a claimed length never comes

                            update ([this, count] { bytesSent += count; });
                            return sink.write (body->data() + offset, count);
                        };

                        if (request.has_param ("chunked"))
                            response.set_chunked_content_provider (
                                "audio/mpeg",
                                [send, body] (size_t offset, httplib::DataSink& sink)
                                {
                                    if (offset >= body->size())
                                    {
                                        sink.done();
                                        return true;
                                    }

                                    return send (offset, sink);
                                });
                        else
                            response.set_content_provider (announced, "audio/mpeg",
                                                           [send] (size_t offset, size_t, httplib::DataSink& sink)
                                                           { return send (offset, sink); });
                    });

        server.Get ("/text", [] (const httplib::Request&, httplib::Response& response)
                    { response.set_content (std::string (50000, 'x'), "audio/mpeg"); });

        start();
    }

    ~StreamSite() { stop(); }

    void openGate()
    {
        update ([this] { gateOpen = true; });
    }

    int getArrivals()
    {
        int n = 0;
        update ([&] { n = arrivals; });
        return n;
    }

private:
    bool gateOpen = false;
    size_t bytesSent = 0;
    int arrivals = 0;
};

//==============================================================================
class StreamingPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getTestCertificates().ok);
        ASSERT_GT (getSineMp3().getSize(), 150000u) << "lame did not make the fixture";
        site = std::make_unique<StreamSite>();

        // After the certificates: the network worker reads the bundle when it starts.
        network = std::make_unique<CurlWorkerThread::ScopedReference>();

        // The device runs at the sound's rate, so the transport's positions are the sound's frames.
        ASSERT_EQ (auditiontest::openNullAudioOutput (deviceManager, 44100.0), juce::String());
    }

    void TearDown() override
    {
        if (player != nullptr)
        {
            player->stopBackgroundWork();
            EXPECT_TRUE (waitUntil ([this] { return player->canBeDeleted(); }));
        }

        site->openGate();
        player.reset();
        site.reset();
        network.reset();
        svtest::deliverPendingMessages();
        deviceManager.closeAudioDevice();
    }

    void play (const juce::String& pathAndQuery)
    {
        player = std::make_unique<StreamingPlayer> (site->url (pathAndQuery), deviceManager, supervisor);
    }

    /** Delivers messages until the condition holds (the limit only keeps a broken run from hanging). */
    bool pumpUntil (const std::function<bool()>& condition)
    {
        return svtest::pumpMessagesUntil (condition);
    }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    /**
        Starts the player with the given call and checks that the sine reaches the device: once
        half a second past where it started, the device's output peaks at the sine's level (0.5),
        as it would not after a stretch of silence or with the samples of something else.
    */
    void expectTheSineOnTheDevice (const std::function<void()>& start, juce::int64 from)
    {
        // The meter falls slowly after a sound ends: what an earlier sound left must go first.
        ASSERT_TRUE (pumpUntil ([this] { return outputLevel->getCurrentLevel() < 0.05; }));

        start();
        ASSERT_TRUE (pumpUntil ([&] { return player->getNextReadPosition() >= from + 22050; }))
            << player->getNextReadPosition();
        EXPECT_TRUE (player->isPlaying());
        EXPECT_NEAR (outputLevel->getCurrentLevel(), 0.5, 0.07);
    }

    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notify;
    std::unique_ptr<CurlWorkerThread::ScopedReference> network;
    juce::AudioDeviceManager deviceManager;
    juce::AudioDeviceManager::LevelMeter::Ptr outputLevel = deviceManager.getOutputLevelGetter();
    AudioDevicePowerSavingSupervisor supervisor{deviceManager};
    std::unique_ptr<StreamSite> site;
    std::unique_ptr<StreamingPlayer> player;
};

} // namespace

//==============================================================================
TEST_F (StreamingPlayerTest, BecomesReadyAt128KiBOrAtTheEndOfAShorterDownloadAndPlaysTheSound)
{
    const auto whole = (juce::int64)getSineMp3().getSize();

    const struct
    {
        const char* label;
        const char* query;
        juce::int64 heldAt;    // downloaded while the server holds the body (reads are of 8192 bytes)
        bool readyWhileHeld;   // 128 KiB are already in
        juce::int64 finalSize; // bytes downloaded in the end
    } cases[] = {
        {"whole sound held after 139 264 bytes", "/sound?gate=139264", 139264, true, whole},
        {"whole sound held at 128 KiB", "/sound?gate=131072", 131072, true, whole},
        {"whole sound trickling, held at 128 KiB", "/sound?gate=131072&trickle=20", 131072, true, whole},
        {"whole sound held one read short of 128 KiB", "/sound?gate=131071", 122880, false, whole},
        {"50 000 bytes held after 40 960", "/sound?bytes=50000&gate=40960", 40960, false, 50000},
        {"cut off after 100 000 of the announced bytes", "/sound?gate=98304&drop=100000", 98304, false, 100000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        site = std::make_unique<StreamSite>();
        play (c.query);

        ASSERT_TRUE (pumpUntil ([&] { return player->getNumBytesDownloaded() == c.heldAt; }))
            << player->getNumBytesDownloaded();
        ASSERT_TRUE (pumpUntil ([&] { return player->hasSound(); }));
        EXPECT_FALSE (player->isUnreadable());
        EXPECT_DOUBLE_EQ (player->getSampleRate(), 44100.0);
        EXPECT_NEAR (player->getLengthInSeconds(), 12.0, 0.1) << "the encoder's header gives the whole length";
        EXPECT_EQ (player->getTotalLength(), (juce::int64)player->getLengthInSamples());

        // The sound plays from what is in already, ahead of readiness (a click on the waveform).
        // Past the encoder's lead-in the sine comes out at its level.
        expectTheSineOnTheDevice ([this] { player->seekAndPlay (8192); }, 8192);
        player->stop();
        EXPECT_EQ (player->isReadyToPlay(), c.readyWhileHeld) << "the first samples are decoded by now";

        site->openGate();
        ASSERT_TRUE (pumpUntil ([&] { return player->isReadyToPlay(); }));
        ASSERT_TRUE (pumpUntil ([&] { return player->canBeDeleted(); })) << "the download ends by itself";
        EXPECT_EQ (player->getNumBytesDownloaded(), c.finalSize);

        // Stopped twice: rewound, so play() starts the sound from the beginning.
        player->stop();
        ASSERT_EQ (player->getNextReadPosition(), 0);
        expectTheSineOnTheDevice ([this] { player->play(); }, 0);

        player.reset();
    }
}

TEST_F (StreamingPlayerTest, ResponsesThatCannotBePlayedAreLoggedAndNeverBecomeReady)
{
    const struct
    {
        const char* label;
        const char* path;
        const char* warning;
        bool downloads; // the bytes are fetched, and only then found not to be MP3
    } cases[] = {
        {"no announced length", "/sound?chunked=1", "failed to open streaming stream", false},
        {"an announced length above 64 MiB", "/sound?claim=67108865", "failed to open streaming stream", false},
        {"nothing listening", "", "failed to open streaming stream", false},
        {"not MP3", "/text", "failed to open reader for stream", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto address = juce::String (c.path).isEmpty() ? juce::String ("https://127.0.0.1:1/sound")
                                                             : site->address (c.path);
        const auto before = logLinesWith (c.warning + address).size();
        player = std::make_unique<StreamingPlayer> (SvURL (address), deviceManager, supervisor);
        player->play();

        ASSERT_TRUE (pumpUntil ([&] { return logLinesWith (c.warning + address).size() > before; }));
        EXPECT_TRUE (player->isUnreadable()) << "the view says so instead of waiting";
        EXPECT_FALSE (player->hasSound()) << "nothing to play";
        ASSERT_TRUE (pumpUntil ([&] { return player->canBeDeleted(); }));
        EXPECT_EQ (player->getNumBytesDownloaded(), c.downloads ? 50000 : 0);

        // The download has ended: were that enough to be ready, the waiting play() would start.
        EXPECT_FALSE (player->isReadyToPlay());
        player->timerCallback (LightweightPlayer::startWhenReadyTimer);
        EXPECT_TRUE (player->isTimerRunning (LightweightPlayer::startWhenReadyTimer));
        EXPECT_FALSE (player->isPlaying());
        EXPECT_EQ (player->getTotalLength(), 0);
        player.reset();
    }
}

TEST_F (StreamingPlayerTest, TheOpeningRecordMasksSecretQueryValues)
{
    play ("/sound?bytes=50000&token=s3cr3t-value&name=demo");
    ASSERT_TRUE (pumpUntil ([&] { return player->isReadyToPlay(); }));

    const auto lines = logLinesWith ("opening streaming player with url ");
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[lines.size() - 1].contains (site->address ("/sound?bytes=50000&token=(removed)&name=demo")))
        << lines[lines.size() - 1];
    EXPECT_TRUE (logLinesWith ("s3cr3t-value").isEmpty());
}

TEST_F (StreamingPlayerTest, StoppingMidWayEndsBothThreadsWhileTheServerStillHolds)
{
    const struct
    {
        const char* label;
        const char* query;
        juce::int64 heldAt; // 0: the server holds before the first byte, while the player connects
    } cases[] = {
        {"while connecting", "/sound?gate=0", 0},
        {"during the download", "/sound?gate=16384", 16384},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        site = std::make_unique<StreamSite>();
        play (c.query);
        ASSERT_TRUE (pumpUntil ([&] { return site->getArrivals() == 1 && player->getNumBytesDownloaded() == c.heldAt; }));
        EXPECT_FALSE (player->canBeDeleted());

        // The gate stays shut: only the player's own cancelling can end the transfer.
        player->stopBackgroundWork();
        ASSERT_TRUE (pumpUntil ([&] { return player->canBeDeleted(); }));
        EXPECT_EQ (player->getNumBytesDownloaded(), c.heldAt);
        player.reset();
    }
}

TEST_F (StreamingPlayerTest, StopAndDeleteEndsBothThreadsAndThePlayerGoesAtTheNextCheckAfterThat)
{
    const struct
    {
        const char* label;
        const char* query;
        juce::int64 heldAt;
    } cases[] = {
        {"while connecting", "/sound?gate=0", 0},
        {"during the download", "/sound?gate=16384", 16384},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        site = std::make_unique<StreamSite>();
        auto* going = new StreamingPlayer (site->url (c.query), deviceManager, supervisor);
        juce::WeakReference<LightweightPlayer> alive (going);
        ASSERT_TRUE (pumpUntil ([&] { return site->getArrivals() == 1 && going->getNumBytesDownloaded() == c.heldAt; }));
        going->play();

        // Before the stop the threads run on, held by the server: a check deletes nothing.
        going->timerCallback (LightweightPlayer::deleteWhenDoneTimer);
        ASSERT_NE (alive, nullptr);

        going->stopAndDelete();
        EXPECT_TRUE (going->isTimerRunning (LightweightPlayer::deleteWhenDoneTimer));

        // No messages are delivered from here on, so only the checks below can delete it. The
        // gate stays shut: the player's own cancelling ends the transfer.
        ASSERT_TRUE (waitUntil ([&] { return going->canBeDeleted(); }));
        EXPECT_NE (alive, nullptr) << "it waits for the next check";
        EXPECT_EQ (going->getNumBytesDownloaded(), c.heldAt);
        EXPECT_FALSE (going->isPlaying());

        going->timerCallback (LightweightPlayer::deleteWhenDoneTimer);
        EXPECT_EQ (alive, nullptr);

        svtest::deliverPendingMessages();
        EXPECT_FALSE (supervisor.isUser (going)) << "the device is given up";
    }
}

TEST_F (StreamingPlayerTest, DestroyingAPlayerThatIsStillConnectingOrDownloadingReturns)
{
    const struct
    {
        const char* query;
        juce::int64 heldAt;
    } cases[] = {{"/sound?gate=0", 0}, {"/sound?gate=57344", 57344}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        site = std::make_unique<StreamSite>();
        play (c.query);
        ASSERT_TRUE (pumpUntil ([&] { return site->getArrivals() == 1 && player->getNumBytesDownloaded() == c.heldAt; }));

        if (c.heldAt > 0)
        {
            ASSERT_TRUE (pumpUntil ([&] { return player->hasSound(); })) << "the sound reads the download";
        }

        player->play();
        player.reset(); // the gate stays shut
    }
}

//==============================================================================
TEST_F (StreamingPlayerTest, TheDownloadStreamReadsTheBlockAndEndsWhereTheDownloadEnded)
{
    auto stream = std::make_unique<SvWebInputStream> (site->url ("/sound?bytes=50000&gate=24576"), false);
    ASSERT_TRUE (stream->connect());
    const auto buffer = std::make_shared<StreamingPlayer::DownloadBuffer> (std::move (stream));
    ASSERT_TRUE (buffer->isAllocated());
    EXPECT_EQ (buffer->getTotalLength(), 50000);
    buffer->startThread();

    StreamingPlayer::DownloadBuffer::DownloadBufferInputStream in (buffer);
    EXPECT_TRUE (in.setPosition (-5));
    EXPECT_EQ (in.getPosition(), 0);

    ASSERT_TRUE (waitUntil ([&] { return buffer->getNumDownloaded() == 24576; }));
    char bytes[50000];

    // Outrunning the download gives up after a while with a short read, which is not an end.
    EXPECT_EQ (in.read (bytes, 20000), 20000);
    EXPECT_EQ (in.read (bytes + 20000, 20000), 0);
    EXPECT_EQ (in.getPosition(), 20000);
    EXPECT_FALSE (in.isExhausted());

    site->openGate();
    ASSERT_TRUE (waitUntil ([&] { return !buffer->isThreadRunning(); }));
    EXPECT_EQ (in.read (bytes + 20000, 40000), 30000) << "the read stops at the end of the download";
    EXPECT_EQ (std::memcmp (bytes, getSineMp3().getData(), 50000), 0);

    EXPECT_EQ (in.read (bytes, 10), -1);
    EXPECT_TRUE (in.isExhausted());

    StreamingPlayer::DownloadBuffer::DownloadBufferInputSource source (buffer);
    std::unique_ptr<juce::InputStream> second (source.createInputStream());
    EXPECT_EQ (second->getPosition(), 0);
    EXPECT_EQ (second->read (bytes, 100), 100);
    EXPECT_EQ (source.createInputStreamFor ("other.mp3"), nullptr);
}

//==============================================================================
namespace
{
/** A source whose frame i holds (i + 1) / 1e6, which records the threads that read it and can be
    held shut, as a decoder waiting on a download is.
*/
class HeldRampReader : public juce::AudioFormatReader
{
public:
    explicit HeldRampReader (juce::int64 length) : juce::AudioFormatReader (nullptr, "ramp")
    {
        sampleRate = 44100.0;
        numChannels = 2;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int num) override
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            readers.insert (std::this_thread::get_id());
        }

        open.wait (30000);

        for (int channel = 0; channel < numDest; ++channel)
            if (dest[channel] != nullptr)
                for (int i = 0; i < num; ++i)
                    reinterpret_cast<float*> (dest[channel])[offset + i] = rampAt (start + i);

        return true;
    }

    static float rampAt (juce::int64 frame) { return (float)(frame + 1) * 1.0e-6f; }

    bool wasReadBy (std::thread::id id)
    {
        const std::lock_guard<std::mutex> l (mutex);
        return readers.count (id) > 0;
    }

    juce::WaitableEvent open{true};

private:
    std::mutex mutex;
    std::set<std::thread::id> readers;
};

/** Reads blocks of the reader on a thread of its own, as the audio thread would; answers the
    blocks' left channels.
*/
std::vector<std::vector<float>> readOnAudioThread (juce::AudioFormatReader& reader, juce::int64 start,
                                                   int numBlocks, int blockSize, std::thread::id& audioThread)
{
    std::vector<std::vector<float>> blocks;
    std::thread thread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int b = 0; b < numBlocks; ++b)
            {
                reader.read (&buffer, 0, blockSize, start + (juce::int64)b * blockSize, true, true);
                blocks.emplace_back (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
        });
    audioThread = thread.get_id();
    thread.join();
    return blocks;
}
} // namespace

TEST (ReadAheadAudioReaderTest, TheAudioThreadNeverWaitsOnTheSourceAndGetsSilenceUntilFramesAreReady)
{
    auto* source = new HeldRampReader (1000000);
    ReadAheadAudioReader reader{std::unique_ptr<juce::AudioFormatReader> (source), 8192};
    std::thread::id audioThread;

    // The source is held shut: were the reads waiting for it, this would not come back.
    for (const auto& block : readOnAudioThread (reader, 0, 50, 512, audioThread))
        for (auto sample : block)
            ASSERT_EQ (sample, 0.0f);

    EXPECT_FALSE (source->wasReadBy (audioThread));
    EXPECT_FALSE (reader.isPrimed());
    source->open.signal();
    ASSERT_TRUE (waitUntil ([&] { return reader.isPrimed(); }));

    // Reads go on from where the silent ones left off, through the ring's wrap-around several
    // times, and after a jump backwards and one far ahead.
    for (const juce::int64 start : {(juce::int64)50 * 512, (juce::int64)50 * 512 + 8192 * 3 + 7,
                                    (juce::int64)100, (juce::int64)900000})
    {
        SCOPED_TRACE (start);
        juce::int64 position = start;

        // A read of the block before sends the decoder here; the ones after keep it going.
        readOnAudioThread (reader, start - 512, 1, 512, audioThread);

        for (int block = 0; block < 40; ++block, position += 512)
        {
            ASSERT_TRUE (waitUntil ([&] { return reader.getNumFramesReadyFrom (position) >= 512; }));

            auto rendered = readOnAudioThread (reader, position, 1, 512, audioThread).front();

            // A read that meets the decoder moving the window's bounds plays silence rather than
            // wait for it; the next read of the same frames finds them.
            for (int attempt = 0; attempt < 100 && std::all_of (rendered.begin(), rendered.end(),
                                                                 [] (float sample) { return sample == 0.0f; });
                 ++attempt)
                rendered = readOnAudioThread (reader, position, 1, 512, audioThread).front();

            for (int i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ (rendered[(size_t)i], HeldRampReader::rampAt (position + i)) << "frame " << position + i;

            EXPECT_FALSE (source->wasReadBy (audioThread));
        }
    }
}

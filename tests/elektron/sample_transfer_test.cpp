/*
 * Sends files and audio to a simulated sampler, reads them back, and compares the results with the
 * files found in the sampler's drive folder. The fixture starts the sampler and connects a device
 * to it before each test. Transfers block, so whilePumping() runs them on a second thread while
 * the test's thread serves the message loop. Further tests switch on faults, cancel, use paths
 * that lead off the drive or pull the port, then check the error text, the open handles and the
 * files left behind.
 */
#include "sampler_connection_helpers.h"

#include <elektron/sv_sample_hash.h>

#include <thread>

#include <sys/stat.h>

namespace transfertest
{
using elektron::midi_rpc::ProgressInfo;
using elektron::midi_rpc::RpcResult;
using Fault = sv::SimulatedSampler::Fault;
using Bytes = std::vector<std::uint8_t>;

/** Runs a transfer on a thread of its own while the message loop runs here (the port watch needs
    it), and gives its result.
*/
RpcResult whilePumping (const std::function<RpcResult()>& transfer)
{
    // The thread writes the result before it sets done, and the result is read only after the
    // join. A test may therefore use whatever its lambda captured by reference as soon as this
    // returns.
    RpcResult result;
    std::atomic<bool> done{false};
    std::thread caller (
        [&]
        {
            result = transfer();
            done = true;
        });
    const bool ended = svtest::pumpMessagesUntil ([&] { return done.load(); }, 120000);
    // The join comes first even when the wait above has run out, because the thread still refers
    // to locals of this function; the failure is reported after it.
    caller.join();
    EXPECT_TRUE (ended);
    return result;
}

Bytes patterned (size_t length)
{
    Bytes bytes (length);

    // The product alone would repeat every 256 bytes; the shifted index makes neighbouring blocks
    // differ. Byte 0 is 0 but byte 32768 is 128, so two neighbouring chunks of 32768 in the wrong
    // order would be noticed. The whole pattern repeats after 65536 bytes.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = (std::uint8_t) ((i * 131) ^ (i >> 8));

    return bytes;
}

/** A reader of silence with whatever rate and length a test needs, beyond what a file can hold. */
class SilentReader : public juce::AudioFormatReader
{
public:
    // There is no stream behind the reader, so the rate and length are plain claims that nothing
    // checks: a length of 2^32 costs no memory.
    SilentReader (double rate, juce::int64 length) : juce::AudioFormatReader (nullptr, "silence")
    {
        sampleRate = rate;
        lengthInSamples = length;
        numChannels = 1;
        bitsPerSample = 16;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64,
                      int numSamples) override
    {
        // A caller may pass null for a channel it doesn't want. Zero bits mean silence both as
        // integers and as floats, so filling with integer 0 suits a reader that declares
        // floating-point data.
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
                std::fill_n (destSamples[c] + startOffsetInDestBuffer, numSamples, 0);

        return true;
    }
};

// The base class sets the port name and folders, then the sampler starts with them, then the
// device connects to the sampler's ports; SetUp() has to keep this order. Each test begins with
// the connection check over and an empty temporary folder of its own.
class SampleTransferTest : public sampler_connection::SamplerFixture
{
protected:
    void SetUp() override
    {
        SamplerFixture::SetUp();
        startSampler();
        connect (transferTiming);
    }

    /** Resends a second apart: soon enough that the faults which lose a reply end quickly, and
        far longer than a loaded machine takes to answer a chunk, so that no sound transfer is
        given up as silent.
    */
    static constexpr elektron::midi_rpc::RpcWorkerTiming transferTiming{1, 1000};

    juce::File onDrive (const juce::String& path) const
    {
        // The leading slash has to go, since getChildFile() takes a path that starts with one as
        // absolute and would leave the drive folder.
        return sampler->getDriveFolder (false).getChildFile (path.trimCharactersAtStart ("/"));
    }

    /** The drive's files, whatever folder they are in. */
    juce::StringArray driveFiles() const
    {
        // Names are relative to the drive and sorted, so they can be compared with a fixed list. A
        // file in a folder appears as "full/whole"; folders themselves are not listed, so an empty
        // one goes unseen here.
        juce::StringArray names;

        for (const auto& file : sampler->getDriveFolder (false).findChildFiles (juce::File::findFiles, true))
            names.add (file.getRelativePathFrom (sampler->getDriveFolder (false)));

        names.sort (false);
        return names;
    }

    /** A WAV file of a sine at a rate, as the user's files come. */
    juce::File writeWav (const juce::String& name, double rate, int numSamples)
    {
        const auto file = folder / name;
        juce::WavAudioFormat wav;
        // The writer takes over the released stream and completes the WAV header when it is
        // destroyed, so the file is ready to read only once this function has returned.
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.release(), rate, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, numSamples);

        // An amplitude of 0.5 peaks near 16384 in 16 bits, the figure the rate test looks for
        // after conversion.
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, 0.5f * (float)std::sin (0.01 * i));

        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        return file;
    }

    RpcResult uploadWav (const juce::File& wav, const std::string& path)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The source owns the reader and deletes it. Both it and the formats outlive the transfer,
        // because whilePumping() returns only after its thread has ended.
        juce::AudioFormatReaderSource source (formats.createReaderFor (wav), true);
        return whilePumping ([&] { return device->writeAudioFile (path, &source, {}); });
    }

    // What one download gave. The numbers start at 0 and the samples empty, so they mean something
    // only when the result is a success.
    struct Download
    {
        RpcResult result;
        std::vector<std::int16_t> samples;
        int count = 0, rate = 0, loopType = 0, loopStart = 0, loopEnd = 0;
    };

    Download download (const std::string& path)
    {
        Download got;
        got.result = whilePumping (
            [&]
            {
                return device->readAudioFile (path, got.samples, got.count, got.rate, got.loopType,
                                              got.loopStart, got.loopEnd, {});
            });
        return got;
    }
};

TEST_F (SampleTransferTest, FilesOfEverySizeAtAChunkBoundaryGoAndComeBack)
{
    // No chunk at all, the smallest chunk, exactly one full chunk, and a full chunk followed by a
    // single byte.
    for (const size_t size : {(size_t)0, (size_t)1, (size_t)32768, (size_t)32769})
    {
        const auto bytes = patterned (size);
        const std::string path = "/size" + std::to_string (size);
        // Holds the bytes still to go at each report, worked out as size minus bytesTransferred,
        // which makes the end of a complete upload a 0.
        std::vector<std::uint32_t> remainingReported;
        const auto upload = whilePumping (
            [&]
            {
                return device->writeSampleFile (
                    path, bytes,
                    [&] (const ProgressInfo& info, bool&)
                    { remainingReported.push_back ((std::uint32_t) (size - info.bytesTransferred)); });
            });
        ASSERT_TRUE (upload.success) << size << ": " << upload.errorMessage;

        juce::MemoryBlock stored;
        // Asked before loading, because a file that is missing would also leave the block empty
        // and so pass as the stored file of size 0.
        ASSERT_TRUE (onDrive (path).existsAsFile()) << size;
        onDrive (path).loadFileAsData (stored);
        EXPECT_EQ (Bytes ((const std::uint8_t*)stored.getData(),
                          (const std::uint8_t*)stored.getData() + stored.getSize()),
                   bytes);

        // Each chunk is reported once sent and once taken: 32769 bytes go as 32768, then 1.
        const std::map<size_t, std::vector<std::uint32_t>> expectedReports = {
            {0, {}}, {1, {1, 0}}, {32768, {32768, 0}}, {32769, {32769, 1, 1, 0}}};
        EXPECT_EQ (remainingReported, expectedReports.at (size)) << size;

        Bytes back;
        const auto read = whilePumping ([&] { return device->readSampleFile (path, back, {}); });

        if (size == 0)
        {
            // The device reports a size of 0: a failure without a text, the reader closed.
            EXPECT_FALSE (read.success);
            EXPECT_TRUE (read.errorMessage.isEmpty());
        }
        else
        {
            ASSERT_TRUE (read.success) << size << ": " << read.errorMessage;
            EXPECT_EQ (back, bytes);
        }

        EXPECT_EQ (sampler->getNumOpenFiles(), 0) << size;
    }

    // The sizes as the drive lists them, and what is found by content.
    std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> entries;
    ASSERT_TRUE (whilePumping ([&] { return device->fsSampleReadDir ("/", entries); }).success);
    // Only the four uploads are on the drive. Their names sort as size0, size1, size32768,
    // size32769, which puts size32768 at index 2.
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[2].name, "size32768");

    bool found = false;
    std::string path;
    ASSERT_TRUE (
        whilePumping ([&] { return device->findSampleFileByContent (patterned (32769), found, path); })
            .success);
    EXPECT_TRUE (found);
    EXPECT_EQ (path, "/size32769");
    // These bytes begin with all 32769 of the stored file and add one more, so a match on the
    // beginning alone would be wrong. The flag is still true from the search before, so this
    // search has to clear it.
    ASSERT_TRUE (
        whilePumping ([&] { return device->findSampleFileByContent (patterned (32770), found, path); })
            .success);
    EXPECT_FALSE (found);
}

TEST_F (SampleTransferTest, TenMegabytesOfSamplesGoAndComeBack)
{
    // 5242880 samples of 2 bytes each make 10485760 bytes, which is 320 full chunks of 32768.
    const int count = 5242880;
    std::vector<std::int16_t> samples ((size_t)count);

    for (int i = 0; i < count; ++i)
        samples[(size_t)i] = (std::int16_t) (i * 7919);

    const auto upload = whilePumping (
        [&] { return device->writeAudioFile ("/big", samples, count, 48000, 127, 0, count - 1, {}); });
    ASSERT_TRUE (upload.success) << upload.errorMessage;
    // The stored file is 64 bytes longer than its samples: 64 + 10485760 = 10485824.
    EXPECT_EQ (onDrive ("big").getSize(), 64 + 2 * (juce::int64)count);

    const auto got = download ("/big");
    ASSERT_TRUE (got.result.success) << got.result.errorMessage;
    EXPECT_EQ (got.count, count);
    EXPECT_TRUE (got.samples == samples);
    EXPECT_EQ (got.loopEnd, count - 1);
}

TEST_F (SampleTransferTest, RatesFarFrom48kHzAreConverted)
{
    // One WAV file and what the device should hold of it afterwards. 47000 and 49000 are near
    // enough to 48000 to be stored with their own rate and count; 44100 and 96000 are converted,
    // and a fraction of a sample rounds the count up.
    struct Case
    {
        double rate;
        int numSamples;
        int expectedCount;
        int expectedRate;
    };

    // 44100 × (48000 / 44100) is a little above 48000 in double precision.
    const Case cases[] = {{44100, 44100, 48001, 48000},
                          {96000, 96000, 48000, 48000},
                          {47000, 4700, 4700, 47000},
                          {49000, 4900, 4900, 49000}};

    for (const auto& each : cases)
    {
        const auto name = juce::String ((int)each.rate);
        const auto wav = writeWav (name + ".wav", each.rate, each.numSamples);
        const auto path = "/" + name.toStdString();
        const auto upload = uploadWav (wav, path);
        ASSERT_TRUE (upload.success) << each.rate << ": " << upload.errorMessage;

        const auto got = download (path);
        ASSERT_TRUE (got.result.success) << got.result.errorMessage;
        EXPECT_EQ (got.count, each.expectedCount) << each.rate;
        EXPECT_EQ (got.rate, each.expectedRate) << each.rate;
        EXPECT_EQ (got.loopType, 127);
        EXPECT_EQ (got.loopStart, 0);
        // The loop ends at the last sample, index numSamples - 1, scaled by the same ratio as the
        // audio and rounded up. 44099 × 48000 / 44100 is about 47998.9 and becomes 47999; the
        // unconverted file of 4700 samples keeps 4699.
        EXPECT_EQ (got.loopEnd,
                   (int)std::ceil ((each.numSamples - 1) *
                                   (each.expectedCount == each.numSamples ? 1.0 : 48000.0 / each.rate)));

        // The converted sine is still a sine of the same amplitude.
        if (each.rate == 44100)
        {
            // The first and last 1000 samples are left out, so that what the conversion does at
            // the ends of the sound doesn't count as its peak.
            const auto peak = *std::max_element (got.samples.begin() + 1000, got.samples.end() - 1000);
            EXPECT_NEAR (peak, 16384, 400);
        }

        // Compared without a transfer: a file stored as it is matches; a converted one does not.
        elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data info;
        // The hash and size come from the device; the local WAV file is then compared with them.
        ASSERT_TRUE (
            whilePumping ([&] { return device->fsSampleGetFileInfoFromPathV2 (path, info); }).success);
        EXPECT_EQ (device->audioFileMatchesHashAndSize (wav, info.hash, info.size),
                   each.expectedCount == each.numSamples)
            << each.rate;
    }
}

TEST_F (SampleTransferTest, FilesThatCannotBeSentAreRefusedBeforeAnyRequest)
{
    // An unchanged count at the end shows that the refusals were made on this side, with nothing
    // sent.
    const auto before = sampler->getNumRequestsReceived();

    // Rates that are zero, negative, tiny or not a number, then a length that doesn't fit in 32
    // bits. At the rate 1.0e-300, 100 samples would grow to about 4.8e306, still finite as a
    // double but far beyond any integer count.
    for (const auto& [rate, length] :
         std::vector<std::pair<double, juce::int64>>{{0.0, 100},
                                                     {-44100.0, 100},
                                                     {1.0e-300, 100},
                                                     {std::nan (""), 100},
                                                     {48000.0, (juce::int64)1 << 32}})
    {
        juce::AudioFormatReaderSource source (new SilentReader (rate, length), true);
        const auto result = device->writeAudioFile ("/never", &source, {});
        EXPECT_EQ (result.errorMessage, "Invalid arguments") << rate << ", " << length;
    }

    // The cast gives the null pointer a type, which picks the overload that takes a reader source.
    EXPECT_EQ (device->writeAudioFile ("/never", (juce::AudioFormatReaderSource*)nullptr, {}).errorMessage,
               "Invalid arguments");
    EXPECT_EQ (sampler->getNumRequestsReceived(), before);
    EXPECT_TRUE (driveFiles().isEmpty());
}

TEST_F (SampleTransferTest, ANamedPipeNamedLikeAudioIsNotOpenedForAComparison)
{
    // Opened for reading, a pipe waits for a writer for ever.
    const auto pipe = folder / "pipe.wav";
    // The name ends in .wav, so a look at the extension alone would not keep the pipe from being
    // opened.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (device->audioFileMatchesHashAndSize (pipe, 0, 0));
}

TEST_F (SampleTransferTest, EachFaultEndsWithItsTextAndLeavesNothingBehind)
{
    // 70000 bytes go up as three chunks, 32768, 32768 and 4464, so a fault can strike with more of
    // the file still to come.
    const auto bytes = patterned (70000);
    ASSERT_TRUE (whilePumping ([&] { return device->writeSampleFile ("/kept", bytes, {}); }).success);

    // One fault, the direction it is tried in and how the transfer should end. The text is the
    // exact error message: it is empty for a success, and also for an upload that is refused for
    // good.
    struct Case
    {
        const char* what;
        std::optional<Fault> fault;
        bool upload; // else a download of "/kept"
        bool succeeds;
        juce::String text;
    };

    const Case cases[] = {
        {"every chunk refused", Fault::writeRefusedAlways, true, false, ""},
        {"one chunk refused", Fault::writeRefusedOnce, true, true, ""},
        {"one bad checksum", Fault::badChecksumOnce, false, true, ""},
        {"bad checksums for ever", Fault::badChecksumAlways, false, false,
         "Too many retries: the device sends corrupt data"},
        {"empty payloads", Fault::emptyPayload, false, false,
         "Too many retries: the device sends corrupt data"},
        {"another handle echoed", Fault::wrongHandleEcho, false, false,
         "Error while reading file (unexpected response state)"},
        {"another offset echoed", Fault::wrongOffsetEcho, false, false,
         "Error while reading file (unexpected response state)"},
    };

    for (const auto& each : cases)
    {
        // The fault is on for this one transfer only. "/kept" was stored before any fault was set,
        // so the downloads start from a sound file.
        if (each.fault)
            sampler->setFault (*each.fault, true);

        const auto start = sampler->getNumRequestsReceived();
        int reports = 0;
        const auto progress = [&] (const ProgressInfo&, bool&) { ++reports; };
        Bytes back;
        const auto result =
            each.upload ? whilePumping ([&] { return device->writeSampleFile ("/new", bytes, progress); })
                        : whilePumping ([&] { return device->readSampleFile ("/kept", back, progress); });

        // Switched off before the checks, so that faults don't add up from case to case.
        if (each.fault)
            sampler->setFault (*each.fault, false);

        EXPECT_EQ (result.success, each.succeeds) << each.what << ": " << result.errorMessage;
        EXPECT_EQ (result.errorMessage, each.text) << each.what;
        EXPECT_GT (reports, 0) << each.what << ": every try is reported";
        EXPECT_EQ (sampler->getNumOpenFiles(), 0) << each.what << ": the handle is closed";
        // A failed upload must leave no "new" behind, and no case may touch "kept".
        const auto expectedFiles =
            each.upload && each.succeeds ? juce::StringArray ("kept", "new") : juce::StringArray ("kept");
        EXPECT_EQ (driveFiles(), expectedFiles) << each.what;

        if (each.upload && !each.succeeds)
        {
            EXPECT_TRUE (log.contains ("Too many retries. /new"));
            // Open, four tries, close and delete.
            EXPECT_EQ (sampler->getNumRequestsReceived() - start, 7) << each.what;
        }

        if (!each.upload && each.succeeds)
        {
            // A chunk that is asked for again after a bad checksum must be taken once: were the
            // bad copy kept too, the bytes would not be equal.
            EXPECT_EQ (back, bytes) << each.what;
        }

        // Removed directly in the folder, without a request, so that the next case again starts
        // with "kept" alone. Where there is no such file, this does nothing.
        onDrive ("new").deleteFile();
    }
}

TEST_F (SampleTransferTest, CancellingAndOtherEndsOfATransfer)
{
    const auto bytes = patterned (70000);
    ASSERT_TRUE (whilePumping ([&] { return device->writeSampleFile ("/kept", bytes, {}); }).success);
    // Sets the flag at the very first report, which for an upload comes when its first chunk has
    // been sent and before that chunk counts as taken.
    const auto cancelAtOnce = [] (const ProgressInfo&, bool& cancel) { cancel = true; };

    // An upload cancelled during its first chunk: one write request, then the writer is closed
    // and the partial file deleted.
    auto start = sampler->getNumRequestsReceived();
    auto result = whilePumping ([&] { return device->writeSampleFile ("/new", bytes, cancelAtOnce); });
    EXPECT_EQ (result.errorMessage, "Transfer aborted");
    EXPECT_EQ (sampler->getNumRequestsReceived() - start, 4); // open, write, close, delete
    EXPECT_EQ (driveFiles(), juce::StringArray ("kept"));

    // A download cancelled closes its reader.
    Bytes back;
    result = whilePumping ([&] { return device->readSampleFile ("/kept", back, cancelAtOnce); });
    EXPECT_EQ (result.errorMessage, "Aborted");
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);

    // ...also when the cancel comes with a bad chunk that would be asked for again.
    sampler->setFault (Fault::badChecksumAlways, true);
    back.clear();
    result = whilePumping ([&] { return device->readSampleFile ("/kept", back, cancelAtOnce); });
    sampler->setFault (Fault::badChecksumAlways, false);
    EXPECT_EQ (result.errorMessage, "Aborted");
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);

    // A download appends: into a vector that held bytes already, the sizes cannot agree.
    back = {1, 2, 3};
    // The 3 old bytes stay in front and the file follows them, so the vector ends with 70003 bytes
    // against the 70000 expected. The transfer fails although every byte arrived, so callers have
    // to pass an empty vector.
    result = whilePumping ([&] { return device->readSampleFile ("/kept", back, {}); });
    EXPECT_EQ (result.errorMessage, "Filesize mismatch. Lost packets!");
    EXPECT_EQ (back.size(), 3u + bytes.size());
    EXPECT_EQ (back[3], bytes[0]);

    // What is not there, and a path that would leave the drive.
    result = whilePumping ([&] { return device->readSampleFile ("/missing", back, {}); });
    EXPECT_EQ (result.errorMessage, "File not found");
    result = whilePumping ([&] { return device->writeSampleFile ("/../outside", bytes, {}); });
    EXPECT_EQ (result.errorMessage, "Device failed with operation");
    // Looks in the storage folder and in the one above it, so a file that got out by one or two
    // levels would be found.
    EXPECT_FALSE ((folder / "storage/outside").exists());
    EXPECT_FALSE ((folder / "outside").exists());

    // The audio download goes through a different call from the plain one above, and for a missing
    // file it also logs a line about closing.
    Download got = download ("/missing");
    EXPECT_EQ (got.result.errorMessage, "File not found");
    EXPECT_TRUE (log.contains ("Error, closing file: File not found"));
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);
}

TEST_F (SampleTransferTest, TheSamplersDriveKeepsOnlyWholeFilesInsideItsFolder)
{
    const std::uint8_t five[] = {1, 2, 3, 4, 5};

    // A writer closed short leaves nothing; closed complete, the file appears at its close.
    RpcResult result = whilePumping (
        [&]
        {
            elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data opened;
            elektron::MidiRpcWriteFileResponse::Data written;
            elektron::MidiRpcFsSampleCloseFileWriterResponse::Data closed;
            // The writer is opened for 10 bytes and gets only 5, yet the close still names 10. The
            // lambda returns the result of the close, which is the one that has to fail.
            EXPECT_TRUE (device->fsSampleOpenFileForWrite ("/short", 10, opened).success);
            EXPECT_TRUE (
                device->fsSampleWriteFileV2 ((std::int32_t)opened.handle, 0, five, 5, written).success);
            EXPECT_TRUE (driveFiles().isEmpty()) << "nothing appears before the close";
            return device->fsSampleCloseFileWriter ((std::int32_t)opened.handle, 10, closed);
        });
    EXPECT_EQ (result.errorMessage, "Device failed with operation");
    EXPECT_TRUE (driveFiles().isEmpty());

    result = whilePumping (
        [&]
        {
            elektron::MidiRpcFsSampleOpenFileForWriteResponse::Data opened;
            elektron::MidiRpcWriteFileResponse::Data written;
            elektron::MidiRpcFsSampleCloseFileWriterResponse::Data closed;
            // The same steps with a size that agrees throughout: 5 bytes announced, written and
            // named at the close.
            device->fsSampleOpenFileForWrite ("/whole", 5, opened);
            device->fsSampleWriteFileV2 ((std::int32_t)opened.handle, 0, five, 5, written);
            return device->fsSampleCloseFileWriter ((std::int32_t)opened.handle, 5, closed);
        });
    EXPECT_TRUE (result.success) << result.errorMessage;
    EXPECT_EQ (driveFiles(), juce::StringArray ("whole"));
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);

    // Paths that would leave the drive are refused by every operation, and nothing outside changes.
    ASSERT_TRUE ((folder / "storage/secret").replaceWithText ("x"));
    bool ok = true;
    elektron::MidiRpcFsSampleGetFileInfoFromPathV2Response::Data info;
    std::vector<elektron::MidiRpcFsSampleReadDirResponse::Entry> entries;
    EXPECT_EQ (whilePumping ([&] { return device->fsSampleDeleteFile ("/../secret", ok); }).errorMessage,
               "Device failed with operation");
    EXPECT_EQ (
        whilePumping ([&] { return device->fsSampleRenameFile ("/whole", "/../../moved", ok); }).errorMessage,
        "Device failed with operation");
    // The refusal takes two forms. Delete and rename fail as calls, while the file info and the
    // directory listing succeed as calls and say no in their content: ok is 0, or the list is
    // empty. Checking success alone would miss the second kind.
    EXPECT_TRUE (
        whilePumping ([&] { return device->fsSampleGetFileInfoFromPathV2 ("/../secret", info); }).success);
    EXPECT_EQ (info.ok, 0);
    EXPECT_TRUE (whilePumping ([&] { return device->fsSampleReadDir ("/..", entries); }).success);
    EXPECT_TRUE (entries.empty());
    EXPECT_TRUE ((folder / "storage/secret").existsAsFile());
    EXPECT_EQ (driveFiles(), juce::StringArray ("whole"));

    // Folders: made once, deleted only when empty; the raw drive is a folder of its own.
    EXPECT_TRUE (whilePumping ([&] { return device->fsRawCreateDir ("/kits", ok); }).success);
    // Making a folder that is already there counts as a failure, not as a success with nothing to
    // do.
    EXPECT_FALSE (whilePumping ([&] { return device->fsRawCreateDir ("/kits", ok); }).success);
    // getDriveFolder (true) gives the raw drive's folder and false the sample drive's, so "kits"
    // never shows among the sample files.
    EXPECT_TRUE (sampler->getDriveFolder (true).getChildFile ("kits").isDirectory());
    EXPECT_TRUE (whilePumping ([&] { return device->fsRawDeleteDir ("/kits", ok); }).success);
    EXPECT_TRUE (whilePumping ([&] { return device->fsSampleCreateDir ("/full", ok); }).success);
    // A rename can also move a file into another folder. It puts "whole" into "full", which is why
    // the delete that follows must be refused and the file must still be there.
    EXPECT_TRUE (
        whilePumping ([&] { return device->fsSampleRenameFile ("/whole", "/full/whole", ok); }).success);
    EXPECT_FALSE (whilePumping ([&] { return device->fsSampleDeleteDir ("/full", ok); }).success);
    EXPECT_EQ (driveFiles(), juce::StringArray ("full/whole"));
}

TEST_F (SampleTransferTest, APortLostMidTransferEndsIt)
{
    // 200000 bytes take seven chunks, six of 32768 and one of 3392, so most of the file is still
    // unsent when the port goes.
    const auto bytes = patterned (200000);
    int reports = 0;
    const auto result = whilePumping (
        [&]
        {
            return device->writeSampleFile ("/lost", bytes,
                                            [&] (const ProgressInfo&, bool&)
                                            {
                                                // The second report is the first chunk being taken,
                                                // so the ports go with one chunk delivered and
                                                // 167232 bytes left. The test for exactly 2 keeps a
                                                // later report from unplugging again.
                                                if (++reports == 2)
                                                    sampler->unplug (sv::SimulatedSampler::Ports::both);
                                            });
        });
    EXPECT_FALSE (result.success);
    // A lost port gives a failure without a text, so a caller has to look at success and not at
    // the message.
    EXPECT_EQ (result.errorMessage, "");
    EXPECT_TRUE (driveFiles().isEmpty()) << "the drive never saw a close";
}
} // namespace transfertest

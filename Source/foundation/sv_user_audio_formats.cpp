#include "sv_user_audio_formats.h"

#include "sv_audio_file_extent.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
/** Reads a FLAC stream, keeping one decoded frame (scaled to 32 bits) at a time. A frame is only
    taken when it has the stream's channels and sample size and holds samples; the first one that
    does not ends the stream for this reader. */
class CheckedFlacReader : public juce::AudioFormatReader
{
public:
    explicit CheckedFlacReader (juce::InputStream* in) : juce::AudioFormatReader (in, "FLAC file")
    {
        lengthInSamples = 0;
        decoder = FLAC__stream_decoder_new();

        if (decoder == nullptr
            || FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback,
                                                 lengthCallback, eofCallback, writeCallback,
                                                 metadataCallback, errorCallback, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return;

        FLAC__stream_decoder_process_until_end_of_metadata (decoder);

        if (! hasStreamInfo)
            return;

        if (lengthInSamples == 0)
        {
            // The length is not in the stream's information: count the frames this reader takes.
            scanningForLength = true;
            FLAC__stream_decoder_process_until_end_of_stream (decoder);
            scanningForLength = false;
            lengthInSamples = scannedLength;

            if (! FLAC__stream_decoder_reset (decoder))
                return;

            FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        }

        if (refused || sampleRate <= 0)
            return;

        // The first frame is decoded now: a stream whose frames disagree with its information
        // block is damaged from its start, and is refused as a file the loader cannot read.
        usable = true;

        if (lengthInSamples > 0 && ! decodeFrom (0) && refused)
            usable = false;
    }

    ~CheckedFlacReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool isUsable() const noexcept { return usable; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        auto done = 0;

        while (usable && ! refused && done < numSamples)
        {
            const auto position = startSampleInFile + done;

            if (position >= lengthInSamples)
                break;

            if (position >= bufferedStart && position < bufferedStart + bufferedLength)
            {
                const auto offset = (int)(position - bufferedStart);
                const auto count = juce::jmin (numSamples - done, bufferedLength - offset);

                for (int channel = 0; channel < numDestChannels; ++channel)
                {
                    if (auto* dest = destChannels[channel])
                    {
                        if (channel < (int)numChannels)
                            std::memcpy (dest + startOffsetInDestBuffer + done,
                                         reservoir.data() + (size_t)channel * (size_t)bufferedLength
                                             + (size_t)offset,
                                         (size_t)count * sizeof (int));
                        else
                            std::memset (dest + startOffsetInDestBuffer + done, 0, (size_t)count * sizeof (int));
                    }
                }

                done += count;
                continue;
            }

            if (! decodeFrom (position))
                break;
        }

        for (int channel = 0; channel < numDestChannels; ++channel)
            if (auto* dest = destChannels[channel])
                std::memset (dest + startOffsetInDestBuffer + done, 0, (size_t)(numSamples - done) * sizeof (int));

        return ! refused && usable;
    }

private:
    /** Decodes the frame that holds the position into the reservoir, seeking unless it is the next
        one (or the first, just after the metadata). False when no frame came (the end, a refused
        frame or a failed seek).

        Where the frames end, read one after the other, the stream's audio really ends, whatever
        its information block claims: the length is cut to there, so that whoever reads on to the
        length stops at the last frame instead of reading silence up to the claim. A refused frame
        ends the audio the same way. */
    bool decodeFrom (juce::int64 position)
    {
        const auto framesBefore = framesTaken;
        const auto sequential = position == bufferedStart + bufferedLength && (position > 0 || framesTaken == 0);

        if (sequential)
        {
            nextStart = position;

            // A damaged stretch may take a few calls before libFLAC finds the next frame; each
            // call consumes input, so this ends at the end of the stream at the latest.
            for (int attempt = 0; attempt < 8 && framesTaken == framesBefore && ! refused; ++attempt)
            {
                if (! FLAC__stream_decoder_process_single (decoder))
                    break;

                const auto state = FLAC__stream_decoder_get_state (decoder);

                if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                    break;
            }
        }
        else
        {
            nextStart = position;

            if (! FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64)position))
            {
                // A failed seek leaves the decoder unusable until it is flushed.
                if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
                    FLAC__stream_decoder_flush (decoder);

                bufferedStart = 0;
                bufferedLength = 0;
                return false;
            }
        }

        if (sequential && framesTaken == framesBefore)
        {
            const auto state = FLAC__stream_decoder_get_state (decoder);

            if (refused || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                lengthInSamples = juce::jmin (lengthInSamples, position);
        }

        if (refused)
            return false;

        if (framesTaken == framesBefore || ! (position >= bufferedStart && position < bufferedStart + bufferedLength))
        {
            // Nothing new, or a frame that does not hold the position: the rest reads as silence.
            return false;
        }

        return true;
    }

    bool takesFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[]) const
    {
        if (frame.header.channels != numChannels || frame.header.bits_per_sample != bitsPerSample
            || frame.header.blocksize == 0 || frame.header.blocksize > FLAC__MAX_BLOCK_SIZE)
            return false;

        for (unsigned int channel = 0; channel < numChannels; ++channel)
            if (buffer[channel] == nullptr)
                return false;

        return true;
    }

    FLAC__StreamDecoderWriteStatus useFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
    {
        if (! takesFrame (frame, buffer))
        {
            refused = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        const auto length = (int)frame.header.blocksize;

        if (scanningForLength)
        {
            scannedLength += length;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        reservoir.resize ((size_t)numChannels * (size_t)length);
        const auto shift = 32u - bitsPerSample;

        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            auto* dest = reservoir.data() + (size_t)channel * (size_t)length;
            const auto* source = buffer[channel];

            // Shifted as unsigned: a damaged frame's samples may not fit the sample size.
            for (int i = 0; i < length; ++i)
                dest[i] = (int)((juce::uint32)source[i] << shift);
        }

        bufferedStart = nextStart;
        bufferedLength = length;
        nextStart += length;
        ++framesTaken;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void useStreamInfo (const FLAC__StreamMetadata_StreamInfo& info)
    {
        // Only the first information block counts: the reader's shape must not change later.
        if (hasStreamInfo)
            return;

        if (info.channels < 1 || info.channels > FLAC__MAX_CHANNELS || info.bits_per_sample < 4
            || info.bits_per_sample > 32 || info.sample_rate == 0)
            return;

        hasStreamInfo = true;
        sampleRate = info.sample_rate;
        bitsPerSample = info.bits_per_sample;
        numChannels = info.channels;
        lengthInSamples = (juce::int64)juce::jmin (info.total_samples, (FLAC__uint64)0x7fffffffffffffffLL);
    }

    //==============================================================================
    static CheckedFlacReader& readerOf (void* clientData) { return *static_cast<CheckedFlacReader*> (clientData); }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                       size_t* bytes, void* clientData)
    {
        const auto wanted = (int)juce::jmin (*bytes, (size_t)0x10000000);
        const auto got = readerOf (clientData).input->read (buffer, wanted);
        *bytes = got > 0 ? (size_t)got : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData)
    {
        return readerOf (clientData).input->setPosition ((juce::int64)offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
    {
        const auto position = readerOf (clientData).input->getPosition();

        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;

        *offset = (FLAC__uint64)position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* clientData)
    {
        const auto total = readerOf (clientData).input->getTotalLength();

        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = (FLAC__uint64)total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* clientData)
    {
        return readerOf (clientData).input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* clientData)
    {
        return readerOf (clientData).useFrame (*frame, buffer);
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* clientData)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            readerOf (clientData).useStreamInfo (metadata->data.stream_info);
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
    {
        // Lost sync and bad checksums: libFLAC goes on with the next frame it finds.
    }

    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<int> reservoir; // the current frame, one channel after the other
    juce::int64 bufferedStart = 0, nextStart = 0, scannedLength = 0, framesTaken = 0;
    int bufferedLength = 0;
    bool hasStreamInfo = false, scanningForLength = false, refused = false, usable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckedFlacReader)
};
} // namespace

CheckedFlacAudioFormat::CheckedFlacAudioFormat() = default;
CheckedFlacAudioFormat::~CheckedFlacAudioFormat() = default;

juce::AudioFormatReader* CheckedFlacAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                                  bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<CheckedFlacReader> (sourceStream);

    if (reader->isUsable())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps the stream

    return nullptr;
}

bool hasUsableShape (const juce::AudioFormatReader& reader) noexcept
{
    return reader.numChannels >= 1 && reader.numChannels <= maxUserFileChannels
           && std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0
           && reader.sampleRate <= maxUserFileSampleRate && reader.bitsPerSample >= 1
           && reader.bitsPerSample <= 64 && reader.lengthInSamples >= 0;
}

namespace
{
/** A format whose readers are handed out only with a usable shape. */
template <typename Format>
class ShapeCheckedFormat : public Format
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            Format::createReaderFor (sourceStream, deleteStreamIfOpeningFails));

        if (reader == nullptr)
            return nullptr;

        // Readers are also made from streams without createRegularFileReader() (a thumbnail reads
        // its file through its own reader): the claims it refuses are refused here too.
        const auto streamSize = reader->input != nullptr ? reader->input->getTotalLength() : -1;

        if (hasUsableShape (*reader) && (streamSize < 0 || ! claimsMoreThanItsFileCanHold (*reader, streamSize)))
        {
            cutToWhatTheStreamHolds (*reader);
            return reader.release();
        }

        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr; // the caller keeps the stream

        return nullptr;
    }

    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& file) override
    {
        return checked (Format::createMemoryMappedReader (file));
    }

    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* fin) override
    {
        return checked (Format::createMemoryMappedReader (fin));
    }

private:
    /** WAV and AIFF readers find their samples by position on every read, and the FLAC reader's
        decoder reads on from where its stream was left, so their stream can be measured in between
        and put back; MP3s are measured by reading them whole, which a stream still arriving (a
        preview) must not be. */
    static void cutToWhatTheStreamHolds (juce::AudioFormatReader& reader)
    {
        const auto format = reader.getFormatName();

        if (reader.input == nullptr || (format != "WAV file" && format != "AIFF file" && format != "FLAC file"))
            return;

        const auto position = reader.input->getPosition();
        reader.lengthInSamples = getLengthTheFileHolds (reader, *reader.input);
        reader.input->setPosition (position);
    }

    /** A mapped reader reads its file itself, through no stream, and would map and hand out what
        its header claims: its file is measured here as a stream reader's stream is. The section
        it maps is cut to its length, so a length cut to what the file holds never maps past the
        file's end. One whose file holds no audio is refused, as JUCE refuses an empty one. */
    static juce::MemoryMappedAudioFormatReader* checked (juce::MemoryMappedAudioFormatReader* created)
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (created);

        if (reader == nullptr || ! hasUsableShape (*reader))
            return nullptr;

        juce::FileInputStream file (reader->getFile());

        if (file.failedToOpen() || claimsMoreThanItsFileCanHold (*reader, file.getTotalLength()))
            return nullptr;

        reader->lengthInSamples = getLengthTheFileHolds (*reader, file);
        return reader->lengthInSamples > 0 ? reader.release() : nullptr;
    }
};

#if JUCE_USE_MP3AUDIOFORMAT
/** JUCE's MP3 reader takes whatever looks like a frame header in the first 32 kB of a stream for
    one, so it would decode a WAV or AIFF file called ".mp3" as noise. A stream that begins as
    another format's file is refused instead, for that format to read (createRegularFileReader()
    tries it next). */
class ContentCheckedMp3Format : public juce::MP3AudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override
    {
        if (sourceStream != nullptr)
        {
            const auto start = sourceStream->getPosition();
            const auto contentExtension = findAudioExtensionByContent (*sourceStream);
            sourceStream->setPosition (start);

            if (contentExtension.isNotEmpty() && contentExtension != ".mp3")
            {
                if (deleteStreamIfOpeningFails)
                    delete sourceStream; // the AudioFormat contract hands a failed stream to the format

                return nullptr;
            }
        }

        return juce::MP3AudioFormat::createReaderFor (sourceStream, deleteStreamIfOpeningFails);
    }
};
#endif
} // namespace

void registerUserAudioFormats (juce::AudioFormatManager& formats)
{
    // The manager takes ownership of each format.
    formats.registerFormat (new ShapeCheckedFormat<juce::WavAudioFormat>(), true);
    formats.registerFormat (new ShapeCheckedFormat<juce::AiffAudioFormat>(), false);
    formats.registerFormat (new ShapeCheckedFormat<CheckedFlacAudioFormat>(), false);
    formats.registerFormat (new ShapeCheckedFormat<juce::OggVorbisAudioFormat>(), false);
   #if JUCE_USE_MP3AUDIOFORMAT
    formats.registerFormat (new ShapeCheckedFormat<ContentCheckedMp3Format>(), false);
   #endif
}

void registerUserMp3Format (juce::AudioFormatManager& formats)
{
   #if JUCE_USE_MP3AUDIOFORMAT
    formats.registerFormat (new ShapeCheckedFormat<juce::MP3AudioFormat>(), true);
   #else
    juce::ignoreUnused (formats);
   #endif
}

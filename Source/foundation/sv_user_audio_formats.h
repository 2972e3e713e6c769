#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
/**
    JUCE's FLAC format with a reader of its own over libFLAC that checks every decoded frame
    against the stream's information before using it.

    JUCE's reader sizes its buffers from the stream's information block and then copies each
    frame into them as the frame describes itself, so a damaged file whose frames declare other
    channel counts or sample sizes than the stream makes it write past its buffers. This reader
    refuses such a frame instead: a stream whose first frame is refused is not opened, and after
    one refused later on reads fail (after filling the destination with zeros), as they do for any
    file the loader cannot read. Either way the reader's length is cut to where the frames it
    took end, as it is when the frames end before the length the stream claims: whoever reads on
    to the length stops where the audio does. Frames that libFLAC drops for a bad checksum or lost
    sync read as silence.

    Writing, the name ("FLAC file"), the extension and the options are JUCE's. Readers are made
    and used on worker threads, each by one thread at a time.
*/
class CheckedFlacAudioFormat : public juce::FlacAudioFormat
{
public:
    CheckedFlacAudioFormat();
    ~CheckedFlacAudioFormat() override;

    /**
        A reader of the stream, or null when the stream has no valid information block (channels,
        sample size and rate), or when the block gives no length and a frame met while counting
        them does not match it. On failure the stream is deleted only when asked to; otherwise it
        stays the caller's.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckedFlacAudioFormat)
};

//==============================================================================
/** The most channels a user's file may have. */
constexpr unsigned int maxUserFileChannels = 256;

/** The highest sample rate a user's file may have. */
constexpr double maxUserFileSampleRate = 1536000.0;

/**
    Whether a reader's shape is one the program can work with: 1 to maxUserFileChannels channels,
    a finite rate above zero up to maxUserFileSampleRate, 1 to 64 bits per sample and a length of
    zero or more. Readers size their buffers and their callers' blocks from these, and a damaged
    header can set them to anything (65535 channels, a rate of four billion, an infinite rate).
*/
bool hasUsableShape (const juce::AudioFormatReader& reader) noexcept;

/**
    Registers the formats the program reads users' audio files with: WAV (the default), AIFF,
    FLAC (CheckedFlacAudioFormat in place of JUCE's), Ogg Vorbis and MP3, the same set and order
    as juce::AudioFormatManager::registerBasicFormats(). Each refuses a file whose reader has no
    usable shape (hasUsableShape()) or claims more audio than a stream of its size can hold
    (claimsMoreThanItsFileCanHold()), as it refuses a file it cannot read; WAV, AIFF and FLAC
    readers come with their length cut to what their stream holds (getLengthTheFileHolds()), also when
    made from a stream rather than by createRegularFileReader(), and so do the memory-mapped WAV and
    AIFF readers, which are refused when their file holds no audio. The MP3 format refuses a stream
    that begins as another of these formats' files (findAudioExtensionByContent()), which JUCE's
    decoder would otherwise read as noise. Use this wherever a user's file may be opened; formats
    a caller adds afterwards (REX) come after these.
*/
void registerUserAudioFormats (juce::AudioFormatManager& formats);

/**
    Registers the MP3 format of registerUserAudioFormats() alone (as the default), for a reader of
    streams that are only ever MP3 (the service's streamed previews), where trying the other
    formats first would make each read ahead in a stream still arriving.
*/
void registerUserMp3Format (juce::AudioFormatManager& formats);

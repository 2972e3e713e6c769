#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>

namespace juce
{
class AudioFormatReader;
}

//==============================================================================
/**
    The small coloured overview that the sample browser draws for every sample: 200 columns, each
    with a loudness and a colour telling how the column's energy is spread over low (red), middle
    (green) and high (blue) frequencies.

    It is computed from decoded audio with compute() or computeFromFile(), and kept by the waveform
    preview cache as a block of bytes (writeBlock(), readBlock()) or as the Base64 text of that block.

    Stored block by state:
    - 0: empty;
    - 1: 401 bytes: the byte 1, then for every column two bytes, high byte first, holding
         level * 1024 + hue * 16 + saturation;
    - any other state: one byte, the state.

    A plain value: copy it freely. Nothing in it touches the message thread, so workers may compute
    previews in parallel.
*/
class WaveformPreviewData
{
public:
    //==============================================================================
    /** The number of columns of every preview. */
    static constexpr int numColumns = 200;

    /** The band limits of the previews' colours, in Hz. */
    static constexpr std::array<double, 2> defaultCrossoverFrequencies{200.0, 3500.0};

    /** The size of the stored block of a computed preview (state 1). */
    static constexpr int blockSize = 1 + 2 * numColumns;

    /** One column of the overview. Each value fits the bits it is stored in: level and hue 0 to 63,
        saturation 0 to 15; larger values set by hand are cut to those bits by writeBlock().
    */
    struct Column
    {
        juce::uint8 level = 0;      ///< 0 (silent) to 63 (full scale)
        juce::uint8 hue = 0;        ///< 0 to 63: the colour's hue times 63; 0 is red, 21 green, 42 blue
        juce::uint8 saturation = 0; ///< 0 (grey) to 15

        /** True when all three values are equal. */
        bool operator== (const Column& other) const noexcept;
        /** True when any of the three values differs. */
        bool operator!= (const Column& other) const noexcept;
    };

    //==============================================================================
    /** Creates a preview with all columns 0 and the given state: 0 means nothing has been computed,
        1 that the columns hold data, anything else an item for which there is no data.
    */
    explicit WaveformPreviewData (int state = 0);

    /** Creates a preview from a stored block: all columns 0 and state 0, then readBlock(). */
    explicit WaveformPreviewData (const juce::MemoryBlock& block);

    /** Creates a preview from the standard Base64 text of a stored block (alphabet A-Z, a-z, 0-9,
        '+', '/', with '=' filling the last group, as juce::Base64 writes it).

        Text that is not valid Base64 (a foreign character, line breaks, missing '=' padding) holds no
        block: the result keeps state 0, so a cache recomputes it. Beware that
        juce::MemoryBlock::toBase64Encoding() writes JUCE's own format, which this does not read.
    */
    explicit WaveformPreviewData (const juce::String& base64Text);

    //==============================================================================
    /** Replaces this preview by the one stored in the block.

        An empty block gives state 0. Otherwise the state is the first byte, except that a first byte
        of 0 gives state 2 (an item without data). With state 1 and at least 401 bytes the columns are
        read from bytes 1 to 400; with state 1 and a shorter block the columns stay 0 although the
        state says they hold data.
    */
    void readBlock (const juce::MemoryBlock& block);

    /** Replaces the block's contents by the stored form of this preview: nothing for state 0 (the
        block's memory is freed), 401 bytes for state 1, otherwise one byte holding the state.

        Only the state's lowest 8 bits are stored, so a state outside 0 to 255 does not read back
        as itself.
    */
    void writeBlock (juce::MemoryBlock& block) const;

    //==============================================================================
    /** Computes the preview of decoded audio; the result has state 1.

        @param frequencies  the lower and upper crossover frequency in Hz between the low, middle and
                            high band; the waveform preview cache passes 200 and 3500.
        @param audio        the audio, any number of channels. It is changed in place: with more than
                            one channel, channel 0 becomes the mean of all channels. Keep a copy if
                            the caller still needs the original.
        @param sampleRate   the audio's sample rate in Hz.

        Each column covers the sample count / 200 samples, rounded up, so unless the count is a
        multiple of 200 the last columns may cover nothing (1003 samples fill only 168): such columns
        stay all 0.

        A crossover at or above half the sample rate (a file of a very low sample rate) has nothing
        above it: the bands beyond it stay silent rather than being filtered by an unstable
        filter. A sample rate of 0 or less therefore puts everything into the low band.
    */
    static WaveformPreviewData compute (const std::array<double, 2>& frequencies,
                                        juce::AudioBuffer<float>& audio, double sampleRate);

    /** Computes the preview of an audio file (WAV, AIFF, FLAC or Ogg Vorbis) with the crossovers at
        200 Hz and 3500 Hz, reading it block by block (see computeFromReader()).

        Returns state 1 with the columns on success, and state 2 (no data) when the file does not
        exist, is not one of those formats, cannot be decoded, or its header fails
        getUsableLength(). An audio file without samples gives state 1 with all columns 0.

        Blocks on file I/O: call it from a worker thread, never the message or audio thread. Safe
        to call from several threads at once.
    */
    static WaveformPreviewData computeFromFile (const juce::File& file);

    /** The number of sample frames of a reader's audio that a preview should cover, checked
        against what the header claims, or -1 when the header cannot be trusted at all.

        -1 for a sample rate that is not a positive finite number, no channels, a negative length
        or more than 2^31 - 1 frames. For uncompressed formats (WAV, AIFF) the length is cut to the
        frames that the file's size can hold, so that a damaged header cannot make a reader
        produce hours of silence beyond the end of a short file.

        @param fileSize  the size of the file in bytes, or a negative number when unknown (no cut)
    */
    static juce::int64 getUsableLength (const juce::AudioFormatReader& reader, juce::int64 fileSize);

    /** Computes the preview of the first numSamples frames of a reader's audio, decoding at most
        blockFrames frames at a time, so that memory stays bounded whatever the file's length.
        The result is exactly that of compute() on the whole audio read at once. Reading ends
        early where the file's data does (a silent block once the reader has read all of its
        file): the columns past it stay 0.

        @param numSamples   the frames to cover, normally getUsableLength(); 0 or less gives
                            state 1 with all columns 0
        @param shouldStop   asked between blocks; when it answers true the work is abandoned and
                            the result has state 0 (nothing computed). May be empty.
        @returns state 1, or state 2 when the reader fails to read, or state 0 when stopped
    */
    static WaveformPreviewData computeFromReader (const std::array<double, 2>& frequencies,
                                                  juce::AudioFormatReader& reader, juce::int64 numSamples,
                                                  int blockFrames = defaultBlockFrames,
                                                  const std::function<bool()>& shouldStop = {});

    /** The frames per block of computeFromReader(): 32768 frames, 128 kB per channel. */
    static constexpr int defaultBlockFrames = 32768;

    //==============================================================================
    /**
        Computes a preview from audio handed over in consecutive blocks, for audio that is too
        long to hold at once. Feeding the whole audio in any split gives the result of compute().
    */
    class Builder
    {
    public:
        /** @param totalSamples  the length of the whole audio in frames: the column length and the
                                 energy followers' decay follow from it, so it must be known first
        */
        Builder (const std::array<double, 2>& frequencies, juce::int64 totalSamples, double sampleRate);
        ~Builder();

        /** Feeds the next numSamples frames of the audio. With more than one channel, channel 0 of
            the buffer becomes the mean of all channels (as in compute()). Frames beyond the total
            given at construction are ignored.
        */
        void addBlock (juce::AudioBuffer<float>& audio, int numSamples);

        /** The preview of everything fed so far (state 1); columns not reached yet are all 0. */
        WaveformPreviewData getResult() const;

    private:
        struct State;
        std::unique_ptr<State> state;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Builder)
    };

    /** Turns the measurements of one column into its bytes; compute() calls it for every column.

        @param peak  the largest absolute sample value in the column (0 for an empty column); the
                     level mixes a linear and a decibel scale of it, 63 at full scale.
        @param lowEnergy, middleEnergy, highEnergy  the column's largest followed energy per band
                     (0 for an empty column); they become the red, green and blue byte of a colour,
                     whose hue and saturation (hue-saturation-brightness model) the column keeps.

        All rounding is to the nearest integer with halves to even (12.5 gives 12, 13.5 gives 14).
        Values that are not finite never give bytes outside their ranges.
    */
    static Column columnFor (double peak, double lowEnergy, double middleEnergy, double highEnergy) noexcept;

    //==============================================================================
    /** The columns from left (start of the audio) to right. */
    std::array<Column, numColumns> columns{};

    /** 0 nothing computed; 1 the columns hold data; any other value: an item without data. */
    int state = 0;

private:
    JUCE_LEAK_DETECTOR (WaveformPreviewData)
};

#pragma once

#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

//==============================================================================
/**
    Reads an audio file block by block at one fixed analysis rate, whatever the file's own rate.

    Every format the application can decode is tried (JUCE's basic formats, then REX loops). When
    the file's rate differs from the analysis rate the blocks are resampled on the fly, so the
    analysis never has to know what the file was.

    The caller sets targetSampleRate, blockSize and numChannels, calls open() (which prepares at
    once when they are set) or prepare() after changing them, then calls readBlock() repeatedly.
    To move, it writes position and sets seekPending when the new position differs from the old.

    One reader belongs to one analysis job on one thread; nothing here is locked.
*/
class AnalysisFileReader
{
public:
    /** Holds the shared REX library start for the reader's lifetime and registers the formats. */
    AnalysisFileReader();

    /** Deletes the source chain and the file before releasing the REX library. */
    ~AnalysisFileReader();

    /**
        Opens a file, forgetting any previous one, and prepares it when the settings are complete.

        Returns the empty text on success; otherwise the file's name followed by " not found"
        (missing files and folders), or "couldn't open file " followed by the file's name (no
        format accepts it). After a failure no file is open and readBlock() reads nothing.
    */
    juce::String open (const juce::File& file);

    /**
        Builds the source chain for the open file and the current settings, discarding the old
        one. Does nothing more when no file is open or a setting is missing (rate not positive, no
        channels or no block size); the reader then has no source and reads nothing.
    */
    void prepare();

    /**
        Fills the caller's block from the current position and advances the position by the block's
        sample count, capped at the length.

        Reads nothing (the block keeps its content) without a source or at or past the end. A block
        at or after the point where the file's data was found to end (a read that came out silent
        once the reader had read all of its file) is cleared without reading. After a
        seek of a resampled file, up to 64 samples before the new position are read and discarded
        first so the resampler's history is real audio; shouldStop is asked before each of those
        reads and, when it answers true, the whole read is given up with the position unchanged.
    */
    void readBlock (const juce::AudioSourceChannelInfo& info, const std::function<bool()>& shouldStop);

    //==============================================================================
    /** Full path of the open file; empty when none is open. */
    const juce::String& getFilePath() const noexcept { return filePath; }

    /** Total length at the analysis rate; 0 until prepared. */
    int64_t getLengthInSamples() const noexcept { return lengthInSamples; }

    /** File rate divided by the analysis rate: 1 without conversion, 0 before prepare. */
    double getRatio() const noexcept { return ratio; }

    /** The open file's reader (its own rate, length and channel count), or null. */
    juce::AudioFormatReader* getReader() const noexcept { return reader.get(); }

    /** True once prepared, when blocks can be read. */
    bool hasSource() const noexcept { return source != nullptr; }

    /** True when the file's rate differs from the analysis rate and blocks are resampled. */
    bool isResampling() const noexcept { return resampler != nullptr; }

    //==============================================================================
    /** The analysis rate; prepare() must follow a change. */
    double targetSampleRate = 0.0;

    /** Samples per block; prepare() must follow a change. */
    int blockSize = 0;

    /** Channel count wanted; prepare() must follow a change. */
    int numChannels = 0;

    /** Next read position at the analysis rate. */
    int64_t position = 0;

    /** Set by the caller after moving position; makes the next read re-synchronise. */
    bool seekPending = false;

private:
    void clearSources();

    // Declared first so that it is released last, after every reader that may use the library.
    RexLibraryReference rexLibrary;
    juce::AudioFormatManager formatManager;

    juce::String filePath;
    int64_t lengthInSamples = 0;

    // Where a read found that the file had run out (the reader gave silence and had read all of
    // its file): blocks from here on are silence without asking the reader.
    int64_t dataEnd = std::numeric_limits<int64_t>::max();
    double ratio = 0.0;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioSource* source = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisFileReader)
};

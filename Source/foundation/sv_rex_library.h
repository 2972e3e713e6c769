#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

struct REXOpaqueHandle;
class RexDecoder;

//==============================================================================
/**
    The process-wide use of the REX library: started by the first RexLibraryReference, stopped
    after the last one goes, and started again by a later one. It also decides which files are
    REX loops and makes their decoders.

    Only a RexLibraryReference creates and destroys it; it can be used from any thread while the
    reference lives.
*/
class RexLibrary
{
public:
    /** Starts the library (under the library's lock); a failed start is only remembered. */
    RexLibrary();

    /** Stops the library when it had started. */
    ~RexLibrary();

    /** True when the library started, so that loops can be decoded. */
    bool isInitialised() const noexcept { return initialised; }

    /** The file extensions of REX loops: ".rcy", ".rx2", ".rex2", ".rex". */
    const juce::StringArray& getExtensions() const noexcept { return extensions; }

    /**
        True when the file exists, is not a folder, and its extension in lower case is one of
        getExtensions() ("Loop.RX2" counts, "Loop.rex.bak" does not).
    */
    bool canHandle (const juce::File& file) const;

    /**
        A decoder for the file at the sample rate (truncated to whole Hz; 0 or less means the
        loop's own rate), or null when canHandle() is false for it. Nothing is read yet.
    */
    std::unique_ptr<RexDecoder> createDecoder (const juce::File& file, double sampleRate) const;

private:
    const juce::StringArray extensions{".rcy", ".rx2", ".rex2", ".rex"};
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexLibrary)
};

//==============================================================================
/**
    One reference on the shared RexLibrary.

    The library may be started only once per process, yet several readers use it at the same
    time: the first reference creates the RexLibrary (starting the library), further ones only
    count, and the last one released destroys it (stopping the library). Safe to create and
    destroy on any thread. REX loops can be decoded only while some reference exists.
*/
class RexLibraryReference
{
public:
    /** Takes a reference, starting the library when it is the first. */
    RexLibraryReference();

    /** Releases the reference, stopping the library when it is the last. */
    ~RexLibraryReference();

    /** The shared library, alive as long as this reference. */
    RexLibrary& get() const noexcept { return library; }
    RexLibrary* operator->() const noexcept { return &library; }

    /** True when the library started and REX files can be decoded. */
    bool hasStarted() const noexcept { return library.isInitialised(); }

    /** The file extensions of REX loops (".rcy", ".rx2", ".rex2", ".rex"). */
    juce::StringArray getFileExtensions() const { return library.getExtensions(); }

private:
    RexLibrary& library;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexLibraryReference)
};

//==============================================================================
/**
    One REX loop, decoded by the library and rendered in one pass into a float buffer at a chosen
    tempo and sample rate.

    The whole file is read into memory and handed to the library, which keeps only what it
    decoded. Every failure is recorded: hasFailed() turns true and getLastError() holds its text
    (the last failure wins); the decoder can still be destroyed normally, which releases the loop.

    Made and used on worker threads, one thread at a time per decoder; several decoders may render
    at once. Use it only while a RexLibraryReference exists.
*/
class RexDecoder
{
public:
    /** A decoder over the rest of a stream, at the loop's own rate. The stream stays the caller's
        and must outlive the decoder's open().
    */
    explicit RexDecoder (juce::InputStream& stream);

    /** A decoder over a file, rendering at sampleRate (0 or less: the loop's own rate). */
    RexDecoder (const juce::File& file, int sampleRate);

    /** Releases the loop, if one was made. */
    ~RexDecoder();

    //==============================================================================
    /** Opens the file when the decoder has no stream, reads the loop and its description.
        False on failure.
    */
    bool open();

    /**
        Renders the whole loop into the buffer, opening it first when needed. tempoBpm above 0
        and below 1000 asks for that tempo, any other value for the loop's own. The buffer is
        cleared and, unless it already has the loop's channels and frames, resized to them.

        A failure after the preview started leaves it started: render a decoder once, then
        destroy it.
    */
    bool render (float tempoBpm, juce::AudioBuffer<float>& buffer);

    //==============================================================================
    bool hasFailed() const noexcept { return failed; }
    const juce::String& getLastError() const noexcept { return lastError; }

    /** The rate the loop renders at: the requested one, or the loop's own once it is open. */
    int getSampleRate() const noexcept { return sampleRate; }

    /** The loop's channels, once it is open. */
    int getNumChannels() const noexcept { return numChannels; }

    /** The loop's own tempo in beats per minute, once it is open. */
    float getTempo() const noexcept { return tempoBpm; }

    /** Longest loop rendered, in seconds at the output rate: the loop editor's limit too. */
    static constexpr int maxLoopSeconds = 900;

    /** The failure recorded when a loop's tempo, rate, length or channels make no frames. */
    static const char* const invalidLoopText;

private:
    bool failed = false;
    const juce::File file;
    juce::InputStream* input = nullptr;
    std::unique_ptr<juce::InputStream> ownedInput;
    int sampleRate = 0;
    int numChannels = 0;
    float tempoBpm = 0.0f;
    int32_t ownTempo = 0;    // the info's tempo, in thousandths of a beat per minute
    int32_t lengthTicks = 0; // the info's length, in ticks (15360 to the quarter note)
    juce::String lastError;
    REXOpaqueHandle* handle = nullptr;

    bool create();
    bool readInfo();
    bool fail (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexDecoder)
};

//==============================================================================
/** The text of a REX library result code; empty for a code it does not know (success too). */
juce::String rexErrorText (int code);

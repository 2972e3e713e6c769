#pragma once

#include <cstdint>

//==============================================================================
/*
    The REX library's calls, standing in for the proprietary decoder this platform lacks.

    The calls keep the library's names and contracts, but decode only a small loop format of our
    own: the bytes "SVRXFIX1", then little-endian 32-bit unsigned channels (1 or 2), sample rate,
    tempo in thousandths of a beat per minute and loop length in pulses (15360 per quarter note),
    then the loop's frames as interleaved little-endian 32-bit floats. Real REX files (IFF files
    beginning with "CAT ") are recognised and refused as not supported. Nothing decodes unless the
    library has been started.
*/
extern "C"
{
    /** Result codes of the REX calls. */
    typedef int32_t REXError;

    enum
    {
        kREXError_NoError = 1,
        kREXError_OperationAbortedByUser = 2,
        kREXError_NotEnoughMemoryForDLL = 100,
        kREXError_UnableToLoadDLL = 101,
        kREXError_DLLTooOld = 102,
        kREXError_DLLNotFound = 103,
        kREXError_APITooOld = 104,
        kREXError_OutOfMemory = 105,
        kREXError_FileCorrupt = 106,
        kREXError_REX2FileTooNew = 107,
        kREXError_FileHasZeroLoopLength = 108,
        kREXError_OSVersionNotSupported = 109,
        kREXError_DLLNotLoaded = 200,
        kREXError_InvalidArgument = 202,
        kREXError_InvalidHandle = 203,
        kREXError_InvalidSampleRate = 211,
        /** A real REX file, which only the proprietary decoder can read. */
        kREXError_FileNotSupported = 300
    };

    /** Pulses per quarter note of the loop lengths. */
    enum
    {
        kREXPPQ = 15360
    };

    typedef struct REXOpaqueHandle* REXHandle;

    /** What a loop holds; the first member counts the bytes of the record the caller passes. */
    typedef struct
    {
        int32_t fChannels;
        int32_t fSampleRate;
        int32_t fSliceCount;
        int32_t fTempo;
        int32_t fOriginalTempo;
        int32_t fPPQLength;
        int32_t fTimeSignNom;
        int32_t fTimeSignDenom;
        int32_t fBitDepth;
    } REXInfo;

    /** Starts the library; kREXError_NoError when it can be used. Not thread-safe: callers serialise. */
    REXError REXInitializeDLL();

    /** Stops the library started by REXInitializeDLL. Not thread-safe: callers serialise. */
    void REXUninitializeDLL();

    /** Decodes a whole file held in memory into a new loop; *handle stays null on failure. */
    REXError REXCreate (REXHandle* handle, const char buffer[], int32_t size, void* callbackFunc,
                        void* userData);

    /** Deletes a loop and sets *handle to null. */
    void REXDelete (REXHandle* handle);

    /** Describes a loop; infoSize must be sizeof (REXInfo). */
    REXError REXGetInfo (REXHandle handle, int32_t infoSize, REXInfo* info);

    /** The rate at which the loop is rendered; only the loop's own rate is supported here. */
    REXError REXSetOutputSampleRate (REXHandle handle, int32_t outputSampleRate);

    /** Rewinds the preview to the loop's start. */
    REXError REXStartPreview (REXHandle handle);

    /** Ends the preview. */
    REXError REXStopPreview (REXHandle handle);

    /** Renders the next frames of the preview into one (mono) or two (stereo) buffers; silence past the end.
     */
    REXError REXRenderPreviewBatch (REXHandle handle, int32_t framesToRender, float* outputBuffers[2]);
}

namespace sv_rex
{
/** How many starts have not been matched by a stop; lets tests check the pairing. */
int getNumberOfStarts() noexcept;

/** Frames in a loop of ppqLength pulses at tempo (thousandths of a beat per minute), rounded down. */
int64_t getLoopFrames (int64_t ppqLength, int64_t tempo, int64_t sampleRate) noexcept;
} // namespace sv_rex

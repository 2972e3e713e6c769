#pragma once

#include <cstdint>

//==============================================================================
/*
    The C interface of the REX decoder library, as the application calls it.

    Every call that answers returns a REXError: kREXError_NoError (1) on success, otherwise one of
    the codes below. A loop is addressed by the opaque handle that REXCreate fills in and REXDelete
    releases. Audio comes out as 32-bit floats, one buffer per channel, in batches of at most 64
    frames. The library is not thread-safe except that different loops may render (REXStartPreview,
    REXRenderPreviewBatch) at the same time; callers serialise every other call.
*/
#if defined(SV_REX_BUILDING_LIBRARY)
#define SV_REX_EXPORT __attribute__ ((visibility ("default")))
#else
#define SV_REX_EXPORT
#endif

extern "C"
{
    typedef int32_t REXError;

    enum
    {
        kREXError_NoError = 1,

        // Failures of the file or of the machine.
        kREXError_OutOfMemory = 105,
        kREXError_FileCorrupt = 106,
        kREXError_FileTooNew = 107,
        kREXError_BarsAndBeatsNotSet = 108,

        // Wrong use of the library.
        kREXError_NotInitialized = 200,
        kREXError_AlreadyInitialized = 201,
        kREXError_InvalidHandle = 202,
        kREXError_InvalidSize = 203,
        kREXError_InvalidArgument = 204,
        kREXError_InvalidSlice = 205,
        kREXError_InvalidSampleRate = 206,
        kREXError_BufferTooSmall = 207,
        kREXError_IsBeingPreviewed = 208,
        kREXError_NotBeingPreviewed = 209,
        kREXError_InvalidTempo = 210,

        kREXError_Undefined = 666
    };

    /** Loop lengths are counted in ticks, this many to the quarter note. */
    enum
    {
        kREXTicksPerQuarter = 15360
    };

    /** Output rates, in Hz, that REXSetOutputSampleRate accepts. */
    enum
    {
        kREXLowestSampleRate = 11025,
        kREXHighestSampleRate = 1000000
    };

    /** Preview tempos, in thousandths of a beat per minute, that REXSetPreviewTempo accepts. */
    enum
    {
        kREXLowestTempo = 20000,
        kREXHighestTempo = 450000
    };

    /** Frames that one REXRenderPreviewBatch may render. */
    enum
    {
        kREXLargestBatch = 64
    };

    typedef struct REXOpaqueHandle* REXHandle;

    /** What a loop holds: nine signed 32-bit fields, 36 bytes, passed with its size. */
    typedef struct
    {
        int32_t fChannels;   ///< 1 (mono) or 2 (stereo)
        int32_t fSampleRate; ///< the loop's own rate in Hz
        int32_t fSliceCount;
        int32_t fReserved4;
        int32_t fTempo;     ///< the loop's own tempo in thousandths of a beat per minute
        int32_t fPPQLength; ///< the loop's length in ticks (kREXTicksPerQuarter to the quarter note)
        int32_t fReserved7;
        int32_t fReserved8;
        int32_t fReserved9;
    } REXInfo;

    static_assert (sizeof (REXInfo) == 36, "the info record is nine 32-bit fields");

    /** Starts the library; kREXError_AlreadyInitialized when it runs already. */
    SV_REX_EXPORT REXError REXInitializeDLL();

    /** Stops the library, releasing every loop still in memory. */
    SV_REX_EXPORT void REXUninitializeDLL();

    /**
        Decodes a whole file held in memory into a new loop. The bytes are not needed afterwards.
        callbackFunc and userData must be null (no progress is reported). *handle stays null when
        the result is not kREXError_NoError.
    */
    SV_REX_EXPORT REXError REXCreate (REXHandle* handle, const char buffer[], int32_t size,
                                      void* callbackFunc, void* userData);

    /** Releases a loop (even one whose preview runs) and sets *handle to null. */
    SV_REX_EXPORT void REXDelete (REXHandle* handle);

    /** Fills info; infoSize must be sizeof (REXInfo). */
    SV_REX_EXPORT REXError REXGetInfo (REXHandle handle, int32_t infoSize, REXInfo* info);

    /** The rate at which the loop renders from now on; not while its preview runs. */
    SV_REX_EXPORT REXError REXSetOutputSampleRate (REXHandle handle, int32_t outputSampleRate);

    /** The tempo, in thousandths of a beat per minute, at which the preview plays the loop. */
    SV_REX_EXPORT REXError REXSetPreviewTempo (REXHandle handle, int32_t tempo);

    /** Starts the preview at the loop's start; not while it runs already. */
    SV_REX_EXPORT REXError REXStartPreview (REXHandle handle);

    /** Ends the preview started by REXStartPreview. */
    SV_REX_EXPORT REXError REXStopPreview (REXHandle handle);

    /**
        Renders the next frames of the running preview (at most kREXLargestBatch) into
        outputBuffers[0] and, for a stereo loop, outputBuffers[1]; the second pointer must be null
        for a mono loop. Each batch continues where the last one ended.
    */
    SV_REX_EXPORT REXError REXRenderPreviewBatch (REXHandle handle, int32_t framesToRender,
                                                  float* outputBuffers[2]);
}

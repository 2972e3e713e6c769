/*
 * Starts and stops the process's one REX library by counting references, and turns loop files or
 * streams into rendered float audio. A decoder does its work late: render() calls open() when
 * there is no handle yet, which reads the bytes in create() and the loop's tempo, length and
 * channels in readInfo(). From those, render() works out the frame count, sizes the buffer and
 * fills it batch by batch. A library reference has to be held from before the decoder opens until
 * after it is destroyed, because its destructor calls the library too.
 */
#include "sv_rex_library.h"

#include <rex/sv_rex_api.h>

#include <cmath>
#include <limits>

namespace
{
// The library is not thread-safe: every call but the two that render a preview is serialised by
// this lock. It is re-entrant because reading a loop's info takes it again inside create().
juce::CriticalSection rexLock;

// The reference count and the shared instance change together under this spin lock, apart from
// rexLock, so that taking a reference never waits for a loop being decoded.
juce::SpinLock rexReferenceLock;
// Both are touched only with rexReferenceLock held.
int rexReferenceCount = 0;
RexLibrary* sharedRexLibrary = nullptr;
} // namespace

//==============================================================================
RexLibrary::RexLibrary()
{
    const juce::ScopedLock sl (rexLock);
    // A failed start is not retried by further references; the next attempt comes when a new first
    // reference builds a new RexLibrary.
    initialised = REXInitializeDLL() == kREXError_NoError;
}

RexLibrary::~RexLibrary()
{
    // Stopping is paired with a successful start only, so a failed start makes no stop call.
    if (initialised)
    {
        const juce::ScopedLock sl (rexLock);
        REXUninitializeDLL();
    }
}

bool RexLibrary::canHandle (const juce::File& file) const
{
    // The comparison is case-sensitive, hence the lower-casing first.
    return file != juce::File() && file.existsAsFile() &&
           extensions.contains (file.getFileExtension().toLowerCase(), false);
}

std::unique_ptr<RexDecoder> RexLibrary::createDecoder (const juce::File& file, double rate) const
{
    if (!canHandle (file))
        return nullptr;

    // Truncated to whole Hz; a rate no int can hold asks for the loop's own.
    const auto wholeRate =
        std::isfinite (rate) && std::abs (rate) < (double)std::numeric_limits<int>::max() ? (int)rate : 0;
    // A rate of 0.5 truncates to 0, and negative rates pass through; for both, create() sets no
    // output rate and readInfo() fills in the loop's own.
    return std::make_unique<RexDecoder> (file, wholeRate);
}

//==============================================================================
RexLibraryReference::RexLibraryReference()
    : library (
          []() -> RexLibrary&
          {
              // Held until the library has started, so a second thread cannot get an instance that
              // is still being built. The lock order is rexReferenceLock, then rexLock (inside
              // RexLibrary's constructor and destructor); taking a reference while holding rexLock
              // could deadlock.
              const juce::SpinLock::ScopedLockType countLock (rexReferenceLock);

              if (rexReferenceCount++ == 0)
                  sharedRexLibrary = new RexLibrary(); // deleted by the last reference

              return *sharedRexLibrary;
          }())
{
}

RexLibraryReference::~RexLibraryReference()
{
    const juce::SpinLock::ScopedLockType countLock (rexReferenceLock);

    // Going from 2 to 1 leaves the library running; going from 1 to 0 falls through to the delete.
    if (--rexReferenceCount > 0)
        return;

    // Deleted with the reference lock still held, so that a new first reference cannot start the
    // library before this stop has finished.
    delete sharedRexLibrary;
    sharedRexLibrary = nullptr;
}

//==============================================================================
const char* const RexDecoder::invalidLoopText = "REX loop has no valid length";

// The rate stays 0, which makes readInfo() take the loop's own.
RexDecoder::RexDecoder (juce::InputStream& stream) : input (&stream) {}

RexDecoder::RexDecoder (const juce::File& fileToRead, int rate) : file (fileToRead), sampleRate (rate) {}

RexDecoder::~RexDecoder()
{
    // A handle can exist even though open() failed, for instance when the library made the loop
    // but refused the output rate; it is released here as well.
    if (handle != nullptr)
    {
        const juce::ScopedLock sl (rexLock);
        REXDelete (&handle);
    }
}

// Returns false so that callers can record and leave in one statement. The flag is never cleared,
// so a decoder that failed once keeps reporting it.
bool RexDecoder::fail (const juce::String& text)
{
    lastError = text;
    failed = true;
    return false;
}

bool RexDecoder::open()
{
    if (input == nullptr)
    {
        ownedInput = file.createInputStream();

        if (ownedInput == nullptr)
            return fail ("Unable to open: " + file.getFileName());

        input = ownedInput.get();
    }

    return create();
}

bool RexDecoder::create()
{
    if (input == nullptr)
        return fail ("Unable to open input stream");

    // The library takes the file's size as a signed 32-bit count: a larger file is refused, never
    // handed over cut short. Its length is checked before anything is read when the stream knows it.
    constexpr auto largestFile = (juce::int64)std::numeric_limits<int32_t>::max();
    const auto total = input->getTotalLength();

    // Only what is left counts: a 3 GiB stream already at 2 GiB has 1 GiB to read and passes. A
    // negative total means the length is unknown, and the check after reading decides.
    if (total >= 0 && total - input->getPosition() > largestFile)
        return fail ("REX file read error");

    juce::MemoryBlock bytes;
    // Asks for one byte more than is allowed, so that an overlong stream of unknown length shows
    // up as too large instead of being cut to a size that looks valid.
    input->readIntoMemoryBlock (bytes, (ssize_t)largestFile + 1);

    if (bytes.isEmpty() || (juce::int64)bytes.getSize() > largestFile)
        return fail ("REX file read error");

    // Taken only after the bytes are read, so a slow disk does not hold up other decoders.
    const juce::ScopedLock sl (rexLock);

    if (const auto result = REXCreate (&handle, static_cast<const char*> (bytes.getData()),
                                       (int32_t)bytes.getSize(), nullptr, nullptr);
        result != kREXError_NoError)
        return fail (rexErrorText (result));

    // Done before any preview starts, because the library refuses a rate change while a loop is
    // being previewed (code 208).
    if (sampleRate > 0)
        if (const auto result = REXSetOutputSampleRate (handle, sampleRate); result != kREXError_NoError)
            return fail (rexErrorText (result));

    return readInfo();
}

bool RexDecoder::readInfo()
{
    const juce::ScopedLock sl (rexLock);
    REXInfo info{};

    if (const auto result = REXGetInfo (handle, (int32_t)sizeof (info), &info); result != kREXError_NoError)
        return fail (rexErrorText (result));

    // The whole-number tempo is kept for render(), so the loop's own tempo goes back to the
    // library unrounded; 120500 here reads as 120.5 from getTempo().
    ownTempo = info.fTempo;
    lengthTicks = info.fPPQLength;
    tempoBpm = (float)info.fTempo * 0.001f;
    numChannels = info.fChannels;

    if (sampleRate <= 0)
        sampleRate = info.fSampleRate;

    return true;
}

bool RexDecoder::render (float tempoArgument, juce::AudioBuffer<float>& buffer)
{
    // When opening fails, the caller's buffer is left untouched.
    if (handle == nullptr && !open())
        return false;

    buffer.clear();

    auto tempo = ownTempo;

    // 120.5 becomes 120500. NaN fails both comparisons and so keeps the loop's own tempo, while a
    // value below 0.001 truncates to 0 and is refused below.
    if (tempoArgument > 0.0f && tempoArgument < 1000.0f)
        tempo = (int32_t)(tempoArgument * 1000.0f);

    // The loop's duration at that tempo, in 64 bits and checked before anything is allocated: a
    // tempo, rate or length of 0 or less would divide by zero or count no frames, and a count past
    // the longest loop (or what a buffer holds) would ask for memory without end.
    if (tempo <= 0 || sampleRate <= 0 || lengthTicks <= 0 || numChannels <= 0)
        return fail (invalidLoopText);

    // Ticks / 15360 quarter notes, times 60000 / tempo seconds each, reduces to ticks * 1000 /
    // (tempo * 256) seconds. One 4/4 bar of 61440 ticks at 120000 (120 BPM) and 44100 Hz gives 2
    // seconds, so 88200 frames.
    const auto frames = (juce::int64) ((double)sampleRate * 1000.0 * (double)lengthTicks /
                                       (double)((juce::int64)tempo * 256));

    // At 44100 Hz the limit of 900 seconds is 39690000 frames. Passing the int check makes the
    // cast below lossless.
    if (frames <= 0 || frames > (juce::int64)sampleRate * maxLoopSeconds ||
        frames > (juce::int64)std::numeric_limits<int>::max())
        return fail (invalidLoopText);

    const auto numFrames = (int)frames;

    // The buffer is silent either way before rendering: a new size is allocated zeroed, an
    // unchanged one was cleared above.
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numFrames)
        buffer.setSize (numChannels, numFrames, false, true, false);

    {
        const juce::ScopedLock sl (rexLock);

        if (REXSetPreviewTempo (handle, tempo) != kREXError_NoError)
            return fail ("REXSetPreviewTempo failed");
    }

    // Rendering runs outside the lock, so that loops render in parallel.
    if (REXStartPreview (handle) != kREXError_NoError)
        return fail ("REXStartPreview failed");

    // The last batch takes the remainder: were the limit 64, 100 frames would go as 64 and 36.
    for (int position = 0; position < numFrames;)
    {
        const auto count = juce::jmin (numFrames - position, (int)kREXLargestBatch);
        float* outputs[2] = {buffer.getWritePointer (0, position),
                             numChannels == 2 ? buffer.getWritePointer (1, position) : nullptr};

        // After a failure here the buffer keeps the frames rendered so far, so callers must go by
        // the result, not by the buffer's size.
        if (REXRenderPreviewBatch (handle, count, outputs) != kREXError_NoError)
            return fail ("REXRenderPreviewBatch failed");

        position += count;
    }

    // Stopping is not one of the two unlocked calls, so the lock is taken again.
    const juce::ScopedLock sl (rexLock);

    if (REXStopPreview (handle) != kREXError_NoError)
        return fail ("REXStopPreview failed");

    return true;
}

//==============================================================================
juce::String rexErrorText (int code)
{
    // RexDecoder translates only the codes met in create() and readInfo(); render() records fixed
    // texts for failing preview calls.
    switch (code)
    {
        case 105:
            return "The operation could not be completed because there is too little free memory. Quit some "
                   "other application, then try again.";
        case 106:
            return "The format of this file is unknown or the file is corrupt.";
        case 107:
            return "This REX2 file was created by a later version of ReCycle and cannot be loaded with this "
                   "version of the REX DLL. Please update the DLL, then try again.";
        case 108:
            return "This ReCycle file cannot be used because its \"Bars\" and \"Beats\" settings have not "
                   "been set.";
        case 200:
            return "The REX DLL has not been initialized. You must call REXInitializeDLL() before any other "
                   "function in the REX API.";
        case 201:
            return "The REX DLL is already initialized. You may not nest calls to REXInitializeDLL().";
        case 202:
            return "Invalid handle. The handle you supplied to the function does not refer to a REX object "
                   "currently in memory.";
        case 203:
            return "Invalid size. The fSize field of the REXInfo or REXSliceInfo structure was not set up "
                   "correctly. Please set the field to \"sizeof(REXInfo)\" or \"sizeof(REXSliceInfo)\" prior "
                   "to the function call.";
        case 204:
            return "Invalid argument. One of the parameters you supplied is out of range. Please check the "
                   "documentation on this function for more specific help.";
        case 205:
            return "Invalid slice. The slice number you have supplied is out of range. Check the fSliceCount "
                   "member of the REXInfo structure for this REX object, to see how many slices this object "
                   "has.";
        case 206:
            return "Invalid sample rate. The sample rate must be in the range 11025 Hz - 1000000 Hz, "
                   "inclusive.";
        case 207:
            return "The buffer you have supplied is too small for this slice. Check the documentation on "
                   "REXRenderSlice() for an example on how to calculate the needed buffer size.";
        case 208:
            return "This REX object is being previewed. You must stop the preview by calling "
                   "REXStopPreview() "
                   "before previewing can be restarted or before changing the output sample rate.";
        case 209:
            return "This object is not currently being previewed. You must not call REXRenderBatch() or "
                   "REXStopPreview() on a REX object unless preview has been started.";
        case 210:
            return "Invalid tempo. The preview tempo must be in the range 20 BPM - 450 BPM, inclusive.";
        case 666:
            return "Undefined error. If this happens, you've found a bug in the REX DLL.";
        // A failure with an unlisted code therefore records an empty text, so test hasFailed()
        // rather than whether getLastError() is empty.
        default:
            return {};
    }
}

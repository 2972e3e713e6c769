#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
/**
    The pieces of the ToneBox effect that need no effect object: its six waveshapers and the rule
    that turns a stored impulse name into a file.
*/
namespace ToneBoxShaping
{
/** The waveshape modes, by the number stored in the effect's "waveshape" property. */
enum Waveshape : int
{
    saturation = 0,
    wavefolder = 1,
    hardClip = 2,
    halfWaveRect = 3,
    fullWaveRect = 4,
    squareRoot = 5
};

/** Shapes one sample x with a drive d (0 to 1) in the given mode; a mode outside 1..5 saturates.
    Pure and allocation-free, for the render thread.
*/
float shapeSample (int mode, float x, float drive) noexcept;

//==============================================================================
/** Where an impulse name leads. */
struct ImpulseLocation
{
    /** The impulse file to read; empty when there is none to read. A relative name inside the
        folder gives its file even when that is missing, so that its name can still be shown.
    */
    juce::File file;

    /** True when the name was refused: a relative name that leaves the impulses folder (through
        ".." or by starting at the home folder), a name that is neither relative nor a full path on
        this system, a full path that is no existing regular file, or any name that leads to a
        folder, a pipe or a device. The caller skips the convolution and logs the name.
    */
    bool refused = false;
};

/** Resolves a stored impulse name against the impulses folder; the one rule that both processing
    and the editor use. Backslashes (names written on Windows) read as separators. An empty name is
    no impulse; a name without ":" that does not begin with "/" is a path inside the folder, which
    it must not leave; any other name must be a full path to an existing regular file. Whatever the
    name, the file must not be something other than a regular file, since opening a pipe or a
    device would block or never end on the render thread.
*/
ImpulseLocation locateImpulse (const juce::String& name, const juce::File& impulsesFolder);

/** Reads a WAV impulse into two channels of the buffer (a mono file fills both), at most
    maxSeconds of it. The buffer's storage grows only when it has to. Returns false, with the
    buffer's content undefined, when the file cannot be opened, is no WAV file or holds no sample;
    on success sampleRate is the file's rate.
*/
bool readImpulseFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate,
                      double maxSeconds = 10.0);
} // namespace ToneBoxShaping

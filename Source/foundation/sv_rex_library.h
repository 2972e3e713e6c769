#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    One reference on the process-wide start of the REX library.

    The library may be started only once per process, yet several readers use it at the same
    time: the first reference starts it, further ones only count, and the last one released stops
    it (when the start had succeeded). Safe to create and destroy on any thread.
*/
class RexLibraryReference
{
public:
    /** Takes a reference, starting the library when it is the first. */
    RexLibraryReference();

    /** Releases the reference, stopping the library when it is the last. */
    ~RexLibraryReference();

    /** True when the library started and REX files can be decoded. */
    bool hasStarted() const noexcept;

    /** The file extensions of REX loops (".rcy", ".rx2", ".rex2", ".rex"). */
    juce::StringArray getFileExtensions() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RexLibraryReference)
};

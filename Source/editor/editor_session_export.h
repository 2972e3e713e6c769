#pragma once

#include <foundation/sv_log_event.h>

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The records the session's exports log, and the naming rules their files follow. Separate
    from the export itself so that both can be checked without audio.
*/
namespace SessionExport
{
/** The export of the mix was asked for while the session has no mix. */
LogEvent makeNoMixRecord();

/** The mix could not be written to the target; the error is the writer's text. */
LogEvent makeCannotSaveRecord (const juce::File& target, const juce::String& error);

/** A file lies where the export folder should be and could not be moved aside. */
LogEvent makeNonMovableFileRecord (const juce::File& path);

/** The export folder could not be created. */
LogEvent makeFolderNotCreatedRecord (const juce::File& path);

/** The name of the mix's file without a chosen name: the base (the first track's file name
    without its extension, empty when none has a file) followed by "_multitrack.wav".
*/
juce::String makeMixFileName (const juce::String& firstSourcePath);

/** The name of the n-th (from 1) exported track with a chosen name: the name itself for the
    first, the name followed by n for the others; empty without a chosen name.
*/
juce::String makeSeparateFileName (const juce::String& chosenName, int n);

/** Moves the file to the path without ever replacing what is there; false when something is
    there or the move fails.
*/
bool moveFileWithoutReplacing (const juce::File& source, const juce::File& target);

/** Copies the file beside the target and moves the copy there once complete, so that a copy
    that fails part-way leaves nothing at the target. False when something is already there,
    or when the source is no regular file (a pipe would wait for a writer for ever).
*/
bool copyFileBesideThenMove (const juce::File& source, const juce::File& target);
} // namespace SessionExport

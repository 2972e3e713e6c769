#pragma once

#include <juce_core/juce_core.h>

/** The audio file extensions the application reads, without the leading dot, in lower case:
    "wav", "aif", "aiff", "mp3", "ogg", "m4a", "flac", "caf".
*/
juce::StringArray getSupportedAudioExtensions();

/** True when the text after the last "." of a file name or path is one of
    getSupportedAudioExtensions(), in any case ("Kick.WAV" counts). A name without a dot is not
    an audio file name.
*/
bool isSupportedAudioFile (const juce::String& fileNameOrPath);

/** isSupportedAudioFile() of the file's path; the empty file gives false. */
bool hasSupportedAudioExtension (const juce::File& file);

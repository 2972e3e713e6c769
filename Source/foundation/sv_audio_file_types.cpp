#include "sv_audio_file_types.h"

juce::StringArray getSupportedAudioExtensions()
{
    return {"wav", "aif", "aiff", "mp3", "ogg", "m4a", "flac", "caf"};
}

bool isSupportedAudioFile (const juce::String& fileNameOrPath)
{
    if (!fileNameOrPath.containsChar ('.'))
        return false;

    return getSupportedAudioExtensions().contains (fileNameOrPath.fromLastOccurrenceOf (".", false, false),
                                                   true);
}

bool hasSupportedAudioExtension (const juce::File& file)
{
    return isSupportedAudioFile (file.getFullPathName());
}

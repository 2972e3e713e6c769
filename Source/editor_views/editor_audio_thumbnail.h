#pragma once

#include <editor/editor_audio.h>

#include <juce_audio_utils/juce_audio_utils.h>

//==============================================================================
/**
    The waveform thumbnail of a block of the loop editor's audio, as the editor's views draw it:
    kept with the audio as its view data, filled from the samples on the first call (10 samples a
    point) and returned unchanged afterwards. All thumbnails share one format manager and one
    thumbnail cache, which live from the first thumbnail made to the last one destroyed.

    Message thread only.
*/
struct EditorAudioThumbnail
{
    /** The audio's thumbnail, made and filled on the first call. */
    static juce::AudioThumbnail& of (EditorAudio& audio);
};

#include "editor_audio_thumbnail.h"

#include <foundation/sv_user_audio_formats.h>

namespace
{
constexpr int editorAudioSamplesPerThumbnailPoint = 10;

/** The one format manager and thumbnail cache of all thumbnails, made with the first thumbnail
    and destroyed with the last (the cache stops its thread when it goes).
*/
struct ThumbnailResources
{
    ThumbnailResources() { registerUserAudioFormats (formatManager); }

    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache{100};
};

/** The thumbnail kept with one audio object; holds the shared resources for as long as it
    lives, declared before the thumbnail, which uses them, so that they go after it.
*/
struct ThumbnailViewData : public EditorAudio::ViewData
{
    ThumbnailViewData()
        : thumbnail (editorAudioSamplesPerThumbnailPoint, resources->formatManager, resources->thumbnailCache)
    {
    }

    juce::SharedResourcePointer<ThumbnailResources> resources;
    juce::AudioThumbnail thumbnail;
};
} // namespace

juce::AudioThumbnail& EditorAudioThumbnail::of (EditorAudio& audio)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* existing = dynamic_cast<ThumbnailViewData*> (audio.getViewData()))
        return existing->thumbnail;

    auto made = std::make_unique<ThumbnailViewData>();
    auto& thumbnail = made->thumbnail;
    const auto& samples = audio.getSamples();

    if (samples.getNumChannels() > 0 && samples.getNumSamples() > 0)
    {
        thumbnail.reset (samples.getNumChannels(), audio.getSpec().timebase.sampleRate, samples.getNumSamples());
        thumbnail.addBlock (0, samples, 0, samples.getNumSamples());
    }

    audio.setViewData (std::move (made));
    return thumbnail;
}

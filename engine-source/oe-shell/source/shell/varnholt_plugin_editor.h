#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class UiAssets;
class UiModelBase;
class VarnholtAudioProcessor;

//==============================================================================
/**
    The instrument plug-in's window: the controls of the script's window model, drawn over the
    window's background, at the display's resolution.

    It holds UI assets of its own (the "assets" folder of the plug-in's resource folder) for its
    background. Whenever the display scale of its window changes it takes retina as true exactly
    at scale 2 or 4 and, when that differs from before, sets the processor's assets first and then
    its own. Until a window model exists it shows "Failed to build UI, no components founds".

    Message thread only.
*/
class VarnholtPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit VarnholtPluginEditor (VarnholtAudioProcessor& processor);
    ~VarnholtPluginEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Follows the window model's size, scale and settings. */
    void windowChanged();

    /** Aspect ratio and size limits of the resize corner from the base size and the scale limits. */
    void updateResizeLimits();

    /** Whether the editor draws at double resolution (display scale 2 or 4). */
    bool isRetina() const noexcept { return retina; }

private:
    /** The display scale of the window is now scale: updates retina, the processor's assets
        first. */
    void displayScaleChanged (float scale);

    VarnholtAudioProcessor& processor;
    std::unique_ptr<UiAssets> assets;
    /** The window model the editor took when it opened; null without one (the failure text shows
        then). */
    UiModelBase* windowModel = nullptr;
    bool retina = false;
    int baseWidth = 0, baseHeight = 0;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnholtPluginEditor)
};

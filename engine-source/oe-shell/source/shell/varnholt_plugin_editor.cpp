#include "varnholt_plugin_editor.h"

#include "plugin_assets_folder.h"
#include "varnholt_audio_processor.h"

#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>
#include <ui/ui_hierarchy.h>

namespace
{
/** The window's size while no window model gives one: that of the window background. */
constexpr int defaultWidth = 600;
constexpr int defaultHeight = 400;

/** The window background in the assets folder, with its "@2x" variant beside it. */
const char* const backgroundName = "background.png";

const char* const noInterfaceText = "Failed to build UI, no components founds";
} // namespace

VarnholtPluginEditor::VarnholtPluginEditor (VarnholtAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse),
      assets (std::make_unique<UiAssets> (pluginAssetsFolder()))
{
    setOpaque (true);

    if (auto* context = processor.getUiContext())
    {
        JSUiWrapper::withWrapperOf (context->getIsolate(),
                                    [this] (JSUiWrapper& wrapper)
                                    {
                                        windowModel = wrapper.getWindowModel();

                                        if (windowModel == nullptr)
                                            return;

                                        windowModel->setControl (this);
                                        UiHierarchy::applyToChildren (*windowModel, *this);
                                    });
    }

    setSize (defaultWidth, defaultHeight);
}

VarnholtPluginEditor::~VarnholtPluginEditor()
{
    auto* context = processor.getUiContext();

    // The controls of the models below go with the window, so that the models hold no control
    // of a closed editor and the next editor builds them anew. The script may have replaced its
    // window meanwhile: only the model this editor took is let go of, while the wrapper has it.
    if (windowModel != nullptr && context != nullptr)
    {
        JSUiWrapper::withWrapperOf (
            context->getIsolate(),
            [this] (JSUiWrapper& wrapper)
            {
                if (wrapper.getWindowModel() != windowModel)
                    return;

                for (int index = getNumChildComponents(); --index >= 0;)
                    if (dynamic_cast<UiModelBase::Listener*> (getChildComponent (index)) != nullptr)
                        UiHierarchy::deleteControl (getChildComponent (index));

                windowModel->setControl (nullptr);
                windowModel->setListener (nullptr);
            });
    }

    windowModel = nullptr;
}

//==============================================================================
void VarnholtPluginEditor::displayScaleChanged (float scale)
{
    const auto nowRetina = scale == 2.0f || scale == 4.0f;
    auto* processorAssets = processor.getUiAssets();

    // The processor's record outlives its editors: a new editor also mends a flag that the last
    // one left behind at another scale.
    const auto processorDiffers = processorAssets != nullptr && processorAssets->retina != nowRetina;

    if (nowRetina == retina && !processorDiffers)
        return;

    retina = nowRetina;

    if (processorAssets != nullptr)
        processorAssets->setRetina (retina);

    assets->setRetina (retina);
}

void VarnholtPluginEditor::paint (juce::Graphics& g)
{
    // The scale the window is drawn at: the display's, times the host's scale of the editor.
    displayScaleChanged (g.getInternalContext().getPhysicalPixelScaleFactor());

    g.fillAll (juce::Colours::black);

    if (auto* background = EnhancedDrawable::load (*assets, backgroundName);
        background != nullptr && background->drawable != nullptr)
        background->drawable->drawWithin (g, getLocalBounds().toFloat(),
                                          juce::RectanglePlacement::stretchToFit, 1.0f);

    if (windowModel == nullptr)
    {
        g.setColour (juce::Colours::white);
        g.setFont (16.0f);
        g.drawFittedText (noInterfaceText, getLocalBounds().reduced (8), juce::Justification::centred, 2);
    }
}

void VarnholtPluginEditor::resized() {}

// The window model's size, scale and resize limits come with the window proxy model; until then
// the window keeps its default size.
void VarnholtPluginEditor::windowChanged() {}

void VarnholtPluginEditor::updateResizeLimits() {}

#include "varnholt_plugin_editor.h"

#include "plugin_assets_folder.h"
#include "varnholt_audio_processor.h"

#include <ui/js_ui_wrapper.h>
#include <ui/ui_assets.h>
#include <ui/ui_context.h>
#include <ui/ui_hierarchy.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
/** The window's size while no window model gives one: that of the window background. */
constexpr int defaultWidth = 600;
constexpr int defaultHeight = 400;

/** The window background in the assets folder, with its "@2x" variant beside it. */
const char* const backgroundName = "background.png";

const char* const noInterfaceText = "Failed to build UI, no components founds";

constexpr int cornerSize = 16;

/** A side of base size x scale, truncated, or nothing when that is no finite size an int holds. */
std::optional<int> scaledSide (int base, double scale)
{
    const auto side = (double)base * scale;

    if (!std::isfinite (side) || side > (double)std::numeric_limits<int>::max() ||
        side < (double)std::numeric_limits<int>::min())
        return std::nullopt;

    return (int)side;
}
} // namespace

//==============================================================================
/**
    The resize corner of the window: it follows the mouse in the editor's own coordinates, where
    JUCE's corner measures the drag in its own, which the interface scale scales and each resize
    changes.
*/
class VarnholtPluginEditor::ResizeCorner : public juce::ResizableCornerComponent
{
public:
    ResizeCorner (juce::Component& editorToResize, juce::ComponentBoundsConstrainer& limits)
        : juce::ResizableCornerComponent (&editorToResize, &limits), editor (editorToResize),
          constrainer (limits)
    {
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        startBounds = editor.getBounds();
        constrainer.resizeStart();
        juce::ignoreUnused (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto start =
            editor.getLocalPoint (nullptr, e.eventComponent->localPointToGlobal (e.mouseDownPosition));
        const auto now = editor.getLocalPoint (nullptr, e.eventComponent->localPointToGlobal (e.position));
        const auto moved = (now - start).roundToInt();
        constrainer.setBoundsForComponent (
            &editor,
            startBounds.withSize (startBounds.getWidth() + moved.x, startBounds.getHeight() + moved.y), false,
            false, true, true);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        constrainer.resizeEnd();
        juce::ignoreUnused (e);
    }

private:
    juce::Component& editor;
    juce::ComponentBoundsConstrainer& constrainer;
    juce::Rectangle<int> startBounds;
};

//==============================================================================
VarnholtPluginEditor::VarnholtPluginEditor (VarnholtAudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse),
      assets (std::make_unique<UiAssets> (pluginAssetsFolder()))
{
    setOpaque (true);
    setSize (defaultWidth, defaultHeight);
    commonProperties.component = this;

    stoppedScriptNote.setColour (juce::Label::backgroundColourId, juce::Colour (0xe0500000));
    stoppedScriptNote.setColour (juce::Label::textColourId, juce::Colours::white);
    stoppedScriptNote.setJustificationType (juce::Justification::centredLeft);
    stoppedScriptNote.setInterceptsMouseClicks (false, false);
    stoppedScriptNote.setAlwaysOnTop (true);

    if (auto* context = processor.getUiContext())
    {
        isolate = context->getIsolate();
        WindowProxyModel::setHost (isolate, *this);
        windowModelReplaced();
    }

    processor.stoppedScriptBroadcaster.addChangeListener (this);
    showStoppedScript();
}

VarnholtPluginEditor::~VarnholtPluginEditor()
{
    processor.stoppedScriptBroadcaster.removeChangeListener (this);
    detachFromWindow();

    if (isolate != nullptr)
        WindowProxyModel::removeHost (isolate, *this);
}

//==============================================================================
void VarnholtPluginEditor::windowModelReplaced()
{
    if (isolate == nullptr)
        return;

    // The wrapper holds its window model, and its tear-down waits for this call.
    JSUiWrapper::withWrapperOf (isolate,
                                [this] (JSUiWrapper& wrapper)
                                {
                                    auto* model = dynamic_cast<WindowProxyModel*> (wrapper.getWindowModel());

                                    if (model == nullptr)
                                        return;

                                    if (model == windowModel && model->getWindowListener() == this)
                                    {
                                        // Shown already: a description that grew while the editor opened gets
                                        // the controls of its later models.
                                        UiHierarchy::applyToChildren (*model, *this);
                                        return;
                                    }

                                    detachFromWindow();
                                    attachToWindow (*model);
                                });
}

void VarnholtPluginEditor::attachToWindow (WindowProxyModel& model)
{
    windowModel = &model;
    windowReference = model.getReference();
    model.setControl (this);
    model.setWindowListener (this);
    model.setListener (&commonProperties);

    // The window's background: this editor paints it from now on, starting with what the
    // model holds (colours first, then the picture).
    windowBackground.model = &model;
    model.setBackgroundListener (&windowBackground);
    windowBackground.applyModelBackground (assets.get());
    model.setShownInEditor (true);

    baseWidth = model.getWidth();
    baseHeight = model.getHeight();
    sizeToScale (model.getUiScale());

    UiHierarchy::applyToChildren (model, *this);

    // The corner is made before the first window update, which places it and sets its limits;
    // whether it shows is settled now, once.
    resizeCorner = std::make_unique<ResizeCorner> (*this, resizeLimits);
    addChildComponent (*resizeCorner);
    resizeCorner->setVisible (model.getUiScaleMin() != model.getUiScaleMax());
    resizeCorner->setAlwaysOnTop (true);

    windowChanged();
    repaint();
}

void VarnholtPluginEditor::detachFromWindow()
{
    if (windowModel == nullptr)
        return;

    resizeCorner = nullptr;

    const auto lived = windowReference.use (
        [this] (UiModelBase& model)
        {
            // The controls of the models below go with the window, so that the models hold no
            // control of a closed editor and the next editor builds them anew.
            for (int index = getNumChildComponents(); --index >= 0;)
                if (dynamic_cast<UiModelBase::Listener*> (getChildComponent (index)) != nullptr)
                    UiHierarchy::deleteControl (getChildComponent (index));

            auto& window = static_cast<WindowProxyModel&> (model);
            window.setShownInEditor (false);
            window.setWindowListener (nullptr);
            window.setBackgroundListener (nullptr);
            window.setListener (nullptr);
            window.setControl (nullptr);
        });

    // A window that went without telling the editor took its models along: their controls are
    // only taken out, as deleting them would reach the models.
    if (!lived)
    {
        removeAllChildren();
        showStoppedScript();
    }

    windowModel = nullptr;
    windowReference = {};

    // The editor goes back to its own settings.
    setAlpha (1.0f);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (true);
    repaint();
}

void VarnholtPluginEditor::windowModelGoing()
{
    detachFromWindow();
}

void VarnholtPluginEditor::windowModelsGoing()
{
    detachFromWindow();
}

//==============================================================================
void VarnholtPluginEditor::sizeToScale (double scale)
{
    const auto width = scaledSide (baseWidth, scale);
    const auto height = scaledSide (baseHeight, scale);

    if (!width.has_value() || !height.has_value())
        return;

    const juce::ScopedValueSetter<bool> ownResize (sizingItself, true);
    setSize (*width, *height);
}

void VarnholtPluginEditor::windowChanged()
{
    windowReference.use ([this] (UiModelBase& model)
                         { followWindow (static_cast<WindowProxyModel&> (model)); });
}

void VarnholtPluginEditor::followWindow (WindowProxyModel& model)
{
    if (model.getWidth() != baseWidth || model.getHeight() != baseHeight)
    {
        baseWidth = model.getWidth();
        baseHeight = model.getHeight();
        const juce::ScopedValueSetter<bool> ownResize (sizingItself, true);
        setSize (std::max (0, baseWidth), std::max (0, baseHeight));
    }

    const auto scale = model.getUiScale();

    if ((float)baseHeight * (float)scale != (float)getHeight())
        sizeToScale (scale);

    // A scale that is not finite has no transform, and one of 0 none that can be inverted: the
    // children keep the one they had.
    if (std::isfinite (scale) && scale != 0.0)
        for (auto* child : getChildren())
            child->setTransform (juce::AffineTransform::scale ((float)scale));

    if (resizeCorner != nullptr)
        updateLimitsOf (model);

    setAlpha ((float)model.getAlpha());
    setWantsKeyboardFocus (model.getWantsKeyboardFocus());
    setMouseClickGrabsKeyboardFocus (model.getClickGrabsKeyboardFocus());
    placeStoppedScriptNote();
}

//==============================================================================
void VarnholtPluginEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showStoppedScript();
}

void VarnholtPluginEditor::showStoppedScript()
{
    const auto message = processor.getStoppedScriptMessage();

    if (message.isEmpty())
        return;

    // A child only while it shows: the editor's children are otherwise the window's.
    stoppedScriptNote.setText (message, juce::dontSendNotification);
    addAndMakeVisible (stoppedScriptNote);
    placeStoppedScriptNote();
}

void VarnholtPluginEditor::placeStoppedScriptNote()
{
    constexpr int noteHeight = 48;
    stoppedScriptNote.setTransform ({});
    stoppedScriptNote.setBounds (getLocalBounds().removeFromBottom (noteHeight));
    stoppedScriptNote.toFront (false);
}

void VarnholtPluginEditor::updateResizeLimits()
{
    windowReference.use ([this] (UiModelBase& model)
                         { updateLimitsOf (static_cast<WindowProxyModel&> (model)); });
}

void VarnholtPluginEditor::updateLimitsOf (const WindowProxyModel& model)
{
    if (resizeCorner == nullptr)
        return;

    const auto ratio = (double)baseWidth / (double)baseHeight;

    if (std::isfinite (ratio))
        resizeLimits.setFixedAspectRatio (std::max (0.0, ratio));

    const auto minWidth = scaledSide (baseWidth, model.getUiScaleMin());
    const auto minHeight = scaledSide (baseHeight, model.getUiScaleMin());
    const auto maxWidth = scaledSide (baseWidth, model.getUiScaleMax());
    const auto maxHeight = scaledSide (baseHeight, model.getUiScaleMax());

    if (minWidth.has_value() && minHeight.has_value() && maxWidth.has_value() && maxHeight.has_value())
    {
        const auto smallestWidth = std::max (0, *minWidth);
        const auto smallestHeight = std::max (0, *minHeight);
        resizeLimits.setSizeLimits (smallestWidth, smallestHeight, std::max (smallestWidth, *maxWidth),
                                    std::max (smallestHeight, *maxHeight));
    }

    resizeCorner->setBounds (baseWidth - cornerSize, baseHeight - cornerSize, cornerSize, cornerSize);
}

void VarnholtPluginEditor::resized()
{
    placeStoppedScriptNote();

    if (windowModel == nullptr || sizingItself)
        return;

    const auto scale = (float)getHeight() / (float)baseHeight;

    windowReference.use (
        [this, scale] (UiModelBase& model)
        {
            auto& window = static_cast<WindowProxyModel&> (model);

            // A base height of 0 gives no scale: the model keeps the one it has.
            if (std::isfinite (scale))
                window.setUiScale (scale);

            followWindow (window);
        });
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

    // The window's picture follows the display: its "@2x" variant at retina, the plain one
    // otherwise.
    if (windowModel != nullptr)
        windowReference.use ([this] (UiModelBase&)
                             { windowBackground.backgroundChanged (assets.get(), false); });
}

void VarnholtPluginEditor::paint (juce::Graphics& g)
{
    // The scale the window is drawn at: the display's, times the host's scale of the editor.
    displayScaleChanged (g.getInternalContext().getPhysicalPixelScaleFactor());

    g.fillAll (juce::Colours::black);

    // A window model brings its own background, as its description and its script give it;
    // the editor's own picture and the failure text are for a script without one.
    if (windowModel != nullptr)
    {
        windowBackground.paintBackground (g, *this);
        return;
    }

    if (auto* background = EnhancedDrawable::load (*assets, backgroundName);
        background != nullptr && background->drawable != nullptr)
        background->drawable->drawWithin (g, getLocalBounds().toFloat(),
                                          juce::RectanglePlacement::stretchToFit, 1.0f);

    g.setColour (juce::Colours::white);

    if (const auto& missing = processor.getMissingContentMessage(); missing.isNotEmpty())
    {
        g.setFont (15.0f);
        g.drawFittedText (missing, getLocalBounds().reduced (24), juce::Justification::centredLeft, 16, 1.0f);
        return;
    }

    g.setFont (16.0f);
    g.drawFittedText (noInterfaceText, getLocalBounds().reduced (8), juce::Justification::centred, 2);
}

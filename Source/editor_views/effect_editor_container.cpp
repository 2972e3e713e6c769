#include "effect_editor_container.h"

#include "effect_editor_factory.h"

#include <editor/editor_track.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

namespace
{
juce::Font effectFrameTitleFont()
{
    const juce::Font wanted ("Montserrat", "Semibold", 13.0f);

    if (auto face = findEmbeddedTypeface (wanted))
        return juce::Font (face).withHeight (13.0f);

    return wanted;
}
} // namespace

//==============================================================================
EffectEditorContainer::CloseButton::CloseButton() : juce::Button ({}) {}

void EffectEditorContainer::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto colour = SvColours::effectsTitleFg;

    if (highlighted && ! colour.isTransparent())
        colour = colour.brighter (0.1f);

    const auto area = getLocalBounds().toFloat();
    juce::Path cross;
    cross.addLineSegment ({ area.getTopLeft(), area.getBottomRight() }, 0.5f);
    cross.addLineSegment ({ area.getBottomLeft(), area.getTopRight() }, 0.5f);
    g.setColour (colour);
    g.strokePath (cross, juce::PathStrokeType (0.5f));
}

//==============================================================================
EffectEditorContainer::EffectEditorContainer (EditorTrack& trackToUse, EditorEffect& effectToShow)
    : track (trackToUse), effect (&effectToShow)
{
    editor = EffectEditorFactory::createEditor (*effect);

    if (editor != nullptr)
        editor->setTransform (juce::AffineTransform::scale (editorScale));

    presetBar = std::make_unique<EditorEffectMenuBarPresetButtons> (*effect);
    muteButton = std::make_unique<EffectMuteButton> (*effect);
    muteButton->setClickingTogglesState (true);
    muteButton->setToggleState (effect->isMuted(), juce::dontSendNotification);

    if (editor != nullptr)
        addAndMakeVisible (*editor);

    addAndMakeVisible (*presetBar);
    addAndMakeVisible (*muteButton);
    addAndMakeVisible (closeButton);

    closeButton.addListener (this);
    effect->addListener (this);
    setWantsKeyboardFocus (true);
}

EffectEditorContainer::~EffectEditorContainer()
{
    closeButton.removeListener (this);

    if (effect != nullptr)
        effect->removeListener (this);

    muteButton.reset();
    presetBar.reset();
    editor.reset();
}

void EffectEditorContainer::addContainerListener (EffectEditorContainerListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void EffectEditorContainer::removeContainerListener (EffectEditorContainerListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
EffectEditorContainer::Layout EffectEditorContainer::computeLayout (int w, int h)
{
    Layout layout;
    const auto s = juce::jmin (w, 19);
    const auto t = juce::jmin (h, 19);
    const auto nonNegative = [] (int v) { return juce::jmax (0, v); };

    const auto closeHeight = t <= 10 ? 0 : h < 19 ? h - 10 : 9;
    layout.close = { w - s + 5, 5, nonNegative (s - 10), nonNegative (closeHeight) };

    const auto titleLeft = juce::jmin (w - s, 19);
    const auto smallHeight = nonNegative (t <= 6 ? 0 : h < 19 ? h - 6 : 13);
    layout.mute = { 3, 3, nonNegative (titleLeft - 6), smallHeight };

    const auto rest = (w - s) - titleLeft;
    layout.presetBar = { titleLeft + 3, 3, nonNegative (rest < 52 ? rest - 6 : 46), smallHeight };

    layout.editorArea = { 2, t + 2, nonNegative (w - 4), nonNegative (h - t - 4) };
    return layout;
}

juce::Rectangle<int> EffectEditorContainer::getEditorBounds (int w, int h)
{
    const auto t = juce::jmin (h, 19);
    const auto inverse = 1.0f / editorScale;
    const juce::Rectangle<float> area (2.5f, (float) (t + 2) * inverse, w < 5 ? 0.0f : (float) (w - 4) * inverse,
                                       (float) juce::jmax (h - t - 4, 0) * inverse);
    return area.getSmallestIntegerContainer();
}

juce::Rectangle<int> EffectEditorContainer::getTitleArea (int w, int r, juce::Justification& justification)
{
    if (w < 251)
    {
        justification = juce::Justification::centredLeft;
        return { juce::jmin (w, r) + 3, 0, w - r <= 5 ? 0 : w - r - 6, 19 };
    }

    justification = juce::Justification::centred;
    return { r, 0, juce::jmax (w - 2 * r, 0), 19 };
}

int EffectEditorContainer::getPreferredWidthForEditor (int editorWidth)
{
    return juce::roundToInt ((float) editorWidth * editorScale) + 4;
}

int EffectEditorContainer::getPreferredWidth() const
{
    if (effect == nullptr)
        return 1;

    return getPreferredWidthForEditor (editor != nullptr ? editor->getPreferredWidth() : EffectEditorFactory::getEditorWidth (*effect));
}

juce::String EffectEditorContainer::getTitle() const
{
    if (effect == nullptr)
        return {};

    const auto presetName = effect->getPresetName();
    return presetName.equalsIgnoreCase ("_default") ? effect->getName() : presetName;
}

void EffectEditorContainer::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

//==============================================================================
void EffectEditorContainer::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight());
    closeButton.setBounds (layout.close);

    if (muteButton != nullptr)
        muteButton->setBounds (layout.mute);

    presetBar->setBounds (layout.presetBar);

    if (editor != nullptr)
        editor->setBounds (getEditorBounds (getWidth(), getHeight()));
}

void EffectEditorContainer::paint (juce::Graphics& g)
{
    if (effect == nullptr)
    {
        g.fillAll (SvColours::effectsDockBg.contrasting (26.0f / 255.0f));
        return;
    }

    g.fillAll (selected ? effect->getColour() : SvColours::effectsBorder);

    juce::Justification justification (juce::Justification::centredLeft);
    const auto area = getTitleArea (getWidth(), presetBar->getRight(), justification);
    g.setColour (SvColours::effectsTitleFg);
    g.setFont (effectFrameTitleFont());
    g.drawText (getTitle(), area, justification, true);
}

//==============================================================================
void EffectEditorContainer::mouseDown (const juce::MouseEvent&)
{
    dragStarted = false;

    if (isShowing())
        grabKeyboardFocus();

    callContainerListeners ([this] (EffectEditorContainerListener& l) { l.effectClicked (effect); });
}

void EffectEditorContainer::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.getDistanceFromDragStart() <= dragThreshold)
        return;

    if (auto* dragContainer = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        dragStarted = true;
        dragContainer->startDragging ("effect", this, juce::ScaledImage(), false);
    }
}

bool EffectEditorContainer::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey)
        return false;

    callContainerListeners ([this] (EffectEditorContainerListener& l) { l.removeEffectRequested (effect); });
    return true;
}

void EffectEditorContainer::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        callContainerListeners ([this] (EffectEditorContainerListener& l) { l.removeEffectRequested (effect); });
}

//==============================================================================
void EffectEditorContainer::effectDeleted (EditorEffect* deleted)
{
    if (deleted != effect)
        return;

    // The editor and the mute button both work on the effect: neither may outlive it.
    editor.reset();
    muteButton.reset();
    effect = nullptr;
    repaint();
}

void EffectEditorContainer::presetSaved (EditorEffect*)
{
    repaint();
}

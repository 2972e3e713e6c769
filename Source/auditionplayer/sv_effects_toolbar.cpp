#include "sv_effects_toolbar.h"

#include "sv_zoom_toolbar.h"

#include <ui/sv_colour_scheme.h>

AuditionFxToolbar::AuditionFxToolbar (LoopEditorComponent* loopEditor, SimpleMessageManager* messageBus)
    : bus (messageBus), editor (loopEditor)
{
    editButton.setClickingTogglesState (true);
    editButton.setTooltip ("Open the effects dock to add or edit effects");
    editButton.onClick = [this] { editClicked(); };

    if (bus != nullptr)
    {
        dockShownHandler = std::make_unique<SimpleHandler<DockShownMessage>> (
            *bus, [this] (const std::shared_ptr<juce::Component>&)
            { editButton.setToggleState (true, juce::dontSendNotification); });
        dockClosedHandler = std::make_unique<SimpleHandlerNoContent<DockClosedMessage>> (
            *bus, [this] { editButton.setToggleState (false, juce::dontSendNotification); });
    }

    addAndMakeVisible (title);
    addAndMakeVisible (editButton);

    if (editor != nullptr)
    {
        editor->addEditorListener (this);
        followTrack (editor->getCurrentTrack());
    }

    updateEffectsDot();
}

AuditionFxToolbar::~AuditionFxToolbar()
{
    dockShownHandler.reset();
    dockClosedHandler.reset();
    followTrack (nullptr);

    if (editor != nullptr)
        editor->removeEditorListener (this);
}

void AuditionFxToolbar::followTrack (EditorTrack* newTrack)
{
    followToolbarTrack (track, newTrack, *this);
}

void AuditionFxToolbar::selectedTrackChanged (EditorTrack* newTrack)
{
    followTrack (newTrack);
    updateEffectsDot();
}

void AuditionFxToolbar::updateEffectsDot()
{
    const auto has = track != nullptr && track->getNumEffects() > 0;

    if (has != hasEffects)
    {
        hasEffects = has;
        repaint();
    }
}

void AuditionFxToolbar::editClicked()
{
    if (editor == nullptr)
    {
        editButton.setToggleState (false, juce::dontSendNotification);
        return;
    }

    if (!editButton.getToggleState())
    {
        if (bus != nullptr)
            bus->post<DockClosedMessage>();

        editor->showNoEffectsDock();
        return;
    }

    if (!editor->openEffectsDock())
        editButton.setToggleState (false, juce::dontSendNotification);
}

juce::Rectangle<float> AuditionFxToolbar::getDotArea() const
{
    return {(float)juce::jmax (getWidth() - 13, 7), 7.0f, 6.0f, 6.0f};
}

void AuditionFxToolbar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBorders);
}

void AuditionFxToolbar::paintOverChildren (juce::Graphics& g)
{
    if (!hasEffects)
        return;

    g.setColour (SvColours::accent);
    g.fillEllipse (getDotArea());
}

void AuditionFxToolbar::resized()
{
    layOutTitleAndControl (*this, title, editButton);
}

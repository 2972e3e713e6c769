/*
 * Holds the loop editor's view state (current track index, start cursor, compact flag) and draws
 * one line of text for the current track. Every setter that takes effect asks for a repaint, as
 * does a content change reported by the session.
 */
#include "sv_loop_editor_component.h"

#include <ui/sv_colour_scheme.h>

LoopEditorComponent::LoopEditorComponent (EditorSession& sessionToShow)
    : session (sessionToShow)
{
    setName ("LoopEditorComponent");
    session.addListener (this);
}

LoopEditorComponent::~LoopEditorComponent()
{
    session.removeListener (this);
}

EditorTrack* LoopEditorComponent::getCurrentTrack() const
{
    return session.getTrack (currentTrackIndex);
}

void LoopEditorComponent::setCurrentTrackIndex (int index)
{
    // Index 9 in a session of three tracks is ignored and the current track stays; choosing the
    // current index again costs no repaint.
    if (session.getTrack (index) == nullptr || index == currentTrackIndex)
        return;

    currentTrackIndex = index;
    repaint();
}

void LoopEditorComponent::setStartCursor (std::optional<double> seconds)
{
    startCursor = seconds;
    repaint();
}

void LoopEditorComponent::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    repaint();
}

void LoopEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::propertiesBg.darker (0.1f));

    const auto* track = getCurrentTrack();
    const auto name = track != nullptr ? track->getSourceName() : juce::String();

    g.setColour (SvColours::propertiesFg.withAlpha (0.7f));
    g.setFont (13.0f);
    g.drawText (name.isEmpty() ? juce::String ("No item selected") : name, getLocalBounds().reduced (8, 0),
                juce::Justification::centredLeft, true);
}

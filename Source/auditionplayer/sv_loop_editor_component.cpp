#include "sv_loop_editor_component.h"

#include <ui/sv_colour_scheme.h>

LoopEditorComponent::LoopEditorComponent (EditorSession& sessionToShow)
    : session (sessionToShow)
{
    setName ("LoopEditorComponent");

    // The strip repaints only when its name or quality changes.
    fileNameStrip.setBufferedToImage (true);
    fileNameStrip.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (fileNameStrip);

    session.addListener (this);
    updateFileNameStrip();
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
    if (session.getTrack (index) == nullptr || index == currentTrackIndex)
        return;

    currentTrackIndex = index;
    updateFileNameStrip();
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

void LoopEditorComponent::sessionContentChanged (EditorSession&)
{
    updateFileNameStrip();
    repaint();
}

void LoopEditorComponent::sessionCleared (EditorSession&)
{
    updateFileNameStrip();
    repaint();
}

void LoopEditorComponent::updateFileNameStrip()
{
    const auto* track = getCurrentTrack();

    if (track == nullptr || track->getSourceUuid().isNull())
    {
        fileNameStrip.setItemName ({});
        fileNameStrip.setQuality (EditorFileNameAndQualityComponent::fullQuality);
        return;
    }

    auto name = session.getItemRecord (track).name;

    if (name.isEmpty())
        name = track->getSourceName();

    fileNameStrip.setItemName (name);
    fileNameStrip.setQuality (track->getMaxSourceKind());
}

void LoopEditorComponent::resized()
{
    fileNameStrip.setBounds (getLocalBounds());
}

void LoopEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::propertiesBg.darker (0.1f));

    // The file-name strip names the item; without one the body says so.
    if (fileNameStrip.getItemName().isNotEmpty())
        return;

    g.setColour (SvColours::propertiesFg.withAlpha (0.7f));
    g.setFont (13.0f);
    g.drawText ("No item selected", getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, true);
}

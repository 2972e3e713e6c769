/*
 * Hosts one tempo toolbar and keeps it on the current track. Construction and every refresh ask
 * currentTrack for the track again and hand the answer on, so the strip itself stores no track
 * pointer.
 */
#include "sv_tempo_toolbar_strip.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
AuditionTempoToolbarStrip::AuditionTempoToolbarStrip (AuditionPlayer& player)
    : AuditionTempoToolbarStrip (player.getTempo(), player.getUiState(),
                                 [&player] { return player.getLoopEditor().getCurrentTrack(); })
{
}

// currentTrack must stay declared before tempoToolbar, because findCurrentTrack() already reads it
// while the toolbar is being initialised.
AuditionTempoToolbarStrip::AuditionTempoToolbarStrip (AuditionPlayerTempo& tempo, juce::ValueTree uiState,
                                                      CurrentTrackSource trackSource)
    : currentTrack (std::move (trackSource)), tempoToolbar (tempo, std::move (uiState), findCurrentTrack())
{
    addAndMakeVisible (tempoToolbar);
    refreshTempo();
}

AuditionTempoToolbarStrip::~AuditionTempoToolbarStrip() = default;

EditorTrack* AuditionTempoToolbarStrip::findCurrentTrack() const
{
    return currentTrack != nullptr ? currentTrack() : nullptr;
}

void AuditionTempoToolbarStrip::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    resized();
}

void AuditionTempoToolbarStrip::refreshTempo (double, double)
{
    refreshTempo();
}

void AuditionTempoToolbarStrip::refreshTempo()
{
    tempoToolbar.selectedTrackChanged (findCurrentTrack(), juce::dontSendNotification);
}

void AuditionTempoToolbarStrip::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
}

void AuditionTempoToolbarStrip::resized()
{
    // A strip 100 wide leaves 88 for the toolbar, and from 107 on the toolbar stays at 95. Below
    // 12 the width is held at 0.
    const auto usable = juce::jmax (0, getWidth() - 2 * margin);
    tempoToolbar.setBounds (margin, 0, juce::jmin (usable, AuditionBpmToolbar::preferredWidth),
                            juce::jmax (0, getHeight()));
}

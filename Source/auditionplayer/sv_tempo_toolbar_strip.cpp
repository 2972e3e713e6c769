#include "sv_tempo_toolbar_strip.h"

#include <ui/sv_colour_scheme.h>

//==============================================================================
AuditionTempoToolbarStrip::AuditionTempoToolbarStrip (AuditionPlayerTempo& tempo, juce::ValueTree uiState,
                                                      EditorTrack* selectedTrack)
    : tempoToolbar (tempo, std::move (uiState), selectedTrack)
{
    addAndMakeVisible (tempoToolbar);
    refreshTempo();
}

AuditionTempoToolbarStrip::~AuditionTempoToolbarStrip() = default;

void AuditionTempoToolbarStrip::setCompact (bool shouldBeCompact)
{
    compact = shouldBeCompact;
    resized();
}

void AuditionTempoToolbarStrip::refreshTempo()
{
    tempoToolbar.update (juce::dontSendNotification);
}

void AuditionTempoToolbarStrip::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
}

void AuditionTempoToolbarStrip::resized()
{
    const auto usable = juce::jmax (0, getWidth() - 2 * margin);
    tempoToolbar.setBounds (margin, 0, juce::jmin (usable, AuditionBpmToolbar::preferredWidth),
                            juce::jmax (0, getHeight()));
}

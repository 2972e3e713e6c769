#pragma once

#include "sv_tempo_toolbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The strip in the audition header that holds only the tempo toolbar, in the place where the
    full row of audition toolbars goes once that row exists.

    It offers what the audition player asks of that row: the compact switch, refreshing the tempo
    toolbar, and access to it. The tempo toolbar sits at the left, 6 pixels in, 95 pixels wide
    (narrower when the strip is), at the strip's full height, in the compact and the multi-track
    view alike.

    Message thread only; the same lifetimes as AuditionBpmToolbar.
*/
class AuditionTempoToolbarStrip : public juce::Component
{
public:
    /** The margin left and right of the toolbar. */
    static constexpr int margin = 6;

    /** Builds the tempo toolbar and refreshes it without notifications. The arguments are those
        of AuditionBpmToolbar.
    */
    AuditionTempoToolbarStrip (AuditionPlayerTempo& tempo, juce::ValueTree uiState, EditorTrack* selectedTrack);

    ~AuditionTempoToolbarStrip() override;

    /** Stores whether the audition shows its compact view; the tempo toolbar shows in both. */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    /** Shows the current tempo and the followed track's speed, without notifications. */
    void refreshTempo();

    AuditionBpmToolbar& getTempoToolbar() noexcept { return tempoToolbar; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    AuditionBpmToolbar tempoToolbar;
    bool compact = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionTempoToolbarStrip)
};

#pragma once

#include "sv_audition_player.h"
#include "sv_tempo_toolbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The strip in the audition header that holds only the tempo toolbar, in the place where the
    full row of audition toolbars goes once that row exists.

    It is what the audition player drives as its toolbar: the compact switch, refreshing the
    tempo after a load, and access to the tempo toolbar. The tempo toolbar sits at the left,
    6 pixels in, 95 pixels wide (narrower when the strip is), at the strip's full height, in the
    compact and the multi-track view alike.

    Message thread only; the same lifetimes as AuditionBpmToolbar.
*/
class AuditionTempoToolbarStrip : public AuditionToolbarView
{
public:
    /** The margin left and right of the toolbar. */
    static constexpr int margin = 6;

    /** Gives the track the speed buttons act on: the loop editor's current track, or null. */
    using CurrentTrackSource = std::function<EditorTrack*()>;

    /** Builds the tempo toolbar for the player's tempo, UI state and loop editor, and refreshes
        it without notifications.
    */
    explicit AuditionTempoToolbarStrip (AuditionPlayer& player);

    /** The same, from the parts themselves.

        @param currentTrack  asked at construction and at every refresh; may be empty (no track)
    */
    AuditionTempoToolbarStrip (AuditionPlayerTempo& tempo, juce::ValueTree uiState,
                               CurrentTrackSource currentTrack);

    ~AuditionTempoToolbarStrip() override;

    /** Stores whether the audition shows its compact view; the tempo toolbar shows in both. */
    void setCompact (bool shouldBeCompact) override;
    bool isCompact() const noexcept { return compact; }

    /** Follows the current track and shows the audition tempo and that track's speed, without
        notifications. The arguments are not needed: the toolbar reads both from their owners.
    */
    void refreshTempo (double bpm, double multiplier) override;

    /** The same, without arguments. */
    void refreshTempo();

    AuditionBpmToolbar& getTempoToolbar() noexcept { return tempoToolbar; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    CurrentTrackSource currentTrack;
    AuditionBpmToolbar tempoToolbar;
    bool compact = true;

    EditorTrack* findCurrentTrack() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionTempoToolbarStrip)
};

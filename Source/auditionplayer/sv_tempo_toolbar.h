#pragma once

#include "sv_audition_toolbar_widgets.h"

#include <audition/sv_audition_player_tempo.h>
#include <editor/editor_track.h>
#include <ui/z_adjustable_box.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The tempo toolbar of the audition header: the title "Bpm" and a lock in its upper half, a
    draggable tempo box and the double and half speed buttons in its lower half.

    The tempo belongs to the AuditionPlayerTempo: the box shows AuditionPlayerTempo::getTempo(),
    and what the user sets there becomes the user tempo ("userTempo" in the audition's
    "controls" tree). Dragging the box locks the user tempo, so that selecting another sample
    no longer changes it; the lock button switches that lock. Plain drags move in whole BPM,
    drags with Ctrl held in hundredths (five times finer), the wheel in hundredths too; a value
    typed after a double-click is kept within 10 to 999.

    The speed buttons are bound to "doubleSpeedToggle" and "halfSpeedToggle" and play the
    followed track (the loop editor's selected track) at twice or half the tempo through its
    tempo multiplier. Without a followed track they cannot stay on.

    The tooltip says where the tempo currently comes from.

    Message thread only. The tempo, the tree and the followed track must outlive the toolbar,
    or the track must be replaced first (selectedTrackChanged (nullptr)).
*/
class AuditionBpmToolbar : public juce::Component,
                           public juce::TooltipClient,
                           private ZAdjustableBox::Listener,
                           private juce::Button::Listener,
                           private AuditionPlayerTempo::Listener,
                           private EditorTrack::Listener
{
public:
    /** The toolbar's width in the audition header. */
    static constexpr int preferredWidth = 95;

    /** The lowest and highest tempo the box takes. */
    static constexpr double minimumTempo = 10.0;
    static constexpr double maximumTempo = 999.0;

    //==============================================================================
    /**
        Builds the toolbar, listens to the tempo and follows the track, and shows the tempo.

        @param tempo          the audition tempo
        @param uiState        the audition's "controls" tree, shared with the player and the tempo
        @param selectedTrack  the loop editor's selected track, or null when there is none
    */
    AuditionBpmToolbar (AuditionPlayerTempo& tempo, juce::ValueTree uiState, EditorTrack* selectedTrack);

    /** Stops listening to the tempo and the followed track. */
    ~AuditionBpmToolbar() override;

    //==============================================================================
    /**
        Shows the tempo in the box and the followed track's multiplier in the speed buttons
        (double on from 2, half on for 0.5 and below), with the given notification; without a
        track both buttons go off.

        The speed buttons' own click handling ignores the clicks this causes, so showing a
        multiplier of 4 or 0.25 does not round it to 2 or 0.5.
    */
    void update (juce::NotificationType notification);

    /** The loop editor selected another track (or none): follows it, then updates with the
        notification (the loop editor's own change notifies; a refresh after a load does not).
    */
    void selectedTrackChanged (EditorTrack* newTrack,
                               juce::NotificationType notification = juce::sendNotification);

    /** The track the speed buttons act on; may be null. */
    EditorTrack* getFollowedTrack() const noexcept { return track; }

    /** The tooltip for a tempo source: what the user can expect from the box. Empty for the
        Elektron device and for unknown sources.
    */
    static juce::String getTooltipForSource (int source);

    /** The tooltip for the current tempo source. */
    juce::String getTooltip() override;

    //==============================================================================
    /**
        The two speed buttons: "×2" and "÷2", dimmed while off.
    */
    class SpeedButton : public juce::Button
    {
    public:
        explicit SpeedButton (bool isDoubleSpeed);

        bool isDoubleSpeedButton() const noexcept { return doubleSpeed; }

        /** "×2" or "÷2". */
        juce::String getSymbolText() const;

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        const bool doubleSpeed;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeedButton)
    };

    //==============================================================================
    /**
        The tempo box: 10 to 999 in hundredths, shown without trailing zeros ("120", "120.5",
        "87.25"). A drag without Ctrl lands on whole BPM.
    */
    class BpmAdjustableBox : public ZAdjustableBox
    {
    public:
        explicit BpmAdjustableBox (AuditionBpmToolbar& owner);

        /** The value with the fewest decimals (up to two) that show it exactly. */
        juce::String getTextFromValue (double value) override;

        /** The typed number; text without any digit keeps the current value rather than
            falling to the bottom of the range.
        */
        double getValueFromText (const juce::String& text) override;

        /** The owning toolbar's tooltip. */
        juce::String getTooltip() override;

        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDrag (const juce::MouseEvent&) override;
        /** @internal */
        void paint (juce::Graphics&) override;

    protected:
        /** Rounds a drag's value to whole BPM unless Ctrl is held or the value has not moved. */
        double snapValue (double attemptedValue, DragMode dragMode) override;

        void startedDragging() override;

    private:
        AuditionBpmToolbar& owner;
        double valueAtDragStart = 0.0;
        bool ctrlHeld = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BpmAdjustableBox)
    };

    //==============================================================================
    /**
        The padlock: in the accent colour while the user tempo is locked, greyed otherwise, and
        only its background while disabled.
    */
    class LockButton : public juce::Button
    {
    public:
        explicit LockButton (AuditionBpmToolbar& owner);

        /** The colour the padlock is drawn in now (transparent while disabled). */
        juce::Colour getGlyphColour (bool shouldDrawButtonAsHighlighted) const;

        /** @internal */
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        AuditionBpmToolbar& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockButton)
    };

    //==============================================================================
    BpmAdjustableBox& getBpmBox() noexcept { return *bpmBox; }
    SpeedButton& getDoubleButton() noexcept { return doubleButton; }
    SpeedButton& getHalfButton() noexcept { return halfButton; }
    LockButton& getLockButton() noexcept { return lockButton; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }

    /** Whether a drag (or wheel step) of the tempo box is in progress. */
    bool isDragging() const noexcept { return dragging; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    SpeedButton doubleButton{true};
    SpeedButton halfButton{false};
    AuditionPlayerToolbarLabel title{"Bpm"};
    juce::ValueTree uiState;
    AuditionPlayerTempo& tempo;
    bool dragging = false;
    std::unique_ptr<BpmAdjustableBox> bpmBox;
    EditorTrack* track = nullptr;
    LockButton lockButton{*this};

    /** The tempo last put into the box by the toolbar, so that showing it is not taken as the
        user setting it.
    */
    double shownTempo = -1.0;
    bool handlingSpeedClick = false;

    //==============================================================================
    void showTempo (juce::NotificationType notification);
    void followTrack (EditorTrack* newTrack);

    void adjustableBoxValueChanged (ZAdjustableBox*) override;
    void adjustableBoxDragStarted (ZAdjustableBox*) override;
    void adjustableBoxDragEnded (ZAdjustableBox*) override;

    void buttonClicked (juce::Button*) override;

    void tempoChanged() override;
    void userTempoLockChanged() override;

    void trackChanged (EditorTrack&) override;
    void trackContentReplaced (EditorTrack&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionBpmToolbar)
};

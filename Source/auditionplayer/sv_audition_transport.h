#pragma once

#include "sv_audition_player.h"

#include "sv_status_bar_widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The row of transport buttons at the left of the audition player: play, stop, loop and the
    multi-track editor's "EDIT" button, plus a solo toggle that gets no area of its own.

    The buttons do not act by themselves: play, stop, loop and solo invoke the player's commands
    (AuditionPlayerCommands) through the command manager, so keys, menus and buttons share one
    behaviour. The edit button switches between the compact bar and the multi-track editor, and
    carries a dot while the session holds more than a single plain sample.

    Message thread only. The session and the loop editor must outlive the panel.
*/
class AuditionPlayerTransport : public AuditionTransportView,
                                private juce::Button::Listener,
                                private EditorSession::Listener,
                                private EditorTrack::Listener,
                                private LoopEditorComponent::EditorListener
{
public:
    /** The solo switch: round for the mouse, with the letter "S". */
    class SoloButton : public TransportButton
    {
    public:
        SoloButton();
        ~SoloButton() override;

        /** A point counts when it lies within half the width of the centre. */
        bool hitTest (int x, int y) override;

        /** The letter's font height for a button of this size. */
        static float getLetterHeight (int width, int height);

    protected:
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloButton)
    };

    /** The "EDIT" button with its dot. Its toggle state is the compact flag. */
    class EditButton : public juce::Button
    {
    public:
        EditButton();
        ~EditButton() override;

        void setDot (bool shouldShowDot);
        bool hasDot() const noexcept { return dot; }

        /** Where the dot goes in a button of this width. */
        static juce::Rectangle<int> getDotBounds (int width);

        /** Black or white, whichever stands out on the colour by perceived brightness. */
        static juce::Colour getHoverOverlayBase (juce::Colour background);

    protected:
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        bool dot = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditButton)
    };

    //==============================================================================
    /** The stop square, as the Stop command's icon. (U+F04C would be the pause bars.) */
    static constexpr int stopGlyph = 0xf04d;

    static constexpr const char* editButtonTooltip = "Open/close the multi-track editor";

    //==============================================================================
    /** What the panel needs of the player. */
    struct Setup
    {
        juce::ApplicationCommandManager* commandManager = nullptr;
        EditorSession* session = nullptr;
        LoopEditorComponent* loopEditor = nullptr;
        bool looping = true;
        bool compact = true;

        /** The player's compact view switch, called with the edit button's new toggle. */
        std::function<void (bool compact)> setCompactView;
    };

    /** The panel for a real player: its command manager, session, loop editor and flags. */
    static Setup makeSetup (AuditionPlayer& player, juce::ApplicationCommandManager& commandManager);

    explicit AuditionPlayerTransport (Setup setup);

    /** Unregisters from the session, the editor and the current track, then the buttons go. */
    ~AuditionPlayerTransport() override;

    //==============================================================================
    // AuditionTransportView

    /** The play button's pending tint exactly in state 1; play toggled on unless stopped, stop
        toggled on exactly when stopped; no click notifications.
    */
    void setPlayState (int state) override;
    void setEditToggle (bool compact) override;
    void setLoopToggle (bool on) override;
    void setSoloToggle (bool on) override;
    juce::Component* getEditButton() override { return editButton.get(); }

    //==============================================================================
    /** Follows another current track of the editor (or none): its changes move the dot. */
    void currentTrackChanged (EditorTrack* newTrack);
    EditorTrack* getWatchedTrack() const noexcept { return currentTrack; }

    TransportButton& getPlayButton() noexcept { return playButton; }
    TransportButton& getStopButton() noexcept { return stopButton; }
    LoopButton& getLoopButton() noexcept { return loopButton; }
    SoloButton& getSoloButton() noexcept { return soloButton; }
    EditButton& getEditButtonComponent() noexcept { return *editButton; }

    //==============================================================================
    /** What the edit button's dot needs to know of one track. */
    struct TrackFacts
    {
        bool used = false;       // EditorSession::isTrackUsed()
        bool hasContent = false; // regions, or audio ready for export
        bool hasEffectsOrPreset = false;
    };

    /** Two or more used tracks: a dot. None: no dot. One: a dot when the first track with content
        has an effect or a loaded track preset.
    */
    static bool shouldShowEditDot (const std::vector<TrackFacts>& tracks);

    /** The facts of the session's tracks, in track order. */
    static std::vector<TrackFacts> collectTrackFacts (EditorSession& session);

    //==============================================================================
    /** The bounds of play, stop, loop and edit for a panel of this size. */
    static std::array<juce::Rectangle<int>, 4> computeButtonBounds (int width, int height);

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;
    void sessionContentChanged (EditorSession&) override;
    void selectedTrackChanged (EditorTrack* newTrack) override { currentTrackChanged (newTrack); }
    void trackChanged (EditorTrack&) override { updateEditDot(); }
    void effectsChanged (EditorTrack&) override { updateEditDot(); }
    void effectChanged (EditorTrack&, EditorTrackEffect*) override { updateEditDot(); }
    void trackContentReplaced (EditorTrack&) override { updateEditDot(); }
    void loopMarkersChanged (EditorTrack&) override { updateEditDot(); }

    void updateEditDot();
    void invokeCommand (juce::CommandID commandID);

    //==============================================================================
    TransportButton stopButton{"stop", stopGlyph};
    TransportButton playButton{"play", TransportButton::playGlyph};
    LoopButton loopButton{"loop"};
    SoloButton soloButton;
    const Setup setup;
    EditorTrack* currentTrack = nullptr;
    std::unique_ptr<EditButton> editButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayerTransport)
};

/** Gives the player its transport panel, its commands (registered with the manager, after the
    player in the command chain) and its layout (layOutAuditionPlayer()). The manager must
    outlive the player.
*/
void installAuditionPlayerControls (AuditionPlayer& player, juce::ApplicationCommandManager& commandManager);

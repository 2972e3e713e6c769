#pragma once

#include "sv_audition_toolbar_widgets.h"

#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>
#include <ui/z_adjustable_box.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The text of a key in menus: its usual spelling, followed after " | " by the sharp spelling
    when that differs, else by the flat spelling when that differs ("C", "C# | Db", "Eb | D#").
    Any value outside 0 to 11 (-1 for no key) gives an empty text.
*/
juce::String keyMenuItemText (int keyIndex);

//==============================================================================
/**
    The pitch toolbar of the audition header: the title "Pitch" in its upper half; a transpose
    box in semitones, the "LOCK" toggle and the KEY and MODE drop-downs in its lower half.

    The transpose box and the lock act on the followed track (the loop editor's selected track):
    the box writes the track's transposition and takes the track off the session key, and the
    lock makes the track follow the session key. KEY and MODE show and set the session's key and
    mode, whoever changes them;
    choosing a key also switches the lock on, so that the track moves to the new key. Without a
    followed track the whole toolbar is disabled and the box shows 0.

    Dragging the box (600 pixels for the whole -12 to +12, so 25 pixels a semitone) writes the
    transposition once, when the drag ends; wheel steps and typed values write at once.
    Ctrl-click jumps an octave (see getOctaveJumpTarget()); Alt-click resets to 0.

    The menus are shown asynchronously; a choice arrives at handleKeyMenuResult() or
    handleModeMenuResult(), and only while the toolbar still exists.

    Message thread only. The session and the followed track must outlive the toolbar, or the
    track must be replaced first (setTrack (nullptr)).
*/
class AuditionKeyToolbar : public juce::Component,
                           private juce::Button::Listener,
                           private ZAdjustableBox::Listener,
                           private EditorTrack::Listener,
                           private EditorSession::Listener,
                           private juce::ValueTree::Listener
{
public:
    /** The toolbar's width in the audition header. */
    static constexpr int preferredWidth = 200;

    /** The width the audition header gives the toolbar. */
    int getPreferredWidth() const noexcept { return preferredWidth; }

    /** The transposition range of the box, in semitones. */
    static constexpr int maximumTranspose = 12;

    /** Called the first time the toolbar shows a key, with the toolbar as the place to point at:
        the owner shows the one-time help about automatic key detection.
    */
    using AutoKeyHelpRequest = std::function<void (juce::Component& anchor)>;

    /** The bus message that names a user-interface event; a chosen key posts "keySelected". */
    using UiEventMessage = SimpleMessageManager::Message<45, juce::String>;

    //==============================================================================
    /**
        @param session        the loop editor session whose key and mode the menus set; may be null
        @param selectedTrack  the loop editor's selected track, or null
        @param messageBus     where a chosen key is announced; may be null
        @param autoKeyHelp    asked once, the first time a key is shown; may be empty
    */
    AuditionKeyToolbar (EditorSession* session, EditorTrack* selectedTrack,
                        SimpleMessageManager* messageBus = nullptr, AutoKeyHelpRequest autoKeyHelp = {});

    /** Stops listening to the session and the followed track. */
    ~AuditionKeyToolbar() override;

    //==============================================================================
    /** The loop editor selected another track (or none): follows it, enables or disables the
        toolbar, and shows its state.
    */
    void setTrack (EditorTrack* newTrack);

    /** The track the box and the lock act on; may be null. */
    EditorTrack* getFollowedTrack() const noexcept { return track; }

    /** Shows the followed track's transposition and lock and the session's key and mode. */
    void update();

    /** The octave jump of Ctrl-click: the box value a goes to a + 12 for -12 to 0, to a - 12
        for 1 to 11, and from 12 to -12. Writes the track's transposition, not its lock.
    */
    void jumpOctave();

    /** Where an octave jump takes a transposition (see jumpOctave()). */
    static int getOctaveJumpTarget (int semitones);

    //==============================================================================
    /** The menu the KEY button shows: items 1 to 12 for the keys C to B (keyMenuItemText()). */
    static juce::PopupMenu makeKeyMenu();

    /** The menu the MODE button shows: 1 "Minor", 2 "Major", 3 "-". */
    static juce::PopupMenu makeModeMenu();

    /** Shows the key menu beside the KEY button; nothing without a session. */
    void showKeyMenu();

    /** Shows the mode menu beside the MODE button; nothing without a session. */
    void showModeMenu();

    /** Acts on a choice of the key menu (0 when dismissed): sets the session key, switches the
        lock on (as a click would, delivered later) and posts "keySelected".
    */
    void handleKeyMenuResult (int result);

    /** Acts on a choice of the mode menu (0 when dismissed): sets the session mode. */
    void handleModeMenuResult (int result);

    //==============================================================================
    /**
        The transpose box: whole semitones from -12 to +12, shown as "0", "+5", "-7".
    */
    class PitchAdjustableBox : public ZAdjustableBox
    {
    public:
        explicit PitchAdjustableBox (AuditionKeyToolbar& owner);

        /** "0", or the signed whole number. */
        juce::String getTextFromValue (double value) override;

        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDrag (const juce::MouseEvent&) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDoubleClick (const juce::MouseEvent&) override;
        /** @internal */
        void mouseEnter (const juce::MouseEvent&) override;
        /** @internal */
        void mouseExit (const juce::MouseEvent&) override;
        /** @internal */
        void paint (juce::Graphics&) override;

    protected:
        /** Every value lands on a whole semitone. */
        double snapValue (double attemptedValue, DragMode dragMode) override;

    private:
        AuditionKeyToolbar& owner;
        bool ignoreGesture = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchAdjustableBox)
    };

    //==============================================================================
    PitchAdjustableBox& getTransposeBox() noexcept { return *transposeBox; }
    AuditionPlayerToolbarButton& getLockButton() noexcept { return lockButton; }
    AuditionPlayerToolbarButtonWithDropDown& getKeyButton() noexcept { return keyButton; }
    AuditionPlayerToolbarButtonWithDropDown& getModeButton() noexcept { return modeButton; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }

    /** Whether a drag (or wheel step) of the transpose box is in progress. */
    bool isDragging() const noexcept { return dragging; }

    /** Whether the one-time help about automatic key detection was asked for. */
    bool wasAutoKeyHelpRequested() const noexcept { return helpRequested; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    AuditionPlayerToolbarButton lockButton{"LOCK"};
    EditorSession* session = nullptr;
    SimpleMessageManager* messageBus = nullptr;
    AutoKeyHelpRequest autoKeyHelp;
    AuditionPlayerToolbarLabel title{"Pitch"};
    std::unique_ptr<PitchAdjustableBox> transposeBox;
    AuditionPlayerToolbarButtonWithDropDown keyButton{"KEY"};
    AuditionPlayerToolbarButtonWithDropDown modeButton{"MODE"};
    bool dragging = false;
    EditorTrack* track = nullptr;
    bool helpRequested = false;

    //==============================================================================
    void followTrack (EditorTrack* newTrack);

    void buttonClicked (juce::Button*) override;

    void adjustableBoxValueChanged (ZAdjustableBox*) override;
    void adjustableBoxDragStarted (ZAdjustableBox*) override;
    void adjustableBoxDragEnded (ZAdjustableBox*) override;

    void trackChanged (EditorTrack&) override;
    void trackContentReplaced (EditorTrack&) override;

    void sessionContentChanged (EditorSession&) override;

    /** The session tells its listeners only once loading settles, and a key change alone need
        not cause any loading: the key and mode are also followed in the session's tree.
    */
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::ValueTree sessionState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionKeyToolbar)
};

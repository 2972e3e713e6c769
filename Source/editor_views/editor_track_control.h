#pragma once

#include "editor_track_selector.h"

#include <editor/editor_action_manager.h>
#include <ui/z_adjustable_box.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace svsdk
{
class TagManager;
}

//==============================================================================
/**
    One row of the track selector: a radio button that selects its track for editing, with the
    track's three-letter instrument label, a waveform overview of its render with the play head,
    and its mute, solo and volume controls (the volume box carries the level meter).

    Backspace deletes an empty track (above the minimum) or clears a full one; the context menu
    resets, clears or deletes the track, starts a new session, reveals the source item or adds it
    to a collection. A drag of more than 4 pixels reorders the rows; with Alt after 100 pixels, or
    once the pointer leaves the application's windows, it drags the track's loop out as a WAV
    file.

    Message thread only. The track, the selector and the action manager (may be null) must
    outlive the row.
*/
class EditorTrackSelector::TrackControl : public juce::Button,
                                          public EditorTrack::Listener,
                                          public EditorSessionActionManager::Listener
{
public:
    /** All rows share this radio group. */
    static constexpr int radioGroup = 11000;

    TrackControl (int trackNumber, EditorTrack* track, EditorTrackSelector* selector,
                  EditorSessionActionManager* actionManager);
    ~TrackControl() override;

    //==============================================================================
    class MuteButton : public juce::Button
    {
    public:
        explicit MuteButton (TrackControl& owner);
        void clicked() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        TrackControl& owner;
    };

    class SoloButton : public juce::Button
    {
    public:
        explicit SoloButton (TrackControl& owner);
        void clicked() override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        TrackControl& owner;
    };

    /** The volume in dB (-60 to +12, default -4) with the level meter behind the thumb. */
    class VolumeSlider : public ZAdjustableBox,
                         public EditorTrack::Listener
    {
    public:
        VolumeSlider (EditorTrack* track, juce::UndoManager* undoManager);
        ~VolumeSlider() override;

        /** The meter's value: a linear amplitude, fed and decayed by the selector. */
        float level = 0.0f;

        bool isShowingValueText() const noexcept { return showValueText; }

        using ZAdjustableBox::valueChanged;
        void valueChanged() override;
        void trackChanged (EditorTrack&) override { repaint(); }
        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        /** A drag is one undo step: it begins its own transaction. */
        void startedDragging() override;

        /** The text shown while hovered: the value as the stream writes doubles, then " dB". */
        static juce::String formatValue (double decibels);

    private:
        EditorTrack* track;
        juce::UndoManager* undoManager;
        bool showValueText = false;
    };

    //==============================================================================
    /** The label a track of that number shows for an item with those tags. */
    static juce::String makeLabel (const std::vector<juce::Uuid>& itemTags, const svsdk::TagManager* tags,
                                   int trackNumber);

    /** The label rule on a name: the fixed abbreviations, else the name upper-cased without
        vowels, at most three characters.
    */
    static juce::String abbreviateName (const juce::String& name);

    /** The bounds of the label, the waveform and the three controls for a row of that size. */
    struct Layout
    {
        juce::Rectangle<int> labelArea, waveformArea, muteButton, soloButton, volumeSlider;
    };

    static Layout computeLayout (int width, int height);

    //==============================================================================
    void refreshItemState();
    void refreshLabel();
    void refreshButtons();
    void clearTrack();
    void deleteTrack();

    /** Muted without a solo, or not soloed while another track is. */
    bool isInaudible() const;
    bool isEmptyTrack() const;

    /** The context menu as it would open now (its entries' enables follow the track). */
    juce::PopupMenu createContextMenu();
    /** Runs a context-menu result (1 to 5). */
    void handleMenuResult (int result);

    /** What a drag-export would do now: posts the records and starts the drag; false (after
        logging the error) when the track has no file to drag.
    */
    bool startExportDrag();

    EditorTrack* getTrack() const noexcept { return track; }
    int getTrackNumber() const noexcept { return trackNumber; }
    const juce::String& getLabel() const noexcept { return label; }
    bool isItemLocal() const noexcept { return itemIsLocal; }
    juce::Uuid getItemUuid() const noexcept { return itemUuid; }
    bool isWaveformImageValid() const noexcept { return waveformImageValid; }
    void invalidateWaveformImage() noexcept { waveformImageValid = false; }
    bool isReorderDragStarted() const noexcept { return reorderDragStarted; }
    bool isExportDragStarted() const noexcept { return exportDragStarted; }
    juce::Rectangle<int> getWaveformArea() const noexcept { return waveformArea; }

    MuteButton& getMuteButton() noexcept { return muteButton; }
    SoloButton& getSoloButton() noexcept { return soloButton; }
    VolumeSlider& getVolumeSlider() noexcept { return volumeSlider; }

    /** The render the overview shows; set by the selector. */
    EditorAudio::Ptr fullRender;

    /** The play head's pixel in the waveform area; -1 for none. Set by the selector. */
    int playCursorX = -1;

    //==============================================================================
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    juce::String getTooltip() override;
    void trackChanged (EditorTrack&) override;
    void sessionActionStateChanged (int) override;

private:
    void showContextMenu();

    juce::Image waveformImage;
    bool waveformImageValid = false;
    juce::Rectangle<int> localBounds;
    juce::Uuid itemUuid;
    juce::Rectangle<int> waveformArea;
    EditorTrackSelector* selector;
    EditorTrack* track;
    bool itemIsLocal = false;
    MuteButton muteButton;
    SoloButton soloButton;
    VolumeSlider volumeSlider;
    int trackNumber;
    bool reorderDragStarted = false, exportDragStarted = false;
    EditorSessionActionManager* actionManager;
    juce::Rectangle<int> labelArea;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackControl)
};

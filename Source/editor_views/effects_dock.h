#pragma once

#include "editor_preset_menu.h"
#include "effect_editor_container.h"

#include <editor/editor_track.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorTrackEffect;

//==============================================================================
/**
    The strip that shows one loop editor track's effects side by side, each in its frame, with
    a "+" column after the last one (a centred "Add Effect" button while there are none) and a
    hide button at the right end.

    The user adds an effect from the effect presets, deletes one from its frame, selects one
    (the loop editor then shows its automation lane) and moves or copies one by dragging its
    frame onto a dock: within the same dock it moves, with Alt held it is copied, and dropped on
    another track's dock it moves or copies between tracks. Each of these is one undo step.

    The dock is bound to one track: the loop editor makes a new dock when another track is
    selected. A dock shown in the window's dock area is shared and may outlive its track (the
    session goes with the audition player, the dock area lets go later): when the track is
    deleted the dock lets go of it and of its frames, and from then on shows an empty strip
    that adds, selects and accepts nothing. Message thread only; the loop editor (or the link
    that stands for it) must outlive the dock.
*/
class EffectsDock : public juce::Component,
                    public juce::Button::Listener,
                    public EditorTrack::Listener,
                    public EffectEditorContainer::EffectEditorContainerListener,
                    public juce::DragAndDropTarget
{
public:
    /** Bus message 34: shows a component as the effects dock. */
    using ShowDockMessage = SimpleMessageManager::Message<34, std::shared_ptr<juce::Component>>;
    /** Bus message 36: hides the effects dock area. */
    using HideDockMessage = SimpleMessageManager::MessageNoContent<36>;

    /** The viewport's height: the 195-pixel content and the 15-pixel scroll bar. */
    static constexpr int contentHeight = 195;
    static constexpr int scrollBarThickness = 15;
    /** The gap after every frame and the width of the "+" column and of the hide button. */
    static constexpr int slotGap = 5;
    static constexpr int addColumnWidth = 30;
    static constexpr int hideButtonWidth = 30;

    //==============================================================================
    /** What the dock asks of the loop editor that made it. */
    class LoopEditor
    {
    public:
        virtual ~LoopEditor() = default;

        /** Shows the automation lane of an effect entry, or clears and hides it for null. */
        virtual void showEffectLane (EditorTrackEffect* entry) = 0;

        /** Shows the region editor of a track, or clears it for null. */
        virtual void showRegionEditor (EditorTrack* track) = 0;
    };

    EffectsDock (const AppServices& services, LoopEditor& loopEditor, EditorTrack& track);
    ~EffectsDock() override;

    //==============================================================================
    /** The "+" column after the last frame. */
    class AddEffectButton : public juce::Button
    {
    public:
        AddEffectButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The centred "Add Effect" button of an empty dock. */
    class AlsoAddEffectButton : public juce::Button
    {
    public:
        AlsoAddEffectButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The button that hides the dock area. */
    class HideDockButton : public juce::Button
    {
    public:
        HideDockButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    //==============================================================================
    /** Makes the entry the selected one (null, or an entry of another track: none) and shows its
        lane in the loop editor.
    */
    void selectEffectEntry (EditorTrackEffect* entry);

    /** The selected frame's index; −1 for none. */
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /**
        Adds the effect a preset file describes to the track as one undo step ("add effect") and
        selects it; a file that yields no effect adds nothing.
    */
    void addEffectFromPreset (const juce::File& presetFile);

    /** The frame index a drop at x (dock pixels) inserts before; −1 after the last frame. */
    int getInsertionIndex (int x) const;

    /**
        Puts a copy of the dragged effect at the insertion index (−1: at the end) of this dock's
        track and, unless copying, removes the dragged effect from its own track, all as one
        undo step; then selects the copy.
        @returns false when the source has no effect or no track, or this dock's track is gone
                 (nothing changes)
    */
    bool dropEffect (const DraggableEffect& source, int insertionIndex, bool copy);

    /** Where a drop would insert and whether a dragged effect is over the dock. */
    int getDropIndex() const noexcept { return dropIndex; }
    bool isDragOver() const noexcept { return dragOver; }

    //==============================================================================
    /** The dock's track; null once that track was deleted. */
    EditorTrack* getTrack() const noexcept { return track; }
    int getNumSlots() const noexcept { return slots.size(); }
    EffectEditorContainer* getSlot (int index) const noexcept { return slots[index]; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }
    AddEffectButton& getAddButton() noexcept { return addButton; }
    AlsoAddEffectButton& getAlsoAddButton() noexcept { return alsoAddButton; }
    HideDockButton& getHideButton() noexcept { return hideButton; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void paintOverChildren (juce::Graphics&) override;
    /** @internal */
    void buttonClicked (juce::Button*) override;
    /** @internal */
    void effectsChanged (EditorTrack&) override;
    /** @internal */
    void trackBeingDeleted (EditorTrack&) override;
    /** @internal */
    void effectClicked (EditorEffect* effect) override;
    /** @internal */
    void removeEffectRequested (EditorEffect* effect) override;
    /** @internal */
    bool isInterestedInDragSource (const SourceDetails&) override;
    /** @internal */
    void itemDragEnter (const SourceDetails&) override {}
    /** @internal */
    void itemDragMove (const SourceDetails&) override;
    /** @internal */
    void itemDragExit (const SourceDetails&) override;
    /** @internal */
    void itemDropped (const SourceDetails&) override;
    /** @internal */
    bool shouldDrawDragImageWhenOver() override { return true; }

private:
    void rebuildSlots();
    void updateSelectionMarks();
    void showPresetMenu();

    int selectedIndex = 0;
    int dropIndex = 0;
    bool dragOver = false;
    bool removingEffect = false;
    AppServices services;
    AddEffectButton addButton;
    AlsoAddEffectButton alsoAddButton;
    HideDockButton hideButton;
    juce::Viewport viewport;
    juce::Component content;
    LoopEditor& loopEditor;
    EditorTrack* track; // null once the track was deleted: see trackBeingDeleted()
    juce::OwnedArray<EffectEditorContainer> slots;
    EditorPresetMenu::Handle presetMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsDock)
};

//==============================================================================
/**
    What the dock area shows while there is no effects dock: a hint, and a click hides the area
    (bus message 36). Message thread only.
*/
class DummyEffectsDock : public juce::Component
{
public:
    /** The hint text. */
    static constexpr const char* hintText = "Add or select an effect, or click in the effects dock to hide.";

    explicit DummyEffectsDock (const AppServices& services);
    ~DummyEffectsDock() override;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;

private:
    AppServices services;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DummyEffectsDock)
};

#pragma once

#include "editor_effect_component.h"
#include "editor_preset_bar.h"
#include "effect_mute_button.h"

#include <editor/editor_effect.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorTrack;

//==============================================================================
/** What a drop target learns from a dragged effect frame: the effect and its track. */
class DraggableEffect
{
public:
    virtual ~DraggableEffect() = default;

    /** The dragged effect; null once it was deleted. */
    virtual EditorEffect* getEffect() const = 0;

    /** The track that holds the effect. */
    virtual EditorTrack* getTrack() const = 0;
};

//==============================================================================
/**
    The frame of one effect in the effects dock: a title strip (mute button, preset buttons,
    title, close button) over the effect's editor, drawn at 80 % of its size.

    A press selects the effect (effectClicked), a drag of more than 10 pixels starts a drag of
    the description "effect" in the window's juce::DragAndDropContainer, and the close button,
    Delete or Backspace ask for the effect to be removed (removeEffectRequested).

    When the effect is deleted first, the frame drops the editor and the mute button and paints
    an empty frame until its owner removes it. Message thread only.
*/
class EffectEditorContainer : public juce::Component,
                              public juce::Button::Listener,
                              public EditorEffect::Listener,
                              public DraggableEffect
{
public:
    /** The scale at which the effect's editor is drawn. */
    static constexpr float editorScale = 0.8f;

    /** How far the mouse must move from the press before the frame is dragged. */
    static constexpr int dragThreshold = 10;

    EffectEditorContainer (EditorTrack& track, EditorEffect& effect);
    ~EffectEditorContainer() override;

    //==============================================================================
    /** Hears of the user's requests on a frame. */
    class EffectEditorContainerListener
    {
    public:
        virtual ~EffectEditorContainerListener() = default;

        /** The frame was pressed. */
        virtual void effectClicked (EditorEffect* effect) = 0;

        /** The user asked to remove the effect. */
        virtual void removeEffectRequested (EditorEffect* effect) = 0;
    };

    /** Null and listeners already present are ignored. */
    void addContainerListener (EffectEditorContainerListener* listener);
    void removeContainerListener (EffectEditorContainerListener* listener);

    //==============================================================================
    /** The close button: a thin cross. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    //==============================================================================
    /** Where the parts go in a frame of that size; the editor area is in frame pixels. */
    struct Layout
    {
        juce::Rectangle<int> close, mute, presetBar, editorArea;
    };
    static Layout computeLayout (int width, int height);

    /** Where the title goes in a frame of that width whose preset bar ends at presetBarRight,
        and how it is justified there.
    */
    static juce::Rectangle<int> getTitleArea (int width, int presetBarRight, juce::Justification& justification);

    /** The editor's bounds in its own (unscaled) coordinates for a frame of that size. */
    static juce::Rectangle<int> getEditorBounds (int width, int height);

    /** The width a frame wants for an editor of that preferred width: 80 % of it, rounded, + 4. */
    static int getPreferredWidthForEditor (int editorWidth);

    /** The frame's width in the dock; 1 without an effect. */
    int getPreferredWidth() const;

    /** The title shown: the preset name, or the effect's name for a "_default" preset. */
    juce::String getTitle() const;

    //==============================================================================
    EditorEffect* getEffect() const override { return effect; }
    EditorTrack* getTrack() const override { return &track; }

    bool isSelected() const noexcept { return selected; }
    /** Repaints when the flag changes. */
    void setSelected (bool shouldBeSelected);

    EditorEffectComponent* getEditor() const noexcept { return editor.get(); }
    EditorEffectMenuBarPresetButtons* getPresetBar() const noexcept { return presetBar.get(); }
    EffectMuteButton* getMuteButton() const noexcept { return muteButton.get(); }
    CloseButton& getCloseButton() noexcept { return closeButton; }

    //==============================================================================
    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    bool keyPressed (const juce::KeyPress&) override;
    /** @internal */
    void buttonClicked (juce::Button*) override;
    /** @internal */
    void effectDeleted (EditorEffect*) override;
    /** @internal */
    void presetSaved (EditorEffect*) override;
    /** @internal */
    void effectParametersChanged (EditorEffect*) override {}

private:
    /** Calls every listener, from the last added to the first. A listener may remove itself or
        others, or have this frame deleted (removing the effect rebuilds the dock): the walk
        stops as soon as the frame is gone and never touches it afterwards.
    */
    template <typename Callback>
    void callContainerListeners (Callback&& callback)
    {
        juce::Array<EffectEditorContainerListener*> toCall;

        {
            const juce::ScopedLock sl (listenerLock);
            toCall = listeners;
        }

        juce::Component::SafePointer<EffectEditorContainer> alive (this);

        for (int i = toCall.size(); --i >= 0;)
        {
            if (alive == nullptr)
                return;

            auto* listener = toCall.getUnchecked (i);
            bool stillListening = false;

            {
                const juce::ScopedLock sl (listenerLock);
                stillListening = listeners.contains (listener);
            }

            if (stillListening)
                callback (*listener);
        }
    }

    EditorTrack& track;
    EditorEffect* effect = nullptr;
    bool selected = false;
    juce::CriticalSection listenerLock;
    juce::Array<EffectEditorContainerListener*> listeners;
    std::unique_ptr<EditorEffectComponent> editor;
    std::unique_ptr<EditorEffectMenuBarPresetButtons> presetBar;
    CloseButton closeButton;
    std::unique_ptr<EffectMuteButton> muteButton;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectEditorContainer)
};

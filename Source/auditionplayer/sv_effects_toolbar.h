#pragma once

#include "sv_audition_toolbar_widgets.h"
#include <editor_views/sv_loop_editor_component.h>

#include <editor/editor_track.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The "Fx" toolbar of the audition strip: the EDIT button that opens and closes the effects
    dock of the loop editor's selected track, with a dot while that track has effects.

    The button follows the dock however it is shown or closed: bus message 34 (a dock was shown)
    lights it and message 36 (a dock closed) darkens it, without opening or closing anything.
    Switching EDIT off posts message 36 and takes the dock away; switching it on asks the editor
    for the dock, and when the editor cannot show one the button goes off again.

    Message thread only. The loop editor, its tracks and the bus must outlive the toolbar.
*/
class AuditionFxToolbar : public juce::Component,
                          private EditorTrack::Listener,
                          private LoopEditorComponent::EditorListener
{
public:
    /** The toolbar's width in the audition strip. */
    static constexpr int preferredWidth = 60;

    /** Bus message 34: an effects dock was shown (it carries the dock). */
    using DockShownMessage = SimpleMessageManager::Message<34, std::shared_ptr<juce::Component>>;
    /** Bus message 36: an effects dock closed, or is to close. */
    using DockClosedMessage = SimpleMessageManager::MessageNoContent<36>;

    /**
        @param loopEditor  the editor whose dock the button opens; null leaves the button unable
                           to stay on
        @param bus         where the dock's messages come and go; may be null
    */
    AuditionFxToolbar (LoopEditorComponent* loopEditor, SimpleMessageManager* bus);
    ~AuditionFxToolbar() override;

    /** Whether the followed track has effects, as the dot shows it. */
    bool hasEffectsDot() const noexcept { return hasEffects; }

    /** Reads the followed track's effects again and repaints when the dot changes. */
    void updateEffectsDot();

    /** Where the dot is drawn while the track has effects. */
    juce::Rectangle<float> getDotArea() const;

    EditorTrack* getFollowedTrack() const noexcept { return track; }
    AuditionPlayerToolbarButton& getEditButton() noexcept { return editButton; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void paintOverChildren (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    bool hasEffects = false;
    SimpleMessageManager* bus;
    LoopEditorComponent* editor;
    AuditionPlayerToolbarLabel title{"Fx", juce::Justification::centred};
    AuditionPlayerToolbarButton editButton{"EDIT"};
    EditorTrack* track = nullptr;
    std::unique_ptr<SimpleHandlerNoContent<DockClosedMessage>> dockClosedHandler;
    std::unique_ptr<SimpleHandler<DockShownMessage>> dockShownHandler;

    void editClicked();
    void followTrack (EditorTrack* newTrack);

    void selectedTrackChanged (EditorTrack* newTrack) override;
    void effectsChanged (EditorTrack&) override { updateEffectsDot(); }
    void trackContentReplaced (EditorTrack&) override { updateEffectsDot(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionFxToolbar)
};

#pragma once

#include <editor/editor_session.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

//==============================================================================
/**
    The loop editor's body in its simplest form: it names the session's current track, shows the
    name of the item that track plays and keeps the start cursor from which playback starts.

    Message thread only. The session must outlive the component.
*/
class LoopEditorComponent : public juce::Component,
                            public juce::ApplicationCommandTarget,
                            private EditorSession::Listener
{
public:
    explicit LoopEditorComponent (EditorSession& session);
    ~LoopEditorComponent() override;

    /** The session index of the current track (0 at start). */
    int getCurrentTrackIndex() const noexcept { return currentTrackIndex; }

    /** The current track; null for an index the session does not have. */
    EditorTrack* getCurrentTrack() const;

    /** Makes another track current; an index the session does not have is refused. */
    void setCurrentTrackIndex (int index);

    /** The start cursor, in seconds; nothing while it is hidden. */
    std::optional<double> getStartCursor() const noexcept { return startCursor; }
    void setStartCursor (std::optional<double> seconds);

    /** The compact view is shown (true) or the multi-track editor. */
    void setCompact (bool compact);
    bool isCompact() const noexcept { return compact; }

    /** @internal */
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    /** @internal */
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    /** @internal */
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    /** @internal */
    bool perform (const InvocationInfo&) override { return false; }
    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    void sessionContentChanged (EditorSession&) override { repaint(); }

    EditorSession& session;
    int currentTrackIndex = 0;
    std::optional<double> startCursor;
    bool compact = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorComponent)
};

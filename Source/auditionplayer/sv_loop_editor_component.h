#pragma once

#include <editor/editor_session.h>
#include <ui/editor_file_name_strip.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

//==============================================================================
/**
    The loop editor's body in its simplest form: it follows the session's current track, shows
    the name of the item that track plays with its preview quality (the file-name strip along
    the bottom edge) and keeps the start cursor from which playback starts.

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

    /** The strip that names the current item and its quality. */
    EditorFileNameAndQualityComponent& getFileNameStrip() noexcept { return fileNameStrip; }

    /** Gives the file-name strip the current track's item name (from its item record) and the
        highest source kind of its regions; an empty name and full quality without an item.
    */
    void updateFileNameStrip();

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
    /** @internal */
    void resized() override;

private:
    void sessionContentChanged (EditorSession&) override;
    void sessionCleared (EditorSession&) override;

    EditorSession& session;
    int currentTrackIndex = 0;
    std::optional<double> startCursor;
    bool compact = true;
    EditorFileNameAndQualityComponent fileNameStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopEditorComponent)
};

#pragma once

#include <editor_views/sv_loop_editor_component.h>

#include "sv_volume_knob.h"
#include <audition/lightweight_file_player.h>
#include <audition/sv_audition_player_tempo.h>
#include <audition/sv_incoming_plugin_connection_server.h>
#include <audition/sv_item_reference.h>
#include <audition/sv_remote_player_interfaces.h>
#include <browser/sv_selection_manager.h>
#include <browser/sv_system_context.h>
#include <editor/editor_render_thread.h>
#include <editor/editor_session.h>
#include <editor_views/editor_track_selector.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioDevicePowerSavingSupervisor;
class AuditionMasterActions;
class EditorSessionActionManager;
class RemotePreviewPlayer;
class RemotePreviewPlayerManager;
class SimpleFileLogger;
class ViewStack;

//==============================================================================
/**
    The transport panel as the audition player drives it. The panel itself (its buttons and their
    commands) is built elsewhere and handed to AuditionPlayer::setTransport().
*/
class AuditionTransportView : public juce::Component
{
public:
    /** 0 stopped, 1 paused, 2 playing. */
    virtual void setPlayState (int state) = 0;

    /** The edit button's toggle: true while the compact view shows. */
    virtual void setEditToggle (bool compact) { juce::ignoreUnused (compact); }

    /** The loop and solo buttons' toggles, set without click notifications. */
    virtual void setLoopToggle (bool on) { juce::ignoreUnused (on); }
    virtual void setSoloToggle (bool on) { juce::ignoreUnused (on); }

    /** The edit button, which the one-time help about the multi-track editor points at. */
    virtual juce::Component* getEditButton() { return nullptr; }
};

/** The toolbar strip as the audition player drives it; handed to AuditionPlayer::setToolbar(). */
class AuditionToolbarView : public juce::Component
{
public:
    /** The compact view was switched on (true) or off. */
    virtual void setCompact (bool compact) { juce::ignoreUnused (compact); }

    /** Shows the audition tempo and the current track's multiplier, without notifications. */
    virtual void refreshTempo (double bpm, double multiplier) { juce::ignoreUnused (bpm, multiplier); }
};

//==============================================================================
/**
    The panel of the sample browser that plays what the user selects.

    A selected item becomes the source of the current track of the loop editor session; the
    session's render thread renders it and plays it on the application's audio device, or through
    a connected DAW plug-in while the user has chosen one. A URL or a temporary file plays instead
    in one lightweight player, without the editor, until the next sample or Stop.

    The player owns everything the audition needs: the UI state tree "controls" (with "volume"
    and "userTempo"), the audition tempo, the session, the render thread with its local and remote
    players, the announcement server that starting plug-ins connect to, the volume knob and the
    audition log ("audition_player.log", only when the option debug_logging is on when the player
    is built). The pre-download slots take the option number_of_predownloads, 0 to 16.

    Message thread only. The render thread reaches the player only through its listener calls
    and the player's asynchronous update.
*/
class AuditionPlayer : public juce::Component,
                       public juce::ApplicationCommandTarget,
                       public EditorSession::AudioPlayerLink,
                       public EditorAuditionPlayer,
                       private SelectionManager::SelectionListener,
                       private LightweightPlayer::Listener,
                       private EditorRenderThread::RenderThreadListener,
                       private AuditionPlayerTempo::Listener,
                       private juce::Timer,
                       private juce::AsyncUpdater,
                       private juce::Slider::Listener
{
public:
    /** Told when the player's size or form changes, so that the browser lays it out again. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void auditionPlayerChanged() = 0;
    };

    /**
        Builds the player and everything it owns, and follows the selection manager of the stack.
        Without an audio device manager in the services the player makes one of its own, which
        opens no device. The services and the stack must outlive the player.

        The toolbar is the strip of audition toolbars. With a command manager in the services the
        player also gets its transport panel, its commands (registered with that manager) and
        its layout; without one it has no transport and keeps the default layout.
    */
    AuditionPlayer (const SystemContext& services, ViewStack& viewStack);

    /** Takes everything down in the reverse order of construction. */
    ~AuditionPlayer() override;

    //==============================================================================
    /** Plays an item: writes "AuditionPlayer::triggerPlayback" to the audition log and offers the
        item to the editor; with the pause flag the item is loaded but does not sound. Then, with
        a transport, the one-time hint about the multi-track editor points at its edit button.
    */
    void triggerPlayback (CloudItemSelectionProvider* provider, ItemReference item,
                          std::vector<ItemReference> neighbours, bool pause) override;

    /** Offers no item: the current item stays loaded and goes on playing. */
    void clear();

    /** Plays a URL in a streaming lightweight player. */
    void playUrl (const juce::URL& url);

    /** Plays a temporary audio file in a file player, which deletes the file when it is done. */
    void playTemporaryFile (const juce::File& file);

    /** The lightweight player, or null. */
    LightweightPlayer* getLightweightPlayer() const noexcept { return lightweightPlayer; }

    /** The lightweight player's display, shown in place of the editor body; null without one. */
    juce::Component* getLightweightPlayerView() const noexcept { return lightweightPlayerView.get(); }

    /** Stops and removes the lightweight player, when one exists (the Stop command). It is
        deleted once its background work has ended, at the latest with the player.
    */
    void removeLightweightPlayer();

    //==============================================================================
    /** The item the current track holds; a reference of no item without one. */
    ItemReference getCurrentItem() const;

    /** How many items became the current track's source so far. */
    int getNumItemsLoaded() const noexcept { return numItemsLoaded; }

    /** The track of the session the editor shows; null without a session. */
    EditorTrack* getCurrentTrack() const;

    /** Whether the session counts as a multi-track one: a track edited since it was cleared, or
        more than one track with a source item.
    */
    bool isMultiTrackSession() const;

    bool isLooping() const;
    bool anyTrackSoloed() const;
    bool anyTrackKeyLocked() const;
    bool isUsingRemotePlayer() override;
    RemotePreviewPlayer* getRemotePlayer() const;

    /** The volume (linear gain), as the knob set it last. */
    float getVolume() const noexcept { return volume; }

    /** Sets the volume as a knob change does: all three players take it. */
    void setVolume (float newVolume);

    /** Plays from a time in seconds (clears the pause); the loop editor asks for it too. */
    void jumpToTime (double seconds) override;

    /** Pauses the render thread: a load then does not sound until the next jump. */
    void pause();

    /** The editor showed another track. With a solo active (true) the shown track becomes the
        only soloed one; false empties the solo list. The transport's solo button and the
        "Solo" command's tick follow.
    */
    void setEditorToggle (bool soloActive) override;

    /** The editor's shown track plays this item: a preview of a URL or a temporary file that
        plays instead makes way for it. A reference of no item, a folder or a session file
        changes nothing.
    */
    void playItemReference (const ItemReference& item) override;

    //==============================================================================
    /** Compact audition bar (true) or the multi-track editor (false); also the session's choice. */
    void setEditorOpen (bool compact) override;
    bool isCompactView() const noexcept { return compactView; }

    /** The browser's word for the compact view: a minimised player is the compact audition bar,
        which the browser lays out at its collapsed height; not minimised, the editor is open and
        the player takes its share of the window. The browser's workspace keeps it.
    */
    void setMinimised (bool shouldBeMinimised) { setEditorOpen (shouldBeMinimised); }
    bool isMinimised() const noexcept { return compactView; }

    //==============================================================================
    juce::ValueTree getUiState() const { return uiState; }
    /** The services the player was built with. */
    const SystemContext& getServices() const noexcept { return services; }
    AuditionPlayerTempo& getTempo() noexcept { return *tempo; }
    EditorSession* getEditorSession() const noexcept { return editorSession.get(); }
    EditorRenderThread& getRenderThread() noexcept { return *renderThread; }
    LoopEditorComponent& getLoopEditor() noexcept { return *loopEditor; }
    /** The strip of track rows below the editor body; shown in the multi-track view only. */
    EditorTrackSelector& getTrackSelector() noexcept { return *trackSelector; }
    VolumeKnob& getVolumeKnob() noexcept { return *volumeKnob; }
    /** The choice of player and the pause, as the browser's services record passes them on. */
    EditorRenderThreadInterface& getRenderThreadControl() noexcept;

    IncomingPluginConnectionServer* getPluginConnectionServer() noexcept { return pluginServer.get(); }
    SimpleFileLogger* getLog() const noexcept { return log.get(); }

    /** Whether this player has offered the hint about the multi-track editor; it does so once,
        the first time an item is played while its edit button is on screen.
    */
    bool wasMultitrackHelpOffered() const noexcept { return multitrackHelpOffered; }

    /** How many times the selection model has triggered playback so far. */
    int getNumPlaybackTriggers() const noexcept { return numPlaybackTriggers; }

    /** The session's export and item actions. */
    EditorSessionActionManager* getActionManager() const noexcept { return actionManager.get(); }

    /** The buy, drag-out and export controls at the right of the top bar; null without a
        message bus.
    */
    AuditionMasterActions* getMasterActions() const noexcept { return masterActions.get(); }

    /** Opens and closes the audio device as playback needs it: enabled when the player is made,
        unless the option "do_not_close_audio_device" is then set.
    */
    AudioDevicePowerSavingSupervisor* getPowerSavingSupervisor() const noexcept { return supervisor.get(); }

    /** What the status bar's connect button reaches: the bus, the remote player, the plug-in
        watcher and the choice of player. Null without a message bus.
    */
    std::unique_ptr<RemotePlayerServices> getRemotePlayerServices();

    /** The pre-download slots, in slot order. */
    const std::vector<ItemReference>& getNeighbourSlots() const noexcept { return neighbourSlots; }

    /** The step of the "Rendering" indicator; 0 while it is hidden. */
    int getRenderingStep() const noexcept { return renderingStep; }

    //==============================================================================
    /** Whether the session holds edits that were never saved; asked before the program quits. */
    bool hasUnsavedSession() const;

    /**
        Asks whether to save an unsaved session, then calls the continuation with true when the
        program may go on quitting (saved, or the user chose not to save) and false when the user
        cancelled. Without unsaved edits the continuation is called at once with true.
    */
    void askToSaveSessionBeforeQuit (std::function<void (bool mayQuit)> continuation);

    //==============================================================================
    /** Takes the transport panel: it shows the play state and the edit, loop and solo toggles. */
    void setTransport (std::unique_ptr<AuditionTransportView> newTransport);
    AuditionTransportView* getTransport() const noexcept { return transport.get(); }

    /** Takes the toolbar strip. */
    void setToolbar (std::unique_ptr<AuditionToolbarView> newToolbar);
    AuditionToolbarView* getToolbar() const noexcept { return toolbar.get(); }

    /** Takes the target that handles the player's commands; it comes after the player in the
        command chain, followed by the loop editor (set here when the target is a command
        registry).
    */
    void setCommandTarget (std::unique_ptr<juce::ApplicationCommandTarget> target);

    /** Replaces the layout of resized(); the default places the transport, the knob, the toolbar
        and the editor body in one row.
    */
    void setLayout (std::function<void (AuditionPlayer&)> layout);

    void addListener (Listener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    //==============================================================================
    /** @internal */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    /** @internal */
    void getAllCommands (juce::Array<juce::CommandID>&) override {}
    /** @internal */
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
    /** @internal */
    bool perform (const InvocationInfo&) override { return false; }
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal the "Rendering" badge over the editor body while the step is above 0. */
    void paintOverChildren (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

    /** @internal the first-audible-sample jump, run after a render. */
    void handleAsyncUpdate() override;

private:
    class RenderThreadControl;
    class PlayPositionRelay;

    // SelectionManager::SelectionListener
    void selectionChanged (CloudItemSelectionProvider* provider) override;
    void selectionCleared() override;

    // EditorSession::AudioPlayerLink
    bool isPlayerVisible() override { return isVisible(); }
    void enableAudition() override;
    void setUserTempo (double bpm) override;
    void releasePreviewPlayer() override { removeLightweightPlayer(); }
    void stopPlayback() override;

    // LightweightPlayer::Listener
    void lightweightPlayerChanged (LightweightPlayer& player, bool isPlaying) override;

    // EditorRenderThread::RenderThreadListener
    void playerChanged() override;
    void playStateChanged (int state) override;
    void renderCompleted() override;
    void provisionalMixStarted() override;
    void renderContinuesProvisionalMix() override;
    void placeProvisionalStart();

    // AuditionPlayerTempo::Listener
    void tempoChanged() override;

    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** Shows the multi-track hint at the edit button, once in this player's life. */
    void offerMultitrackHelp();
    void playCloudItem (const ItemReference& item, std::vector<ItemReference> neighbours);
    void newCloudItemSelectedInternal (const ItemReference& item, const std::vector<ItemReference>& neighbours);
    void preDownloadNeighbours (const std::vector<ItemReference>& neighbours);
    void requestPreview (const ItemReference& item);
    void installLightweightPlayer (std::unique_ptr<LightweightPlayer> player);
    void deleteFinishedPlayers();
    void writeToLog (const juce::String& text) const;
    void callListeners();
    void defaultLayout();

    //==============================================================================
    float volume = 1.0f;
    const SystemContext services;
    ViewStack& viewStack;
    juce::ValueTree uiState;
    std::unique_ptr<SimpleFileLogger> log;
    std::unique_ptr<AuditionPlayerTempo> tempo;
    std::vector<ItemReference> neighbourSlots;
    std::unique_ptr<juce::AudioDeviceManager> ownDeviceManager;
    juce::AudioDeviceManager* deviceManager = nullptr;
    std::unique_ptr<AudioDevicePowerSavingSupervisor> supervisor;
    std::unique_ptr<IncomingPluginConnectionServer> pluginServer;
    std::unique_ptr<EditorSession> editorSession;
    std::unique_ptr<LoopEditorComponent> loopEditor;
    std::unique_ptr<EditorSessionActionManager> actionManager;
    std::unique_ptr<PlayPositionRelay> playPositionRelay;
    std::unique_ptr<EditorRenderThread> renderThread;
    std::unique_ptr<EditorTrackSelector> trackSelector;
    std::unique_ptr<RenderThreadControl> renderThreadControl;
    std::unique_ptr<RemotePreviewPlayerManager> ownPluginManager;
    std::unique_ptr<AuditionToolbarView> toolbar;
    std::unique_ptr<AuditionTransportView> transport;
    std::unique_ptr<juce::ApplicationCommandTarget> commandTarget;
    LightweightPlayer* lightweightPlayer = nullptr; // owned; see retiringPlayers
    // Removed players whose threads are still ending. The player deletes them itself rather
    // than letting them delete themselves: they use its power-saving supervisor to the end.
    std::vector<std::unique_ptr<LightweightPlayer>> retiringPlayers;
    std::unique_ptr<juce::Component> lightweightPlayerView;
    std::unique_ptr<AuditionMasterActions> masterActions;
    std::unique_ptr<VolumeKnob> volumeKnob;
    bool multitrackHelpOffered = false;
    int numPlaybackTriggers = 0;
    std::function<void (AuditionPlayer&)> layoutFunction;
    int renderingStep = 0;
    int numItemsLoaded = 0;

    // The front of a mix still being made started from its first audible frame; the mix made
    // from it then carries on without a second jump (message thread).
    bool provisionalStartPending = false; // not placed yet: no frame made so far is audible
    bool provisionalStartPlaced = false;
    bool mixContinuesProvisional = false;
    bool compactView = true;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionPlayer)
};

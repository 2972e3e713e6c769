/*
 * Loads the selected item into an editor session whose mix a render thread plays, or plays an
 * address or a file through a lightweight player laid over the editor. A selection goes through
 * triggerPlayback() and playCloudItem() to newCloudItemSelectedInternal(), which sets the track's
 * source; the render thread then reports back, and playback is moved to the first audible sound. A
 * timer drives what has to be polled: the early start, the peak display, the deletion of retired
 * players and the rendering badge. The parts hold plain pointers to each other, so the order of
 * construction and destruction matters.
 */
#include "sv_audition_player.h"

#include "sv_audition_commands.h"
#include "sv_audition_layout.h"
#include "sv_audition_player_rules.h"
#include "sv_audition_transport.h"
#include "sv_audition_toolbar_frame.h"
#include "sv_master_action_panel.h"

#include "lightweight_player_view.h"
#include <api/sv_api.h>
#include <audition/remote_preview_player_manager.h>
#include <audition/streaming_player.h>
#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <audition/z_local_audition_player.h>
#include <audition/z_remote_preview_player.h>
#include <browser/sv_add_to_collection_menu.h>
#include <browser/sv_view_stack.h>
#include <database/cloud_item.h>
#include <editor/editor_action_manager.h>
#include <editor/growing_audio.h>
#include <editor_views/sv_loop_editor_commands.h>
#include <foundation/sv_message_manager.h>
#include <foundation/z_simple_file_logger.h>
#include <help/sv_context_help.h>
#include <network/sv_url.h>
#include <sync/sv_preview_agent.h>
#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_document_dialogs.h>

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <utility>

namespace
{
// The session, the editor, the action manager and the track selector each get such a bundle. The
// selection manager is passed in separately because it comes from the view stack, not from the
// system context.
AppServices makeAuditionAppServices (const SystemContext& services, SelectionManager& selection)
{
    AppServices result;
    result.api = services.apiClient;
    result.database = services.localDatabase;
    result.previewAgent = services.previewDownloadAgent;
    result.undoManager = services.undoManager;
    result.threadPool = services.threadPool;
    result.options = services.appOptions;
    result.history = services.history;
    result.selectionManager = &selection;
    result.tagManager = services.tagManager;
    result.messageBus = services.messageManager;
    result.purchases = services.getPurchaseActionManager(); // the session's "buy used items"
    return result;
}

// Without an options store this gives a void var, which reads as false: no log file is written and
// the audio device may be closed when idle.
juce::var readAuditionOption (const SystemContext& services, const juce::Identifier& key)
{
    return services.appOptions != nullptr ? services.appOptions->getValue (key) : juce::var();
}

juce::String auditionItemLogText (const ItemReference& item)
{
    return item.uuid.isNull() ? juce::String() : " [" + item.name + "]";
}
} // namespace

//==============================================================================
/** The choice of player, as the status bar's connect button reaches the render thread. */
class AuditionPlayer::RenderThreadControl : public EditorRenderThreadInterface
{
public:
    // Holds only a reference, so it has to go before the render thread does; the destructor resets
    // the two in that order.
    explicit RenderThreadControl (EditorRenderThread& threadToUse) : thread (threadToUse) {}

    void setUseRemotePlayer (bool useRemote, bool remoteWanted) override
    {
        thread.setUseRemotePlayer (useRemote, remoteWanted);
    }

    void pause() override { thread.pause(); }

private:
    EditorRenderThread& thread;
};

//==============================================================================
//==============================================================================
/** Hands the render thread's play positions to the editor and to the track selector once
    there is one.
*/
class AuditionPlayer::PlayPositionRelay : public EditorRenderThread::PlayCursorView
{
public:
    explicit PlayPositionRelay (AuditionPlayer& ownerToUse) : owner (ownerToUse) {}

    void setPlayPosition (int frames) override
    {
        if (owner.loopEditor != nullptr)
            owner.loopEditor->setPlayPosition (frames);

        // The selector is made after the render thread and destroyed before it, so a position can
        // arrive while there is none.
        if (owner.trackSelector != nullptr)
            owner.trackSelector->updatePlayPositions (frames);
    }

    void setPlaybackSampleRate (double rate) override
    {
        if (owner.loopEditor != nullptr)
            owner.loopEditor->setSampleRate (rate);
    }

private:
    AuditionPlayer& owner;
};

//==============================================================================
AuditionPlayer::AuditionPlayer (const SystemContext& servicesToUse, ViewStack& stack)
    : services (servicesToUse), viewStack (stack)
{
    setName ("AuditionPlayer");

    // The defaults go in before the tempo object receives the tree. Properties are set without an
    // undo manager, here and in setVolume(), so undo does not bring an old volume back.
    uiState = juce::ValueTree (AuditionPlayerUiState::controls);
    uiState.setProperty (AuditionPlayerUiState::volume, 1.0, nullptr);
    uiState.setProperty (AuditionPlayerUiState::userTempo, 120.0, nullptr);

    // Made ahead of the tempo and the render thread, which take its raw pointer, and therefore
    // destroyed last. It stays null unless debug logging is on; writeToLog() tests for that.
    if ((bool)readAuditionOption (services, SettingsKeys::debug_logging))
        log = std::make_unique<SimpleFileLogger> (zel::getUserAppDataFolder().getChildFile ("audition_player.log"));

    tempo = std::make_unique<AuditionPlayerTempo> (log.get(), uiState);
    // The number of slots is fixed here for the player's life; preDownloadNeighbours() only
    // changes what is in them.
    neighbourSlots.resize ((size_t)AuditionPlayerRules::numberOfPreDownloadSlots (
        readAuditionOption (services, SettingsKeys::number_of_predownloads)));

    deviceManager = services.audioDeviceManager;

    if (deviceManager == nullptr)
    {
        // No device is opened: the players stay silent, but everything else works.
        ownDeviceManager = std::make_unique<juce::AudioDeviceManager>();
        deviceManager = ownDeviceManager.get();
    }

    supervisor = std::make_unique<AudioDevicePowerSavingSupervisor> (*deviceManager);

    if (services.messageManager != nullptr)
        pluginServer = std::make_unique<IncomingPluginConnectionServer> (*services.messageManager);

    // timerCallback() uses the knob and the render thread without a null test, though both are
    // made further down. That holds because timer callbacks come on the message thread and so
    // cannot run until this constructor has returned, provided it runs on that thread and starts
    // no message loop of its own.
    startTimer (100);
    viewStack.getSelectionManager().addListener (this);

    // The session comes before the editor, the action manager, the render thread and the track
    // selector, which are all built on it.
    editorSession = std::make_unique<EditorSession> (
        makeAuditionAppServices (services, viewStack.getSelectionManager()));
    editorSession->setAudioPlayer (this);
    editorSession->useDocumentWindows (&SvDocumentDialogs::getRealWindows());
    EditorContext editorContext;
    editorContext.services = makeAuditionAppServices (services, viewStack.getSelectionManager());
    editorContext.commandManager = services.commandManager;
    editorContext.nextCommandTarget = this;
    loopEditor = std::make_unique<LoopEditorComponent> (*editorSession, editorContext, this, tempo.get());

    // "New Session" leaves nothing playing and lets go of the item player.
    if (auto* editorCommands = loopEditor->getCommands())
        editorCommands->releasePlayer = [this]
        {
            stopPlayback();
            releasePreviewPlayer();
        };
    actionManager = std::make_unique<EditorSessionActionManager> (
        makeAuditionAppServices (services, viewStack.getSelectionManager()), *editorSession);

    // The setup carries raw pointers to the device manager, tempo, database, log and relay. Those
    // owned here have to outlive the render thread, which is why the destructor resets the thread
    // before the relay, the tempo and the log.
    EditorRenderThread::Setup setup;
    setup.players = EditorRenderThread::makeStandardPlayers (*deviceManager, *supervisor);
    setup.deviceManager = deviceManager;
    setup.tempo = tempo.get();
    setup.database = services.localDatabase;
    setup.log = log.get();
    playPositionRelay = std::make_unique<PlayPositionRelay> (*this);
    setup.views.add (playPositionRelay.get());
    renderThread = std::make_unique<EditorRenderThread> (*editorSession, std::move (setup));

    // Read once: the device is closed while nothing needs it, unless the user keeps it open.
    // Enabled after the players have registered, so that the start does not close the device
    // only to open it again.
    supervisor->setEnabled (!(bool)readAuditionOption (services, SettingsKeys::do_not_close_audio_device));
    renderThreadControl = std::make_unique<RenderThreadControl> (*renderThread);
    renderThread->addListener (this);

    trackSelector = std::make_unique<EditorTrackSelector> (
        makeAuditionAppServices (services, viewStack.getSelectionManager()), *editorSession, *loopEditor,
        renderThread.get(), actionManager.get());
    // Captures a copy of the services rather than this object, so the menu builder does not depend
    // on the player.
    trackSelector->makeCollectionMenu = [context = services] (const CloudItemLite& item)
    { return buildAddToCollectionMenu (context, {item}); };
    // The listener registered above only hears later changes, so the state at this moment is
    // handed over by hand.
    trackSelector->setPlayerState (renderThread->getPlayState());

    if (auto* remote = getRemotePlayer())
        remote->addDawTempoListener (tempo.get());

    volumeKnob = std::make_unique<VolumeKnob> ("volume");
    volumeKnob->addListener (this);

    // The toolbar first: the layout that comes with the controls needs it.
    setToolbar (std::make_unique<AuditionPlayerToolbar> (*this));

    if (services.commandManager != nullptr)
        installAuditionPlayerControls (*this, *services.commandManager);

    // Listening alone would leave the session without the tempo that is already set, so it is sent
    // once here; tempoChanged() passes on the later ones.
    tempo->addListener (this);
    editorSession->setTempo (tempo->getTempo());

    // Order of adding is order of stacking, the last one in front. The track selector and the
    // master actions are added hidden, because whether they show is for the layout to decide.
    addAndMakeVisible (*volumeKnob);
    addAndMakeVisible (*loopEditor);
    addChildComponent (*trackSelector);

    if (services.messageManager != nullptr)
    {
        masterActions = std::make_unique<AuditionMasterActions> (*this, services, viewStack.getSelectionManager());
        addChildComponent (*masterActions);
    }
}

AuditionPlayer::~AuditionPlayer()
{
    // First of all, nothing may call back into a half-destroyed player: the pending update and the
    // timer go before any member does, then the tempo and selection listeners.
    cancelPendingUpdate();
    stopTimer();

    tempo->removeListener (this);
    viewStack.getSelectionManager().removeListener (this);

    // The remote player belongs to the render thread and holds a pointer to the tempo, so the link
    // is cut while both still exist.
    if (auto* remote = getRemotePlayer())
        remote->removeDawTempoListener (tempo.get());

    // From here on, users go before what they use: the selector before the render thread and
    // action manager it points to, and the players before the supervisor and the device manager.
    masterActions.reset();
    trackSelector.reset();
    renderThread->removeListener (this);
    renderThreadControl.reset();
    renderThread.reset();
    playPositionRelay.reset();
    volumeKnob->removeListener (this);
    volumeKnob.reset();
    removeLightweightPlayer();
    retiringPlayers.clear(); // their destructors wait for their last threads
    transport.reset();
    toolbar.reset();
    commandTarget.reset();
    pluginServer.reset();

    // The session holds this player as its audio player, and it outlives several members still to
    // be reset, so the pointer is cleared first.
    editorSession->setAudioPlayer (nullptr);
    actionManager.reset();
    loopEditor.reset();
    editorSession.reset();
    ownPluginManager.reset();
    supervisor.reset();
    ownDeviceManager.reset();
    neighbourSlots.clear();
    tempo.reset();
    log.reset();
}

//==============================================================================
void AuditionPlayer::writeToLog (const juce::String& text) const
{
    // The application log carries the requests too, so that they can be followed from outside.
    juce::Logger::writeToLog ("audition: " + text);

    if (log != nullptr)
        log->write (text);
}

// Only a selection of two or more items is handled here; a single item arrives through
// triggerPlayback().
void AuditionPlayer::selectionChanged (CloudItemSelectionProvider* provider)
{
    if (provider != nullptr && provider->getSelectedItems (0).size() >= 2)
        clear();
}

void AuditionPlayer::selectionCleared()
{
    clear();
}

void AuditionPlayer::triggerPlayback (CloudItemSelectionProvider*, ItemReference item,
                                      std::vector<ItemReference> neighbours, bool shouldPause)
{
    writeToLog ("AuditionPlayer::triggerPlayback");
    ++numPlaybackTriggers;
    playCloudItem (item, neighbours);

    // Has to come after playCloudItem(): loading an item calls resumeForNewItem(), which would
    // undo a pause made earlier.
    if (shouldPause)
        renderThread->pause();

    offerMultitrackHelp();
}

void AuditionPlayer::offerMultitrackHelp()
{
    // Once in a run; an offer counts only while the edit button is on screen and no other hint
    // holds the place, so that a hint that was dropped comes with a later item.
    auto* editButton = transport != nullptr ? transport->getEditButton() : nullptr;

    if (multitrackHelpOffered || editButton == nullptr || !editButton->isShowing() || isHelpDialogShowing())
        return;

    multitrackHelpOffered = true;
    showHelpDialogWhereIsMultitrack (services, *editButton);
}

void AuditionPlayer::clear()
{
    // The null item can at most remove a lightweight player. newCloudItemSelectedInternal()
    // returns at a null uuid before it touches anything, so the editor's track keeps its source.
    writeToLog ("AuditionPlayer::clear");
    playCloudItem ({}, {});
}

void AuditionPlayer::playCloudItem (const ItemReference& item, std::vector<ItemReference> neighbours)
{
    writeToLog ("playCloudItem" + auditionItemLogText (item));

    // Decided once, from the state before either step below changes it. The lightweight player
    // then goes first, so that it is out of the way when the editor's item starts.
    const auto decision = AuditionPlayerRules::decideItem (item, getCurrentItem(), lightweightPlayer != nullptr);

    if (decision.removeLightweightPlayer)
        removeLightweightPlayer();

    if (decision.loadIntoEditor)
        newCloudItemSelectedInternal (item, neighbours);
}

void AuditionPlayer::newCloudItemSelectedInternal (const ItemReference& item,
                                                   const std::vector<ItemReference>& neighbours)
{
    writeToLog ("newCloudItemSelectedInternal" + auditionItemLogText (item));

    if (item.uuid.isNull())
    {
        writeToLog ("newCloudItemSelectedInternal: was invalid - returning");
        return;
    }

    // Opened before any change is made, so that undoing the new item does not also undo the edits
    // that came before it.
    if (services.undoManager != nullptr)
        services.undoManager->beginNewTransaction ("select new file");

    renderThread->resumeForNewItem();

    auto* track = getCurrentTrack();

    if (track == nullptr)
        return;

    // An empty track that gets its first item while some track is locked starts locked as well.
    // The test has to precede setTrackSource(), after which the track no longer counts as empty.
    if (track->getSourceUuid().isNull() && editorSession->anyTrackKeyLocked())
        track->setKeyLock (true, false);

    writeToLog ("newCloudItemSelectedInternal: calling editorSession->setSourceForAllRegions");

    auto& records = editorSession->getItemRecords();
    auto record = records.getItem (item.uuid);

    // A null uuid in the record means that the session does not have this item's record yet.
    if (record.uuid.isNull())
    {
        // The reference the selection gave stands in, so the item plays at once; its full record
        // (from the library, else the web service) replaces it once read.
        records.request (item.uuid);
        record = item.toLite();
    }

    editorSession->setTrackSource (track, record);
    ++numItemsLoaded;

    // The name shows at once; the quality follows once the audio has loaded.
    loopEditor->updateFileNameStrip();

    const auto multiTrack = isMultiTrackSession();

    // An item without a tempo (bpm 0) and an item put into a multi-track session leave the current
    // tempo as it is.
    if (!multiTrack && item.bpm > 0.0)
        tempo->setFileTempo (item.bpm);

    // With any track locked, the session keeps its key and mode, and the new item does not replace
    // them.
    if (!editorSession->anyTrackKeyLocked())
    {
        editorSession->setKey (editorSession->getItemKey (record));
        editorSession->setMode (editorSession->getItemMode (record));
    }

    // Follows setFileTempo(), because the multiplier is worked out from the tempo as it stands
    // after the item's own tempo has been applied. The two inputs to the rule are whether the
    // session is multi-track and whether the user set the tempo.
    if (AuditionPlayerRules::shouldChooseTempoMultiplier (
            multiTrack, tempo->getTempoSource() == AuditionPlayerTempo::userSource))
        track->setTempoMultiplier (AuditionPlayerRules::tempoMultiplierFor (tempo->getTempo(), item.bpm));

    if (toolbar != nullptr)
        toolbar->refreshTempo (tempo->getTempo(), track->getTempoMultiplier());

    if (services.messageManager != nullptr)
        services.messageManager->post<RemotePreviewPlayerInterface::ConnectionChangedMessage>();

    // Last, so that the neighbours' downloads are asked for only once the item itself has been
    // given to the session.
    preDownloadNeighbours (neighbours);
}

void AuditionPlayer::preDownloadNeighbours (const std::vector<ItemReference>& neighbours)
{
    // For each changed slot the old item's request is withdrawn before the new one is queued, so
    // downloads for a list the user has moved on from do not pile up. A null previous item marks a
    // slot that was empty; a null next item is dropped by requestPreview().
    for (const auto& change : AuditionPlayerRules::placeNeighbours (neighbourSlots, neighbours))
    {
        if (!change.previous.uuid.isNull() && services.previewDownloadAgent != nullptr)
            services.previewDownloadAgent->cancelRequest (services.previewDownloadAgent->primaryQueue,
                                                          change.previous.uuid);

        requestPreview (change.next);
    }
}

// Queues a download only if nothing local will do. An owned item whose file exists and is a
// supported audio type needs no preview, and neither does one already in the cache in either of
// its two forms. An owned item whose file is missing or unsupported goes on to the cache test like
// any other.
void AuditionPlayer::requestPreview (const ItemReference& item)
{
    if (item.uuid.isNull())
        return;

    if (services.localDatabase != nullptr)
    {
        const auto owned = CloudItem::forUuid (*services.localDatabase, item.uuid);

        if (owned.isValid())
        {
            const auto file = owned.getFile();

            if (file.existsAsFile() && zel::isSupportedAudioFile (file.getFullPathName(), true))
                return;
        }
    }

    if (services.previewDownloadAgent == nullptr)
        return;

    if (PreviewDownloadAgent::getPreviewCacheFile (item.hash, false).existsAsFile()
        || PreviewDownloadAgent::getPreviewCacheFile (item.hash, true).existsAsFile())
        return;

    services.previewDownloadAgent->addRequest (services.previewDownloadAgent->primaryQueue, item.uuid, item.hash,
                                               false);
}

//==============================================================================
void AuditionPlayer::playUrl (const juce::URL& url)
{
    // Preview addresses may carry a session token: the log shows them masked.
    const SvURL address (url.toString (true));
    // Only the log gets the masked form. The player receives the full address, query parameters
    // included, since toString (true) keeps them.
    writeToLog ("playUrl " + address.toLogString());
    installLightweightPlayer (std::make_unique<StreamingPlayer> (address, *deviceManager, *supervisor));
}

void AuditionPlayer::playTemporaryFile (const juce::File& file)
{
    writeToLog ("playTemporaryFile " + file.getFullPathName());
    installLightweightPlayer (std::make_unique<FilePlayer> (*deviceManager, *supervisor, file, true));
}

void AuditionPlayer::installLightweightPlayer (std::unique_ptr<LightweightPlayer> player)
{
    // The editor's playback is paused and any earlier lightweight player removed first, so that
    // two sources do not sound together.
    renderThread->pause();
    removeLightweightPlayer();

    // The member is an owning raw pointer: removeLightweightPlayer() takes it back into a
    // unique_ptr. Listener and gain are set before play(), so that the start is reported to the
    // transport and is heard at the current volume.
    lightweightPlayer = player.release();
    lightweightPlayer->addListener (this);
    lightweightPlayer->setGain (volume);
    lightweightPlayer->play();

    lightweightPlayerView = std::make_unique<LightweightPlayerView> (*lightweightPlayer);
    addAndMakeVisible (*lightweightPlayerView);
    // The new view has no bounds yet; the layout gives it the editor body's.
    resized();
}

void AuditionPlayer::removeLightweightPlayer()
{
    if (lightweightPlayer == nullptr)
        return;

    std::unique_ptr<LightweightPlayer> player (lightweightPlayer);
    // With the member cleared and the listener gone before stop(), nothing the player does while
    // ending reaches lightweightPlayerChanged(), and a repeated call finds nothing to remove.
    lightweightPlayer = nullptr;
    player->removeListener (this);
    lightweightPlayerView.reset(); // lets go of the player's display first

    // What stopAndDelete() would do, except that the deletion stays here: a player deleting
    // itself later could outlive this panel and the supervisor it reports to.
    player->stop();
    player->stopBackgroundWork();
    retiringPlayers.push_back (std::move (player));
    // A player whose background work has already ended is deleted at once. Others wait in
    // retiringPlayers, where the timer tries again on each tick.
    deleteFinishedPlayers();
}

void AuditionPlayer::deleteFinishedPlayers()
{
    retiringPlayers.erase (std::remove_if (retiringPlayers.begin(), retiringPlayers.end(),
                                           [] (const std::unique_ptr<LightweightPlayer>& p) { return p->canBeDeleted(); }),
                           retiringPlayers.end());
}

void AuditionPlayer::lightweightPlayerChanged (LightweightPlayer&, bool isPlaying)
{
    writeToLog (isPlaying ? "lightweight player playing" : "lightweight player stopped");

    // The transport knows only the render thread's play states, so the lightweight player's flag
    // is translated into them.
    if (transport != nullptr)
        transport->setPlayState (isPlaying ? EditorRenderThread::playing : EditorRenderThread::stopped);
}

//==============================================================================
void AuditionPlayer::setVolume (float newVolume)
{
    // Kept as well as passed on, because installLightweightPlayer() gives it to a player that does
    // not exist yet.
    volume = newVolume;
    uiState.setProperty (AuditionPlayerUiState::volume, (double)newVolume, nullptr);

    // Both editor players: the local one ramps, the remote one sends its state at once.
    renderThread->setGain (newVolume);

    // A mix export without normalising sounds as loud as the audition does.
    actionManager->setOutputGain (newVolume);

    if (lightweightPlayer != nullptr)
        lightweightPlayer->setGain (newVolume);
}

void AuditionPlayer::sliderValueChanged (juce::Slider* slider)
{
    if (slider == volumeKnob.get())
        setVolume ((float)slider->getValue());
}

void AuditionPlayer::jumpToTime (double seconds)
{
    writeToLog ("jumpToTime " + juce::String (seconds, 4));
    renderThread->jumpToPosition (seconds, false);
}

void AuditionPlayer::pause()
{
    renderThread->pause();
}

void AuditionPlayer::setEditorToggle (bool soloActive)
{
    if (editorSession == nullptr)
        return;

    auto* track = getCurrentTrack();
    const auto index = editorSession->indexOfTrack (track);

    // With the current track at index 2, a solo set of {2} is left alone, while {} or {0, 2} leads
    // to a call. An index below 0, for a track the session does not hold, solos nothing.
    if (!soloActive)
        editorSession->clearSolo();
    else if (index >= 0 && editorSession->getSoloedIndices() != std::vector<int> { index })
        editorSession->soloTrack (track, true); // a solo already in place is not rendered again

    // Read back from the session rather than taken from the argument: a request that could not be
    // met leaves the button and the menu tick showing what is really in force.
    const auto soloed = anyTrackSoloed();

    if (transport != nullptr)
        transport->setSoloToggle (soloed);

    if (auto* commands = dynamic_cast<ApplicationCommands*> (commandTarget.get()))
        commands->setTicked (AuditionPlayerCommands::solo, soloed);
}

void AuditionPlayer::playItemReference (const ItemReference& item)
{
    writeToLog ("playItemReference" + auditionItemLogText (item));

    // The shown track's item is what plays now; it is loaded already, so only a lightweight
    // preview has to make way. Playback does not start by itself.
    if (AuditionPlayerRules::decideItem (item, {}, lightweightPlayer != nullptr).removeLightweightPlayer)
        removeLightweightPlayer();
}

//==============================================================================
ItemReference AuditionPlayer::getCurrentItem() const
{
    const auto* track = getCurrentTrack();

    if (track == nullptr || track->getSourceUuid().isNull())
        return {};

    auto record = editorSession->getItemRecord (track);

    // A source whose record is not known yet still gives a reference with its uuid, so that the
    // item can be recognised as the current one; its other fields stay at their defaults.
    if (record.uuid.isNull())
    {
        ItemReference reference;
        reference.uuid = track->getSourceUuid();
        return reference;
    }

    return ItemReference::fromLite (record);
}

EditorTrack* AuditionPlayer::getCurrentTrack() const
{
    return loopEditor != nullptr ? loopEditor->getCurrentTrack() : nullptr;
}

bool AuditionPlayer::isMultiTrackSession() const
{
    // The test is the session's modified flag, not a count of tracks. While it is false, a new
    // item may set the tempo, and playback is moved to the item's first sound.
    return editorSession != nullptr && editorSession->isModified();
}

bool AuditionPlayer::isLooping() const
{
    return renderThread->isLooping();
}

bool AuditionPlayer::anyTrackSoloed() const
{
    return editorSession->hasSoloedTracks();
}

bool AuditionPlayer::anyTrackKeyLocked() const
{
    return editorSession->anyTrackKeyLocked();
}

bool AuditionPlayer::isUsingRemotePlayer()
{
    return renderThread->isUsingRemotePlayer();
}

RemotePreviewPlayer* AuditionPlayer::getRemotePlayer() const
{
    // Null if the render thread was set up with another kind of remote player, so callers have to
    // test the result. It may be called only while the render thread exists.
    return dynamic_cast<RemotePreviewPlayer*> (&renderThread->getRemotePlayer());
}

EditorRenderThreadInterface& AuditionPlayer::getRenderThreadControl() noexcept
{
    return *renderThreadControl;
}

std::unique_ptr<RemotePlayerServices> AuditionPlayer::getRemotePlayerServices()
{
    auto* remote = getRemotePlayer();

    if (services.messageManager == nullptr || remote == nullptr)
        return {};

    RemotePreviewPlayerManagerInterface* manager = services.remotePreviewPlayerManager;

    if (manager == nullptr)
    {
        // Made on first need and kept, so that every later call hands out the same manager.
        // Without a message bus or a remote player the result is empty and none is made.
        if (ownPluginManager == nullptr)
            ownPluginManager = std::make_unique<RemotePreviewPlayerManager>();

        manager = ownPluginManager.get();
    }

    return std::make_unique<RemotePlayerServices> (
        RemotePlayerServices{*services.messageManager, *remote, *manager, *renderThreadControl});
}

//==============================================================================
void AuditionPlayer::playerChanged()
{
    // Not on the connection alone: until the plug-in has reported its state, its host's tempo
    // and rate are unknown, and whatever was rendered for it would play in the wrong tempo.
    if (auto* remote = getRemotePlayer(); remote != nullptr && remote->isReadyToPlay())
        renderThread->setUseRemotePlayer (true, true);

    // Posted whatever the test above gave, so a lost connection is announced too. Going back to
    // the local player is not done here.
    if (services.messageManager != nullptr)
        services.messageManager->post<RemotePreviewPlayerInterface::ConnectionChangedMessage>();
}

void AuditionPlayer::playStateChanged (int state)
{
    if (transport != nullptr)
        transport->setPlayState (state);

    trackSelector->setPlayerState (state);
}

void AuditionPlayer::renderCompleted()
{
    // The work is put off to handleAsyncUpdate() on the message thread; several completions before
    // it runs lead to a single call.
    triggerAsyncUpdate();
}

void AuditionPlayer::provisionalMixStarted()
{
    // Forgets the start of any earlier mix, then looks at once; if no sound has been made yet, the
    // pending flag makes the timer repeat the search.
    provisionalStartPlaced = false;
    provisionalStartPending = true;
    placeProvisionalStart();
}

void AuditionPlayer::placeProvisionalStart()
{
    // A pending start ends in one of three ways per call: given up because the conditions no
    // longer hold, left pending because only silence has been made, or placed with a jump.
    if (!provisionalStartPending)
        return;

    auto* track = getCurrentTrack();
    const auto provisional = renderThread->getProvisionalMix();

    if (editorSession == nullptr || track == nullptr || track->getSourceUuid().isNull() || isMultiTrackSession() ||
        renderThread->getPlayState() != EditorRenderThread::playing || renderThread->isUsingRemotePlayer() ||
        provisional.audio == nullptr)
    {
        provisionalStartPending = false;
        return;
    }

    // The same start as a rendered mix gets, found in the frames made so far; until one of them
    // is audible the front plays its silence and the timer looks again.
    const auto& audio = provisional.audio->getAudio();
    const auto& samples = audio.getSamples();
    // Only frames already made may be searched. If 4096 of 88200 are ready and all are silent, the
    // result is negative and the next look comes with the next tick, over a longer stretch.
    const auto ready = juce::jmin (provisional.audio->getNumReadyFrames(), provisional.numFrames);
    const auto frame = AuditionPlayerRules::firstAudibleFrame (samples.getArrayOfReadPointers(),
                                                               samples.getNumChannels(), ready, provisional.gain);

    // A finished mix without any audible frame does not wait for ever: it goes on with the
    // negative frame, which the rule below turns into a start time.
    if (frame < 0 && !provisional.audio->isComplete())
        return;

    provisionalStartPending = false;
    // Tells handleAsyncUpdate() that a jump was made, so that the finished mix does not cause a
    // second one.
    provisionalStartPlaced = true;
    jumpToTime (AuditionPlayerRules::startSecondsForAudibleFrame (frame, audio.getSpec().timebase.sampleRate));
}

void AuditionPlayer::renderContinuesProvisionalMix()
{
    mixContinuesProvisional = true;
}

void AuditionPlayer::handleAsyncUpdate()
{
    auto* track = getCurrentTrack();
    // The exchange stands on the left of && so that it always runs and clears the flag, even when
    // no start was placed. On the right it could be skipped, and the flag would then be taken for
    // the next mix's. A mix that continues the provisional one without a placed start still gets
    // its jump below.
    const auto continuesPlacedStart = std::exchange (mixContinuesProvisional, false) && provisionalStartPlaced;
    provisionalStartPlaced = false;
    provisionalStartPending = false;

    if (editorSession == nullptr || track == nullptr || track->getSourceUuid().isNull() || isMultiTrackSession())
        return;

    // The player already started where this mix's sound starts, and plays on in it.
    if (continuesPlacedStart)
        return;

    // Moving the position is only for sound that is running; a paused or stopped player stays
    // where it is.
    if (renderThread->getPlayState() != EditorRenderThread::playing)
        return;

    if (renderThread->isUsingRemotePlayer())
    {
        const auto* remote = getRemotePlayer();

        if (remote == nullptr || remote->getServerState().transportState != 2)
            return;
    }

    const auto audio = renderThread->getCurrentAudio();

    if (audio == nullptr)
        return;

    const auto& samples = audio->getSamples();
    jumpToTime (AuditionPlayerRules::firstAudibleStartSeconds (samples.getArrayOfReadPointers(),
                                                              samples.getNumChannels(), samples.getNumSamples(),
                                                              audio->getSpec().timebase.sampleRate));
}

void AuditionPlayer::tempoChanged()
{
    editorSession->setTempo (tempo->getTempo());
}

void AuditionPlayer::timerCallback()
{
    placeProvisionalStart();

    // Reading the peak also resets it, so each tick shows the loudest level since the last one,
    // and a second reader would take peaks away from the knob.
    volumeKnob->raisePeak (renderThread->getPeakLevelAndReset());

    if (!retiringPlayers.empty())
        deleteFinishedPlayers();

    // Three busy ticks give steps 1, 2 and 3, each repainting only the editor's area. The first
    // idle tick sets 0 and repaints once to wipe the badge; after that, idle ticks repaint
    // nothing.
    if (editorSession->isLoading() || renderThread->isRendering())
    {
        renderingStep = RenderingIndicator::getNextStep (renderingStep, true);
        repaint (loopEditor->getBounds());
    }
    else if (renderingStep != 0)
    {
        renderingStep = 0;
        repaint();
    }
}

//==============================================================================
void AuditionPlayer::enableAudition()
{
    setVisible (true);
    callListeners();
}

void AuditionPlayer::setUserTempo (double bpm)
{
    // The session is not told here; the new tempo reaches it through tempoChanged().
    tempo->setUserTempo (bpm);
}

void AuditionPlayer::stopPlayback()
{
    // The render thread needs no stop in this case, since installLightweightPlayer() paused it.
    // The player is stopped while this panel still listens to it, before removeLightweightPlayer()
    // takes the listener away.
    if (lightweightPlayer != nullptr)
    {
        lightweightPlayer->stop();
        removeLightweightPlayer();
        return;
    }

    renderThread->stop();
}

void AuditionPlayer::setEditorOpen (bool compact)
{
    // Stored before resized(), because the layout chooses the editor's place by it, and before the
    // listeners are told.
    compactView = compact;
    loopEditor->setCompact (compact);

    if (toolbar != nullptr)
        toolbar->setCompact (compact);

    if (transport != nullptr)
        transport->setEditToggle (compact);

    resized();
    callListeners();
}

void AuditionPlayer::callListeners()
{
    // Backwards, so that a listener may leave while it is told.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->auditionPlayerChanged();
}

//==============================================================================
bool AuditionPlayer::hasUnsavedSession() const
{
    // Both flags are needed: a session that does not count as modified, or that has not changed
    // since it was saved, is left without a question.
    return editorSession->isModified() && editorSession->hasChangedSinceSaved();
}

void AuditionPlayer::askToSaveSessionBeforeQuit (std::function<void (bool)> continuation)
{
    if (!hasUnsavedSession())
    {
        continuation (true);
        return;
    }

    // The continuation is called exactly once, before this method returns. True means that
    // quitting may go on; any result other than savedOk passes false.
    continuation (editorSession->askToSaveChanges() == SvFileBasedDocument::savedOk);
}

//==============================================================================
void AuditionPlayer::setTransport (std::unique_ptr<AuditionTransportView> newTransport)
{
    transport = std::move (newTransport);

    if (transport != nullptr)
    {
        // A new transport may come at any time, so it is given all the current states here instead
        // of waiting for the next change of each. Passing null just removes the old one.
        addAndMakeVisible (*transport);
        transport->setPlayState (renderThread->getPlayState());
        transport->setEditToggle (compactView);
        transport->setLoopToggle (isLooping());
        transport->setSoloToggle (anyTrackSoloed());
    }

    resized();
}

void AuditionPlayer::setToolbar (std::unique_ptr<AuditionToolbarView> newToolbar)
{
    toolbar = std::move (newToolbar);

    if (toolbar != nullptr)
    {
        addAndMakeVisible (*toolbar);
        toolbar->setCompact (compactView);
    }

    resized();
}

void AuditionPlayer::setCommandTarget (std::unique_ptr<juce::ApplicationCommandTarget> target)
{
    commandTarget = std::move (target);

    // The editor body's own commands stay reachable behind the player's; the editor passes what
    // it does not have on to the player (its context's next command target).
    if (auto* registry = dynamic_cast<ApplicationCommands*> (commandTarget.get()))
        registry->setNextCommandTarget (loopEditor.get());
}

void AuditionPlayer::setLayout (std::function<void (AuditionPlayer&)> layout)
{
    // Takes effect at once. An empty function brings defaultLayout() back.
    layoutFunction = std::move (layout);
    resized();
}

juce::ApplicationCommandTarget* AuditionPlayer::getNextCommandTarget()
{
    // The installed commands come first; the editor is the direct next target only while there are
    // none.
    if (commandTarget != nullptr)
        return commandTarget.get();

    return loopEditor.get();
}

void AuditionPlayer::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorToolbarBg);
}

void AuditionPlayer::paintOverChildren (juce::Graphics& g)
{
    // Drawn here and not in paint(), because the editor is a child and would cover the badge. At
    // step 0 nothing is drawn.
    if (loopEditor != nullptr)
        RenderingIndicator::paint (g, loopEditor->getBounds(), renderingStep);
}

void AuditionPlayer::resized()
{
    if (layoutFunction != nullptr)
        layoutFunction (*this);
    else
        defaultLayout();
}

void AuditionPlayer::defaultLayout()
{
    // setToolbar() and the other setters call resized() whenever they are used, so the layout has
    // to cope with parts that are not there.
    if (loopEditor == nullptr || volumeKnob == nullptr)
        return;

    // Each removeFromLeft() shortens the bar for the next part. At 1000 by 400 the transport
    // covers 10 to 250, the knob's slot 250 to 350 and the toolbar 350 to 660; the editor gets 660
    // to 1000 of the bar in the compact view, else the 326 pixels below it.
    auto area = getLocalBounds();
    const auto barHeight = juce::jlimit (0, 74, area.getHeight());
    auto bar = area.removeFromTop (barHeight);

    if (transport != nullptr)
        transport->setBounds (bar.removeFromLeft (juce::jmin (250, bar.getWidth())).withTrimmedLeft (10));

    volumeKnob->setBounds (bar.removeFromLeft (juce::jmin (100, bar.getWidth())).reduced (3, 8));

    // At most half of what is left, so that the compact editor gets no less than the toolbar: at
    // width 800, 450 remain and each gets 225.
    if (toolbar != nullptr)
        toolbar->setBounds (bar.removeFromLeft (juce::jmin (310, bar.getWidth() / 2)));

    const auto body = compactView ? bar.reduced (0, 8) : area;
    loopEditor->setBounds (body);

    if (lightweightPlayerView != nullptr)
        lightweightPlayerView->setBounds (body);
}

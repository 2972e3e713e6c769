/*
 * Shows one track of the session at a time: showTrack() points the lanes, markers, effects dock
 * and player at it, and listener callbacks keep them in step afterwards. Tracks and markers count
 * in beats, the view range and the cursors in seconds, so the current tempo stands between them in
 * toBeats() and toSeconds(). Track callbacks go through scheduleRefresh(), whose single timer
 * gathers bursts into one update, while syncingMarkers keeps the editor's own marker writes from
 * coming back as changes. With a command manager the commands go to LoopEditorCommands; without
 * one the tools and zoom-all are answered here.
 */
#include "sv_loop_editor_component.h"

#include "editor_effect_component.h"
#include "effect_editor_container.h"
#include "sv_loop_editor_commands.h"

#include <editor/editor_effect_region.h>
#include <editor/editor_track_effect.h>
#include <ui/application_commands.h>
#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>

#include <cmath>

namespace
{
// These identifiers form one exclusive group: selectTool() ticks the chosen one and unticks the
// rest.
constexpr int toolCommands[] = {90102, 90101, 90103, 90104, 90106, 90107, 90108};

/** Whether a stored marker value and a shown one differ; two values that are no number agree. */
bool differs (double a, double b) noexcept
{
    // NaN compares unequal even to itself, so without the second test a marker with no value would
    // count as changed on each sync and be written again.
    return a != b && ! (std::isnan (a) && std::isnan (b));
}

/** The item a track plays, as the session's records know it; a bare reference of the item's
    identifier while its record has not been read, and none for a track without an item.
*/
ItemReference referenceToShownTrackItem (const EditorSession& session, const EditorTrack& track)
{
    // The record is looked up by the track's address; a null identifier in it means there is
    // nothing to build a full reference from.
    const auto record = session.getItemRecord (&track);

    if (! record.uuid.isNull())
        return ItemReference::fromLite (record);

    ItemReference reference;
    reference.uuid = track.getSourceUuid();
    return reference;
}
} // namespace

//==============================================================================
/** The marker bar's view: the standard face, converting, snapping and scrolling through the editor. */
class LoopEditorComponent::EditorMarkerView : public LoopMarkerBar::StandardMarkerView
{
public:
    explicit EditorMarkerView (LoopEditorComponent& ownerToUse) : owner (ownerToUse) {}

    double getTempo() const override { return owner.getTempo(); }
    double snapBeat (double beats, int direction) override { return owner.snapBeat (beats, direction); }
    void autoScroll (const juce::MouseEvent& event) override { owner.autoScroll (event); }
    // Goes to the variant that sets the command's state without telling the command manager
    // separately.
    void updateResetToAuto() override { owner.updateResetToAutoCommand(); }

private:
    LoopEditorComponent& owner;
};

//==============================================================================
/** What a dock calls back: the dock may outlive the editor (a message on the bus can still hold
    it), so it reaches the editor through this link, which the editor cuts as it goes, and which
    goes with the dock.
*/
class LoopEditorComponent::DockLink : public EffectsDock::LoopEditor
{
public:
    explicit DockLink (LoopEditorComponent& ownerToUse) : owner (&ownerToUse) {}

    void showEffectLane (EditorTrackEffect* entry) override
    {
        // A null owner means the editor has gone; the dock's call is then dropped.
        if (owner != nullptr)
            owner->showEffectLane (entry);
    }

    void showRegionEditor (EditorTrack* track) override
    {
        if (owner != nullptr)
            owner->showRegionEditor (track);
    }

    // Not owned. The editor's destructor sets it to null for links whose docks are still held
    // elsewhere.
    LoopEditorComponent* owner;
};

// Builds a dock together with the link it calls back through, and ties their lifetimes in the
// shared pointer's deleter. Needs dockServices to be set, which showEffectsDock() checks before it
// calls.
std::shared_ptr<EffectsDock> LoopEditorComponent::makeEffectsDock (EditorTrack& track)
{
    // The link must exist before the dock, which is given a reference to it.
    auto link = std::make_unique<DockLink> (*this);
    auto dock = std::make_unique<EffectsDock> (*dockServices, *link, track);
    // From here on the deleter below owns the link; dockLinks holds plain pointers, just to let
    // the editor cut them.
    auto* rawLink = link.release();
    dockLinks.add (rawLink);

    return std::shared_ptr<EffectsDock> (dock.release(),
                                         [rawLink, safe = juce::Component::SafePointer<LoopEditorComponent> (this)] (EffectsDock* d)
                                         {
                                             // The dock goes first because it can still call
                                             // through the link while it is being destroyed.
                                             delete d;

                                             // The last holder may let go after the editor has
                                             // been deleted, and then there is no list left to
                                             // take the link out of.
                                             if (safe != nullptr)
                                                 safe->dockLinks.removeFirstMatchingValue (rawLink);

                                             delete rawLink;
                                         });
}

//==============================================================================
/** The commands of the context's next target and of the targets it leads on to, up to the
    editor (or the end of that chain), offered as one target that ends the chain: the audition
    player's commands lead on to the editor's, so following the player itself from the editor
    would go round.
*/
class LoopEditorComponent::NextTargetChain : public juce::ApplicationCommandTarget
{
public:
    NextTargetChain (juce::ApplicationCommandTarget& firstTarget, juce::ApplicationCommandTarget& editorToStopAt)
        : first (firstTarget), editor (editorToStopAt)
    {
    }

    // Null ends the search here; leading on would bring JUCE back to the editor that is already
    // asking.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        forEachTarget ([&ids] (juce::ApplicationCommandTarget& target)
                       {
                           // Each target fills an array of its own, so a target that clears or
                           // inspects the array it is given can't disturb what was collected
                           // before.
                           juce::Array<juce::CommandID> own;
                           target.getAllCommands (own);
                           ids.addArray (own);
                           // False keeps the walk going, so the identifiers of the whole chain are
                           // gathered.
                           return false;
                       });
    }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // With no target for the identifier, info stays as the caller passed it.
        if (auto* target = findTargetWith (id))
            target->getCommandInfo (id, info);
    }

    bool perform (const InvocationInfo& info) override
    {
        // The owner is looked up anew on each call, so a target that gains or loses commands needs
        // no registration here. False tells JUCE that nobody handled the command.
        auto* target = findTargetWith (info.commandID);
        return target != nullptr && target->perform (info);
    }

private:
    /** Visits the chain until the visitor answers true; gives the target it stopped at. */
    template <typename Visitor>
    juce::ApplicationCommandTarget* forEachTarget (Visitor&& visit)
    {
        // The depth guards against a chain that goes round without passing the editor.
        auto* target = &first;

        // Besides the end of the chain, the walk stops at the editor, at this object and after
        // maxDepth targets. For a chain of player, then editor, only the player is visited.
        for (int depth = 0; target != nullptr && target != &editor && target != this && depth < maxDepth;
             ++depth, target = target->getNextCommandTarget())
            if (visit (*target))
                return target;

        return nullptr;
    }

    // Gives the nearest target that lists the identifier, so when two targets share a command the
    // earlier one in the chain wins.
    juce::ApplicationCommandTarget* findTargetWith (juce::CommandID id)
    {
        return forEachTarget ([id] (juce::ApplicationCommandTarget& target)
                              {
                                  juce::Array<juce::CommandID> own;
                                  target.getAllCommands (own);
                                  return own.contains (id);
                              });
    }

    // An upper limit on the targets visited; commands of a target further along the chain are not
    // found.
    static constexpr int maxDepth = 32;
    juce::ApplicationCommandTarget& first;
    juce::ApplicationCommandTarget& editor;
};

//==============================================================================
LoopEditorComponent::LoopEditorComponent (EditorSession& sessionToShow)
    : LoopEditorComponent (sessionToShow, {}, nullptr, nullptr)
{
}

// Builds the views, connects the listeners and then shows the first track. The order matters:
// showTrack() at the end may open the effects dock and tick tools, so the dock services and the
// command manager must be in place before it. The player, the tempo source and the command manager
// may each be null.
LoopEditorComponent::LoopEditorComponent (EditorSession& sessionToShow, const EditorContext& contextToUse,
                                          EditorAuditionPlayer* playerToTell,
                                          AuditionPlayerTempo* tempoToFollow)
    : session (sessionToShow), context (contextToUse), player (playerToTell), tempoSource (tempoToFollow)
{
    setName ("LoopEditorComponent");
    setPatternFolders (zel::getUserAppDataFolder().getChildFile ("loop_editor_sequences"),
                       zel::getAssetFile ("loop_editor54", "sequences"));

    // The bar keeps using this view, so the view is made first; the destructor deletes the bar
    // explicitly, before the view goes as a member.
    markerView = std::make_unique<EditorMarkerView> (*this);
    markerBar = std::make_unique<LoopMarkerBar> (viewRange, *markerView);
    mainLane = std::make_unique<RegionSequenceEditor> (*this, viewRange, cursors);
    effectLane = std::make_unique<RegionSequenceEditor> (*this, viewRange, cursors);

    // The strip ignores clicks, its own and its children's, and repaints only when its name or
    // quality changes.
    fileNameStrip.setBufferedToImage (true);
    fileNameStrip.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (fileNameStrip);

    // The ruler's colours are set on the editor itself, from where child components can find them.
    applyColours();

    addAndMakeVisible (*mainLane);
    addChildComponent (*effectLane);
    addChildComponent (ruler);
    addChildComponent (*markerBar);
    viewRange.setRuler (&ruler);
    viewRange.setOverscrollBefore (0.2);
    viewRange.setOverscrollAfter (0.2);

    // Zooming and scrolling on the ruler are steps of the session's history, like its edits.
    viewRange.setUndoManager (getUndoManager());
    // Called by hand once, since the listener added next only hears of later changes.
    gridSettingsChanged (gridSettings);
    gridSettings.addListener (this);

    viewRange.addSnapLocationProvider (&ruler);

    // The grid starts at the editor's own tempo: a first tempo equal to it is no change, and
    // would otherwise leave the grid at the model's 1 BPM.
    rulerModel.setTempo (tempo);
    rulerModel.addListener (this);

    // The play cursor overlay draws cursor 0; the cursor layer must not draw it again.
    auto& playLine = cursors.getCursor (LoopEditorPlayCursor::playCursorId);
    playLine.setColour (SvColours::accent);
    playLine.setVisible (false);
    addChildComponent (playCursor);

    viewRange.addListener (this);
    viewRange.useFineMinimumLength();
    markerBar->addListener (this);

    // The lanes start hidden, and remain so if the session has no track to show.
    setLanesVisible (false);

    session.addListener (this);
    ruler.addListener (mainLane.get());

    // showTrack() ignores the index it already shows, so the editor must start at "no track" for
    // track 0 to count as a change.
    currentTrackIndex = -1;

    // Without a message bus dockServices stays empty, and showEffectsDock() then refuses to open a
    // dock.
    if (context.getMessageBus() != nullptr)
        setDockServices (context.services);

    // The chain is built once and keeps references to both targets, so the next target must
    // outlive the editor.
    if (context.nextCommandTarget != nullptr)
        nextTargetChain = std::make_unique<NextTargetChain> (*context.nextCommandTarget, *this);

    setCommandManager (context.commandManager);

    // The editor starts a history of its own: nothing from before it can be undone here.
    if (auto* undo = context.getUndoManager())
        undo->clearUndoHistory();

    if (tempoSource != nullptr)
        tempoSource->addListener (this);

    // Takes the tempo before the first track is laid out; showTrack() calls it again to apply that
    // track's multiplier.
    tempoChanged();
    showTrack (0);
}

// Takes the editor apart in dependency order: callbacks are silenced first, then the dock goes
// while the lanes still exist, then the commands, and last the lanes and the marker bar that the
// listeners refer to.
LoopEditorComponent::~LoopEditorComponent()
{
    // A timer callback after this point would touch views that are being deleted.
    stopTimer();

    if (tempoSource != nullptr)
        tempoSource->removeListener (this);

    listenTo (nullptr);

    // The dock clears the effect lane as it goes, so it must go while the editor is whole; a
    // dock that others still hold no longer reaches the editor.
    effectsDock.reset();

    // Links still listed here belong to docks with other holders. They are cut, not deleted, since
    // each is deleted with its dock.
    for (auto* link : dockLinks)
        link->owner = nullptr;
    // The commands refer to the editor and its lanes, so they go before the lanes do.
    commands.reset();
    markerBar->removeListener (this);
    viewRange.removeListener (this);
    rulerModel.removeListener (this);
    gridSettings.removeListener (this);
    session.removeListener (this);
    // Needs the lane's address, so it has to come before mainLane is reset.
    ruler.removeListener (mainLane.get());
    effectLane.reset();
    mainLane.reset();
    markerBar.reset();
    viewRange.setRuler (nullptr);
}

void LoopEditorComponent::setCommandManager (juce::ApplicationCommandManager* manager)
{
    // Passing the same manager again keeps the registered commands and their ticks.
    if (manager == commandManager)
        return;

    // The old commands go before the new ones are made, so two sets are never registered at once.
    commands.reset();
    commandManager = manager;

    if (manager != nullptr)
    {
        commands = std::make_unique<LoopEditorCommands> (*manager, *this, session);
        // New commands know neither the current tool nor whether the track is modified, so both
        // states are set again. For the slip, reverse and pitch tools this also hides the effects.
        selectTool (currentTool);
        updateResetToAutoCommand();
    }
}

juce::ApplicationCommandTarget* LoopEditorComponent::getNextCommandTarget()
{
    // Null when the context named no next target, which ends JUCE's search at the editor.
    return nextTargetChain.get();
}

void LoopEditorComponent::setPatternFolders (const juce::File& userFolder, const juce::File& factoryFolder)
{
    // Replaces the whole folder object, so a reference obtained earlier from getPatternFolder()
    // must not be kept across this call.
    patterns = std::make_unique<PresetFolder> (userFolder, factoryFolder, "editorpreset", true);
}

void LoopEditorComponent::applyColours()
{
    setColour (zel::DataViewRuler::backgroundColourId, SvColours::editorRulerBackground);
    setColour (zel::DataViewRuler::foregroundColourId, SvColours::editorToolbarLabels);
    setColour (0x2d10002, SvColours::editorToolbarBg);
    setColour (0x2d10003, SvColours::accent);
}

//==============================================================================
EditorTrack* LoopEditorComponent::getCurrentTrack() const
{
    // The track is looked up by index on each call instead of being stored, so callers must be
    // ready for null once the session has changed.
    return currentTrackIndex >= 0 ? session.getTrack (currentTrackIndex) : nullptr;
}

void LoopEditorComponent::setCurrentTrackIndex (int index)
{
    // An index without a track is ignored and the shown track stays. To show none, call setTrack()
    // with null.
    if (index < 0 || session.getTrack (index) == nullptr)
        return;

    showTrack (index);
}

void LoopEditorComponent::setTrack (EditorTrack* track)
{
    showTrack (track != nullptr ? session.indexOfTrack (track) : -1);
}

// Switches everything the editor shows to the track at an index, or to nothing for an index
// without a track. It lets go of the old track and its dock, connects the new one, and then tells
// the editor's listeners. Both branches leave the lanes, the view length and the commands in a
// state that fits the result.
void LoopEditorComponent::showTrack (int index)
{
    // Invalid indices become -1 before the comparison below, so repeated calls with different bad
    // indices count as no change.
    if (index < 0 || session.getTrack (index) == nullptr)
        index = -1;

    if (index == currentTrackIndex)
        return;

    // Must come before the work below, or changes in the old track would still call back while the
    // views are being moved.
    listenTo (nullptr);

    // A dock belongs to one track: the new track gets a new dock, shown if the old one was.
    const auto dockWasShowing = effectsDock != nullptr && effectsDock->getParentComponent() != nullptr;
    effectsDock.reset();
    currentTrackIndex = index;

    // From here on null means that no track is shown.
    auto* track = getCurrentTrack();

    if (track != nullptr)
    {
        // Comes before the layout work, because the new track's tempo multiplier changes how beats
        // turn into seconds.
        tempoChanged();
        listenTo (track);
        mainLane->setRegionSequence (&track->getSequence());

        // A track with effects opens the dock by itself; one without gets it only if the dock was
        // open before the switch.
        if (track->getNumEffects() > 0 || dockWasShowing)
            showEffects();
        else
            showEffectLane (nullptr);

        // The markers come before the view length and the zoom, since zoomAll() reads the loop
        // from the markers.
        syncMarkersFromTrack();
        setLanesVisible (trackHasContent (false));

        // A solo stays on while the user moves between tracks: it goes with the shown track.
        if (player != nullptr)
        {
            player->setEditorToggle (session.hasSoloedTracks());
            player->playItemReference (referenceToShownTrackItem (session, *track));
        }

        updateViewLength();
    }
    else
    {
        // There is no track to make a new dock for, so the dock area is told to hide the old one.
        if (dockWasShowing)
            hideEffects();

        showEffectLane (nullptr);
        mainLane->setRegionSequence (nullptr);
        setLanesVisible (false);
        updateViewLength();
    }

    updateResetToAutoCommand();
    updateFileNameStrip();
    invokeZoomAllLater();
    repaint();

    // The lock belongs to the listener array and is re-entrant, so a callback on this thread can
    // still add or remove listeners.
    const juce::ScopedLock sl (editorListeners.getLock());

    // Walking backwards lets a listener remove itself during its callback without another being
    // skipped. An index beyond a shrunken array gives null, hence the test.
    for (int i = editorListeners.size(); --i >= 0;)
        if (auto* listener = editorListeners[i])
            listener->selectedTrackChanged (track);
}

void LoopEditorComponent::listenTo (EditorTrack* track)
{
    // Listening is tied to listenedTrack and not to the index, so the listener is taken off the
    // very track it was put on.
    if (listenedTrack != nullptr)
        listenedTrack->removeListener (this);

    listenedTrack = track;

    if (listenedTrack != nullptr)
        listenedTrack->addListener (this);
}

void LoopEditorComponent::addEditorListener (EditorListener* listener)
{
    // A listener added twice is kept once, so a single removal is enough.
    if (listener != nullptr)
        editorListeners.addIfNotAlreadyThere (listener);
}

void LoopEditorComponent::removeEditorListener (EditorListener* listener)
{
    editorListeners.removeFirstMatchingValue (listener);
}

//==============================================================================
bool LoopEditorComponent::trackHasContent (bool countLoading) const
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return false;

    // With countLoading a track whose audio is still on its way counts as filled, which keeps the
    // lanes from vanishing during a load.
    if (countLoading && track->isLoadingAudio())
        return true;

    // Audio that is about to be replaced by a new source does not count.
    return track->getSourceAudio() != nullptr && ! track->isAwaitingNewSource();
}

// Decides in one place what can be seen: compact mode keeps the main lane and the play cursor but
// drops the ruler, the marker bar and the effect lane.
void LoopEditorComponent::setLanesVisible (bool hasContent)
{
    mainLane->setVisible (hasContent);
    playCursor.setVisible (hasContent);
    ruler.setVisible (! compact && hasContent);
    markerBar->setVisible (! compact && hasContent);

    // The effect lane needs both a dock and a chosen entry. It covers the same area as the main
    // lane, whose regions are dimmed beneath it.
    const auto effectShown = ! compact && hasContent && effectsDock != nullptr && shownEffectLane != nullptr;
    effectLane->setVisible (effectShown);
    mainLane->setRegionsDimmed (effectShown);
}

RegionSequenceEditor& LoopEditorComponent::getActiveLane() noexcept
{
    // A visible effect lane without a sequence has nothing to edit, so commands fall back to the
    // main lane.
    if (effectLane->isVisible() && effectLane->getRegionSequence() != nullptr)
        return *effectLane;

    return *mainLane;
}

//==============================================================================
void LoopEditorComponent::tempoChanged()
{
    // A tempo source overrides the session's timebase. A track multiplier of 0.5 turns 120 BPM
    // into 60; a multiplier that is zero, negative or not finite is ignored.
    auto newTempo = tempoSource != nullptr ? tempoSource->getTempo() : session.getTimebase().tempo;

    if (auto* track = getCurrentTrack())
    {
        const auto multiplier = track->getTempoMultiplier();

        if (std::isfinite (multiplier) && multiplier > 0.0)
            newTempo *= multiplier;
    }

    // The negated comparison also catches NaN, which would make each later conversion useless.
    if (newTempo == tempo || ! (newTempo > 0.0) || ! std::isfinite (newTempo))
        return;

    // The beats in view stay in view.
    const auto firstBeat = toBeats (viewRange.getVisibleStart());
    const auto lastBeat = toBeats (viewRange.getVisibleEnd());
    // All three are converted with the old tempo, so they must be read before it is replaced. A
    // view of 2 to 4 seconds at 120 BPM is beats 4 to 8, and at 60 BPM it becomes 4 to 8 seconds.
    const auto lengthBeats = toBeats (viewRange.getRangeEnd());

    tempo = newTempo;
    rulerModel.setTempo (tempo);
    mainLane->updateLayout();
    effectLane->updateLayout();

    // The range end is moved before the visible range, so that the view is set against the new
    // length.
    viewRange.setRangeEnd (toSeconds (lengthBeats));
    viewRange.setVisibleRange (toSeconds (firstBeat), toSeconds (lastBeat));
    repaint();
}

juce::Range<double> LoopEditorComponent::getContentRangeInBeats() const
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return {};

    // The range begins where the view range does, not at the first region.
    const auto start = toBeats (viewRange.getRangeStart());
    auto end = juce::jmax (start, track->getContentRange().getEnd());
    const auto loopEnd = markerBar->getMarker (LoopMarkerBar::loopEnd).getShownPosition();

    // A loop end that is NaN fails this comparison and leaves the content's end in force.
    if (loopEnd > end)
        end = loopEnd;

    return {start, end};
}

juce::Range<double> LoopEditorComponent::getViewContentRange() const
{
    const auto beats = getContentRangeInBeats();
    return {toSeconds (beats.getStart()), toSeconds (beats.getEnd())};
}

// Makes the scrollable length fit the track: the furthest end among the main sequence, the effect
// sequences and the loop, plus 16 beats of room. Content ending at beat 10 with a loop end at 12
// gives 28 beats.
void LoopEditorComponent::updateViewLength()
{
    // Without a tempo source nothing announces a new session tempo: it is read here.
    if (tempoSource == nullptr)
        tempoChanged();

    auto* track = getCurrentTrack();

    if (track == nullptr)
    {
        // An empty range leaves nothing to scroll through.
        viewRange.setRangeEnd (viewRange.getRangeStart());
        return;
    }

    auto content = track->getSequence().getRange();

    // Effect regions may reach past the main sequence, and they must stay reachable in the effect
    // lane.
    for (int i = 0; i < track->getNumEffects(); ++i)
        if (auto* entry = track->getEffectEntry (i))
            content = content.getUnionWith (entry->getSequence().getRange());

    auto beats = content.getEnd();
    const auto loopEnd = track->getLoopEnd();

    if (std::isfinite (loopEnd) && loopEnd > beats)
        beats = loopEnd;

    // Short or non-finite content counts as 4 beats, so the shortest length is 4 + 16 = 20 beats.
    if (! std::isfinite (beats) || beats < 4.0)
        beats = 4.0;

    viewRange.setRangeEnd (toSeconds (beats + 16.0));
    mainLane->updateLayout();
    effectLane->updateLayout();
}

double LoopEditorComponent::snapBeat (double beats, int direction)
{
    // Snapping happens in seconds on the view range, so the beat is converted there and back. Both
    // conversions use the same tempo.
    return toBeats (viewRange.snap (toSeconds (beats), direction));
}

void LoopEditorComponent::setSnapEnabled (bool enabled)
{
    // Only the settings are written here; the view range takes its value from them in
    // gridSettingsChanged().
    gridSettings.setSnapEnabled (enabled);
}

void LoopEditorComponent::gridSettingsChanged (LoopEditorGridSettings& settings)
{
    viewRange.setSnapEnabledByDefault (settings.isSnapEnabled());
    viewRange.setSnapToggleModifiers (settings.getSnapInvertingModifiers());
}

bool LoopEditorComponent::isSnapActive() const
{
    return viewRange.isSnapActive();
}

//==============================================================================
double LoopEditorComponent::mapPlayPosition (double seconds) const
{
    // Turns a place on the timeline into the time since playback's start at the play offset. With
    // a loop from beat 4 to 12 and the offset at 6, beat 7 gives 1 beat, while beat 5 lies before
    // the offset and gives 7 beats: 6 up to the loop end and 1 more after it.
    const auto s = markerBar->getMarker (LoopMarkerBar::loopStart).getShownPosition();
    const auto e = markerBar->getMarker (LoopMarkerBar::loopEnd).getShownPosition();
    const auto o = markerBar->getMarker (LoopMarkerBar::playOffset).getShownPosition();
    auto p = toBeats (seconds);

    // A place outside the loop is treated as the loop start.
    if (p < s || p > e)
        p = s;

    // Playback starts at the offset: the position is taken from there, folded into the loop.
    p -= o - s;

    // One loop length is enough as long as the offset lies inside the loop. The check further down
    // catches what an offset outside it leaves over.
    if (p < s)
        p += e - s;

    if (p > e)
        p -= e - s;

    if (p < s || p > e)
        p = s;

    return toSeconds (p - s);
}

void LoopEditorComponent::playFrom (double seconds)
{
    // Without a track there is no loop to map into, so just the cursor moves.
    if (getCurrentTrack() == nullptr)
    {
        setStartCursor (seconds);
        return;
    }

    const auto start = mapPlayPosition (seconds);

    // The start cursor is left where the play cursor starts (the play offset and the time into
    // the loop, come round into the loop as the play cursor is), so that Play after a Stop
    // starts there again.
    const auto loopStart = toSeconds (markerBar->getMarker (LoopMarkerBar::loopStart).getShownPosition());
    const auto loopEnd = toSeconds (markerBar->getMarker (LoopMarkerBar::loopEnd).getShownPosition());
    auto shown = toSeconds (markerBar->getMarker (LoopMarkerBar::playOffset).getShownPosition()) + start;

    // Undoes the folding of mapPlayPosition(). In beats, a loop from 4 to 12 with the offset at 6
    // and a click at 5 gives 7, then 6 + 7 = 13, and 13 - 8 = 5, the clicked place again.
    if (shown > loopEnd && loopEnd > loopStart)
        shown -= loopEnd - loopStart;

    setStartCursor (shown);

    if (player != nullptr)
        player->jumpToTime (start);
}

// Moves the play cursor and shows the effects' modulated values at that place. The samples are
// counted from the play offset, not from the start of the timeline.
void LoopEditorComponent::setPlayPosition (int samples)
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return;

    auto t = toSeconds (markerBar->getMarker (LoopMarkerBar::playOffset).getShownPosition());

    // Until a sample rate is known the cursor stays at the play offset.
    if (sampleRate > 0.0)
        t += samples / sampleRate;

    // Past the loop end the position comes round by whole loop lengths; a loop of no length
    // (or none that is a number) does not wrap.
    const auto loopStart = toSeconds (markerBar->getMarker (LoopMarkerBar::loopStart).getShownPosition());
    const auto loopEnd = toSeconds (markerBar->getMarker (LoopMarkerBar::loopEnd).getShownPosition());
    const auto loopLength = loopEnd - loopStart;

    if (std::isfinite (loopLength) && loopLength > 0.0 && t > loopEnd)
    {
        // With a loop from 4 to 12 seconds, 13 gives 9 mod 8 = 1 and so 5 seconds. At 20 the
        // remainder is 0 and the cursor is put at the loop end instead of the start.
        const auto into = std::fmod (t - loopStart, loopLength);
        t = into > 0.0 ? loopStart + into : loopEnd;
    }

    cursors.getCursor (LoopEditorPlayCursor::playCursorId).setPosition (t);

    if (effectsDock == nullptr)
        return;

    // Regions are placed in beats, so the wrapped time is converted once for all effects.
    const auto beat = toBeats (t);

    // Effect i belongs to dock slot i. Both counts limit the loop because the dock may not have as
    // many slots as the track has effects.
    for (int i = 0; i < track->getNumEffects() && i < effectsDock->getNumSlots(); ++i)
    {
        auto* entry = track->getEffectEntry (i);
        auto* slot = effectsDock->getSlot (i);
        auto* editor = slot != nullptr ? slot->getEditor() : nullptr;

        if (entry == nullptr || entry->getEffect() == nullptr || editor == nullptr)
            continue;

        // The cast gives null both where no region lies and for a region of another type; either
        // way the editor drops the value it showed before. The beat is passed relative to the
        // region's start.
        if (auto* region = dynamic_cast<EditorEffectRegion*> (entry->getSequence().getRegionAt (beat)))
            editor->showModulatedValue (region->getLength(), beat - region->getPosition(), region->getModulationList());
        else
            editor->clearModulatedValue();
    }
}

double LoopEditorComponent::getEditCursorPosition()
{
    // The edit cursor has identifier 1. It is searched for in the list so that asking does not
    // create it, and without it the position is 0.
    for (const auto& listedCursor : cursors.getCursors())
        if (listedCursor.getId() == 1)
            return listedCursor.getPosition();

    return 0.0;
}

bool LoopEditorComponent::isEditCursorVisible()
{
    // Asking makes no cursor: one the lanes never set is not shown.
    for (const auto& listedCursor : cursors.getCursors())
        if (listedCursor.getId() == 1)
            return listedCursor.isVisible();

    return false;
}

void LoopEditorComponent::hideEditCursor()
{
    mainLane->hideEditCursor();
}

//==============================================================================
double LoopEditorComponent::getZoom() const
{
    return viewRange.getZoom();
}

void LoopEditorComponent::setZoom (double fraction)
{
    // The centre is read before the zoom changes the visible range it is worked out from.
    const auto anchor = getZoomCentre();
    viewRange.setZoom (fraction);
    viewRange.centreOn (anchor);
}

void LoopEditorComponent::zoomIn()
{
    const auto anchor = getZoomCentre();

    // A view gesture still in progress is closed first, so that this zoom is not taken as part of
    // it.
    if (isViewGestureActive())
        endViewGesture();

    viewRange.zoomIn();
    viewRange.centreOn (anchor);
}

void LoopEditorComponent::zoomOut()
{
    viewRange.zoomOut();
}

// Fits the main sequence and the loop into the view, whichever reaches further on each side.
// Without a track the sequence counts as beats 0 to 4.
void LoopEditorComponent::zoomAll()
{
    auto sequence = juce::Range<double> (0.0, 4.0);

    if (auto* track = getCurrentTrack())
        sequence = track->getSequence().getRange();

    const auto first = juce::jmin (markerBar->getMarker (LoopMarkerBar::loopStart).getShownPosition(), sequence.getStart());
    const auto last = juce::jmax (markerBar->getMarker (LoopMarkerBar::loopEnd).getShownPosition(), sequence.getEnd());
    auto start = toSeconds (first);
    auto end = toSeconds (last);

    // Ten percent is added at the end and about 20 pixels on both sides. For 0 to 10 seconds at a
    // width of 1000, the span is 11 and the pad 0.22, giving -0.22 to 11.22.
    if (! compactMargins)
    {
        const auto span = (end - start) * 1.1;
        const auto pad = getWidth() > 0 ? span / getWidth() * 20.0 : 0.0;
        // The end is worked out from the unpadded start, so this line must stay before the next
        // one. A width of 0 gives no pad and avoids a division by zero.
        end = start + span + pad;
        start -= pad;
    }

    viewRange.setVisibleRange (start, end);
}

void LoopEditorComponent::toggleWaveformZoom()
{
    // The flag lives here; the command's tick only mirrors it and is skipped when there are no
    // commands.
    waveformZoomed = ! waveformZoomed;

    if (commands != nullptr)
        commands->setTicked (LoopEditorCommands::zoomWaveform, waveformZoomed);

    mainLane->repaint();
}

void LoopEditorComponent::invokeZoomAllLater()
{
    // Runs after the current call has returned, when the layout and the view length have settled.
    // The safe pointer covers an editor deleted in the meantime.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<LoopEditorComponent> (this)]
                                     {
                                         if (safe != nullptr)
                                             safe->zoomAll();
                                     });
}

void LoopEditorComponent::setCompactMargins (bool shouldBeCompact)
{
    compactMargins = shouldBeCompact;
    // Compact margins leave no overscroll, and zoomAll() adds no padding then.
    viewRange.setOverscrollBefore (shouldBeCompact ? 0.0 : 0.2);
    viewRange.setOverscrollAfter (shouldBeCompact ? 0.0 : 0.2);
    invokeZoomAllLater();
}

// Scrolls while a drag is held within 10 pixels of the left or right edge, by 2 percent of the
// visible span each time. Returns false elsewhere, and then requests no repeat.
bool LoopEditorComponent::autoScroll (const juce::MouseEvent& event)
{
    // The event may come from a child component, so its position is first brought into the
    // editor's coordinates.
    const auto x = event.getEventRelativeTo (this).x;
    const auto width = getWidth();
    const auto start = viewRange.getVisibleStart();
    const auto span = viewRange.getVisibleLength();

    if (x >= 0 && x <= 9)
    {
        const auto newStart = start - span * 0.02;
        // Setting both ends keeps the span the same; moving the start alone would zoom.
        viewRange.setVisibleRange (newStart, newStart + span);
    }
    else if (x >= width - 10 && x < width)
    {
        viewRange.setVisibleEnd (viewRange.getVisibleEnd() + span * 0.02);
    }
    else
    {
        return false;
    }

    // Asks JUCE to repeat the drag event every 100 ms, so scrolling goes on while the mouse is
    // held still.
    juce::Desktop::getInstance().beginDragAutoRepeat (100);
    return true;
}

void LoopEditorComponent::updateResetToAuto()
{
    updateResetToAutoCommand();

    // The manager is told as well, so that menus and buttons showing the command refresh their
    // state.
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

void LoopEditorComponent::updateResetToAutoCommand()
{
    if (commands == nullptr)
        return;

    auto* track = getCurrentTrack();
    // "Reset to auto" is offered only while the track differs from its cleared state; without a
    // track it is off.
    commands->setActive (LoopEditorCommands::resetToAuto, track != nullptr && track->isModifiedSinceClear());
}

bool LoopEditorComponent::isViewGestureActive() const
{
    return viewRange.isViewGestureActive();
}

void LoopEditorComponent::endViewGesture()
{
    viewRange.endViewGesture();
}

//==============================================================================
double LoopEditorComponent::findZoomCentre (juce::Range<double> view, std::optional<double> editCursor,
                                            juce::Range<double> loop)
{
    if (editCursor.has_value() && *editCursor >= view.getStart() && *editCursor < view.getEnd())
        return *editCursor;

    if (view.getStart() < loop.getStart() && view.getEnd() > loop.getEnd())
        return loop.getStart() + loop.getLength() / 2.0;

    return view.getStart() + view.getLength() / 2.0;
}

double LoopEditorComponent::getZoomCentre() const
{
    std::optional<double> editCursor;

    // A hidden edit cursor keeps its position but must not attract the zoom.
    for (const auto& listedCursor : cursors.getCursors())
        if (listedCursor.getId() == 1 && listedCursor.isVisible())
            editCursor = listedCursor.getPosition();

    const juce::Range<double> loop (toSeconds (markerBar->getMarker (LoopMarkerBar::loopStart).getShownPosition()),
                                    toSeconds (markerBar->getMarker (LoopMarkerBar::loopEnd).getShownPosition()));

    return findZoomCentre (viewRange.getVisibleRange(), editCursor, loop);
}

//==============================================================================
void LoopEditorComponent::syncMarkersFromTrack()
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return;

    const std::pair<int, double> values[] = {{LoopMarkerBar::loopStart, track->getLoopStart()},
                                             {LoopMarkerBar::loopEnd, track->getLoopEnd()},
                                             {LoopMarkerBar::playOffset, track->getLoopOffset()}};

    for (const auto& [kind, value] : values)
    {
        auto& marker = markerBar->getMarker (kind);

        // Equal values are not written, so a sync that changes nothing sets no marker.
        if (differs (marker.getPosition(), value))
            marker.setPosition (value);
    }

    // All markers are placed again, even unchanged ones, because the tempo or the view may have
    // moved their pixels.
    for (const auto& marker : markerBar->getMarkers())
    {
        marker->updatePosition();
        marker->repaint();
    }

    markerBar->repaint();
}

// Writes the marker positions of the bar to the track as one undo step, the opposite direction of
// syncMarkersFromTrack().
void LoopEditorComponent::markerMoved (LoopMarkerBar& bar, LoopMarkerBar::Marker&)
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return;

    // While the whole loop is dragged on the bar it tells once, on release.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        // This matches a drag on the bar itself. For a drag over another component the loop runs
        // on and the move is written to the track at once.
        if (source.isDragging() && source.getComponentUnderMouse() == &bar)
        {
            repaint();
            return;
        }
    }

    if (auto* undo = getUndoManager())
        undo->beginNewTransaction ("move markers");

    // While this is set, loopMarkersChanged() ignores the track. Otherwise the first setter could
    // copy the old end and offset back onto the markers.
    syncingMarkers = true;

    // All three are read before any is written, so a side effect of one setter can't alter the
    // others.
    const auto start = bar.getMarker (LoopMarkerBar::loopStart).getPosition();
    const auto end = bar.getMarker (LoopMarkerBar::loopEnd).getPosition();
    const auto offset = bar.getMarker (LoopMarkerBar::playOffset).getPosition();

    if (differs (track->getLoopStart(), start))
        track->setLoopStart (start);

    if (differs (track->getLoopEnd(), end))
        track->setLoopEnd (end);

    if (differs (track->getLoopOffset(), offset))
        track->setLoopOffset (offset);

    // Cleared before scheduleRefresh(), which starts no timer while the flag is set.
    syncingMarkers = false;
    updateResetToAutoCommand();
    scheduleRefresh (false);
    repaint();
}

//==============================================================================
void LoopEditorComponent::scheduleRefresh (bool slow)
{
    updateResetToAutoCommand();

    // Starting a running timer restarts it, so a burst of changes ends in a single refresh. The
    // slow form waits for 100 ms of quiet, and the latest call decides the delay.
    if (! syncingMarkers)
        startTimer (slow ? 100 : 1);
}

void LoopEditorComponent::timerCallback()
{
    // A drag under way is not disturbed; the refresh waits for the release.
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        return;

    // Reached only without a drag. The early return leaves the timer running, so the refresh is
    // tried again until the mouse is released.
    stopTimer();
    updateViewLength();
    updateFileNameStrip();
    repaint();
}

void LoopEditorComponent::loopMarkersChanged (EditorTrack& track)
{
    // Skips changes that markerMoved() is making itself, since the markers already show them.
    if (&track != getCurrentTrack() || syncingMarkers)
        return;

    syncMarkersFromTrack();
    updateResetToAutoCommand();
    scheduleRefresh (false);
}

void LoopEditorComponent::trackChanged (EditorTrack& track)
{
    if (&track != getCurrentTrack())
        return;

    // Loading audio counts as content here, so a change during a load keeps the lanes in view.
    setLanesVisible (trackHasContent (true));
    tempoChanged();

    if (! syncingMarkers)
        scheduleRefresh (true);
}

void LoopEditorComponent::effectsChanged (EditorTrack& track)
{
    if (&track == getCurrentTrack() && ! syncingMarkers)
        scheduleRefresh (false);
}

void LoopEditorComponent::effectChanged (EditorTrack& track, EditorTrackEffect* entry)
{
    if (&track != getCurrentTrack() || syncingMarkers)
        return;

    // Brings the changed effect forward in the dock; the entry already shown is left alone.
    if (effectsDock != nullptr && entry != nullptr && entry != shownEffectLane)
        effectsDock->selectEffectEntry (entry);

    scheduleRefresh (true);
}

// Refreshes at once what depends on the content, then schedules the slower repeat. Unlike
// trackChanged(), it does not count loading audio as content.
void LoopEditorComponent::trackContentReplaced (EditorTrack& track)
{
    if (&track != getCurrentTrack())
        return;

    setLanesVisible (trackHasContent (false));
    syncMarkersFromTrack();
    mainLane->updateLayout();
    effectLane->updateLayout();
    tempoChanged();

    if (! syncingMarkers)
        scheduleRefresh (true);

    // The view length is set now, not left to the timer, because the zoom queued below needs the
    // new range.
    updateResetToAutoCommand();
    updateViewLength();
    invokeZoomAllLater();
}

void LoopEditorComponent::gridChanged()
{
    ruler.refresh();
    repaint();
}

void LoopEditorComponent::visibleRangeChanged()
{
    // Same pattern as in showTrack(): re-entrant lock, backwards walk and null test, so listeners
    // may remove themselves.
    const juce::ScopedLock sl (editorListeners.getLock());

    for (int i = editorListeners.size(); --i >= 0;)
        if (auto* listener = editorListeners[i])
            listener->editorViewChanged();
}

//==============================================================================
bool LoopEditorComponent::openEffectsDock()
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return false;

    // An opener set through setEffectsDock() takes the place of the built-in dock entirely,
    // including its result.
    if (dockOpener != nullptr)
        return dockOpener (*track);

    return showEffects();
}

void LoopEditorComponent::setDockServices (const AppServices& services)
{
    dockServices = services;
    // The old handler goes first, so a null bus leaves none, and a new bus does not bring a second
    // one. The handler captures this and is owned by the editor.
    coloursChangedHandler.reset();

    if (services.messageBus != nullptr)
        coloursChangedHandler = std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
            *services.messageBus,
            [this]
            {
                applyColours();
                repaint();
            });
}

bool LoopEditorComponent::showEffects()
{
    auto* track = getCurrentTrack();

    // A track without a source item has nothing to apply effects to, so no dock is opened for it.
    if (track == nullptr || track->getSourceUuid().isNull())
        return false;

    if (! showEffectsDock())
        return false;

    // Selected only after the dock is open. The drag tool is not one of the tools for which
    // selectTool() hides the effects again.
    selectTool (dragToolCommand);
    return true;
}

bool LoopEditorComponent::showEffectsDock()
{
    auto* track = getCurrentTrack();

    if (track == nullptr || ! dockServices.has_value() || dockServices->messageBus == nullptr)
        return false;

    // An existing dock for the same track is reused, so hiding and showing it does not build it
    // anew.
    if (effectsDock == nullptr || effectsDock->getTrack() != track)
    {
        effectsDock.reset();
        effectsDock = makeEffectsDock (*track);
    }

    auto& bus = *dockServices->messageBus;
    bus.post<EffectsShownMessage>();
    // The message shares ownership of the dock, so a receiver can keep it after the editor lets
    // go. This is the case DockLink provides for.
    bus.post<EffectsDock::ShowDockMessage> (std::shared_ptr<juce::Component> (effectsDock));
    // The first effect is selected before the visibility update, which shows the effect lane only
    // for a chosen entry.
    effectsDock->selectEffectEntry (track->getEffectEntry (0));
    setLanesVisible (trackHasContent (false));
    return true;
}

void LoopEditorComponent::hideEffects()
{
    if (dockServices.has_value() && dockServices->messageBus != nullptr)
        dockServices->messageBus->post<EffectsDock::HideDockMessage>();

    // The dock object itself is kept in effectsDock for the next showEffectsDock(); just its lane
    // is emptied.
    showEffectLane (nullptr);
}

bool LoopEditorComponent::isEffectsVisible() const
{
    // A dock that exists but sits in no parent, as after being taken out of its place, counts as
    // not visible.
    return effectsDock != nullptr && effectsDock->getParentComponent() != nullptr && effectsDock->isVisible();
}

void LoopEditorComponent::selectEffectEntry (EditorTrackEffect* entry)
{
    if (effectsDock != nullptr)
        effectsDock->selectEffectEntry (entry);
}

// Puts an effect's sequence into the effect lane, or empties the lane for null. The entry is not
// owned, so null must be passed before the shown entry is deleted.
void LoopEditorComponent::showEffectLane (EditorTrackEffect* entry)
{
    shownEffectLane = entry;

    if (entry != nullptr)
    {
        // Setting the same sequence again is avoided, so the lane is not reset when its entry is
        // merely selected again.
        if (effectLane->getRegionSequence() != &entry->getSequence())
            effectLane->setRegionSequence (&entry->getSequence());
    }
    else if (effectLane->getRegionSequence() != nullptr)
    {
        effectLane->setRegionSequence (nullptr);
    }

    // The main lane's visibility stands for "the track has content", as setLanesVisible() left it.
    const auto shown = entry != nullptr && ! compact && mainLane->isVisible();
    effectLane->setVisible (shown);
    mainLane->setRegionsDimmed (shown);
    repaint();
}

void LoopEditorComponent::showRegionEditor (EditorTrack* track)
{
    regionEditorTrack = track;

    // The dock that goes takes its effect lane with it.
    if (track == nullptr)
        showEffectLane (nullptr);

    repaint();
}

void LoopEditorComponent::showNoEffectsDock()
{
    if (dockCloser != nullptr)
        dockCloser();
}

void LoopEditorComponent::setEffectsDock (std::function<bool (EditorTrack&)> opener, std::function<void()> closer)
{
    dockOpener = std::move (opener);
    dockCloser = std::move (closer);
}

//==============================================================================
void LoopEditorComponent::getAllCommands (juce::Array<juce::CommandID>& result)
{
    if (commands != nullptr)
    {
        // With registered commands their list is complete, and the short list below would repeat
        // identifiers.
        commands->getAllCommands (result);
        return;
    }

    for (auto id : toolCommands)
        result.add (id);

    result.add (zoomAllCommand);
}

void LoopEditorComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commands != nullptr)
    {
        commands->getCommandInfo (commandID, result);
        return;
    }

    // Without a command manager the descriptions come straight from the registry table, so names
    // and keys agree with the registered commands.
    for (const auto& description : getOwnerCommands (CommandOwner::loopEditor))
    {
        if (description.commandID != commandID)
            continue;

        result.setInfo (description.shortName,
                        description.description.isNotEmpty() ? description.description : description.shortName,
                        getDefaultCategory (CommandOwner::loopEditor), 0);

        // A key code of -1 marks a command without a key.
        if (description.keyCode != -1)
            result.addDefaultKeypress (description.keyCode, juce::ModifierKeys (description.modifiers));

        // Zoom all is an action, not a state, so it is left out of the tick marks.
        if (commandID != zoomAllCommand)
            result.setTicked (commandID == currentTool);

        return;
    }
}

bool LoopEditorComponent::perform (const InvocationInfo& info)
{
    if (commands != nullptr)
        return commands->perform (info);

    if (info.commandID == zoomAllCommand)
    {
        zoomAll();
        return true;
    }

    for (auto id : toolCommands)
    {
        if (id == info.commandID)
        {
            selectTool (id);
            return true;
        }
    }

    // False lets JUCE pass the command on to the next target.
    return false;
}

void LoopEditorComponent::selectTool (int toolCommand)
{
    // The slip, reverse and pitch tools close the effects, so the main lane is the one being
    // edited.
    if (toolCommand == slipToolCommand || toolCommand == reverseToolCommand || toolCommand == pitchToolCommand)
        hideEffects();

    currentTool = toolCommand;
    // Both lanes get the tool, so it is already right when the active lane changes.
    mainLane->setTool (laneToolForCommand (toolCommand), false);
    effectLane->setTool (laneToolForCommand (toolCommand), false);

    if (commands != nullptr)
        for (auto id : toolCommands)
            commands->setTicked (id, id == toolCommand);
}

// Translates a command identifier into the lanes' own tool number; an unknown one gives the drag
// tool.
int LoopEditorComponent::laneToolForCommand (int commandID)
{
    switch (commandID)
    {
    case splitToolCommand:
        return RegionSequenceEditor::splitToolId;
    case slipToolCommand:
        return RegionSequenceEditor::slipToolId;
    case muteToolCommand:
        return RegionSequenceEditor::muteToolId;
    case reverseToolCommand:
        return RegionSequenceEditor::reverseToolId;
    case pitchToolCommand:
        return RegionSequenceEditor::pitchToolId;
    case pencilToolCommand:
        return RegionSequenceEditor::drawToolId;
    case dragToolCommand:
    default:
        return RegionSequenceEditor::dragToolId;
    }
}

void LoopEditorComponent::setStartCursor (std::optional<double> seconds)
{
    // An empty value means that there is no start cursor.
    startCursor = seconds;
    repaint();
}

void LoopEditorComponent::setCompact (bool shouldBeCompact)
{
    // Set first, because setLanesVisible() and resized() below read it.
    compact = shouldBeCompact;
    setLanesVisible (trackHasContent (false));
    mainLane->deselectAll();
    setCompactMargins (shouldBeCompact);
    updateViewLength();
    // Called directly, since the size has not changed and JUCE would not call it, yet the ruler
    // and marker bar gain or lose their space.
    resized();

    // The regions draw their compact face from the flag; their cached pictures are stale.
    if (auto* sequence = mainLane->getRegionSequence())
        for (int i = 0; i < sequence->getNumRegions(); ++i)
            if (auto* c = mainLane->getComponentFor (*sequence->getRegion (i)))
                c->repaint();

    repaint();
}

void LoopEditorComponent::sessionContentChanged (EditorSession&)
{
    // The shown index stays the same, but the track behind it may have other content, so the lane
    // is given its sequence again.
    if (auto* track = getCurrentTrack())
        mainLane->setRegionSequence (&track->getSequence());

    syncMarkersFromTrack();
    setLanesVisible (trackHasContent (false));
    // Also covers a track that has vanished: the view range is then emptied.
    updateViewLength();
    updateFileNameStrip();
    repaint();
}

void LoopEditorComponent::sessionCleared (EditorSession& s)
{
    sessionContentChanged (s);
}

void LoopEditorComponent::updateFileNameStrip()
{
    const auto* track = getCurrentTrack();

    if (track == nullptr || track->getSourceUuid().isNull())
    {
        // Clearing the name matters beyond the strip, because paint() shows its "No item selected"
        // text when the name is empty.
        fileNameStrip.setItemName ({});
        fileNameStrip.setQuality (EditorFileNameAndQualityComponent::fullQuality);
        return;
    }

    auto name = session.getItemRecord (track).name;

    // The track's own source name stands in while the session's record has no name.
    if (name.isEmpty())
        name = track->getSourceName();

    fileNameStrip.setItemName (name);
    fileNameStrip.setQuality (track->getMaxSourceKind());
}

//==============================================================================
void LoopEditorComponent::resized()
{
    auto area = getLocalBounds();
    const auto height = getHeight();
    playCursor.setBounds (area);

    if (! compact)
    {
        // Editors below 96 pixels get slimmer bars: a height of 80 leaves 80 - 13 - 20 - 2 = 45
        // for the lanes, a height of 120 leaves 120 - 16 - 24 - 2 = 78. The limits keep a tiny
        // editor from getting negative areas.
        ruler.setBounds (area.removeFromTop (juce::jmin (height, height < 96 ? 13 : 16)));
        markerBar->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), height < 96 ? 20 : 24)));
    }

    area.removeFromBottom (juce::jmin (2, area.getHeight()));
    mainLane->setBounds (area);
    effectLane->setBounds (area);
    // The strip lies over the same area as both lanes and is kept in front; it takes no clicks, so
    // the lanes stay usable.
    fileNameStrip.setBounds (area);
    fileNameStrip.toFront (false);
}

void LoopEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::editorTrackBg);

    // The file-name strip names the item; without one the body says so.
    if (fileNameStrip.getItemName().isNotEmpty())
        return;

    g.setColour (SvColours::propertiesFg.withAlpha (0.7f));
    g.setFont (13.0f);
    g.drawText ("No item selected", getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, true);
}

void LoopEditorComponent::paintOverChildren (juce::Graphics& g)
{
    auto* track = getCurrentTrack();

    // Drawn before the compact check below, so a load error is shown in compact mode too.
    if (track != nullptr && track->getLoadError().isNotEmpty())
    {
        g.setColour (SvColours::editorTextFg.withAlpha ((juce::uint8) 128));
        g.setFont (createDialogBoldFont (15.0f));
        g.drawText (track->getLoadError(), getLocalBounds(), juce::Justification::centred, true);
    }

    if (! mainLane->isVisible() || compact)
        return;

    // The loop's edges run down from the middle of the marker bar.
    const auto top = (float) markerBar->getBounds().getCentreY();
    // Ends 2 pixels above the bottom, where resized() ends the lanes as well.
    const auto bottom = (float) (getHeight() - 2);

    if (bottom <= top)
        return;

    const auto& endMarker = markerBar->getMarker (LoopMarkerBar::loopEnd);
    // Marker positions are relative to the bar, so the bar's own x is added. The end line follows
    // the marker's right edge and the start line its left edge.
    const auto endX = (float) (markerBar->getX() + endMarker.getRight() - 1);
    g.setColour (SvColours::editorMarkerLoopEnd);
    g.drawLine (endX, top, endX, bottom, 2.0f);

    const auto& startMarker = markerBar->getMarker (LoopMarkerBar::loopStart);
    const auto startX = markerBar->getX() + startMarker.getX();

    // A start marker at or beyond the editor's left edge gets no line, which would otherwise be
    // drawn at the border or outside.
    if (startX >= 1)
    {
        g.setColour (SvColours::editorMarkerLoopStart);
        g.drawLine ((float) startX + 1.0f, top, (float) startX + 1.0f, bottom, 2.0f);
    }
}

/*
 * Shows one session track at a time on a lane under a ruler, and keeps the time axis, name strip,
 * tools and effects dock in step with it. Session callbacks and track changes both go through
 * showCurrentTrackOnLane(), which hands the lane its regions and then sizes the axis in
 * updateViewLength(). Tracks count in beats and the axis in seconds, so the tempo converts between
 * them. The lane must exist before the session is listened to, because the callbacks use it
 * unchecked.
 */
#include "sv_loop_editor_component.h"

#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>

namespace
{
constexpr int loopEditorRulerHeight = 20;
} // namespace

LoopEditorComponent::LoopEditorComponent (EditorSession& sessionToShow)
    : session (sessionToShow)
{
    setName ("LoopEditorComponent");

    viewRange.useFineMinimumLength();
    viewRange.setRuler (&ruler);
    viewRange.addSnapLocationProvider (&ruler);

    mainLane = std::make_unique<RegionSequenceEditor> (*this, viewRange, cursors);
    ruler.addListener (mainLane.get());
    addAndMakeVisible (ruler);
    addAndMakeVisible (*mainLane);

    // The strip repaints only when its name or quality changes.
    fileNameStrip.setBufferedToImage (true);
    // The strip is laid over the whole component, so clicks have to pass through it to the ruler
    // and the lane.
    fileNameStrip.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (fileNameStrip);

    session.addListener (this);
    rulerModel.setTempo (session.getTimebase().tempo);
    updateFileNameStrip();
    showCurrentTrackOnLane();
}

LoopEditorComponent::~LoopEditorComponent()
{
    // The dock clears the region editor as it goes, so it must go while the editor is whole.
    effectsDock.reset();
    session.removeListener (this);
    // The ruler holds the lane as a listener, so the lane is taken off before it is destroyed.
    ruler.removeListener (mainLane.get());
    mainLane.reset();
    // Members are destroyed in reverse order, the ruler before the range, so the range's ruler
    // pointer is cleared while both still exist.
    viewRange.setRuler (nullptr);
}

//==============================================================================
void LoopEditorComponent::showCurrentTrackOnLane()
{
    auto* track = getCurrentTrack();
    // Without a track the lane is given null, so it does not keep the previous track's sequence.
    mainLane->setRegionSequence (track != nullptr ? &track->getSequence() : nullptr);
    updateViewLength();
}

void LoopEditorComponent::updateViewLength()
{
    const auto tempo = getTempo();

    // This comes before the early return, so the ruler follows the tempo even when there is no
    // track.
    if (rulerModel.getTempo() != tempo)
        rulerModel.setTempo (tempo);

    auto* track = getCurrentTrack();

    // Written as a negated comparison so that a NaN tempo is turned away too, as well as zero,
    // before the division below.
    if (track == nullptr || !(tempo > 0.0))
        return;

    // The axis reaches the later of content end and loop end, and at least one beat. Content to
    // beat 8 with a loop end at 16 gives 16 beats, which at 120 is 8 seconds.
    const auto beats = juce::jmax (track->getContentRange().getEnd(), track->getLoopEnd(), 1.0);
    const auto seconds = beats * 60.0 / tempo;

    viewRange.setOverscrollAfter (compact ? 0.0 : 0.2);
    viewRange.setOverscrollBefore (compact ? 0.0 : 0.2);
    viewRange.setRangeEnd (seconds);

    // The flag is never cleared, so later edits and track changes leave the user's zoom alone
    // here. An empty track does not use up the one chance.
    if (!viewShownOnce && track->getSequence().getNumRegions() > 0)
    {
        viewShownOnce = true;
        viewRange.setVisibleRange (viewRange.getRangeStart(), seconds);
    }

    mainLane->updateLayout();
}

double LoopEditorComponent::getTempo() const
{
    return session.getTimebase().tempo;
}

double LoopEditorComponent::snapBeat (double beats, int direction)
{
    const auto tempo = getTempo();

    if (!(tempo > 0.0))
        return beats;

    // Beats go to seconds, are snapped, and come back. At 120, beat 4.1 goes in as 2.05 seconds;
    // if the axis answers 2.0, the result is beat 4.
    return viewRange.snap (beats * 60.0 / tempo, direction) * tempo / 60.0;
}

void LoopEditorComponent::playFrom (double seconds)
{
    setStartCursor (seconds);
}

void LoopEditorComponent::updateResetToAuto()
{
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

bool LoopEditorComponent::isViewGestureActive() const
{
    return ruler.isMouseButtonDown();
}

EditorTrack* LoopEditorComponent::getCurrentTrack() const
{
    // Looked up on each call instead of being cached, so the answer follows the session when its
    // tracks change.
    return session.getTrack (currentTrackIndex);
}

void LoopEditorComponent::setCurrentTrackIndex (int index)
{
    // Choosing the current index again also stops here, so listeners are not told and the dock is
    // not rebuilt.
    if (session.getTrack (index) == nullptr || index == currentTrackIndex)
        return;

    currentTrackIndex = index;
    updateFileNameStrip();
    showCurrentTrackOnLane();
    repaint();

    // A dock belongs to one track: the new track gets a new dock, shown if the old one was.
    if (effectsDock != nullptr)
    {
        // Having a parent is what counts as showing. It must be read before the reset lets the
        // dock go.
        const auto wasShowing = effectsDock->getParentComponent() != nullptr;
        effectsDock.reset();

        if (wasShowing)
            showEffectsDock();
    }

    auto* track = getCurrentTrack();

    // Listeners are told last, when lane, strip and dock already match the new track. Counting
    // down with JUCE's range-checked access lets a listener remove itself during the call.
    for (int i = editorListeners.size(); --i >= 0;)
        if (auto* listener = editorListeners[i])
            listener->selectedTrackChanged (track);
}

void LoopEditorComponent::addEditorListener (EditorListener* listener)
{
    if (listener != nullptr)
        editorListeners.addIfNotAlreadyThere (listener);
}

void LoopEditorComponent::removeEditorListener (EditorListener* listener)
{
    editorListeners.removeFirstMatchingValue (listener);
}

//==============================================================================
double LoopEditorComponent::findZoomCentre (juce::Range<double> view, std::optional<double> position,
                                            juce::Range<double> loop)
{
    // The range excludes its end, so a position exactly at the right edge does not count as in
    // view. For view 0 to 10, position 12 and loop 4 to 8 the answer is 6; with an empty loop it
    // is 5.
    if (position.has_value() && view.contains (*position))
        return *position;

    if (!loop.isEmpty() && loop.intersects (view))
        return loop.getStart() + loop.getLength() / 2.0;

    return view.getStart() + view.getLength() / 2.0;
}

double LoopEditorComponent::getZoomCentre() const
{
    const juce::Range<double> view (viewRange.getVisibleStart(), viewRange.getVisibleEnd());
    juce::Range<double> loop;

    if (auto* track = getCurrentTrack())
        loop = track->getLoopRange();

    return findZoomCentre (view, playPosition, loop);
}

//==============================================================================
bool LoopEditorComponent::openEffectsDock()
{
    auto* track = getCurrentTrack();

    if (track == nullptr)
        return false;

    // A given opener takes over completely: its answer is returned, and the editor's own dock is
    // not tried if it fails.
    if (dockOpener != nullptr)
        return dockOpener (*track);

    return showEffectsDock();
}

void LoopEditorComponent::setDockServices (const AppServices& services)
{
    dockServices = services;
}

bool LoopEditorComponent::showEffectsDock()
{
    auto* track = getCurrentTrack();

    if (track == nullptr || ! dockServices.has_value() || dockServices->messageBus == nullptr)
        return false;

    // A dock already made for this track is reused. Otherwise the editor drops its hold on the old
    // one before the new one is built, so it never holds both.
    if (effectsDock == nullptr || &effectsDock->getTrack() != track)
    {
        effectsDock.reset();
        effectsDock = std::make_shared<EffectsDock> (*dockServices, *this, *track);
    }

    auto& bus = *dockServices->messageBus;
    bus.post<EffectsShownMessage>();
    // The message shares ownership, so the dock lives on while a receiver holds it, even after the
    // editor lets go.
    bus.post<EffectsDock::ShowDockMessage> (std::shared_ptr<juce::Component> (effectsDock));
    effectsDock->selectEffectEntry (track->getEffectEntry (0));
    return true;
}

void LoopEditorComponent::selectEffectEntry (EditorTrackEffect* entry)
{
    if (effectsDock != nullptr)
        effectsDock->selectEffectEntry (entry);
}

void LoopEditorComponent::showEffectLane (EditorTrackEffect* entry)
{
    shownEffectLane = entry;
    repaint();
}

void LoopEditorComponent::showRegionEditor (EditorTrack* track)
{
    regionEditorTrack = track;
    repaint();
}


void LoopEditorComponent::showNoEffectsDock()
{
    // The editor's own dock object is kept, so showing effects again for the same track reuses it.
    if (dockCloser != nullptr)
        dockCloser();
}

void LoopEditorComponent::setEffectsDock (std::function<bool (EditorTrack&)> opener, std::function<void()> closer)
{
    dockOpener = std::move (opener);
    dockCloser = std::move (closer);
}

//==============================================================================
namespace
{
// Both getAllCommands() and perform() walk this list. A new tool needs an entry here and a case in
// laneToolForCommand(), or it would select the drag tool.
constexpr int loopEditorToolCommands[] = {90102, 90101, 90103, 90104, 90106, 90107, 90108};
} // namespace

void LoopEditorComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto id : loopEditorToolCommands)
        commands.add (id);

    commands.add (zoomAllCommand);
}

void LoopEditorComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // Names and keys come from the shared command table; an id not found there leaves the result
    // untouched.
    for (const auto& description : getOwnerCommands (CommandOwner::loopEditor))
    {
        if (description.commandID != commandID)
            continue;

        result.setInfo (description.shortName,
                        description.description.isNotEmpty() ? description.description : description.shortName,
                        getDefaultCategory (CommandOwner::loopEditor), 0);

        if (description.keyCode != -1)
            result.addDefaultKeypress (description.keyCode, juce::ModifierKeys (description.modifiers));

        // Zooming is a single action and not a lasting mode, so it gets no tick.
        if (commandID != zoomAllCommand)
            result.setTicked (commandID == currentTool);

        return;
    }
}

bool LoopEditorComponent::perform (const InvocationInfo& info)
{
    if (info.commandID == zoomAllCommand)
    {
        // Zooming changes the view alone; the current tool stays as it was.
        viewRange.setVisibleRange (viewRange.getRangeStart(), viewRange.getRangeEnd());
        return true;
    }

    for (auto id : loopEditorToolCommands)
    {
        if (id == info.commandID)
        {
            currentTool = id;
            mainLane->setTool (laneToolForCommand (id), false);
            return true;
        }
    }

    return false;
}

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
    // An unknown command falls back to the drag tool, which is also the tool at start.
    default:
        return RegionSequenceEditor::dragToolId;
    }
}

void LoopEditorComponent::setStartCursor (std::optional<double> seconds)
{
    startCursor = seconds;
    repaint();
}

void LoopEditorComponent::setCompact (bool shouldBeCompact)
{
    // The flag is set first because updateViewLength() reads it to choose the overscroll.
    compact = shouldBeCompact;
    updateViewLength();
    // Repeated here because updateViewLength() returns before its own layout call when there is no
    // track or no usable tempo.
    mainLane->updateLayout();

    // The regions draw their compact face from the flag; their cached pictures are stale.
    if (auto* sequence = mainLane->getRegionSequence())
        for (int i = 0; i < sequence->getNumRegions(); ++i)
            if (auto* c = sequence->getRegion (i)->getComponent())
                c->repaint();

    repaint();
}

void LoopEditorComponent::sessionContentChanged (EditorSession&)
{
    // The sequence is handed over again because a change may have replaced the track at this
    // index; this also picks up a new tempo.
    showCurrentTrackOnLane();

    updateFileNameStrip();
    repaint();
}

void LoopEditorComponent::sessionCleared (EditorSession&)
{
    // The current index is kept. If the session no longer has a track there, the lane is emptied
    // and the strip loses its name.
    showCurrentTrackOnLane();
    updateFileNameStrip();
    repaint();
}

void LoopEditorComponent::updateFileNameStrip()
{
    const auto* track = getCurrentTrack();

    // A track without a source counts as no item, which makes paint() show its placeholder text.
    if (track == nullptr || track->getSourceUuid().isNull())
    {
        fileNameStrip.setItemName ({});
        fileNameStrip.setQuality (EditorFileNameAndQualityComponent::fullQuality);
        return;
    }

    auto name = session.getItemRecord (track).name;

    // The item record's name comes first; the track's own source name fills in when the record has
    // none.
    if (name.isEmpty())
        name = track->getSourceName();

    fileNameStrip.setItemName (name);
    fileNameStrip.setQuality (track->getMaxSourceKind());
}

void LoopEditorComponent::resized()
{
    auto area = getLocalBounds();
    ruler.setBounds (area.removeFromTop (loopEditorRulerHeight));
    mainLane->setBounds (area);
    // The strip gets the full bounds, ruler included, and is raised above the lane without taking
    // keyboard focus.
    fileNameStrip.setBounds (getLocalBounds());
    fileNameStrip.toFront (false);
}

void LoopEditorComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::propertiesBg.darker (0.1f));

    // The file-name strip names the item; without one the body says so.
    if (fileNameStrip.getItemName().isNotEmpty())
        return;

    g.setColour (SvColours::propertiesFg.withAlpha (0.7f));
    g.setFont (13.0f);
    g.drawText ("No item selected", getLocalBounds().reduced (8, 0), juce::Justification::centredLeft, true);
}

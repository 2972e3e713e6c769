/*
 * Runs the strip of track rows: it lays them out in the session's display order, passes selection
 * to the editor, and keeps meters and play heads moving. The editor holds the current track and
 * the session holds the displayed list, so the code here changes those two and brings the rows
 * into line when the callbacks return. There is one row per possible track, and a row's index is
 * its track index; only displayed rows are child components. Renders reach the rows in the
 * asynchronous update, play positions move the heads and raise the meters, and a timer lets the
 * meters fall. Reordering by drag ends in an undoable action that edits the session's list.
 */
#include "editor_track_selector.h"

#include "editor_audio_thumbnail.h"
#include "editor_track_control.h"

#include <ui/sv_colour_scheme.h>

#include <algorithm>
#include <cmath>

namespace
{
// With a factor of 0.9 every 33 ms, a meter at 1.0 needs 88 steps, about 2.9 seconds, to fall
// below the floor of 0.0001.
constexpr int meterDecayIntervalMs = 33;
constexpr float meterDecay = 0.9f;
// At or below this level the timer leaves a meter alone, so silent rows are not repainted on every
// tick.
constexpr float meterFloor = 0.0001f;
const juce::String reorderDescription ("track_reorder");

/** The display order with a track moved before another (-1 or one not displayed: to the end);
    a track not displayed is inserted.
*/
juce::Array<int> withTrackMoved (juce::Array<int> tracks, int moved, int before)
{
    // Both positions are taken before the removal. With tracks 0 1 2 3, moving 0 before 2 gives i
    // = 0 and k = 2; removing 0 shifts track 2 down to position 1, so the insert goes to k - 1 and
    // the result is 1 0 2 3.
    const int i = tracks.indexOf (moved);
    const int k = before < 0 ? -1 : tracks.indexOf (before);

    if (i >= 0)
        tracks.remove (i);

    if (k < 0)
        tracks.add (moved);
    else
        tracks.insert (k - (i >= 0 && i < k ? 1 : 0), moved);

    return tracks;
}

// Eight beats at a tempo of 120 are 4 seconds. A tempo of zero or less would divide badly, so the
// beats are then returned unchanged.
double beatsToSeconds (double beats, double tempo)
{
    return tempo > 0.0 ? beats * 60.0 / tempo : beats;
}
} // namespace

//==============================================================================
class EditorTrackSelector::AddNewTrackButton : public juce::Button
{
public:
    explicit AddNewTrackButton (EditorTrackSelector& owner) : juce::Button ("Add New Track Button"), selector (owner) {}

    void clicked() override { selector.addTrack(); }

    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const int w = getWidth(), h = getHeight();
        g.setColour (juce::Colour (SvColours::editorTrackControlBg).contrasting (highlighted ? 0.05f : 0.0f));
        g.fillRoundedRectangle (juce::Rectangle<int> (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2)).toFloat(),
                                3.0f);

        const auto small = w < 7 || h < 7;
        g.setColour (SvColours::editorToolbarLabels);
        g.setFont (18.0f);
        g.drawText ("+", juce::Rectangle<int> (3, 3, small ? 0 : w - 6, small ? 0 : h - 10),
                    juce::Justification::centred, false);
    }

private:
    EditorTrackSelector& selector;
};

//==============================================================================
/**
    Moves one track before another in the session's displayed list. It works on the list itself,
    not on a view: the entry may be undone after the selector that made it is gone. The list's
    stored text is written without the undo manager, because undo and redo run this action
    inside the manager, which refuses new actions then; undoing the action writes it back.
*/
class EditorTrackSelector::MoveTrackBeforeUndoableAction : public juce::UndoableAction
{
public:
    // Remembers the track's old place, so the action must be built before the list is changed. The
    // neighbour after the track is stored rather than a position, since that is what the move
    // itself takes.
    MoveTrackBeforeUndoableAction (EditorSession& sessionToEdit, int moved, int before)
        : session (sessionToEdit), movedTrack (moved), beforeTrack (before)
    {
        auto& list = session.getDisplayedTracks();

        if (list.contains (moved))
            follower = list.next (moved);

        wasLast = list.isLast (moved);
    }

    bool perform() override
    {
        apply (movedTrack, beforeTrack);
        return true;
    }

    bool undo() override
    {
        // With 0 1 2, moving 0 before 2 gives 1 0 2; the stored follower is 1, so undoing moves 0
        // before 1 and restores 0 1 2. A track that was last has no follower and goes back to the
        // end through -1.
        apply (movedTrack, wasLast || !follower.has_value() ? -1 : *follower);
        return true;
    }

    int getSizeInUnits() override { return 10; }

private:
    void apply (int moved, int before)
    {
        auto& list = session.getDisplayedTracks();
        auto tracks = withTrackMoved (list.getTracks(), moved, before);

        // setTracks() tells the listeners, so every selector of the session lays out again.
        auto store = std::exchange (list.onChange, nullptr);
        // The list's onChange callback is taken out during this call and must be put back
        // afterwards, or later edits of the list would no longer reach it. Listeners are still
        // told.
        list.setTracks (tracks);
        list.onChange = std::move (store);
        session.getState().setProperty (EditorSessionIds::displayedTracks, list.toText(), nullptr);
    }

    EditorSession& session;
    const int movedTrack, beforeTrack;
    std::optional<int> follower;
    bool wasLast = false;
};

//==============================================================================
EditorTrackSelector::EditorTrackSelector (const AppServices& servicesToUse, EditorSession& sessionToShow,
                                          LoopEditorComponent& editorToDrive, EditorRenderThread* thread,
                                          EditorSessionActionManager* manager)
    : services (servicesToUse), session (sessionToShow), editor (editorToDrive), renderThread (thread),
      actionManager (manager)
{
    // The message bus is optional. The handler captures this, so it must not outlive the selector.
    if (services.messageBus != nullptr)
        emptyTrackHandler = std::make_unique<SimpleHandlerNoContent<ShowEmptyTrackMessage>> (
            *services.messageBus, [this] { showFirstEmptyTrack(); });

    editor.addEditorListener (this);
    session.addListener (this);
    session.getDisplayedTracks().addListener (this);

    addButton = std::make_unique<AddNewTrackButton> (*this);
    addAndMakeVisible (*addButton);

    // Rows are created for every possible track in index order, displayed or not. Other methods
    // rely on this when they use a track index to look up a row, and the reverse.
    for (int i = 0; i < EditorSession::getMaxTracks(); ++i)
        rows.add (new TrackControl (i + 1, session.getTrack (i), this, actionManager));

    // Needs the rows to exist: it sets their toggle states from the track the editor already has
    // selected.
    selectedTrackChanged (editor.getCurrentTrack());

    if (renderThread != nullptr)
        renderThread->addListener (this);

    startTimer (meterDecayIntervalMs);
}

EditorTrackSelector::~EditorTrackSelector()
{
    // Timer, pending update and listener registrations go first, because their callbacks walk the
    // rows that are deleted below.
    stopTimer();
    cancelPendingUpdate();

    editor.removeEditorListener (this);
    session.removeListener (this);
    session.getDisplayedTracks().removeListener (this);

    if (renderThread != nullptr)
        renderThread->removeListener (this);

    rows.clear();
    addButton.reset();
    emptyTrackHandler.reset();
}

//==============================================================================
void EditorTrackSelector::selectTrack (EditorTrack* track)
{
    // A null track leaves the editor's selection as it is, but the listeners are still told about
    // it.
    if (track != nullptr)
        editor.setCurrentTrackIndex (session.indexOfTrack (track));

    const juce::ScopedLock sl (listenerLock);

    // Walks backwards so that a listener may remove itself during its callback without another one
    // being skipped.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* listener = listeners[i])
            listener->trackSelected (track);
}

void EditorTrackSelector::selectTrack (int trackIndex)
{
    if (auto* track = session.getTrack (trackIndex))
        selectTrack (track);
}

// Does nothing when no track is displayed. A negative entry in the list is passed on as a null
// track.
void EditorTrackSelector::selectFirstDisplayedTrack()
{
    const auto first = getDisplayedTracks().first();

    if (first.has_value())
        selectTrack (*first < 0 ? nullptr : session.getTrack (*first));
}

EditorTrack* EditorTrackSelector::getSelectedTrack() const
{
    // The editor is the only holder of the selection; no copy is kept here that could fall out of
    // step.
    return editor.getCurrentTrack();
}

int EditorTrackSelector::getSelectedTrackIndex() const
{
    auto* track = getSelectedTrack();
    return track != nullptr ? session.indexOfTrack (track) : -1;
}

std::vector<int> EditorTrackSelector::getTrackIndicesInDisplayOrder() const
{
    const auto& tracks = getDisplayedTracks().getTracks();
    return {tracks.begin(), tracks.end()};
}

std::optional<int> EditorTrackSelector::findSteppedTrack (const std::vector<int>& displayOrder, int currentTrack,
                                                          int step)
{
    const auto found = std::find (displayOrder.begin(), displayOrder.end(), currentTrack);

    // Covers an empty order as well as no selection (-1), so the modulo below never divides by
    // zero.
    if (found == displayOrder.end())
        return std::nullopt;

    const auto count = (int)displayOrder.size();
    const auto position = (int)std::distance (displayOrder.begin(), found);
    // The remainder of a negative number is negative in C++, hence the second addition. With the
    // order 2 0 5, stepping -1 from track 2 gives -1 % 3 = -1, then 2, which is track 5.
    const auto stepped = ((position + step) % count + count) % count;
    return displayOrder[(size_t)stepped];
}

void EditorTrackSelector::selectNextTrack()
{
    if (const auto next = findSteppedTrack (getTrackIndicesInDisplayOrder(), getSelectedTrackIndex(), 1))
        selectTrack (*next);
}

void EditorTrackSelector::selectPreviousTrack()
{
    if (const auto previous = findSteppedTrack (getTrackIndicesInDisplayOrder(), getSelectedTrackIndex(), -1))
        selectTrack (*previous);
}

// A track that does not belong to the session, or is already displayed, changes nothing.
void EditorTrackSelector::showTrack (EditorTrack* track)
{
    const int index = session.indexOfTrack (track);

    if (index < 0 || getDisplayedTracks().contains (index))
        return;

    getDisplayedTracks().add (index);
    resized();
}

void EditorTrackSelector::showFirstEmptyTrack()
{
    if (editor.isCompact())
        session.setEditorMode (false);

    // Searches by track index, not by display order, so the track found may be one that is not
    // displayed yet.
    for (int i = 0; i < rows.size(); ++i)
    {
        auto* track = session.getTrack (i);

        if (track == nullptr || !track->hasNoSource())
            continue;

        // triggerClick() only posts the click, so the row has been put on display by the next call
        // before the click is handled.
        rows[i]->triggerClick();
        showTrack (track);
        return;
    }
}

void EditorTrackSelector::moveTrackBefore (int movedTrack, int beforeTrack)
{
    // Built before anything is moved, because the constructor records the place to return to.
    auto* action = new MoveTrackBeforeUndoableAction (session, movedTrack, beforeTrack);

    if (auto* undo = getUndoManager())
    {
        undo->beginNewTransaction ("track_reorder");
        // The undo manager takes ownership of the action. Without a manager the action runs once
        // and is deleted by the unique_ptr below.
        undo->perform (action);
    }
    else
    {
        std::unique_ptr<juce::UndoableAction> owned (action);
        owned->perform();
    }
}

void EditorTrackSelector::setDropMarkerVisible (bool visible)
{
    dropMarkerVisible = visible;
    repaint();
}

void EditorTrackSelector::setDropMarkerTrack (int trackIndex)
{
    dropMarkerTrack = trackIndex;
    repaint();
}

bool EditorTrackSelector::canAddTrack() const
{
    return getDisplayedTracks().canAdd();
}

void EditorTrackSelector::addTrack()
{
    if (!canAddTrack())
        return;

    // Selection follows only if a free track was found.
    if (const auto added = getDisplayedTracks().addFirstFree())
        selectTrack (session.getTrack (*added));

    resized();
}

void EditorTrackSelector::addListener (Listener* listener)
{
    // The same lock is held while listeners are called, so the list cannot be changed from another
    // thread in the middle of a notification. Adding a listener twice has no effect.
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void EditorTrackSelector::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void EditorTrackSelector::resized()
{
    int avail = juce::jmax (0, getWidth() - 20);
    const int h = juce::jmax (0, getHeight() - 5);
    int x = 10;

    const auto& displayed = getDisplayedTracks().getTracks();

    if (displayed.isEmpty())
        return;

    // Every row is detached first and only the displayed ones are added again, which is how a row
    // leaves the strip when its track is no longer displayed.
    for (auto* row : rows)
        removeChildComponent (row);

    // The extra share leaves room for the add button. At a width of 820 with three tracks, 800 / 4
    // gives 200 per row: rows start at 10, 210 and 410, each 196 wide with a 4 pixel gap, and the
    // button starts at 610.
    const int rowWidth = juce::jmin (270, avail / (displayed.size() + 1));

    for (const int t : displayed)
    {
        auto* row = rows[t];

        if (row == nullptr)
            continue;

        const int w = juce::jmin (avail, rowWidth);
        avail -= w;
        addAndMakeVisible (row);
        row->setBounds (x, 5, juce::jmax (0, w - 4), h);
        x += w;
    }

    addButton->setBounds (x, 5, juce::jmin (avail, h), h);
    addButton->setVisible (canAddTrack());
}

void EditorTrackSelector::paintOverChildren (juce::Graphics& g)
{
    if (!dropMarkerVisible)
        return;

    int x = 0;

    // An index of -1 or out of range yields no row, and the marker then goes to the right edge of
    // the last displayed row, matching a drop at the end.
    if (auto* row = rows[dropMarkerTrack]; row != nullptr && dropMarkerTrack >= 0)
    {
        x = row->getX();
    }
    else if (const auto last = getDisplayedTracks().last())
    {
        if (auto* lastRow = rows[*last])
            x = lastRow->getRight();
    }

    g.setColour (SvColours::editorTrackControlInsertIndicator);
    // For a row starting at 210 the marker covers 207 and 208, inside the gap that resized()
    // leaves between rows.
    g.fillRect (x - 3, 0, 2, getHeight());
}

//==============================================================================
void EditorTrackSelector::selectedTrackChanged (EditorTrack* newTrack)
{
    for (auto* row : rows)
    {
        row->invalidateWaveformImage();
        // No notification is sent: the selection has already happened, and a click reported from
        // here would start another one. A null track switches every row off.
        row->setToggleState (row->getTrack() == newTrack, juce::dontSendNotification);
        row->refreshButtons();
        row->repaint();
    }
}

void EditorTrackSelector::handleAsyncUpdate()
{
    for (auto* row : rows)
    {
        auto* track = row->getTrack();
        row->invalidateWaveformImage();
        // The row keeps its own reference to the render, which painting and updatePlayPositions()
        // use until the next update replaces it.
        row->fullRender = track->getFullRender();
        row->refreshButtons();

        if ((row->fullRender == nullptr || track->getMute()) && row->playCursorX >= 0)
        {
            row->playCursorX = -1;
            row->repaint();
        }

        const bool ownFile = row->fullRender != nullptr && row->fullRender->getSourceKind() == 0;
        // Set on each pass in both directions, so a row loses the dragging hand when its render is
        // gone or of another kind.
        row->setMouseCursor (ownFile ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    }
}

void EditorTrackSelector::sessionLoaded (EditorSession&)
{
    if (getDisplayedTracks().size() == 0)
        selectTrack (session.getTrack (0));
    else
        selectFirstDisplayedTrack();

    resized();
}

void EditorTrackSelector::sessionCleared (EditorSession&)
{
    // Must come before resized(), which lays out whatever the list holds at that moment.
    getDisplayedTracks().resetToMinimum();
    selectTrack (session.getTrack (0));
    resized();
}

void EditorTrackSelector::timerCallback()
{
    for (auto* row : rows)
    {
        auto& slider = row->getVolumeSlider();

        // Only lowers the level; updatePlayPositions() raises it. Together they give a meter that
        // jumps to peaks and falls back smoothly.
        if (slider.level > meterFloor)
        {
            slider.level *= meterDecay;
            slider.repaint();
        }
    }
}

//==============================================================================
std::optional<double> EditorTrackSelector::wrapIntoLoop (double loopOffsetSeconds, double loopStartSeconds,
                                                         double loopEndSeconds, double playedSeconds)
{
    const double length = loopEndSeconds - loopStartSeconds;
    double t = loopOffsetSeconds + playedSeconds;

    // Infinite or NaN input and a loop without length have no answer. Without this check the
    // division below could yield a meaningless position.
    if (!std::isfinite (length) || !std::isfinite (t) || length <= 0.0)
        return std::nullopt;

    // The same as taking whole loop lengths off while t lies past the loop end, in one step: a
    // short loop late in a long playback would otherwise loop millions of times.
    if (t > loopEndSeconds)
    {
        // For a loop from 2 to 6 seconds, offset 0 and 15 seconds played, t is 15 and 9 past the
        // end; ceil (9 / 4) = 3 passes take off 12 and leave 3. A t exactly on the loop end is not
        // wrapped.
        const double passes = std::ceil ((t - loopEndSeconds) / length);
        t -= passes * length;

        // Rounding may leave t a hair past the end or take one pass too many.
        if (t > loopEndSeconds)
            t -= length;
        else if (t + length <= loopEndSeconds)
            t += length;
    }

    return t;
}

void EditorTrackSelector::updatePlayPositions (juce::int64 position)
{
    for (auto* row : rows)
    {
        auto* track = row->getTrack();
        const auto waveformArea = row->getWaveformArea();

        if (row->fullRender == nullptr)
        {
            if (row->playCursorX >= 0)
            {
                row->playCursorX = -1;
                row->repaint();
            }

            continue;
        }

        const auto format = track->getRenderFormat();
        const double rate = format.sampleRate;
        const double tempo = format.tempo;
        const double d = row->fullRender->getLengthInSeconds();

        // Loop points are in beats and the position is in samples, so all of them are brought to
        // seconds with this track's own tempo and sample rate. A rate of zero counts as nothing
        // played.
        const auto t = wrapIntoLoop (beatsToSeconds (track->getLoopOffset(), tempo),
                                     beatsToSeconds (track->getLoopStart(), tempo),
                                     beatsToSeconds (track->getLoopEnd(), tempo),
                                     rate > 0.0 ? (double)position / rate : 0.0);

        // Without a valid loop the head and the meter stay as they were.
        if (!t.has_value())
            continue;

        auto& slider = row->getVolumeSlider();

        if (playerState == EditorRenderThread::playing)
        {
            float low = 0.0f, high = 0.0f;
            // Reads the peak of the first channel over the next 0.1 seconds. Only a higher peak
            // replaces the level, so the timer's decay stays visible between peaks.
            EditorAudioThumbnail::of (*row->fullRender).getApproximateMinMax (*t, *t + 0.1, 0, low, high);

            if (high > slider.level)
                slider.level = high;
        }
        else if (slider.level < 0.0f)
        {
            slider.level = 0.0f;
        }

        slider.repaint();

        // A render without length has no place for a head.
        if (!(d > 0.0))
        {
            if (row->playCursorX >= 0)
            {
                row->playCursorX = -1;
                row->repaint();
            }

            continue;
        }

        // The head is placed relative to the whole render, not the loop: 3 seconds into an 8
        // second render, in an area 200 wide, is pixel 75.
        const int x = juce::roundToInt (waveformArea.getWidth() * *t / d);
        const int p = row->playCursorX;

        if (x != p)
        {
            row->playCursorX = x;
            // Repaints just the strip holding the old and the new head. Moving from 72 to 75
            // covers pixels 71 to 77 of the waveform area, which clears the old line too.
            row->repaint (juce::jmin (x, p) + waveformArea.getX() - 1, waveformArea.getY(), std::abs (x - p) + 4,
                          waveformArea.getHeight());
        }
    }
}

//==============================================================================
EditorTrackSelector::TrackControl* EditorTrackSelector::findRowOf (juce::Component* component) const
{
    // Compares addresses only, so a null or foreign component is harmless and gives no row.
    for (auto* row : rows)
        if (row == component)
            return row;

    return nullptr;
}

// Picks the first displayed row whose middle lies right of x. With rows 196 wide at 10 and 210 the
// middles are 108 and 308: x = 150 gives the second track, x = 400 gives -1, meaning the end.
int EditorTrackSelector::getDropTrackIndex (int x) const
{
    for (const int t : getDisplayedTracks().getTracks())
        if (auto* row = rows[t])
            if (row->getX() + row->getWidth() / 2 > x)
                return t;

    return -1;
}

bool EditorTrackSelector::isInterestedInDragSource (const SourceDetails& details)
{
    // Drags with any other description are refused, so the move and drop callbacks see only
    // reorder drags.
    return details.description.toString() == reorderDescription;
}

void EditorTrackSelector::itemDragMove (const SourceDetails& details)
{
    // The source component is held weakly and may have been deleted during the drag; the lookup
    // then finds no row.
    auto* row = findRowOf (details.sourceComponent.get());

    if (row == nullptr || row->isExportDragStarted())
        return;

    dropMarkerVisible = true;
    dropMarkerTrack = getDropTrackIndex (details.localPosition.x);
    repaint();
}

void EditorTrackSelector::itemDragExit (const SourceDetails&)
{
    setDropMarkerVisible (false);
}

void EditorTrackSelector::itemDropped (const SourceDetails& details)
{
    auto* row = findRowOf (details.sourceComponent.get());
    // Comes before the early returns so that the marker disappears however the drop ends.
    setDropMarkerVisible (false);

    // A row that turned into a file export has left the strip's business.
    if (row == nullptr || row->isExportDragStarted())
        return;

    const int target = getDropTrackIndex (details.localPosition.x);
    const int moved = rows.indexOf (row);

    // Dropped where it already stands (on itself, before its neighbour, or past the end as the
    // last row): no undo step for a move that moves nothing.
    const auto& tracks = getDisplayedTracks().getTracks();

    if (target == moved || withTrackMoved (tracks, moved, target) == tracks)
        return;

    moveTrackBefore (moved, target);
}

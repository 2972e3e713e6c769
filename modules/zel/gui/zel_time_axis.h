#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace zel
{

class DataViewController;
class DataViewRuler;

//==============================================================================
/**
    Something that offers positions on a time axis to snap to, such as a ruler's ticks.

    Providers are registered with DataViewController::addSnapLocationProvider(), which holds them
    by weak reference: a provider may be destroyed while registered.
*/
class DataViewSnapLocationProvider
{
public:
    DataViewSnapLocationProvider() = default;

    /** Clears the weak references that the controllers hold. */
    virtual ~DataViewSnapLocationProvider() = default;

    /** Returns the snap location for a position, or nothing when there is none.

        @param position   the position to snap, in the axis unit
        @param direction  negative: a location at or before the position; positive: at or after
                          it; 0: the nearest on either side
    */
    virtual std::optional<double> getSnapLocation (double position, int direction) = 0;

    /** While false, controllers skip this provider when snapping. True by default. */
    bool snapEnabled = true;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DataViewSnapLocationProvider)
    JUCE_DECLARE_NON_COPYABLE (DataViewSnapLocationProvider)
};

//==============================================================================
/**
    The range selection of a DataViewController: two ends as the user set them (in either
    order) and whether a selection exists. Owned by its controller; message thread only.
*/
class DataViewSelection
{
public:
    /** Made by the controller, which outlives it. */
    explicit DataViewSelection (DataViewController& owner);

    //==============================================================================
    /** The selected range with its ends in ascending order, each passed through the position
        filter. Meaningful only while isActive().
    */
    juce::Range<double> getRange() const;

    /** Sets the end where the user started selecting, snapped by the controller (direction 0).
        A first call on an inactive selection also sets the other end and activates it. Passing
        the current anchor of an active selection does nothing; otherwise the controller's
        listeners get selectionChanged().
    */
    void setAnchor (double position);

    /** Like setAnchor(), for the end that the user moves. */
    void setEnd (double position);

    /** Sets both ends without snapping.

        The range is filtered and normalised, and the result is written back into `range`, so
        that the caller sees what was stored. Nothing is sent when range and flag are unchanged.
    */
    void setRange (juce::Range<double>& range, bool shouldBeActive);

    /** Deactivates the selection; sends selectionChanged() only when it was active. */
    void clear();

    //==============================================================================
    /** Whether a selection exists. */
    bool isActive() const noexcept { return active; }

    /** The end set by setAnchor(), unfiltered by getRange()'s ordering. */
    double getAnchor() const noexcept { return anchor; }

    /** The end set by setEnd(), unfiltered by getRange()'s ordering. */
    double getEnd() const noexcept { return end; }

    /** The controller that owns this selection. */
    DataViewController& getController() const noexcept { return *controller; }

    /** Sets a function that every position entering or leaving the selection passes through
        (for example to round to whole samples). Empty means identity.
    */
    void setPositionFilter (std::function<double (double)> filter) { positionFilter = std::move (filter); }

private:
    //==============================================================================
    double filter (double position) const { return positionFilter ? positionFilter (position) : position; }
    void moveEdge (double position, double& edge, double& otherEdge);

    std::function<double (double)> positionFilter;
    bool active = false;
    DataViewController* controller;
    double anchor = 0.0;
    double end = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewSelection)
};

//==============================================================================
/**
    An undoable change of a controller's selection.

    It starts with old and new state equal to the selection's current state; the caller sets the
    new state before handing it to an UndoManager, which performs it.
*/
class DataViewSelectionAction : public juce::UndoableAction
{
public:
    /** Records the selection's current range and flag as both old and new state. */
    explicit DataViewSelectionAction (DataViewSelection& selection);

    /** Applies the new state through DataViewSelection::setRange(). */
    bool perform() override;

    /** Restores the old state through DataViewSelection::setRange(). */
    bool undo() override;

    //==============================================================================
    /** Sets the state that perform() applies. */
    void setNewState (juce::Range<double> range, bool active) noexcept
    {
        newRange = range;
        newActive = active;
    }

    /** The state recorded when the action was made, which undo() restores. */
    juce::Range<double> getOldRange() const noexcept { return oldRange; }

    /** Whether the selection was active when the action was made. */
    bool getOldActive() const noexcept { return oldActive; }

    /** The state that perform() applies. */
    juce::Range<double> getNewRange() const noexcept { return newRange; }

    /** Whether perform() leaves the selection active. */
    bool getNewActive() const noexcept { return newActive; }

private:
    DataViewSelection* selection;
    juce::Range<double> oldRange;
    bool oldActive;
    juce::Range<double> newRange;
    bool newActive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewSelectionAction)
};

//==============================================================================
/**
    The axis shared by the views of one editor: the extent of the data, the visible part of it,
    the rules for zooming, scrolling and snapping, the selection, and which cursor the view follows.

    Positions are doubles in whatever unit the owner chooses; nothing here converts units. A view
    w pixels wide shows position p at x = (p - visibleStart) * w / (visibleEnd - visibleStart).

    Every operation that moves the visible range ends with the same constraint step (minimum
    and maximum length, and no farther than the data range plus its overscroll), and then tells
    the listeners visibleRangeChanged() if the range differs from what it was on entry.

    Message thread only.
*/
class DataViewController
{
public:
    /** The value of the followed cursor id that means no cursor is followed. */
    static constexpr int noCursor = std::numeric_limits<int>::min();

    /** Data and visible range [0, 1], minimum visible length 1, snapping on (Shift inverts). */
    DataViewController();

    /** Frees the selection. Listeners and providers are not told. */
    virtual ~DataViewController();

    //==============================================================================
    /** Told about changes of the axis. The controller does not own its listeners; the most
        recently added one is called first.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The visible range changed. */
        virtual void visibleRangeChanged() = 0;

        /** The data between two positions changed; repaint that span. Sent by the data's owner
            through DataViewController::sendRegionChanged(), never by the controller itself.
        */
        virtual void regionChanged (double start, double end) { juce::ignoreUnused (start, end); }

        /** The selection changed. */
        virtual void selectionChanged() {}

        /** The user navigated away, so the followed cursor was reset to none. */
        virtual void followingStopped() {}

        /** A gesture on the view, such as a drag on a ruler, began. */
        virtual void viewGestureStarted() {}

        /** The gesture under way ended: its owner finished it, someone called
            endViewGesture(), or the visible range was changed outside the gesture. In the last
            case this comes before visibleRangeChanged(), and the controller shows the range as
            the gesture left it until the listeners have been told; do not move the range here.

            @param rangeAtStart  the visible range when the gesture began
        */
        virtual void viewGestureEnded (juce::Range<double> rangeAtStart) { juce::ignoreUnused (rangeAtStart); }
    };

    /** Adds a listener unless it is already there; null is ignored. */
    void addListener (Listener* listener);

    /** Removes a listener; safe during a notification. */
    void removeListener (Listener* listener);

    /** Tells the listeners that the data between two positions changed. For the data's owner. */
    void sendRegionChanged (double start, double end);

    //==============================================================================
    /** Registers a provider of snap locations, held weakly.

        Entries of providers that no longer exist are purged first; a provider already listed is
        not added twice. Null is accepted and listed as an empty entry, which snap() skips.
    */
    void addSnapLocationProvider (DataViewSnapLocationProvider* provider);

    /** The radius within which snap() takes a location: the visible length times the snap
        distance fraction. Override to use another rule.
    */
    virtual double getSnapDistance();

    /** True when snapping applies right now: the default, inverted while any toggle modifier is
        held (read from the real-time modifier state, so it works outside mouse callbacks too).
    */
    bool isSnapActive() const;

    /** Snaps a position to the nearest location offered by the enabled providers within
        getSnapDistance(); on equal distance the provider registered first wins. Returns the
        position unchanged when snapping is inactive or no location is near enough.

        @param direction  passed to the providers: negative asks for a location at or before,
                          positive at or after, 0 either side
    */
    double snap (double position, int direction);

    //==============================================================================
    /** Sets both ends of the visible range, then constrains it. */
    void setVisibleRange (double start, double end);

    /** Sets both ends of the visible range, then constrains it. */
    void setVisibleRange (juce::Range<double> range) { setVisibleRange (range.getStart(), range.getEnd()); }

    /** Moves only the start edge, no closer to the end than the minimum visible length and not
        before the lower scroll limit.
    */
    void setVisibleStart (double start);

    /** Moves only the end edge, no closer to the start than the minimum visible length and not
        beyond the upper scroll limit.
    */
    void setVisibleEnd (double end);

    /** Sets the visible length as a fraction of the data length, keeping the start where it is
        unless the limits push the range. Clamped to [0.00001, 1 + both overscrolls], then to the
        minimum and maximum visible lengths.
    */
    void setZoom (double zoom);

    /** The visible length as a fraction of the data length; 1 when the data range is empty. */
    double getZoom() const;

    /** Centres the view on a position, keeping its length. Stops following a cursor. */
    void centreOn (double position);

    /** Scrolls so that a position shows at a pixel of a view `width` pixels wide, keeping the
        visible length. Stops following a cursor. A width below 1 pixel leaves the range as it is.
    */
    void placePositionAtPixel (int width, double pixel, double position);

    /** Narrows the view by 15 % of its length at each side, unless that step is no more than the
        minimum visible length. Stops following a cursor.
    */
    void zoomIn();

    /** Widens the view by 30 % of its length at each side. Following goes on. */
    void zoomOut();

    /** Scrolls by 2 % of the visible length.

        @param towardsStart  which way to scroll
        @param extendOnly    move only the leading edge, so that the view grows instead
    */
    void scrollStep (bool towardsStart, bool extendOnly);

    /** Sets the start of the data range, then constrains the visible range. */
    void setRangeStart (double start);

    /** Sets the end of the data range, then constrains the visible range. */
    void setRangeEnd (double end);

    /** Called when a cursor moved: when it is the followed cursor and it left the view, the view
        jumps so that the cursor lands at (1 - followJumpFraction) of the width.
    */
    void cursorMoved (int cursorId, double position);

    //==============================================================================
    /** Marks the start of a gesture on the view (a ruler drag, say): remembers the visible range
        and tells the listeners viewGestureStarted(). A gesture already under way ends first.

        While the gesture lasts, every change of the visible range made outside a
        ScopedGestureStep ends it: a scroll made by code takes the view away from the gesture.
        Changes of the data range alone do not.
    */
    void beginViewGesture();

    /** Ends the gesture under way, telling the listeners viewGestureEnded() with the range at
        its start; does nothing when there is none.
    */
    void endViewGesture();

    /** Whether a gesture is under way. */
    bool isViewGestureActive() const noexcept { return gestureStartRange.has_value(); }

    /** The visible range when the gesture under way began, or nothing. */
    std::optional<juce::Range<double>> getViewGestureStartRange() const noexcept { return gestureStartRange; }

    /** While one exists, changes of the visible range are moves of the gesture under way and
        do not end it. The gesture's owner makes one around each of its moves.
    */
    class ScopedGestureStep
    {
    public:
        explicit ScopedGestureStep (DataViewController& c) : controller (c) { ++controller.gestureStepDepth; }
        ~ScopedGestureStep() { --controller.gestureStepDepth; }

    private:
        DataViewController& controller;
        JUCE_DECLARE_NON_COPYABLE (ScopedGestureStep)
    };

    //==============================================================================
    /** The UndoManager that records gestures, or null for none. Not owned. */
    void setUndoManager (juce::UndoManager* manager) noexcept { undoManager = manager; }
    /** The UndoManager that records gestures, or null. */
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** The ruler whose locations the channel views draw as grid lines, or null. Not owned. */
    void setRuler (DataViewRuler* newRuler) noexcept { ruler = newRuler; }
    /** The ruler whose locations the channel views draw as grid lines, or null. */
    DataViewRuler* getRuler() const noexcept { return ruler; }

    /** How far, as a fraction of the data length, the view may begin before the data. */
    void setOverscrollBefore (double fraction) noexcept { overscrollBefore = fraction; }
    /** How far, as a fraction of the data length, the view may begin before the data. */
    double getOverscrollBefore() const noexcept { return overscrollBefore; }

    /** How far, as a fraction of the data length, the view may end after the data. */
    void setOverscrollAfter (double fraction) noexcept { overscrollAfter = fraction; }
    /** How far, as a fraction of the data length, the view may end after the data. */
    double getOverscrollAfter() const noexcept { return overscrollAfter; }

    /** Where a followed cursor lands after a jump, as the fraction of the width after it. */
    void setFollowJumpFraction (double fraction) noexcept { followJumpFraction = fraction; }
    /** Where a followed cursor lands after a jump, as the fraction of the width after it. */
    double getFollowJumpFraction() const noexcept { return followJumpFraction; }

    /** The shortest visible length. Takes effect at the next range operation. */
    void setMinimumVisibleLength (double length) noexcept { minimumVisibleLength = length; }
    /** The shortest visible length. */
    double getMinimumVisibleLength() const noexcept { return minimumVisibleLength; }

    /** Sets the minimum visible length to 0.02, for axes that zoom in far. */
    void useFineMinimumLength() noexcept { minimumVisibleLength = 0.02; }

    /** The longest visible length. Takes effect at the next range operation. */
    void setMaximumVisibleLength (double length) noexcept { maximumVisibleLength = length; }
    /** The longest visible length; infinite by default. */
    double getMaximumVisibleLength() const noexcept { return maximumVisibleLength; }

    /** Whether snapping applies while no toggle modifier is held. */
    void setSnapEnabledByDefault (bool enabled) noexcept { snapEnabledByDefault = enabled; }
    /** Whether snapping applies while no toggle modifier is held. */
    bool getSnapEnabledByDefault() const noexcept { return snapEnabledByDefault; }

    /** The juce::ModifierKeys flags that invert snapping while held. */
    void setSnapToggleModifiers (int modifierFlags) noexcept { snapToggleModifiers = modifierFlags; }
    /** The juce::ModifierKeys flags that invert snapping while held. */
    int getSnapToggleModifiers() const noexcept { return snapToggleModifiers; }

    /** The snap radius as a fraction of the visible length; 0 or less means no radius. */
    void setSnapDistanceFraction (double fraction) noexcept { snapDistanceFraction = fraction; }
    /** The snap radius as a fraction of the visible length. */
    double getSnapDistanceFraction() const noexcept { return snapDistanceFraction; }

    /** The id of the cursor that the view follows, or noCursor. */
    void setFollowedCursorId (int cursorId) noexcept { followedCursorId = cursorId; }
    /** The id of the cursor that the view follows, or noCursor. */
    int getFollowedCursorId() const noexcept { return followedCursorId; }

    /** The first visible position. */
    double getVisibleStart() const noexcept { return visibleStart; }
    /** The position at the right edge of the view. */
    double getVisibleEnd() const noexcept { return visibleEnd; }
    /** visibleEnd - visibleStart. */
    double getVisibleLength() const noexcept { return visibleEnd - visibleStart; }
    /** The visible range. */
    juce::Range<double> getVisibleRange() const noexcept { return {visibleStart, visibleEnd}; }

    /** The start of the data. */
    double getRangeStart() const noexcept { return rangeStart; }
    /** The end of the data. */
    double getRangeEnd() const noexcept { return rangeEnd; }

    /** The range selection, owned by this controller. */
    DataViewSelection& getSelection() const noexcept { return *selection; }

    /** Stops following a cursor, telling the listeners; does nothing when none is followed. */
    void stopFollowing();

private:
    //==============================================================================
    struct Limits
    {
        double lo, hi;
    };

    Limits getScrollLimits() const;
    void constrainVisibleRange();
    void constrainAndNotify (double startOnEntry, double endOnEntry, bool endsGesture = true);
    void endGestureBeforeChange (double startOnEntry, double endOnEntry);
    bool isOutsideGestureStep() const noexcept { return gestureStartRange.has_value() && gestureStepDepth == 0; }
    void sendVisibleRangeChanged();
    void sendSelectionChanged();

    friend class DataViewSelection;

    int snapToggleModifiers = juce::ModifierKeys::shiftModifier;
    juce::UndoManager* undoManager = nullptr;
    bool snapEnabledByDefault = true;
    double snapDistanceFraction = 0.05;
    DataViewRuler* ruler = nullptr;
    juce::Array<juce::WeakReference<DataViewSnapLocationProvider>> snapProviders;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<DataViewSelection> selection;
    double overscrollBefore = 0.0;
    double overscrollAfter = 0.0;
    double followJumpFraction = 0.1;
    double minimumVisibleLength = 1.0;
    double maximumVisibleLength = std::numeric_limits<double>::infinity();
    double visibleStart = 0.0, visibleEnd = 1.0;
    double rangeStart = 0.0, rangeEnd = 1.0;
    int followedCursorId = noCursor;
    std::optional<juce::Range<double>> gestureStartRange; // set while a gesture is under way
    int gestureStepDepth = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DataViewController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewController)
};

//==============================================================================
/**
    Numbered cursors (such as a play position) on the axis of a controller.

    Cursors are made on first use by id and live as long as the set; their addresses stay valid
    when more cursors are made, so views may keep pointers to them. Message thread only.
*/
class DataViewCursors
{
public:
    /** @param controller  the axis; it must outlive the cursor set */
    explicit DataViewCursors (DataViewController& controller);

    ~DataViewCursors();

    //==============================================================================
    class Cursor;

    /** Told about the cursors. The most recently added listener is called first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A cursor's position changed (after the controller had the chance to follow it). */
        virtual void cursorMoved (Cursor& cursor) = 0;

        /** A cursor was made, or one was shown, hidden or given another colour: views that draw
            the cursors redraw them.
        */
        virtual void cursorsChanged() = 0;
    };

    /** One cursor of the set. Made only by DataViewCursors::getCursor(). */
    class Cursor
    {
    public:
        /** Use DataViewCursors::getCursor() instead. */
        Cursor (int id, DataViewCursors& owner);

        /** Moves the cursor: the controller may scroll to follow it, then the set's listeners
            get cursorMoved(). Setting the current position does nothing.

            With dontSendNotification the position is only stored: the view does not follow and
            no listener is told, so the caller repaints what it needs.
        */
        void setPosition (double newPosition, juce::NotificationType notification = juce::sendNotification);

        /** Whether the cursor is visible and inside [visibleStart, visibleEnd). */
        bool isInView() const;

        /** The pixel column of the cursor in a view `width` pixels wide; 0 for an empty view. */
        int getX (int width) const;

        /** The cursor's id. */
        int getId() const noexcept { return id; }
        /** The cursor's position, 0 when made. */
        double getPosition() const noexcept { return position; }
        /** The colour views draw it in; opaque white when made. */
        juce::Colour getColour() const noexcept { return colour; }
        /** The colour views draw it in; a change tells the set's listeners cursorsChanged(). */
        void setColour (juce::Colour newColour);
        /** Whether views draw it; true when made. */
        bool isVisible() const noexcept { return visible; }
        /** Whether views draw it; a change tells the set's listeners cursorsChanged(). */
        void setVisible (bool shouldBeVisible);
        /** The set that holds this cursor. */
        DataViewCursors& getOwner() const noexcept { return *owner; }

    private:
        int id;
        double position = 0.0;
        juce::Colour colour{juce::Colours::white};
        bool visible = true;
        DataViewCursors* owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cursor)
    };

    //==============================================================================
    /** The first cursor with this id; when there is none, makes it (position 0, opaque white,
        visible) and tells the listeners cursorsChanged().
    */
    Cursor& getCursor (int id);

    /** Whether a cursor with id 0 exists. */
    bool hasCursorZero() const;

    /** Every cursor, in the order they were made. */
    const std::deque<Cursor>& getCursors() const noexcept { return cursors; }

    /** The controller whose axis the cursors are on. */
    DataViewController& getController() const noexcept { return *controller; }

    /** Adds a listener unless it is already there; null is ignored. */
    void addListener (Listener* listener);

    /** Removes a listener; safe during a notification. */
    void removeListener (Listener* listener);

    /** Set by the owner for its views, which call it when the user activates a cursor (for
        example by double-clicking it). The cursor set itself never calls it.
    */
    std::function<void (Cursor&)> onCursorActivated;

private:
    //==============================================================================
    void sendCursorsChanged();

    DataViewController* controller;
    std::deque<Cursor> cursors; // a deque: growing it never moves the cursors made before
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DataViewCursors)
};

} // namespace zel

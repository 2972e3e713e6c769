#pragma once

#include <zel/gui/zel_ruler.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    One grid of the beat ruler: a note value 1/n of a whole note, n bars, or no grid at all.

    A bar holds 4 beats and a whole note lasts 4 beats.
*/
struct GridDivision
{
    enum Kind
    {
        noteValue = 0, /**< 1/n of a whole note: "1/n" */
        bars = 1,      /**< n bars: "n/1" */
        noGrid = 2     /**< "None": a line every beat */
    };

    int kind = noGrid;
    int n = 1;

    /** Divisions between labelled lines, before the automatic choice doubles it. */
    int labelMultiple = 1;

    /** Offered in the grid menu. */
    bool listed = true;

    /** May be picked by the automatic grid. */
    bool automatic = true;

    /** 4 × n for bars, 4 / n for a note value, 1 for no grid. */
    double getLengthInBeats() const noexcept;

    /** "None", "n/1" or "1/n". */
    juce::String getName() const;

    /** Whether a line at this beat carries a visible label, for lines `divisionBeats` apart of
        which every (labelStep × labelMultiple)-th is labelled.
    */
    bool isLabelledLine (double positionInBeats, double divisionBeats, double labelStep) const;
};

//==============================================================================
/**
    Turns the editor's visible span (seconds) and pixel width into the lines of its bar and beat
    grid: one line per division with a bar.beat label, and a mark on the lines whose labels show.

    The grid is picked from the zoom (automatic) or fixed by the grid menu. The same lines are
    the editor's snap locations: the ruler asks for the lines around a time and snaps to the
    nearest, so getSnapLocation() itself never finds one.

    The editor owns the one model and sets its tempo; the lanes, the ruler and the grid menu
    listen to it. Message thread only; listeners may be added and removed from any thread.
*/
class BeatBarRulerModel : public zel::DataViewRulerModel
{
public:
    /** The most lines one call returns; a span needing more is cut there and logged. */
    static constexpr int maximumLines = 100000;

    /** Automatic grid, tempo 1 until the editor sets the session's, fixed division "None". */
    BeatBarRulerModel();
    ~BeatBarRulerModel() override;

    //==============================================================================
    /** The lines for a visible span, in ascending order, named after the division in use.

        A tempo, span or width that is 0, negative or not a number gives no lines: the lines
        would all fall on one time, or on none.
    */
    zel::DataViewSnapLocations getSnapLocations (int width, double visibleStart, double visibleLength) override;

    /** Never finds a location: snapping comes from the lines (see getSnapLocations()). */
    std::optional<double> getSnapLocation (double position, int direction) override;

    //==============================================================================
    /** Stores the tempo (beats per minute) and tells every listener. */
    void setTempo (double beatsPerMinute);
    double getTempo() const noexcept { return tempo; }

    /** Lets the zoom pick the grid; listeners are told only when it was fixed before. */
    void setAutoGrid();

    /** Fixes the grid to an entry of getDivisions() and tells the listeners, also when it was
        already the one in use. An index outside the table does nothing.
    */
    void selectDivision (int index);

    bool isAutoGrid() const noexcept { return autoGrid; }

    /** The fixed division; "None" until one is selected. */
    const GridDivision& getFixedDivision() const noexcept { return fixedDivision; }

    /** "AUTO" while the grid is automatic, else the fixed division's name. */
    juce::String getGridName() const;

    /** The 17 divisions from 1/64 to 128 bars; the grid menu lists those marked listed. */
    const std::vector<GridDivision>& getDivisions() const noexcept { return divisions; }

    //==============================================================================
    /** "bar.beat.hundredths" of a position in beats, counting bars and beats from 1:
        beat 0 reads 1.1.00, beat 9.5 in 4/4 reads 3.2.50.
    */
    static juce::String formatBarBeat (double positionInBeats, int beatsPerBar);

    //==============================================================================
    /** Told when the tempo or the grid changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void gridChanged() = 0;
    };

    /** Null is ignored; a listener is held once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void sendGridChanged();

    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    bool autoGrid = true;
    double tempo = 1.0;
    GridDivision fixedDivision{GridDivision::noGrid, 1, 1, true, true};
    std::vector<GridDivision> divisions;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BeatBarRulerModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BeatBarRulerModel)
};

//==============================================================================
/**
    The loop editor's snapping: whether positions snap to the grid, and which modifier keys
    invert that while held.

    Snapping is effective while the enabled flag differs from whether one of the inverting
    modifier keys is held: holding one of them switches snapping off while it is on, and on while
    it is off. The editor owns one and its time axis follows it; the grid toolbar shows and sets
    it. Setters tell the listeners.

    Message thread only.
*/
class LoopEditorGridSettings
{
public:
    bool isSnapEnabled() const noexcept { return snapEnabled; }
    void setSnapEnabled (bool shouldBeEnabled);

    /** The modifier keys (juce::ModifierKeys flags) that invert snapping while held. */
    int getSnapInvertingModifiers() const noexcept { return snapInvertingModifiers; }
    void setSnapInvertingModifiers (int modifierFlags);

    /** Whether snapping acts with these modifier keys held. */
    bool isSnapEffective (juce::ModifierKeys held) const noexcept;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void gridSettingsChanged (LoopEditorGridSettings&) = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    bool snapEnabled = true;
    int snapInvertingModifiers = juce::ModifierKeys::shiftModifier;
    juce::ListenerList<Listener> listeners;
};

#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

//==============================================================================
/**
    The track slots (0 to 7) that the loop editor shows, in display order, with a text form
    ("0 1": the indices in decimal separated by single spaces) that the session stores.

    The list never shrinks below its minimum through remove(); the free-slot search always
    covers the eight slots 0 to 7, whatever the maximum.

    Every change calls onChange (the session stores the text form from it); setFromText() and
    setTracks() also tell the listeners. Message thread only.
*/
class DisplayedTrackList
{
public:
    /** The number of track slots there are. */
    static constexpr int numSlots = 8;

    /** A list of the first max (minimum, 0) slots, without listeners or onChange. */
    DisplayedTrackList (int minimumEntries, int maximumEntries);

    ~DisplayedTrackList();

    //==============================================================================
    /** Told when the whole list was replaced (setFromText(), setTracks()). */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The list now holds other entries. */
        virtual void displayedTracksChanged (DisplayedTrackList& list) = 0;
    };

    /** Adds a listener (once). Listeners are told from the last added to the first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Called after every change; may be empty. */
    std::function<void()> onChange;

    //==============================================================================
    /** Replaces the entries by 0, 1, ..., max (n, minimum) - 1, calling onChange after each. */
    void reset (int n);

    /** reset (minimum). */
    void resetToMinimum();

    /**
        Replaces the entries by the numbers of a text form, then calls onChange once and the
        listeners.

        Tokens are split at every space, tab, carriage return and line feed; two separators in a
        row, or one at the end, make an empty token, which reads as 0, like any token without
        leading digits. Values outside 0 to 7 are dropped: they name no track, and the views
        index the tracks with them. An empty text gives an empty list.
    */
    void setFromText (const juce::String& text);

    /** The entries a text form gives, as setFromText() reads them. */
    static juce::Array<int> parseText (const juce::String& text);

    /** Takes the entries of the array (leaving it empty), then calls onChange and the listeners. */
    void setTracks (juce::Array<int>& newTracks);

    /** The entries in decimal, separated by single spaces. */
    juce::String toText() const;

    //==============================================================================
    /** Appends an entry, then calls onChange. */
    void add (int index);

    /** Removes the first entry equal to index, only while there are more than the minimum
        entries; onChange is called whenever there were (even when index was absent).
    */
    void remove (int index);

    /** Moves index so that it stands directly before beforeIndex (at the end when beforeIndex is
        absent); an absent index is inserted. Then calls onChange.
    */
    void move (int index, int beforeIndex);

    /** findFirstFree(), appended when there is one. */
    std::optional<int> addFirstFree();

    //==============================================================================
    bool contains (int index) const;

    /** True when the list is not empty and its last entry is index. */
    bool isLast (int index) const;

    std::optional<int> first() const;
    std::optional<int> last() const;

    /** index when the list holds it, else -1. */
    int find (int index) const;

    /** The entry after index, wrapping from the last to the first; none when index is not in the
        list.
    */
    std::optional<int> next (int index) const;

    /** The entry before index, wrapping from the first to the last; none when index is not in
        the list.
    */
    std::optional<int> previous (int index) const;

    /** The number of different entries. */
    int countDistinct() const;

    /** countDistinct() < maximum. */
    bool canAdd() const;

    /** minimum < the number of entries. */
    bool canRemove() const;

    /** The smallest slot 0 to 7 not in the list; none when all eight are. */
    std::optional<int> findFirstFree() const;

    //==============================================================================
    const juce::Array<int>& getTracks() const noexcept { return items; }
    int size() const noexcept { return items.size(); }
    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

private:
    juce::Array<int> items;
    const int minimum;
    const int maximum;
    juce::Array<Listener*> listeners;

    void notifyChange();
    void notifyReplaced();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayedTrackList)
};

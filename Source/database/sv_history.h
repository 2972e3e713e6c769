#pragma once

#include "cloud_item_lite.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <vector>

//==============================================================================
/**
    The items the user has visited (selected on their own in the library tree, or activated in a
    results view), oldest first, each with the time of the visit; kept across runs in one file of
    the account's data folder.

    The views that show items call add(); the history sidebar lists the visits, newest first. A
    burst of visits is saved once, 10 s after the last one, and the destructor saves again.

    The file is one value tree "saved_history" in JUCE's value-tree stream format, one child per
    visit: the item's tree (CloudItemLite::toValueTree()) with the property "history_time". It is
    written beside its final name and renamed into place, so a crash during a save leaves the
    previous history whole. A damaged file gives the visits that could be read before the damage,
    and reading it never allocates more than the file's own size allows.

    Message thread only, apart from the listener registration, which is guarded.
*/
class SvHistory : private juce::Timer
{
public:
    /** One visit. */
    struct Entry
    {
        CloudItemLite item;
        juce::int64 time = 0; // milliseconds since 1970-01-01 UTC
    };

    /** Told whenever the list of visits changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Entries were added, trimmed or restored. */
        virtual void historyChanged() {}
    };

    /** The sidebar that lists the visits (defined by the user interface library). */
    class HistorySidebar;

    /** One row of the sidebar (defined by the user interface library). */
    class RowComponent;

    //==============================================================================
    /** An empty history kept in the file; call restore() to read what the file holds. */
    explicit SvHistory (const juce::File& historyFile);

    /** Saves the history. */
    ~SvHistory() override;

    //==============================================================================
    /** Appends a visit of the item at the current time, tells the listeners and (re)starts the
        10 s countdown to the next save.
    */
    void add (const CloudItemLite& item);

    /** The number of visits. */
    int getNumEntries() const noexcept { return (int)entries.size(); }

    /** The visit at the index, oldest first; an empty entry for an index out of range. */
    Entry getEntry (int index) const;

    /** The visits, oldest first. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The file the history is kept in. */
    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    /** Appends the visits the file holds and tells the listeners. A missing or unreadable file
        adds nothing; a damaged one adds the visits before the damage. Called once, right after
        construction.
    */
    void restore();

    /** Writes every visit to the file. When the file cannot be written the previous file stays
        as it was.
        @returns false when nothing was written
    */
    bool save();

    /** Runs what the save timer runs: trims a list of more than maxEntries visits to the newest
        keptAfterTrim (telling the listeners), saves and stops the timer.
    */
    void saveNow();

    /** True while a save is pending. */
    bool isSavePending() const { return isTimerRunning(); }

    //==============================================================================
    /** Registers a listener; null and a listener already registered are ignored. Any thread. */
    void addListener (Listener* listener);

    /** Unregisters a listener, also from inside its own call. Any thread. */
    void removeListener (Listener* listener);

    //==============================================================================
    /** A list longer than this is trimmed at the next save. */
    static constexpr int maxEntries = 800;

    /** How many of the newest visits a trim keeps. */
    static constexpr int keptAfterTrim = 400;

    /** How long after the last addition the history is saved. */
    static constexpr int saveDelayMs = 10000;

    /** A history file larger than this is not read: no history of maxEntries items comes near
        it, so such a file is damaged or not ours.
    */
    static constexpr juce::int64 maxFileSize = 32 * 1024 * 1024;

    /** Reads a history tree from the bytes as ValueTree::readFromData() would, but with every
        count and length checked against the bytes left, and nesting limited, so that damaged
        data can neither exhaust memory nor the stack.

        Children are read in order until one cannot be read; the tree holds those before it.
        Property values of the kinds a history holds (text, numbers, booleans) are read; other
        kinds are skipped and read as void.
        @returns an invalid tree when not even the root's type and properties could be read
    */
    static juce::ValueTree readTreeFromData (const void* data, size_t numBytes);

    /** The type of the file's root tree and the property that holds a visit's time. */
    struct Ids
    {
        static inline const juce::Identifier savedHistory{"saved_history"};
        static inline const juce::Identifier historyTime{"history_time"};
    };

private:
    void timerCallback() override;
    void callListeners();

    const juce::File file;
    std::vector<Entry> entries;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvHistory)
};

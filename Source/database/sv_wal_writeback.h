#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    While it lives, asks the kernel every few milliseconds to start writing a database's
    write-ahead log to disk, without waiting for it.

    A long run of commits (a first index writes some 150 MB of log for 20,000 files) leaves the
    log in the page cache, and the sync before each checkpoint then writes all of it while the
    committing thread waits. Started in the background as the log grows, that writing overlaps
    the work that produces it, and the sync finds little left to do. Nothing changes in what is
    durable when: SQLite's own syncs stay where they are.

    Does nothing for a database that is not a file, and on systems without the call.
*/
class WalWriteback
{
public:
    /** Starts the hints for the log of the database file at this path. */
    explicit WalWriteback (const juce::String& databasePath);

    /** Stops the hints and waits for the hinting thread to end. */
    ~WalWriteback();

    /** How often the kernel is asked. */
    static constexpr int intervalMs = 5;

private:
    class Hinter;
    std::unique_ptr<Hinter> hinter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WalWriteback)
};

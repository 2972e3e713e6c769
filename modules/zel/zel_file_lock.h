#pragma once

#include <juce_core/juce_core.h>

namespace zel
{

/**
    A lock shared by every thread and process that opens the same file: the lock is held on a
    companion file beside it (the file's name with ".lock" appended), so it lives and goes with
    the data it protects.

    Re-entrant within one thread; other threads of the same process wait on an in-process lock
    first, because the system's file locks only tell processes apart.
*/
class FileLock
{
public:
    explicit FileLock (const juce::File& lockedFile);
    ~FileLock();

    /** Waits without limit until the lock is held. */
    void enter() const;

    /** Releases one enter(). */
    void exit() const;

    /** The companion file the system lock is held on. */
    const juce::File& getLockFile() const noexcept { return lockFile; }

    using ScopedLockType = juce::GenericScopedLock<FileLock>;

private:
    // The lock is taken through const references (juce::GenericScopedLock), hence mutable.
    juce::CriticalSection threadLock;
    const juce::File lockFile;
    mutable int handle = -1; // open while this process holds the lock; guarded by threadLock
    mutable int depth = 0;   // re-entry count of the holding thread; guarded by threadLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileLock)
};

} // namespace zel

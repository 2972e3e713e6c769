#include "sv_rex_library.h"

#include <rex/sv_rex_stand_in.h>

namespace
{
struct SharedRexLibrary
{
    juce::StringArray extensions{".rcy", ".rx2", ".rex2", ".rex"};
    bool started = false;
};

// The count and the record change together under the spin lock; the library's own start and stop
// are serialised by a separate lock because they are slow and the library is not thread-safe.
juce::SpinLock rexReferenceLock;
int rexReferenceCount = 0;
SharedRexLibrary* sharedRexLibrary = nullptr;
juce::CriticalSection rexLibraryCallLock;
} // namespace

RexLibraryReference::RexLibraryReference()
{
    const juce::SpinLock::ScopedLockType countLock (rexReferenceLock);

    if (rexReferenceCount++ > 0)
        return;

    sharedRexLibrary = new SharedRexLibrary();
    const juce::ScopedLock callLock (rexLibraryCallLock);
    sharedRexLibrary->started = REXInitializeDLL() == kREXError_NoError;
}

RexLibraryReference::~RexLibraryReference()
{
    const juce::SpinLock::ScopedLockType countLock (rexReferenceLock);

    if (--rexReferenceCount > 0)
        return;

    if (sharedRexLibrary->started)
    {
        const juce::ScopedLock callLock (rexLibraryCallLock);
        REXUninitializeDLL();
    }

    delete sharedRexLibrary;
    sharedRexLibrary = nullptr;
}

bool RexLibraryReference::hasStarted() const noexcept
{
    const juce::SpinLock::ScopedLockType countLock (rexReferenceLock);
    return sharedRexLibrary->started;
}

juce::StringArray RexLibraryReference::getFileExtensions() const
{
    const juce::SpinLock::ScopedLockType countLock (rexReferenceLock);
    return sharedRexLibrary->extensions;
}

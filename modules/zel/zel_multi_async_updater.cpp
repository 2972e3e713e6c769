#include "zel_multi_async_updater.h"

namespace zel
{

MultiAsyncUpdater::~MultiAsyncUpdater()
{
    cancelPendingUpdate();

    const juce::ScopedLock sl (lock);
    queue.clear();
}

void MultiAsyncUpdater::callOnMessageThread (std::function<void()> function)
{
    const juce::ScopedLock sl (lock);
    queue.push_back (std::move (function));
    triggerAsyncUpdate();
}

void MultiAsyncUpdater::handleAsyncUpdate()
{
    std::vector<std::function<void()>> toRun;

    {
        const juce::ScopedLock sl (lock);
        toRun.swap (queue);
    }

    // A function may delete this object (a thread-pool job removes itself through its own
    // delivery), so only locals are used from here on, and the rest are dropped as the
    // destructor promises.
    const juce::WeakReference<MultiAsyncUpdater> self (this);

    for (auto& function : toRun)
    {
        if (self == nullptr)
            break;

        if (function != nullptr)
            function();
    }
}

} // namespace zel

#pragma once

#include <juce_core/juce_core.h>

namespace svsdk
{

/**
    Lets a long-lived service say whether it has finished starting, so that the start-up agents of
    the services that need it can wait for it.

    Services take it as an extra base. The start-up agents ask on the message thread while the
    service may still be starting on its own thread, so an implementation answers from atomics or
    under the service's own lock, and never blocks for long: the start-up manager asks every 25 ms.
*/
class StartupClassInterface
{
public:
    StartupClassInterface() = default;
    virtual ~StartupClassInterface() = default;

    /** True once the service has finished starting and others may use it. Message thread.
        A service that cannot start keeps answering false: there is no failure answer, and
        everything that waits for it keeps waiting.
    */
    virtual bool isReady() const = 0;

    /** What the service is busy with while it is not ready, shown on the start-up screen; empty
        when it has nothing to say (the default). Message thread.
    */
    virtual juce::String getStartupMessage() const { return {}; }

private:
    JUCE_DECLARE_NON_COPYABLE (StartupClassInterface)
};

} // namespace svsdk

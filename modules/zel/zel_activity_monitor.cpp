#include "zel_activity_monitor.h"

namespace zel
{

ApplicationActivtyMonitor::ApplicationActivtyMonitor()
{
    startTimer (tickIntervalMs);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

ApplicationActivtyMonitor::~ApplicationActivtyMonitor()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
}

void ApplicationActivtyMonitor::timerCallback()
{
    if (idleTicks == 0)
    {
        if (!active.load())
        {
            active = true;

            if (onActivityResumed != nullptr)
                onActivityResumed();
        }

        idleTicks = 1;
    }
    else if (idleTicks >= idleLimit)
    {
        // The count stays at the limit, so the user stays away until the next movement.
        active = false;
    }
    else
    {
        ++idleTicks;
    }
}

void ApplicationActivtyMonitor::mouseMove (const juce::MouseEvent&)
{
    idleTicks = 0;
}

} // namespace zel

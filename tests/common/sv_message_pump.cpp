/*
 * Runs the JUCE message loop in short slices, testing the condition before each one, so a
 * condition that already holds returns true without dispatching anything.
 */
#include "sv_message_pump.h"

namespace svtest
{

bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace svtest

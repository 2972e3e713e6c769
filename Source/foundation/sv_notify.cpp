#include "sv_notify.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    class StandardErrorNotify final  : public SvNotify
    {
    public:
        void notify (int, int mode, const juce::String& title, const juce::String& message, int) override
        {
            if (mode != 2)
                std::cerr << title << ": " << message << std::endl;
        }

        void askYesNo (const juce::String& title, const juce::String& message,
                       std::function<void (bool)> onAnswer) override
        {
            std::cerr << title << ": " << message << " (answered No: nobody to ask)" << std::endl;

            if (onAnswer != nullptr)
                onAnswer (false);
        }
    };

    StandardErrorNotify fallback;
    SvNotify* installed = nullptr;   // message thread only
} // namespace

SvNotify* SvNotify::getInstance()
{
    return installed != nullptr ? installed : &fallback;
}

void SvNotify::setInstance (SvNotify* newInstance)
{
    installed = newInstance;
}

void SvNotify::showMessageAsync (const juce::String& title, const juce::String& message)
{
    juce::MessageManager::callAsync ([title, message] { getInstance()->notify (0, 0, title, message, 0); });
}

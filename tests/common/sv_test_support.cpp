#include "sv_test_support.h"

namespace svtest
{

bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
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

TempFolder::TempFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("sonivault-tests")
                 .getNonexistentChildFile ("case", {}, false);
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

RecordingNotify::RecordingNotify()
{
    SvNotify::setInstance (this);
}

RecordingNotify::~RecordingNotify()
{
    SvNotify::setInstance (nullptr);
}

void RecordingNotify::notify (int kind, int mode, const juce::String& title, const juce::String& message, int width)
{
    shown.push_back ({ kind, mode, title, message, width });
}

void RecordingNotify::askYesNo (const juce::String& title, const juce::String& message,
                                std::function<void (bool)> onAnswer)
{
    shown.push_back ({ -1, 0, title, message, 0 });

    if (onAnswer != nullptr)
        onAnswer (nextAnswer);
}

juce::StringArray readLines (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings (false);
    return lines;
}

} // namespace svtest

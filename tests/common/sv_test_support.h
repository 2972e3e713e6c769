#pragma once

#include <foundation/sv_notify.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace svtest
{

/** Runs the message loop until the condition holds or the limit passes; returns whether it held.
    The limit only stops a broken test from hanging: it is not a timing requirement.
*/
bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = 20000);

/** Runs the message loop for a while, delivering whatever is due. */
void pumpMessagesFor (int milliseconds);

/** A fresh folder under the test run's temporary root, deleted with the object. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept     { return folder; }
    juce::File operator/ (const juce::String& child) const  { return folder.getChildFile (child); }

private:
    juce::File folder;
};

/** Installs itself as the notification interface and records what it is asked to show. */
class RecordingNotify  : public SvNotify
{
public:
    struct Shown
    {
        int kind, mode;
        juce::String title, message;
        int width;
    };

    RecordingNotify();
    ~RecordingNotify() override;

    void notify (int kind, int mode, const juce::String& title, const juce::String& message, int width) override;

    /** Records the question (as a Shown with kind -1) and answers it with nextAnswer at once. */
    void askYesNo (const juce::String& title, const juce::String& message,
                   std::function<void (bool yes)> onAnswer) override;

    std::vector<Shown> shown;
    bool nextAnswer = false;
};

/** Reads a text file's lines, without their line ends. */
juce::StringArray readLines (const juce::File& file);

} // namespace svtest

/*
 * Gives tests throwaway folders, plain file readers and a notification interface that keeps a list
 * instead of opening windows. The four questions of RecordingNotify all pass through
 * recordQuestion(), which notes the question and then runs the callback before it returns, so the
 * code under test goes on as if the user had answered at once. The recorder is installed for as
 * long as it lives. Log checks must go through usageLogLinesWith(), which flushes the queued
 * events before it reads the file.
 */
#include "sv_test_support.h"

#include <foundation/z_crash_submitter.h>

#include <atomic>
#include <memory>
#include <unistd.h>

namespace svtest
{

void deliverPendingMessages()
{
    // The posted message owns the flag too: if the wait gives up first, the message may still run
    // later and must not write to a local variable of a function that has returned.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    EXPECT_TRUE (pumpMessagesUntil ([delivered] { return delivered->load(); }));
}

TempFolder::TempFolder()
{
    // Test programs run side by side: each process keeps to a folder named after its id.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("sonivault-tests")
                 .getChildFile ("process-" + juce::String ((int)::getpid()))
                 .getNonexistentChildFile ("case", {}, false);
    // The name above was only chosen, not claimed; making the folder now is what gives the next
    // TempFolder of this process another name.
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

juce::String readFileBytesAsText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.toString();
}

juce::StringArray childNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());

    // The file system lists entries in no fixed order. Capitals sort before small letters: "Zip"
    // comes before "alpha".
    names.sort (false);
    return names;
}

juce::File NamedSoundFiles::make (const juce::String& name)
{
    const auto file = folder.get().getChildFile (name);
    EXPECT_TRUE (file.replaceWithText ("RIFF"));
    return file;
}

RecordingNotify::RecordingNotify()
{
    SvNotify::setInstance (this);
}

RecordingNotify::~RecordingNotify()
{
    // Installs null, not the instance from before, so the lifetimes of two recorders must not
    // overlap.
    SvNotify::setInstance (nullptr);
}

void RecordingNotify::notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                              int width)
{
    shown.push_back ({errorCode, kind, title, message, width});
}

void RecordingNotify::askOkCancel (int, const juce::String& title, const juce::String& message,
                                   ResultCallback onResult)
{
    recordQuestion (title, message, defaultWidth, 2, onResult);
}

void RecordingNotify::askYesNo (int, const juce::String& title, const juce::String& message,
                                ResultCallback onResult)
{
    recordQuestion (title, message, defaultWidth, 2, onResult);
}

SvAlertWindowHandle*
RecordingNotify::askWithButtons (int, const juce::String& title, const juce::String& message,
                                 const juce::String& button1, const juce::String& button2,
                                 const juce::String& button3, int width, ResultCallback onResult, int layout)
{
    // Built only to learn how many buttons remain after normalise(); the width recorded below is
    // the caller's own.
    NotifyRequest request (0, kindInformation, title, message, button1, button2, button3, width, layout);
    request.normalise();
    recordQuestion (title, message, width, request.numButtons, onResult);
    return nullptr;
}

void RecordingNotify::askTwoButtons (const juce::String& title, const juce::String& message,
                                     const juce::String& button1, const juce::String& button2,
                                     ResultCallback onResult)
{
    MessageWindowRequest request;
    request.button1Text = button1;
    request.button2Text = button2;
    request.normalise();
    recordQuestion (title, message, messageWindowWidth, request.numButtons, onResult);
}

void RecordingNotify::recordQuestion (const juce::String& title, const juce::String& message, int width,
                                      int numButtons, const ResultCallback& onResult)
{
    // Recorded before the callback runs, so a question asked from inside the callback lands after
    // this one.
    shown.push_back ({-1, 0, title, message, width});

    if (onResult != nullptr)
        onResult (nextAnswer || numButtons < 2 ? firstButton : secondButton);
}

juce::StringArray readLines (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // Blank lines go, but lines of spaces stay; an index in the result is therefore not a line
    // number of the file.
    lines.removeEmptyStrings (false);
    return lines;
}

juce::StringArray usageLogLinesWith (const juce::File& logFolder, const juce::String& text)
{
    SvAnalyticsManager::flushPendingEntries (20000);
    juce::StringArray found;

    for (auto& line : readLines (logFolder.getChildFile ("app.log")))
        if (line.contains (text))
            found.add (line);

    return found;
}

} // namespace svtest

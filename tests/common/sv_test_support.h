#pragma once

#include "sv_message_pump.h"

#include <foundation/sv_notify.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace svtest
{

/** Delivers every message posted so far: the queue is first in, first out, so once a marker
    posted now has run, everything posted before it has run too.
*/
void deliverPendingMessages();

/** The repository's own asset folder, so tests check the committed files rather than the copy
    beside the programs, which may be stale.
*/
inline juce::File getRepositoryAssetsFolder()
{
    return juce::File (SV_REPOSITORY_ASSETS_DIR);
}

/** The folder for pictures a person looks at after the run: $SONIVAULT_TEST_OUTPUT_DIR, else
    "test-output" beside the test program. Kept after the run, unlike the temporary folders.
*/
inline juce::File getTestOutputFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("SONIVAULT_TEST_OUTPUT_DIR", {});

    if (fromEnvironment.isNotEmpty())
        return juce::File (fromEnvironment);

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("test-output");
}

/** A job that holds its pool thread until the gate opens, to keep a pool busy on purpose. */
class GatedJob : public juce::ThreadPoolJob
{
public:
    GatedJob (const juce::String& name, juce::WaitableEvent& gateToWaitFor)
        : juce::ThreadPoolJob (name), gate (gateToWaitFor)
    {
    }

    JobStatus runJob() override
    {
        started = true;
        gate.wait (-1);
        return jobHasFinished;
    }

    std::atomic<bool> started{false};

private:
    juce::WaitableEvent& gate;
};

/** A fresh folder under the test run's temporary root, deleted with the object. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

private:
    juce::File folder;
};

/** A file's bytes as they are, as text (no line ends or encoding mended). */
juce::String readFileBytesAsText (const juce::File& file);

/** The names of a folder's files and folders, sorted case-sensitively. */
juce::StringArray childNamesIn (const juce::File& folder);

/** Files with sound names and four bytes each, in a temporary folder: enough for what only looks
    at names and paths.
*/
struct NamedSoundFiles
{
    juce::File make (const juce::String& name);

    TempFolder folder;
};

/**
    Installs itself as the notification interface and records what it is asked to show; no
    window is ever made.

    The fields of Shown keep the names the tests have always used: kind is notify()'s first
    argument (the error code) and mode its second (the kind; 2 shows nothing in the real
    interface, but is recorded here like any other value).
*/
class RecordingNotify : public SvNotify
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

    void notify (int errorCode, int kind, const juce::String& title, const juce::String& message,
                 int width) override;

    /** The four questions are recorded as a Shown with kind -1 and mode 0, and answered at once,
        inside the call (unlike the real interface): with the first button when nextAnswer is true
        or the question has only one button, else with the second.
    */
    void askOkCancel (int errorCode, const juce::String& title, const juce::String& message,
                      ResultCallback onResult) override;
    void askYesNo (int errorCode, const juce::String& title, const juce::String& message,
                   ResultCallback onResult) override;
    SvAlertWindowHandle* askWithButtons (int errorCode, const juce::String& title,
                                         const juce::String& message, const juce::String& button1,
                                         const juce::String& button2, const juce::String& button3, int width,
                                         ResultCallback onResult, int layout) override;
    void askTwoButtons (const juce::String& title, const juce::String& message, const juce::String& button1,
                        const juce::String& button2, ResultCallback onResult) override;

    std::vector<Shown> shown;
    bool nextAnswer = false;

private:
    void recordQuestion (const juce::String& title, const juce::String& message, int width, int numButtons,
                         const ResultCallback& onResult);
};

/** Reads a text file's lines, without their line ends. */
juce::StringArray readLines (const juce::File& file);

/** The lines of the usage-event log ("app.log" in the folder) that contain the text, after
    every event queued so far has been written.
*/
juce::StringArray usageLogLinesWith (const juce::File& logFolder, const juce::String& text);

} // namespace svtest

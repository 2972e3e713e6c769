#pragma once

#include "sv_audition_proof_request.h"

#include <audition/sv_item_reference.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The unattended audition of "--audition": once the sample browser is up it (optionally)
    connects to the one running DAW plug-in as the status bar's connect button does, searches
    for the text in a results page, plays the first result as a click in the results list
    does, and writes one line per step reached:

        audition proof: searching "text"
        audition proof: triggered [name]
        audition proof: loaded [name] after N ms
        audition proof: rendered after N ms
        audition proof: first audio block after N ms
        audition proof: player local            (or "player remote")
        audition proof: tempo 120 file          (the audition tempo and its source's name)
        audition proof: sounded
        audition proof: editor ...              (with "--editor": what the multi-track editor shows)
        audition proof: screenshot <path>       (with "--screenshot")
        audition proof: exported <path>         (with "--export-to", one line per written file)

    With a plug-in, "connected to <host>" comes before the search. While the item sounds, a
    change of the tempo or its source (a host's tempo arriving late) gives another tempo line. The times count from the
    trigger. Once the item has sounded for the request's seconds the run ends with exit code 0,
    or, with an export target, once the export command has written its files;
    a step not reached within stepLimitMs ends it with 1 and "audition proof failed: <reason>".

    The proof only watches and asks; what it watches is behind Host, which the program fills from
    its browser, its audition player and the DAW link. It polls on a short timer of the message
    thread, the only thread it runs on.
*/
class AuditionProof : private juce::Timer
{
public:
    /** How a results page answered a search. */
    enum class SearchState
    {
        pending, // still searching, or not opened yet
        found,   // at least one result
        empty    // the search is over and found nothing
    };

    /** How an export the proof started stands. */
    enum class ExportState
    {
        running,  // not over yet
        exported, // the files were written
        failed    // it ended without writing a file
    };

    /** What the proof works with. Every call comes from the message thread. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** Whether the sample browser and its audition player are up. */
        virtual bool isBrowserUp() = 0;

        /** Asks for a fresh scan of the running plug-in instances. */
        virtual void rescanPlugins() = 0;
        /** How many instances the last scan found. */
        virtual int getNumPlugins() = 0;
        /** Connects to the one instance found, as the status bar does when there is one only. */
        virtual void connectToOnlyPlugin() = 0;
        /** Whether the link is open and the audition plays through it. */
        virtual bool isRemoteLinkUp() = 0;
        /** The host the plug-in runs in, as it describes itself. */
        virtual juce::String getHostDescription() = 0;

        /** Opens a results page searching for the text. */
        virtual void openSearch (const juce::String& text) = 0;
        /** How the page answered; with found, first is its first result. */
        virtual SearchState getSearchState (ItemReference& first) = 0;
        /** Plays the first result as a click on its row does: selects it alone and triggers it. */
        virtual void playFirstResult() = 0;

        /** The item the audition player has loaded into its editor. */
        virtual ItemReference getCurrentItem() = 0;
        /** How many renders the player's render thread has completed so far. */
        virtual int getNumRendersCompleted() = 0;
        /** The largest level the current player sent to its output since the last call. */
        virtual float takeOutputLevel() = 0;
        /** Whether the remote player (the DAW plug-in) is the current player. */
        virtual bool isUsingRemotePlayer() = 0;
        /** The audition tempo and the name of its source ("user", "file", "daw", ...). */
        virtual double getTempo() = 0;
        virtual juce::String getTempoSourceName() = 0;

        /** Runs the application's export command with its save dialog answered by the file;
            false, with the reason, when it cannot be started.
        */
        virtual bool startExport (const juce::File& target, juce::String& reason)
        {
            juce::ignoreUnused (target);
            reason = "this program cannot export";
            return false;
        }

        /** How the export stands; with exported, the written files; with failed, the reason. */
        virtual ExportState getExportState (juce::StringArray& writtenPaths, juce::String& reason)
        {
            juce::ignoreUnused (writtenPaths, reason);
            return ExportState::failed;
        }

        /** Switches the audition player to the multi-track editor, as its edit button does;
            false, with the reason, when it cannot.
        */
        virtual bool openEditor (juce::String& reason)
        {
            reason = "this program has no editor";
            return false;
        }

        /** Whether the multi-track editor is on the screen with a size. */
        virtual bool isEditorShown() { return false; }

        /** What the editor shows, one line each (without the proof's prefix). */
        virtual juce::StringArray describeEditor() { return {}; }

        /** Writes a PNG picture of the main window; false, with the reason, when it cannot. */
        virtual bool writeScreenshot (const juce::File& target, juce::String& reason)
        {
            juce::ignoreUnused (target);
            reason = "this program takes no pictures";
            return false;
        }
    };

    /** Where the lines go (standard output in the program), and what ends the run. */
    struct Outlet
    {
        std::function<void (const juce::String& line)> print;
        std::function<void (int exitCode)> finish;
    };

    /** Milliseconds of a steadily rising clock; the high-resolution counter unless a test gives
        its own.
    */
    using Clock = std::function<double()>;

    /** Starts watching at once; the request must make sense (no error), since a command line
        that does not is refused before the window opens. The host must outlive the proof.
    */
    AuditionProof (Host& host, AuditionProofRequest request, Outlet outlet, Clock clock = {});
    ~AuditionProof() override;

    /** Takes the next step when the host is ready for it; the timer calls it. */
    void poll();

    /** Whether the run is over, with which exit code (-1 while it runs). */
    bool isFinished() const noexcept { return exitCode >= 0; }
    int getExitCode() const noexcept { return exitCode; }

    /** How long each step may take before the run gives up on it. */
    static constexpr double stepLimitMs = 90000.0;
    /** How long a search that found nothing in either list is waited on, in case a list has
        not begun searching yet.
    */
    static constexpr double emptySearchGraceMs = 5000.0;
    /** The level above which a block carries sound. */
    static constexpr float audibleLevel = 0.001f;
    /** How long the shown editor is left to lay itself out and zoom before it is described. */
    static constexpr double editorSettleMs = 500.0;
    /** The timer's period: short, so that the first sounding block is timed to a few ms. */
    static constexpr int pollIntervalMs = 5;

    /** The tempo as the lines show it: a whole tempo without decimals, others with up to two. */
    static juce::String formatTempo (double bpm);

private:
    enum class Step
    {
        waitingForBrowser,
        waitingForPlugin,
        waitingForLink,
        waitingForResults,
        waitingForLoad,
        waitingForSound,
        sounding,
        showingEditor,
        exporting,
        finished
    };

    void timerCallback() override { poll(); }
    void takeStep();
    void startStep (Step next);
    void startSearch();
    void checkLoadAndRender();
    void checkSound();
    void afterSound();
    void showEditor();
    void afterEditor();
    void startExport();
    void checkExport();
    void printTempoWhenChanged();
    void fail (const juce::String& reason);
    void finish (int code);
    void print (const juce::String& text);
    juce::String afterTrigger() const;
    juce::String describeWait() const;

    Host& host;
    const AuditionProofRequest request;
    const Outlet outlet;
    const Clock clock;

    Step step = Step::waitingForBrowser;
    double stepStart = 0.0, triggerTime = 0.0, soundTime = 0.0;
    ItemReference item;
    juce::String lastTempo;
    int rendersBeforeTrigger = 0;
    bool loaded = false, rendered = false;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionProof)
};

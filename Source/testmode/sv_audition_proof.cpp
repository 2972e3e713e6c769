/*
 * Drives one unattended audition as a state machine: the timer calls poll(), which calls
 * takeStep(), which asks the host about the current step and moves on once the answer is good.
 * startStep() stores the step with its start time, from which the time limit and the waits inside
 * a step are measured. The path leads from the browser, optionally through the plug-in link, to
 * search, load, render and sound, then to the optional editor, screenshot and export. Both fail()
 * and finish() end in Step::finished, after which poll() does nothing.
 */
#include "sv_audition_proof.h"

#include <cmath>

//==============================================================================
AuditionProof::AuditionProof (Host& hostToWatch, AuditionProofRequest requestToRun, Outlet outletToUse,
                              Clock clockToUse)
    : host (hostToWatch), request (std::move (requestToRun)), outlet (std::move (outletToUse)),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    // jassert vanishes from release builds, so the caller has to make sure the request was asked
    // for and parsed without an error.
    jassert (request.requested && request.error.isEmpty());
    // The first step is set by the member's initialiser and not by startStep(), so its start time
    // has to be taken here.
    stepStart = clock();
    startTimer (pollIntervalMs);
}

AuditionProof::~AuditionProof()
{
    // Stopped while the members a callback would use still exist.
    stopTimer();
}

juce::String AuditionProof::formatTempo (double bpm)
{
    // Rounding to whole hundredths first decides what counts as a whole tempo: 119.999 becomes
    // 12000 and prints as "120", while 120.5 becomes 12050 and keeps its decimal.
    const auto hundredths = std::round (bpm * 100.0);

    if (std::fmod (hundredths, 100.0) == 0.0)
        return juce::String ((juce::int64)(hundredths / 100.0));

    // The hundredths are not all zero here, so the trimming stops at a digit behind the point:
    // "120.50" gives "120.5".
    return juce::String (hundredths / 100.0, 2).trimCharactersAtEnd ("0");
}

//==============================================================================
void AuditionProof::poll()
{
    if (step == Step::finished)
        return;

    // The step is tried before its limit is checked, so one that succeeds in this very poll has
    // restarted the clock and is not failed for its old time.
    takeStep();

    // Sounding has its own end; every other step gives up after its limit.
    if (step != Step::finished && step != Step::sounding && clock() - stepStart > stepLimitMs)
        fail (describeWait());
}

// The one place that changes the step, so that each step gets its own full limit and does not
// inherit time used by the one before.
void AuditionProof::startStep (Step next)
{
    step = next;
    stepStart = clock();
}

void AuditionProof::takeStep()
{
    // The browser goes when the user logs out or the program quits, and the player with it.
    if (step != Step::waitingForBrowser && !host.isBrowserUp())
    {
        fail ("the browser closed before the item sounded");
        return;
    }

    switch (step)
    {
        case Step::waitingForBrowser:
            if (!host.isBrowserUp())
                return;

            if (request.throughDaw)
            {
                // As the status bar's connect button does: a fresh scan of the running instances.
                host.rescanPlugins();
                startStep (Step::waitingForPlugin);
            }
            else
            {
                startSearch();
            }

            return;

        case Step::waitingForPlugin:
        {
            // No instance is not a failure yet: the step stays and later polls ask again until the
            // limit ends the wait.
            const auto numPlugins = host.getNumPlugins();

            if (numPlugins > 1)
            {
                fail (juce::String (numPlugins) + " DAW plug-in instances are running; the link needs exactly one");
            }
            else if (numPlugins == 1)
            {
                // The step changes in the same poll, so the connection is asked for once and later
                // polls only look at the link.
                host.connectToOnlyPlugin();
                startStep (Step::waitingForLink);
            }

            return;
        }

        case Step::waitingForLink:
            if (host.isRemoteLinkUp())
            {
                print ("connected to " + host.getHostDescription());
                startSearch();
            }

            return;

        case Step::waitingForResults:
        {
            ItemReference first;
            const auto state = host.getSearchState (first);

            if (state == SearchState::found)
            {
                item = first;
                // The render count, the emptied level and the trigger time are all taken before
                // playFirstResult(), so that whatever happens during that call already counts for
                // this item.
                rendersBeforeTrigger = host.getNumRendersCompleted();
                host.takeOutputLevel(); // nothing of an earlier sound counts for this one
                triggerTime = clock();
                print ("triggered [" + item.name + "]");
                host.playFirstResult();
                startStep (Step::waitingForLoad);
            }
            else if (state == SearchState::empty && clock() - stepStart > emptySearchGraceMs)
            {
                // The grace time counts from startSearch(): an empty answer after 3000 ms is
                // treated as pending, one after 5001 ms ends the run.
                fail ("the search for \"" + request.searchText + "\" found nothing to play");
            }

            return;
        }

        case Step::waitingForLoad:
            checkLoadAndRender();
            return;

        case Step::waitingForSound:
            checkSound();
            return;

        case Step::sounding:
            printTempoWhenChanged();

            // Up to 3600 seconds may be requested, far beyond stepLimitMs, which is why poll()
            // exempts this step. With 0 seconds the next poll ends it.
            if (clock() - soundTime >= request.secondsToSound * 1000.0)
            {
                print ("sounded");
                afterSound();
            }

            return;

        case Step::showingEditor:
            showEditor();
            return;

        case Step::exporting:
            checkExport();
            return;

        case Step::finished:
            return;
    }
}

void AuditionProof::startSearch()
{
    print ("searching \"" + request.searchText + "\"");
    host.openSearch (request.searchText);
    startStep (Step::waitingForResults);
}

// Both flags stay set once seen, so each line is printed once however often the step is polled. A
// load and a render can be seen in the same call.
void AuditionProof::checkLoadAndRender()
{
    if (!loaded && host.getCurrentItem().uuid == item.uuid)
    {
        loaded = true;
        print ("loaded [" + item.name + "]" + afterTrigger());
    }

    // A render is only this item's once the item is the editor's.
    if (loaded && !rendered && host.getNumRendersCompleted() > rendersBeforeTrigger)
    {
        rendered = true;
        print ("rendered" + afterTrigger());
    }

    if (loaded && rendered)
    {
        startStep (Step::waitingForSound);
        // Checked at once instead of at the next tick. The level was last taken at the trigger, so
        // a block that sounded while the render was awaited is still found here.
        checkSound();
    }
}

void AuditionProof::checkSound()
{
    if (host.takeOutputLevel() <= audibleLevel)
        return;

    soundTime = clock();
    print ("first audio block" + afterTrigger());
    print (juce::String ("player ") + (host.isUsingRemotePlayer() ? "remote" : "local"));
    // lastTempo is still empty at this point, so the first call prints a line whatever the tempo
    // is.
    printTempoWhenChanged();
    startStep (Step::sounding);
}

// The optional parts form a chain in which each one calls the next. With no editor, picture or
// export requested, it runs through to finish (0) within a single poll.
void AuditionProof::afterSound()
{
    if (! request.showEditor)
    {
        afterEditor();
        return;
    }

    juce::String reason;

    if (! host.openEditor (reason))
    {
        fail ("the editor could not open: " + reason);
        return;
    }

    startStep (Step::showingEditor);
}

void AuditionProof::showEditor()
{
    // Laid out and zoomed on later messages: described once those had their time.
    if (! host.isEditorShown() || clock() - stepStart < editorSettleMs)
        return;

    for (const auto& line : host.describeEditor())
        print (line);

    afterEditor();
}

void AuditionProof::afterEditor()
{
    // A default-constructed juce::File stands for "not requested", here and for the export below.
    if (request.screenshotTarget != juce::File())
    {
        juce::String reason;

        if (! host.writeScreenshot (request.screenshotTarget, reason))
        {
            fail ("the screenshot could not be written: " + reason);
            return;
        }

        print ("screenshot " + request.screenshotTarget.getFullPathName());
    }

    if (request.exportTarget != juce::File())
        startExport();
    else
        finish (0);
}

void AuditionProof::startExport()
{
    juce::String reason;

    if (!host.startExport (request.exportTarget, reason))
    {
        fail ("the export could not start: " + reason);
        return;
    }

    startStep (Step::exporting);
}

void AuditionProof::checkExport()
{
    juce::StringArray paths;
    juce::String reason;

    switch (host.getExportState (paths, reason))
    {
        case ExportState::running: return;
        case ExportState::failed: fail ("the export failed: " + reason); return;
        case ExportState::exported:
            if (paths.isEmpty())
            {
                // Without this check an export that names no file would end with exit code 0 and
                // no "exported" line.
                fail ("the export reported no written file");
                return;
            }

            for (const auto& path : paths)
                print ("exported " + path);

            finish (0);
            return;
    }
}

// Compares the finished text, so 120 changing its source from "file" to "daw" gives a new line,
// while 120.001 changing to 120.002 does not.
void AuditionProof::printTempoWhenChanged()
{
    const auto tempo = "tempo " + formatTempo (host.getTempo()) + " " + host.getTempoSourceName();

    if (tempo != lastTempo)
        print (lastTempo = tempo);
}

//==============================================================================
juce::String AuditionProof::describeWait() const
{
    switch (step)
    {
        case Step::waitingForBrowser: return "the browser never came up";
        case Step::waitingForPlugin: return "no DAW plug-in instance was found";
        case Step::waitingForLink: return "the DAW plug-in did not take the link";
        case Step::waitingForResults: return "the search for \"" + request.searchText + "\" never answered";
        case Step::waitingForLoad:
            return loaded ? "the item was loaded but never rendered" : "the item was never loaded";
        case Step::waitingForSound: return "the item was rendered but never sounded";
        case Step::showingEditor: return "the multi-track editor never showed";
        case Step::exporting: return "the export to \"" + request.exportTarget.getFullPathName() + "\" never finished";
        // poll() never times these two out, so they have no reason to give.
        case Step::sounding:
        case Step::finished: break;
    }

    return {};
}

void AuditionProof::fail (const juce::String& reason)
{
    if (outlet.print)
        outlet.print ("audition proof failed: " + reason);

    finish (1);
}

void AuditionProof::finish (int code)
{
    // The state is complete before the outlet is called: a poll() made from within that call
    // returns at once, and the exit code can already be read.
    startStep (Step::finished);
    stopTimer();
    exitCode = code;

    if (outlet.finish)
        outlet.finish (code);
}

void AuditionProof::print (const juce::String& text)
{
    if (outlet.print)
        outlet.print ("audition proof: " + text);
}

juce::String AuditionProof::afterTrigger() const
{
    return " after " + juce::String (juce::roundToInt (clock() - triggerTime)) + " ms";
}

#pragma once

// Kill tests: a store is written by a child run of the test program, which is ended with SIGKILL
// at a moment of the test's choosing; the test then opens what the child left, as the next start
// of the program would.

#include <juce_core/juce_core.h>

#include <functional>

namespace svtest
{

/** What a child run left behind. */
struct KilledRun
{
    /** The complete lines the child marked before it died, oldest first: what it saw done. */
    juce::StringArray marks;

    /** False when the child ended by itself before the moment of the kill came. */
    bool killed = false;

    /** The child's standard output and errors, to explain a failure; for a child that ended
        before the kill, how it ended (its exit code, or the signal that ended it).
    */
    juce::String output;
};

/**
    Starts this program again with only the given (disabled) test, its folder and run number
    handed over in the environment, waits until the child has marked the given number of steps
    done (see markKilledRunStep()), waits a random pause of up to maxPauseMicroseconds more, so
    that the kill falls anywhere inside the next step, and kills it with SIGKILL.

    With a moment given, the kill waits after the marks, instead of the pause, until the moment
    says it has come (it is asked again and again, about every 100 microseconds): so a test can
    aim at what it can see from outside, such as a file being written.

    A child that ends by itself first, marks nothing for a minute or never reaches the moment
    within a minute is killed and reported as not killed at the moment asked for.
*/
KilledRun runAndKill (const juce::String& childTest, const juce::File& folder, int runNumber, int marksBeforeKill,
                      int maxPauseMicroseconds, juce::Random& random, std::function<bool()> moment = {});

/** What SQLite's integrity check ("PRAGMA integrity_check") says of a database file, run by the
    sqlite3 program as another process would open the file the kill left: "ok" when it is sound.
*/
juce::String sqliteIntegrityCheck (const juce::File& database);

/** In a child run: the folder the test handed over, or an invalid file when this is no child
    run (the child test then skips itself).
*/
juce::File killedRunFolder();

/** In a child run: the number of this run, counted by the test from 0. */
int killedRunNumber();

/** In a child run: marks a step done, as one complete line that a kill cannot cut. */
void markKilledRunStep (const juce::String& line);

} // namespace svtest

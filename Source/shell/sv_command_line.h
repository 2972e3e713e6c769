#pragma once

#include <juce_core/juce_core.h>

/** What a command line asks the application to open. */
struct CommandLineRequest
{
    enum class Kind
    {
        nothing, // no argument, or only "-" options
        address, // a sonivault:// address, for the sample browser's address handler
        file     // anything else: a loop editor session file
    };

    Kind kind = Kind::nothing;
    juce::String argument; // outer quotes removed
};

/**
    Reads a command line (without the program's own name): the first token that does not begin
    with "-" is the argument; options and later tokens are ignored, and so are the values of the
    options that take one ("--audition", "--seconds", "--export-to" and "--screenshot"), so that a search text is never opened
    as a file. Tokens split at white space,
    quoted strings stay together, and one pair of outer quotes is removed. An argument beginning
    with "sonivault://" in any case is an address; anything else is a file.
*/
CommandLineRequest parseCommandLine (const juce::String& commandLine);

/** True when the command-line parameters hold exactly "--quit-after-sync" (case-sensitive, whole
    argument): an unattended run that ends after one synchronisation with the service.
*/
bool isQuitAfterSyncRequested (const juce::StringArray& parameters);

/** True when the command-line parameters hold exactly "--backup-test" (case-sensitive, whole
    argument): the backup manager then checks every minute and keeps copies only 55 seconds apart,
    so that its history can be watched turning over.
*/
bool isBackupTestRequested (const juce::StringArray& parameters);

/** True when the command-line parameters hold exactly "--startup-proof" (case-sensitive, whole
    argument): a run that reports how long after the process's start the sample browser first
    painted, and ends (StartupProof).
*/
bool isStartupProofRequested (const juce::StringArray& parameters);

/**
    What "--audition <search text> [--daw] [--seconds N] [--export-to <file.wav>] [--editor]
    [--screenshot <file.png>]" asks for: an unattended run that searches for the text once the
    browser is up, plays the first result as a click in the results list does, reports how far
    the sound got, and ends.
*/
struct AuditionProofRequest
{
    /** Whether "--audition" was given at all. */
    bool requested = false;
    /** What the command line got wrong; empty when it makes sense. */
    juce::String error;

    juce::String searchText;
    /** Connect to the one running DAW plug-in first and play through it. */
    bool throughDaw = false;
    /** How long the item sounds before the run ends. */
    double secondsToSound = 2.0;

    /** Where the sounding item is then exported ("--export-to"): the export command runs with
        its save dialog answered by this file. None for no export.
    */
    juce::File exportTarget;

    /** After the sound, switch to the multi-track editor as the edit button does and report
        what it shows ("--editor").
    */
    bool showEditor = false;

    /** Where a picture of the main window is then written ("--screenshot"); none for no picture. */
    juce::File screenshotTarget;

    static constexpr double maxSecondsToSound = 3600.0;
};

/** Reads the command-line parameters (as JUCE splits them, quotes removed) for "--audition" and
    its options. "--daw" and "--seconds" without "--audition" are not a request; a request whose
    text is missing or empty, whose seconds are no number from 0 to an hour, or whose export or
    picture file is no full path of a ".wav" or ".png" file, carries an error.
*/
AuditionProofRequest parseAuditionProofRequest (const juce::StringArray& parameters);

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

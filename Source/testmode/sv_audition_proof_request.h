#pragma once

#include <juce_core/juce_core.h>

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

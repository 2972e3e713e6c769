#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Needs juce_events only, so that every test program can compile it against the JUCE it links,
// the plug-in's own copy included.
namespace svtest
{

/** Runs the message loop until the condition holds or the limit passes; returns whether it held.
    The limit only stops a broken test from hanging: it is not a timing requirement.
*/
bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = 20000);

/** Runs the message loop for a while, delivering whatever is due. */
void pumpMessagesFor (int milliseconds);

} // namespace svtest

/*
 * Defines a command hook that leaves the table it is given unchanged.
 */
#include "sample_browser.h"

//==============================================================================
void SampleBrowser::addItemFileCommands (CommandCallbacks& table)
{
    juce::ignoreUnused (table);
}

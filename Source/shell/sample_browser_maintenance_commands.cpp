/*
 * Defines a command hook that hands its table back untouched.
 */
#include "sample_browser.h"

//==============================================================================
void SampleBrowser::addMaintenanceCommands (CommandCallbacks& table)
{
    juce::ignoreUnused (table);
}

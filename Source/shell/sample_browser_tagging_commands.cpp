/*
 * Adds no commands: the table handed in is left unchanged.
 */
#include "sample_browser.h"

//==============================================================================
void SampleBrowser::addTaggingCommands (CommandCallbacks& table)
{
    juce::ignoreUnused (table);
}

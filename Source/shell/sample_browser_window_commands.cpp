#include "sample_browser.h"

//==============================================================================
void SampleBrowser::addWindowCommands (CommandCallbacks& table)
{
    juce::ignoreUnused (table);
}

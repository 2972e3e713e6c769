#include "sample_browser.h"

//==============================================================================
void SampleBrowser::addStorageCommands (CommandCallbacks& table)
{
    juce::ignoreUnused (table);
}

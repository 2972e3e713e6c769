#pragma once

#include <zel/zel_app_options.h>

namespace svtest
{
/** Sets an option of the application store for one test and puts the old value back after. */
class ScopedAppOption
{
public:
    ScopedAppOption (const juce::Identifier& keyToSet, const juce::var& value)
        : key (keyToSet), previous (zel::getAppOptions()->getValue (keyToSet))
    {
        zel::getAppOptions()->setValue (key, value);
    }

    ~ScopedAppOption() { zel::getAppOptions()->setValue (key, previous); }

private:
    const juce::Identifier key;
    const juce::var previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedAppOption)
};
} // namespace svtest

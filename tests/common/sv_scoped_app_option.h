#pragma once

#include <zel/zel_app_options.h>

namespace svtest
{
/** Sets an option of the application store for one test and puts the old value back after.
    An option that had no value loses the one set here again: a void value left behind would
    equal false, and a later setting of false would then be taken as no change.
*/
class ScopedAppOption
{
public:
    ScopedAppOption (const juce::Identifier& keyToSet, const juce::var& value)
        : key (keyToSet), previous (zel::getAppOptions()->getValue (keyToSet))
    {
        zel::getAppOptions()->setValue (key, value);
    }

    ~ScopedAppOption()
    {
        if (previous.isVoid())
            zel::getAppOptions()->removeValue (key);
        else
            zel::getAppOptions()->setValue (key, previous);
    }

private:
    const juce::Identifier key;
    const juce::var previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedAppOption)
};
} // namespace svtest

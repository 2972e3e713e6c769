#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>

namespace svtest
{
/** Sets an environment variable for the life of the object, then restores the old value, or
    removes the variable when it had none. Programs the test starts meanwhile inherit it.
*/
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (variableName))
            previous = juce::String (old);

        ::setenv (variableName, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name.toRawUTF8(), previous->toRawUTF8(), 1);
        else
            ::unsetenv (name.toRawUTF8());
    }

private:
    juce::String name;
    std::optional<juce::String> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};
} // namespace svtest

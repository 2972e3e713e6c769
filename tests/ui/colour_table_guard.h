#pragma once

#include <ui/sv_colour_scheme.h>

#include <vector>

namespace svtest
{

/** Puts back every colour of the process-wide table when the test is done. */
class ColourTableGuard
{
public:
    ColourTableGuard()
    {
        for (const auto& entry : Sv::getColourSchemeEntries())
            saved.push_back (*entry.colour);
    }

    ~ColourTableGuard()
    {
        const auto& entries = Sv::getColourSchemeEntries();

        for (size_t i = 0; i < entries.size(); ++i)
            *entries[i].colour = saved[i];
    }

    /** The names of the colours that differ from when the guard was made. */
    juce::StringArray changedColours() const
    {
        juce::StringArray changed;
        const auto& entries = Sv::getColourSchemeEntries();

        for (size_t i = 0; i < entries.size(); ++i)
            if (*entries[i].colour != saved[i])
                changed.add (entries[i].name);

        return changed;
    }

private:
    std::vector<juce::Colour> saved;
};

} // namespace svtest

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    The user's ignored-file patterns ("*.asd;.*"), matched against file names exactly as
    juce::WildcardFileFilter matches them: the list split at ';' and ',', each pattern without
    regard to case, "*.*" standing for every name.

    The scanner asks for every new file, so the name is lowered once instead of every pair of
    characters being lowered at each comparison, and the usual patterns (an ending, a
    beginning, a whole name) are compared as plain text; only those with a '?' or a '*' inside
    go through the wildcard matcher.
*/
class UcIgnoredNames
{
public:
    explicit UcIgnoredNames (const juce::String& patternList);

    /** True when the name (a file name, not a path) matches one of the patterns. */
    bool matches (const juce::String& fileName) const;

private:
    enum class Form
    {
        everything, // "*"
        ending,     // "*.asd"
        beginning,  // ".*"
        whole,      // "thumbs.db"
        wildcard    // anything else, such as "*.r?x" or "a*b"
    };

    struct Pattern
    {
        Form form;
        juce::String text; // lowered; for an ending or a beginning without its '*'
    };

    std::vector<Pattern> patterns;
};

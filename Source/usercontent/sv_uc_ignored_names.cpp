/*
 * Turns the ignore setting into a list of patterns sorted by shape, once, in the constructor;
 * matches() then tries them in order until one fits. The list does not change afterwards, so a
 * changed setting needs a new object.
 */
#include "sv_uc_ignored_names.h"

UcIgnoredNames::UcIgnoredNames (const juce::String& patternList)
{
    // Split as juce::WildcardFileFilter splits its list, so that both read a setting alike.
    juce::StringArray tokens;
    tokens.addTokens (patternList.toLowerCase(), ";,", "\"'");
    // Trimming comes first, so that "*.asd; ;" leaves one pattern and not a blank second one.
    tokens.trim();
    tokens.removeEmptyStrings();

    for (auto token : tokens)
    {
        // Left as it is, this pattern would demand a dot and miss a name such as "readme".
        if (token == "*.*")
            token = "*";

        const auto stars = token.length() - token.removeCharacters ("*").length();
        const bool plain = !token.containsChar ('?');

        // "*.asd" is kept as the ending ".asd" and ".*" as the beginning ".", while "*a*" has two
        // stars and goes to the wildcard matcher. The lone "*" is tested before the endings, whose
        // test it would pass too.
        if (plain && stars == 0)
            patterns.push_back ({Form::whole, token});
        else if (plain && token == "*")
            patterns.push_back ({Form::everything, {}});
        else if (plain && stars == 1 && token.startsWithChar ('*'))
            patterns.push_back ({Form::ending, token.substring (1)});
        else if (plain && stars == 1 && token.endsWithChar ('*'))
            patterns.push_back ({Form::beginning, token.dropLastCharacters (1)});
        else
            patterns.push_back ({Form::wildcard, token});
    }
}

bool UcIgnoredNames::matches (const juce::String& fileName) const
{
    if (patterns.empty())
        return false;

    // The patterns are lowered, so comparing them with the lowered name is what comparing both
    // without regard to case does.
    const auto name = fileName.toLowerCase();

    for (const auto& pattern : patterns)
    {
        switch (pattern.form)
        {
            case Form::everything:
                return true;
            case Form::ending:
                if (name.endsWith (pattern.text))
                    return true;
                break;
            case Form::beginning:
                if (name.startsWith (pattern.text))
                    return true;
                break;
            case Form::whole:
                if (name == pattern.text)
                    return true;
                break;
            case Form::wildcard:
                if (name.matchesWildcard (pattern.text, false))
                    return true;
                break;
        }
    }

    return false;
}

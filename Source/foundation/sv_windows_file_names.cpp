/*
 * Tests a name against Windows' rules in turn, characters, ending, then device names, and returns
 * at the first that decides.
 */
#include "sv_windows_file_names.h"

bool isValidWindowsFileName (const juce::String& name)
{
    if (name.isEmpty())
        return true;

    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 32 || juce::String ("<>:\"/\\|?*").containsChar (c))
            return false;
    }

    if (name.endsWithChar ('.'))
        return false;

    // One upper-case copy lets "con" and "Con" match too.
    const auto upper = name.toUpperCase();

    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL")
        return false;

    // COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 are ordinary names.
    if (upper.length() == 4 && (upper.startsWith ("COM") || upper.startsWith ("LPT")))
    {
        // Length 4 is established, so index 3 exists: "com7" is refused, "COMX" passes.
        const auto digit = upper[3];
        return !(digit >= '1' && digit <= '9');
    }

    return true;
}

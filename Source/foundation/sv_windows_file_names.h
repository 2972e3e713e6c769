#pragma once

#include <juce_core/juce_core.h>

/**
    False for a name that Windows would refuse as a file name: one holding < > : " / \ | ? * or
    a character below code 32, one that is a reserved device name (CON, PRN, AUX, NUL, COM1 to
    COM9, LPT1 to LPT9, in any letter case, without an extension), or one ending in a full stop.
    True otherwise, also for an empty name.

    Libraries move between machines, so the library check reports names that this one accepts
    and a Windows machine would not.
*/
bool isValidWindowsFileName (const juce::String& name);

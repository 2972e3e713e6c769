#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*
    Stand-ins for the windows and panels of subsystems that are not built yet; see
    sv_standin_services.h for how stand-ins are replaced. Every window so far has its real one.
*/


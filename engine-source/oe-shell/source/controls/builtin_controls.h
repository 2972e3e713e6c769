#pragma once

/**
    The control types of the instrument's window, made known to the user interface.

    Each control registers its YAML type with the control type registry and its script class
    (with its factory method on the script's user-interface object) with the UI wrapper. That
    must happen before the first script environment is made; these functions do it once for the
    process, from whichever caller comes first (the plug-in's processor, a test, a tool).
*/
namespace OndrelControls
{
/** Registers every built-in control type and script class; later calls do nothing. */
void registerBuiltInControls();

/** Registers the built-in controls, then installs the user interface in every script
    environment made afterwards (JSUiWrapper::installInScriptHost). */
void installInScriptHost();
} // namespace OndrelControls

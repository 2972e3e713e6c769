#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

/**
    The reading of an instrument's user-interface description (its interface.yaml, which a script
    hands to OndrelEngine.UI.loadUIfromYAML) up to the node the window model is built from. Needs
    neither the script engine nor a model; any thread.
*/
struct UiDescription
{
    /** The root "window" node, when a map naming the window model's type ("windowproxy"); a
        null node when the text gives no window. */
    YAML::Node window;

    /** Why there is no window: the text is no YAML ("Malformed YAML, <why> at line <l>, column
        <c>"), its root is no map ("Malformed YAML, not a map ..."), or it has no "window"
        ("Loading UI failed: No window"). Empty when there is a window. */
    std::string error;
};

/** The window of the description's text. A null "window" reads as an empty map. */
UiDescription readUiDescription (const std::string& text);

/** " at line <l>, column <c>" for a known place in the text (counted from 1); empty for none. */
std::string describeYamlPosition (const YAML::Mark& mark);

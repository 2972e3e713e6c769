#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <yaml-cpp/yaml.h>

#include <string>

//==============================================================================
/** The text a script receives for a key press: the toolkit's description, modifiers first
    ("ctrl + shift + S", "alt + cursor left", "F5", "numpad 7"), and "/" alone for a key that
    types a slash. */
std::string describeKeyPress (const juce::KeyPress& key);

/** Sets flag to the entry's YAML boolean and answers true when the entry is a scalar that yaml-cpp
    reads as one (y/n, yes/no, true/false, on/off, each in lower case, upper case or with only its
    first letter upper case); otherwise answers false and leaves flag alone. */
bool readYamlFlag (const YAML::Node& entry, bool& flag);

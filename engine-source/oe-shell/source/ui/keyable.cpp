/*
 * Converts key presses to text and YAML scalars to flags.
 */
#include <ui/keyable.h>

std::string describeKeyPress (const juce::KeyPress& key)
{
    return key.getTextDescription().toStdString();
}

bool readYamlFlag (const YAML::Node& entry, bool& flag)
{
    // IsDefined goes first because yaml-cpp throws when an invalid node is asked its type.
    if (!entry.IsDefined() || !entry.IsScalar())
        return false;

    bool decoded = false;

    if (!YAML::convert<bool>::decode (entry, decoded))
        return false;

    flag = decoded;
    return true;
}

#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's resource folder: the product's content folder (ContentLocation::resourceFolder
    for this edition's product name). Its "assets" subfolder holds the UI's pictures and fonts,
    its "plugins" subfolder the custom modules. An invalid file when no such folder exists. */
juce::File pluginResourceFolder();

#pragma once

#include <juce_core/juce_core.h>

/** The text of server markup: tags removed, character references decoded. */
juce::String stripMarkup (const juce::String& text);

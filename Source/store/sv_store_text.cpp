#include "sv_store_text.h"

// Placeholder until markup is stripped.
juce::String stripMarkup (const juce::String& text)
{
    return text;
}

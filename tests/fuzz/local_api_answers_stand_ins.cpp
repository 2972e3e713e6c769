// What the tag type's header reaches in the library database's room, which the target does not
// link: the reading of a uuid's text, which is juce::Uuid's own there too.

#include <database/local_sample_database_schema.h>

juce::Uuid uuidFromText (const juce::String& text)
{
    return juce::Uuid (text);
}

// What the readers reach beyond the files the target links. The item record's header reaches the
// library database's room for the reading of a uuid's text, which is juce::Uuid's own there too.
// An address reads the application's options only when it opens a browser, which no reader does:
// the options' folders stand in empty (the real ones come with the cryptography module).

#include <database/local_sample_database_schema.h>
#include <zel/zel_data_folders.h>

juce::Uuid uuidFromText (const juce::String& text)
{
    return juce::Uuid (text);
}

namespace zel
{
juce::File getUserAppDataFolder()
{
    return {};
}

juce::File getEnvironmentDataFolder (const juce::String&, const juce::String&, bool)
{
    return {};
}
} // namespace zel

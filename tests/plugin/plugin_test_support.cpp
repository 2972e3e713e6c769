/*
 * Supplies what the plug-in tests share: an empty port folder, recorded messages, a count of
 * announcements and test audio with a known level. The listener gives each incoming connection its
 * own recording client, keeps them all, and adds up their counts on request.
 */
#include "plugin_test_support.h"

#include <sv_plugin_port_file.h>

#include <cstdlib>

namespace plugintest
{

// Removes the folder itself, not just its contents, and does not create it again. Call it before
// making a processor, whose port file would otherwise be deleted too.
juce::File cleanPortFolder()
{
    auto folder = PluginPortFile::getDefaultFolder();
    folder.deleteRecursively();
    return folder;
}

//==============================================================================
std::vector<juce::ValueTree> RecordingClient::received (const juce::Identifier& type) const
{
    // The matches keep their order of arrival. Copying a ValueTree copies a reference, so the
    // results share their data with the recorded trees.
    std::vector<juce::ValueTree> result;

    for (auto& tree : trees)
        if (tree.hasType (type))
            result.push_back (tree);

    return result;
}

//==============================================================================
AnnouncementListener::AnnouncementListener()
{
    // Port 0 leaves the choice of a free port to the system.
    beginWaitingForSocket (0);
}

AnnouncementListener::~AnnouncementListener()
{
    // Stop accepting first, so that no new connection is added while the list is being emptied.
    stop();
    connections.clear();
}

int AnnouncementListener::getNumAnnouncements() const
{
    // Held for the whole loop, because the array's own locking covers just one call at a time.
    const juce::ScopedLock sl (connections.getLock());
    int total = 0;

    for (auto* connection : connections)
        total += connection->count (dawlink::ids::pluginStarted);

    return total;
}

SvConnectionAgent* AnnouncementListener::createConnectionObject()
{
    auto* connection = new RecordingClient(); // owned by the list
    connections.add (connection);
    return connection;
}

//==============================================================================
std::unique_ptr<juce::AudioBuffer<float>> makeConstantAudio (int numSamples, float value)
{
    // A new buffer's samples are uninitialised, so both channels are filled below.
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer->getWritePointer (channel), value, numSamples);

    return buffer;
}

} // namespace plugintest

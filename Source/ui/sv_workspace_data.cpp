#include "sv_workspace_data.h"

#include <zel/zel_file_replacement.h>

//==============================================================================
WorkspaceData::WorkspaceData() = default;

void WorkspaceData::addUrl (const juce::String& pageAddress)
{
    urls.add (pageAddress);
}

void WorkspaceData::addPageState (const juce::ValueTree& pageState)
{
    tree.appendChild (pageState, nullptr);
}

//==============================================================================
bool WorkspaceData::writeToFile (const juce::File& file) const
{
    auto fileForm = tree.createCopy();

    for (const auto& url : urls)
        fileForm.appendChild (juce::ValueTree (urlPageType, {{urlProperty, url}}), nullptr);

    const auto xml = fileForm.createXml();

    if (xml == nullptr)
        return false;

    // The default format: the declaration, lines wrapped at 60 characters, CR LF line ends. The
    // text is plain ASCII (XmlElement writes every other character as a character reference), so
    // writeText's one 16-bit unit per character loses nothing.
    juce::MemoryOutputStream bytes;

    if (!bytes.writeText (xml->toString (juce::XmlElement::TextFormat()), true, true, "\r\n"))
        return false;

    // Not File::replaceWithText: it moves its temporary file over the target even when writing it
    // failed (a full disk), which would replace a good workspace with a cut one.
    return zel::replaceFileContents (file, bytes.getData(), bytes.getDataSize());
}

void WorkspaceData::readFromFile (const juce::File& file)
{
    // The text is decoded by its byte-order mark (UTF-16 of either order, otherwise UTF-8).
    const auto xml = file.existsAsFile() ? juce::parseXML (file) : nullptr;

    if (xml == nullptr)
        return;

    auto parsed = juce::ValueTree::fromXml (*xml);

    if (!parsed.isValid())
        return;

    juce::StringArray addresses;

    for (auto page = parsed.getChildWithName (urlPageType); page.isValid();
         page = parsed.getChildWithName (urlPageType))
    {
        addresses.add (page[urlProperty].toString());
        parsed.removeChild (page, nullptr);
    }

    urls = std::move (addresses);
    tree = parsed;
}

#include "sv_workspace_data.h"

#include <foundation/sv_bounded_xml_reader.h>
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

//==============================================================================
bool WorkspaceData::readFromFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;

    // Read no more than the limit allows, also when the file grew since its size was asked.
    juce::FileInputStream stream (file);

    if (!stream.openedOk())
        return false;

    juce::MemoryBlock bytes;

    if (stream.readIntoMemoryBlock (bytes, (ssize_t) (maxFileBytes + 1)) > (size_t)maxFileBytes)
        return false;

    // The text is decoded by its byte-order mark (UTF-16 of either order, otherwise UTF-8).
    const auto text = juce::String::createStringFromData (bytes.getData(), (int)bytes.getSize());

    // The file's size is checked above; as UTF-8 a UTF-16 text may take half as much again.
    XmlReadLimits limits;
    limits.maxDepth = maxElementDepth;
    limits.maxBytes = maxFileBytes * 3 / 2;

    auto parsed = readBoundedXmlValueTree (text, limits);

    if (!parsed.isValid())
        return false;

    juce::StringArray addresses;

    for (auto page = parsed.getChildWithName (urlPageType); page.isValid();
         page = parsed.getChildWithName (urlPageType))
    {
        addresses.add (page[urlProperty].toString());
        parsed.removeChild (page, nullptr);
    }

    urls = std::move (addresses);
    tree = parsed;
    return true;
}

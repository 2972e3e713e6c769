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

//==============================================================================
namespace
{
/** True when every element of the text is closed again and none lies deeper than the limit. A
    rough count of start and end tags, enough to refuse a file before the recursive reader sees
    it (the reader itself accepts a text cut off inside its last end tags): comments,
    declarations and processing instructions open no element, and a "<" inside text is always
    escaped.
*/
bool workspaceNestingIsWhole (const juce::String& text, int limit)
{
    int depth = 0;
    bool inEndTag = false; // an element ends with the ">" of its end tag, not with its "</"
    auto previous = (juce::juce_wchar)0;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '<')
        {
            const auto next = *p;

            if (next == '/')
                inEndTag = true;
            else if (next != '!' && next != '?' && ++depth > limit)
                return false;
        }
        else if (c == '>' && (inEndTag || previous == '/'))
        {
            inEndTag = false;

            if (--depth < 0)
                return false;
        }

        previous = c;
    }

    return depth == 0 && !inEndTag;
}
} // namespace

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

    if (!workspaceNestingIsWhole (text, maxElementDepth))
        return false;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return false;

    auto parsed = juce::ValueTree::fromXml (*xml);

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

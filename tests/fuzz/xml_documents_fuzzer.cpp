// XML documents as files and the service hand them over (session files, presets, colour schemes,
// the workspace, cached answers): decoded from bytes as a file's text is, checked against the
// limits and parsed. A text the check accepts parses without an error, within the limits, and
// its value tree, written out and read again, is the same tree.

#include "sv_fuzz_input.h"

#include <foundation/sv_bounded_xml_reader.h>

#include <vector>

using fuzzinput::require;

namespace
{
/** The deepest nesting and the most attributes of one element in a parsed document, counted
    without recursion.
*/
void measure (const juce::XmlElement& root, int& depth, int& attributes)
{
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    depth = 0;
    attributes = 0;

    while (!pending.empty())
    {
        const auto [element, level] = pending.back();
        pending.pop_back();
        depth = juce::jmax (depth, level);
        attributes = juce::jmax (attributes, element->getNumAttributes());

        // Text is held in child nodes of its own, which are no level of nesting.
        for (auto* child : element->getChildIterator())
            if (!child->isTextElement())
                pending.emplace_back (child, level + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // Small limits, so that the fuzzer reaches and crosses them with short inputs.
    XmlReadLimits limits;
    limits.maxDepth = 12;
    limits.maxAttributesPerElement = 8;
    limits.maxBytes = 1 << 16;

    const auto text = juce::String::createStringFromData (data, (int) size);

    if (checkXmlWithinLimits (text, limits).failed())
    {
        require (readBoundedXml (text, limits) == nullptr);
        return 0;
    }

    // Whatever the check lets through, the parser reads whole and as deep as the check counted.
    juce::XmlDocument document (text);
    auto xml = document.getDocumentElement();
    require (xml != nullptr);
    require (document.getLastParseError().isEmpty());

    int depth = 0, attributes = 0;
    measure (*xml, depth, attributes);
    require (depth <= limits.maxDepth);
    require (attributes <= limits.maxAttributesPerElement);

    const auto tree = valueTreeFromBoundedXml (*xml);
    require (tree.isValid());

    // Compared as text: juce::var's comparison of two empty binary values hands memcmp null.
    // Written out, characters may grow into longer references: the size limit is not the point.
    auto rereadLimits = limits;
    rereadLimits.maxBytes = XmlReadLimits().maxBytes;
    const auto written = tree.toXmlString();
    const auto reread = readBoundedXmlValueTree (written, rereadLimits);
    require (reread.isValid());
    require (reread.toXmlString() == written);
    return 0;
}

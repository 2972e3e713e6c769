#include "sv_tag.h"

namespace svsdk
{

juce::ValueTree tagToTree (const SvTag& tag)
{
    juce::ValueTree tree ("SvTag");
    tree.setProperty ("uuid", tag.uuid.toDashedString(), nullptr);
    tree.setProperty ("parentId", tag.parentId.toDashedString(), nullptr);
    tree.setProperty ("name", tag.name, nullptr);
    tree.setProperty ("readOnly", tag.readOnly, nullptr);
    tree.setProperty ("colour", juce::String::toHexString (tag.colour.getARGB()), nullptr);
    tree.setProperty ("sortOrder", tag.sortOrder, nullptr);
    tree.setProperty ("gridSortOrder", tag.gridSortOrder, nullptr);
    return tree;
}

SvTag tagFromTree (const juce::ValueTree& tree)
{
    SvTag tag;
    tag.uuid = juce::Uuid (tree["uuid"].toString());
    tag.parentId = juce::Uuid (tree["parentId"].toString());
    tag.name = tree.hasProperty ("name") ? tree["name"].toString() : juce::String ("uninitialized");
    tag.readOnly = (bool)tree["readOnly"];

    const auto colour = tree["colour"].toString().trim();
    const auto isOldDecimal = colour.length() > 8 && colour.containsOnly ("0123456789");
    tag.colour = juce::Colour (isOldDecimal ? (juce::uint32)colour.getLargeIntValue() : (juce::uint32)colour.getHexValue32());

    tag.sortOrder = (int)tree["sortOrder"];
    tag.gridSortOrder = (int)tree["gridSortOrder"];
    tag.hidden = false;
    return tag;
}

} // namespace svsdk

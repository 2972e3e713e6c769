#pragma once

// A tag catalogue made of parent links, names, sort positions and key numbers, standing in for the
// real one (which lives in a layer above the database) in tests of the library's tag questions.

#include <database/local_sample_database_schema.h>
#include <database/sv_tag_lineage.h>

#include <algorithm>
#include <map>
#include <vector>

namespace svtest
{

class FakeTagLineage : public TagLineage
{
public:
    /** Adds a tag with a new uuid and answers it. */
    juce::Uuid add (const juce::String& name, const juce::Uuid& parent = juce::Uuid::null(),
                    int sortOrder = 0)
    {
        juce::Uuid tag;
        addWithUuid (tag, name, parent, sortOrder);
        return tag;
    }

    /** Adds a tag under a given uuid (the fixed uuids of the library's special tags). */
    void addWithUuid (const juce::Uuid& tag, const juce::String& name,
                      const juce::Uuid& parent = juce::Uuid::null(), int sortOrder = 0)
    {
        parents[tag] = parent;
        names[tag] = name;
        sortOrders[tag] = sortOrder;
    }

    std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const override
    {
        std::vector<juce::Uuid> chain;

        // As the catalogue walks: a tag it lacks ends the chain after itself. A null parent
        // stands for the top of the tree here.
        for (auto t = tag; !t.isNull();)
        {
            chain.push_back (t);
            const auto parent = parents.find (t);

            if (parent == parents.end())
                break;

            t = parent->second;
        }

        return chain;
    }

    juce::Uuid findTagByName (const juce::String& name) const override
    {
        for (auto& [tag, tagName] : names)
            if (tagName == name)
                return tag;

        return SpecialUuids::noSuchTag;
    }

    bool containsTag (const juce::Uuid& tag) const override { return parents.count (tag) != 0; }

    bool isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const override
    {
        const auto chain = getParentChain (tag);
        return std::find (chain.begin(), chain.end(), ancestor) != chain.end();
    }

    int getTagSortOrder (const juce::Uuid& tag) const override
    {
        return sortOrders.count (tag) != 0 ? sortOrders.at (tag) : 0;
    }

    int getKeyOfTags (const std::vector<juce::Uuid>& tags) const override
    {
        for (auto& tag : tags)
            if (keys.count (tag) != 0)
                return keys.at (tag);

        return -1;
    }

    std::map<juce::Uuid, juce::Uuid> parents;
    std::map<juce::Uuid, juce::String> names;
    std::map<juce::Uuid, int> sortOrders;
    std::map<juce::Uuid, int> keys;
};

} // namespace svtest

#include "sv_tag_manager_view.h"

#include <ui/sv_colour_scheme.h>

#include <database/local_sample_database_schema.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
bool isTagTreeFrame (const juce::Uuid& tag)
{
    return tag.isNull() || tag == SpecialUuids::tagTreeRoot || tag == SpecialUuids::tagTreeSystemLocation;
}

bool readShowUnusedTags (const AppServices& services)
{
    auto* options = services.options != nullptr ? services.options : zel::getAppOptions();
    return options != nullptr && (bool)options->getValue (SettingsKeys::show_unused_tags);
}
} // namespace

//==============================================================================
SvTagManagerView::SvTagManagerView (const SystemContext& services)
    : tagManager (services.tagManager), tagStateCache (nullptr)
{
    setName ("Tag Manager");
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    if (tagManager != nullptr)
        tagManager->addListener (this);

    rebuildTree();
}

SvTagManagerView::SvTagManagerView (const AppServices& services, svsdk::TagStateCache& cache)
    : tagManager (services.tagManager), tagStateCache (&cache), showUnusedTags (readShowUnusedTags (services))
{
    setName ("Tag Manager");
    list.setRowHeight (22);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    if (tagManager != nullptr)
        tagManager->addListener (this);

    tagStateCache->addListener (this);
    rebuildTree();
}

SvTagManagerView::~SvTagManagerView()
{
    cancelPendingUpdate();

    if (followedQuery != nullptr)
        followedQuery->removeListener (this);

    if (tagStateCache != nullptr)
        tagStateCache->removeListener (this);

    if (tagManager != nullptr)
        tagManager->removeListener (this);
}

//==============================================================================
void SvTagManagerView::setShowUnusedTags (bool shouldShow)
{
    if (showUnusedTags == shouldShow)
        return;

    showUnusedTags = shouldShow;
    rebuildTree();
}

void SvTagManagerView::followQuery (svsdk::SearchQuery* query)
{
    if (query == followedQuery)
        return;

    if (followedQuery != nullptr)
        followedQuery->removeListener (this);

    followedQuery = query;

    if (followedQuery != nullptr)
        followedQuery->addListener (this);

    triggerAsyncUpdate();
}

void SvTagManagerView::rebuildTree()
{
    const auto scrollPosition = list.getVerticalPosition();

    rows.clear();
    depths.clear();
    names.clear();

    if (tagManager != nullptr)
    {
        std::vector<juce::Uuid> candidates;

        if (showUnusedTags || tagStateCache == nullptr)
            candidates = tagManager->getAllTags();
        else
            candidates = tagManager->getTagsWithAncestors (tagStateCache->getAvailableTags());

        std::map<juce::Uuid, svsdk::SvTag> records;

        for (const auto& uuid : candidates)
        {
            if (isTagTreeFrame (uuid) || !tagManager->containsTag (uuid))
                continue;

            auto record = tagManager->getTag (uuid);

            if (!record.hidden)
                records.emplace (uuid, std::move (record));
        }

        // Each tag hangs below its parent when the parent is listed too, else at the top.
        std::map<juce::Uuid, std::vector<const svsdk::SvTag*>> children;

        for (const auto& [uuid, record] : records)
        {
            const auto parent = records.count (record.parentId) > 0 ? record.parentId : juce::Uuid::null();
            children[parent].push_back (&record);
        }

        for (auto& [parent, siblings] : children)
            std::stable_sort (siblings.begin(), siblings.end(), [] (const svsdk::SvTag* a, const svsdk::SvTag* b)
                              { return a->name.compareNatural (b->name) < 0; });

        // Depth first, with an explicit stack: a parent loop in a broken catalogue cannot
        // recurse, and the visited set keeps every tag to one row.
        std::set<juce::Uuid> listed;
        std::vector<std::pair<const svsdk::SvTag*, int>> stack;

        const auto pushChildren = [&] (const juce::Uuid& parent, int depth)
        {
            auto found = children.find (parent);

            if (found == children.end())
                return;

            for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
                stack.emplace_back (*it, depth);
        };

        pushChildren (juce::Uuid::null(), 0);

        while (!stack.empty())
        {
            const auto [record, depth] = stack.back();
            stack.pop_back();

            if (!listed.insert (record->uuid).second)
                continue;

            rows.push_back (record->uuid);
            depths.push_back (depth);
            names.add (record->name);
            pushChildren (record->uuid, depth + 1);
        }
    }

    list.updateContent();
    list.setVerticalPosition (scrollPosition);
    list.repaint();
}

juce::StringArray SvTagManagerView::getTagNames() const
{
    return names;
}

int SvTagManagerView::getRowDepth (int row) const
{
    return juce::isPositiveAndBelow (row, (int)depths.size()) ? depths[(size_t)row] : 0;
}

//==============================================================================
void SvTagManagerView::searchQueryChanged()
{
    list.repaint();
    sendChangeMessage();
}

void SvTagManagerView::handleAsyncUpdate()
{
    rebuildTree();
}

void SvTagManagerView::tagsChanged()
{
    triggerAsyncUpdate();
}

void SvTagManagerView::availableTagsChanged (svsdk::TagStateCache&)
{
    triggerAsyncUpdate();
}

//==============================================================================
juce::Rectangle<int> SvTagManagerView::getListBounds() const
{
    const auto height = juce::jmax (0, getHeight() - 5);
    return {17, 13, juce::jmax (0, getWidth() - 34), juce::jmax (0, height - 26)};
}

void SvTagManagerView::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarBg);
    g.setColour (SvColours::propertiesSidebarFilenameAndWaveformBg);
    g.fillRoundedRectangle (getListBounds().expanded (5).toFloat(), 3.0f);
}

void SvTagManagerView::resized()
{
    list.setBounds (getListBounds());
}

int SvTagManagerView::getNumRows()
{
    return (int)rows.size();
}

void SvTagManagerView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (!juce::isPositiveAndBelow (row, (int)rows.size()))
        return;

    const auto state = followedQuery != nullptr ? followedQuery->getTagState (rows[(size_t)row]) : 0;
    const auto indent = 4 + 14 * depths[(size_t)row];
    const auto textWidth = juce::jmax (0, width - indent - 4);

    g.setColour (state == svsdk::TagStateHolder::includedState ? SvColours::tagFilterHighlight
                                                                : SvColours::sidebarHeading);
    g.setFont (14.0f);
    g.drawText (names[row], indent, 0, textWidth, height, juce::Justification::centredLeft, true);

    if (state == svsdk::TagStateHolder::excludedState)
    {
        const auto lineWidth = juce::jmin (textWidth, juce::roundToInt (std::ceil (g.getCurrentFont().getStringWidthFloat (names[row]))));
        g.fillRect (indent, height / 2, lineWidth, 1);
    }
}

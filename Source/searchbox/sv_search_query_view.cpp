// The summary view of a search query is made here rather than with the query: the query model
// is built without the user interface, and handing out a component means being able to delete
// one.

#include "sv_search_query_view.h"
#include "sv_search_term_chips.h"

#include <database/sv_audio_attribute_table.h>
#include <svsdk/sv_tag_manager.h>

namespace svsdk
{

std::unique_ptr<juce::Component> SearchQuery::createViewComponent() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    // An installed maker takes precedence (the application's own look, or a test's stand-in);
    // otherwise every program that links the user interface gets the chip row.
    if (const auto factory = getViewComponentFactory())
        return factory (painter, *this, catalogue);

    return std::make_unique<SearchQueryViewComponent> (painter, *this, catalogue);
}

//==============================================================================
SearchQueryViewComponent::SearchQueryViewComponent (TagLookAndFeel* painterToUse, const SearchQuery& queryToShow,
                                                    TagManager* catalogueToUse)
    : painter (painterToUse), catalogue (catalogueToUse), query (queryToShow)
{
}

SearchQueryViewComponent::~SearchQueryViewComponent() = default;

std::vector<juce::Uuid> SearchQueryViewComponent::getTagsInOrder() const
{
    auto tags = query.getIncludedTags();
    const auto excluded = query.getExcludedTags();
    tags.insert (tags.end(), excluded.begin(), excluded.end());

    // sortBySortOrder copes with tags the catalogue does not know; a plain sort with
    // compareSortOrder would not, as it is no strict order once such a tag is present.
    if (catalogue != nullptr)
        catalogue->sortBySortOrder (tags);

    return tags;
}

juce::StringArray SearchQueryViewComponent::getChipTexts() const
{
    juce::StringArray texts;

    if (query.getPropertyAsBool (Ids::useBpm))
        texts.add (query.getProperty (Ids::minBpm).toString() + "-" + query.getProperty (Ids::maxBpm).toString() +
                   " BPM");

    if (query.getPropertyAsBool (Ids::useReleasedDate))
        texts.add (SearchTermText::releasedRange (query));

    if (query.hasSimilarityOrigin())
        texts.add (SearchTermText::similarTo (query));

    if (query.isJamahookSearch())
    {
        const auto text = SearchTermText::jamahookMatch (query);

        if (text.isNotEmpty())
            texts.add (text);
    }

    for (const auto id : query.getAttributeFilterIds())
    {
        const auto* attribute = findAudioAttribute (id);

        if (attribute == nullptr)
            continue;

        const auto range = query.getAttributeFilterRange (id);
        const auto name = attribute->displayNames.isEmpty()
                              ? attribute->key
                              : attribute->displayNames[attribute->displayNames.size() - 1];
        texts.add (name + " " + formatAudioAttributeValue (*attribute, range.first) + " - " +
                   formatAudioAttributeValue (*attribute, range.second));
    }

    const auto freeText = query.getProperty (Ids::string).toString();

    if (freeText.isNotEmpty())
        texts.add (freeText);

    return texts;
}

juce::Rectangle<float> SearchQueryViewComponent::takeChip (float wantedWidth)
{
    const auto width = juce::jmin (cursor.getWidth(), juce::jmax (0.0f, wantedWidth));
    const juce::Rectangle<float> chip (cursor.getX(), cursor.getY(), width, chipHeight);

    cursor.setLeft (cursor.getX() + width);
    return chip;
}

void SearchQueryViewComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    chipHeight = juce::jmin (bounds.getHeight(), 20.0f);
    cursor = {0.0f, (bounds.getHeight() - chipHeight) / 2.0f, bounds.getWidth(), chipHeight};
    cursor.setLeft (cursor.getX() + juce::jmin (cursor.getWidth(), 3.0f));

    if (painter == nullptr)
        return;

    const auto height = juce::roundToInt (chipHeight);

    for (const auto& tag : getTagsInOrder())
    {
        const auto chip = takeChip ((float)painter->getTagTextWidth (tag, height, false));
        painter->drawTag (g, chip, chip, tag, false, query.getTagState (tag), false, false);
    }

    for (const auto& text : getChipTexts())
    {
        const auto wanted = painter->getAdditionalTagTextWidth (text, painter->getTypeaheadRowHeight()) + 4;
        const auto chip = takeChip ((float)wanted);
        painter->drawAdditionalTag (g, chip, chip, text, false, 2);
        takeChip (2.0f);
    }
}

} // namespace svsdk

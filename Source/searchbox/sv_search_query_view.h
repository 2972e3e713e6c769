#pragma once

#include "sv_tag_look_and_feel.h"

#include <svsdk/sv_search_query.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace svsdk
{

class TagManager;

//==============================================================================
/**
    A one-line, read-only summary of a search query as a row of chips: its tags (included and
    excluded, in the catalogue's sort order), then the tempo range, the release-date range, the
    similarity reference, the Jamahook reference, each audio attribute range and the free text.

    The view keeps its own copy of the query and never listens to the original: a changed
    search needs a new view. It has no mouse or keyboard behaviour and no size of its own.
    Chips are as high as the view up to 20 pixels, centred vertically, laid out from a 3 pixel
    margin and cut off at the right edge.

    Message thread only. The painter and the catalogue are not owned and must outlive the view.
*/
class SearchQueryViewComponent : public juce::Component
{
public:
    /** @param catalogue   orders the tags; may be null, then tags keep no particular order */
    SearchQueryViewComponent (TagLookAndFeel* painter, const SearchQuery& query, TagManager* catalogue);
    ~SearchQueryViewComponent() override;

    /** The texts of the text chips, in the order in which they are drawn (tags not included). */
    juce::StringArray getChipTexts() const;

    /** The tags drawn, in the order in which they are drawn. */
    std::vector<juce::Uuid> getTagsInOrder() const;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<float> takeChip (float wantedWidth);

    juce::Rectangle<float> cursor;
    float chipHeight = 0.0f;
    TagLookAndFeel* painter;
    TagManager* catalogue;
    SearchQuery query;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchQueryViewComponent)
};

} // namespace svsdk

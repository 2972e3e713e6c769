#pragma once

#include "sv_tag_chip.h"

#include <svsdk/sv_search_query.h>

namespace svsdk
{

//==============================================================================
/** The texts of a query's non-tag terms, shared by the search box's chips and the summary row. */
namespace SearchTermText
{
/** A tempo value as a chip shows it: a whole value as an integer ("90"), any other value in
    fixed notation with one decimal ("92.5").
*/
juce::String formatBpm (double bpm);

/** "Released " + label of the lower position + " - " + label of the upper position, the
    positions "minReleasedDate" and "maxReleasedDate" (0 when absent) turned into release times.
*/
juce::String releasedRange (const SearchQuery& query);

/** "Similar to " + the reference's file name; empty when the query has no similarity origin. */
juce::String similarTo (const SearchQuery& query);

/** "Rhythmic match to <file>" for mode 2, "Harmonic match to <file>" for any other mode; empty
    when the reference has no file name.
*/
juce::String jamahookMatch (const SearchQuery& query);

/** The attribute's short name and range: "<name> <max" when the range is open below,
    "<name> >min" when it is open above, else "<name> min - max", values in the attribute's
    own format. Empty for an id that names no attribute.
*/
juce::String attributeRange (const SearchQuery& query, int attributeId);
} // namespace SearchTermText

//==============================================================================
/**
    A removable chip for one non-tag term of a query: a description of the term and a close
    button that removes the term from the query. The query then tells its listeners, which
    rebuild their chips; the chip itself never listens.

    Message thread only. The query and the look-and-feel are not owned and must outlive the chip.
*/
class AdditionalTagComponent : public juce::Component
{
public:
    AdditionalTagComponent (TagLookAndFeel* lookAndFeel, SearchQuery* query);
    ~AdditionalTagComponent() override;

    /** The one-line description of the term. */
    virtual juce::String getText() const = 0;

    /** Takes the term out of the query; the close button calls it. */
    virtual void removeFromQuery() = 0;

    /** The width the chip wants at a height: the height (the close button's square) plus the
        text width from the look-and-feel, less an overlap of 2.
    */
    virtual int getPreferredWidth (int height) const;

    /** The close button, for the owner's layout checks and for tests. */
    TagCloseButton& getCloseButton() noexcept { return closeButton; }

    /** The part of the chip left of the close button, where the text goes. */
    juce::Rectangle<float> getTextArea() const;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    TagLookAndFeel* lookAndFeel;
    SearchQuery* query;

private:
    TagCloseButton closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdditionalTagComponent)
};

//==============================================================================
/** The tempo range, "92.5 - 95 bpm"; removing it only switches "useBpm" off. */
class BpmButtonWithDeleteOption : public AdditionalTagComponent
{
public:
    using AdditionalTagComponent::AdditionalTagComponent;
    juce::String getText() const override;
    void removeFromQuery() override;
};

/** The release-date range; removing it resets the range. */
class ReleasedDateTagComponent : public AdditionalTagComponent
{
public:
    using AdditionalTagComponent::AdditionalTagComponent;
    juce::String getText() const override;
    void removeFromQuery() override;
};

/** The sound a similarity search starts from; removing it clears "similarityOrigin". */
class SimilaritySearchTagComponent : public AdditionalTagComponent
{
public:
    using AdditionalTagComponent::AdditionalTagComponent;
    juce::String getText() const override;
    void removeFromQuery() override;
};

/** The reference of a Jamahook search; removing it clears the reference and its mode. */
class JamahookSearchTagComponent : public AdditionalTagComponent
{
public:
    using AdditionalTagComponent::AdditionalTagComponent;
    juce::String getText() const override;
    void removeFromQuery() override;
};

/** One audio attribute's range; removing it lifts the restriction of that attribute. */
class AudioAttributeRangeWithDeleteOption : public AdditionalTagComponent
{
public:
    AudioAttributeRangeWithDeleteOption (TagLookAndFeel* lookAndFeel, SearchQuery* query, int attributeId);

    int getAttributeId() const noexcept { return attributeId; }

    juce::String getText() const override;
    void removeFromQuery() override;

private:
    int attributeId;
};

} // namespace svsdk

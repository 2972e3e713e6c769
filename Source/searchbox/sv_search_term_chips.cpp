/*
 * Turns the non-tag terms of a search query into short texts and into removable chips that show
 * them. The text functions only read the query and hold no state, so different views can share
 * them. AdditionalTagComponent does the layout, the painting and the close button once, while each
 * subclass supplies getText(), built on the text functions, and removeFromQuery(), which edits the
 * query. A click on the close button thus runs the subclass's edit on the query the chip was
 * given. Texts are built from the query on each call rather than stored.
 */
#include "sv_search_term_chips.h"

#include <database/sv_audio_attribute_table.h>
#include <svsdk/sv_release_dates.h>
#include <svsdk/sv_similarity_search_position.h>

#include <cmath>
#include <limits>

namespace svsdk
{

//==============================================================================
juce::String SearchTermText::formatBpm (double bpm)
{
    // Infinity equals its own floor, so the finiteness test is needed to keep it from the cast,
    // where it would be undefined. The 1.0e15 limit keeps the cast well inside int64. 90.0 gives
    // "90", while 92.5 falls through to the one-decimal form.
    if (std::isfinite (bpm) && bpm == std::floor (bpm) && std::abs (bpm) < 1.0e15)
        return juce::String ((juce::int64)bpm);

    return juce::String (bpm, 1);
}

juce::String SearchTermText::releasedRange (const SearchQuery& query)
{
    const auto lower = (double)query.getProperty (Ids::minReleasedDate);
    const auto upper = (double)query.getProperty (Ids::maxReleasedDate);

    return "Released " + releaseDateLabel (releaseTimeForPosition (lower)) + " - " +
           releaseDateLabel (releaseTimeForPosition (upper));
}

juce::String SearchTermText::similarTo (const SearchQuery& query)
{
    const auto origin = query.getProperty (Ids::similarityOrigin).toString();

    // An absent origin gives an empty text and never reaches the XML parser.
    if (origin.isEmpty())
        return {};

    return "Similar to " + SimilaritySearchPosition::fromXmlText (origin).fileName;
}

juce::String SearchTermText::jamahookMatch (const SearchQuery& query)
{
    const auto reference = query.getJamahookReference();

    if (reference.filename.isEmpty())
        return {};

    return juce::String (reference.mode == 2 ? "Rhythmic" : "Harmonic") + " match to " + reference.filename;
}

juce::String SearchTermText::attributeRange (const SearchQuery& query, int attributeId)
{
    const auto* attribute = findAudioAttribute (attributeId);

    if (attribute == nullptr)
        return {};

    // The last display name serves as the short one. An attribute without display names falls back
    // to its key, since the index would otherwise be -1.
    const auto name = attribute->displayNames.isEmpty() ? attribute->key
                                                        : attribute->displayNames[attribute->displayNames.size() - 1];
    const auto range = query.getAttributeFilterRange (attributeId);

    // The extreme float values stand for an open end and are compared exactly, so a bound must
    // hold precisely lowest() or max() to count as open. A range from lowest() to 5 shows only "<"
    // and the formatted 5.
    if (range.first == std::numeric_limits<float>::lowest())
        return name + " <" + formatAudioAttributeValue (*attribute, range.second);

    if (range.second != std::numeric_limits<float>::max())
        return name + " " + formatAudioAttributeValue (*attribute, range.first) + " - " +
               formatAudioAttributeValue (*attribute, range.second);

    // Reached only when the lower bound is set and the upper one is max().
    return name + " >" + formatAudioAttributeValue (*attribute, range.first);
}

//==============================================================================
AdditionalTagComponent::AdditionalTagComponent (TagLookAndFeel* lookAndFeelToUse, SearchQuery* queryToEdit)
    : lookAndFeel (lookAndFeelToUse), query (queryToEdit), closeButton (lookAndFeelToUse)
{
    jassert (lookAndFeel != nullptr && query != nullptr);

    // paint() asks for the mouse state, so the chip has to be redrawn when the mouse enters or
    // leaves.
    setRepaintsOnMouseActivity (true);
    addAndMakeVisible (closeButton);

    // Removing the term usually leads the owner to delete this chip, so nothing may touch the
    // chip after the call.
    closeButton.onClick = [this] { removeFromQuery(); };
}

AdditionalTagComponent::~AdditionalTagComponent() = default;

int AdditionalTagComponent::getPreferredWidth (int height) const
{
    const auto textWidth = lookAndFeel != nullptr ? lookAndFeel->getAdditionalTagTextWidth (getText(), height) : 0;
    // At height 20 with a text 50 wide this gives 68. getTextArea() undoes it: 68 - 16 - 2 leaves
    // the 50 the text asked for, so the two have to change together.
    return height + textWidth - 2;
}

juce::Rectangle<float> AdditionalTagComponent::getTextArea() const
{
    const auto width = getWidth();
    const auto height = getHeight();
    // The inner jmax covers a chip narrower than its button and the outer one a remainder under 2,
    // so the width is never negative.
    const auto textWidth = juce::jmax (0, juce::jmax (0, width - (height - 4)) - 2);

    return {2.0f, 0.0f, (float)textWidth, (float)height};
}

void AdditionalTagComponent::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;

    // isMouseOver (true) counts the close button as part of the chip, which therefore stays drawn
    // as hovered while the mouse is on the button.
    lookAndFeel->drawAdditionalTag (g, getLocalBounds().toFloat(), getTextArea(), getText(),
                                    isMouseOver (true), 1);
}

void AdditionalTagComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto side = juce::jmin (width, height);

    // A 68 by 20 chip puts the button at x 50, 16 by 16. A chip narrower than it is high, such as
    // 10 by 20, takes its width as the side: x 2, 6 wide, still 16 high.
    closeButton.setBounds (width - side + 2, 2, juce::jmax (0, side - 4), juce::jmax (0, height - 4));
}

//==============================================================================
juce::String BpmButtonWithDeleteOption::getText() const
{
    return SearchTermText::formatBpm ((double)query->getProperty (Ids::minBpm)) + " - " +
           SearchTermText::formatBpm ((double)query->getProperty (Ids::maxBpm)) + " bpm";
}

void BpmButtonWithDeleteOption::removeFromQuery()
{
    // minBpm and maxBpm are not touched here, so switching useBpm on again brings back the same
    // range.
    query->setProperty (Ids::useBpm, false);
}

juce::String ReleasedDateTagComponent::getText() const
{
    return SearchTermText::releasedRange (*query);
}

void ReleasedDateTagComponent::removeFromQuery()
{
    query->resetReleaseDate();
}

juce::String SimilaritySearchTagComponent::getText() const
{
    return SearchTermText::similarTo (*query);
}

void SimilaritySearchTagComponent::removeFromQuery()
{
    // A void var reads back as an empty string, which similarTo() treats as no origin.
    query->setProperty (Ids::similarityOrigin, juce::var());
}

juce::String JamahookSearchTagComponent::getText() const
{
    return SearchTermText::jamahookMatch (*query);
}

void JamahookSearchTagComponent::removeFromQuery()
{
    query->setProperty (Ids::jamahookUuid, juce::var());
    query->setProperty (Ids::jamahookMode, juce::var());
    query->setProperty (Ids::jamahookFilename, juce::var());
}

// The id is fixed here and selects the filter for both the text and the removal, so one query can
// have several of these chips, one for each attribute.
AudioAttributeRangeWithDeleteOption::AudioAttributeRangeWithDeleteOption (TagLookAndFeel* lookAndFeelToUse,
                                                                          SearchQuery* queryToEdit, int id)
    : AdditionalTagComponent (lookAndFeelToUse, queryToEdit), attributeId (id)
{
}

juce::String AudioAttributeRangeWithDeleteOption::getText() const
{
    return SearchTermText::attributeRange (*query, attributeId);
}

void AudioAttributeRangeWithDeleteOption::removeFromQuery()
{
    query->removeAttributeFilter (attributeId);
}

} // namespace svsdk

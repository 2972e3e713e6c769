/*
 * Shows analysis values of the selected items as rows of text, and picks the rows that suit the
 * selection. Items and analysis records arrive separately: setItems() feeds the tempo row and
 * works out the two loop flags, while setAttributes() passes the records to the rows, which reduce
 * them to a text. The flags take effect when getHeightForWidth() next runs, since that method sets
 * visibility and bounds as well as computing the height.
 */
#include "sv_audio_attributes_view.h"

#include "sv_properties_header_painting.h"

#include <database/local_sample_database_schema.h>
#include <database/sv_audio_attribute_table.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <cmath>

namespace
{
/** The rows in display order: label and attribute index. */
struct AttributeRowSpec
{
    const char* label;
    int attributeIndex;
};

// The position in this table is also the position in the rows array, so showsRow() can look up a
// row's attribute by its row number. Reordering entries changes the display order and nothing
// else.
constexpr std::array<AttributeRowSpec, AudioAttributesComponent::numRows> attributesViewRowSpecs{{
    {"Swing", 20},
    {"Rhythmic Density", 21},
    {"Tone", 15},
    {"Sample Rate", 1},
    {"Attack Rate", 7},
    {"Decay Rate", 8},
    {"Stereo Width", 12},
    {"Channels", 3},
    {"Length", 2},
    {"Audio Length", 6},
}};

constexpr int attributesViewRowHeight = 24;
constexpr int attributesViewRowGap = 2;
constexpr int attributesViewBottom = 15;
} // namespace

//==============================================================================
AudioAttributeComponent::AudioAttributeComponent (const juce::String& labelToShow, int index)
    : label (labelToShow), attributeIndex (index)
{
}

juce::String AudioAttributeComponent::formatRange (int index, const std::vector<AttributeValues>& records)
{
    // The lookup also guards the indexing below: an index without a table entry returns here
    // before any record is read with it.
    const auto* attribute = findAudioAttribute (index);

    if (attribute == nullptr || records.empty())
        return "-";

    // The first finite value seeds both ends. Starting from the zeros instead would turn 120 and
    // 128 into a range from 0 to 128.
    bool any = false;
    float lowest = 0.0f, highest = 0.0f;

    for (const auto& record : records)
    {
        const auto value = (float)record[(size_t)index];

        // A value that is not finite cannot be rounded for display; it takes no part in the range.
        if (!std::isfinite (value))
            continue;

        lowest = any ? juce::jmin (lowest, value) : value;
        highest = any ? juce::jmax (highest, value) : value;
        any = true;
    }

    if (!any)
        return "-";

    if (lowest != highest)
        return formatAudioAttributeValue (*attribute, lowest) + " - " + formatAudioAttributeValue (*attribute, highest);

    return formatAudioAttributeValue (*attribute, lowest);
}

void AudioAttributeComponent::setValues (std::vector<AttributeValues> newValues)
{
    values = std::move (newValues);
    // Reads the member, because newValues has been moved from by this point.
    valueText = formatRange (attributeIndex, values);
    repaint();
}

void AudioAttributeComponent::paint (juce::Graphics& g)
{
    PropertiesPainting::fillRoundedPanel (g, getLocalBounds(), SvColours::sidebarBgAlt,
                                          SvColours::propertiesSidebarItemBg);
    PropertiesPainting::drawLabelAndValue (g, label, valueText, getWidth(), getHeight());
}

//==============================================================================
AudioAttributesComponent::AudioAttributesComponent (const SystemContext& servicesToUse) : services (&servicesToUse)
{
    addAndMakeVisible (tempoRow);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i] = std::make_unique<AudioAttributeComponent> (attributesViewRowSpecs[i].label,
                                                             attributesViewRowSpecs[i].attributeIndex);
        // Setting an empty list gives the row the text "-" until records arrive; otherwise its
        // value text would be blank.
        rows[i]->setValues ({});
        addAndMakeVisible (*rows[i]);
    }

    tempoRow.setItems ({});
}

AudioAttributesComponent::~AudioAttributesComponent() = default;

juce::Uuid AudioAttributesComponent::getLoopTag()
{
    return SpecialUuids::loop;
}

std::vector<AttributeItemFacts> AudioAttributesComponent::readFacts (const std::vector<CloudItem>& items)
{
    std::vector<AttributeItemFacts> facts;
    facts.reserve (items.size());

    // One entry per item, in the same order, as the two-argument setItems() expects.
    for (const auto& item : items)
        facts.push_back ({item.getAttribute ("bpm").getDoubleValue(), item.isLoop()});

    return facts;
}

void AudioAttributesComponent::setItems (std::vector<CloudItem> newItems)
{
    // The facts are read in a statement of their own, before the items are moved away in the call
    // below.
    const auto facts = readFacts (newItems);
    setItems (std::move (newItems), facts);
}

void AudioAttributesComponent::setItems (std::vector<CloudItem> newItems, const std::vector<AttributeItemFacts>& facts)
{
    jassert (facts.size() == newItems.size());
    items = std::move (newItems);

    std::vector<double> tempos;
    tempos.reserve (facts.size());

    for (const auto& fact : facts)
        tempos.push_back (fact.tempo);

    tempoRow.setItems (items, std::move (tempos));

    // Both flags start true and one contrary item clears them, so a mix of a loop and a one-shot
    // leaves both false and an empty selection leaves both true.
    allLoops = true;
    allOneShots = true;

    for (const auto& fact : facts)
    {
        allLoops = allLoops && fact.isLoop;
        allOneShots = allOneShots && !fact.isLoop;
    }
}

void AudioAttributesComponent::setAttributes (std::vector<AttributeValues> newAttributes)
{
    attributes = std::move (newAttributes);

    // Each row receives its own copy of the records and picks out its attribute from them.
    for (auto& row : rows)
        row->setValues (attributes);
}

bool AudioAttributesComponent::showsTempoRow() const
{
    // Without an options object the feature counts as off, and the tempo row then depends on the
    // loop flag alone.
    const auto internalFeatures = services->appOptions != nullptr
                                  && (bool)services->appOptions->getValue (SettingsKeys::internal_features);
    return internalFeatures || allLoops;
}

bool AudioAttributesComponent::showsRow (int index) const
{
    // The cases are attribute indices, not row numbers: row 0 has attribute 20, and rows 4 and 5
    // have 7 and 8.
    switch (attributesViewRowSpecs[(size_t)index].attributeIndex)
    {
        case 20:
        case 21:
            return allLoops;
        case 7:
        case 8:
            return allOneShots;
        default:
            return true;
    }
}

// Despite its name this moves and hides the rows too. For a mixed selection without the internal
// option six rows show: the last one ends at 34 + 5 * 26 + 24 = 188, and the result is 188 + 2 +
// 15 = 205.
int AudioAttributesComponent::getHeightForWidth (int width)
{
    const auto columnWidth = juce::jmax (width - 2 * margin, 0);
    auto y = headerHeight;
    auto bottom = headerHeight;

    // A hidden row returns before y advances, so the next visible row takes its place and no hole
    // is left.
    const auto place = [&] (juce::Component& row, bool shown)
    {
        row.setVisible (shown);

        if (!shown)
            return;

        row.setBounds (margin, y, columnWidth, attributesViewRowHeight);
        bottom = y + attributesViewRowHeight;
        y += attributesViewRowHeight + attributesViewRowGap;
    };

    place (tempoRow, showsTempoRow());

    for (int i = 0; i < numRows; ++i)
        place (*rows[(size_t)i], showsRow (i));

    return bottom + attributesViewRowGap + attributesViewBottom;
}

void AudioAttributesComponent::paint (juce::Graphics& g)
{
    PropertiesPainting::fillRoundedPanel (g, getLocalBounds(), SvColours::sidebarBg, SvColours::sidebarBgAlt);
    PropertiesPainting::drawPanelTitle (g, "Audio Attributes", getWidth(), getHeight(), margin, headerHeight);
}

void AudioAttributesComponent::resized()
{
    // Called for its placement of the rows; the returned height is not needed here. The layout is
    // notified once the rows are in place.
    getHeightForWidth (getWidth());
    heightChanged();
}

#pragma once

#include "sv_bpm_editor.h"
#include "sv_sidebar_inner.h"

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <ui/sv_vertical_layout.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

//==============================================================================
/**
    One row of the "Audio Attributes" panel: a label and the value of one analysis attribute
    over the selection, one value or "lowest - highest".

    Values that are not finite (a damaged record) are left out of the range, and the row shows
    "-" when none remain, so no such value is ever rounded or formatted.
*/
class AudioAttributeComponent : public juce::Component
{
public:
    AudioAttributeComponent (const juce::String& label, int attributeIndex);

    /** Stores the records and recomputes the value text; repaints. */
    void setValues (std::vector<AttributeValues> newValues);

    const juce::String& getLabel() const noexcept { return label; }
    int getAttributeIndex() const noexcept { return attributeIndex; }
    const juce::String& getValueText() const noexcept { return valueText; }

    /** The value text of attribute K over the records, as the row shows it. */
    static juce::String formatRange (int attributeIndex, const std::vector<AttributeValues>& records);

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    std::vector<AttributeValues> values;
    const juce::String label;
    const int attributeIndex;
    juce::String valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioAttributeComponent)
};

//==============================================================================
/**
    The "Audio Attributes" panel of the properties sidebar: the tempo row and ten analysis
    values of the selected items.

    Swing and rhythmic density show only when every item is a loop, attack and decay only when
    every item is a one-shot; the tempo row shows for loops, or always with the option
    "internal_features". An empty selection counts as both. The panel's height follows from the
    rows shown (see getHeightForWidth()).

    Message thread only.
*/
class AudioAttributesComponent : public juce::Component, public VerticalLayout::VariableHeightItem
{
public:
    explicit AudioAttributesComponent (const SystemContext& services);
    ~AudioAttributesComponent() override;

    /** Reads the facts of the items from the library. */
    static std::vector<AttributeItemFacts> readFacts (const std::vector<CloudItem>& items);

    /** Stores the items, hands them to the tempo row and works out whether all are loops or all
        one-shots, reading what it needs from the library here.
    */
    void setItems (std::vector<CloudItem> newItems);

    /** The same with the facts already read, one per item (the sidebar reads them on its
        loading thread, so that the message thread makes no library reads per item).
    */
    void setItems (std::vector<CloudItem> newItems, const std::vector<AttributeItemFacts>& facts);

    /** Stores the analysis records (one per item) and gives them to every row. */
    void setAttributes (std::vector<AttributeValues> newAttributes);

    /** What an accepted tempo is handed to. */
    void setTempoCallback (std::function<void (double)> callback) { tempoRow.onBpmEntered = std::move (callback); }

    const std::vector<CloudItem>& getItems() const noexcept { return items; }
    const std::vector<AttributeValues>& getAttributeRecords() const noexcept { return attributes; }
    bool areAllLoops() const noexcept { return allLoops; }
    bool areAllOneShots() const noexcept { return allOneShots; }

    BpmComponent& getTempoRow() noexcept { return tempoRow; }
    static constexpr int numRows = 10;
    AudioAttributeComponent& getRow (int index) { return *rows[(size_t)index]; }

    /** The loop tag: an item carrying it is a loop whatever its tempo. */
    static juce::Uuid getLoopTag();

    /** Places the visible rows for the width and returns the panel's height. */
    int getHeightForWidth (int width) override;

    static constexpr int headerHeight = 34;
    static constexpr int margin = 10;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    bool showsTempoRow() const;
    bool showsRow (int index) const;

    const SystemContext* const services;
    std::vector<CloudItem> items;
    std::vector<AttributeValues> attributes;
    bool allLoops = true;
    bool allOneShots = true;
    BpmComponent tempoRow;
    std::array<std::unique_ptr<AudioAttributeComponent>, numRows> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioAttributesComponent)
};

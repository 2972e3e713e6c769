#pragma once

#include "sv_audio_attribute_slider.h"
#include "z_musical_key_selector.h"

#include <svsdk/sv_search_query.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

struct SystemContext;

/**
    The rows of the audio filter sidebar: each shows one criterion of a search query (key, tempo,
    release date or the range of one analysed audio attribute), follows the query and writes the
    user's changes back into it.

    Sliders write only after the user lets go: every change restarts a 100 ms timer, and the
    write happens at the first tick at which no mouse button is held on the row. Following the
    query never writes back.
*/
namespace AudioFilters
{

//==============================================================================
/** What the rows reach beyond their query. */
struct RowServices
{
    /** The browser's services: the tag catalogue for the key row, the options for the tone row.
        May be null; the options then come from zel::getAppOptions().
    */
    const SystemContext* system = nullptr;

    /** The tempo the audition player plays at, for Match Tempo; empty while there is no player. */
    std::function<double()> auditionTempo;

    /** The current time in milliseconds for the release-date scale; empty means the system clock. */
    std::function<juce::int64()> clock;

    /** The time now, from clock or the system clock. */
    juce::int64 now() const;
};

//==============================================================================
/**
    The base of every row: a component whose name is its title, with a title line, an optional
    top offset and the flag that starts a grouped panel of the list.
*/
class Row : public juce::Component
{
public:
    Row();
    ~Row() override;

    /** True when the row is to be shown while the query includes exactly these tags. */
    virtual bool isShownFor (const std::vector<juce::Uuid>& includedTags) const;

    /** Sets the row's controls from the query; never writes to it. */
    virtual void updateFromQuery();

    int topOffset = 0;
    int bottomMargin = 0;
    bool isGroupStart = false;

    /** The title box and the 14 by 14 box at its right end, as laid out. */
    juce::Rectangle<int> getTitleBox() const noexcept { return titleBox; }
    juce::Rectangle<int> getCornerBox() const noexcept { return cornerBox; }

    /** Whether a mouse button is held on the row or one of its children; replaceable for tests. */
    std::function<bool()> isButtonHeld;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** The width rows lay out in: the row's width less 20 pixels at each side, at least 0. */
    int getInnerWidth() const noexcept { return juce::jmax (getWidth() - 40, 0); }

    /** Stops the timer and returns true when nothing holds the mouse; used by the timed rows. */
    bool readyToWrite (juce::Timer& timer) const;

private:
    juce::Rectangle<int> titleBox, cornerBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
};

//==============================================================================
/** A group's heading ("Loops", "One Shots"): 32 pixels high, starting a panel. */
class HeaderRow : public Row
{
public:
    explicit HeaderRow (const juce::String& title);

    /** @internal */
    void paint (juce::Graphics& g) override;
};

/** The "Loops" heading, hidden while the query includes the one-shot tag. */
class LoopHeaderRow : public HeaderRow
{
public:
    LoopHeaderRow();
    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
};

/** The "One Shots" heading, hidden while the query includes the loop tag. */
class OneshotHeaderRow : public HeaderRow
{
public:
    OneshotHeaderRow();
    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
};

/** Empty space of a fixed height. */
class PaddingRow : public Row
{
public:
    explicit PaddingRow (int height, bool startsGroup = false);

    /** @internal */
    void paint (juce::Graphics&) override {}
};

//==============================================================================
/**
    A row with a range slider over one attribute of the audio attribute table. The slider's
    positions map to values through the attribute's value range; the full range means no filter.
*/
class SliderRow : public Row, public juce::Timer
{
public:
    SliderRow (const juce::String& title, svsdk::SearchQuery& query, int attributeIndex,
               const juce::String& lowCaption, const juce::String& highCaption);
    ~SliderRow() override;

    /** Writes the slider's window into the query: the ends map to the lowest and the highest
        float, and a window covering the attribute's whole range removes the filter.
    */
    virtual void applyToQuery();

    void updateFromQuery() override;

    AudioAttributeSlider& getSlider() noexcept { return slider; }
    int getAttributeIndex() const noexcept { return attributeIndex; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    /** @internal */
    void resized() override;
    /** @internal */
    void timerCallback() override;

protected:
    const int attributeIndex;
    juce::NormalisableRange<float> range;
    svsdk::SearchQuery& query;
    AudioAttributeSlider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderRow)
};

/** The tone (spectral centroid) row, coloured by the waveform colours and the theme. */
class ToneRow : public SliderRow, private zel::AppOptions::Listener
{
public:
    ToneRow (svsdk::SearchQuery& query, zel::AppOptions* options);
    ~ToneRow() override;

    /** Recomputes the gradient from the option "spectrum_waveforms_2" and the colours. */
    void updateGradient();

    /** The five colours of the gradient for a waveform colour mode (0 to 5). */
    static std::vector<juce::Colour> gradientColours (int waveformMode);

private:
    void optionsChanged (const juce::Identifier& key) override;

    zel::AppOptions* options;
};

class LengthRow : public SliderRow
{
public:
    explicit LengthRow (svsdk::SearchQuery& query);
};

class StereoRow : public SliderRow
{
public:
    explicit StereoRow (svsdk::SearchQuery& query);
};

class SwingRow : public SliderRow
{
public:
    explicit SwingRow (svsdk::SearchQuery& query);
    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
};

class RhythmicDensityRow : public SliderRow
{
public:
    explicit RhythmicDensityRow (svsdk::SearchQuery& query);
    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
};

class AttackOneshotRow : public SliderRow
{
public:
    explicit AttackOneshotRow (svsdk::SearchQuery& query);
    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
};

class DecayOneshotRow : public SliderRow
{
public:
    explicit DecayOneshotRow (svsdk::SearchQuery& query);
    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
};

//==============================================================================
/** The tempo scale: (0, 10), (0.05, 50), (0.5, 125), (0.95, 170), (1, 999), linear between. */
float tempoForPosition (float position);

/** The inverse of tempoForPosition(); tempos below 10 give negative positions, above 999 give 1. */
float positionForTempo (float bpm);

/**
    The "Bpm" row: a tempo range on the tempo scale, written as "useBpm", "minBpm" and "maxBpm",
    with the Match Tempo button that centres a 12 BPM range on the audition tempo.
*/
class BpmSelectorRow : public Row, public juce::Timer
{
public:
    /** The button on the title line that matches the range to the audition tempo. */
    class MatchTempoButton : public juce::Button
    {
    public:
        explicit MatchTempoButton (BpmSelectorRow& owner);

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
        /** @internal */
        void clicked() override;

    private:
        BpmSelectorRow& row;
    };

    BpmSelectorRow (svsdk::SearchQuery& query, const RowServices& services);
    ~BpmSelectorRow() override;

    bool isShownFor (const std::vector<juce::Uuid>& includedTags) const override;
    void updateFromQuery() override;

    /** Writes the slider's window into the query (what the timer does once the mouse is let go). */
    void applyToQuery();

    /** Sets the range to the audition tempo minus and plus 6 BPM; nothing without a tempo source. */
    void matchTempo();

    AudioAttributeSlider& getSlider() noexcept { return slider; }
    MatchTempoButton& getMatchTempoButton() noexcept { return matchButton; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    /** @internal */
    void resized() override;
    /** @internal */
    void timerCallback() override;

private:
    juce::NormalisableRange<float> range;
    RowServices services;
    svsdk::SearchQuery& query;
    AudioAttributeSlider slider;
    MatchTempoButton matchButton{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BpmSelectorRow)
};

//==============================================================================
/**
    The "Released Date" row: a range on the release-date scale, stored as the two positions
    "minReleasedDate" and "maxReleasedDate" (not dates) with "useReleasedDate", and a menu of
    presets.
*/
class ReleasedDateSelectorRow : public Row, public juce::Timer
{
public:
    /** The chevron in the title line's corner that opens the presets. */
    class ReleaseDateDropdownMenu : public juce::Button
    {
    public:
        explicit ReleaseDateDropdownMenu (ReleasedDateSelectorRow& owner);

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
        /** @internal */
        void clicked() override;

    private:
        ReleasedDateSelectorRow& row;
    };

    /** The menu's items, in order. */
    enum Preset
    {
        lastWeek = 1,
        lastMonth,
        lastYear,
        all
    };

    ReleasedDateSelectorRow (svsdk::SearchQuery& query, const RowServices& services);
    ~ReleasedDateSelectorRow() override;

    void updateFromQuery() override;

    /** Writes the slider's window into the query. */
    void applyToQuery();

    /** Applies one of the menu's items, as choosing it does. */
    void applyPreset (int preset);

    /** The menu's items, as shown. */
    static juce::PopupMenu makePresetMenu();

    /** The slider's value text for a position: the date label, empty at both ends. */
    juce::String textForPosition (float position) const;

    AudioAttributeSlider& getSlider() noexcept { return slider; }
    ReleaseDateDropdownMenu& getDropdown() noexcept { return dropdown; }

    /** @internal */
    void resized() override;
    /** @internal */
    void timerCallback() override;

private:
    RowServices services;
    svsdk::SearchQuery& query;
    AudioAttributeSlider slider;
    ReleaseDateDropdownMenu dropdown{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleasedDateSelectorRow)
};

//==============================================================================
/** The "Key" row: the keyboard and the two mode buttons of KeySelectionComponents, in single-key
    mode, with the chosen key's name beside them when there is room.
*/
class KeySelectorRow : public Row, private svsdk::SearchQuery::Listener
{
public:
    /** Without a catalogue the row shows its title only. */
    KeySelectorRow (svsdk::SearchQuery& query, svsdk::TagManager* tagManager);
    ~KeySelectorRow() override;

    /** The key selection, or null without a catalogue. */
    KeySelectionComponents* getKeySelection() noexcept { return keys.get(); }

    /** Where the chosen key's name is drawn; empty when there is no room. */
    juce::Rectangle<int> getNameBox() const noexcept { return nameBox; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void searchQueryChanged() override;

    svsdk::SearchQuery& query;
    std::unique_ptr<KeySelectionComponents> keys;
    juce::Rectangle<int> nameBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeySelectorRow)
};

//==============================================================================
/** Builds the rows for a query, in display order: in the similarity search mode only the key
    row, the tempo row and the final padding.
*/
std::vector<std::unique_ptr<Row>> buildRows (svsdk::SearchQuery& query, const RowServices& services);

} // namespace AudioFilters

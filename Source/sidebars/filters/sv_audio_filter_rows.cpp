/*
 * Builds the rows of the audio filter list and carries their state to and from the search query. A
 * slider change starts a timer; after the delay, and once no mouse button is held on the row, the
 * window is converted to the row's units and written to the query. In the other direction
 * updateFromQuery turns the query's values into positions and moves the slider without calling
 * onChange, so reading back never starts another write. The preset menu and the tempo button write
 * to the query at once and leave the slider to updateFromQuery.
 */
#include "sv_audio_filter_rows.h"

#include <browser/sv_system_context.h>
#include <sidebars/properties/sv_properties_header_painting.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <database/local_sample_database_schema.h>
#include <database/sv_audio_attribute_table.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_key_tag_table.h>
#include <svsdk/sv_release_dates.h>
#include <svsdk/sv_tag_manager.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace AudioFilters
{

namespace
{
// Each onChange restarts the countdown, so a run of quick changes ends in one write, 100 ms after
// the last of them.
constexpr int rowWriteDelayMs = 100;
const juce::Identifier waveformModeKey ("spectrum_waveforms_2");

bool includesTag (const std::vector<juce::Uuid>& tags, const juce::Uuid& tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}

/** A position from a number that may be anything: limited to 0..1, not-a-number reading as 0. */
float clampedPosition (float position)
{
    // The explicit test is needed because jlimit works by comparisons, which are all false for
    // not-a-number, and would hand it through unchanged.
    return std::isnan (position) ? 0.0f : juce::jlimit (0.0f, 1.0f, position);
}

/** Moves a slider to a window unless the window is back to front or already shown. */
void showWindow (AudioAttributeSlider& slider, float low, float high)
{
    // Written as a negated <= so that a not-a-number end is refused too. The equality test spares
    // a repaint when the query merely reports back what the slider already shows.
    if (!(low <= high) || (low == slider.lowValue && high == slider.highValue))
        return;

    slider.lowValue = low;
    slider.highValue = high;
    slider.updateHandlePositions();
}

void showFullRange (AudioAttributeSlider& slider)
{
    showWindow (slider, 0.0f, 1.0f);
}

bool isFullRange (const AudioAttributeSlider& slider)
{
    // The comparison is exact: a window of 0 to 0.999 counts as narrowed and is written as a
    // filter.
    return slider.lowValue == 0.0f && slider.highValue == 1.0f;
}

// One corner of the curve between slider position and tempo; between two corners the curve is a
// straight line.
struct TempoPoint
{
    float position, bpm;
};

// The middle 90 percent of the track covers 50 to 170 bpm, while the outer 5 percent at each end
// take in 10 to 50 and 170 to 999. Both columns must rise strictly: the lookups take the first
// corner that is not below the input, and two equal neighbours would mean a division by zero. The
// loops below count on exactly five corners.
constexpr TempoPoint tempoScale[] = {{0.0f, 10.0f}, {0.05f, 50.0f}, {0.5f, 125.0f}, {0.95f, 170.0f}, {1.0f, 999.0f}};
} // namespace

//==============================================================================
juce::int64 RowServices::now() const
{
    // Milliseconds since 1970, from the supplied clock if there is one, otherwise from the system.
    return clock != nullptr ? clock() : juce::Time::currentTimeMillis();
}

//==============================================================================
Row::Row()
{
    // The width is only a start value, since the list gives each row its own width in setBounds.
    // The height is kept by the list, so a row's constructor decides how tall it is.
    setSize (20, 68);
    // Passing true includes the child components, so a press on the slider or on one of its
    // handles counts as held on the row.
    isButtonHeld = [this] { return isMouseButtonDown (true); };
}

Row::~Row() = default;

bool Row::isShownFor (const std::vector<juce::Uuid>&) const
{
    return true;
}

void Row::updateFromQuery() {}

// Decides in a timer callback whether the pending change may be written. While the button is held
// the timer is left running, so the question comes up again after another interval; once it is
// released the timer stops and the caller writes exactly once. An empty isButtonHeld counts as not
// held.
bool Row::readyToWrite (juce::Timer& timer) const
{
    if (isButtonHeld != nullptr && isButtonHeld())
        return false;

    timer.stopTimer();
    return true;
}

void Row::resized()
{
    const int w = getInnerWidth();
    titleBox = {20, topOffset + 5, w, 14};
    const int cornerWidth = juce::jmin (14, w);
    // The corner box takes the last 14 pixels of the title line, or the whole line if that is
    // narrower, so it never starts left of the title.
    cornerBox = {titleBox.getRight() - cornerWidth, titleBox.getY(), cornerWidth, 14};
}

void Row::paint (juce::Graphics& g)
{
    g.setFont (PropertiesPainting::headingFont ("Semibold", 14.0f));
    g.setColour (SvColours::attribSidebarLabel);
    g.drawText (getName(), titleBox, juce::Justification::centredLeft, true);
}

//==============================================================================
HeaderRow::HeaderRow (const juce::String& title)
{
    setName (title);
    setSize (20, 32);
    isGroupStart = true;
}

void HeaderRow::paint (juce::Graphics& g)
{
    g.setFont (PropertiesPainting::headingFont ("Bold", 18.0f));
    g.setColour (SvColours::sidebarHeading);
    g.drawText (getName(), 20, 10, getInnerWidth(), 18, juce::Justification::centredLeft, true);
}

LoopHeaderRow::LoopHeaderRow() : HeaderRow ("Loops") {}

bool LoopHeaderRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    // The loop and one-shot rows test for the opposite tag rather than their own. With neither tag
    // included both groups are shown; with both included both are hidden.
    return !includesTag (includedTags, SpecialUuids::oneShot);
}

OneshotHeaderRow::OneshotHeaderRow() : HeaderRow ("One Shots") {}

bool OneshotHeaderRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    return !includesTag (includedTags, SpecialUuids::loop);
}

PaddingRow::PaddingRow (int height, bool startsGroup)
{
    setSize (20, height);
    isGroupStart = startsGroup;
}

//==============================================================================
SliderRow::SliderRow (const juce::String& title, svsdk::SearchQuery& queryToEdit, int index,
                      const juce::String& lowCaption, const juce::String& highCaption)
    : attributeIndex (index), query (queryToEdit)
{
    setName (title);

    // If the table has no attribute for this index, the range keeps its default and valueToText
    // returns an empty text.
    if (auto* attribute = findAudioAttribute (attributeIndex))
        range = attribute->valueRange;

    slider.setLabels (lowCaption, highCaption);
    slider.valueToText = [this] (float position)
    {
        if (auto* attribute = findAudioAttribute (attributeIndex))
            return formatAudioAttributeValue (*attribute, range.convertFrom0to1 (position));

        return juce::String();
    };
    slider.onChange = [this] { startTimer (rowWriteDelayMs); };
    addAndMakeVisible (slider);
}

SliderRow::~SliderRow()
{
    // A change still waiting for its delay is dropped with the row, not written.
    stopTimer();
}

void SliderRow::resized()
{
    Row::resized();
    // The slider insets its track by 20 pixels on each side, so starting at 10 and being 20 wider
    // than the title puts the track 10 pixels inside the title's edges. The row height must hold
    // topOffset + 21 + 47: 68 without an offset, 76 with the tone row's offset of 8.
    slider.setBounds (10, topOffset + 21, getInnerWidth() + 20, 47);
}

void SliderRow::timerCallback()
{
    if (readyToWrite (*this))
        applyToQuery();
}

void SliderRow::applyToQuery()
{
    // A handle at the end of the track means no limit on that side, so the extreme float is
    // written instead of the range's own end. lowest() is used because min() would be the smallest
    // positive float. updateFromQuery compares with these same two constants, so both places must
    // change together.
    const auto lo = slider.lowValue > 0.0f ? range.convertFrom0to1 (slider.lowValue)
                                           : std::numeric_limits<float>::lowest();
    const auto hi = slider.highValue < 1.0f ? range.convertFrom0to1 (slider.highValue)
                                            : std::numeric_limits<float>::max();

    // The query removes the filter itself when the range covers the attribute's whole range,
    // and tells its listeners only when something changed.
    query.setAttributeFilter (attributeIndex, lo, hi);
}

void SliderRow::updateFromQuery()
{
    if (!query.hasAttributeFilter (attributeIndex))
    {
        if (!isFullRange (slider))
            showFullRange (slider);

        return;
    }

    const auto [min, max] = query.getAttributeFilterRange (attributeIndex);
    // The extreme values stand for an open end and are matched before the conversion; any other
    // value goes through the range and is limited to the track.
    const auto low = min == std::numeric_limits<float>::lowest() ? 0.0f : clampedPosition (range.convertTo0to1 (min));
    const auto high = max == std::numeric_limits<float>::max() ? 1.0f : clampedPosition (range.convertTo0to1 (max));
    showWindow (slider, low, high);
}

//==============================================================================
ToneRow::ToneRow (svsdk::SearchQuery& queryToEdit, zel::AppOptions* optionsToFollow)
    : SliderRow ("Tone", queryToEdit, 15, "Bass", "Bright"),
      options (optionsToFollow != nullptr ? optionsToFollow : zel::getAppOptions())
{
    setSize (20, 76);
    topOffset = 8;
    isGroupStart = true;
    updateGradient();

    if (options != nullptr)
        options->addListener (this);
}

ToneRow::~ToneRow()
{
    if (options != nullptr)
        options->removeListener (this);
}

// The gradient is rebuilt for any option, without looking at which one changed.
void ToneRow::optionsChanged (const juce::Identifier&)
{
    updateGradient();
}

// Computes the five colours of the tone gradient, from red at the low end to blue at the high end,
// for the given waveform mode. A light theme or mode 4 gives five equal colours, so the fill is
// flat; mode 1 keeps the base hues; the other modes pick from a blend between the bass and high
// waveform colours, with mode 2 running it backwards.
std::vector<juce::Colour> ToneRow::gradientColours (int mode)
{
    static const juce::uint32 bases[] = {0xffff2020, 0xffffff20, 0xff20ff20, 0xff20ffff, 0xff2020ff};
    std::vector<juce::Colour> colours;

    const bool lightTheme = SvColours::sidebarBg.getBrightness() > 0.5f;

    for (auto argb : bases)
    {
        const juce::Colour base (argb);
        // Hue and saturation are reduced to whole steps from 0 to 63. Yellow, with a hue of one
        // sixth, gives 10.5 and becomes 10. All five bases have a saturation of about 0.87, which
        // gives 55, so saturationScale is about 3.67 and mode 1 limits it to 1.
        const auto H = (juce::uint8)std::floor (base.getHue() * 63.0f);
        const auto S = (juce::uint8)std::floor (base.getSaturation() * 63.0f);
        const float saturationScale = (float)(S % 256) / 15.0f;

        if (lightTheme || mode == 4)
        {
            colours.push_back (SvColours::searchWaveformFgLight);
        }
        else if (mode == 1)
        {
            colours.push_back (juce::Colour::fromHSV ((float)H / 63.0f, juce::jmin (saturationScale, 1.0f), 1.0f, 1.0f));
        }
        else
        {
            auto from = SvColours::waveformBassColour, to = SvColours::waveformHighColour;

            if (mode == 2)
                std::swap (from, to);

            const juce::ColourGradient bands (from, 0.0f, 0.0f, to, 1.0f, 0.0f, false);
            // The arc tangent spreads the hue steps unevenly over the blend: red reads it at 0,
            // yellow (step 10) at about 0.24 and cyan (step 31) at about 0.66. Blue stays near
            // 0.8, so the far end of the blend is not reached.
            const auto c = bands.getColourAtPosition (std::atan ((double)H * 0.02493327502849042));
            colours.push_back (juce::Colour::fromHSV (c.getHue(),
                                                      juce::jlimit (0.0f, 1.0f, c.getSaturation() * saturationScale + 0.05f),
                                                      juce::jlimit (0.0f, 1.0f, c.getBrightness() * 0.5f + 0.45f), 1.0f));
        }
    }

    return colours;
}

void ToneRow::updateGradient()
{
    // The stored option is limited to 0 to 5 before use; without options the mode is 0.
    const int mode = options != nullptr ? juce::jlimit (0, 5, (int)options->getValue (waveformModeKey)) : 0;
    const auto colours = gradientColours (mode);

    juce::ColourGradient gradient;
    gradient.isRadial = false;

    for (size_t i = 0; i < colours.size(); ++i)
        gradient.addColour ((double)i * 0.25, colours[i]);

    slider.gradient = gradient;
    slider.useGradient = true;
    slider.repaint();
}

LengthRow::LengthRow (svsdk::SearchQuery& q) : SliderRow ("Length", q, 6, "Short", "Long") {}

StereoRow::StereoRow (svsdk::SearchQuery& q) : SliderRow ("Stereo Width", q, 12, "Mono", "Wide") {}

SwingRow::SwingRow (svsdk::SearchQuery& q) : SliderRow ("Swing", q, 20, "Straight", "Swung")
{
    // The handles cannot be dragged closer than a tenth of the track. A window read from the query
    // is not held to this, because showWindow does not look at the gap.
    slider.minimumGap = 0.1f;
}

bool SwingRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    return !includesTag (includedTags, SpecialUuids::oneShot);
}

RhythmicDensityRow::RhythmicDensityRow (svsdk::SearchQuery& q)
    : SliderRow ("Rhythmic Density", q, 21, "Simple", "Complex")
{
}

bool RhythmicDensityRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    return !includesTag (includedTags, SpecialUuids::oneShot);
}

AttackOneshotRow::AttackOneshotRow (svsdk::SearchQuery& q) : SliderRow ("Attack", q, 7, "Fast", "Slow") {}

bool AttackOneshotRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    return !includesTag (includedTags, SpecialUuids::loop);
}

DecayOneshotRow::DecayOneshotRow (svsdk::SearchQuery& q) : SliderRow ("Decay", q, 8, "Fast", "Slow") {}

bool DecayOneshotRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    return !includesTag (includedTags, SpecialUuids::loop);
}

//==============================================================================
float tempoForPosition (float p)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& a = tempoScale[i];
        const auto& b = tempoScale[i + 1];

        if (b.position >= p)
            return a.bpm + (p - a.position) / (b.position - a.position) * (b.bpm - a.bpm);
    }

    return tempoScale[4].bpm;
}

// The inverse of tempoForPosition, searching the same segments by tempo. 140 bpm lies between 125
// and 170, giving 0.5 + 15 / 45 * 0.45 = 0.65. A tempo above 999 gives 1; one below 10 comes out
// negative, which is why updateFromQuery limits the result.
float positionForTempo (float bpm)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& a = tempoScale[i];
        const auto& b = tempoScale[i + 1];

        if (b.bpm >= bpm)
            return a.position + (bpm - a.bpm) / (b.bpm - a.bpm) * (b.position - a.position);
    }

    return 1.0f;
}

//==============================================================================
BpmSelectorRow::MatchTempoButton::MatchTempoButton (BpmSelectorRow& owner) : juce::Button ("match tempo"), row (owner)
{
    setTooltip ("Sets the search range according to the current daw tempo");
    setWantsKeyboardFocus (false);
}

void BpmSelectorRow::MatchTempoButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const auto colour = SvColours::sidebarTextButton;
    g.setColour (isMouseOverButton ? colour.contrasting (0.2f) : colour);
    g.setFont (PropertiesPainting::headingFont ("Semibold", 12.0f));
    // The text ends 4 pixels before the button's right edge; the test keeps its width from going
    // negative on a very narrow button.
    g.drawText ("Match Tempo", 0, 0, getWidth() < 5 ? 0 : getWidth() - 4, getHeight(), juce::Justification::centredRight,
                true);
}

void BpmSelectorRow::MatchTempoButton::clicked()
{
    row.matchTempo();
}

BpmSelectorRow::BpmSelectorRow (svsdk::SearchQuery& queryToEdit, const RowServices& servicesToUse)
    : range (10.0f, 999.0f, [] (float, float, float p) { return tempoForPosition (p); },
             [] (float, float, float bpm) { return positionForTempo (bpm); }),
      services (servicesToUse), query (queryToEdit)
{
    setName ("Bpm");
    slider.useAltHighlight = true;
    slider.setLabels ("Slow", "Fast");
    slider.valueToText = [this] (float p)
    {
        // No number is shown beside a handle that rests at an end of the track.
        if (p <= 0.0f || p >= 1.0f)
            return juce::String();

        return juce::String (juce::roundToInt (range.convertFrom0to1 (p)));
    };
    slider.onChange = [this] { startTimer (rowWriteDelayMs); };
    addAndMakeVisible (slider);
    addAndMakeVisible (matchButton);
}

BpmSelectorRow::~BpmSelectorRow()
{
    stopTimer();
}

bool BpmSelectorRow::isShownFor (const std::vector<juce::Uuid>& includedTags) const
{
    return !includesTag (includedTags, SpecialUuids::oneShot);
}

void BpmSelectorRow::resized()
{
    Row::resized();
    slider.setBounds (10, topOffset + 21, getInnerWidth() + 20, 47);
    matchButton.setBounds (getWidth() - 110, topOffset + 5, 90, 14);
}

void BpmSelectorRow::timerCallback()
{
    if (readyToWrite (*this))
        applyToQuery();
}

void BpmSelectorRow::applyToQuery()
{
    if (!isFullRange (slider))
    {
        query.setProperty (svsdk::Ids::useBpm, true);
        query.setProperty (svsdk::Ids::minBpm, juce::roundToInt (range.convertFrom0to1 (slider.lowValue)));
        query.setProperty (svsdk::Ids::maxBpm, juce::roundToInt (range.convertFrom0to1 (slider.highValue)));
    }
    else
    {
        query.setProperty (svsdk::Ids::useBpm, false);
        query.setProperty (svsdk::Ids::minBpm, (double)range.start);
        query.setProperty (svsdk::Ids::maxBpm, (double)range.end);
    }
}

// Sets a window of 6 bpm to each side of the tempo, so 120 gives 114 to 126. The slider is not
// touched here; it follows in updateFromQuery, at about 0.434 to 0.51 for this example. Without a
// tempo source the click does nothing.
void BpmSelectorRow::matchTempo()
{
    if (services.auditionTempo == nullptr)
        return;

    const double tempo = services.auditionTempo();
    query.setProperty (svsdk::Ids::useBpm, true);
    query.setProperty (svsdk::Ids::minBpm, tempo - 6.0);
    query.setProperty (svsdk::Ids::maxBpm, tempo + 6.0);
}

void BpmSelectorRow::updateFromQuery()
{
    // The flag decides alone: while it is off, the stored limits are ignored and the slider shows
    // its full range.
    if (!query.getPropertyAsBool (svsdk::Ids::useBpm))
    {
        if (!isFullRange (slider))
            showFullRange (slider);

        return;
    }

    const auto low = clampedPosition (range.convertTo0to1 ((float)(double)query.getProperty (svsdk::Ids::minBpm)));
    const auto high = clampedPosition (range.convertTo0to1 ((float)(double)query.getProperty (svsdk::Ids::maxBpm)));
    showWindow (slider, low, high);
}

//==============================================================================
ReleasedDateSelectorRow::ReleaseDateDropdownMenu::ReleaseDateDropdownMenu (ReleasedDateSelectorRow& owner)
    : juce::Button ("released date slider dropdown"), row (owner)
{
    setWantsKeyboardFocus (false);
}

void ReleasedDateSelectorRow::ReleaseDateDropdownMenu::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (SvColours::collectionSearchDropIcon);
    drawIconFontGlyph (g, 0xf107, getLocalBounds().toFloat());
}

void ReleasedDateSelectorRow::ReleaseDateDropdownMenu::clicked()
{
    // The menu answers after this method has returned, and the list may have rebuilt its rows by
    // then. The safe pointer turns null when the row is deleted, so the callback does not reach a
    // dead row.
    juce::Component::SafePointer<ReleasedDateSelectorRow> safeRow (&row);

    makePresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                    [safeRow] (int chosen)
                                    {
                                        // A menu closed without a choice reports 0, so no preset
                                        // may use 0 as its id.
                                        if (safeRow != nullptr && chosen != 0)
                                            safeRow->applyPreset (chosen);
                                    });
}

ReleasedDateSelectorRow::ReleasedDateSelectorRow (svsdk::SearchQuery& queryToEdit, const RowServices& servicesToUse)
    : services (servicesToUse), query (queryToEdit)
{
    setName ("Released Date");
    slider.useAltHighlight = true;
    slider.setLabels ("Older", "Recent");
    slider.valueToText = [this] (float p) { return textForPosition (p); };
    slider.onChange = [this] { startTimer (rowWriteDelayMs); };
    addAndMakeVisible (slider);
    addAndMakeVisible (dropdown);
}

ReleasedDateSelectorRow::~ReleasedDateSelectorRow()
{
    stopTimer();
}

juce::PopupMenu ReleasedDateSelectorRow::makePresetMenu()
{
    juce::PopupMenu menu;
    menu.addItem (lastWeek, "Last week");
    menu.addItem (lastMonth, "Last month");
    menu.addItem (lastYear, "Last year");
    menu.addItem (all, "All");
    return menu;
}

juce::String ReleasedDateSelectorRow::textForPosition (float position) const
{
    if (position <= 0.0f || position >= 1.0f)
        return {};

    // The time is read once, so the position and the label are worked out against the same moment.
    const auto now = services.now();
    return svsdk::releaseDateLabel (svsdk::releaseTimeForPosition (position, now), now);
}

void ReleasedDateSelectorRow::resized()
{
    Row::resized();
    slider.setBounds (10, topOffset + 21, getInnerWidth() + 20, 47);
    dropdown.setBounds (getCornerBox());
}

void ReleasedDateSelectorRow::timerCallback()
{
    if (readyToWrite (*this))
        applyToQuery();
}

// The query stores slider positions from 0 to 1 here, not dates, so no conversion is needed in
// either direction. textForPosition works out the date for the label from the current time.
void ReleasedDateSelectorRow::applyToQuery()
{
    query.setProperty (svsdk::Ids::minReleasedDate, (double)slider.lowValue);
    query.setProperty (svsdk::Ids::maxReleasedDate, (double)slider.highValue);
    query.setProperty (svsdk::Ids::useReleasedDate, !isFullRange (slider));
}

void ReleasedDateSelectorRow::applyPreset (int preset)
{
    if (preset == all)
    {
        query.resetReleaseDate();
        return;
    }

    // A month counts as 30 days and a year as 365. An unknown id gives 0 days and leaves the query
    // alone.
    const int days = preset == lastWeek ? 7 : preset == lastMonth ? 30 : preset == lastYear ? 365 : 0;

    if (days == 0)
        return;

    const auto now = services.now();
    // now is in milliseconds and the result in seconds. The cast makes the product 64 bits wide:
    // 30 days are 2,592,000,000 ms, more than a 32-bit int can hold.
    const auto seconds = (now - (juce::int64)days * 86400000) / 1000;

    // A preset always reaches up to the newest end, so only the lower limit depends on the number
    // of days.
    query.setProperty (svsdk::Ids::maxReleasedDate, 1.0);
    query.setProperty (svsdk::Ids::minReleasedDate, svsdk::releaseDateTimeToPosition (seconds, now));
    query.setProperty (svsdk::Ids::useReleasedDate, true);
}

void ReleasedDateSelectorRow::updateFromQuery()
{
    if (!query.getPropertyAsBool (svsdk::Ids::useReleasedDate))
    {
        if (!isFullRange (slider))
            showFullRange (slider);

        return;
    }

    const auto low = clampedPosition ((float)(double)query.getProperty (svsdk::Ids::minReleasedDate));
    const auto high = clampedPosition ((float)(double)query.getProperty (svsdk::Ids::maxReleasedDate));
    showWindow (slider, low, high);
}

//==============================================================================
KeySelectorRow::KeySelectorRow (svsdk::SearchQuery& queryToFollow, svsdk::TagManager* tagManager)
    : query (queryToFollow)
{
    setName ("Key");
    setSize (20, 91);
    topOffset = 6;
    bottomMargin = 12;
    isGroupStart = true;

    // Without a tag manager the row has no keyboard or buttons and paints just its title; later
    // uses of keys check for null.
    if (tagManager != nullptr)
    {
        keys = std::make_unique<KeySelectionComponents> (*tagManager, query);
        addAndMakeVisible (keys->getKeyboard());
        addAndMakeVisible (keys->getMajorButton());
        addAndMakeVisible (keys->getMinorButton());
        keys->setSingleKeyMode (true);
    }

    // The row listens for itself because it paints the name of the selected key, which can change
    // with the query. The destructor removes it again, so the query must outlive the row.
    query.addListener (this);
}

KeySelectorRow::~KeySelectorRow()
{
    query.removeListener (this);
}

void KeySelectorRow::searchQueryChanged()
{
    repaint();
}

// Places the keyboard, the two buttons and the key name side by side, with each size limited so
// that a small row gives empty boxes instead of negative ones. At the full height of 91, y is 6 +
// 21 + 5 = 32 and height is 42. With an inner width of 260 the keyboard takes 120, the gap 5 and
// the buttons 50 from x = 145, which leaves 85 pixels for the name from x = 195.
void KeySelectorRow::resized()
{
    Row::resized();

    const int g = juce::jmax (getHeight() - topOffset, 0) - bottomMargin;
    const int a = g > 9 ? g - 10 : 0;
    const int m = getInnerWidth();
    const int o = juce::jmax (a - 16, 0);
    const int y = topOffset + 21 + juce::jmin (o, 5);
    const int height = o - juce::jmin (o, 5);
    const int gridWidth = juce::jmin (m, 120);

    int x = 20 + gridWidth + juce::jmin (m - gridWidth, 5);
    int remaining = m - (x - 20);
    const int buttonWidth = juce::jmax (juce::jmin (remaining, 50), 0);
    // The minor button gets what the major button's 18 pixels leave over, up to 18. Both are drawn
    // 1 pixel taller at top and bottom, so at a height of 42 they cover y 31 to 51 and 55 to 75.
    const int h2 = juce::jmin (height - juce::jmin (height, 18), 18);

    nameBox = {};

    if (keys != nullptr)
    {
        keys->getKeyboard().setBounds (20, y, gridWidth, height);
        keys->getMajorButton().setBounds (x, y - 1, buttonWidth, juce::jmin (height, 18) + 2);
        keys->getMinorButton().setBounds (x, y + height - h2 - 1, buttonWidth, h2 + 2);
    }

    x += buttonWidth;
    remaining -= buttonWidth;

    // The name needs at least 51 pixels; with less room the box stays empty and paint leaves the
    // name out. An inner width of 200 leaves only 25.
    if (remaining >= 51)
        nameBox = {x, y, juce::jmin (remaining, 60), height};
}

void KeySelectorRow::paint (juce::Graphics& g)
{
    Row::paint (g);

    if (keys == nullptr || nameBox.isEmpty())
        return;

    auto& keyboard = keys->getKeyboard();
    int note = -1;

    // Stops at the lowest key whose state is 1, as just one name is shown. If there is none, note
    // stays -1 and nothing is drawn.
    for (int key = 0; key < keyboard.getNumKeys() && note < 0; ++key)
        if (keyboard.getKeyState (keyboard.getLowestNote() + key) == 1)
            note = keyboard.getLowestNote() + key;

    if (note < 0)
        return;

    g.setFont (PropertiesPainting::headingFont ("Semibold", 15.0f));
    g.setColour (SvColours::attribSidebarLabel);
    g.drawText (svsdk::keyDisplayName (note), nameBox, juce::Justification::centred, false);
}

//==============================================================================
std::vector<std::unique_ptr<Row>> buildRows (svsdk::SearchQuery& query, const RowServices& services)
{
    std::vector<std::unique_ptr<Row>> rows;
    const bool similarityMode = query.isJamahookSearch();
    auto* tagManager = services.system != nullptr ? services.system->tagManager : nullptr;
    auto* options = services.system != nullptr ? services.system->appOptions : nullptr;

    rows.push_back (std::make_unique<KeySelectorRow> (query, tagManager));

    if (!similarityMode)
    {
        rows.push_back (std::make_unique<ToneRow> (query, options));
        rows.push_back (std::make_unique<LengthRow> (query));
        rows.push_back (std::make_unique<StereoRow> (query));
        rows.push_back (std::make_unique<ReleasedDateSelectorRow> (query, services));
        rows.push_back (std::make_unique<LoopHeaderRow>());
    }

    rows.push_back (std::make_unique<BpmSelectorRow> (query, services));

    if (!similarityMode)
    {
        rows.push_back (std::make_unique<SwingRow> (query));
        rows.push_back (std::make_unique<RhythmicDensityRow> (query));
        rows.push_back (std::make_unique<OneshotHeaderRow>());
        rows.push_back (std::make_unique<AttackOneshotRow> (query));
        rows.push_back (std::make_unique<DecayOneshotRow> (query));
        rows.push_back (std::make_unique<PaddingRow> (4));
    }

    // This row starts a group only so that the list's paint has a lower edge for the panel above
    // it. It must stay last and visible, or that panel would not be drawn.
    rows.push_back (std::make_unique<PaddingRow> (14, true));
    return rows;
}

} // namespace AudioFilters

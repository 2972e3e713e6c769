/*
 * Draws an item's waveform preview into an image and, while the preview is absent, polls the cache
 * for it on a timer. The factory takes the preview, key and item from the cache and picks either
 * the placeholder or the polling form. The timer callback moves through stages: wait for the
 * analysis, settle the key, request once, then check at growing intervals. A preview that arrives
 * goes through the rate-limited callback to renderImage(), which resizes also reach that way,
 * while a colour-scheme change calls it directly. Painting just copies the finished image, so the
 * costly work happens once per render.
 */
#include "sv_waveform_component.h"

#include <ui/sv_colour_scheme.h>

#include <database/sv_database_ids.h>
#include <sync/sv_waveform_preview_cache.h>

#include <zel/zel_settings_keys.h>

#include <array>
#include <cmath>

namespace
{
constexpr int firstPollMs = 250;
constexpr int pollStepMs = 500;
// The longest gap that is still extended, not the longest one used: a check after 2000 ms sets a
// gap of 2500 ms, and the check after that one stops.
constexpr int lastPollGapMs = 2000;
constexpr int analysisCheckMs = 1000;
constexpr int keySize = 32;
// These limits are also the divisors that scale a point to the 0 to 1 range, and they set the size
// of the colour table in drawWaveform().
constexpr int maxPeak = 63, maxSpectral = 63, maxSaturation = 15;

int readWaveformMode()
{
    auto* options = zel::getAppOptions();
    // Without application options the mode falls back to 0; a stored value outside 0 to 5 is
    // pulled to the nearer end.
    const int mode = options != nullptr ? (int)options->getValue (SettingsKeys::spectrum_waveforms_2) : 0;
    return juce::jlimit (0, 5, mode);
}

/** A point as it is drawn: each byte limited to the range it stands for. */
WaveformPreviewData::Column limitedWaveformPoint (const WaveformPreviewData::Column& point) noexcept
{
    return {(juce::uint8)juce::jmin ((int)point.level, maxPeak),
            (juce::uint8)juce::jmin ((int)point.hue, maxSpectral),
            (juce::uint8)juce::jmin ((int)point.saturation, maxSaturation)};
}
} // namespace

//==============================================================================
WaveformComponent::WaveformComponent() : showPlaceholder (true), rerender ([this] { renderImage(); }, 500) {}

WaveformComponent::WaveformComponent (const WaveformPreviewData& previewToShow,
                                      WaveformPreviewCache& cacheToUse, juce::MemoryBlock keyToUse,
                                      const CloudItem& itemToShow)
    : cache (&cacheToUse), options (zel::getAppOptions()), key (std::move (keyToUse)),
      preview (previewToShow), showPlaceholder (false), item (itemToShow),
      rerender ([this] { renderImage(); }, 500)
{
    // A row's waveform must not take the clicks that select the row.
    setInterceptsMouseClicks (false, false);

    if (options != nullptr)
        options->addListener (this);

    // Any other state is final, so no timer is needed. The first render comes from resized(), once
    // the component has a width.
    if (preview.state == 0)
        startTimer (firstPollMs);
}

WaveformComponent::~WaveformComponent()
{
    if (options != nullptr)
        options->removeListener (this);

    stopTimer();
}

//==============================================================================
void WaveformComponent::timerCallback()
{
    // The fingerprint that names the preview is only known once the analysis has run.
    if (item.matchesFlagSet())
    {
        startTimer (analysisCheckMs);
        return;
    }

    // A key of any other size than a SHA-256 names no preview either; the fingerprint decides.
    if (key.getSize() != keySize)
    {
        key = WaveformPreviewCache::hashFromFingerprint (item.getAttribute (DatabaseIds::fingerprint));

        if (key.isEmpty())
        {
            stopTimer(); // no usable fingerprint: there is nothing to ask for
            return;
        }
    }

    if (!requested)
    {
        cache->requestPreview (item, key);
        requested = true;
        // Restarting at 500 ms matters because the timer may still run at 250 or 1000 ms, and the
        // later checks derive their next gap from the current interval.
        startTimer (pollStepMs);
        return;
    }

    preview = cache->getDataFromCache (key);

    if (preview.state != 0)
    {
        stopTimer();
        // Every state but 0 ends the polling, but only state 1 has something to draw; another
        // state renders as a clear image.
        rerender.triggerAsyncUpdate();
        return;
    }

    // The timer's own interval serves as the poll counter, so no separate count is kept.
    const auto gap = getTimerInterval();

    if (gap > lastPollGapMs)
        stopTimer();
    else
        startTimer (gap + pollStepMs);
}

void WaveformComponent::optionsChanged (const juce::Identifier& changedKey)
{
    if (changedKey == SettingsKeys::colour_scheme_2)
        renderImage();
}

void WaveformComponent::resized()
{
    if (getWidth() >= 1)
        rerender.triggerAsyncUpdate();
}

void WaveformComponent::paint (juce::Graphics& g)
{
    // Until the delayed render after a resize has run, the old image is stretched to the new
    // bounds.
    if (image.isValid() && !g.getClipBounds().isEmpty())
        g.drawImage (image, getLocalBounds().toFloat());
}

//==============================================================================
int WaveformComponent::pointForColumn (int x, int width) noexcept
{
    if (width <= 0)
        return 0;

    const float step = 1.0f / (float)width;
    const int t = (int)((float)x * step * (float)WaveformPreviewData::numColumns);
    return juce::jlimit (0, WaveformPreviewData::numColumns - 1, t);
}

void WaveformComponent::renderImage()
{
    const int width = getWidth(), height = getHeight();

    if (width <= 0 || height <= 0)
        return;

    // The image starts out transparent, and stays so while the preview is still awaited.
    image = juce::Image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);
        const int mode = readWaveformMode();

        if (showPlaceholder || (preview.state == 1 && mode == WaveformPreviewCache::noWaveformsMode))
            drawPlaceholder (g, image.getBounds());
        else if (preview.state == 1)
            drawWaveform (g, width, height, mode);
    }

    repaint();
}

void WaveformComponent::drawPlaceholder (juce::Graphics& g, juce::Rectangle<int> area) const
{
    g.fillAll (SvColours::searchRowBg);
    g.setColour (SvColours::searchRowTextFg);
    g.drawText ("-", area, juce::Justification::centred, true);
}

void WaveformComponent::drawWaveform (juce::Graphics& g, int width, int height, int mode) const
{
    auto bass = SvColours::waveformBassColour, high = SvColours::waveformHighColour;

    if (mode == 2)
        std::swap (bass, high);

    // Used purely as a colour lookup between two ends at positions 0 and 1; nothing is filled with
    // it.
    const juce::ColourGradient gradient (bass, 0.0f, 0.0f, high, 1.0f, 0.0f, false);
    const bool light = SvColours::searchRowBg.getBrightness() > 0.5f;
    // Records come from files and the web service, so any byte may hold any value.
    std::array<WaveformPreviewData::Column, WaveformPreviewData::numColumns> points;

    for (size_t k = 0; k < points.size(); ++k)
        points[k] = limitedWaveformPoint (preview.columns[k]);

    // Points share few colours (64 spectral by 16 saturation values), so each is worked out once
    // per render; 0 marks one not worked out yet, as every colour made here is opaque.
    std::array<juce::uint32, (maxSpectral + 1) * (maxSaturation + 1)> colours{};

    auto colourOf = [&] (const WaveformPreviewData::Column& point)
    {
        // The limits applied above keep this index inside the table: hue 63 with saturation 15
        // gives 63 * 16 + 15 = 1023, the last of 1024 entries.
        auto& known = colours[(size_t)(point.hue * (maxSaturation + 1) + point.saturation)];

        if (known == 0)
        {
            if (mode == 1)
            {
                known = juce::Colour::fromHSV ((float)point.hue / (float)maxSpectral,
                                               (float)point.saturation / (float)maxSaturation, 1.0f, 1.0f)
                            .getARGB();
            }
            else
            {
                // The arctangent spreads the low hues more widely than the high ones: hue 32
                // already lands at about 0.67. Hue 63 gives about 1.004, just past the end, where
                // the gradient returns its last colour.
                const auto base =
                    gradient.getColourAtPosition (std::atan ((double)point.hue * 0.02493327502849042));
                // The offsets keep a bar visible on a dark row: brightness stays between 0.45 and
                // 0.95, and saturation 0 still gives 0.05.
                known = juce::Colour::fromHSV (
                            base.getHue(),
                            (float)point.saturation * base.getSaturation() / (float)maxSaturation + 0.05f,
                            base.getBrightness() * 0.5f + 0.45f, 1.0f)
                            .getARGB();
            }
        }

        return juce::Colour (known);
    };

    const int lastPoint = WaveformPreviewData::numColumns - 1;
    int previous = -1;

    for (int x = 0; x < width; ++x)
    {
        const int t = pointForColumn (x, width);

        // A narrow component shows the largest peak of every point it skips, so none is lost; the
        // last column also takes the points beyond its own, up to the end of the sound.
        const int upTo = x == width - 1 ? lastPoint : t;
        int peak = 0;

        // When the component is wider than the preview, neighbouring columns share a point and
        // repeat its level. At width 50, column 0 reads point 0, column 1 reads points 1 to 4 and
        // column 2 reads points 5 to 8.
        if (t == previous)
            peak = points[(size_t)t].level;
        else
            for (int p = previous + 1; p <= upTo; ++p)
                peak = juce::jmax (peak, (int)points[(size_t)p].level);

        previous = t;

        // The bar is 2 pixels plus the peak's share of the remaining height, centred. At height
        // 40, peak 63 gives top 0 and a full bar, while peak 0 gives top 19 and a 2-pixel line.
        const float top =
            ((float)height - ((float)peak * (float)(height - 2) / (float)maxPeak + 2.0f)) * 0.5f;
        const auto& point = points[(size_t)t];
        // A light background or mode 4 uses one fixed colour for all bars, so the colour table
        // stays unused.
        const auto colour = light || mode == 4 ? SvColours::searchWaveformFgLight : colourOf (point);

        if (top < (float)height - top)
        {
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> ((float)x, top, 1.0f, (float)height - 2.0f * top));
        }
    }
}

//==============================================================================
std::unique_ptr<WaveformComponent> createWaveformComponent (WaveformPreviewCache& cache,
                                                            const CloudItem& item)
{
    auto content = cache.prepareComponent (item);

    // A null item is how the cache reports that it has nothing to serve.
    if (content.item.isNull())
        return std::make_unique<WaveformComponent>();

    return std::make_unique<WaveformComponent> (content.preview, cache, std::move (content.hash),
                                                content.item);
}

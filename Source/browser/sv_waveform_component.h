#pragma once

#include <database/cloud_item.h>
#include <foundation/sv_waveform_preview_data.h>

#include <zel/zel_app_options.h>
#include <zel/zel_rate_limited_callback.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class WaveformPreviewCache;

//==============================================================================
/**
    The small overview waveform of one library item, drawn from the item's 200-column preview
    kept by the waveform preview cache.

    When the preview is not in the cache yet, the component looks first after 250 ms. While the
    item's analysis has still to run (any of CloudItemFlags::analysisFlags is set) it looks again
    every second. Then it asks the cache once to produce the preview and checks for it 500, 1000,
    1500, 2000 and 2500 ms apart, giving up after the fifth empty answer, 7.5 s after asking. A
    fingerprint that is not 64 hexadecimal digits names no preview: the component stops looking
    without asking.

    Each pixel column draws a bar, centred, for the largest peak of the points since the previous
    column (the last column takes every point up to the end), so that a narrow component loses
    no peak. The drawing is rendered into an image on size changes (at most twice a second) and
    at once on a colour-scheme change; paint() only draws that image. The preview's bytes are limited to
    their ranges before they are drawn, since records are read from files. Make it with
    createWaveformComponent().
*/
class WaveformComponent : public juce::Component, private juce::Timer, private zel::AppOptions::Listener
{
public:
    /** The placeholder: shows "-", has no item and asks for nothing. */
    WaveformComponent();

    /**
        The waveform of an item.

        @param preview  what the cache holds for the item now; state 0 starts the polling
        @param cache    where the preview is asked for and read; must outlive the component
        @param key      the item's 32-byte fingerprint, or empty while its analysis is still to
                        compute it; a key of any other size is replaced by the item's fingerprint
                        at the first check, once the analysis is done
        @param item     the item shown
    */
    WaveformComponent (const WaveformPreviewData& preview, WaveformPreviewCache& cache, juce::MemoryBlock key,
                       const CloudItem& item);

    /** Stops polling and rendering. Message thread. */
    ~WaveformComponent() override;

    //==============================================================================
    /** The preview drawn (or still awaited). */
    const WaveformPreviewData& getPreview() const noexcept { return preview; }

    /** The item shown; invalid for the placeholder. */
    const CloudItem& getItem() const noexcept { return item; }

    /** True while the component still checks the cache for its preview. */
    bool isWaitingForPreview() const noexcept { return isTimerRunning(); }

    /** The rendered waveform, the size of the component; null before the first render. */
    const juce::Image& getImage() const noexcept { return image; }

    /** Renders the image now, as the merged re-render after a resize does; for tests and
        benchmarks, which should not wait for the merging. Message thread.
    */
    void renderImage();

    /** The preview point that pixel column x of a waveform of the given width shows (and takes
        its colour from): x / width * 200, worked out in single precision and truncated, so that
        every caller picks the same points (at width 100, column 5 shows point 9). Always 0 to
        199, whatever the arguments.
    */
    static int pointForColumn (int x, int width) noexcept;

    //==============================================================================
    /** Runs one check for the preview, as the timer does when it fires. For tests. */
    void checkForPreviewForTests() { timerCallback(); }

    /** The time in ms until the next check, or 0 when the component no longer checks. For tests. */
    int getCheckIntervalForTests() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void timerCallback() override;
    void optionsChanged (const juce::Identifier& key) override;

    void drawPlaceholder (juce::Graphics& g, juce::Rectangle<int> area) const;
    void drawWaveform (juce::Graphics& g, int width, int height, int mode) const;

    WaveformPreviewCache* const cache = nullptr;
    zel::AppOptions* const options = nullptr; // listened to by the item form only
    juce::MemoryBlock key;
    WaveformPreviewData preview{2};
    juce::Image image;
    const bool showPlaceholder;
    bool requested = false;
    CloudItem item;
    zel::RateLimitedCallback rerender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};

/**
    Makes the waveform component of an item: the placeholder when the cache cannot serve it (a
    folder, an item without a valid fingerprint, waveforms switched off), otherwise the item's
    waveform, which fetches its preview when the cache has none yet. Message thread.
*/
std::unique_ptr<WaveformComponent> createWaveformComponent (WaveformPreviewCache& cache,
                                                            const CloudItem& item);

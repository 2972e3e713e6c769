/*
 * Draws audio and effect regions on a lane and works out which part of a region lies under the
 * pointer. The lane calls setFullBounds(), which cuts the region to the visible band and stores
 * how much of it was cut off on either side; painting, hit testing and fade geometry then work
 * from those two fractions. Colours go through one rule that combines the dimmed, selected and
 * muted states. AudioRegionComponent paints and hit-tests with the same fade geometry and gain
 * line, so a change to one has to be matched in the other. The slip tool's strip at the end stands
 * apart and works in seconds of the source.
 */
#include "editor_region_component.h"

#include "editor_audio_thumbnail.h"
#include "editor_region_sequence_editor.h"
#include "effect_region_overlay.h"

#include <editor/audio_region.h>
#include <editor/editor_effect_region.h>
#include <ui/sv_colour_scheme.h>

#include <cmath>

namespace
{
constexpr int regionEdgePixels = 4;
// Narrower than this, a region offers no zones outside compact mode; at 20 pixels the two edge
// zones still leave a middle to press on.
constexpr int regionNarrowestWithZones = 20;
constexpr int regionHandleSize = 10;
constexpr int regionLineTolerance = 3;
constexpr double regionBodyFraction = 0.6;
constexpr int regionLabelWidth = 48;
constexpr int regionLabelHeight = 14;
// Above this height the channels are drawn one below the other; up to it they share the whole
// area.
constexpr int regionStackedChannelsHeight = 100;

// The cap comes before the narrowing cast, since 256 would wrap to 0. It is written 255L because
// std::lround returns a long and juce::jmin takes two values of one type.
juce::Colour scaleAlpha (juce::Colour c, double factor)
{
    // Halves round away from zero, so that 30 % of 255 is 77.
    return c.withAlpha ((juce::uint8)juce::jmin (255L, std::lround (c.getAlpha() * factor)));
}

// Used for the clip fractions only. There is no upper limit here because the constructor's test of
// the visible share already keeps their sum below 1.
bool isUsableFraction (double f)
{
    return std::isfinite (f) && f >= 0.0;
}
} // namespace

//==============================================================================
RegionFadeGeometry::RegionFadeGeometry (double width, double left, double right, double fadeInFraction,
                                        double fadeOutFraction)
{
    const auto visibleShare = 1.0 - (left + right);

    // The negated comparisons also reject NaN, for which width >= 1.0 is false. Returning early
    // leaves valid false and both squares empty, which callers rely on.
    if (!(width >= 1.0) || !(visibleShare > 0.0) || !isUsableFraction (left) || !isUsableFraction (right) ||
        !std::isfinite (fadeInFraction) || !std::isfinite (fadeOutFraction))
        return;

    valid = true;
    // Scales the visible pixels up to the whole region. With 200 pixels showing and 0.25 cut off
    // on each side, the full width is 400; a fade-in of 0.5 then ends at (0.5 - 0.25) * 400 = 100,
    // and a fade-out of 0.3 starts at (0.7 - 0.25) * 400 = 180.
    fullWidth = width / visibleShare;
    fadeInEnd = (fadeInFraction - left) * fullWidth;
    fadeOutStart = (1.0 - fadeOutFraction - left) * fullWidth;

    // Callers pass whole pixels, so the narrowest width that gets in is 10 and maxX is never
    // negative.
    if (width > regionHandleSize - 1)
    {
        const auto maxX = width - regionHandleSize;
        // The square sits left of the fade's end and the fade-out one right of its start. Clamping
        // keeps them in view: without fades they rest in the top corners, and a fade end that is
        // scrolled out leaves its square at the nearest side. The clamp runs on doubles, so a
        // far-off position at high zoom is brought into range before the cast to int.
        fadeInSquare = {(int)juce::jlimit (0.0, maxX, fadeInEnd - regionHandleSize), 0, regionHandleSize,
                        regionHandleSize};
        fadeOutSquare = {(int)juce::jlimit (0.0, maxX, fadeOutStart), 0, regionHandleSize, regionHandleSize};
    }
}

//==============================================================================
RegionComponent::RegionComponent (EditorRegion& r, juce::UndoManager* um, RegionSequenceEditor* e)
    : region (r), undoManager (um), editor (e)
{
    // The drawing is cached as an image, so a change of state shows only after a repaint().
    setBufferedToImage (true);
    // The component itself lets clicks through to the lane, while child overlays still receive
    // theirs.
    setInterceptsMouseClicks (false, true);
}

// The overlays in childComponents are deleted before the juce::Component base, so each can still
// detach itself from a valid parent.
RegionComponent::~RegionComponent() = default;

std::unique_ptr<RegionComponent> RegionComponent::create (EditorRegion& region, RegionSequenceEditor& editor)
{
    if (auto* audioRegion = dynamic_cast<AudioRegion*> (&region))
        return std::make_unique<AudioRegionComponent> (*audioRegion, &editor);

    if (auto* effectRegion = dynamic_cast<EditorEffectRegion*> (&region))
    {
        auto made = std::make_unique<RegionComponent> (region, region.getUndoManager(), &editor);

        // The component takes ownership of its overlay, which draws and edits the modulation.
        made->addOverlay (new EffectRegionOverlay (*effectRegion));
        return made;
    }

    return nullptr;
}

void RegionComponent::setFullBounds (juce::Rectangle<int> full, juce::Rectangle<int> visible)
{
    fullBounds = full;
    // Only the horizontal axis gets the margin; vertically the component ends exactly at the
    // visible area.
    const auto band = visible.expanded (visibleMargin, 0);

    // Per axis, so that a region beside the band keeps its height and one above it its width.
    auto x = juce::jmax (full.getX(), band.getX());
    auto w = juce::jmin (full.getRight(), band.getRight()) - x;
    auto y = juce::jmax (full.getY(), band.getY());
    auto h = juce::jmin (full.getBottom(), band.getBottom()) - y;

    // A negative width means the region lies wholly beside the band. Moving x back to the region's
    // left gives clip fractions of 0 and 1, whose sum makes hasDrawableGeometry() false.
    if (w < 0)
    {
        x = full.getX();
        w = 0;
    }

    if (h < 0)
    {
        y = full.getY();
        h = 0;
    }

    const juce::Rectangle<int> bounds (x, y, w, h);

    // For a region from 0 to 1000 and a view from 400 to 600, the band is 370 to 630, so both
    // fractions become 0.37. A region without width gets zeros instead of a division by zero.
    if (full.getWidth() >= 1)
    {
        leftClipFraction = juce::jmax (0, bounds.getX() - full.getX()) / (double)full.getWidth();
        rightClipFraction = juce::jmax (0, full.getRight() - bounds.getRight()) / (double)full.getWidth();
    }
    else
    {
        leftClipFraction = rightClipFraction = 0.0;
    }

    // The fractions are already up to date here, because setBounds() may call resized() at once
    // and overlays can read them from there.
    setBounds (bounds);
    // setBounds() calls resized() only when the size changes. While a long region scrolls, its
    // size can stay the same as the clip fractions move, and this call still reaches the overlays.
    resized();
}

void RegionComponent::setHovered (bool shouldBeHovered)
{
    if (hovered != shouldBeHovered)
    {
        hovered = shouldBeHovered;
        repaint();
    }
}

void RegionComponent::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}

void RegionComponent::setDimmed (bool shouldBeDimmed)
{
    if (dimmed != shouldBeDimmed)
    {
        dimmed = shouldBeDimmed;
        repaint();
    }
}

void RegionComponent::addOverlay (juce::Component* overlay)
{
    if (overlay == nullptr)
        return;

    childComponents.add (overlay); // owned from here on
    // When called from create(), the component has not been placed yet and these bounds are empty;
    // resized() fits the overlay later.
    overlay->setBounds (getLocalBounds());
    addAndMakeVisible (overlay);
}

//==============================================================================
juce::Colour RegionComponent::getDisplayColour (juce::Colour c, bool applySelectionTint) const
{
    if (dimmed)
        c = scaleAlpha (juce::Colour (c.getHue(), 0.0f, c.getBrightness(), c.getAlpha()), 0.3);

    if (applySelectionTint)
        c = selected ? c.brighter (0.1f) : scaleAlpha (c, 0.9);

    if (region.isMuted())
        c = scaleAlpha (c, 0.2);

    return c;
}

juce::Colour RegionComponent::getRegionDisplayColour() const
{
    return getDisplayColour (region.getColour().value_or (SvColours::editorRegionBg), true);
}

double RegionComponent::xToTime (int x, bool snap) const
{
    if (fullBounds.getWidth() < 1)
        return 0.0;

    // Turns the component pixel into a pixel of the whole region first. For a region at 0, 1000
    // pixels wide and 8 beats long, with the component at 370, x = 130 is region pixel 500 and so
    // beat 4. The result is not limited to the region: a pixel left of it gives a negative beat
    // before snapping.
    const auto beats = region.getLength() * (getX() + x - fullBounds.getX()) / fullBounds.getWidth();
    return snap && editor != nullptr ? editor->snapBeat (beats) : beats;
}

int RegionComponent::timeToX (double beats) const
{
    const auto length = region.getLength();

    if (!(length > 0.0))
        return 0;

    // The inverse of xToTime() without snapping: beat 4 in that example gives 500 + 0 - 370 = 130.
    // Beats in the clipped parts land below 0 or beyond the component's width.
    return juce::roundToInt (fullBounds.getWidth() * beats / length) + fullBounds.getX() - getX();
}

bool RegionComponent::isCompactMode() const
{
    return editor != nullptr && editor->isCompact();
}

bool RegionComponent::hasDrawableGeometry() const
{
    // The test on the sum catches a region scrolled fully out of view, where the fractions add up
    // to 1. Both paint() methods and both hit tests depend on this before they use the fractions.
    return fullBounds.getWidth() >= 1 && region.getLength() > 0.0 &&
           leftClipFraction + rightClipFraction < 1.0 && getWidth() > 0;
}

HitZone RegionComponent::getHitZone (const juce::MouseEvent& e) const
{
    // Forwards to the virtual getHitZoneAt(), so a subclass changes its zones by overriding that
    // one method.
    return getHitZoneAt (e.getPosition());
}

HitZone RegionComponent::getHitZoneAt (juce::Point<int> p) const
{
    // Comes before the width test, so that even a very narrow region can be pressed in compact
    // mode.
    if (isCompactMode())
        return HitZone::body;

    const auto w = getWidth();

    if (w < regionNarrowestWithZones || !hasDrawableGeometry())
        return HitZone::none;

    // The edges are tested before the body, so they reach over the full height.
    if (p.x < regionEdgePixels)
        return HitZone::leftEdge;

    if (p.x > w - regionEdgePixels)
        return HitZone::rightEdge;

    // In a component 100 pixels high, y = 61 and below it counts as the body.
    if (p.y > regionBodyFraction * getHeight())
        return HitZone::body;

    return HitZone::none;
}

void RegionComponent::resized()
{
    const auto w = getWidth(), h = getHeight();

    outline.clear();
    // Only the top right corner is rounded. The inset of 1 leaves room for a 2 pixel stroke, which
    // is centred on the path, and the jmax keeps tiny components from getting a negative size.
    outline.addRoundedRectangle (1.0f, 1.0f, (float)juce::jmax (0, w - 2), (float)juce::jmax (0, h - 2), 8.0f, 8.0f,
                                 false, true, false, false);
    innerOutline.clear();
    innerOutline.addRoundedRectangle (2.0f, 2.0f, (float)juce::jmax (0, w - 4), (float)juce::jmax (0, h - 4), 8.0f,
                                      8.0f, false, true, false, false);

    for (auto* child : childComponents)
    {
        child->setBounds (0, 0, w, h);
        // Called explicitly because setBounds() skips it for a child whose size is unchanged,
        // although the visible part of the region may have moved.
        child->resized();
    }
}

void RegionComponent::paint (juce::Graphics& g)
{
    // The path stays empty until resized() has run for the first time.
    if (outline.isEmpty())
        return;

    const auto c0 = getRegionDisplayColour();
    // A selected region is filled with its own colour at 5/7 strength, so a channel of 210 becomes
    // 150; the products are computed as int and cannot overflow. The 0.3 below multiplies the
    // alpha that the colour rule has already set.
    auto fill = selected ? juce::Colour ((juce::uint8)(c0.getRed() * 5 / 7), (juce::uint8)(c0.getGreen() * 5 / 7),
                                         (juce::uint8)(c0.getBlue() * 5 / 7), c0.getAlpha())
                         : juce::Colours::black;
    fill = scaleAlpha (fill, 0.3);

    if (!region.isMuted() && !dimmed)
    {
        g.setColour (fill);
        g.fillPath (outline);
    }

    // A region with nothing to scale by shows only its background.
    if (!hasDrawableGeometry())
        return;

    const juce::PathStrokeType stroke (2.0f);
    // An opaque base line comes first, because the region's colour on top of it may be
    // translucent.
    g.setColour (juce::Colours::black.interpolatedWith (SvColours::editorTrackBg, 0.4f));
    g.strokePath (outline, stroke);

    if (selected)
    {
        g.setColour (c0);
        g.strokePath (outline, stroke);
    }
    else
    {
        g.setColour (c0.interpolatedWith (SvColours::editorTrackBg, 0.5f));
        g.strokePath (innerOutline, stroke);
    }
}

//==============================================================================
AudioRegionComponent::AudioRegionComponent (AudioRegion& r, RegionSequenceEditor* e)
    : RegionComponent (r, r.getUndoManager(), e), audioRegion (r)
{
}

void AudioRegionComponent::drawRegion (juce::Graphics& g, const AudioRegion& region, juce::Rectangle<int> area)
{
    g.fillRect (area);

    auto audio = region.getSourceAudio();

    if (audio == nullptr)
        return;

    g.setColour (SvColours::editorThumbnailWaveform.withAlpha ((juce::uint8) (region.isMuted() ? 51 : 255)));

    // The audio is swapped for its reversed counterpart only when its direction differs from the
    // region's. The second null test is needed because this replaces the pointer.
    if (region.isReversed() != audio->getSpec().reversed)
        audio = audio->getReversed();

    if (audio == nullptr)
        return;

    const auto sourceTempo = audio->getSpec().timebase.tempo;
    const auto timing = region.getTiming();
    double start = region.getStartOffset (false);
    double length = region.getLength();

    // The thumbnail takes seconds, so beats are converted with the source's tempo: 4 beats at 120
    // become 2 seconds. Without a source tempo, the length uses the tempo of the region's timing
    // and the start offset is passed on as it is.
    if (sourceTempo > 0.0)
    {
        start = start * 60.0 / sourceTempo;
        length = length * 60.0 / sourceTempo;
    }
    else if (timing.tempo > 0.0)
    {
        length = length * 60.0 / timing.tempo;
    }

    EditorAudioThumbnail::of (*audio).drawChannels (g, area, start, start + length, (float) region.getVolume());
}

double AudioRegionComponent::gainLineY (double volume, double multiplier, int height)
{
    const auto decibels = volume > 0.0 ? juce::jlimit (-60.0, 24.0, 20.0 * std::log10 (volume)) : -60.0;
    const auto lineHeight = (double)juce::jmax (0, height - 2);
    const auto m = std::isfinite (multiplier) ? multiplier : 1.0;
    // The multiplier scales the line's height on the decibel scale, not the gain itself. At height
    // 102, a volume of 1 gives y = 1, a volume of 0.1 (-20 dB) about 34.3 and silence 101; a
    // volume of 1 with a multiplier of 0.5 gives 51.
    return lineHeight + 1.0 - juce::jlimit (0.0, 1.0, (1.0 + decibels / 60.0) * m) * lineHeight;
}

juce::String AudioRegionComponent::formatVolume (double decibels)
{
    // Written as a negation so that NaN and minus infinity also end up here.
    if (!(decibels > -60.0))
        return "-INF dB";

    return (decibels >= 0.0 ? "+" : "") + juce::String (decibels, 1) + " dB";
}

juce::Rectangle<float> AudioRegionComponent::getLabelArea (double lineY) const
{
    // Centres the label on the whole region, not on its visible part, so it scrolls along with the
    // region. For a full width of 1000 at 0 and a component at 370, left is 106 and the label's
    // centre is 130, which is region pixel 500.
    const auto left = fullBounds.getX() - getX() + 1 + juce::jmax (0, fullBounds.getWidth() - 2) / 2 - regionLabelWidth / 2;
    const auto lowerHalf = lineY > juce::jmax (0, fullBounds.getHeight() - 2) / 2;
    // The label goes above a line in the lower half and below one in the upper half, with a gap of
    // 7 pixels either way: 21 is that gap plus the label's height of 14.
    const auto top = lowerHalf ? lineY - 21.0 : lineY + 7.0;
    return {(float)left, (float)top, (float)regionLabelWidth, (float)regionLabelHeight};
}

double AudioRegionComponent::getFadeInFraction() const
{
    const auto length = audioRegion.getLength();
    return length > 0.0 ? audioRegion.getFadeIn() / length : 0.0;
}

double AudioRegionComponent::getFadeOutFraction() const
{
    const auto length = audioRegion.getLength();
    return length > 0.0 ? audioRegion.getFadeOut() / length : 0.0;
}

HitZone AudioRegionComponent::getHitZoneAt (juce::Point<int> p) const
{
    if (isCompactMode())
        return HitZone::body;

    const auto w = getWidth();

    if (w < regionNarrowestWithZones || !hasDrawableGeometry())
        return HitZone::none;

    const auto fadeIn = getFadeInFraction(), fadeOut = getFadeOutFraction();
    // Uses the width less 2, as paint() does, so that the squares tested are the ones drawn. They
    // come before the edges because without fades they lie in the top corners and overlap the edge
    // zones.
    const RegionFadeGeometry squares (juce::jmax (0, w - 2), leftClipFraction, rightClipFraction, fadeIn, fadeOut);

    if (squares.fadeInSquare.contains (p))
        return HitZone::fadeInHandle;

    if (squares.fadeOutSquare.contains (p))
        return HitZone::fadeOutHandle;

    // The edges must come before the fade lines. A region without a fade-in has its line at x = 0,
    // and the tolerance of 3 would otherwise claim the entire left edge zone and leave nothing to
    // trim by.
    if (p.x < regionEdgePixels)
        return HitZone::leftEdge;

    if (p.x > w - regionEdgePixels)
        return HitZone::rightEdge;

    const RegionFadeGeometry lines (w, leftClipFraction, rightClipFraction, fadeIn, fadeOut);

    if (lines.valid && std::abs (p.x - lines.fadeInEnd) <= regionLineTolerance)
        return HitZone::fadeInHandle;

    if (lines.valid && std::abs (p.x - lines.fadeOutStart) <= regionLineTolerance)
        return HitZone::fadeOutHandle;

    // Tested against the unfaded level over the whole width, even where a fade bends the drawn
    // line. It precedes the body test, so a quiet region's line can still be caught in the lower
    // part.
    const auto gainY = gainLineY (audioRegion.getVolume(), 1.0, getHeight());

    if (std::abs (p.y - gainY) <= regionLineTolerance || getLabelArea (gainY).contains (p.toFloat()))
        return HitZone::volumeLine;

    if (p.y > regionBodyFraction * getHeight())
        return HitZone::body;

    return HitZone::none;
}

void AudioRegionComponent::paint (juce::Graphics& g)
{
    const auto shape = outline;

    if (!dimmed)
    {
        g.setColour (getDisplayColour (SvColours::editorRegionBg, true));
        g.fillPath (shape);
    }

    // A region with nothing to scale by shows only its background.
    if (!hasDrawableGeometry())
        return;

    const RegionFadeGeometry geometry (juce::jmax (0, getWidth() - 2), leftClipFraction, rightClipFraction,
                                       getFadeInFraction(), getFadeOutFraction());
    const auto compactMode = isCompactMode();

    {
        // Restores the clip at the end of this block. The border is stroked after that, as the
        // clip would cut away the half of its stroke that lies outside the shape.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);

        drawWaveform (g);

        if (!dimmed && !compactMode)
        {
            // The pitch tool replaces the envelope but not the fade handles, which depend on
            // hovering alone.
            if (editor != nullptr && editor->getCurrentToolId() == RegionSequenceEditor::pitchToolId)
                drawPitchOverlay (g);
            else
                drawEnvelope (g, geometry);
        }

        if (!compactMode && hovered && !dimmed)
            drawFadeHandles (g, geometry);
    }

    auto border = selected ? SvColours::editorRegionSelectedBorder : SvColours::editorRegionBorder;

    // The same dimming and muting as getDisplayColour() without its tint; selection already shows
    // in the choice of border colour and thickness.
    if (dimmed)
        border = scaleAlpha (juce::Colour (border.getHue(), 0.0f, border.getBrightness(), border.getAlpha()), 0.3);

    if (audioRegion.isMuted())
        border = scaleAlpha (border, 0.2);

    g.setColour (border);
    g.strokePath (shape, juce::PathStrokeType (selected ? 3.0f : 2.0f));
}

void AudioRegionComponent::drawWaveform (juce::Graphics& g)
{
    auto colour = getDisplayColour (SvColours::editorRegionWaveform, true);

    if (!audioRegion.getSourceUuid().isNull() && audioRegion.isWaitingForAudio())
        colour = scaleAlpha (colour, 0.3);

    auto audio = audioRegion.getSourceAudio();

    if (audio == nullptr)
        return;

    if (audio->getSpec().reversed != audioRegion.isReversed())
        audio = audio->getReversed();

    if (audio == nullptr)
        return;

    auto length = audioRegion.getLength();
    auto offset = audioRegion.getStartOffset (false);
    const auto audioTempo = audio->getSpec().timebase.tempo;

    if (audioTempo > 0.0)
    {
        length *= 60.0 / audioTempo;
        offset *= 60.0 / audioTempo;
    }
    else if (audioRegion.getTiming().tempo > 0.0)
    {
        length *= 60.0 / audioRegion.getTiming().tempo;
    }

    // The component covers just the visible part, so the time range has to be cut to match. An
    // offset of 2 s and a length of 8 s with fractions 0.25 and 0.5 give 4 s to 6 s.
    const auto visibleStart = offset + length * leftClipFraction;
    const auto visibleEnd = offset + length - length * rightClipFraction;

    if (!std::isfinite (visibleStart) || !std::isfinite (visibleEnd) || !(visibleEnd > visibleStart))
        return;

    auto& thumbnail = EditorAudioThumbnail::of (*audio);
    const auto area = getLocalBounds();
    // The linear gain scales the waveform's height, so louder regions draw taller.
    const auto zoom = (float)juce::jmax (0.0, audioRegion.getVolume());
    g.setColour (colour);

    if (getHeight() > regionStackedChannelsHeight)
    {
        thumbnail.drawChannels (g, area, visibleStart, visibleEnd, zoom);
    }
    else
    {
        for (int channel = 0; channel < thumbnail.getNumChannels(); ++channel)
            thumbnail.drawChannel (g, area, visibleStart, visibleEnd, channel, zoom);
    }
}

void AudioRegionComponent::drawEnvelope (juce::Graphics& g, const RegionFadeGeometry& geometry)
{
    if (!geometry.valid)
        return;

    const auto W = (float)juce::jmax (0, getWidth() - 2);
    const auto H = (float)juce::jmax (0, getHeight() - 2);
    const auto volume = audioRegion.getVolume();
    const auto y = [this, volume] (double m) { return (float)gainLineY (volume, m, getHeight()); };
    const auto u = y (1.0);
    const auto fi = getFadeInFraction(), fo = getFadeOutFraction();

    juce::Path envelope;
    juce::Array<juce::Line<float>> guides;

    // A ramp is needed only if some of the fade-in reaches into view. With a fade of 0.5 and 0.25
    // cut off on the left, the line starts at 0.25 / 0.5, half of the full level. If 0.6 is cut
    // off on the right, the fade is still rising there and the line ends at 0.4 / 0.5 = 0.8.
    if (fi > 0.0 && fi > leftClipFraction)
    {
        const auto end = (float)geometry.fadeInEnd;
        envelope.startNewSubPath (0.0f, y (leftClipFraction / fi));
        envelope.lineTo (juce::jmin (W, end), y (juce::jlimit (0.0, 1.0, (1.0 - rightClipFraction) / fi)));

        if (end < W)
            guides.add ({end, 0.0f, end, H});

        if (end > 0.0f)
            guides.add ({0.0f, u, juce::jmin (W, end), u});
    }
    else
    {
        envelope.startNewSubPath (0.0f, u);
    }

    // Mirrors the fade-in. A fade-out of 0.5 that began left of the view, with 0.6 cut off there,
    // starts at x = 0 with 0.4 / 0.5 = 0.8. The lineTo from the previous point draws the level
    // stretch between the fades.
    if (fo > 0.0 && fo > rightClipFraction)
    {
        const auto s = (float)juce::jmax (0.0, geometry.fadeOutStart);
        envelope.lineTo (s, y (juce::jlimit (0.0, 1.0, (1.0 - leftClipFraction) / fo)));
        envelope.lineTo (W, y (rightClipFraction / fo));

        if (s > 0.0f)
            guides.add ({s, 0.0f, s, H});

        if (s < W)
            guides.add ({s, u, W, u});
    }
    else
    {
        envelope.lineTo (W, u);
    }

    // Copied before the path is closed along the top edge: the closed shape shades the area above
    // the gain line, while only the line itself is stroked.
    const auto gainLine = envelope;
    envelope.lineTo (W, 0.0f);
    envelope.lineTo (0.0f, 0.0f);
    envelope.closeSubPath();

    // withAlpha() replaces the alpha that the colour rule computed, so the shading keeps one
    // opacity whether or not the region is selected or muted.
    g.setColour (getDisplayColour (SvColours::editorRegionVolumeNegativeSpace, true).withAlpha ((juce::uint8)84));
    g.fillPath (envelope);

    g.setColour (getDisplayColour (SvColours::editorRegionWaveform, true).withAlpha ((juce::uint8)(hovered ? 204 : 51)));
    g.strokePath (gainLine, juce::PathStrokeType (2.0f));

    if (!hovered)
        return;

    const auto textColour = getDisplayColour (SvColours::editorTextFg, true);
    g.setColour (textColour.withAlpha ((juce::uint8)84));
    const float dashes[] = {2.0f, 2.0f};

    for (const auto& guide : guides)
        g.drawDashedLine (guide, dashes, 2, 1.0f);

    const auto label = getLabelArea (u);

    // A label that would be cut off is left out altogether.
    if (getLocalBounds().toFloat().contains (label))
    {
        g.setColour (textColour);
        g.setFont (juce::Font (14.0f).boldened());
        g.drawText (formatVolume (audioRegion.getVolumeDecibels()), label, juce::Justification::centred, false);
    }
}

void AudioRegionComponent::drawPitchOverlay (juce::Graphics& g)
{
    const auto H = (double)juce::jmax (0, getHeight() - 2);
    const auto pitch = audioRegion.getPitch();
    // Zero sits in the middle, and values beyond 24 either way stay on the top or bottom line. At
    // H = 100, a pitch of 12 gives 51 - 25 = 26. A pitch that is not finite draws at the middle.
    const auto pitchY = H / 2.0 + 1.0 - juce::jlimit (-1.0, 1.0, std::isfinite (pitch) ? pitch / 24.0 : 0.0) * H / 2.0;
    const auto colour = getDisplayColour (SvColours::editorTextFg, true);
    const auto label = getLabelArea (pitchY);

    if (getLocalBounds().toFloat().contains (label))
    {
        g.setColour (colour);
        g.setFont (juce::Font (14.0f).boldened());
        g.drawText (juce::String (pitch, 2), label, juce::Justification::centred, false);
    }

    g.setColour (hovered ? colour : colour.withAlpha ((juce::uint8)204));
    g.fillRect (1, juce::roundToInt (pitchY), juce::jmax (0, getWidth() - 2), 2);
}

void AudioRegionComponent::drawFadeHandles (juce::Graphics& g, const RegionFadeGeometry& geometry)
{
    // Both squares are set together, so testing one is enough.
    if (geometry.fadeInSquare.isEmpty())
        return;

    g.setColour (getDisplayColour (juce::Colours::white, true).withAlpha ((juce::uint8)168));

    const auto in = geometry.fadeInSquare.toFloat();
    juce::Path handles;
    // The slopes follow the fades: this triangle rises to the right and the next one falls.
    // Filling both as one path lays the translucent white once where they overlap in a narrow
    // region.
    handles.addTriangle (in.getX(), in.getBottom(), in.getRight(), in.getY(), in.getRight(), in.getBottom());

    const auto out = geometry.fadeOutSquare.toFloat();
    handles.addTriangle (out.getX(), out.getBottom(), out.getX(), out.getY(), out.getRight(), out.getBottom());
    g.fillPath (handles);
}

//==============================================================================
SubRegionThumbnailComponent::SubRegionThumbnailComponent (std::shared_ptr<EditorAudio> a) : audio (std::move (a))
{
    // Without audio the length stays 0, and paint() stops after the background.
    if (audio != nullptr)
    {
        thumbnail = &EditorAudioThumbnail::of (*audio);
        totalLength = audio->getLengthInSeconds();
    }
}

void SubRegionThumbnailComponent::setSelection (double startSeconds, double endSeconds)
{
    selectionStart = startSeconds;
    selectionEnd = endSeconds;
    repaint();
}

void SubRegionThumbnailComponent::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::bg);

    if (!(totalLength > 0.0))
        return;

    // The selection is drawn last so that its frame, or its one-pixel marker, lies on top of the
    // neighbouring sections.
    drawSection (g, 0.0, selectionStart, false);
    drawSection (g, selectionEnd, totalLength, false);
    drawSection (g, selectionStart, selectionEnd, true);
}

void SubRegionThumbnailComponent::drawSection (juce::Graphics& g, double start, double end, bool isSelected)
{
    const auto w = getWidth(), h = getHeight();
    // paint() has made sure that totalLength is above 0. Neighbouring sections round the same time
    // to the same pixel, so no gap opens between them: in a 10 s source 200 pixels wide, a
    // selection from 2.5 s to 5 s covers 50 to 100.
    const auto x1 = juce::roundToInt (start / totalLength * w);
    const auto x2 = juce::roundToInt (end / totalLength * w);
    const juce::Rectangle<int> area (x1, 0, x2 - x1, h);

    if (x2 - x1 < 1)
    {
        // A selection too short to fill a pixel still shows as a line; an empty section outside it
        // draws nothing.
        if (isSelected && h > 0)
        {
            g.setColour (SvColours::editorThumbnailSelectedFg);
            g.fillRect (x1, 0, 1, h);
        }

        return;
    }

    g.setColour (isSelected ? SvColours::editorThumbnailSelectedBg : SvColours::editorThumbnailBg);
    g.fillRect (area);

    if (thumbnail != nullptr)
    {
        g.setColour (isSelected ? SvColours::editorThumbnailSelectedFg : SvColours::editorThumbnailFg);
        thumbnail->drawChannels (g, area, start, end, 1.0f);
    }

    if (isSelected)
    {
        g.setColour (SvColours::searchRowTextFg.withAlpha (0.7f));
        g.drawRect (area, 1);
    }
}

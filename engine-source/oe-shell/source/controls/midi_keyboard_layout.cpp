#include <controls/midi_keyboard_layout.h>

#include <algorithm>
#include <cmath>

namespace MidiKeyboardLayout
{
namespace
{
/** The position in the octave of any note, negative ones too. */
int positionInOctave (int64_t note) noexcept
{
    return (int)(((note % 12) + 12) % 12);
}

/** Right ends of the white keys' lower parts, in slots from the octave's start: C, D and E
    share five slots, F, G, A and B seven. Black positions hold their slot's end. */
constexpr double lowerPartEnds[12] = {1.67, 2.0, 3.33, 4.0, 5.0, 6.75, 7.0, 8.5, 9.0, 10.25, 11.0, 12.0};

/** However many keys a range names, a paint walks no more than this many. */
constexpr int64_t maxKeysWalked = 16384;

/** Positions beyond this many pixels (a script may give any width) are held here, so that every
    conversion to a whole number stays in range. */
constexpr double farAway = 1.0e9;

int wholePixel (double position) noexcept
{
    return juce::roundToInt (juce::jlimit (-farAway, farAway, position));
}

/** The bottom of a key: down the right side at x = right, along the bottom, and up to the
    lower-left corner at x = left, with both corners rounded by radius (square for 0 or less). */
void addBottom (juce::Path& path, float left, float right, float bottom, float radius)
{
    if (radius <= 0.0f)
    {
        path.lineTo (right, bottom);
        path.lineTo (left, bottom);
        return;
    }

    const auto diameter = radius * 2.0f;
    const auto pi = juce::MathConstants<float>::pi;

    path.lineTo (right, bottom - radius);
    path.addArc (right - diameter, bottom - diameter, diameter, diameter, pi * 0.5f, pi);
    path.lineTo (left + radius, bottom);
    path.addArc (left, bottom - diameter, diameter, diameter, pi, pi * 1.5f);
}
} // namespace

bool isBlackKey (int64_t note) noexcept
{
    switch (positionInOctave (note))
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

double lowerPartEnd (int position) noexcept
{
    return lowerPartEnds[positionInOctave (position)];
}

float slotStep (const Measures& measures) noexcept
{
    return (float)measures.spacing + measures.keyWidth;
}

//==============================================================================
KeyWalker::KeyWalker (const Measures& m, float width) noexcept
    : measures (m), visibleWidth (width), step (slotStep (m)), note (m.lowKey),
      slotLeft ((float)(m.spacing / 2)), lowerLeft (m.spacing / 2)
{
}

bool KeyWalker::next (Key& key)
{
    if (note >= measures.highKey || walked >= maxKeysWalked)
        return false;

    // Beyond the visible width nothing more shows; with a slot step of 0 or less every slot lies
    // at or left of the first, and one MIDI range of them is all there is to see.
    if (step > 0.0f ? std::min (slotLeft, (float)lowerLeft) >= visibleWidth : walked >= 128)
        return false;

    const auto d = slotLeft;
    const auto width = measures.keyWidth;
    const auto radius = (float)measures.cornerRadius;
    const auto position = positionInOctave (note);

    key.note = note;
    key.black = isBlackKey (note);
    key.outline.clear();
    key.outline.startNewSubPath (d, 0.0f);
    key.outline.lineTo (d + width, 0.0f);

    if (key.black)
    {
        addBottom (key.outline, d, d + width, (float)measures.blackHeight, radius);
    }
    else
    {
        const auto right =
            wholePixel ((double)step * (lowerPartEnds[position] - position) + d - measures.spacing);
        const auto notch = (float)(measures.spacing + measures.blackHeight);

        if (d + width < (float)right)
        {
            key.outline.lineTo (d + width, notch);
            key.outline.lineTo ((float)right, notch);
        }

        addBottom (key.outline, (float)lowerLeft, (float)right, (float)measures.whiteHeight, radius);

        if (d > (float)(lowerLeft + 1))
        {
            key.outline.lineTo ((float)lowerLeft, notch);
            key.outline.lineTo (d, notch);
        }

        lowerLeft = wholePixel ((double)right + measures.spacing);
    }

    key.outline.closeSubPath();

    slotLeft += step;
    ++note;
    ++walked;
    return true;
}

//==============================================================================
std::optional<Press> keyAt (const Measures& measures, int x, int y) noexcept
{
    const auto step = slotStep (measures);

    if (!(step > 0.0f))
        return {};

    const auto slot = (int64_t)juce::jlimit (-farAway, farAway, (double)x / (double)step);
    Press press{measures.lowKey + slot, false};
    press.black = isBlackKey (press.note);

    if (press.black && y > measures.blackHeight)
    {
        // Below the black key: the white key to the left or to the right, split where the left
        // one's lower part ends.
        const auto left = positionInOctave (press.note - 1);
        const auto edge =
            wholePixel ((lowerPartEnds[left] - left + (double)(slot - 1)) * step - measures.spacing / 2);

        press.note += x > edge ? 1 : -1;
        press.black = false;
    }

    if (press.note < measures.lowKey || press.note >= measures.highKey || press.note < 0 || press.note > 127)
        return {};

    return press;
}

int velocityAt (int y, int keyHeight) noexcept
{
    if (keyHeight <= 0)
        return 0;

    const auto velocity = 127 - (int64_t)y * 126 / keyHeight;
    return (int)std::clamp<int64_t> (velocity, 1, 127);
}

int velocityOf (const Measures& measures, const Press& press, int y) noexcept
{
    return velocityAt (y, press.black ? measures.blackHeight : measures.whiteHeight);
}

uint32_t noteWord (int64_t note, int velocity) noexcept
{
    return (uint32_t)(std::clamp<int64_t> (note, 0, 127) * 256 + std::clamp (velocity, 0, 127));
}

//==============================================================================
std::optional<juce::Colour> keyColourOfIndex (int index, bool whiteKey) noexcept
{
    static constexpr uint32_t colours[18] = {
        0xffda918f, 0xffdaa491, 0xffd9b285, 0xffdacd81, 0xffdada81, 0xffb6da81,
        0xff98da98, 0xff81d2b6, 0xff81d2d2, 0xff81c7da, 0xff95b0da, 0xffaaa3da,
        0xffbea2da, 0xffcd9cda, 0xffda98d4, 0xffda93a9, 0xffc6c6c6, 0xff2d2d2d,
    };

    if (index < 0 || index == 16 || index > 17)
        return {};

    if (index == 17 && whiteKey)
        index = 16;

    return juce::Colour (colours[index]);
}

juce::Colour markedActive (juce::Colour colour) noexcept
{
    const auto r = (float)colour.getRed();
    const auto g = (float)colour.getGreen();
    const auto b = (float)colour.getBlue();
    const auto brightness = std::sqrt (r * r * 3.7062669e-6f + g * g * 1.0626682e-5f + b * b * 1.0457517e-6f);

    const auto mark = [brightness] (float value) {
        return (juce::uint8) (brightness > 0.8f ? value * 0.90909094f
                                                : 255.0f - (255.0f - value) * 0.71428573f);
    };

    return juce::Colour (mark (r), mark (g), mark (b), colour.getAlpha());
}

juce::Colour keyFill (juce::Colour stateColour, bool black, std::optional<uint32_t> keyColour,
                      bool active) noexcept
{
    auto colour = stateColour;

    if (keyColour.has_value())
    {
        if (const auto shown = keyColourOfIndex ((int)(*keyColour & 31u), !black))
            colour = active ? markedActive (*shown) : *shown;
    }

    return black ? colour.interpolatedWith (stateColour, 0.6f) : colour;
}
} // namespace MidiKeyboardLayout

// The on-screen keyboard's geometry, hit testing, velocities and key colours, apart from any
// component: where each key's outline lies, which key a point plays and how hard, and how the
// instrument's key colours show.

#include <controls/midi_keyboard_layout.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace MidiKeyboardLayout;

Measures pianoMeasures()
{
    Measures measures;
    measures.whiteHeight = 100;
    measures.blackHeight = 60;
    return measures;
}

std::vector<Key> walk (const Measures& measures, float width = 100000.0f)
{
    std::vector<Key> keys;

    for (KeyWalker walker (measures, width);;)
    {
        Key key;

        if (!walker.next (key))
            return keys;

        keys.push_back (key);
    }
}

/** The note whose outline holds the point's pixel centre, or -1; "several" when outlines overlap. */
int64_t noteAtPixel (const std::vector<Key>& keys, int x, int y)
{
    int64_t found = -1;

    for (const auto& key : keys)
    {
        if (key.outline.contains ((float)x + 0.5f, (float)y + 0.5f))
        {
            if (found >= 0)
                return -2;

            found = key.note;
        }
    }

    return found;
}

/** The runs of one row of pixels: the note of each run and its first and last pixel. */
struct PixelRun
{
    int64_t note;
    int first;
    int last;
};

std::vector<PixelRun> runsOfRow (const std::vector<Key>& keys, int y, int from, int to)
{
    std::vector<PixelRun> runs;

    for (int x = from; x < to; ++x)
    {
        const auto note = noteAtPixel (keys, x, y);

        if (!runs.empty() && runs.back().note == note && runs.back().last == x - 1)
            runs.back().last = x;
        else
            runs.push_back ({note, x, x});
    }

    return runs;
}

bool isOpaque (juce::Colour colour)
{
    return colour.getAlpha() == 255;
}

bool near (juce::Colour actual, int red, int green, int blue, int tolerance)
{
    return std::abs (actual.getRed() - red) <= tolerance &&
           std::abs (actual.getGreen() - green) <= tolerance &&
           std::abs (actual.getBlue() - blue) <= tolerance && isOpaque (actual);
}

std::string hex (juce::Colour colour)
{
    return colour.toDisplayString (true).toStdString();
}
} // namespace

//==============================================================================
TEST (MidiKeyboardLayout, DefaultsLayOneSlotPerNoteForTheWholeMidiRange)
{
    const auto keys = walk (pianoMeasures());

    ASSERT_EQ (keys.size(), 128u);

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.note);
        const auto bounds = key.outline.getBounds();
        // Every key's upper part is its own slot: 13 pixels a note, the key 12 wide.
        EXPECT_FLOAT_EQ (bounds.getY(), 0.0f);
        EXPECT_EQ (noteAtPixel (keys, (int)key.note * 13, 0), key.note);
        EXPECT_EQ (noteAtPixel (keys, (int)key.note * 13 + 11, 0), key.note);
        EXPECT_EQ (noteAtPixel (keys, (int)key.note * 13 + 12, 0), -1);
        EXPECT_FLOAT_EQ (bounds.getBottom(), key.black ? 60.0f : 100.0f);
    }
}

TEST (MidiKeyboardLayout, WhiteLowerPartsShareTheOctaveAsAPianosDo)
{
    // Below the black keys: C, D and E share the five slots from C to E (65 pixels), F, G, A and
    // B the seven from F to B (91 pixels), one pixel of spacing between neighbours.
    const auto keys = walk (pianoMeasures());
    const std::vector<PixelRun> expected = {
        {0, 0, 20},    {-1, 21, 21},   {2, 22, 41},    {-1, 42, 42},   {4, 43, 63},
        {-1, 64, 64},  {5, 65, 86},    {-1, 87, 87},   {7, 88, 109},   {-1, 110, 110},
        {9, 111, 131}, {-1, 132, 132}, {11, 133, 154}, {-1, 155, 155}, {12, 156, 176},
    };

    // The next octave repeats the first, 156 pixels on.
    for (const int octave : {0, 4})
    {
        SCOPED_TRACE (octave);
        const auto runs = runsOfRow (keys, 80, octave * 156, octave * 156 + 177);
        ASSERT_EQ (runs.size(), expected.size());

        for (size_t i = 0; i < runs.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (runs[i].note, expected[i].note < 0 ? -1 : expected[i].note + octave * 12);
            EXPECT_EQ (runs[i].first, expected[i].first + octave * 156);
            EXPECT_EQ (runs[i].last, expected[i].last + octave * 156);
        }
    }
}

TEST (MidiKeyboardLayout, OutlinesNeverOverlapWhateverTheMeasures)
{
    struct Case
    {
        float width;
        int spacing;
        int lowKey;
        int cornerRadius;
    };

    // A fractional key width, a wider spacing, a range starting on a black key, rounded corners.
    for (const auto& c :
         {Case{12.5f, 1, 0, 0}, Case{20.0f, 3, 0, 0}, Case{9.0f, 0, 61, 0}, Case{14.0f, 2, 48, 4}})
    {
        SCOPED_TRACE (c.width);
        auto measures = pianoMeasures();
        measures.keyWidth = c.width;
        measures.spacing = c.spacing;
        measures.lowKey = c.lowKey;
        measures.highKey = c.lowKey + 24;
        measures.cornerRadius = c.cornerRadius;
        const auto keys = walk (measures);
        const auto right = (int)(24.0f * (c.width + (float)c.spacing));

        for (const int y : {1, 30, 59, 61, 70, 94})
            for (int x = 0; x < right; ++x)
                ASSERT_NE (noteAtPixel (keys, x, y), -2) << "x " << x << ", y " << y;

        // Below the black keys every key shown is white.
        for (const auto& run : runsOfRow (keys, 80, 0, right))
        {
            if (run.note >= 0)
            {
                EXPECT_FALSE (isBlackKey (run.note)) << run.note;
            }
        }
    }
}

TEST (MidiKeyboardLayout, RoundedCornersCutOnlyTheKeysBottoms)
{
    auto measures = pianoMeasures();
    measures.cornerRadius = 5;
    const auto keys = walk (measures);

    // C: its top corners square, the bottom-left corner cut.
    EXPECT_EQ (noteAtPixel (keys, 0, 0), 0);
    EXPECT_EQ (noteAtPixel (keys, 0, 99), -1);
    EXPECT_EQ (noteAtPixel (keys, 5, 99), 0);
    // C#'s bottom corners as well.
    EXPECT_EQ (noteAtPixel (keys, 13, 59), -1);
    EXPECT_EQ (noteAtPixel (keys, 18, 59), 1);
}

TEST (MidiKeyboardLayout, TheWalkEndsAtTheRangeAndAtTheVisibleWidth)
{
    auto measures = pianoMeasures();

    measures.lowKey = 60;
    measures.highKey = 72;
    EXPECT_EQ (walk (measures).size(), 12u);

    // A low key above the high key draws nothing.
    measures.lowKey = 72;
    measures.highKey = 60;
    EXPECT_TRUE (walk (measures).empty());

    // A script may name any range: only what fits the width is walked.
    measures.lowKey = std::numeric_limits<int>::min();
    measures.highKey = std::numeric_limits<int>::max();
    EXPECT_EQ (walk (measures, 125.0f).size(), 10u);

    // A slot step of nothing piles every slot up at the left: one MIDI range of them.
    measures.keyWidth = -1.0f;
    EXPECT_EQ (walk (measures, 130.0f).size(), 128u);

    // Slots of next to nothing, or wider than any screen, still end the walk.
    measures.keyWidth = 1.0e-30f;
    measures.spacing = 0;
    EXPECT_LE (walk (measures, 130.0f).size(), 16384u);
    measures.keyWidth = 1.0e30f;
    EXPECT_EQ (walk (measures, 130.0f).size(), 1u);
}

//==============================================================================
TEST (MidiKeyboardLayout, APointPlaysTheKeyUnderIt)
{
    struct Case
    {
        int x, y;
        std::optional<int64_t> note;
        bool black;
    };

    // C4 is note 60, its slot from 780. Below C#4 the split between C4 and D4 lies at 802.
    const Case cases[] = {
        {0, 0, 0, false},
        {780, 10, 60, false},
        {793, 10, 61, true},  // C#4
        {793, 60, 61, true},  // the black key's last row
        {793, 61, 60, false}, // below it, left of C4's lower edge
        {802, 61, 60, false}, // on the edge
        {803, 61, 62, false}, // right of it: D4
        {821, 90, 62, false}, // below D#4, left of the split at 823: D4
        {825, 90, 64, false}, // right of it: E4
        {836, 90, 64, false},
        {13 * 127 + 5, 10, 127, false}, // the last note
        {13 * 128 + 5, 10, {}, false},  // right of the last key
        {13 * 200, 10, {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.x) + ", " + std::to_string (c.y));
        const auto press = keyAt (pianoMeasures(), c.x, c.y);
        ASSERT_EQ (press.has_value(), c.note.has_value());

        if (press)
        {
            EXPECT_EQ (press->note, *c.note);
            EXPECT_EQ (press->black, c.black);
        }
    }
}

TEST (MidiKeyboardLayout, EveryKeyDrawnPlaysItsOwnNote)
{
    for (const int spacing : {1, 2})
    {
        auto measures = pianoMeasures();
        measures.spacing = spacing;
        measures.keyWidth = 12.5f;
        const auto keys = walk (measures);
        const auto right = (int)(36.0f * slotStep (measures));

        for (const int y : {0, 30, 60, 61, 80, 99})
        {
            for (const auto& run : runsOfRow (keys, y, 0, right))
            {
                if (run.note < 0)
                    continue;

                // The mouse lands on whole pixels, the outlines on fractional ones, and below a
                // black key the split may lie a pixel to either side of the drawn edge.
                for (int x = run.first + 1; x < run.last; ++x)
                {
                    const auto press = keyAt (measures, x, y);
                    ASSERT_TRUE (press.has_value()) << x << ", " << y;
                    ASSERT_EQ (press->note, run.note) << x << ", " << y;
                    ASSERT_EQ (press->black, isBlackKey (run.note));
                }
            }
        }
    }
}

TEST (MidiKeyboardLayout, KeysOutsideTheRangeOrTheMidiNotesPlayNothing)
{
    struct Case
    {
        int lowKey, highKey, x;
        std::optional<int64_t> note;
    };

    const Case cases[] = {
        {60, 72, 0, 60},
        {60, 72, 13 * 11 + 2, 71},
        {60, 72, 13 * 12 + 2, {}},   // the high key itself
        {120, 140, 13 * 7 + 2, 127}, // the keyboard goes on, the MIDI notes end
        {120, 140, 13 * 8 + 2, {}},
        {-5, 10, 13 * 4 + 2, {}}, // note -1
        {-5, 10, 13 * 5 + 2, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.lowKey) + ".." + std::to_string (c.highKey) + " at " +
                      std::to_string (c.x));
        auto measures = pianoMeasures();
        measures.lowKey = c.lowKey;
        measures.highKey = c.highKey;
        const auto press = keyAt (measures, c.x, 10);
        ASSERT_EQ (press.has_value(), c.note.has_value());

        if (press)
        {
            EXPECT_EQ (press->note, *c.note);
        }
    }

    // Below the range's first key, a black one, lies the white key left of it, out of range.
    auto measures = pianoMeasures();
    measures.lowKey = 61;
    EXPECT_FALSE (keyAt (measures, 2, 80).has_value());
    EXPECT_EQ (keyAt (measures, 12, 80)->note, 62);

    // A slot step of nothing has no slots to hit; slots of next to nothing lie far beyond the
    // MIDI notes, a slot wider than any screen holds the whole keyboard's width.
    measures.keyWidth = -1.0f;
    EXPECT_FALSE (keyAt (measures, 2, 10).has_value());
    measures.spacing = 0;
    measures.keyWidth = 1.0e-30f;
    EXPECT_FALSE (keyAt (measures, 200, 10).has_value());
    measures.keyWidth = 1.0e30f;
    EXPECT_EQ (keyAt (measures, 200, 10)->note, 61);
}

TEST (MidiKeyboardLayout, VelocityFallsFromTheTopOfTheKeyToItsBottom)
{
    struct Case
    {
        int y, height, velocity;
    };

    const Case cases[] = {
        {0, 100, 127},
        {50, 100, 64},
        {100, 100, 1},
        {60, 60, 1},
        {30, 60, 64},
        {-20, 100, 127}, // dragged above the keyboard
        {150, 100, 1},   // dragged below it
        {0, 1, 127},
        // A key of no height has no velocity: the press plays nothing.
        {0, 0, 0},
        {10, 0, 0},
        {10, -5, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.y) + " of " + std::to_string (c.height));
        EXPECT_EQ (velocityAt (c.y, c.height), c.velocity);
    }

    // The key's own height counts: at y 50, 64 on a white key of 100, 1 on a black key of 60.
    EXPECT_EQ (velocityOf (pianoMeasures(), {62, false}, 50), 64);
    EXPECT_EQ (velocityOf (pianoMeasures(), {61, true}, 50), 22);
}

TEST (MidiKeyboardLayout, TheNoteWordCarriesNoteAndVelocity)
{
    EXPECT_EQ (noteWord (60, 100), 60u * 256 + 100);
    EXPECT_EQ (noteWord (60, 0), 60u * 256);
    EXPECT_EQ (noteWord (127, 127), 127u * 256 + 127);
    EXPECT_EQ (noteWord (0, 1), 1u);
}

//==============================================================================
TEST (MidiKeyboardLayout, KeyColourIndicesMapToTheirColours)
{
    struct Case
    {
        int index;
        std::optional<uint32_t> white, black;
    };

    const Case cases[] = {
        {0, 0xffda918f, 0xffda918f},
        {4, 0xffdada81, 0xffdada81},
        {15, 0xffda93a9, 0xffda93a9},
        {17, 0xffc6c6c6, 0xff2d2d2d}, // inactive: light grey on white keys
        {16, {}, {}},
        {18, {}, {}},
        {20, {}, {}},
        {31, {}, {}},
        {-1, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto white = keyColourOfIndex (c.index, true);
        const auto black = keyColourOfIndex (c.index, false);
        ASSERT_EQ (white.has_value(), c.white.has_value());
        ASSERT_EQ (black.has_value(), c.black.has_value());

        if (white)
        {
            EXPECT_EQ (white->getARGB(), *c.white);
            EXPECT_EQ (black->getARGB(), *c.black);
        }
    }
}

TEST (MidiKeyboardLayout, ActiveKeysShowBrightColoursDarkerAndOthersLighter)
{
    struct Case
    {
        uint32_t colour;
        int red, green, blue;
    };

    const Case cases[] = {
        {0xffdada81, 198, 198, 117}, // bright yellow: darker
        {0xffc6c6c6, 214, 214, 214}, // grey: lighter
        {0xff98da98, 181, 228, 181}, // green, just below bright: lighter
        {0xff2d2d2d, 105, 105, 105},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (hex (juce::Colour (c.colour)));
        const auto marked = markedActive (juce::Colour (c.colour));
        EXPECT_TRUE (near (marked, c.red, c.green, c.blue, 1)) << hex (marked);
    }

    EXPECT_EQ (markedActive (juce::Colour (0x80dada81)).getAlpha(), 0x80);
}

TEST (MidiKeyboardLayout, KeyFillsShowTheInstrumentsColours)
{
    const juce::Colour blackKey (0xff555555);
    const juce::Colour whiteKey (0xfff5f5f5);

    // White keys show the key colour itself, index 17 as light grey.
    EXPECT_EQ (keyFill (whiteKey, false, 17u, false).getARGB(), 0xffc6c6c6u);
    EXPECT_EQ (keyFill (whiteKey, false, 4u, false).getARGB(), 0xffdada81u);
    // Only the low five bits count.
    EXPECT_EQ (keyFill (whiteKey, false, 0x100u | 4u, false).getARGB(), 0xffdada81u);

    // Black keys mix it 60 % towards their own colour: 2D2D2D and 555555, red and 555555.
    EXPECT_TRUE (near (keyFill (blackKey, true, 17u, false), 69, 69, 69, 2))
        << hex (keyFill (blackKey, true, 17u, false));
    EXPECT_TRUE (near (keyFill (blackKey, true, 0u, false), 138, 109, 108, 2))
        << hex (keyFill (blackKey, true, 0u, false));

    // Indices 16 and above 17, and no key colour at all, leave the keyboard's own colours.
    for (const std::optional<uint32_t> none :
         {std::optional<uint32_t> (16u), std::optional<uint32_t> (20u), std::optional<uint32_t>()})
    {
        EXPECT_EQ (keyFill (whiteKey, false, none, true), whiteKey);
        EXPECT_EQ (keyFill (blackKey, true, none, true), blackKey);
    }

    // Held or selected keys show the key colour marked active.
    EXPECT_TRUE (near (keyFill (whiteKey, false, 4u, true), 198, 198, 117, 1));
    EXPECT_TRUE (near (keyFill (whiteKey, false, 17u, true), 214, 214, 214, 1));
}

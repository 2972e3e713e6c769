// The toggle's decisions on their own: a radio group's selection rule, the picture or filmstrip
// frame that shows a state, and where the colour mode puts its tick box and label.

#include <controls/toggle_states.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace togglestatestest
{
using namespace ToggleStates;

//==============================================================================
/** Three toggles of one group as their models apply the rules: a click asks for the opposite of
    the toggle's state; a selection writes the shared radio value, which every toggle of the group
    then follows. What each click posts is recorded as the script would see it. */
struct RadioGroup
{
    std::array<bool, 3> on{};
    int radioValue = -1;
    std::vector<std::string> posted;

    void follow()
    {
        for (int i = 0; i < 3; ++i)
            if (const auto next = followRadioValue (i, radioValue, on[(size_t)i]))
            {
                on[(size_t)i] = *next;
                posted.push_back (std::to_string (i) + " value " + (*next ? "true" : "false"));
            }
    }

    void click (int index)
    {
        const auto change = planValueChange (true, index, radioValue, !on[(size_t)index]);

        if (change.refused)
            return;

        if (change.selectsInGroup)
        {
            radioValue = index;
            posted.push_back (std::to_string (index) + " radio_value " + std::to_string (index));
        }

        on[(size_t)index] = !on[(size_t)index];
        posted.push_back (std::to_string (index) + " value " + (on[(size_t)index] ? "true" : "false"));
        follow();
    }

    std::string states() const
    {
        std::string text;

        for (const auto state : on)
            text += state ? '1' : '0';

        return text;
    }
};

// Clicks on a group of three that starts with the radio value 1 (its toggles having followed
// it): the clicked toggle takes the selection and the others follow it off; a click on the
// selected toggle changes and posts nothing.
TEST (ToggleRadioGroup, ClicksMoveTheSelectionAndTheSelectedToggleStaysOn)
{
    struct Case
    {
        std::vector<int> clicks;
        std::string states;
        int radioValue;
        std::vector<std::string> posted;
    };

    const Case cases[] = {
        {{}, "010", 1, {}},
        {{1}, "010", 1, {}},
        {{1, 1, 1}, "010", 1, {}},
        {{0}, "100", 0, {"0 radio_value 0", "0 value true", "1 value false"}},
        {{2, 0},
         "100",
         0,
         {"2 radio_value 2", "2 value true", "1 value false", "0 radio_value 0", "0 value true",
          "2 value false"}},
        {{2, 2}, "001", 2, {"2 radio_value 2", "2 value true", "1 value false"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.clicks));
        RadioGroup group;
        group.radioValue = 1;
        group.follow();
        group.posted.clear();

        for (const auto index : c.clicks)
            group.click (index);

        EXPECT_EQ (group.states(), c.states);
        EXPECT_EQ (group.radioValue, c.radioValue);
        EXPECT_EQ (group.posted, c.posted);
    }
}

// Every combination of a change against the group: only switching on a toggle that is not the
// selection selects it, only switching off the selection is refused; outside radio mode nothing
// but the plain change happens, whatever the numbers.
TEST (ToggleRadioGroup, AChangeSelectsOrIsRefusedOnlyInRadioMode)
{
    struct Case
    {
        bool radioMode;
        int index, value;
        bool newValue;
        bool refused, selects;
    };

    const Case cases[] = {
        {true, 2, 1, true, false, true},    {true, 2, 1, false, false, false},
        {true, 1, 1, true, false, false},   {true, 1, 1, false, true, false},
        {true, -1, -1, false, true, false}, {false, 1, 1, false, false, false},
        {false, 2, 1, true, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " of " + std::to_string (c.value) +
                      (c.newValue ? " on" : " off") + (c.radioMode ? " radio" : ""));
        const auto change = planValueChange (c.radioMode, c.index, c.value, c.newValue);
        EXPECT_EQ (change.refused, c.refused);
        EXPECT_EQ (change.selectsInGroup, c.selects);
    }
}

//==============================================================================
LoadedPictures picturesOf (const std::string& names)
{
    LoadedPictures loaded;
    loaded.on = names.find ("on ") != std::string::npos;
    loaded.onPressed = names.find ("onPressed") != std::string::npos;
    loaded.onHovered = names.find ("onHovered") != std::string::npos;
    loaded.off = names.find ("off ") != std::string::npos;
    loaded.offPressed = names.find ("offPressed") != std::string::npos;
    loaded.offHovered = names.find ("offHovered") != std::string::npos;
    loaded.disabled = names.find ("disabled") != std::string::npos;
    return loaded;
}

// Which picture, frame or colour a state shows, by the pictures that loaded (names end with a
// blank), a filmstrip, and the state: enabled, on, highlighted, down.
TEST (ToggleLook, TheStateChoosesAPictureAFilmstripOrTheColours)
{
    using M = Look::Mode;
    using P = Picture;

    struct Case
    {
        const char* pictures;
        bool filmstrip, enabled, on, highlighted, down;
        Look look;
    };

    const Case cases[] = {
        // No pictures: the filmstrip, else the colours, in every state.
        {"", false, true, true, true, true, {M::colour}},
        {"", true, true, false, false, false, {M::filmstrip}},
        {"", true, false, true, false, false, {M::filmstrip}},
        // The disabled picture whatever the state, and only while disabled.
        {"disabled on off ", true, false, true, true, true, {M::picture, P::disabled}},
        {"disabled on off ", true, true, true, false, false, {M::picture, P::on}},
        {"on off ", false, false, false, false, false, {M::picture, P::off}},
        // Pressed before hovered before plain, each pair only when one of it loaded.
        {"on off onPressed offPressed onHovered offHovered ",
         false,
         true,
         true,
         true,
         true,
         {M::picture, P::onPressed}},
        {"on off onPressed offPressed onHovered offHovered ",
         false,
         true,
         false,
         true,
         false,
         {M::picture, P::offHovered}},
        {"on off onHovered ", false, true, false, false, true, {M::picture, P::off}},
        {"on off ", false, true, true, true, false, {M::picture, P::on}},
        // A pair with only one picture loaded: the state's missing one shows the background alone.
        {"offPressed ", true, true, true, true, true, {M::nothing}},
        {"offPressed ", true, true, false, false, true, {M::picture, P::offPressed}},
        {"offPressed ", true, true, true, true, false, {M::filmstrip}},
        {"on ", false, true, false, false, false, {M::nothing}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.pictures) + (c.enabled ? "enabled" : "disabled") +
                      (c.on ? " on" : " off") + (c.highlighted ? " highlighted" : "") +
                      (c.down ? " down" : ""));
        const auto look =
            chooseLook (picturesOf (c.pictures), c.filmstrip, c.enabled, c.on, c.highlighted, c.down);
        EXPECT_EQ ((int)look.mode, (int)c.look.mode);
        EXPECT_TRUE (look == c.look) << "picture " << (int)look.picture;
    }
}

// The frame that shows a state: the on frame first, inverted swapping them, vertical strips cut
// across and horizontal ones along; a double-resolution strip's frames on an even length, and a
// strip too small for two frames gives none.
TEST (ToggleFilmstrip, FramesAreCutFromTheStrip)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width, height;
        bool doubleResolution, vertical, on, inverted;
        R frame;
    };

    const Case cases[] = {
        {100, 200, false, true, true, false, R (0, 0, 100, 100)},
        {100, 200, false, true, false, false, R (0, 100, 100, 100)},
        {100, 200, false, true, true, true, R (0, 100, 100, 100)},
        {100, 200, false, true, false, true, R (0, 0, 100, 100)},
        {32, 64, false, true, false, false, R (0, 32, 32, 32)},
        {64, 128, true, true, false, false, R (0, 64, 64, 64)},
        {64, 130, true, true, false, false, R (0, 64, 64, 64)},
        {64, 131, false, true, false, false, R (0, 65, 64, 65)},
        {200, 50, false, false, true, false, R (0, 0, 100, 50)},
        {200, 50, false, false, false, false, R (100, 0, 100, 50)},
        {202, 50, true, false, false, true, R (0, 0, 100, 50)},
        {202, 50, true, false, false, false, R (100, 0, 100, 50)},
        {32, 1, false, true, true, false, R()},
        {32, 3, true, true, true, false, R()},
        {0, 64, false, true, true, false, R()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) +
                      (c.doubleResolution ? " @2x" : "") + (c.vertical ? " vertical" : " horizontal") +
                      (c.on ? " on" : " off") + (c.inverted ? " inverted" : ""));
        EXPECT_EQ (filmstripFrame (c.width, c.height, c.doubleResolution, c.vertical, c.on, c.inverted),
                   c.frame);
    }
}

// A state picture at its own size, halved at double resolution, centred on whole pixels of the
// toggle, never stretched; a picture without area has no placement (rather than a scale that
// divides by zero).
TEST (ToggleFilmstrip, StatePicturesAreCentredAtTheirOwnSize)
{
    struct Case
    {
        int width, height;
        bool doubleResolution;
        int componentWidth, componentHeight;
        juce::Rectangle<float> shown; // where the picture's bounds land; empty for none
    };

    const Case cases[] = {
        {64, 64, true, 50, 50, {9.0f, 9.0f, 32.0f, 32.0f}},
        {64, 64, false, 50, 50, {-7.0f, -7.0f, 64.0f, 64.0f}},
        {20, 10, false, 51, 31, {15.0f, 10.0f, 20.0f, 10.0f}},
        {21, 11, true, 40, 40, {15.0f, 18.0f, 10.0f, 5.0f}},
        {0, 10, false, 40, 40, {}},
        {1, 10, true, 40, 40, {}},
        {10, -4, false, 40, 40, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) +
                      (c.doubleResolution ? " @2x" : "") + " in " + std::to_string (c.componentWidth) +
                      " x " + std::to_string (c.componentHeight));
        const auto placement =
            picturePlacement (c.width, c.height, c.doubleResolution, c.componentWidth, c.componentHeight);

        if (c.shown.isEmpty())
        {
            EXPECT_FALSE (placement.has_value());
            continue;
        }

        ASSERT_TRUE (placement.has_value());
        const auto shown =
            juce::Rectangle<float> (0.0f, 0.0f, (float)c.width, (float)c.height).transformedBy (*placement);
        EXPECT_NEAR (shown.getX(), c.shown.getX(), 1.0e-4f);
        EXPECT_NEAR (shown.getY(), c.shown.getY(), 1.0e-4f);
        EXPECT_NEAR (shown.getWidth(), c.shown.getWidth(), 1.0e-4f);
        EXPECT_NEAR (shown.getHeight(), c.shown.getHeight(), 1.0e-4f);
    }
}

//==============================================================================
// The tick box's side and the label's area: 16.5 and x 26 from a height of 20 on, smaller below;
// without the tick box the label lies between the margins; no area is of negative width.
TEST (ToggleColourMode, TheTickBoxAndTheLabelShareTheWidth)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width, height;
        bool drawTick;
        int left, right;
        float tick;
        R label;
    };

    const Case cases[] = {
        {100, 20, true, 5, 7, 16.5f, R (26, 0, 72, 20)}, {100, 40, true, 0, 0, 16.5f, R (26, 0, 72, 40)},
        {100, 10, true, 0, 0, 8.25f, R (18, 0, 80, 10)}, {20, 20, true, 0, 0, 16.5f, R (26, 0, 0, 20)},
        {27, 20, true, 0, 0, 16.5f, R (26, 0, 0, 20)},   {100, 20, false, 5, 7, 16.5f, R (5, 0, 88, 20)},
        {10, 20, false, 8, 7, 16.5f, R (8, 0, 0, 20)},   {10, 20, false, 12, 0, 16.5f, R (12, 0, 0, 20)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) +
                      (c.drawTick ? " tick" : "") + " margins " + std::to_string (c.left) + ", " +
                      std::to_string (c.right));
        EXPECT_FLOAT_EQ (tickSize (c.height), c.tick);
        EXPECT_EQ (labelArea (c.width, c.height, c.drawTick, c.left, c.right), c.label);
    }
}
} // namespace togglestatestest

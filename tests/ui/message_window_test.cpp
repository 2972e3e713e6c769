/*
 * Drives SvSubscribeMessageWindow through its size, button layout, keyboard answers, picture and
 * colours. Tests that need an answer or a modal window open it with the fixture's show(), after
 * which the window owns itself; layout and painting are checked on windows built on the stack and
 * not shown. Answers reach a MessageAnswers record through the message loop, so a test pumps
 * messages before it expects one. The fixture deletes the picture file before a test and cancels
 * open modal windows after it, so state does not leak between tests.
 */
#include <common/sv_test_support.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_message_window.h>
#include <ui/sv_notify_windows.h>
#include <zel/zel_data_folders.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace
{
/** The answers one window reported, shared with its callback so that a late answer finds it alive. */
struct MessageAnswers
{
    SvNotify::ResultCallback callback()
    {
        return [shared = record] (SvNotify::ButtonResult result) { shared->push_back (result); };
    }

    std::shared_ptr<std::vector<int>> record = std::make_shared<std::vector<int>>();
    std::vector<int>& answers = *record;
};

// Allows a difference of 2 per channel, alpha included, to absorb rounding while drawing: a red of
// 0x10 matches 0x12 but not 0x13.
bool nearlyEqual (juce::Colour a, juce::Colour b)
{
    const auto near = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int)x - (int)y) <= 2; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) &&
           near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue());
}

// One matching pixel is enough, which suits text, whose blended edges often miss the full colour.
// Right and bottom are exclusive, and an empty area gives false.
bool messageAreaContains (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (nearlyEqual (image.getPixelAt (x, y), colour))
                return true;

    return false;
}

juce::File pictureFile()
{
    return zel::getAssetFile ("product_images", "reel_cover@2x.png");
}

/** Puts a plain red picture where the window looks for its picture, and removes it afterwards. */
class ScopedRedPicture
{
public:
    ScopedRedPicture()
    {
        juce::Image image (juce::Image::ARGB, 20, 12, false);
        image.clear (image.getBounds(), juce::Colours::red);

        pictureFile().getParentDirectory().createDirectory();
        juce::FileOutputStream out (pictureFile());
        // A FileOutputStream opens an existing file at its end, so the stream is rewound and cut
        // to zero length; otherwise the PNG would follow the old bytes.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    ~ScopedRedPicture() { pictureFile().deleteFile(); }
};

class MessageWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { pictureFile().deleteFile(); }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        // The count covers active modal windows and can reach zero before the manager has deleted
        // them, so a little more pumping is needed for the deletion.
        svtest::pumpMessagesFor (20);
    }

    // The returned pointer is borrowed: it dangles once the window has been answered or dismissed
    // and the message loop has deleted it. A test that waits that long holds a SafePointer as
    // well.
    SvSubscribeMessageWindow* show (const juce::String& title, const juce::String& message, int numButtons,
                                    MessageAnswers& answers)
    {
        auto* window = new SvSubscribeMessageWindow (title, message, "Top up", "Not now", numButtons, 743);
        window->show (answers.callback()); // from here on the window belongs to itself
        return window;
    }
};
} // namespace

//==============================================================================
TEST_F (MessageWindowTest, TheWindowIsAlways743By448WhateverItsTexts)
{
    // The texts cover the ordinary case, nothing at all, a heading of 240 characters with a
    // message of 2200, and 500 characters with no space to wrap at.
    const juce::String cases[][2] = {
        {"Top up Storage?", "Your cloud storage is full."},
        {"", ""},
        {juce::String::repeatedString ("A very long heading ", 12),
         juce::String::repeatedString ("Many words ", 200)},
        {"Unbroken", juce::String::repeatedString ("x", 500)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c[0].substring (0, 30) + " / " + c[1].substring (0, 30));
        MessageAnswers answers;
        auto* window = show (c[0], c[1], 2, answers);

        EXPECT_EQ (window->getDesiredHeight(), 448);
        EXPECT_EQ (window->getWidth(), 743);
        EXPECT_EQ (window->getHeight(), 448);
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isCurrentlyModal (false));
        EXPECT_EQ (window->getName(), c[0]);

        TearDown();
    }
}

TEST_F (MessageWindowTest, ButtonsStackOnTheLeftAboveTheBottomMargin)
{
    using R = juce::Rectangle<int>;

    // The last button keeps its place whatever the count: 379 + 37 = 416, which leaves 32 pixels
    // below it in the 448 high window. A second button pushes the first up by 59, its height of 37
    // plus a gap of 22.
    const struct
    {
        int numButtons;
        std::vector<R> expected;
    } cases[] = {
        {1, {R (45, 379, 248, 37)}},
        {2, {R (45, 320, 248, 37), R (45, 379, 248, 37)}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numButtons);
        SvSubscribeMessageWindow window ("Top up Storage?", "Full.", "Top up", "Not now", c.numButtons, 743);
        window.setSize (743, window.getDesiredHeight());

        ASSERT_EQ (window.getNumButtons(), (int)c.expected.size());

        for (int i = 0; i < window.getNumButtons(); ++i)
        {
            auto* button = window.getButton (i);
            EXPECT_EQ (button->getBounds(), c.expected[(size_t)i]) << "button " << i + 1;
            EXPECT_EQ (button->getProperties()["button_type"].toString(), "svDialog");
            EXPECT_EQ (button->getCommandID(), i);
            EXPECT_FALSE (button->getMouseClickGrabsKeyboardFocus());
        }

        EXPECT_FALSE (window.isVisible());
    }
}

TEST_F (MessageWindowTest, ReturnAndEscapeAnswer)
{
    // Return picks the first button and Escape the last, so with one button both answer 0. An
    // unused key leaves the window open, marked here by an empty expected value.
    const struct
    {
        const char* name;
        int numButtons;
        juce::KeyPress key;
        std::optional<int> expected;
    } cases[] = {
        {"two buttons: Return", 2, juce::KeyPress (juce::KeyPress::returnKey), 0},
        {"two buttons: Escape", 2, juce::KeyPress (juce::KeyPress::escapeKey), 1},
        {"two buttons: a letter", 2, juce::KeyPress ('t'), std::nullopt},
        {"one button: Return", 1, juce::KeyPress (juce::KeyPress::returnKey), 0},
        {"one button: Escape", 1, juce::KeyPress (juce::KeyPress::escapeKey), 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MessageAnswers answers;
        auto* window = show ("Top up Storage?", "Full.", c.numButtons, answers);
        juce::Component::SafePointer<juce::Component> alive (window);

        const bool used = window->keyPressed (c.key, window);
        EXPECT_EQ (used, c.expected.has_value());

        if (!used)
        {
            // Pumping gives a wrongly sent answer time to arrive before the record is checked. The
            // window is then closed with 0, which is reported as -1 and not as the first button.
            svtest::pumpMessagesFor (50);
            EXPECT_TRUE (answers.answers.empty());
            window->exitModalState (0);
        }

        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([&] { return !answers.answers.empty() && alive == nullptr; }));
        EXPECT_EQ (answers.answers, std::vector<int>{c.expected.value_or (-1)});
    }
}

TEST_F (MessageWindowTest, OpensWithoutItsPictureAndShowsItWhenPresent)
{
    {
        MessageAnswers answers;
        auto* window = show ("Top up Storage?", "Full.", 2, answers);
        EXPECT_FALSE (window->hasPicture());
        EXPECT_TRUE (window->isCurrentlyModal (false));

        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        EXPECT_FALSE (messageAreaContains (image, {743 - 400, 160, 400, 240}, juce::Colours::red));
        TearDown();
    }

    ScopedRedPicture picture;
    SvSubscribeMessageWindow window ("Top up Storage?", "Full.", "Top up", "Not now", 2, 743);
    ASSERT_TRUE (window.hasPicture());
    window.setSize (743, window.getDesiredHeight());

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    // Stretched over x 343..743, y 160..400.
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (345, 162), juce::Colours::red));
    // The red probes lie 2 or 3 pixels inside the corners, away from edges that scaling may blend;
    // the two below lie 3 pixels left of the picture and 10 above it.
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (740, 397), juce::Colours::red));
    EXPECT_FALSE (nearlyEqual (image.getPixelAt (340, 280), juce::Colours::red));
    EXPECT_FALSE (nearlyEqual (image.getPixelAt (600, 150), juce::Colours::red));
}

TEST_F (MessageWindowTest, PaintsInTheSchemeColoursOfTheMoment)
{
    const auto saved = std::make_tuple (SvColours::dialogBg, SvColours::dialogBorder,
                                        SvColours::dialogTextHeading, SvColours::dialogTextSubHeading1);

    SvSubscribeMessageWindow window ("Top up Storage?", "Your cloud storage is full.", "Top up", "Not now", 2,
                                     743);
    window.setSize (743, window.getDesiredHeight());

    // The colours change after the window was built, so the snapshot can show them just when
    // painting reads them afresh instead of using copies from construction.
    SvColours::dialogBg = juce::Colour (0xff102030);
    SvColours::dialogBorder = juce::Colour (0xffc0a080);
    SvColours::dialogTextHeading = juce::Colour (0xffff0000);
    SvColours::dialogTextSubHeading1 = juce::Colour (0xff00ff00);

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    // Restored before the checks, since these colours are shared state and later tests would
    // otherwise paint with them.
    std::tie (SvColours::dialogBg, SvColours::dialogBorder, SvColours::dialogTextHeading,
              SvColours::dialogTextSubHeading1) = saved;

    EXPECT_TRUE (nearlyEqual (image.getPixelAt (10, 10), juce::Colour (0xff102030)));
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (0, 0), juce::Colour (0xffc0a080)));
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (742, 200), juce::Colour (0xffc0a080)));
    EXPECT_TRUE (nearlyEqual (image.getPixelAt (300, 447), juce::Colour (0xffc0a080)));

    // The heading from (40, 31), the message 15 pixels below it.
    EXPECT_TRUE (messageAreaContains (image, {40, 31, 300, 46}, juce::Colour (0xffff0000)));
    // Red without green here shows that heading and message have not swapped colours; the message
    // area below starts at y = 31 + 46 + 15 = 92.
    EXPECT_FALSE (messageAreaContains (image, {40, 31, 300, 46}, juce::Colour (0xff00ff00)));
    EXPECT_TRUE (messageAreaContains (image, {40, 31 + 46 + 15, 300, 24}, juce::Colour (0xff00ff00)));
}

// The push buttons' look: border, focus outline, body colour by state, state pictures and the
// size below which nothing is drawn, checked on painted pixels.

#include <controls/js_trigger_laf.h>

#include <ui/ui_assets.h>

#include <common/sv_message_pump.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
const auto red = juce::Colour (0xffff0000);

::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected)
{
    // One step per channel: the rasteriser rounds premultiplied values.
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 1; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed()) &&
        near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toString() << " instead of " << expected.toString();
}

/** A picture of one flat colour, as the asset cache would hold it. */
std::unique_ptr<EnhancedDrawable> flatPicture (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 2, 2, true);
    image.clear (image.getBounds(), colour);
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);

    auto picture = std::make_unique<EnhancedDrawable>();
    picture->drawable = std::move (drawable);
    return picture;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

bool allClear (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

class TriggerLookTest : public ::testing::Test
{
protected:
    TriggerLookTest()
    {
        // An empty background colour gives the trigger a transparent body.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setLookAndFeel (&look);
        button.setSize (40, 20);
        parent.setSize (100, 60);
        parent.addAndMakeVisible (button);
    }

    ~TriggerLookTest() override
    {
        parent.removeFromDesktop();
        button.setLookAndFeel (nullptr);
    }

    juce::Image paint (juce::Button::ButtonState state = juce::Button::buttonNormal)
    {
        button.setState (state);
        return button.createComponentSnapshot (button.getLocalBounds());
    }

    juce::Colour bodyPixel (juce::Button::ButtonState state = juce::Button::buttonNormal)
    {
        return paint (state).getPixelAt (20, 10);
    }

    /** Shows the parent window and gives the keyboard focus to `target`. */
    bool focus (juce::Component& target)
    {
        parent.addToDesktop (0);
        parent.setVisible (true);
        target.setWantsKeyboardFocus (true);
        target.grabKeyboardFocus();
        return svtest::pumpMessagesUntil ([&] { return target.hasKeyboardFocus (false); });
    }

    JSTriggerLaF look;
    juce::Component parent;
    juce::TextButton button;
};
} // namespace

//==============================================================================
TEST_F (TriggerLookTest, TheBodyFollowsTheButtonStateUnlessItIsDumb)
{
    // A light body gets a dark veil, a dark one a light veil; pressing veils more than hovering.
    struct Case
    {
        const char* name;
        juce::Colour colour;
        juce::Button::ButtonState state;
        bool enabled;
        juce::Colour expected;
    };

    const Case cases[] = {
        {"light, normal", juce::Colour (0xffc0c0c0), juce::Button::buttonNormal, true, juce::Colour (0xffc0c0c0)},
        {"light, hovered", juce::Colour (0xffc0c0c0), juce::Button::buttonOver, true, juce::Colour (0xffacacac)},
        {"light, pressed", juce::Colour (0xffc0c0c0), juce::Button::buttonDown, true, juce::Colour (0xff999999)},
        {"dark, hovered", juce::Colour (0xff303030), juce::Button::buttonOver, true, juce::Colour (0xff454545)},
        {"dark, pressed", juce::Colour (0xff303030), juce::Button::buttonDown, true, juce::Colour (0xff5a5a5a)},
        {"disabled", juce::Colour (0xffc0c0c0), juce::Button::buttonNormal, false, juce::Colour (0x80c0c0c0)},
        {"half-transparent, pressed", juce::Colour (0x80c0c0c0), juce::Button::buttonDown, true,
         juce::Colour (0x80c0c0c0).overlaidWith (juce::Colour (0x33000000))},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setColour (juce::TextButton::buttonColourId, c.colour);
        button.setEnabled (c.enabled);

        look.dumb = false;
        EXPECT_TRUE (closeTo (bodyPixel (c.state), c.expected));

        look.dumb = true;
        EXPECT_TRUE (closeTo (bodyPixel (c.state), c.colour)) << "a dumb button shows its colour as given";
    }
}

TEST_F (TriggerLookTest, ATransparentBodyLooksTheSameInEveryState)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00ffffff));
    look.borderColour = red;
    look.borderWidth = 3.0f;

    const auto normal = paint (juce::Button::buttonNormal);
    EXPECT_TRUE (sameImages (paint (juce::Button::buttonOver), normal));
    EXPECT_TRUE (sameImages (paint (juce::Button::buttonDown), normal));
    EXPECT_EQ (normal.getPixelAt (1, 10), red);
    EXPECT_EQ (normal.getPixelAt (20, 10), red) << "the transparent body lets the border fill show";
}

TEST_F (TriggerLookTest, TheFreshLookDrawsNothing)
{
    // Transparent border and body, no picture: only the text (none here) would show.
    EXPECT_TRUE (allClear (paint (juce::Button::buttonNormal)));
    EXPECT_TRUE (allClear (paint (juce::Button::buttonDown)));
}

TEST_F (TriggerLookTest, TheBorderFramesTheBodyAndSquaresConnectedCorners)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
    look.borderColour = red;
    look.borderWidth = 4.0f;

    auto image = paint();
    EXPECT_EQ (image.getPixelAt (2, 10), red);
    EXPECT_EQ (image.getPixelAt (37, 10), red);
    EXPECT_EQ (image.getPixelAt (20, 2), red);
    EXPECT_EQ (image.getPixelAt (5, 10), juce::Colour (0xff0000ff));
    EXPECT_NEAR (image.getPixelAt (0, 10).getAlpha(), 128, 4) << "the outer edge lies on the pixel's middle";

    look.cornerRadius = 8.0f;
    EXPECT_EQ (paint().getPixelAt (1, 1).getAlpha(), 0) << "a rounded corner leaves the corner pixel";

    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    image = paint();
    EXPECT_EQ (image.getPixelAt (1, 1), red) << "top left is square when joined on the left";
    EXPECT_EQ (image.getPixelAt (1, 18), red) << "bottom left as well";
    EXPECT_EQ (image.getPixelAt (38, 1).getAlpha(), 0) << "the right side stays rounded";

    button.setConnectedEdges (juce::Button::ConnectedOnTop);
    image = paint();
    EXPECT_EQ (image.getPixelAt (1, 1), red);
    EXPECT_EQ (image.getPixelAt (38, 1), red);
    EXPECT_EQ (image.getPixelAt (1, 18).getAlpha(), 0);
}

TEST_F (TriggerLookTest, AFocusedButtonShowsItsOutlineAndAStrongerBody)
{
    const auto blue = juce::Colour (0xff4080c0);
    const auto focusedBlue = juce::Colour (0xff1a6dc0); // saturation 0.67 raised by 1.3
    const auto magenta = juce::Colour (0xffff00ff);
    button.setColour (juce::TextButton::buttonColourId, blue);
    look.borderColour = red;
    look.borderWidth = 6.0f;
    look.focusColour = magenta;
    look.focusLineWidth = 2.0f;

    EXPECT_EQ (paint().getPixelAt (1, 10), red) << "no outline without the focus";
    ASSERT_TRUE (focus (button));

    auto image = paint();
    EXPECT_TRUE (closeTo (image.getPixelAt (20, 10), focusedBlue));
    EXPECT_EQ (image.getPixelAt (1, 10), magenta);
    EXPECT_EQ (image.getPixelAt (20, 1), magenta);
    EXPECT_EQ (image.getPixelAt (3, 10), red) << "a 2-pixel line ends inside the border";

    look.focusLineWidth = 4.0f;
    image = paint();
    EXPECT_EQ (image.getPixelAt (3, 10), magenta);
    EXPECT_EQ (image.getPixelAt (5, 10), red);

    look.borderWidth = 2.0f;
    EXPECT_TRUE (closeTo (paint().getPixelAt (3, 10), focusedBlue)) << "the body is painted over the outline";

    look.dumb = true;
    EXPECT_EQ (paint().getPixelAt (20, 10), blue);
}

TEST_F (TriggerLookTest, AFocusedChildStrengthensTheBodyButDrawsNoOutline)
{
    const auto blue = juce::Colour (0xff4080c0);
    button.setColour (juce::TextButton::buttonColourId, blue);
    look.borderColour = red;
    look.borderWidth = 6.0f;
    look.focusColour = juce::Colour (0xffff00ff);
    look.focusLineWidth = 2.0f;

    juce::Component child;
    child.setBounds (30, 0, 4, 4);
    button.addAndMakeVisible (child);
    ASSERT_TRUE (focus (child));

    // The child paints nothing, so the snapshot shows the button's own drawing.
    const auto image = paint();
    EXPECT_TRUE (closeTo (image.getPixelAt (20, 10), juce::Colour (0xff1a6dc0)));
    EXPECT_EQ (image.getPixelAt (1, 10), red);
}

TEST_F (TriggerLookTest, ThePictureFollowsTheStateAndFallsBack)
{
    const auto normal = flatPicture (juce::Colour (0xff00ff00));
    const auto hover = flatPicture (juce::Colour (0xff0000ff));
    const auto down = flatPicture (juce::Colour (0xffffff00));
    look.borderColour = red;
    look.borderWidth = 4.0f;

    struct Case
    {
        const char* name;
        bool withHover;
        bool withDown;
        juce::Button::ButtonState state;
        juce::Colour expected;
    };

    const Case cases[] = {
        {"normal", true, true, juce::Button::buttonNormal, juce::Colour (0xff00ff00)},
        {"hovered", true, true, juce::Button::buttonOver, juce::Colour (0xff0000ff)},
        {"pressed", true, true, juce::Button::buttonDown, juce::Colour (0xffffff00)},
        {"pressed without a down picture", true, false, juce::Button::buttonDown, juce::Colour (0xff0000ff)},
        {"pressed with the normal one only", false, false, juce::Button::buttonDown, juce::Colour (0xff00ff00)},
        {"hovered with the normal one only", false, true, juce::Button::buttonOver, juce::Colour (0xff00ff00)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        look.normalImage = normal.get();
        look.hoverImage = c.withHover ? hover.get() : nullptr;
        look.downImage = c.withDown ? down.get() : nullptr;

        const auto image = paint (c.state);
        EXPECT_EQ (image.getPixelAt (20, 10), c.expected);
        EXPECT_EQ (image.getPixelAt (1, 1), c.expected) << "the picture covers the border too";
        EXPECT_EQ (image.getPixelAt (38, 18), c.expected);
    }

    look.normalImage = look.hoverImage = look.downImage = nullptr;
    EXPECT_EQ (paint().getPixelAt (20, 10), red) << "without pictures the border fill shows through the clear body";
}

TEST_F (TriggerLookTest, AButtonUnderTwoPixelsGetsNothing)
{
    const auto picture = flatPicture (juce::Colour (0xff00ff00));
    look.normalImage = picture.get();
    look.borderColour = red;
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));

    for (const auto& size : {juce::Point<int> (1, 20), juce::Point<int> (40, 1), juce::Point<int> (1, 1)})
    {
        SCOPED_TRACE (size.toString().toStdString());
        button.setSize (size.x, size.y);
        EXPECT_TRUE (allClear (paint()));
    }

    button.setSize (2, 2);
    EXPECT_FALSE (allClear (paint()));
}

TEST_F (TriggerLookTest, AnEmptyPictureIsSkipped)
{
    // A drawable with no extent cannot be stretched over the button; the body still shows.
    auto empty = std::make_unique<EnhancedDrawable>();
    empty->drawable = std::make_unique<juce::DrawableComposite>();
    look.normalImage = empty.get();
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
    EXPECT_EQ (paint().getPixelAt (20, 10), juce::Colour (0xff0000ff));
}

TEST_F (TriggerLookTest, TheTextKeepsItsFontWhateverTheHeight)
{
    look.font = juce::Font (13.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 100).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 5).getHeight(), 13.0f);
}

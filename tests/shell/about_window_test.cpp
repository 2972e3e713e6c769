/*
 * Builds the about window and checks its layout, its texts, its close paths and its drawn pixels.
 * Each test makes its own SvAboutWindow and reaches the content through getInner(). The layout and
 * text tests ask the components for bounds and strings, while the screenshot test renders the
 * inner component to an image, saves it as a PNG and counts pixels that differ from the
 * background. That last test also needs the logo file, which ScopedAboutLogo provides.
 */
#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <shell/sv_about_window.h>
#include <sv_build_info.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
/** Puts the logo into the program's asset folder for as long as it lives: other tests of the
    same program check what happens without one.
*/
class ScopedAboutLogo
{
public:
    ScopedAboutLogo()
    {
        if (existedBefore)
            return;

        asset.getParentDirectory().createDirectory();
        svtest::getRepositoryAssetsFolder().getChildFile ("main_toolbar/logo@dark.svg").copyFileTo (asset);
    }

    ~ScopedAboutLogo()
    {
        if (!existedBefore)
            asset.deleteFile();
    }

private:
    // Must stay declared above existedBefore: members are initialised in declaration order, and
    // existedBefore is worked out from this path. Both are set before the constructor body copies
    // anything, so the flag records the earlier state.
    const juce::File asset = zel::getAssetFile ("main_toolbar", "logo@dark.svg");
    const bool existedBefore = asset.existsAsFile();
};

juce::String plainTextOf (const juce::AttributedString& text)
{
    return text.getText();
}
} // namespace

TEST (AboutWindow, LaysOutItsContentFromTheInsetWorkingArea)
{
    SvAboutWindow window;
    auto& inner = window.getInner();

    EXPECT_EQ (window.getName(), "About Sonivault");
    EXPECT_EQ (inner.getBounds().getWidth(), 600);
    EXPECT_EQ (inner.getBounds().getHeight(), 340);
    EXPECT_EQ (window.getContentComponent(), &inner);

    // At 600 by 340 an inset of 40 leaves 520 by 260. The logo takes 70 from the top and a gap of
    // 10 follows, the button takes 30 at the bottom right, the version gets 20 and the notices
    // keep the remaining 130. At 300 by 200 only 40 remain below the gap: the button still gets
    // its 30, the version the other 10 and the notices nothing. So space goes to the logo first,
    // then the button, then the version.
    const struct
    {
        int width, height;
        juce::Rectangle<int> logo, version, notices, button;
    } sizes[] = {
        {600, 340, {40, 40, 520, 70}, {40, 120, 520, 20}, {40, 140, 520, 130}, {460, 270, 100, 30}},
        {300, 200, {40, 40, 220, 70}, {40, 120, 220, 10}, {40, 130, 220, 0}, {160, 130, 100, 30}},
        {150, 150, {40, 40, 70, 70}, {40, 110, 70, 0}, {40, 110, 70, 0}, {40, 110, 70, 0}},
        {60, 60, {40, 40, 0, 0}, {40, 40, 0, 0}, {40, 40, 0, 0}, {40, 40, 0, 0}},
    };

    for (auto& s : sizes)
    {
        SCOPED_TRACE (testing::Message() << s.width << " by " << s.height);
        inner.setSize (s.width, s.height);
        EXPECT_EQ (inner.getLogoArea(), s.logo);
        EXPECT_EQ (inner.getVersionArea(), s.version);
        EXPECT_EQ (inner.getNotices().getBounds(), s.notices);
        EXPECT_EQ (inner.getCloseButton().getBounds(), s.button);
    }
}

TEST (AboutWindow, ShowsThisBuildsVersionAndTheNoticesOfWhatItShips)
{
    svtest::ColourTableGuard colours;
    SvAboutWindow window;
    auto& inner = window.getInner();

    const auto version = inner.getVersionText();
    EXPECT_EQ (plainTextOf (version),
               juce::String ("Version ") + SONIVAULT_VERSION_STRING + " Build " + SONIVAULT_BUILD_TAG);
    ASSERT_EQ (version.getNumAttributes(), 2);
    EXPECT_EQ (version.getAttribute (0).colour, SvColours::mainToolbarFg);
    EXPECT_EQ (version.getAttribute (1).colour, SvColours::mainToolbarFg.withMultipliedAlpha (0.5f));
    EXPECT_FLOAT_EQ (version.getAttribute (0).font.getHeight(), 16.0f);
    // Ties the two build constants together: for a version string of 1.2 the tag has to begin with
    // tags/1.2, and more may follow.
    EXPECT_TRUE (juce::String (SONIVAULT_BUILD_TAG).startsWith (juce::String ("tags/") + SONIVAULT_VERSION_STRING));

    const auto lines = CopyrightMessageComponent::getNoticeLines();
    ASSERT_EQ (lines.size(), 8);
    EXPECT_EQ (lines[4], "VST PlugIn Technology by Steinberg Media Technologies");
    EXPECT_EQ (lines[5], "VST is a trademark and software of Steinberg Media Technologies GmbH");
    EXPECT_TRUE (lines[6].contains ("Rubber Band"));
    EXPECT_TRUE (lines[7].contains ("aubio") && lines[7].contains ("qm-dsp"));

    for (auto& line : lines)
    {
        SCOPED_TRACE (line);
        EXPECT_FALSE (line.containsIgnoreCase ("zplane") || line.containsIgnoreCase ("elastique") ||
                      line.containsIgnoreCase ("patent pending") || line.containsIgnoreCase ("patented"));
    }

    // The about box shows them compact; the start-up screen faint.
    auto& notices = inner.getNotices();
    EXPECT_EQ (notices.getLines(), lines);
    EXPECT_TRUE (notices.isCompact());
    EXPECT_FLOAT_EQ (notices.getFontHeight(), 14.0f);
    EXPECT_FLOAT_EQ (notices.getTextAlpha(), 0.5f);

    CopyrightMessageComponent startup (lines);
    EXPECT_FALSE (startup.isCompact());
    EXPECT_FLOAT_EQ (startup.getFontHeight(), 15.0f);
    EXPECT_FLOAT_EQ (startup.getTextAlpha(), 0.15f);
}

TEST (AboutWindow, BothCloseButtonsRunTheCloseAction)
{
    SvAboutWindow window;
    int closes = 0;
    window.closeAction = [&] { ++closes; };

    window.closeButtonPressed();
    EXPECT_EQ (closes, 1);

    // triggerClick() posts the click as a message instead of running it at once, so the count
    // reaches 2 only while messages are pumped. closeButtonPressed() above has run the action by
    // the time it returns.
    window.getInner().getCloseButton().triggerClick();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return closes == 2; }));

    ASSERT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
}

TEST (AboutWindowScreenshot, LogoVersionNoticesAndCloseButton)
{
    svtest::ColourTableGuard colours;
    // Comes before the window so that the file is there when the window is built, and goes after
    // it, because locals are destroyed in reverse order.
    const ScopedAboutLogo logo;

    SvAboutWindow window;
    ASSERT_NE (window.getInner().getLogo(), nullptr) << "the logo asset loads";
    window.setTopLeftPosition (40, 40);
    svtest::pumpMessagesUntil ([&] { return window.isShowing(); });
    svtest::pumpMessagesFor (200);

    auto& inner = window.getInner();
    const auto image = inner.createComponentSnapshot (inner.getLocalBounds());
    const auto file = svtest::getTestOutputFolder().getChildFile ("about_window.png");
    file.getParentDirectory().createDirectory();
    {
        // A juce::FileOutputStream opens an existing file at its end, so the position goes back to
        // 0 and truncate() drops an image left by an earlier run. The enclosing block closes the
        // stream.
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Background in the corners, ink in the logo, version and notices areas, the button's colour
    // where the button is.
    EXPECT_EQ (image.getPixelAt (5, 5), SvColours::mainToolbarBg);
    const auto inked = [&] (juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != SvColours::mainToolbarBg)
                    ++count;

        return count;
    };
    // The limits show that something is drawn without fixing its exact shape: the button covers
    // 100 by 30, or 3000 pixels, and more than 1000 of them must differ from the background.
    EXPECT_GT (inked (inner.getLogoArea()), 200);
    EXPECT_GT (inked (inner.getVersionArea()), 100);
    EXPECT_GT (inked (inner.getNotices().getBounds()), 500);
    EXPECT_GT (inked (inner.getCloseButton().getBounds()), 1000);
    EXPECT_EQ (inked ({0, 0, 600, 40}), 0) << "nothing above the working area";
}

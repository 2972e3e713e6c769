// The status strip's "Loop Editor" button in the real program, read back from pictures of the
// screen: the command's key (Ctrl+P, the View menu's "Loop editor") hides the loop editor and
// the button changes with it; a click on the button brings the loop editor back, and the button
// its first look. The pictures of the window and of the strip in both states are kept.

#include "app_window_driver.h"

#include <common/sv_test_picture.h>

#include <gtest/gtest.h>

namespace
{
using svtest::SignedOutAppTest;

/** The strip's own row is the window's lowest 25 pixels, above its 1-pixel edge (panels the
    strip opens lie above it); its buttons stand at the right, from the connect button at the edge
    leftwards, its texts at the left.
*/
constexpr int stripRows = 25;
constexpr int windowEdge = 1;

/** Where two pictures of one size differ: the smallest rectangle holding every changed pixel;
    empty when they are alike.
*/
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds())
        return {};

    int left = a.getWidth(), right = -1, top = a.getHeight(), bottom = -1;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>()
                     : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

/** The share of the pixels in which two pictures of one size differ; 1 when they cannot be compared. */
double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (!a.isValid() || !b.isValid() || a.getBounds() != b.getBounds() || a.getWidth() * a.getHeight() == 0)
        return 1.0;

    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++differing;

    return differing / (double)(a.getWidth() * a.getHeight());
}

/** The loop editor's own rows: the lowest of the window's lower half, just above the strip, which
    it fills while it shows and the page fills while it does not. The rest of the lower half changes
    by itself as well (a tile lit under the pointer, a window that closes), which says nothing of
    the loop editor.
*/
constexpr int editorRows = 40;
} // namespace

TEST_F (SignedOutAppTest, TheLoopEditorButtonOfTheStatusStripFollowsAndSwitchesTheLoopEditor)
{
    // The user content's status panel, which shows above the strip for a few seconds once the
    // start's scan is done, would change the window's lower half by itself.
    const auto appOptions = data.getChildFile ("app_options.xml");
    auto options = juce::parseXML (appOptions);
    ASSERT_NE (options, nullptr);
    options->setAttribute ("show_extended_status_bar", "0");
    ASSERT_TRUE (options->writeTo (appOptions));

    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (signInUntilTheWelcomeWindows (*app));

    // The news window that the start shows goes first: while it shows it takes the keys, and on a
    // busy machine it went in the middle of the measures, changing the strip beside the button
    // (the click at the centre of the area then met Send Feedback).
    ASSERT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";

    const auto window = svtest::findAppWindow (*app);
    ASSERT_TRUE (window.isNotEmpty());
    const auto geometry = svtest::getWindowGeometry (window);
    ASSERT_GT (geometry.getHeight(), 300);

    // The right side of the strip, where the buttons stand, and the area of the window above the
    // strip that the loop editor fills while it shows.
    const juce::Rectangle<int> strip (geometry.getWidth() * 2 / 5,
                                      geometry.getHeight() - windowEdge - stripRows,
                                      geometry.getWidth() * 3 / 5 - windowEdge, stripRows);
    const juce::Rectangle<int> lowerHalf (0, geometry.getHeight() / 2, geometry.getWidth(),
                                          geometry.getHeight() / 2 - windowEdge - stripRows);
    const auto stripOnScreen = svtest::screenAreaOfWindow (window, strip);
    const auto lowerHalfOnScreen = svtest::screenAreaOfWindow (window, lowerHalf);

    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, stripOnScreen)) << "the strip shows no buttons";
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, lowerHalfOnScreen))
        << "the window's lower half shows nothing";
    const auto stripShown = svtest::captureScreenArea (stripOnScreen);
    const auto lowerHalfShown = svtest::captureScreenArea (lowerHalfOnScreen);
    svtest::writeTestPicture (svtest::captureScreen(), "status_strip_0_loop_editor_shown.png");
    svtest::writeTestPicture (stripShown, "status_strip_0_buttons_loop_editor_shown.png");

    // Ctrl+P hides the loop editor: the button, and only the button, changes in the strip.
    juce::Rectangle<int> button;
    const auto buttonChanged = [&]
    {
        button = changedArea (stripShown, svtest::captureScreenArea (stripOnScreen));
        return button.getWidth() >= 30 && button.getHeight() >= 8;
    };
    ASSERT_TRUE (svtest::sendUntil (*app, {{"key", "ctrl+p"}}, buttonChanged))
        << "Ctrl+P changed nothing in the strip's buttons";
    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, stripOnScreen));
    ASSERT_TRUE (buttonChanged());
    EXPECT_LT (button.getWidth(), strip.getWidth() / 2)
        << "one button, not the whole strip: " << button.toString();
    EXPECT_GT (button.getRight(), 0);

    const juce::Rectangle<int> editorBand (0, lowerHalf.getHeight() - editorRows, lowerHalf.getWidth(),
                                           editorRows);
    const auto editorBandShown = lowerHalfShown.getClippedImage (editorBand);
    const auto showsEditor = [&] (const juce::Image& lowerHalfNow)
    { return differingShare (lowerHalfNow.getClippedImage (editorBand), editorBandShown) < 0.01; };

    ASSERT_TRUE (svtest::waitUntilAreaSettles (*app, lowerHalfOnScreen));
    const auto lowerHalfHidden = svtest::captureScreenArea (lowerHalfOnScreen);
    EXPECT_FALSE (showsEditor (lowerHalfHidden)) << "the loop editor still shows";
    svtest::writeTestPicture (svtest::captureScreen(), "status_strip_1_loop_editor_hidden.png");
    svtest::writeTestPicture (svtest::captureScreenArea (stripOnScreen),
                              "status_strip_1_buttons_loop_editor_hidden.png");

    // A click on the button brings the loop editor back; the pointer then leaves the button, so
    // that it shows its look without the hover. The click is a toggle: its effect is the loop
    // editor in the window again, which a busy machine may draw later than the button, and a
    // second click would take it away again.
    const auto centre = strip.getPosition() + button.getCentre();
    const auto editorBack = [&] { return showsEditor (svtest::captureScreenArea (lowerHalfOnScreen)); };
    ASSERT_TRUE (svtest::sendUntil (
        *app,
        {{"mousemove", "--sync", "--window", window, juce::String (centre.x), juce::String (centre.y)},
         {"click", "1"},
         {"mousemove", "--sync", "--window", window, juce::String (geometry.getWidth() / 2),
          juce::String (geometry.getHeight() / 3)}},
        editorBack))
        << "the click did not bring the loop editor back";

    const auto lookedAsAtFirst = [&]
    {
        const auto now = svtest::captureScreenArea (stripOnScreen);
        return svtest::samePicture (now.getClippedImage (button), stripShown.getClippedImage (button));
    };
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, stripOnScreen));
    EXPECT_TRUE (waitFor (*app, lookedAsAtFirst)) << "the button still looks as Ctrl+P made it";
    EXPECT_TRUE (svtest::waitUntilAreaSettles (*app, lowerHalfOnScreen));
    svtest::writeTestPicture (svtest::captureScreen(), "status_strip_2_loop_editor_shown_again.png");
    svtest::writeTestPicture (svtest::captureScreenArea (stripOnScreen),
                              "status_strip_2_buttons_loop_editor_shown_again.png");
}

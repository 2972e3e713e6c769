// What a new user sees after the first login to the real program: the "First Steps" window over
// the dimmed browser, which the next button takes to the step that spotlights the connect
// button; and, with the tutorial turned off, the "Sonivault News" window. Pictures of the screen
// are kept for a person to look at.

#include "app_window_driver.h"

#include <foundation/sv_notify.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

class FirstStepsEndToEndTest : public SignedOutAppTest
{
protected:
    /** Signs in and waits until the browser has opened its welcome window. */
    void signInAndWaitForTheWelcome (AppProcess& app, const juce::String& expectedWindow)
    {
        ASSERT_TRUE (app.started());
        ASSERT_TRUE (waitFor (app, [&] { return countLoginWindows() > 0; })) << "the login window never showed";
        ASSERT_TRUE (logIn (app));
        ASSERT_TRUE (waitFor (app,
                              [&]
                              {
                                  return countLines ("alice/local/app.log",
                                                     "message=welcome windows;; additional_data=" + expectedWindow)
                                         > 0;
                              }))
            << "the browser's start-up never opened " << expectedWindow;
    }

    /** The program's visible windows of the question's size (the width every yes/no question
        has), however many there are.
    */
    static juce::StringArray findQuestionWindows (AppProcess& app)
    {
        juce::StringArray questions;
        const auto search = svtest::runXdotool ({"search", "--all", "--onlyvisible", "--pid",
                                                 juce::String (app.getPid()), "--name", ""});

        for (auto& id : juce::StringArray::fromLines (search.output))
            if (id.trim().isNotEmpty() && svtest::getWindowGeometry (id.trim()).getWidth() == SvNotify::defaultWidth)
                questions.add (id.trim());

        return questions;
    }

    static void keepPicture (const juce::Image& picture, const juce::String& name)
    {
        const auto output = svtest::getTestOutputFolder();
        ASSERT_TRUE (output.createDirectory());
        const auto file = output.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    /** The mean brightness of an area of the picture, from 0 to 1. */
    static float meanBrightness (const juce::Image& picture, juce::Rectangle<int> area)
    {
        area = area.getIntersection (picture.getBounds());
        double sum = 0;
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); y += 3)
            for (int x = area.getX(); x < area.getRight(); x += 3)
            {
                sum += picture.getPixelAt (x, y).getPerceivedBrightness();
                ++count;
            }

        return count > 0 ? (float)(sum / count) : 0.0f;
    }

    /** The colour in the middle of the image the service answers for a news page address
        (of its plain page port); transparent when it answers none.
    */
    static juce::Colour newsImageColour (const juce::String& address)
    {
        juce::MemoryBlock bytes;

        if (!juce::URL (address).readEntireBinaryStream (bytes))
            return {};

        const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        return image.isValid() ? image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2)
                               : juce::Colour();
    }

    /** How many pixels of the area have the colour, give or take a little. */
    static int countPixelsOfColour (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
    {
        area = area.getIntersection (picture.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = picture.getPixelAt (x, y);

                if (std::abs (pixel.getRed() - colour.getRed()) <= 8
                    && std::abs (pixel.getGreen() - colour.getGreen()) <= 8
                    && std::abs (pixel.getBlue() - colour.getBlue()) <= 8)
                    ++count;
            }

        return count;
    }
};
} // namespace

TEST_F (FirstStepsEndToEndTest, AFirstStartShowsTheTutorialOverTheDimmedBrowser)
{
    // A new user: nothing says whether to show the tutorial, so it shows.
    auto options = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (options, nullptr);
    options->removeAttribute (SettingsKeys::show_first_steps);
    ASSERT_TRUE (options->writeTo (data.getChildFile ("app_options.xml")));

    auto app = start();
    signInAndWaitForTheWelcome (*app, "first steps");
    const auto tutorial = findProgramWindow (*app, "First Steps");
    ASSERT_TRUE (tutorial.isNotEmpty()) << "no \"First Steps\" window showed";
    EXPECT_TRUE (findProgramWindow (*app, "Sonivault News", 2000).isEmpty()) << "the news waits for another start";

    const auto main = svtest::findAppWindow (*app);
    ASSERT_TRUE (main.isNotEmpty());
    const auto mainArea = svtest::getWindowGeometry (main);
    const auto tutorialArea = svtest::getWindowGeometry (tutorial);
    EXPECT_EQ (tutorialArea.getWidth(), 710);
    EXPECT_EQ (tutorialArea.getHeight(), 414);
    EXPECT_LE (std::abs (tutorialArea.getCentreX() - mainArea.getCentreX()), 2) << "centred over the main window";

    // Twice "next": the welcome pages, then the step that asks for the DAW plug-in. Each press
    // waits until the window shows the button and stays as it is (a page is being laid out).
    for (int press = 1; press <= 2; ++press)
    {
        ASSERT_TRUE (
            svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (tutorial, {608, 368, 75, 31})))
            << "the tutorial showed no next button before press " << press;
        ASSERT_TRUE (svtest::runXdotool ({"mousemove", "--sync", "--window", tutorial, "645", "383", "click", "1"})
                         .exitCode
                     == 0);
        ASSERT_TRUE (waitFor (*app,
                              [&] {
                                  return countLines ("alice/local/app.log", "FIRST STEPS: user pressed NEXT at position")
                                         >= press;
                              }))
            << "next press " << press << " was not taken";
    }

    ASSERT_TRUE (waitFor (*app,
                          [&]
                          {
                              return countLines ("alice/local/app.log",
                                                 "additional_data=Lesson 1/4 Page 2 (Welcome)")
                                     > 0;
                          }));
    svtest::runXdotool ({"mousemove", "--sync", "0", "0"});
    svtest::pumpMessagesFor (1500);

    const auto picture = svtest::captureScreen();
    ASSERT_TRUE (svtest::showsSomething (picture));
    keepPicture (picture, "first_steps_app.png");

    // The browser beside the tutorial window is darkened; the status bar's connect button at
    // the bottom left of the main window is not.
    const auto besideTutorial = juce::Rectangle<int> (mainArea.getX() + 10, tutorialArea.getY(),
                                                      juce::jmax (0, tutorialArea.getX() - mainArea.getX() - 20), 200);
    const auto connectButton = juce::Rectangle<int> (mainArea.getRight() - 90, mainArea.getBottom() - 14, 80, 8);
    const auto dimmed = meanBrightness (picture, besideTutorial);
    EXPECT_LT (dimmed, 0.4f) << "the browser is not dimmed";
    EXPECT_GT (meanBrightness (picture, connectButton), dimmed + 0.1f) << "the connect button is not spotlighted";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}

TEST_F (FirstStepsEndToEndTest, WithTheTutorialOffTheNewsWindowShows)
{
    auto app = start();
    signInAndWaitForTheWelcome (*app, "news");
    const auto news = findProgramWindow (*app, "Sonivault News");
    ASSERT_TRUE (news.isNotEmpty()) << "no \"Sonivault News\" window showed";
    EXPECT_TRUE (findProgramWindow (*app, "First Steps", 2000).isEmpty());
    EXPECT_GE (countServiceRequests ("GET /api/cloud/news 200"), 1);

    // The first news item's page, over the service's plain page port, which the window's web
    // view can load (it does not trust the test authority that signs the HTTPS ports).
    const auto pageAddress =
        "http://127.0.0.1:" + juce::String (service.webPagePort()) + "/images/news/welcome.png";
    EXPECT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /images/news/welcome.png 200") > 0; }))
        << "the news window never asked for its page";
    const auto pageColour = newsImageColour (pageAddress); // asked only now, not to count as the window's
    ASSERT_FALSE (pageColour.isTransparent()) << "the service answered no image at " << pageAddress;

    // The page area of the window shows the image rather than an error page: the banner's
    // colour fills most of it.
    const auto newsArea = svtest::getWindowGeometry (news);
    juce::Image picture;
    int pagePixels = 0;
    svtest::pumpMessagesUntil (
        [&]
        {
            picture = svtest::captureScreen();
            pagePixels = countPixelsOfColour (picture, newsArea, pageColour);
            return pagePixels >= 200 || !app->isRunning();
        },
        30000);
    ASSERT_TRUE (svtest::showsSomething (picture));
    keepPicture (picture, "news_app.png");
    EXPECT_GE (pagePixels, 20000) << "the news image (" << pageColour.toDisplayString (false)
                                << ") does not show in the window at " << newsArea.toString();

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}

TEST_F (FirstStepsEndToEndTest, OneClickOnNoAnswersTheQuestionAfterTheCloseCross)
{
    auto options = juce::parseXML (data.getChildFile ("app_options.xml"));
    ASSERT_NE (options, nullptr);
    options->removeAttribute (SettingsKeys::show_first_steps);
    ASSERT_TRUE (options->writeTo (data.getChildFile ("app_options.xml")));

    auto app = start();
    signInAndWaitForTheWelcome (*app, "first steps");
    const auto tutorial = findProgramWindow (*app, "First Steps");
    ASSERT_TRUE (tutorial.isNotEmpty()) << "no \"First Steps\" window showed";

    // The cross at the top right of the 710-pixel-wide window, clicked once the window shows it.
    ASSERT_TRUE (
        svtest::waitUntilAreaSettles (*app, svtest::screenAreaOfWindow (tutorial, {654, 20, 40, 40})))
        << "the tutorial showed no close cross";
    ASSERT_EQ (svtest::runXdotool ({"mousemove", "--sync", "--window", tutorial, "674", "40", "click", "1"}).exitCode, 0);
    ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "FIRST STEPS: user abandoned at position") > 0; }));

    juce::StringArray questions;
    ASSERT_TRUE (waitFor (*app, [&] { return !(questions = findQuestionWindows (*app)).isEmpty(); }))
        << "the question never showed";
    EXPECT_TRUE (findProgramWindow (*app, "First Steps", 2000).isEmpty()) << "the tutorial went first";
    svtest::pumpMessagesFor (1000);
    questions = findQuestionWindows (*app);
    ASSERT_EQ (questions.size(), 1) << "one question, not several stacked";

    // "No" is the right one of the two buttons along the bottom; the one click waits until the
    // question shows it.
    const auto area = svtest::getWindowGeometry (questions[0]);
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, juce::Rectangle<int> (area.getX() + 253, area.getBottom() - 48, 80, 20)))
        << "the question showed no buttons";
    ASSERT_EQ (svtest::runXdotool ({"mousemove", "--sync", "--window", questions[0], "293",
                                    juce::String (area.getHeight() - 38), "click", "1"})
                   .exitCode,
               0);

    EXPECT_TRUE (waitFor (*app, [&] { return findQuestionWindows (*app).isEmpty(); }))
        << "one click on No did not close the question";
    EXPECT_TRUE (waitFor (*app,
                          [&]
                          {
                              auto saved = juce::parseXML (data.getChildFile ("app_options.xml"));
                              return saved != nullptr && saved->hasAttribute (SettingsKeys::show_first_steps)
                                     && !saved->getBoolAttribute (SettingsKeys::show_first_steps);
                          }))
        << "the answer was not stored";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
    EXPECT_EQ (app->getExitCode(), 0);
}

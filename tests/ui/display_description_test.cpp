/*
 * Checks the text that describes the displays, and that a description reaches the log through the
 * callback installed on SvAnalyticsManager.
 */
#include <common/sv_test_support.h>
#include <ui/sv_display_description.h>

#include <juce_gui_basics/juce_gui_basics.h>

TEST (DisplayDescription, NamesEveryUserAreaAndTheMainScale)
{
    const auto description = describeDisplays();

    // The virtual X server of the test run has one screen.
    const auto expected = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // The format is "x y width height": a 1280 by 1024 area at the origin would read "0 0 1280
    // 1024".
    EXPECT_EQ (description.userAreas, juce::String (expected.getX()) + " " + juce::String (expected.getY()) +
                                          " " + juce::String (expected.getWidth()) + " " +
                                          juce::String (expected.getHeight()));
    EXPECT_GT (description.mainScale, 0.0);
}

TEST (DisplayDescription, ReachesTheSystemInformationRecords)
{
    svtest::TempFolder folder;
    // The describer is static, so it is installed before a manager exists and cleared afterwards
    // to keep it out of other tests.
    SvAnalyticsManager::setDisplayDescriber (
        [] {
            return SvAnalyticsManager::DisplayDescription{"0 0 800 600;800 0 1024 768", 1.5};
        });

    {
        // The manager is destroyed at the end of this scope, before the log file is read.
        SvAnalyticsManager manager (folder.get(), "Sonivault");
    }

    SvAnalyticsManager::setDisplayDescriber (nullptr);

    const auto log = (folder / "app.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("message=system_displays;; additional_data=0 0 800 600;800 0 1024 768\r\n"))
        << log;
    EXPECT_TRUE (log.contains ("message=system_display_scaling;; additional_data=1.5\r\n")) << log;
}

// The gallery's "graph" page, run as the gallery program itself on the virtual display: its
// screenshot shows the generated tone arriving at the graph's right edge.

#include <common/sv_child_program.h>
#include <common/sv_test_support.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace
{
TEST (GalleryGraphPage, TheToneScrollsInFromTheRightEdge)
{
    svtest::TempFolder temp;
    const auto screenshot = svtest::getTestOutputFolder().getChildFile ("gallery_graph.png");
    svtest::getTestOutputFolder().createDirectory();
    screenshot.deleteFile();

    const auto pid = svtest::spawnProgram (SV_ZEL_GALLERY_PROGRAM,
                                           {"--page", "graph", "--screenshot", screenshot.getFullPathName()},
                                           temp / "out.txt", temp / "err.txt");
    ASSERT_GT (pid, 0);

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << (temp / "err.txt").loadFileAsString();

    const auto image = juce::ImageFileFormat::loadFrom (screenshot);
    ASSERT_TRUE (image.isValid());

    // The page keeps a 20-pixel margin around the graph; its newest columns are at the right.
    const auto bars = juce::Colour (0xff4fc3f7);
    const auto x = image.getWidth() - 30;
    int barPixels = 0;

    for (int y = 20; y < image.getHeight() - 20; ++y)
    {
        const auto pixel = image.getPixelAt (x, y);

        if (std::abs (pixel.getRed() - bars.getRed()) < 8 &&
            std::abs (pixel.getGreen() - bars.getGreen()) < 8 &&
            std::abs (pixel.getBlue() - bars.getBlue()) < 8)
            ++barPixels;
    }

    EXPECT_GT (barPixels, 50);
}
} // namespace

// A picture of ten result rows painted by the cell renderer under the single-row header, for a
// person to look at: names, tempo, key, size, ownership and two attribute bars. The checks only
// make sure the picture was drawn and saved.

#include "results_test_fixture.h"

#include <common/sv_test_support.h>
#include <ui/image_checks.h>

#include <database/sv_database_ids.h>
#include <results/results_table_header.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_look_and_feel.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
// Adds nothing to the fixture; a class name of its own gives the picture its own suite, which can
// be run or left out by filter.
class CellRendererScreenshot : public resultstest::ResultsFixture
{
};
} // namespace

TEST_F (CellRendererScreenshot, TenRowsUnderTheSingleRowHeader)
{
    // Removes a layout left by an earlier run, so that the columns start from the defaults.
    zel::getUserAppDataFolder().getChildFile ("header-single-1.cfg").deleteFile();

    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    ResultsCellRenderer renderer (services, nullptr, nullptr);
    // Small rows, to go with the single-row header and the row height of 22 used below.
    renderer.largeRows = false;

    struct Row
    {
        const char* name;
        double bpm;
        juce::int64 size;
        juce::uint64 flags;
        std::vector<juce::Uuid> tags;
    };

    using F = CloudItemFlags;
    // A tempo of 0.0 stands for unknown and is painted as a dash. The long name is there to show
    // how a text too wide for its column is cut.
    const std::vector<Row> rows{
        {"Kick_Deep_01.wav", 0.0, 48000, 0, {cTag, SpecialUuids::minorKey}},
        {"Hat_Closed_Tight.wav", 0.0, 12000, F::mask (F::USER_CONTENT), {}},
        {"Bass_Loop_Rolling_124.wav", 124.0, 2600000, 0, {aTag, SpecialUuids::minorKey}},
        {"Chord_Stab_Lush.wav", 0.0, 180000, F::mask (F::CLOUD_STORAGE), {cTag, SpecialUuids::majorKey}},
        {"Snare_Crack.wav", 0.0, 35000, 0, {}},
        {"Pad_Evolving_Long_Name_That_Does_Not_Fit.wav", 90.0, 9800000, 0, {aTag}},
        {"Vocal_Chop_Ah.wav", 128.0, 260000, F::mask (F::USER_CONTENT), {SpecialUuids::majorKey}},
        {"Perc_Shaker_Loop.wav", 110.0, 720000, 0, {}},
        {"FX_Riser_8bars.wav", 128.0, 4100000, 0, {}},
        {"Clap_Room.wav", 0.0, 22000, F::mask (F::CLOUD_STORAGE), {}},
    };

    std::vector<CloudItem> items;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto item = addItem (row.name, false, row.flags, row.bpm);
        item.setAttribute (DatabaseIds::fileSize, juce::String (row.size));

        for (const auto& tag : row.tags)
            item.assignTag (tag);

        // Filling with zeros turns the absent set into a present one. Then two values vary by row,
        // so the bars form a staircase: the first runs from 0.1 to 1.0 over the ten rows, the
        // second from 0.0 to 0.45.
        auto values = FastAttributes::absentValues();
        values.fill (0.0);
        values[13] = 0.1 * (double)(i + 1); // transients
        values[20] = 0.05 * (double)i;      // swing
        item.setFastAttributes (values);
        items.push_back (item);
    }

    ResultsCellRenderer::HeaderComponent header (renderer, false, true, false, nullptr);

    // A few painted columns in place of the ones whose components come later.
    for (int id : {(int)ResultsCellRenderer::waveformColumn, 1000, 1001, 1004})
        header.setColumnVisible (id, false);

    // Audio attribute columns are 3000 plus the index of the value, so 3013 and 3020 show the two
    // values that were varied above.
    for (int id :
         {(int)ResultsCellRenderer::sizeColumn, (int)ResultsCellRenderer::ownershipColumn, 3013, 3020})
        header.setColumnVisible (id, true);

    header.setColumnWidth (ResultsCellRenderer::nameColumn, 260);
    header.setColumnWidth (3013, 110);
    header.setColumnWidth (3020, 110);

    // Taken only after the columns and widths are settled, because the picture and the header are
    // both sized from it.
    const int width = header.getTotalWidth(), headerHeight = 26, rowHeight = 22;
    header.setSize (width, headerHeight);

    juce::Image picture (juce::Image::ARGB, width, headerHeight + rowHeight * (int)items.size(), true);
    {
        juce::Graphics g (picture);
        g.drawImageAt (header.createComponentSnapshot (header.getLocalBounds()), 0, 0);

        for (size_t r = 0; r < items.size(); ++r)
        {
            // Rows follow the header without gaps: row 3 starts at 26 + 3 * 22 = 92.
            const juce::Rectangle<int> rowArea (0, headerHeight + (int)r * rowHeight, width, rowHeight);
            g.setColour (r % 2 == 0 ? SvColours::searchRowBg : SvColours::searchRowBg.darker (0.03f));
            g.fillRect (rowArea);

            // Counts and looks up visible columns only. The same flag must be passed for the count
            // and for the id, or a hidden column would shift the cells against their headings.
            for (int c = 0; c < header.getNumColumns (true); ++c)
            {
                const auto cell = header.getColumnPosition (c).withY (rowArea.getY()).withHeight (rowHeight);
                // Saves the clip before it is narrowed to the cell. Without the restore at the end
                // of each pass, the next cell would be clipped to this one and come out empty.
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (cell);
                renderer.paintCell (g, cell, items[r], header.getColumnIdOfIndex (c, true), false);
            }
        }
    }

    // The look and feel is a local, so it must stop being the default before it is destroyed.
    // Doing it here, ahead of the assertions below, covers their early returns too.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("results_cell_renderer_rows.png");
    // A file output stream appends to an existing file, so an old picture would stay at the front
    // and be the one a viewer shows.
    file.deleteFile();
    {
        // The scope closes the stream, so everything is written out before the size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    EXPECT_GT (file.getSize(), 0);
    // Leaves the header out, since its own lettering could otherwise satisfy the check for text in
    // the rows.
    const auto rowsArea =
        picture.getClippedImage ({0, headerHeight, width, picture.getHeight() - headerHeight});
    const auto textColour = SvColours::searchRowTextFg;
    EXPECT_GT (imagecheck::countPixels (
                   rowsArea, [textColour] (juce::Colour p)
                   { return std::abs (p.getBrightness() - textColour.getBrightness()) < 0.1f; }),
               500)
        << "the rows carry text";
    EXPECT_FALSE (header.getLayoutFile().existsAsFile()) << "a picture is not the user's layout";
}

// Pictures of the properties sidebar with no, one and three selected items, for a person to
// look at: the header band, the column of panels and the loaded selection.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_selection_manager.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_thread_pool.h>
#include <sidebars/properties/sv_sidebar_inner.h>
#include <ui/sv_colour_scheme.h>

#include <zel/zel_app_options.h>

#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace propertiessidebarscreenshottest
{
// Renders the properties sidebar over a temporary library into three PNG files, for no, one and
// three selected items, and checks a few colours in each. The host component goes onto the desktop
// first, because the frame loads a selection only while it shows. Each case then hands the frame
// its selection, waits for a new delivery, gives the remaining jobs time on the message loop and
// takes the snapshot. The provider returns a fixed list, so the selection is exactly what the loop
// assigned to it.
class FixedSelection : public CloudItemSelectionProvider
{
public:
    FixedSelection() : CloudItemSelectionProvider (nullptr) {}

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

TEST (PropertiesSidebarScreenshotTest, NoOneAndThreeSelectedItems)
{
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    ASSERT_TRUE (db.isReady());

    std::vector<CloudItem> items;

    for (auto name : {"Dusty Kick 01.wav", "Tape Snare 02.wav", "Open Hat 03.wav"})
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, name, false,
                                  CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
        items.push_back (CloudItem::forUuid (db, uuid));
    }

    // Only the first item gets a measured row, with index 0 present and every other value left
    // absent.
    auto values = FastAttributes::absentValues();
    values[0] = 1.0;
    db.getFastAttributes().write (items[0].getRowId(), values);

    SelectionManager selectionManager;
    AppServices appServices;
    appServices.options = zel::getAppOptions();
    appServices.selectionManager = &selectionManager;
    SvThreadPool pool{2}; // the file information rows compute their texts there
    SystemContext services;
    services.localDatabase = &db;
    services.threadPool = &pool;

    juce::Component host;
    host.setSize (320, 640);
    // Declared after the services, the pool and the host it refers to, so it is destroyed before
    // any of them.
    PropertiesSidebar sidebar (appServices, services, host);
    sidebar.setBounds (host.getLocalBounds());
    host.addAndMakeVisible (sidebar);
    host.addToDesktop (0);
    host.setVisible (true);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sidebar.getInner().isShowingForLoading(); }));

    FixedSelection provider;
    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory().wasOk());

    struct Case
    {
        const char* png;
        int count;
    };

    for (const auto& c : {Case{"properties_sidebar_no_item.png", 0}, Case{"properties_sidebar_one_item.png", 1},
                          Case{"properties_sidebar_three_items.png", 3}})
    {
        SCOPED_TRACE (c.png);
        auto& inner = sidebar.getInner();
        // The delivery count keeps growing over the cases, so the wait compares with the count
        // taken before the selection. Waiting for more than zero would let the three-item case
        // pass on the delivery of the one-item case.
        const auto deliveriesBefore = inner.getNumDeliveries();

        if (c.count == 0)
        {
            inner.selectionCleared();
        }
        else
        {
            provider.selected.assign (items.begin(), items.begin() + c.count);
            inner.selectionChanged (&provider);
            ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return inner.getNumDeliveries() > deliveriesBefore; }));
        }

        // The file information rows show their results once their jobs have delivered.
        svtest::pumpMessagesFor (300);
        // The sidebar's bounds have not changed, so JUCE would not call this by itself. The direct
        // call lays the panels out again after the results have arrived and before the picture is
        // taken.
        sidebar.resized();
        svtest::pumpMessagesFor (100);
        const auto image = host.createComponentSnapshot (host.getLocalBounds());

        const auto file = outputFolder.getChildFile (c.png);
        // A juce::FileOutputStream opens an existing file at its end, so a picture left by an
        // earlier run would stay in front of the new one.
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
        }

        // The header band is drawn in its dark colour on the light sidebar background.
        const auto headerColour = SvColours::propertiesSidebarFilenameAndWaveformBg;
        // The mask drops alpha and compares only red, green and blue. The point at y 60 lies in
        // the header, while x 5 in the next check lies left of the panels, where only the
        // sidebar's background is drawn.
        EXPECT_EQ (image.getPixelAt (60, 60).getARGB() & 0xffffff, headerColour.getARGB() & 0xffffff);
        EXPECT_EQ (image.getPixelAt (5, 300).getARGB() & 0xffffff, SvColours::sidebarBg.getARGB() & 0xffffff);
        EXPECT_GT (imagecheck::countPixels (image, [] (juce::Colour p) { return p.getBrightness() > 0.95f && p.getSaturation() < 0.05f; }),
                   0);
    }

    host.removeFromDesktop();
}
} // namespace propertiessidebarscreenshottest

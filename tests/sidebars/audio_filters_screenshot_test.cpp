// Pictures of the Audio Filters dock for a person to look at: a slider under the pointer, and
// the whole dock for a plain search, a loops-only search and a similarity search.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_app_services.h>
#include <sidebars/filters/sv_audio_filter_rows.h>
#include <sidebars/properties/sv_properties_viewport.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>

#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace audiofiltersscreenshottest
{
// A failed ASSERT leaves only this helper, and the calling test carries on. The old file is
// deleted first because a FileOutputStream opens an existing file at its end, which would put the
// new picture after the old one.
void savePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << name;
}

/** A window on the display, so that the pointer can be over its children. */
struct DesktopHost : public juce::Component
{
    // Waits until the window is showing, since pointer events need a live peer. Being opaque
    // obliges paint to fill the whole area, which it does.
    DesktopHost (int width, int height)
    {
        setBounds (100, 100, width, height);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
        svtest::pumpMessagesUntil ([this] { return isShowing(); });
    }

    ~DesktopHost() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::sidebarBgAlt); }

    // Sets the position of JUCE's main mouse source and then hands the peer a matching event, so
    // the hover does not depend on the system sending one. The empty modifiers mean that no button
    // is held, which makes it a move and not a drag.
    void movePointerTo (juce::Point<int> inHost)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        const auto onScreen = localPointToGlobal (inHost).toFloat();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (onScreen);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (onScreen), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                ++eventTime);
    }

    // Incremented before each use, so every event is later than the one before.
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

TEST (AudioFiltersScreenshotTest, AHoveredSliderShowsItsHandlesAndValues)
{
    svsdk::SearchQuery query (nullptr, nullptr);
    AudioFilters::LengthRow length (query);
    AudioFilters::ToneRow tone (query, nullptr);

    // Declared after the rows, so it is destroyed before them; addAndMakeVisible takes no
    // ownership of its children.
    DesktopHost host (260, 144);
    host.addAndMakeVisible (tone);
    host.addAndMakeVisible (length);
    tone.setBounds (0, 0, 260, 76);
    length.setBounds (0, 76, 260, 68);

    // Both rows get the same window before the first snapshot, which leaves the pointer as the
    // intended difference between the pictures. The handles must be repositioned too, because one
    // of them is the pointer's target below.
    for (auto* slider : {&tone.getSlider(), &length.getSlider()})
    {
        slider->lowValue = 0.2f;
        slider->highValue = 0.7f;
        slider->updateHandlePositions();
    }

    const auto before = host.createComponentSnapshot (host.getLocalBounds());

    // Over the length row's high handle: both handles and both values appear.
    const auto handle = length.getSlider().getHandle (false).getBounds().getCentre();
    // Adds the slider's place in the row, the row's place in the host and the handle's centre in
    // the slider, which gives host coordinates.
    host.movePointerTo (length.getSlider().getBounds().getPosition() + length.getPosition() + handle);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return length.getSlider().isPointerOver(); }));
    host.repaint();
    svtest::pumpMessagesFor (50);

    const auto hovered = host.createComponentSnapshot (host.getLocalBounds());
    savePicture (hovered, "audio_filters_hovered_slider.png");

    EXPECT_FALSE (tone.getSlider().isPointerOver());
    EXPECT_FALSE (imagecheck::imagesAreEqual (before, hovered));

    // The value texts sit above and below the length row's track, and only the hovered row
    // shows them: the tone row looks as before.
    auto band = [] (const juce::Image& image, int y) { return image.getClippedImage ({0, y, 260, 14}).createCopy(); };
    // The row starts at y 76 and its slider 21 below that, at 97. The two bands cover y 97 to 110
    // and 130 to 143, the latter ending on the host's last line.
    const int lengthSliderTop = 76 + 21;
    EXPECT_FALSE (imagecheck::imagesAreEqual (band (before, lengthSliderTop), band (hovered, lengthSliderTop)));
    EXPECT_FALSE (imagecheck::imagesAreEqual (band (before, lengthSliderTop + 33), band (hovered, lengthSliderTop + 33)));
    // The tone row must match pixel for pixel, so a hover that leaked into it would show here.
    EXPECT_TRUE (imagecheck::imagesAreEqual (before.getClippedImage ({0, 0, 260, 76}).createCopy(),
                                             hovered.getClippedImage ({0, 0, 260, 76}).createCopy()));
}

TEST (AudioFiltersScreenshotTest, TheDockForPlainLoopsAndSimilaritySearches)
{
    svtagtest::HandMadeCatalogue catalogue;
    catalogue.add (SpecialUuids::keyCategory, juce::Uuid::null(), "KEY");
    catalogue.add (SpecialUuids::contentTypeCategory, juce::Uuid::null(), "CONTENT TYPE");
    catalogue.add (SpecialUuids::loop, SpecialUuids::contentTypeCategory, "loop");
    catalogue.add (SpecialUuids::oneShot, SpecialUuids::contentTypeCategory, "one shot");
    juce::Uuid gTag;

    // The note G gets an id known in advance, so that the first case can select its tag; the other
    // notes get random ids.
    for (auto& note : KeySelectionComponents::getNoteNames())
        catalogue.add (note == "G" ? gTag : juce::Uuid(), SpecialUuids::keyCategory, note);

    SystemContext system;
    system.tagManager = catalogue.get();
    svsdk::SearchQuery query (nullptr, catalogue.get());
    PageSearchContext context;
    context.query = &query;
    context.services = &system;

    AppServices appServices;
    // The sidebar is given a pointer to the context, so it is declared after the context, query
    // and catalogue and destroyed before them.
    AudioAttributesSidebar sidebar (appServices);
    sidebar.setSize (260, 900);
    sidebar.setSearchContext (&context);

    struct Case
    {
        const char* png;
        std::function<void()> change;
        int rows;
    };

    // The changes add up: the loops picture still has the key, length and tempo filters, and the
    // similarity picture has the loop tag as well. The counts include the padding rows: 12 named
    // rows and 2 paddings make 14, loops drop the one-shot heading, attack and decay to give 11,
    // and similarity keeps key, tempo and the last padding.
    const Case cases[] = {
        {"audio_filters_dock_plain.png",
         [&]
         {
             query.setTagState (gTag, 1);
             // The lowest float stands for an open lower end, so only the upper bound of 2
             // filters.
             query.setAttributeFilter (6, std::numeric_limits<float>::lowest(), 2.0f);
             query.setProperty (svsdk::Ids::useBpm, true);
             query.setProperty (svsdk::Ids::minBpm, 90);
             query.setProperty (svsdk::Ids::maxBpm, 130);
         },
         14},
        {"audio_filters_dock_loops.png", [&] { query.setTagState (SpecialUuids::loop, 1); }, 11},
        {"audio_filters_dock_similarity.png", [&] { query.setProperty (svsdk::Ids::jamahookMode, 2); }, 3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.png);
        c.change();
        // The rows follow the query through queued messages. Counting them before the queue has
        // run would see the previous case's rows.
        svtest::pumpMessagesFor (50);
        svtest::deliverPendingMessages();
        // Lays the sidebar out again by hand, after the rows have been shown or hidden and before
        // the snapshot.
        sidebar.resized();

        auto* inner = sidebar.getInner();
        ASSERT_NE (inner, nullptr);
        int shown = 0;

        for (auto& row : inner->getRows())
            shown += row->isVisible() ? 1 : 0;

        EXPECT_EQ (shown, c.rows);

        const auto image = sidebar.createComponentSnapshot (sidebar.getLocalBounds());
        savePicture (image, c.png);

        // The panels are drawn in their own colour on the sidebar's background.
        EXPECT_EQ (image.getPixelAt (3, 3).getARGB() & 0xffffff, SvColours::sidebarBg.getARGB() & 0xffffff);
        // The mask drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ (image.getPixelAt (15, 20).getARGB() & 0xffffff, SvColours::sidebarBgAlt.getARGB() & 0xffffff);
    }
}
} // namespace audiofiltersscreenshottest

// One picture of the toolkit's widgets before their views exist: the tag tabs, the value box,
// the key row, waveform rows, a carousel and a tile grid, the stacked sections of a vertical
// layout and the text entry overlay over a browser-sized area.

#include <api/fake_generic_api.h>
#include <common/sv_recording_status.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <browser/sv_waveform_component.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <sync/sv_waveform_preview_cache.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_grid_view.h>
#include <ui/sv_layout_holder.h>
#include <ui/sv_look_and_feel.h>
#include <ui/sv_store_viewport.h>
#include <ui/sv_tabbed_component.h>
#include <ui/sv_text_entry_dialog.h>
#include <ui/sv_vertical_layout.h>
#include <ui/z_adjustable_box.h>
#include <ui/z_keyboard_buttons.h>

#include <zel/zel_settings_keys.h>

#include "colour_table_guard.h"
#include "image_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gallerytest
{
//==============================================================================
/** A product tile: a coloured cover with the pack's name under it. */
class GalleryTile : public juce::Component
{
public:
    GalleryTile (const juce::String& nameToShow, juce::Colour cover) : name (nameToShow), colour (cover) {}

    // The cover is a square as wide as the tile, and the name gets what is left below it. A 238 ×
    // 285 grid tile leaves 47 pixels for the name and a 100 × 130 carousel tile leaves 30, so a
    // tile has to be taller than it is wide to show its name.
    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds().toFloat();
        const auto coverArea = area.removeFromTop (area.getWidth());
        g.setColour (colour);
        g.fillRoundedRectangle (coverArea, 6.0f);
        g.setColour (SvColours::explorePageHeaderTextFg);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawFittedText (name, area.reduced (4.0f).toNearestInt(), juce::Justification::centredLeft, 2);
    }

private:
    const juce::String name;
    const juce::Colour colour;
};

// Steps the hue by 0.137 per index and wraps it at 1, so neighbouring tiles differ clearly: index
// 7 gives 0.959, index 8 gives 1.096 and wraps to 0.096. Saturation and brightness stay fixed.
juce::Colour tileColour (int index)
{
    return juce::Colour::fromHSV (std::fmod ((float)index * 0.137f, 1.0f), 0.55f, 0.8f, 1.0f);
}

// The grid shows the whole list through getNumItems, while the gallery's carousel takes the first
// eight names by index. With fewer than eight names some carousel tiles would have no text, since
// a juce::StringArray returns an empty string for an index out of range.
const juce::StringArray packNames{"Dusty Breaks",  "Modular Pulses", "Tape Choirs",  "Sub Weight",
                                  "Glass Keys",    "Night Market",   "Brass Stabs",  "Foley Kit",
                                  "Lo-Fi Chords",  "Steel Pans",     "Granular Air", "808 Garden"};

/** The results page's tiles: 238 × 285 with 15 between them. */
class GalleryGridModel : public SvGridViewModel
{
public:
    int getNumItems() override { return packNames.size(); }
    // Two tiles and one gap take 2 × 238 + 15 = 491 of the grid's 600 pixels, and a third tile
    // would need 744. One row of 285 nearly fills the grid's height of 290.
    int getItemWidth() override { return 238; }
    int getItemHeight() override { return 285; }
    int getItemSpacing() override { return 15; }

    std::unique_ptr<juce::Component> createItemComponent (int index, bool) override
    {
        return std::make_unique<GalleryTile> (packNames[index], tileColour (index));
    }

    // The null header goes with a header height of 0, so the two have to change together.
    juce::Component* getHeaderComponent() override { return nullptr; }
    int getHeaderHeight() override { return 0; }
    // The test asks for more than two tiles although the visible height holds little more than one
    // row of two, so this value and that check belong together.
    int getNumExtraRows() override { return 1; }
};

/** A section of the properties column whose height follows its width. */
class StackedSection : public juce::Component, public VerticalLayout::VariableHeightItem
{
public:
    StackedSection (const juce::String& titleToShow, int linesToShow) : title (titleToShow), lines (linesToShow) {}

    // Depends on the line count alone: 24 pixels of heading, a gap of 4 and 18 per row, so four
    // lines need 100. The offsets in paint use the same numbers and have to change with these, or
    // the last row is cut off.
    int getHeightForWidth (int) override { return 28 + lines * 18; }

    void paint (juce::Graphics& g) override
    {
        g.setColour (SvColours::propertiesHeadingBg);
        // getLocalBounds returns a new rectangle on each call, so the fill here and the title
        // below both cut the same top strip of 24 pixels.
        g.fillRect (getLocalBounds().removeFromTop (24));
        g.setColour (SvColours::propertiesHeadingFg);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (title.toUpperCase(), getLocalBounds().removeFromTop (24).reduced (8, 0),
                    juce::Justification::centredLeft);
        g.setColour (SvColours::dialogTextBody);
        g.setFont (14.0f);

        for (int i = 0; i < lines; ++i)
            g.drawText ("Row " + juce::String (i + 1), 8, 28 + i * 18, getWidth() - 16, 18,
                        juce::Justification::centredLeft);
    }

private:
    const juce::String title;
    const int lines;
};

/** A column that stacks its sections with a vertical layout. */
class StackedColumn : public juce::Component
{
public:
    StackedColumn()
    {
        // The order of this list is the stacking order, because resized walks the layout's items
        // from top to bottom.
        for (auto* section : {&file, &tags, &attributes})
        {
            addAndMakeVisible (section);
            layout.addItem (section);
        }
    }

    void resized() override
    {
        // Has to come before the loop: nothing else in this class sizes the sections, and the loop
        // reads their heights. With heights of 64, 100 and 82 and gaps of 6, they start at 0, 70
        // and 176 and end at 258, inside the 320 pixels the gallery gives the column.
        layout.setWidth (getWidth());
        int y = 0;

        for (auto* item : layout.getItems())
        {
            item->setTopLeftPosition (0, y);
            y += item->getHeight() + 6;
        }
    }

private:
    StackedSection file{"File", 2}, tags{"Tags", 4}, attributes{"Attributes", 3};
    // Declared after the sections, so it is destroyed before them and does not outlive the items
    // it lists.
    VerticalLayout layout{*this};
};

/** Tab buttons as the filter sidebar draws them: the name in capitals, the open tab underlined. */
class GalleryTabLookAndFeel : public SvLookAndFeel
{
public:
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool) override
    {
        // A button without this property counts as closed, since a missing JUCE property reads as
        // a void var, which converts to false.
        const bool active = button.getProperties()["button_for_active_tab"];
        auto area = button.getLocalBounds();
        g.setColour (active || highlighted ? SvColours::mainToolbarFg : SvColours::mainToolbarFg.withAlpha (0.6f));
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold));
        g.drawText (button.getButtonText().toUpperCase(), area, juce::Justification::centred);

        if (active)
        {
            g.setColour (SvColours::accent);
            // Cuts the strip from the area after the text was drawn, so the name stays centred in
            // the full height of the button whether its tab is open or not.
            g.fillRect (area.removeFromBottom (3).reduced (6, 0));
        }
    }
};

/** The tag tabs with a grid of tag names as the content of each. */
class GalleryTagTabs : public SvTabbedComponent
{
public:
    GalleryTagTabs()
    {
        setTabHeight (32);
        setMoreButtonWidth (40);
        setTabButtonLookAndFeel (&tabLook);
        getMoreButton().setButtonText ("MORE");

        for (const auto& name : {"Genres", "Instruments", "Moods", "Types", "Processing", "Character"})
        {
            // The array owns the label and the tab gets a plain pointer to it, so the labels live
            // as long as this component's own members.
            auto* content = contents.add (new juce::Label ({}, juce::String ("Tags of ") + name));
            content->setColour (juce::Label::textColourId, SvColours::mainToolbarFg);
            addTab (name, content);
        }
    }

    ~GalleryTagTabs() override
    {
        // The base owns the buttons and deletes them after this look and feel has gone.
        for (int i = 0; i < getNumTabs(); ++i)
            getTabButton (i)->setLookAndFeel (nullptr);
    }

private:
    GalleryTabLookAndFeel tabLook;
    juce::OwnedArray<juce::Label> contents;
};

//==============================================================================
/** Everything laid out on one dark page. */
class Gallery : public juce::Component
{
public:
    Gallery (WaveformPreviewCache& cache, const std::vector<CloudItem>& waveformItems)
    {
        addAndMakeVisible (tabs);
        addAndMakeVisible (valueBox);
        addAndMakeVisible (keyboard);
        addAndMakeVisible (carousel);
        addAndMakeVisible (grid);
        addAndMakeVisible (column);
        addAndMakeVisible (browser);

        // The range is set before the value, so that 124 is applied to the range it belongs to.
        valueBox.setRange (10.0, 999.0, 0.01);
        valueBox.setValue (124.0, juce::dontSendNotification);

        // The keyboard member was built from this array while its entries were still default
        // colours. They are filled here, before the first key state is set and before anything is
        // painted.
        keyColours[0] = SvColours::filterMidiKeyboarddark;
        keyColours[1] = SvColours::filterMidiKeyboardlight;
        keyColours[2] = SvColours::filterMidiKeyboardselectedPartial;
        keyColours[3] = SvColours::filterMidiKeyboardselectedFull;
        // The test counts pixels of the selectedFull colour in the key row, so at least one of
        // these states has to be drawn in it.
        keyboard.setKeyState (4, 1);
        keyboard.setKeyState (9, 2);
        keyboard.setKeyState (1, 1);

        // The tile array owns the tiles and the row just shows them. The colour index is shifted
        // by five, so a pack has a different cover here than in the grid.
        for (int i = 0; i < 8; ++i)
            carouselRow.addAndMakeVisible (carouselTiles.add (new GalleryTile (packNames[i], tileColour (i + 5))));

        // The false leaves ownership with this class: the row is a member, and the viewport must
        // not delete it. In the next call the first flag is the vertical scroll bar and the second
        // the horizontal one.
        carousel.setViewedComponent (&carouselRow, false);
        carousel.setScrollBarsShown (false, true);

        for (size_t i = 0; i < waveformItems.size(); ++i)
        {
            auto data = WaveformPreviewData (1);

            for (int k = 0; k < WaveformPreviewData::numColumns; ++k)
            {
                // A decaying hit every 25 points, brighter towards the top of the spectrum.
                const auto phase = (k % 25) / 25.0;
                // The factor with the sine stays between 0.2 and 1, so the level fits 0 to 63 and
                // the limit below only guards that range. For the first item, k = 0 gives 37, k =
                // 24 has decayed to 1 and k = 25 jumps to 61 as the next hit starts.
                const auto level = (int)(63.0 * std::exp (-4.0 * phase) * (0.6 + 0.4 * std::sin (k * 0.05 + (double)i)));
                // The second value climbs with k and wraps from 63 to 0, starting 20 further on
                // for each item. The third is constant within an item: 10, 11 and 12 for the
                // test's three.
                data.columns[(size_t)k] = {(juce::uint8)juce::jlimit (0, 63, level),
                                           (juce::uint8)((k + (int)i * 20) % 64), (juce::uint8)(10 + (int)i)};
            }

            waveforms.add (new WaveformComponent (data, cache, {}, waveformItems[i]));
            addAndMakeVisible (waveforms.getLast());
        }

        // Comes last because it triggers resized, which places the waveforms and carousel tiles
        // made above.
        setSize (1240, 800);
    }

    // Called after construction, when the browser area already has its bounds, so the overlay has
    // an area to fill. The dialog stays owned here and the holder gets a plain pointer.
    void showTextEntry()
    {
        dialog = std::make_unique<SvTextEntryDialog> (
            [this] { return &overlays; }, "RENAME FOLDER",
            "Enter a new folder name below. This will only change the name of the folder in your "
            "Sonivault library, not the name of the folder on your disk.");
        // The false keeps the editor from sending a text change for this preset name.
        dialog->getTextEditor().setText ("Drum Breaks", false);
        overlays.showOverlay (dialog.get());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (SvColours::mainToolbarBg.darker (0.6f));

        // The waveforms stand on result rows.
        g.setColour (SvColours::searchRowBg);

        // Two pixels more above and below make each band 44 high. With rows 48 apart, a gap of 4
        // stays between the bands.
        for (auto* waveform : waveforms)
            g.fillRect (waveform->getBounds().expanded (0, 2));

        g.setColour (SvColours::mainToolbarFg);
        g.setFont (juce::Font (13.0f, juce::Font::bold));

        // The first pair spells out the element type and the others take it from there. The x
        // position depends on the caption's text: one that no longer starts with VALUE would land
        // at x = 20, on top of TAG TABS, which has the same y. Captions stand 20 pixels above
        // their widgets, so they have to move with the bounds in resized.
        for (auto [text, y] : {std::pair<const char*, int>{"TAG TABS", 8}, {"VALUE BOX AND KEY ROW", 8},
                              {"WAVEFORMS", 142}, {"CAROUSEL", 330}, {"TILE GRID", 480}})
            g.drawText (text, juce::String (text).startsWith ("VALUE") ? 640 : 20, y, 300, 16,
                        juce::Justification::centredLeft);

        g.drawText ("STACKED SECTIONS", 440, 142, 200, 16, juce::Justification::centredLeft);
        g.drawText ("TEXT ENTRY OVERLAY", 640, 330, 300, 16, juce::Justification::centredLeft);
    }

    void resized() override
    {
        tabs.setComponentWidth (600);
        tabs.setExpandedHeight (100);
        tabs.setBounds (20, 28, 600, 100);
        // Opens the second tab, Instruments. The test later expects an open tab, and the picture
        // shows its underline.
        tabs.setCurrentTab (1, true);

        valueBox.setBounds (640, 28, 110, 32);
        keyboard.setBounds (770, 28, 140, 40);

        // Three rows end at 162 + 2 × 48 + 40 = 298, clear of the carousel caption at 330. A
        // fourth would reach 346 and cover it.
        for (int i = 0; i < waveforms.size(); ++i)
            waveforms[i]->setBounds (20, 162 + i * 48, 400, 40);

        column.setBounds (440, 162, 180, 320);

        // Eight tiles at a step of 110 make the row 880 wide, more than twice the 400 visible
        // pixels, so there is something to scroll. The tiles are 100 wide, which leaves gaps of
        // 10.
        carouselRow.setSize (carouselTiles.size() * 110, 130);

        for (int i = 0; i < carouselTiles.size(); ++i)
            carouselTiles[i]->setBounds (i * 110, 0, 100, 130);

        carousel.setBounds (20, 350, 400, 130);
        grid.setBounds (20, 500, 600, 290);
        browser.setBounds (640, 350, 580, 440);
    }

    GalleryTagTabs tabs;
    ZAdjustableBox valueBox;
    // Has to stay above the keyboard, whose initialiser takes this array.
    juce::Colour keyColours[4];
    ZKeyboardButtons keyboard{keyColours};
    juce::Component carouselRow;
    juce::OwnedArray<GalleryTile> carouselTiles;
    SvStoreViewport carousel;
    // Has to stay above the grid, which is given its address and is destroyed first.
    GalleryGridModel gridModel;
    SvGridView grid{"tile grid", false, &gridModel};
    juce::OwnedArray<WaveformComponent> waveforms;
    StackedColumn column;

    /** A browser-sized area with its own overlay slot, for the text entry overlay. */
    struct BrowserArea : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (SvColours::pageBg); }
    } browser;

    LayoutHolder overlays{browser, [this]
                          {
                              // Asks for the overlay at the time of the call, since there may be
                              // none yet, and stretches it over the whole browser area. The test's
                              // panel lookup relies on the overlay starting at that area's top
                              // left corner.
                              if (auto* overlay = overlays.getOverlay())
                                  overlay->setBounds (browser.getLocalBounds());
                          }};
    std::unique_ptr<SvTextEntryDialog> dialog;
};
} // namespace gallerytest

using namespace gallerytest;

//==============================================================================
TEST (ToolkitGalleryScreenshot, EveryWidgetIsDrawnOnOnePage)
{
    svtest::ColourTableGuard colours;
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    svtest::TempFolder folder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, folder.get().getFullPathName()};
    svtest::ScopedAppOption mode{SettingsKeys::spectrum_waveforms_2, 0};
    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    ASSERT_TRUE (library.isReady());

    std::vector<CloudItem> items;

    for (const auto* name : {"kick 01.wav", "break 94 bpm.wav", "pad C minor.wav"})
    {
        const juce::Uuid uuid;
        // The row has to exist before the item is looked up by the same id on the next line.
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), uuid, SpecialUuids::rootItem, name, false));
        items.push_back (CloudItem::forUuid (library, uuid));
    }

    // Declared outside the block, so that the picture outlives the gallery and the cache. Inside,
    // the cache comes first, so the gallery that uses it is destroyed before it.
    juce::Image image;
    {
        WaveformPreviewCache cache (api, library, folder.get().getChildFile ("waveforms.db"));
        Gallery gallery (cache, items);
        gallery.showTextEntry();
        // isShowing, which the wait below needs, is true only for a component whose top level is
        // on the desktop.
        gallery.addToDesktop (0);
        gallery.setVisible (true);

        // The waveforms render their images on a merged timer after their first size.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&]
            {
                for (auto* waveform : gallery.waveforms)
                    if (!waveform->getImage().isValid())
                        return false;

                return gallery.isShowing();
            }));

        // Taken from the origin at the default scale of 1, so a widget's bounds in the gallery are
        // also its pixel area in the image. The checks below depend on that.
        image = gallery.createComponentSnapshot (gallery.getLocalBounds());

        // What each widget must have drawn, looked up where it stands.
        EXPECT_GT (gallery.grid.getTiles().size(), 2u) << "the grid made the tiles in view";
        EXPECT_TRUE (gallery.tabs.isTabOpen());
        EXPECT_EQ (gallery.overlays.getOverlay(), gallery.dialog.get());

        const auto keyArea = gallery.keyboard.getBounds();
        // Compares exact colours, so blended edge pixels do not count. The threshold of 50 is
        // small against the row's 140 × 40 = 5600 pixels.
        EXPECT_GT (imagecheck::countPixels (image.getClippedImage (keyArea),
                                            [] (juce::Colour c) { return c == SvColours::filterMidiKeyboardselectedFull; }),
                   50)
            << "a fully selected key";

        for (auto* waveform : gallery.waveforms)
            EXPECT_FALSE (imagecheck::isBlank (image.getClippedImage (waveform->getBounds())));

        // The panel's bounds are relative to the dialog, which fills the browser area, so adding
        // that area's position of (640, 350) turns them into image coordinates.
        const auto panel = gallery.dialog->getPanelBounds().toNearestInt() + gallery.browser.getPosition();
        // Clipping to the panel matters, because the open tab's underline has the accent colour
        // too.
        EXPECT_GT (imagecheck::countPixels (image.getClippedImage (panel),
                                            [] (juce::Colour c) { return c == SvColours::accent; }),
                   500)
            << "the accent rule under the title";

        gallery.removeFromDesktop();
        // The look and feel is a local of this test, so the default is handed back to JUCE's own
        // before that object is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("toolkit_gallery.png");
    // A juce::FileOutputStream appends to an existing file, so a picture from an earlier run has
    // to go first. The failed EXPECT checks above do not stop the test, so the picture is still
    // written for a look at what went wrong.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
}

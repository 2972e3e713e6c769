// What a new user hears and sees in the real program against the stand-in service: every sound
// of a pack's page (a pack of its own that borrows the catalogue's sounds, "Boom Bap Essentials")
// and of the demo library plays when clicked, or the player says truly why it cannot; and a
// label's page, whose layout names a sidebar layout of the service, shows that layout beside it.
// What the player was given is read from the audio loader's log (each sound's name with
// "audio available", or with the reason given to the player); pictures of each page are kept
// (store_previews_*.png in the test output folder).

#include "app_window_driver.h"

#include <common/sv_message_pump.h>
#include <devserver/demo_catalogue.h>
#include <devserver/dev_server_routes.h>

#include <gtest/gtest.h>

#include <set>

namespace storepreviewstest
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Where the first result row's name lies, from the window's top-left corner. */
const juce::Point<int> firstResultOffset{520, 295};

/** Where a pack page's first row's name lies, from the window's top-left corner, and the rows' height. */
const juce::Point<int> packFirstRowOffset{440, 320};
constexpr int packRowHeight = 58;

/** Sets one attribute of an options file, keeping the others; a missing file starts empty. */
bool writeOption (const juce::File& file, const juce::String& key, const juce::String& value)
{
    auto xml = juce::parseXML (file);

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("state");

    xml->setAttribute (key, value);
    return file.getParentDirectory().createDirectory() && xml->writeTo (file);
}

class StorePreviewsEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo account, signed in from stored credentials; new search tabs show the
        // library, files of every kind included.
        ASSERT_TRUE (serveTheDemoAccount (true));

        const auto appOptions = data.getChildFile ("app_options.xml");
        ASSERT_TRUE (writeOption (appOptions, "last_search_subpage", "user"));
        ASSERT_TRUE (writeOption (appOptions, "show_only_audio_files", "0"));
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cout << "----- audio loader -----\n" << loaderLines().joinIntoString ("\n") << std::endl;

        SignedOutAppTest::TearDown();
    }

    /** Starts the program, waits for the browser's start-up and closes the news window. */
    std::unique_ptr<AppProcess> startBrowser()
    {
        auto app = start();

        if (!app->started() || !waitFor (*app, [&] { return countStartupsDone() > 0; }))
        {
            ADD_FAILURE() << "the browser did not start";
            return app;
        }

        window = svtest::findAppWindow (*app);
        EXPECT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";
        return app;
    }

    /** Hands the address to the running program through a second start, as the desktop would. */
    void follow (AppProcess& app, const juce::String& address)
    {
        AppProcess second (data, assets, {address}, folder / "second.txt");
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000)) << "the second start did not hand on " << address;
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "url=" + address) > 0; }))
            << "the running program never followed " << address;
    }

    /** The audio loader's log lines. */
    juce::StringArray loaderLines() const
    {
        juce::StringArray lines;

        for (const auto& file : data.findChildFiles (juce::File::findFiles, true, "EditorAudioLoader*.log"))
            lines.addArray (svtest::readLines (file));

        return lines;
    }

    /** What the player was given for the sound of that name: "plays", the reason it was told
        ("file has no preview yet", ...), or empty while neither.
    */
    juce::String outcomeFor (const juce::String& name) const
    {
        const auto tag = " name: " + name + " id: ";

        for (const auto& line : loaderLines())
        {
            if (!line.contains (tag))
                continue;

            if (line.contains ("audio available"))
                return "plays";

            if (line.contains ("notifying audio not available: "))
                return line.fromFirstOccurrenceOf ("audio not available: ", false, false).upToFirstOccurrenceOf (tag, false, false);
        }

        return {};
    }

    /** Waits for what the player is given for the sound; empty when nothing came. */
    juce::String waitForOutcome (AppProcess& app, const juce::String& name)
    {
        juce::String outcome;
        waitFor (app, [&] { return (outcome = outcomeFor (name)).isNotEmpty(); });
        return outcome;
    }

    /** The names of the items the player was given, in the order it was given them. */
    juce::StringArray selectedNames() const
    {
        juce::StringArray names;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: newCloudItemSelectedInternal ["))
                names.add (line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false));

        return names;
    }

    /** The pack's sounds the player was given audio of, each once. */
    int countPackSoundsPlayed() const
    {
        juce::StringArray names;

        for (const auto& line : loaderLines())
            if (line.contains ("audio available") && line.contains (" name: Boom Bap Essentials "))
                names.addIfNotAlreadyThere (line.fromFirstOccurrenceOf (" name: ", false, false).upToFirstOccurrenceOf (" id: ", false, false));

        return names.size();
    }

    /** The loader's lines that refused a sound of the pack. */
    juce::StringArray packSoundsRefused() const
    {
        juce::StringArray refused;

        for (const auto& line : loaderLines())
            if (line.contains ("not available") && line.contains (" name: Boom Bap Essentials "))
                refused.add (line);

        return refused;
    }

    juce::StringArray clickAt (juce::Point<int> offset) const
    {
        return {"mousemove", "--sync", "--window", window, juce::String (offset.x), juce::String (offset.y),
                "click", "1"};
    }

    juce::String window;
};
} // namespace storepreviewstest

using storepreviewstest::firstResultOffset;
using storepreviewstest::packFirstRowOffset;
using storepreviewstest::packRowHeight;
using storepreviewstest::StorePreviewsEndToEndTest;

TEST_F (StorePreviewsEndToEndTest, EverySoundOfAPacksPageAndOfTheDemoLibraryPlaysOrSaysWhyNot)
{
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    // A pack of its own: its twelve sounds borrow the catalogue's, heard noised.
    follow (*app, "sonivault://product/130");
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/products/130.xml 200") > 0; }))
        << "the page never downloaded the pack";
    // The rows are clicked once the page shows all eight and stays as it is.
    ASSERT_TRUE (svtest::waitUntilAreaSettles (
        *app, svtest::screenAreaOfWindow (
                  window, {packFirstRowOffset.x - 20, packFirstRowOffset.y - 20, 240, 8 * packRowHeight})))
        << "the pack's page showed no sounds";
    svtest::keepScreenPicture ("store_previews_pack.png");

    for (int row = 0; row < 8; ++row)
    {
        SCOPED_TRACE (row);
        const auto played = countPackSoundsPlayed();
        ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt ({packFirstRowOffset.x, packFirstRowOffset.y + row * packRowHeight})}));
        ASSERT_TRUE (waitFor (*app, [&] { return countPackSoundsPlayed() > played || !packSoundsRefused().isEmpty(); }));
        EXPECT_TRUE (packSoundsRefused().isEmpty()) << packSoundsRefused().joinIntoString ("\n");
    }

    svtest::keepScreenPicture ("store_previews_pack_played.png");

    // The demo library, every item searched for by its name and clicked as the first result:
    // its sounds play (the loop and the REX loop uploaded, the store's demos), and the files
    // that hold no sound say that they have no preview, which is true of them.
    const juce::String noPreview ("file has no preview yet");
    std::vector<std::pair<juce::String, juce::String>> expected{
        {"Demo Beat Loop 120", "plays"}, {"Demo Rex Loop 120", "plays"}, {"Dusty Break 92", "plays"},
        {"Glass Pad C", "plays"},        {"Tape Hat Loop", "plays"},     {"Demo Kit", noPreview},
        {"Demo Lead", noPreview},        {"Untagged Pad", noPreview}};

    for (const auto* item : DemoCatalogue::demoLibraryItems())
        expected.emplace_back (item->name, "plays");

    for (const auto& [name, wanted] : expected)
    {
        SCOPED_TRACE (name);
        const auto selectedBefore = selectedNames().size();
        const auto searches = countLines ("alice/local/app.log", "url_search_startup");
        // The row from the name column's start: a short name ends well before the point clicked.
        const auto firstRow = svtest::screenAreaOfWindow (
            window, {firstResultOffset.x - 160, firstResultOffset.y - 10, 400, 20});
        const auto rowBefore = svtest::captureScreenArea (firstRow);
        ASSERT_NO_FATAL_FAILURE (follow (*app, "sonivault://search?text=" + juce::URL::addEscapeChars (name, false)));
        ASSERT_TRUE (waitFor (*app, [&] { return countLines ("alice/local/app.log", "url_search_startup") > searches; }));

        // The click waits for the search's own first row, drawn and settled: the row of the
        // search before, or a list still filling, would take it instead.
        const auto showsNewRow = [&] (const juce::Image& row)
        { return svtest::showsDetail (row) && !svtest::samePicture (row, rowBefore); };

        if (!svtest::waitUntilAreaSettles (*app, firstRow, showsNewRow, 20000) &&
            !svtest::waitUntilAreaSettles (*app, firstRow))
        {
            svtest::keepScreenPicture ("store_previews_no_first_row.png");
            FAIL() << "the search showed no results";
        }

        ASSERT_TRUE (svtest::sendToAppWindow (*app, {clickAt (firstResultOffset)}));
        ASSERT_TRUE (waitFor (*app, [&] { return selectedNames().size() > selectedBefore; })) << "the click selected nothing";
        const auto selected = selectedNames()[selectedBefore];
        EXPECT_TRUE (selected.startsWith (name)) << selected;
        EXPECT_EQ (waitForOutcome (*app, selected), wanted);

        if (name.startsWith ("Demo "))
            svtest::keepScreenPicture ("store_previews_library_" + name.replaceCharacter (' ', '_') + ".png");
    }
}

TEST_F (StorePreviewsEndToEndTest, ALabelsPageShowsTheSidebarLayoutItNames)
{
    auto app = startBrowser();
    ASSERT_TRUE (app->isRunning());
    const auto products = liveShopProducts();
    ASSERT_FALSE (products.empty());
    const auto page = "label/" + juce::String (shopLabelId (products.front().label));

    // The page's layout names "labels.xml"; the sidebar fetches it, and the picture only that
    // layout holds is fetched once its widget is made and shown.
    follow (*app, "sonivault://page/" + page);
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/layouts/" + page.toStdString() + " 200") > 0; }));
    ASSERT_TRUE (waitFor (*app, [&] { return countServiceRequests ("GET /api/layouts/sidebar/labels.xml 200") > 0; }))
        << "the page never asked for the sidebar layout it names";
    ASSERT_TRUE (
        waitFor (*app, [&] { return countServiceRequests ("GET /images/pages/all_packs.png 200") > 0; }))
        << "the sidebar never showed its picture";

    // The sidebar strip right of the page shows the layout's heading, list and picture, not its
    // "Loading..." line on a flat ground: many colours where the picture is drawn. The picture is
    // taken once the strip stays as it is.
    const auto frame = svtest::getWindowGeometry (window);
    ASSERT_FALSE (frame.isEmpty());
    const juce::Rectangle<int> strip (frame.getRight() - 360, frame.getY() + 150, 240,
                                      frame.getHeight() - 400);
    const auto countColours = [] (const juce::Image& shown)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < shown.getHeight(); y += 2)
            for (int x = 0; x < shown.getWidth(); x += 2)
                colours.insert (shown.getPixelAt (x, y).getARGB());

        return colours.size();
    };
    svtest::waitUntilAreaSettles (
        *app, strip, [&] (const juce::Image& shown) { return countColours (shown) > 64u; }, 20000);
    const auto picture = svtest::keepScreenPicture ("store_previews_label_sidebar.png");
    EXPECT_GT (countColours (picture.getClippedImage (strip)), 64u);
}

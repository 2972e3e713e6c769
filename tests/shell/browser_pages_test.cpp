// The pages the browser opens by itself: a results tab for each change of its own query (which it
// then clears; the launch page's category buttons make such changes), a label's page instead
// when the query is a label with more than ten products, and at start-up the address or file
// asked for, else the launch page with the advice from the third start on.

#include "sample_browser_fixture.h"

#include <api/product_information_database.h>
#include <browser/advice_dialog.h>
#include <browser/sv_action_queue.h>
#include <browser/sv_custom_url_handler.h>
#include <database/local_sample_database_schema.h>
#include <foundation/z_crash_submitter.h>
#include <results/sv_filter_results_view_container.h>
#include <product_content/sv_product_content_browser.h>
#include <store/sv_generic_page.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_tag_manager.h>

namespace samplebrowsertest
{
namespace
{
const juce::Uuid loopForgeTag ("5c1a0f3e-2b4d-4c6e-8f10-aa0000000001");    // 11 products
const juce::Uuid soundYardTag ("5c1a0f3e-2b4d-4c6e-8f10-aa0000000002");    // 10 enabled products
const juce::Uuid unknownLabelTag ("5c1a0f3e-2b4d-4c6e-8f10-aa0000000003"); // none in the catalogue
const juce::Uuid pagesKickTag ("0d7c2f44-5a1e-4f0e-9b9e-1d3f6a2b7c01");    // in the cached catalogue
// Ends the path of the label's page, which is "label/7" for this value.
constexpr int loopForgeLabelId = 7;
} // namespace

// Adds to the browser fixture a usage log in a temporary folder, recorded notices and helpers that
// edit the browser's own query. Tests change the query, call settle() and then count the open
// pages.
class BrowserPagesTest : public SampleBrowserTest
{
protected:
    void SetUp() override
    {
        SampleBrowserTest::SetUp();

        // A fatal assertion in the base SetUp() leaves only that function, so it has to be asked
        // for here before the browser is used.
        if (HasFatalFailure())
            return;

        waitForStartUpsLastStep();

        if (HasFatalFailure())
            return;

        // Written after start-up's last step, so each test begins with the advice not dismissed,
        // whatever was stored before.
        options().setValue (SettingsKeys::advice_window_dismissed, 0);
    }

    void TearDown() override
    {
        // The options outlive the fixture. Without this a later test would begin with the start
        // count or the dismissal left by this one.
        options().setValue (SettingsKeys::startup_count, 0);
        options().setValue (SettingsKeys::advice_window_dismissed, 0);
        SampleBrowserTest::TearDown();
    }

    zel::AppOptions& options() { return *zel::getAppOptions(); }
    svsdk::SearchQuery& query() { return browser->getSearchQuery(); }

    /** Lets the query's two-step change notification arrive and be answered. */
    void settle()
    {
        // A message posted while one round is delivered may have to wait for the next round. Three
        // rounds cover the two steps and one more for what the answer itself posts.
        for (int i = 0; i < 3; ++i)
            svtest::deliverPendingMessages();
    }

    juce::StringArray logLinesWith (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    /** The label branch of the catalogue, and products of two labels. */
    void addLabelsAndProducts()
    {
        auto& tags = *content->getServices().tagManager;

        // The order matters: the category comes before the three labels that name it as their
        // parent.
        for (auto [uuid, parent, name] :
             {std::tuple<juce::Uuid, juce::Uuid, const char*>{SpecialUuids::labelCategory,
                                                              SpecialUuids::tagTreeRoot, "labels"},
              {loopForgeTag, SpecialUuids::labelCategory, "Loop Forge"},
              {soundYardTag, SpecialUuids::labelCategory, "Sound Yard"},
              {unknownLabelTag, SpecialUuids::labelCategory, "Nobody Records"}})
        {
            svsdk::SvTag tag;
            tag.uuid = uuid;
            tag.parentId = parent;
            tag.name = name;
            tags.addTag (tag, false);
        }

        // Waits until the first catalogue update is in, so that it is not still under way when the
        // products are added and counted.
        ASSERT_TRUE (waitForFirstCatalogueUpdate());
        auto& db = content->getServices().productDatabase->getDatabase();
        auto* insert = db.prepare (
            "insert into products (id, title, labelname, labelid, enabled) values (?, ?, ?, ?, ?)");
        ASSERT_NE (insert, nullptr);

        const auto add = [insert] (int id, const char* label, int labelId, bool enabled)
        {
            // One statement serves all 22 rows, so it is reset before new values are bound to it.
            insert->reset();
            insert->bindInt (1, id);
            insert->bindText (2, "Pack " + juce::String (id));
            insert->bindText (3, label);
            insert->bindInt (4, labelId);
            insert->bindInt (5, enabled ? 1 : 0);
            EXPECT_TRUE (insert->step());
        };

        // Eleven is one over the limit of ten. The spelling alternates between six "Loop Forge"
        // and five "LOOP FORGE" under one label id, so a count by exact spelling would find only
        // six and miss the limit.
        for (int i = 0; i < 11; ++i)
            add (1000 + i, i % 2 == 0 ? "Loop Forge" : "LOOP FORGE", loopForgeLabelId, true);

        // Ten enabled products and one disabled: ten count.
        for (int i = 0; i < 11; ++i)
            add (2000 + i, "Sound Yard", 9, i != 0);

        // Leaves the statement reset after its last row, so it is not still in progress when the
        // browser queries the products.
        insert->reset();
    }

    // Declared before the analytics that write into it, so the folder is made first and removed
    // last.
    svtest::TempFolder logFolder;
    std::unique_ptr<SvAnalyticsManager> analytics =
        std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    svtest::RecordingNotify notifications;
};

//==============================================================================
TEST_F (BrowserPagesTest, EachChangeOfTheQueryOpensOneSearchingTabAndLeavesTheQueryEmpty)
{
    // The number of followed links carries over between tests. It starts from nothing here so that
    // the log can be checked for a count of exactly 1 and then 2.
    resetFollowedLinkCountForTests();
    const auto before = countPages<SvFilterResultsViewContainer>();

    // Several edits before the message thread gets round to them are one change.
    query().setProperty (svsdk::Ids::string, "snare roll");
    query().setTagState (pagesKickTag, 1);
    // Settled once after both edits. Settling between them would make them two changes and so two
    // tabs.
    settle();

    // Counts are compared with the one taken at the start, as the browser may already have pages
    // open. This one is an ASSERT because the lines below use the page.
    ASSERT_EQ (countPages<SvFilterResultsViewContainer>(), before + 1);
    auto* page = currentPage<SvFilterResultsViewContainer>();
    ASSERT_NE (page, nullptr);
    // The page holds a query of its own: text and tag are found there, while the browser's query
    // is already empty.
    EXPECT_EQ (page->getQuery().getProperty (svsdk::Ids::string).toString(), "snare roll");
    EXPECT_EQ (page->getQuery().getTagState (pagesKickTag), 1);
    EXPECT_FALSE (query().hasAnyCriteria()) << "the tab took the query over";
    EXPECT_EQ (query().getTagState (pagesKickTag), 0);

    const auto records = logLinesWith ("additional_data=fake_url_search_startup");
    // One record means one navigation, although two properties were edited.
    ASSERT_EQ (records.size(), 1);
    EXPECT_TRUE (records[0].contains ("criticality=INFO")) << records[0];
    EXPECT_TRUE (records[0].contains ("message=navigation;; url=sonivault://search")) << records[0];
    EXPECT_TRUE (records[0].contains ("source_description=searchQueryChanged;; user_action_count=1;; "))
        << records[0];

    // The next change is a tab of its own, and only that change is in it.
    query().setProperty (svsdk::Ids::string, "hats");
    settle();
    ASSERT_EQ (countPages<SvFilterResultsViewContainer>(), before + 2);
    // The kick tag of the first change is 0 here, which shows that it was not carried into the
    // second tab.
    EXPECT_EQ (currentPage<SvFilterResultsViewContainer>()->getQuery().getTagState (pagesKickTag), 0);
    EXPECT_EQ (logLinesWith ("user_action_count=2;; additional_data=fake_url_search_startup").size(), 1);

    // A change that narrows nothing (where to search) opens nothing.
    query().setProperty (svsdk::Ids::searchStore, !query().getPropertyAsBool (svsdk::Ids::searchStore));
    // The property was flipped and not set to a fixed value, so there surely was a change, and the
    // unchanged count is the browser's answer to it.
    settle();
    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), before + 2);

    // A search address opens its own page; the change it made opens no second one.
    browser->getNavigator().handleInternalUrl (SvURL ("sonivault://search?text=deep"));
    // The page is there before any message is delivered, so the address is followed within the
    // call. The same count after settling shows that the late notification of the query's change
    // was ignored.
    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), before + 3);
    settle();
    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), before + 3);
    EXPECT_FALSE (query().hasAnyCriteria());
    EXPECT_EQ (
        currentPage<SvFilterResultsViewContainer>()->getQuery().getProperty (svsdk::Ids::string).toString(),
        "deep");

    // ... and the change after it is a tab again.
    query().setProperty (svsdk::Ids::string, "deep");
    // The text is the same "deep" as in the address. It still counts as a change because the query
    // was emptied in between, and it shows that just one notification was skipped.
    settle();
    EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), before + 4);
}

TEST_F (BrowserPagesTest, ALaunchPageCategoryButtonOpensASearchTabForItsInstrumentTag)
{
    auto& tags = *content->getServices().tagManager;
    // A default juce::Uuid is a new random one, so this tag cannot meet one that is already in the
    // catalogue.
    const juce::Uuid drumsTag;

    // The buttons come from the children of the instrument category, so the category is added
    // first, then "Drums" below it.
    for (auto [uuid, parent, name] :
         {std::tuple<juce::Uuid, juce::Uuid, const char*>{SpecialUuids::instrumentCategory,
                                                          SpecialUuids::tagTreeRoot, "Instruments"},
          {drumsTag, SpecialUuids::instrumentCategory, "Drums"}})
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.parentId = parent;
        tag.name = name;
        tags.addTag (tag, false);
    }

    auto& stack = browser->getViewStack();
    auto* launch = dynamic_cast<SvLaunchPage*> (stack.getLayer (0));
    ASSERT_NE (launch, nullptr) << "the first tab is the launch page";
    // Looked up by the tag's name, and only after the tag has been added.
    auto* drums = launch->getInner().findButton ("Drums");
    ASSERT_NE (drums, nullptr);
    const auto before = countPages<SvFilterResultsViewContainer>();

    // Calls the button's handler directly, with no mouse involved. The handler only changes the
    // query; the tab opens when the notification is answered, hence settle().
    drums->onClick();
    settle();

    ASSERT_EQ (countPages<SvFilterResultsViewContainer>(), before + 1);
    auto* page = currentPage<SvFilterResultsViewContainer>();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getQuery().getTagState (drumsTag), 1);
    EXPECT_FALSE (query().hasAnyCriteria()) << "the tab took the query over";
}

TEST_F (BrowserPagesTest, ALabelAloneWithMoreThanTenProductsOpensTheLabelsPageInsteadOfATab)
{
    addLabelsAndProducts();

    // The helper's assertions end only the helper. Without this check the cases would run on an
    // incomplete catalogue.
    if (HasFatalFailure())
        return;

    // The first row is the one that opens the label's page, and the others each break one
    // condition: more than ten enabled products, a single label, no text, no other tag, state 1
    // and not 3, a name the catalogue knows, and a label and not the group.
    const struct
    {
        const char* label;
        std::vector<std::pair<juce::Uuid, int>> tags;
        juce::String text;
        bool opensLabelPage;
    } cases[] = {
        {"eleven products", {{loopForgeTag, 1}}, {}, true},
        {"ten enabled products", {{soundYardTag, 1}}, {}, false},
        {"two labels", {{loopForgeTag, 1}, {soundYardTag, 1}}, {}, false},
        {"a text beside the label", {{loopForgeTag, 1}}, "kick", false},
        {"another tag beside the label", {{loopForgeTag, 1}, {pagesKickTag, 1}}, {}, false},
        {"the label excluded", {{loopForgeTag, 3}}, {}, false},
        {"no label of that name", {{unknownLabelTag, 1}}, {}, false},
        {"the label group itself", {{SpecialUuids::labelCategory, 1}}, {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Pages opened by earlier cases stay open, so both counts are taken anew for each case.
        const auto results = countPages<SvFilterResultsViewContainer>();
        const auto labelPages = countPages<SvGenericPage>();

        for (auto [tag, state] : c.tags)
            query().setTagState (tag, state);

        if (c.text.isNotEmpty())
            query().setProperty (svsdk::Ids::string, c.text);

        settle();

        // Exactly one page opens per case, of one kind or the other; checking both counts catches
        // a label page that opens along with a tab.
        EXPECT_EQ (countPages<SvGenericPage>(), labelPages + (c.opensLabelPage ? 1 : 0));
        EXPECT_EQ (countPages<SvFilterResultsViewContainer>(), results + (c.opensLabelPage ? 0 : 1));
        // The query is emptied whichever page opens. The next case relies on this, as it only adds
        // its own tags and text.
        EXPECT_FALSE (query().hasAnyCriteria());

        if (c.opensLabelPage)
        {
            auto* page = currentPage<SvGenericPage>();
            ASSERT_NE (page, nullptr);
            EXPECT_EQ (page->pagePath, "label/" + juce::String (loopForgeLabelId));
        }
    }
}

//==============================================================================
TEST_F (BrowserPagesTest, TheStartOpensTheAddressElseTheFileElseTheLaunchPageWithAdviceFromTheThirdStart)
{
    // Holds the advice as an overlay on the browser, apart from the pages of the view stack.
    auto& holder = browser->getLayoutHolder();
    const juce::String productAddress ("sonivault://product/77");

    // Two session files, told apart by their keys.
    const svtest::TempFolder sessions;
    // Writes a minimal session file and gives back its full path, the form in which pendingFile is
    // set.
    const auto keyedSession = [&sessions] (const char* name, const char* key)
    {
        const auto file = sessions / name;
        EXPECT_TRUE (file.replaceWithText (juce::String ("<editorSession key=\"") + key + "\"/>"));
        return file.getFullPathName();
    };
    const auto sessionA = keyedSession ("a.svsession", "D"), sessionB = keyedSession ("b.svsession", "E");
    auto& session = *browser->getAuditionPlayer().getEditorSession();

    // The count rises only when the launch page is shown: 2 becomes 3 and brings the advice, while
    // the two cases with something to open keep their 5. The text "41" is read as a number and
    // becomes 42; "many" and -5 count as no earlier start and become 1.
    const struct
    {
        const char* label;
        juce::var countBefore;
        juce::String pendingUrl, pendingFile;
        juce::var countAfter;
        bool launchPageShown, advice, productPageOpened;
    } cases[] = {
        {"first start", juce::var(), {}, {}, 1, true, false, false},
        {"second start", 1, {}, {}, 2, true, false, false},
        {"third start", 2, {}, {}, 3, true, true, false},
        {"a later start, the count as text", "41", {}, {}, 42, true, true, false},
        {"an unreadable count is no start", "many", {}, {}, 1, true, false, false},
        {"a negative count is no start", -5, {}, {}, 1, true, false, false},
        {"the address wins over the file", 5, productAddress, sessionA, 5, false, false, true},
        {"the file", 5, {}, sessionB, 5, false, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Leaves the launch page first. Otherwise a launch page still showing from the previous
        // case would pass for one opened by this case.
        stack().showLayerNamed ("UserLibraryBrowser");
        const auto productPages = countPages<SvProductContentBrowser>();
        const auto sessionBefore = session.getFile();
        options().setValue (SettingsKeys::startup_count, c.countBefore);
        content->pendingUrl = c.pendingUrl;
        content->pendingFile = c.pendingFile;

        browser->openStartupTarget();
        svtest::deliverPendingMessages();

        // Both sides are cast because the stored count may be a number or a text.
        EXPECT_EQ ((int)options().getValue (SettingsKeys::startup_count), (int)c.countAfter);
        EXPECT_EQ (currentPage<SvLaunchPage>() != nullptr, c.launchPageShown);
        // The name alone is not enough: the check also asks whether an overlay is present at all.
        EXPECT_EQ (holder.getOverlayName() == "Suggestions and Advice" && holder.hasOverlay(), c.advice);
        EXPECT_EQ (countPages<SvProductContentBrowser>(), productPages + (c.productPageOpened ? 1 : 0));
        EXPECT_TRUE (content->pendingUrl.isEmpty()) << "an address is opened once";
        EXPECT_TRUE (content->pendingFile.isEmpty() || c.pendingUrl.isNotEmpty()) << "a file is opened once";
        // The session changes only when a file was given without an address. When the address
        // wins, sessionA must not have been opened, so the file is still the one from before.
        EXPECT_EQ (session.getFile(),
                   c.pendingFile.isNotEmpty() && c.pendingUrl.isEmpty() ? juce::File (c.pendingFile) : sessionBefore);

        if (c.advice)
        {
            ASSERT_NE (browser->getAdviceDialog(), nullptr);
            EXPECT_TRUE (browser->getAdviceDialog()->isVisible());
            EXPECT_EQ (browser->getAdviceDialog()->getBounds(), browser->getLocalBounds());
            // Closed so that the next case does not find this overlay and take it for its own.
            browser->getAdviceDialog()->close();
        }
    }

    // Dismissed for good, the advice stays away on later starts.
    options().setValue (SettingsKeys::startup_count, 7);
    content->getMessageBus().post<SvAdviceDialog::DismissAdviceMessage> (SvMessage::addOwnSamples);
    // The dismissal travels over the message bus, so it has to be delivered before the next start
    // asks about it.
    svtest::deliverPendingMessages();
    browser->openStartupTarget();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (holder.hasOverlay());
    // The count still goes from 7 to 8: dismissing the advice does not stop the starts from being
    // counted.
    EXPECT_EQ ((int)options().getValue (SettingsKeys::startup_count), 8);
}
} // namespace samplebrowsertest

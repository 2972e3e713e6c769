// What the page headers do besides their layout: when they rebuild from the record, which
// collection buttons they offer, how the buy panels they replace go, the mode changes that
// post message 9, the search box's hint and style, and the text colour.

#include "content_header_fixture.h"

#include <product_content/sv_content_cover.h>
#include <product_content/sv_content_titles.h>
#include <product_content/sv_product_description.h>
#include <searchbox/sv_search_box.h>
#include <store/sv_pack_demo_buttons.h>
#include <ui/sv_colour_scheme.h>

#include <tuple>

namespace contentheaderbehaviourtest
{
using namespace contentheadertest;
using R = juce::Rectangle<int>;

class ContentHeaderBehaviour : public ContentHeaderFixture
{
protected:
    void putContentTypes (int productId, const juce::String& title, const juce::String& contentTypesXml)
    {
        put ({productId, title, {}, {}, {}, "Label", 1, {}});
        StatementResetter update (
            HeaderPartsFixture::catalogue.getDatabase().prepare ("update products set contentTypes = ? where id = ?"));
        update->bindText (1, contentTypesXml);
        update->bindInt64 (2, productId);

        while (update->step() && !update->done)
        {
        }

        ASSERT_FALSE (update->failed) << update->errorText;
    }

    /** Records that differ only in ownership count as the same value: give each case its name. */
    static Record sharedCollection (bool owned, int sharing, bool favouritesList = false,
                                    const juce::String& name = "Night Drive")
    {
        auto r = collectionRecord (name, "dj_ana", owned, favouritesList, "Late drives.");
        r.shared = sharing;
        return r;
    }
};

juce::String hintOf (ContentHeader& h) { return h.getMiniSearch().getEditor().getTextToShowWhenEmpty(); }
} // namespace contentheaderbehaviourtest

//==============================================================================
namespace contentheaderbehaviourtest
{
TEST_F (ContentHeaderBehaviour, ACollectionRecordNotYetLoadedChangesNothing)
{
    auto& h = makeCollectionHeader();

    // Until the record arrives: title, toggle, description and search box only.
    const auto showsOnlyTheFixedParts = [&h]
    {
        return h.getCover() == nullptr && h.getTagBar() == nullptr && h.getPurchasePanel() == nullptr &&
               h.getTitle().isVisible() && h.getMiniSearch().getParentComponent() == &h;
    };

    EXPECT_TRUE (showsOnlyTheFixedParts());
    deliverAnnouncements(); // the default record: no collection, no product
    EXPECT_TRUE (showsOnlyTheFixedParts());
    h.refresh (true);
    EXPECT_TRUE (showsOnlyTheFixedParts());
    EXPECT_FALSE (h.isOwnCollection());
    EXPECT_TRUE (h.getCopyLinkButton().getCollection().isNull());

    // The record's arrival is the first refresh.
    setRecord (sharedCollection (true, 1));
    deliverAnnouncements();
    ASSERT_NE (h.getCover(), nullptr);
    ASSERT_NE (h.getTagBar(), nullptr);
    ASSERT_NE (h.getPurchasePanel(), nullptr);
    EXPECT_EQ (h.getCover()->getRecord().title, "Night Drive");
    EXPECT_TRUE (h.isOwnCollection());
    EXPECT_EQ (h.getSharingState(), 1);
    EXPECT_EQ (h.getCopyLinkButton().getCollection(), record.get().collectionId);
    EXPECT_EQ (h.getEditMenuButton().getCollection(), record.get().collectionId);
    EXPECT_EQ (h.getShareButton().getCollection(), record.get().collectionId);
    EXPECT_TRUE (h.getShareButton().isPublic());
    EXPECT_EQ (h.getShareButton().getTooltip(), "Make your collection private");
}

TEST_F (ContentHeaderBehaviour, AProductHeaderMakesItsRecordPartsAtEachRefreshAndKeepsItsMode)
{
    auto& h = makeProductHeader();
    const auto makesNothing = [&h]
    {
        return h.getCover() == nullptr && h.getTagBar() == nullptr && h.getPurchasePanel() == nullptr &&
               h.getPreviewButton() == nullptr;
    };

    // Before the catalogue's record has come there is no pack to sell or to preview.
    EXPECT_TRUE (makesNothing());
    deliverAnnouncements();
    EXPECT_TRUE (makesNothing());
    h.refresh (false);
    EXPECT_TRUE (makesNothing());
    EXPECT_EQ (api.lookups.load(), 0);

    put ({7, "Deep House Drums", {}, {}, {}, "Night Label", 42, {}});
    setDemoSong (7, "https://cdn.example/7.ogg");
    setRecord (productRecord (7, "Deep House Drums", "Night Label", 42, "House"));
    deliverAnnouncements();
    ASSERT_NE (h.getCover(), nullptr);
    ASSERT_NE (h.getTagBar(), nullptr);
    ASSERT_NE (h.getPurchasePanel(), nullptr);
    ASSERT_NE (h.getPreviewButton(), nullptr);

    // The preview plays the pack; it shows only while the mouse is over the cover, which keeps
    // the clicks of its image to itself.
    EXPECT_EQ (h.getPreviewButton()->getDemoUrl(), "sonivault://playpreview/7");
    EXPECT_FALSE (h.getPreviewButton()->isVisible());
    EXPECT_EQ (h.getPreviewButton()->getBounds(), DemoPlayInfoButton::computePlacement (h.getCover()->getBounds()));
    bool selfClicks = false, childClicks = true;
    h.getCover()->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_TRUE (selfClicks);
    EXPECT_FALSE (childClicks);

    // A changed record makes new parts; the mode the user chose stays.
    h.setDisplayMode (ContentHeader::expanded);
    h.resized();
    const juce::Component::SafePointer<juce::Component> oldCover (h.getCover());
    setRecord (productRecord (7, "Deep House Drums Vol. 2", "Night Label", 42, "House"));
    deliverAnnouncements();
    EXPECT_EQ (oldCover, nullptr);
    EXPECT_EQ (h.getCover()->getRecord().title, "Deep House Drums Vol. 2");
    EXPECT_EQ (h.getDisplayMode(), ContentHeader::expanded);
    EXPECT_TRUE (h.getTagBar()->isExpanded());
    EXPECT_EQ (h.getPreviewButton()->getBounds(), DemoPlayInfoButton::computePlacement (h.getCover()->getBounds()));

    // A pack without a demo song offers no demo over its cover.
    put ({8, "Quiet Pack", {}, {}, {}, "Night Label", 42, {}});
    setRecord (productRecord (8, "Quiet Pack", "Night Label", 42, "House"));
    deliverAnnouncements();
    ASSERT_NE (h.getPreviewButton(), nullptr);
    EXPECT_EQ (h.getPreviewButton()->getDemoUrl(), "");
    EXPECT_FALSE (h.getPreviewButton()->getDemoButton().isVisible());
}

TEST_F (ContentHeaderBehaviour, AReplacedPackPanelWaitsInTheCollectorForItsLookUp)
{
    api.hold = true;
    setRecord (productRecord (7, "Deep House Drums", "Night Label", 42, "House"));
    auto& h = makeProductHeader();
    deliverAnnouncements();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return api.inLookup.load(); }));

    const juce::Component::SafePointer<juce::Component> oldPanel (h.getPurchasePanel());
    auto* oldThread = static_cast<juce::Thread*> (h.getPurchasePanel());
    h.refresh (false);

    // The old panel's price thread is still busy: it is out of the header but not yet deleted.
    ASSERT_NE (oldPanel, nullptr);
    EXPECT_NE (oldPanel.getComponent(), h.getPurchasePanel());
    EXPECT_EQ (oldPanel->getParentComponent(), nullptr);
    EXPECT_TRUE (oldThread->threadShouldExit());
    EXPECT_EQ (collector->getNumPending(), 1);
    EXPECT_EQ (h.getPurchasePanel()->getParentComponent(), &h);

    api.hold = false;
    api.release.signal();
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return oldPanel == nullptr; })) << "deleted once its thread ends";
}

TEST_F (ContentHeaderBehaviour, ACollectionPanelIsReplacedOnlyWhenAskedToRebuild)
{
    setRecord (sharedCollection (true, 1));
    auto& h = makeCollectionHeader();
    deliverAnnouncements();
    const juce::Component::SafePointer<juce::Component> first (h.getPurchasePanel());
    ASSERT_NE (first, nullptr);

    h.refresh (false);
    EXPECT_EQ (first.getComponent(), h.getPurchasePanel());

    // It owns no thread: the old one goes at once.
    h.refresh (true);
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (h.getPurchasePanel(), nullptr);
    EXPECT_EQ (h.getPurchasePanel()->getParentComponent(), &h);
    EXPECT_EQ (collector->getNumPending(), 0);
}

TEST_F (ContentHeaderBehaviour, TheButtonStripOffersWhatTheCollectionAllows)
{
    struct StripCase
    {
        const char* name;
        bool owned, favouritesList;
        int sharing;
        R edit, share, copyLink; // empty: hidden
        bool followVisible;
    };

    // The strip of a 900-wide normal header: (471, 24, 179, 52), filled from its right end.
    const StripCase cases[] = {
        {"own public", true, false, 1, R (630, 24, 20, 52), R (560, 24, 70, 52), R (530, 24, 30, 52), false},
        {"own private", true, false, 0, R (630, 24, 20, 52), R (560, 24, 70, 52), {}, false},
        {"own, third state", true, false, 2, R (630, 24, 20, 52), {}, R (600, 24, 30, 52), false},
        {"own favourites list", true, true, 1, R (630, 24, 20, 52), {}, R (600, 24, 30, 52), false},
        {"another user's public", false, false, 1, {}, {}, R (620, 24, 30, 52), true},
        {"another user's private", false, false, 0, {}, {}, {}, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRecord (sharedCollection (c.owned, c.sharing, c.favouritesList, c.name));
        auto& h = makeCollectionHeader();
        deliverAnnouncements();

        const auto check = [] (juce::Component& button, R expected)
        {
            EXPECT_EQ (button.isVisible(), !expected.isEmpty()) << button.getName();

            if (!expected.isEmpty())
            {
                EXPECT_EQ (button.getBounds(), expected) << button.getName();
            }
        };

        check (h.getEditMenuButton(), c.edit);
        check (h.getShareButton(), c.share);
        check (h.getCopyLinkButton(), c.copyLink);
        EXPECT_EQ (static_cast<CollectionTitle&> (h.getTitle()).isFollowButtonVisible(), c.followVisible);
        EXPECT_EQ (h.getShareButton().isPublic(), c.sharing == 1);
    }
}

TEST_F (ContentHeaderBehaviour, ModeChangesFollowTheLargeFlagAndPostMessage9)
{
    using M = ContentHeader::DisplayMode;
    using namespace Tags;
    addItem ({kick, loop});
    addItem ({bass, oneShot});

    enum Action
    {
        moreLess,
        hiddenTags,
        tagButton
    };

    struct ModeCase
    {
        const char* name;
        M start;
        bool large;
        std::vector<Action> actions;
        std::vector<M> modes; // after each action
    };

    const ModeCase cases[] = {
        {"normal: More, Less", M::normal, true, {moreLess, moreLess}, {M::expanded, M::normal}},
        {"compact: More, Less", M::compact, false, {moreLess, moreLess}, {M::expanded, M::compact}},
        {"compact: the hidden tags", M::compact, false, {hiddenTags, hiddenTags}, {M::expanded, M::expanded}},
        {"expanded: a tag, large", M::expanded, true, {tagButton}, {M::normal}},
        {"expanded: a tag, not large", M::expanded, false, {tagButton}, {M::compact}},
        {"compact: a tag", M::compact, false, {tagButton}, {M::compact}},
    };

    for (bool collection : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (collection ? "collection, " : "product, ") + c.name);
            setRecord (collection ? sharedCollection (true, 1) : productRecord (7, "Drums", "Label", 1, "House"));
            for (const auto& tag : query.getIncludedTags())
                query.getTagStateHolder().removeTag (tag);
            auto& h = collection ? static_cast<ContentHeader&> (makeCollectionHeader())
                                 : static_cast<ContentHeader&> (makeProductHeader());
            deliverAnnouncements();
            h.setDisplayMode (c.start);
            layOut (h, 900, c.large ? 220 : 120, c.large);
            ASSERT_EQ (h.getDisplayMode(), c.start);

            svtest::BusCounter relayouts (bus, {ContentHeader::RelayoutMessage::identifier});

            for (size_t i = 0; i < c.actions.size(); ++i)
            {
                auto& bar = *h.getTagBar();

                switch (c.actions[i])
                {
                    case moreLess: h.getMoreLessButton().triggerClick(); break;
                    case hiddenTags: bar.getHiddenTagsLabel().triggerClick(); break;
                    case tagButton:
                        ASSERT_GT (bar.getNumButtons(), 0);
                        bar.getButton (0)->triggerClick();
                        break;
                }

                svtest::deliverPendingMessages();
                EXPECT_EQ (h.getDisplayMode(), c.modes[i]) << "after action " << i;
                EXPECT_EQ (h.getMoreLessButton().getToggleState(), c.modes[i] == M::expanded);
                EXPECT_EQ (h.getTagBar()->isExpanded(), c.modes[i] == M::expanded);
                EXPECT_EQ (relayouts.counts[ContentHeader::RelayoutMessage::identifier], (int)i + 1);
            }

            if (c.actions.back() == tagButton)
            {
                EXPECT_EQ (query.getIncludedTags().size(), 1u) << "the tag button filters the page";
            }
        }
}

TEST_F (ContentHeaderBehaviour, TheMiniSearchSaysWhatItFiltersAndFollowsTheColourScheme)
{
    struct HintCase
    {
        int pageKind;
        const char* hint;
    };

    for (const auto& c : {HintCase{PageSearchContext::packPage, "filter product"},
                          HintCase{PageSearchContext::collectionPage, "filter collection"}})
    {
        SCOPED_TRACE (c.hint);
        auto& h = c.pageKind == PageSearchContext::collectionPage ? static_cast<ContentHeader&> (makeCollectionHeader())
                                                                  : static_cast<ContentHeader&> (makeProductHeader());
        EXPECT_EQ (hintOf (h), c.hint);
        EXPECT_EQ (h.getMiniSearch().getName(), "mini_search");
        EXPECT_EQ (h.getDescriptionViewport().getName(), "Product Description");
        EXPECT_EQ (h.getDescriptionViewport().getViewedComponent(), &h.getDescription());
        EXPECT_EQ (h.getMoreLessButton().getName(), "ProductHeaderMoreLessButton");
    }

    // A new scheme restyles the box once message 3 arrives.
    const auto saved = std::make_tuple (SvColours::filterBoxFg, SvColours::filterBoxBg, SvColours::filterBoxTextHighlight,
                                        SvColours::filterBoxHintText, SvColours::accent);
    SvColours::filterBoxFg = juce::Colour (0xffff0000);
    SvColours::filterBoxBg = juce::Colour (0xff102030);
    SvColours::filterBoxTextHighlight = juce::Colour (0xff405060);
    SvColours::filterBoxHintText = juce::Colour (0xff708090);
    SvColours::accent = juce::Colour (0xff00ff00);
    EXPECT_NE (header->getMiniSearch().getStyle().backgroundColour, 0xff102030u) << "not before the message";

    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    svtest::deliverPendingMessages();
    const auto style = header->getMiniSearch().getStyle();
    std::tie (SvColours::filterBoxFg, SvColours::filterBoxBg, SvColours::filterBoxTextHighlight,
              SvColours::filterBoxHintText, SvColours::accent) = saved;

    EXPECT_EQ (style.textColour, 0xffff0000u);
    EXPECT_EQ (style.backgroundColour, 0xff102030u);
    EXPECT_EQ (style.highlightColour, 0xff405060u);
    EXPECT_EQ (style.placeholderColour, 0xff708090u);
    EXPECT_EQ (style.caretColour, 0xff00ff00u);
    EXPECT_EQ (style.iconColour, 0x99ff0000u);
    EXPECT_NEAR (juce::Colour (style.lastColour).getSaturation(), 0.5f, 0.01f);
    EXPECT_EQ (juce::Colour (style.lastColour).getHue(), 0.0f);
}

TEST_F (ContentHeaderBehaviour, DarkTextReachesEveryTextPart)
{
    setRecord (sharedCollection (true, 1));
    auto& h = makeCollectionHeader();
    deliverAnnouncements();
    EXPECT_EQ (h.getMoreLessButton().getIconColour(), SvColours::productTitleFg);

    for (bool dark : {true, false})
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        const auto expected = juce::Colour (dark ? 0xff000000 : 0xffffffff);
        h.setDarkText (dark);
        EXPECT_EQ (h.getTextColour(), expected);
        EXPECT_EQ (h.getDescription().getTextColour(), expected);
        EXPECT_EQ (h.getTitle().getTextColour(), expected);
        EXPECT_EQ (h.getMoreLessButton().getIconColour(), expected);
        EXPECT_EQ (h.getEditMenuButton().getIconColour(), expected);
        EXPECT_EQ (h.getShareButton().getIconColour(), expected);
        EXPECT_EQ (h.getCopyLinkButton().getIconColour(), expected);
    }
}

TEST_F (ContentHeaderBehaviour, InstrumentContentCountsItemsThatAreNotAudio)
{
    struct InstrumentCase
    {
        const char* contentTypes;
        bool instrument;
    };

    const InstrumentCase cases[] = {
        {"<contentTypes><type>Sonivault Ravu</type></contentTypes>", true},
        {"<contentTypes><type>Loops</type><type>Sonivault Dadi</type></contentTypes>", true},
        {"<contentTypes><type>Loops</type><type>sonivault ravu kit</type></contentTypes>", false},
        {"", false},
    };

    using namespace Tags;
    addItem ({kick, loop}, false); // a patch file: no "wav" tag
    addItem ({kick, loop}, false);

    int productId = 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.contentTypes);
        putContentTypes (++productId, "Some pack", c.contentTypes);
        EXPECT_EQ (ProductContentHeader::isInstrumentContent (ProductInfo (productId, HeaderPartsFixture::catalogue)),
                   c.instrument);

        setRecord (productRecord (productId, "Some pack", "Label", 1, "House"));
        auto& h = makeProductHeader();
        deliverAnnouncements();
        ASSERT_NE (h.getTagBar(), nullptr);
        EXPECT_EQ (h.getTagBar()->getNumButtons() > 0, c.instrument) << "only instruments count the patches";
    }
}
} // namespace contentheaderbehaviourtest

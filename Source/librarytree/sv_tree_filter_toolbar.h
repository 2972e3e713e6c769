#pragma once

#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <foundation/sv_message_manager.h>
#include <searchbox/sv_search_box.h>
#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CloudItemTree;

//==============================================================================
/**
    The bar above the library tree: the tree's filter search box and three buttons, "Add
    Samples..." (import the user's own samples), the double-pane switch and "Hide Small Packs".

    Single pane, the search box and the hide button share the first 600 pixels and the other two
    buttons sit at the right. In the double-pane view the search box spans the bar and a bottom
    row labels the panes "Folders" (with the hide button) and "Results" (with the other two).
    In a window narrower than 700 pixels the add and double-pane buttons show their icons only.

    The search box edits the tree's filter query; when it wants more or fewer text lines (1 to
    4) the tree makes room. The search box is made only when the services hold a tag catalogue
    and a tag look and feel.

    Message thread only.
*/
class CloudItemTreeFilterToolbar : public juce::Component,
                                   private zel::AppOptions::Listener,
                                   private svsdk::SearchBox::Listener
{
public:
    /** Windows narrower than this drop the texts of the add and double-pane buttons. */
    static constexpr int narrowWindowWidth = 700;

    /** The add button's width in a narrow window: its icon alone. */
    static constexpr int narrowAddButtonWidth = 34;

    /** Packs with fewer samples than this are hidden by the hide button. */
    static constexpr int smallPackSize = 5;

    /** The command that imports the user's own samples. */
    static constexpr int addSamplesCommand = 5203;

    /** The icon-font glyph of the double-pane button. */
    static constexpr int doublePaneGlyph = 0xf0db;

    class AddUserContentButton;
    class SearchResultsPaneButton;
    class HideSmallPacksButton;

    /** @param services      copied; options, bus, command manager, tag catalogue and look
        @param searchOwner   the page's search context: its available tags feed the search
                             box's completions; may be null
        @param tree          the tree whose filter query the search box edits; must outlive
                             the toolbar
    */
    CloudItemTreeFilterToolbar (const SystemContext& services, PageSearchContext* searchOwner,
                                CloudItemTree& tree);
    ~CloudItemTreeFilterToolbar() override;

    //==============================================================================
    /** Switches the page's double-pane view; the page that builds the results column sets it.
        Unset, the double-pane button does nothing.
    */
    std::function<void (bool shouldBeDoublePane)> setDoublePane;

    /** The x position of the results view inside the tree in the double-pane view; unset, the
        middle of the toolbar.
    */
    std::function<int()> getPaneSplit;

    //==============================================================================
    /** True when the outermost parent component is narrower than 700 pixels. */
    bool isNarrowWindow() const;

    /** Re-applies the search box's colours (bus message 3 calls it). */
    void applySearchBoxStyle();

    /** Null when the services had no tag catalogue or tag look and feel. */
    svsdk::SearchBox* getSearchBox() noexcept { return searchBox.get(); }
    juce::Button& getAddButton() noexcept;
    juce::Button& getDoublePaneButton() noexcept;
    juce::Button& getHideButton() noexcept;

    /** The text lines the search box asked for, 1 to 4. */
    int getSearchLines() const noexcept { return searchLines; }

    /** Where "Folders" and "Results" are drawn; empty outside the double-pane view. */
    juce::Rectangle<int> getFoldersLabelArea() const noexcept { return foldersLabelArea; }
    juce::Rectangle<int> getResultsLabelArea() const noexcept { return resultsLabelArea; }

    /** The search box asks for this many text lines: 1 to 4 kept, the tree told, then laid out. */
    void numberOfLinesChanged (int numberOfLines) override;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void optionsChanged (const juce::Identifier&) override { repaint(); }
    bool isDoublePaneLayout() const;
    void layOutSinglePane (int w, int h, int addWidth);
    void layOutDoublePane (int w, int h, int addWidth);
    void setSearchBoxBounds (juce::Rectangle<int> area);

    SystemContext services;
    std::unique_ptr<SearchResultsPaneButton> doublePaneButton;
    std::unique_ptr<HideSmallPacksButton> hideButton;
    PageSearchContext* searchOwner = nullptr;
    CloudItemTree* tree = nullptr;
    std::unique_ptr<AddUserContentButton> addButton;
    std::unique_ptr<svsdk::TagStateCache> ownTagCache; // when the owner offers no tags
    std::unique_ptr<svsdk::SearchBox> searchBox;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> styleHandler;
    juce::Rectangle<int> foldersLabelArea, resultsLabelArea;
    int searchLines = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudItemTreeFilterToolbar)
};

//==============================================================================
/** "Add Samples...": runs the import command, then shows all packs again. */
class CloudItemTreeFilterToolbar::AddUserContentButton : public juce::Button
{
public:
    AddUserContentButton (const SystemContext& services, CloudItemTree& tree,
                          CloudItemTreeFilterToolbar& toolbar);

    /** The text's bold 12-point width plus the icon, or the icon alone in a narrow window. */
    int getIdealWidth() const;

    /** @internal */
    void clicked() override;
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    SystemContext services;
    CloudItemTree& tree;
    CloudItemTreeFilterToolbar& toolbar;
};

/** "Double Pane View": switches the double-pane view on and off. */
class CloudItemTreeFilterToolbar::SearchResultsPaneButton : public juce::Button
{
public:
    SearchResultsPaneButton (const SystemContext& services, CloudItemTreeFilterToolbar& toolbar);

    /** @internal */
    void clicked() override;
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    SystemContext services;
    CloudItemTreeFilterToolbar& toolbar;
};

/** "Hide Small Packs": a text in the accent colour that toggles the hiding of small packs. */
class CloudItemTreeFilterToolbar::HideSmallPacksButton : public juce::Button
{
public:
    HideSmallPacksButton (const SystemContext& services, CloudItemTreeFilterToolbar& toolbar);

    /** "Show all packs" while small packs are hidden, else "Hide small packs". */
    juce::String getShownText() const;

    /** @internal */
    void clicked() override;
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    SystemContext services;
    CloudItemTreeFilterToolbar& toolbar;
};

#pragma once

#include <browser/sv_custom_url_handler.h>
#include <browser/sv_page_search_context.h>
#include <browser/sv_system_context.h>
#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_log_event.h>
#include <searchbox/sv_search_box.h>
#include <store/sv_product_information_provider.h>
#include <svsdk/sv_tag_manager.h>
#include <ui/application_commands.h>
#include <ui/sv_reel_logo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class RecentSearchRecorder;
class SavedSearchStore;

//==============================================================================
/**
    What the launch page works with: the browser's services and its own search, whose query the
    category buttons and the recent searches change (the browser then opens the search).

    Nothing is owned; everything must outlive the page. The page builds no search box without a
    tag catalogue, its look and feel, a query and a set of available tags.
*/
struct LaunchPageContext
{
    /** The browser's services: the tag catalogue and its look and feel, the options store, the
        message bus, the product catalogue.
    */
    SystemContext services;

    /** The browser's own search: its query and the tags its search boxes offer. */
    PageSearchContext* browserSearch = nullptr;

    /** The saved searches ("saved_searches.xml") the box and the recent-searches menu offer; may be null. */
    SavedSearchStore* savedSearches = nullptr;

    /** The browser's recent searches; may be null (the menu then lists saved searches only). */
    RecentSearchRecorder* recentSearches = nullptr;

    /** The name of the sidebar the browser shows now ("no" for none); empty function: "no". */
    std::function<juce::String()> currentSidebar;

    /** Follows an internal address: (bus, address, source description). */
    std::function<void (SimpleMessageManager&, const juce::String&, const juce::String&)> launchLink{
        launchCustomUrl};

    /** Where the page's commands go on to (the audition player's); may be null. */
    juce::ApplicationCommandTarget* nextCommandTarget = nullptr;
};

//==============================================================================
/**
    A large square button of the launch page: a coloured 80 x 80 square with an icon, and the
    label below it. Component name "SearchTagBtn" followed by the label.

    The three colours are scheme colours read at every paint; the icon is drawn with its black
    replaced by the icon colour.
*/
class SvLaunchButton : public juce::Button
{
public:
    /** @param background, iconColour, outline  scheme colour variables (static storage)
        @param icon       null draws no picture
        @param iconInset  how much smaller than 39 the icon's square is
    */
    SvLaunchButton (const juce::Colour& background, const juce::Colour& iconColour,
                    const juce::Colour& outline, const juce::String& label,
                    std::unique_ptr<juce::Drawable> icon, float iconInset);

    const juce::String& getLabel() const noexcept { return label; }
    const juce::Drawable* getIcon() const noexcept { return icon.get(); }

    /** The instrument tag last found for the label: null until one is found. */
    const juce::Uuid& getBoundTag() const noexcept { return boundTag; }
    void setBoundTag (const juce::Uuid& tag) noexcept { boundTag = tag; }

    juce::Rectangle<float> getSquareArea() const noexcept { return square; }
    juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }
    juce::Rectangle<float> getBackgroundArea() const noexcept { return backgroundArea; }
    juce::Rectangle<float> getLabelArea() const noexcept { return labelArea; }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void resized() override;

private:
    const juce::Colour &background, &iconColour, &outline;
    juce::String label;
    std::unique_ptr<juce::Drawable> icon, recolouredIcon;
    juce::Colour recolouredWith;
    float iconInset;
    juce::Uuid boundTag = juce::Uuid::null();
    juce::Rectangle<float> square, iconArea, backgroundArea, labelArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLaunchButton)
};

/** "Recent Searches", right-aligned; a click opens the recent and saved searches menu. */
class SvLaunchRecentSearchesButton : public juce::Button
{
public:
    SvLaunchRecentSearchesButton();
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

//==============================================================================
/**
    The launch page's content: the logo, "Recent Searches", the search box and the grid of
    buttons (twelve instrument categories, then "Browse Packs" and "Browse Collections").

    A category button finds its instrument tag when clicked, below the instrument root, by name
    ignoring case, and puts it into the browser's query. The tags are also looked up again
    whenever the tag catalogue changes, so a catalogue that loads after the page was made is seen;
    a label the catalogue has no tag for changes nothing and logs a warning.
*/
class SvLaunchPageInner : public juce::Component,
                          private svsdk::SearchBox::Listener,
                          private svsdk::TagManager::Listener
{
public:
    /** @param context  must outlive the inner */
    explicit SvLaunchPageInner (const LaunchPageContext& context);
    ~SvLaunchPageInner() override;

    /** Adds a category button whose click puts the instrument tag named like the label into the
        query. The colours are scheme colour variables.
    */
    SvLaunchButton& addCategoryButton (const juce::Colour& background, const juce::Colour& iconColour,
                                       const juce::Colour& outline, const juce::String& label,
                                       std::unique_ptr<juce::Drawable> icon);

    /** The height the content needs at a width: lines x 25 + rows x 165 + 344. */
    int getPreferredHeight (int width) const;

    /** The search box reports its number of text lines: the inner takes its new preferred height. */
    void searchBoxLinesChanged (int numberOfLines);

    /** The button columns for a content column width: (c + 30) / 130, but at least one. */
    static int getNumberOfColumns (int contentWidth);

    const juce::OwnedArray<SvLaunchButton>& getButtons() const noexcept { return buttons; }
    SvLaunchButton* findButton (const juce::String& label) const;
    SvLaunchRecentSearchesButton& getRecentSearchesButton() noexcept { return recentSearchesButton; }
    svsdk::SearchBox* getSearchBox() const noexcept { return searchBox.get(); }
    juce::Drawable* getLogo() const noexcept { return logo.get(); }
    int getSearchBoxLines() const noexcept { return searchBoxLines; }

    /** The instrument tag named like the label (ignoring case), below the instrument root; null
        when the catalogue has none (or there is no catalogue).
    */
    juce::Uuid findCategoryTag (const juce::String& label) const;

    /** Makes a recent or saved search (its stored tree) the browser's query, which then runs it.
        The query's content is replaced in place: the search box and the browser keep the object.
    */
    void openStoredSearch (const juce::ValueTree& search);

    /** The record a category click without a tag logs. */
    static LogEvent makeMissingTagRecord (const juce::String& label);

    void resized() override;

private:
    void numberOfLinesChanged (int numberOfLines) override { searchBoxLinesChanged (numberOfLines); }
    void tagsChanged() override;
    void bindCategoryTags();
    void categoryClicked (SvLaunchButton& button);
    void addBrowseButton (const juce::Colour& background, const juce::Colour& iconColour,
                          const juce::Colour& outline, const juce::String& label,
                          const juce::String& iconFile, float iconInset, const juce::String& address);
    void showRecentSearches();

    const LaunchPageContext& context;
    int searchBoxLines = 1;
    std::unique_ptr<juce::Drawable> logo;
    juce::OwnedArray<SvLaunchButton> buttons;
    int numberOfCategoryButtons = 0;
    SvLaunchRecentSearchesButton recentSearchesButton;
    SvProductInformationProvider productInformation;
    std::unique_ptr<svsdk::SearchBox> searchBox;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SvLaunchPageInner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLaunchPageInner)
};

//==============================================================================
/**
    The browser's first tab, "Search": the search start page, with the content centred in a
    viewport over the reel logo, and near the top right corner a hint at the tag view for users
    who never opened it while no sidebar is shown.

    It can neither be closed nor dragged and is not written into the workspace (the browser
    makes it at every start). Component name "Launch Page".
*/
class SvLaunchPage : public juce::Component,
                     public ApplicationCommands,
                     public ViewStackLayer,
                     public ReelLogoBackgroundHelper
{
public:
    /** @param context  copied; what it points to must outlive the page */
    SvLaunchPage (const LaunchPageContext& context, juce::ApplicationCommandManager& commandManager);
    ~SvLaunchPage() override;

    SvLaunchPageInner& getInner() noexcept { return inner; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** True when the hint is drawn: the tag view never opened and no sidebar shown. */
    bool isHintShown() const;

    /** The hint's text. */
    static constexpr const char* hintText = "Looking for the list of all instruments and genres?";

    //==============================================================================
    juce::String getTitle() override { return "Search"; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return false; }
    void addToWorkspace (WorkspaceData&) override {} // made again at every start
    bool allowsAuditionPlayer() override { return true; }
    int getTabIcon() override;
    bool isTabFixed() override { return true; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    LaunchPageContext context;
    SvLaunchPageInner inner{context};
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLaunchPage)
};

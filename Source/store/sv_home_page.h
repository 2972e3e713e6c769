#pragma once

#include "sv_generic_page.h"
#include "sv_page_content.h"
#include "sv_page_dynamic_sidebar.h"
#include "sv_viewport_with_listener.h"

#include <api/product_information_database.h>
#include <browser/sv_view_stack_layer.h>
#include <foundation/sv_app_services.h>
#include <foundation/sv_message_manager.h>
#include <ui/application_commands.h>
#include <ui/sv_reel_logo.h>

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The browser's "Explore" tab: the store's home page as the service lays it out (page "/"),
    scrolling over the reel logo, with the layout's sidebar column at its right.

    Built again when the catalogue changes, loaded again when the catalogue announces applied
    updates (bus message 41). Its tab can neither be closed nor dragged, it is not written into
    the workspace (the browser makes it at every start), and while it is shown the audition
    player and the docked panel are hidden. The scroll bars follow "scrollbar_style". Component
    name "Home Page". Message thread only.
*/
class SvHomePage : public juce::Component,
                   public ApplicationCommands,
                   public ViewStackLayer,
                   public ReelLogoBackgroundHelper,
                   private ProductInformationDatabase::Listener,
                   private zel::AppOptions::Listener,
                   private juce::ComponentListener
{
public:
    /** @param nextCommandTarget  where commands go on to (the audition player's); may be null */
    SvHomePage (const AppServices& services, juce::ApplicationCommandManager& commandManager,
                juce::ApplicationCommandTarget* nextCommandTarget);
    ~SvHomePage() override;

    /** Replaces the content by a new one for "/", which loads afresh. */
    void rebuildContent();

    /** Applies the option "scrollbar_style" to the page's scroll bars. */
    void applyScrollbarStyle();

    SvPageContent* getContent() const noexcept { return content.get(); }
    Sv::ViewportWithListener& getViewport() noexcept { return viewport; }
    SvPageDynamicSidebar& getSidebar() noexcept { return sidebar.get(); }

    //==============================================================================
    juce::String getTitle() override { return "Explore"; }
    juce::Component* getComponent() override { return this; }
    bool canBeClosed() override { return false; }
    void addToWorkspace (WorkspaceData&) override {} // made again at every start
    bool allowsAuditionPlayer() override { return false; }
    int getTabIcon() override;
    bool isTabFixed() override { return true; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void productInformationUpdated() override { rebuildContent(); }
    void optionsChanged (const juce::Identifier& key) override;
    void componentVisibilityChanged (juce::Component&) override { resized(); }

    const AppServices services;
    Sv::ViewportWithListener viewport;
    StorePageSidebar sidebar;
    std::unique_ptr<SvPageContent> content;
    std::unique_ptr<SimpleHandlerNoContent<ProductInformationDatabase::AwaitedProductsArrived>> updatesApplied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvHomePage)
};

#pragma once

#include "sv_properties_viewport.h"

#include <browser/mouse_drag_export_handler.h>
#include <browser/sv_browser_actions.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class WaveformComponent;

//==============================================================================
/**
    A text button of the properties sidebar that runs a browser command on the browser's current
    selection: a click invokes the command asynchronously on the services' command manager.

    Its text is drawn in the sidebar's text-button colour, at half alpha while the button (or a
    parent) is disabled, wrapped by word within the button with the given justification.
*/
class RunCommandOnSelectionButton : public juce::Button
{
public:
    RunCommandOnSelectionButton (const SystemContext* services, const juce::String& text, int commandId,
                                 juce::Justification justification);

    int getCommandId() const noexcept { return commandId; }
    const juce::String& getText() const noexcept { return text; }

    /** @internal */
    void clicked() override;
    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const SystemContext* const services;
    const juce::String text;
    const int commandId;
    const juce::Justification justification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunCommandOnSelectionButton)
};

//==============================================================================
/**
    The top panel of the properties sidebar. For one selected item: its name, cover and
    waveform, with "Show in Library" and "Store" (or, for the user's own content, "Edit Cover"
    and "Show in Library"); for none or several, one centred line of text.

    The frame sets the items and asks for a rebuild; a purchase message on the bus rebuilds it
    too, since a bought item may now be in the library. Every rebuild replaces all children.
    Dragging from the panel exports the items as a drag from the results list does.

    Message thread only.
*/
class FilanameAndWaveformComponent : public juce::Component
{
public:
    //==============================================================================
    /** The item's name, wrapped by word, white on the panel. */
    class FilenameView : public juce::Component
    {
    public:
        explicit FilenameView (const juce::String& textToShow);
        const juce::String& getText() const noexcept { return text; }
        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
    };

    /** A one-pixel vertical line between the library and store buttons. */
    class Separator : public juce::Component
    {
    public:
        /** @internal */
        void paint (juce::Graphics& g) override;
    };

    /** Holds the cover image component and gives it its whole area; takes no clicks. */
    class CoverHolder : public juce::Component
    {
    public:
        CoverHolder (std::unique_ptr<juce::Component> image, int productId, const juce::Uuid& item);
        juce::Component* getImage() const noexcept { return image.get(); }
        int getProductId() const noexcept { return productId; }
        /** @internal */
        void resized() override;

    private:
        std::unique_ptr<juce::Component> image;
        const int productId;
        const juce::Uuid itemUuid;
    };

    /** "Edit Cover": opens the menu that adds or removes the cover of the user's own item. */
    class EditButton : public juce::Button
    {
    public:
        explicit EditButton (FilanameAndWaveformComponent& header);
        /** @internal */
        void clicked() override;
        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        FilanameAndWaveformComponent& header;
    };

    /** Adds (add true) or removes the cover image of an item, then calls done on the message
        thread.
    */
    using CoverEditor = std::function<void (const CloudItem& item, bool add, std::function<void()> done)>;

    //==============================================================================
    FilanameAndWaveformComponent (const SystemContext& services, PropertiesSidebar::SidebarInner& owner);

    /** A header outside a frame (a preview of the panel). */
    explicit FilanameAndWaveformComponent (const SystemContext& services);
    ~FilanameAndWaveformComponent() override;

    /** The items shown at the next rebuild. */
    void setItems (std::vector<CloudItem> newItems) { items = std::move (newItems); }
    const std::vector<CloudItem>& getItems() const noexcept { return items; }

    /** Replaces the children for the items set last, lays them out and repaints. */
    void rebuild();

    /** What the cover menu's two entries run; without one they do nothing. */
    void setCoverEditor (CoverEditor editor) { coverEditor = std::move (editor); }

    /** The text drawn when there is not exactly one item; empty for one item. */
    juce::String getCentredText() const;

    /** Whether "Show in Library" applies to the item: it is in the library database, or the
        library holds its uuid.
    */
    static bool canShowInLibrary (const CloudItem& item, LocalSampleDatabase* library);

    //==============================================================================
    FilenameView* getFilenameView() const noexcept { return filenameView.get(); }
    CoverHolder* getCover() const noexcept { return cover.get(); }
    WaveformComponent* getWaveform() const noexcept { return waveform.get(); }
    EditButton* getEditButton() const noexcept { return editButton.get(); }
    RunCommandOnSelectionButton* getLibraryButton() const noexcept { return libraryButton.get(); }
    Separator* getSeparator() const noexcept { return separator.get(); }
    RunCommandOnSelectionButton* getStoreButton() const noexcept { return storeButton.get(); }
    MouseDragExportHandler& getDragHandler() noexcept { return dragHandler; }

    static constexpr int libraryCommand = 7001;
    static constexpr int storeCommand = 7002;
    static constexpr int coverSizeCode = 9;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& event) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    friend class EditButton;
    FilanameAndWaveformComponent (const SystemContext& services, PropertiesSidebar::SidebarInner* owner);
    void showCoverMenu();
    bool showsOwnContent() const;

    const SystemContext* const services;
    std::unique_ptr<SimpleHandler<SvMessage::PurchaseInformationMessage>> purchaseHandler;
    PropertiesSidebar::SidebarInner* const owner;
    std::vector<CloudItem> items;
    std::unique_ptr<FilenameView> filenameView;
    std::unique_ptr<CoverHolder> cover;
    std::unique_ptr<WaveformComponent> waveform;
    std::unique_ptr<EditButton> editButton;
    std::unique_ptr<RunCommandOnSelectionButton> libraryButton;
    std::unique_ptr<Separator> separator;
    std::unique_ptr<RunCommandOnSelectionButton> storeButton;
    MouseDragExportHandler dragHandler;
    CoverEditor coverEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilanameAndWaveformComponent)
};

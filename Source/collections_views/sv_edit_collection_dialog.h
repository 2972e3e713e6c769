#pragma once

#include <browser/sv_system_context.h>
#include <foundation/sv_message_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SamplePropertiesTagSelector2;
class UploadCoverButton;

//==============================================================================
/**
    A button of the edit dialog's bottom row: a rounded box (corner 3) in its background colour,
    0.1 brighter under the mouse and at half alpha while it or its parent is disabled, with its
    text centred at height 14. The colours are the scheme's variables, read at every paint, so a
    changed colour scheme shows at once. Message thread only.
*/
class CollectionsDialogButton : public juce::Button
{
public:
    /** @param background, text  variables of the colour scheme (SvColours); they outlive every
                                 component
    */
    CollectionsDialogButton (const juce::String& text, const juce::Colour& background,
                             const juce::Colour& textColour);
    ~CollectionsDialogButton() override;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

private:
    const juce::String text;
    const juce::Colour& background;
    const juce::Colour& textColour;
    bool fillBackground = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionsDialogButton)
};

//==============================================================================
/**
    The tag row of the edit dialog: the properties sidebar's tag editor over every tag of the
    catalogue, bound to the dialog's tag states, on a rounded box. The frame takes no clicks
    itself (the editor does); the mouse entering or leaving it tells the editor, which then shows
    or hides its plus sign. Message thread only.
*/
class EditCollectionDialogTagSelector : public juce::Component
{
public:
    /** Without the services' tag drawing or catalogue the row stays an empty box. The holder must
        outlive the row.
    */
    EditCollectionDialogTagSelector (const SystemContext& services, svsdk::TagStateHolder& holder);
    ~EditCollectionDialogTagSelector() override;

    /** The tag editor, or null when the services have none to make. */
    SamplePropertiesTagSelector2* getTagEditor() const noexcept { return editor.get(); }

    /** The tags the editor shows, in the order it shows them (the holder's included tags when
        there is no editor).
    */
    juce::Array<juce::Uuid> getShownTags() const;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    /** Hears the mouse over the editor and its children, which the frame itself does not. */
    struct HoverListener : public juce::MouseListener
    {
        explicit HoverListener (EditCollectionDialogTagSelector& ownerToTell) : owner (ownerToTell) {}
        void mouseEnter (const juce::MouseEvent&) override { owner.updateHover(); }
        void mouseExit (const juce::MouseEvent&) override { owner.updateHover(); }
        EditCollectionDialogTagSelector& owner;
    };

    void updateHover();
    void applyEditorColours();

    svsdk::TagStateHolder& holder;
    std::unique_ptr<SamplePropertiesTagSelector2> editor;
    HoverListener hoverListener{*this};
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditCollectionDialogTagSelector)
};

//==============================================================================
/**
    What fills the edit dialog: the title row with its close cross, the body with the cover and
    the fields, and the bottom row with "cancel" and "save". Message thread only.
*/
class EditCollectionDialogInner : public juce::Component
{
public:
    //==============================================================================
    /** The title row: "Edit Collection" and the close cross. Takes no clicks itself. */
    class TitleComponent : public juce::Component
    {
    public:
        /** The cross: a mouse press on it closes the dialog. */
        class CloseButton : public juce::Button
        {
        public:
            explicit CloseButton (TitleComponent& owner);

            /** @internal */
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
            /** @internal */
            void mouseDown (const juce::MouseEvent& e) override;

        private:
            TitleComponent& owner;
        };

        explicit TitleComponent (EditCollectionDialogInner& owner);

        CloseButton& getCloseButton() noexcept { return closeButton; }

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        EditCollectionDialogInner& owner;
        CloseButton closeButton;
    };

    //==============================================================================
    /** The body: the cover at the left, the fields beside it. Takes no clicks itself. */
    class BodyComponent : public juce::Component
    {
    public:
        //==============================================================================
        /**
            The collection's cover. Under the mouse it shows the upload overlay; a click offers
            "Upload Image" and, while the cover is the user's own, "Delete Image".
        */
        class CoverImageComponent : public juce::Button
        {
        public:
            CoverImageComponent (BodyComponent& owner, const SystemContext& services,
                                 const juce::Uuid& collection);
            ~CoverImageComponent() override;

            /** The image library's name of the cover to save; empty for none. */
            const juce::String& getImageName() const noexcept { return imageName; }

            /** True when the cover is a picture of the user's own. */
            bool isUserImage() const noexcept { return userImage; }

            /** The component that draws the cover now, or null when there is none. */
            juce::Component* getDisplayedCover() const noexcept { return displayedCover.get(); }

            UploadCoverButton& getUploadButton() noexcept { return *uploadButton; }

            /** The menu a click shows: "Upload Image", and "Delete Image" while the cover is
                the user's own. Each item acts only while this component exists.
            */
            juce::PopupMenu createMenu();

            /** Opens the file chooser of "Upload Image"; a pick goes to uploadFile(). */
            void chooseImageToUpload();

            /** True while the chooser of chooseImageToUpload() is open. */
            bool isChoosingFile() const noexcept { return chooser != nullptr; }

            /**
                Makes the file the cover: its centred square, at most 1000 pixels a side (see
                makeSquareCover()), stored in the collection image library, becomes the image
                name and the user's own picture, and is shown.

                A file over maxUploadBytes, one that does not read as an image, or a library that
                cannot store it changes nothing: the user is told why and false is returned.
            */
            bool uploadFile (const juce::File& file);

            /** Forgets the cover: no image name, not the user's own, nothing shown. */
            void deleteImage();

            /** The largest file "Upload Image" reads. */
            static constexpr juce::int64 maxUploadBytes = 50 * 1024 * 1024;

            /** The largest side of an uploaded cover. */
            static constexpr int maxCoverSide = 1000;

            /**
                The centred square of the image whose side is its smaller dimension, scaled
                down to maxCoverSide when larger (high resampling quality); a square image that
                small comes back unchanged. An invalid image gives an invalid one.
            */
            static juce::Image makeSquareCover (const juce::Image& image);

            /** @internal */
            void paintButton (juce::Graphics&, bool, bool) override {}
            /** @internal */
            void resized() override;
            /** @internal */
            void mouseEnter (const juce::MouseEvent& e) override;
            /** @internal */
            void mouseExit (const juce::MouseEvent& e) override;
            /** @internal */
            void clicked() override;

        private:
            void showCover (std::unique_ptr<juce::Component> cover);
            void refuseUpload (const juce::String& reason);

            BodyComponent& owner;
            const SystemContext services;
            const juce::Uuid collection;
            std::unique_ptr<juce::Component> displayedCover;
            juce::String imageName;
            bool userImage = false;
            bool hovered = false;
            std::unique_ptr<UploadCoverButton> uploadButton;
            std::unique_ptr<juce::FileChooser> chooser;

            JUCE_DECLARE_WEAK_REFERENCEABLE (CoverImageComponent)
        };

        //==============================================================================
        /**
            The fields: name, tags and description, filled from the collection's row. The
            opening mode is applied once the component is on screen (asynchronously).
        */
        class CollectionInfoComponent : public juce::Component,
                                        private juce::AsyncUpdater,
                                        private juce::Timer,
                                        private juce::FocusChangeListener,
                                        private juce::TextEditor::Listener
        {
        public:
            CollectionInfoComponent (BodyComponent& owner, const SystemContext& services,
                                     const juce::Uuid& collection, int mode);
            ~CollectionInfoComponent() override;

            juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
            juce::TextEditor& getDescriptionEditor() noexcept { return descriptionEditor; }
            EditCollectionDialogTagSelector& getTagSelector() noexcept { return tagSelector; }
            svsdk::TagStateHolder& getTagStates() noexcept { return tagStates; }

            /** Gives the keyboard focus to the field the opening mode names (0 the name, its text
                selected; 1 the description); false when the mode names none or the field could
                not take it.
            */
            bool focusModeField();

            /** @internal */
            void resized() override;

        private:
            void handleAsyncUpdate() override;
            void timerCallback() override;
            void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
            void globalFocusChanged (juce::Component* focusedComponent) override;
            void applyColours();

            BodyComponent& owner;
            const SystemContext services;
            const juce::Uuid collection;
            const int mode;
            int focusAttemptsLeft = 0;
            svsdk::TagStateHolder tagStates;
            juce::Label nameLabel, tagsLabel, descriptionLabel;
            juce::TextEditor nameEditor, descriptionEditor;
            EditCollectionDialogTagSelector tagSelector;
            std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>>
                coloursChangedHandler;
        };

        //==============================================================================
        BodyComponent (EditCollectionDialogInner& owner, const SystemContext& services,
                       const juce::Uuid& collection, int mode);
        ~BodyComponent() override;

        EditCollectionDialogInner& getOwner() noexcept { return owner; }
        CoverImageComponent& getCover() noexcept { return cover; }
        CollectionInfoComponent& getInfo() noexcept { return info; }

        /** @internal */
        void resized() override;

    private:
        EditCollectionDialogInner& owner;
        CoverImageComponent cover;
        CollectionInfoComponent info;
    };

    //==============================================================================
    /** The bottom row: "cancel" and "save" at the right. */
    class BottomComponent : public juce::Component
    {
    public:
        explicit BottomComponent (EditCollectionDialogInner& owner);

        CollectionsDialogButton& getCancelButton() noexcept { return cancelButton; }
        CollectionsDialogButton& getSaveButton() noexcept { return saveButton; }

        /** @internal */
        void resized() override;

    private:
        CollectionsDialogButton cancelButton, saveButton;
    };

    //==============================================================================
    /** Reads the collection's row at once; a missing row leaves the fields empty. */
    EditCollectionDialogInner (const SystemContext& services, const juce::Uuid& collection, int mode);
    ~EditCollectionDialogInner() override;

    /** Called by the cross, by "cancel" and after a save. It may delete this component. */
    std::function<void()> onClose;

    /** Hands the fields to the collections helper (when the browser still has one), then
        closes.
    */
    void save();

    /** Calls onClose, when set. */
    void close();

    TitleComponent& getTitle() noexcept { return title; }
    BodyComponent& getBody() noexcept { return body; }
    BottomComponent& getBottom() noexcept { return bottom; }

    static constexpr int titleHeight = 60;
    static constexpr int bodyHeight = 250;
    static constexpr int bottomHeight = 90;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    const SystemContext services;
    const juce::Uuid collection;
    TitleComponent title;
    BodyComponent body;
    BottomComponent bottom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditCollectionDialogInner)
};

//==============================================================================
/**
    The window in which the user edits one of their collections: name, tags, description and
    cover. It saves through the browser's collections helper and deletes itself when closed.

    Made, it shows itself at once (696 by 400, always on top, centred over the main window) and
    dims the sample browser. Closed by its cross, "cancel" or a save, it undims the browser and
    deletes itself asynchronously, once the close callback has returned; a caller that keeps it
    holds a Component::SafePointer. Its destructor always undims the browser, whoever deletes
    it. Pressing on the title or an empty part of the body and dragging moves it.
    Message thread only.
*/
class EditCollectionDialog : public juce::TopLevelWindow
{
public:
    /** @param mode  0 the name focused and selected, 1 the description focused, 3 at once asks
                     for an image file to upload
    */
    EditCollectionDialog (const SystemContext& services, const juce::Uuid& collection, int mode);
    ~EditCollectionDialog() override;

    /** What fills the window. */
    EditCollectionDialogInner& getInner() noexcept { return *inner; }

    static constexpr int dialogWidth = 696;
    static constexpr int dialogHeight = 400;

    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void focusGained (FocusChangeType cause) override;
    /** @internal */
    void focusOfChildComponentChanged (FocusChangeType cause) override;

private:
    void setBrowserDimmed (bool shouldBeDimmed);
    void closeAndDeleteSoon();

    SystemContext services;
    juce::Uuid collectionId;
    juce::ComponentDragger dragger;
    std::unique_ptr<EditCollectionDialogInner> inner;
    juce::Component::SafePointer<juce::Component> lastFocusedChild;
    bool closing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditCollectionDialog)
};

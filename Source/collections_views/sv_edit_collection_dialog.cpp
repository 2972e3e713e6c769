/*
 * Shows a modeless window that loads one collection's name, tags, description and cover into
 * editable components, and writes them back when the user saves. The row is read once, while the
 * components are built, and edits then live in those components until save() collects them in one
 * call. An uploaded picture goes into the image library at once, but the collection gets its name
 * only through save(). Cross, cancel and save all end in the inner component's close(), whose
 * callback hides the window and deletes it later on the message thread. Focus needs several steps,
 * since the window may not be able to take it at first.
 */
#include "sv_edit_collection_dialog.h"
#include "sv_uploaded_image_reader.h"

#include <browser/sv_browser_actions.h>
#include <collections/sv_advanced_product_database.h>
#include <collections/sv_collection_image_library.h>
#include <collections/sv_collections.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <help/firststeps/sv_first_steps_model.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <sidebars/properties/sv_tag_selector.h>
#include <store/sv_product_images.h>
#include <store/sv_upload_cover_button.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_drawable_image.h>

#include <optional>

namespace
{
// The image style of a collection's cover as the content pages show it, so that the scaled
// copy of an uploaded cover is shared with them.
constexpr int coverImageStyle = 3;

// Horizontal layout of the body: the cover spans 25 to 247, a gap of 25 follows, and the fields
// start at 272. Changing sideMargin or coverSide means changing infoX by hand as well.
constexpr int sideMargin = 25;
constexpr int coverSide = 222;
constexpr int bodyTop = 5;
constexpr int infoX = 272;
constexpr int uploadButtonInset = 50;
constexpr int buttonWidth = 99;
constexpr int buttonTop = 21;
constexpr int buttonBottomMargin = 30;
constexpr int buttonGap = 10;
// The first attempt runs without a wait, so 40 attempts have 39 pauses of 50 ms between them: the
// dialog gives up after about two seconds.
constexpr int maxFocusAttempts = 40;
constexpr int focusRetryMs = 50;

/** The collection's row, when it exists and is not deleted. */
std::optional<SvCollectionRow> readRow (const SystemContext& services, const juce::Uuid& collection)
{
    // No collections service is treated like a missing row, so callers have a single empty case to
    // handle.
    if (services.collections == nullptr)
        return std::nullopt;

    auto row = services.collections->getCollectionRow (collection);

    // The lookup can return a row that is only marked as deleted; it must not fill the dialog.
    if (row.has_value() && row->deleted)
        return std::nullopt;

    return row;
}

/** Places a child at a height, full width, clipped to what is left of the parent. */
void placeRow (juce::Component& child, int y, int height)
{
    // The child must already have been added to its parent, whose size is read here without a null
    // check.
    const auto* parent = child.getParentComponent();
    // In a parent 222 high, a row at 171 that asks for 112 gets 222 - 171 = 51. A row that starts
    // below the parent's end gets height 0, not a negative one.
    const auto left = juce::jmax (0, parent->getHeight() - y);
    child.setBounds (0, y, parent->getWidth(), juce::jmin (height, left));
}

void colourEditor (juce::TextEditor& editor)
{
    const auto text = SvColours::collectionsDialogTextEditorText;
    const auto background = SvColours::collectionsDialogTextEditorBg;
    editor.setColour (juce::TextEditor::textColourId, text);
    editor.setColour (juce::CaretComponent::caretColourId, text);
    editor.setColour (juce::TextEditor::backgroundColourId, background);
    // Both outlines take the background colour, so no frame appears around the text, focused or
    // not.
    editor.setColour (juce::TextEditor::outlineColourId, background);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, background);
    // The text colour set above applies to text inserted later; what the editor already holds has
    // to be recoloured separately.
    editor.applyColourToAllText (text);
}
} // namespace

//==============================================================================
CollectionsDialogButton::CollectionsDialogButton (const juce::String& textToShow,
                                                  const juce::Colour& backgroundColour,
                                                  const juce::Colour& colourOfText)
    : juce::Button (textToShow), text (textToShow), background (backgroundColour), textColour (colourOfText)
{
}

CollectionsDialogButton::~CollectionsDialogButton() = default;

void CollectionsDialogButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    // isEnabled() is also false while the parent is disabled.
    auto fill = background;

    // Disabled is tested first, so a disabled button does not brighten under the mouse. Only the
    // box fades; the text keeps its full colour.
    if (!isEnabled())
        fill = fill.withAlpha ((juce::uint8)128);
    else if (isMouseOver)
        fill = fill.brighter (0.1f);

    if (fillBackground)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }

    g.setColour (textColour);
    g.setFont (juce::Font (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
EditCollectionDialogTagSelector::EditCollectionDialogTagSelector (const SystemContext& services,
                                                                  svsdk::TagStateHolder& holderToEdit)
    : holder (holderToEdit)
{
    setName ("EditCollectionDialogTagSelector");

    // A press on the frame goes to the dialog (which drags); the editor takes its own.
    setInterceptsMouseClicks (false, true);

    // Both services are needed to build the editor. Without them it stays null, which is why the
    // other methods test it before use.
    if (services.tagLookAndFeel != nullptr && services.tagManager != nullptr)
    {
        // Every tag of the catalogue: a collection is tagged across the categories. New tags
        // cannot be made here, the root being no parent of tags.
        editor = std::make_unique<SamplePropertiesTagSelector2> (services, *services.tagLookAndFeel, holder,
                                                                 SamplePropertiesTagSelector2::rootTag,
                                                                 juce::Uuid::null());
        addAndMakeVisible (*editor);
        // The flag includes nested children: chips and the text box receive the mouse themselves,
        // and the editor alone would not report it.
        editor->addMouseListener (&hoverListener, true);
        applyEditorColours();
    }
}

EditCollectionDialogTagSelector::~EditCollectionDialogTagSelector()
{
    // The listener is a member declared after the editor and so is destroyed before it; the editor
    // must not keep a pointer to it until then.
    if (editor != nullptr)
        editor->removeMouseListener (&hoverListener);
}

juce::Array<juce::Uuid> EditCollectionDialogTagSelector::getShownTags() const
{
    juce::Array<juce::Uuid> tags;

    // The chips in the order the editor lays them out; a holder's tag without a chip (the
    // editor builds chips only while it shows) follows, so that no tag is ever lost.
    if (editor != nullptr)
        for (auto* chip : editor->getChips())
            if (holder.getTagState (chip->getTag()) == svsdk::TagStateHolder::includedState)
                tags.addIfNotAlreadyThere (chip->getTag());

    // With chips B, A and included tags A, B, C the result is B, A, C: chip order first, then the
    // remaining tags, without duplicates.
    for (const auto& tag : holder.getTagsWithState (svsdk::TagStateHolder::includedState))
        tags.addIfNotAlreadyThere (tag);

    return tags;
}

void EditCollectionDialogTagSelector::paint (juce::Graphics& g)
{
    g.setColour (SvColours::collectionsDialogTextEditorBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
}

void EditCollectionDialogTagSelector::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void EditCollectionDialogTagSelector::updateHover()
{
    if (editor == nullptr)
        return;

    // Counts the editor's children too, so moving from one chip to another leaves the value true
    // and the early return below avoids a new layout.
    const bool over = editor->isMouseOver (true);

    if (over == hovered)
        return;

    hovered = over;
    applyEditorColours(); // the editor may have made a new text box since
    editor->setShowPlusSign (hovered);
    // Called directly because the bounds have not changed, so setting them again would not trigger
    // a layout.
    editor->resized();
}

void EditCollectionDialogTagSelector::applyEditorColours()
{
    // The tag editor may have no text box at the moment; the colours are applied again at the next
    // change of hover.
    if (editor != nullptr && editor->getEditor() != nullptr)
        colourEditor (*editor->getEditor());
}

//==============================================================================
EditCollectionDialogInner::TitleComponent::CloseButton::CloseButton (TitleComponent& ownerToClose)
    : juce::Button ("close"), owner (ownerToClose)
{
}

void EditCollectionDialogInner::TitleComponent::CloseButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto square =
        juce::Rectangle<float> (12.0f, 12.0f).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (SvColours::collectionsDialogCloseButton);
    g.drawLine ({square.getTopLeft(), square.getBottomRight()}, 2.0f);
    g.drawLine ({square.getTopRight(), square.getBottomLeft()}, 2.0f);
}

// Acts on the press rather than on a completed click. Nothing of the button is used after the
// call, since the close callback is allowed to delete the whole content.
void EditCollectionDialogInner::TitleComponent::CloseButton::mouseDown (const juce::MouseEvent&)
{
    owner.owner.close();
}

EditCollectionDialogInner::TitleComponent::TitleComponent (EditCollectionDialogInner& ownerToUse)
    : owner (ownerToUse), closeButton (*this)
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (closeButton);
}

void EditCollectionDialogInner::TitleComponent::paint (juce::Graphics& g)
{
    g.setColour (SvColours::collectionsDialogTitle);
    g.setFont (juce::Font (29.0f));
    g.drawText ("Edit Collection", sideMargin, 16, juce::jmax (0, getWidth() - 2 * sideMargin),
                juce::jmax (0, getHeight() - 16), juce::Justification::topLeft, true);
}

void EditCollectionDialogInner::TitleComponent::resized()
{
    // The right edge lies at width - 42 + 17 = width - 25, in line with sideMargin.
    closeButton.setBounds (getWidth() - 42, 22, 17, 17);
}

//==============================================================================
using CoverImageComponent = EditCollectionDialogInner::BodyComponent::CoverImageComponent;

CoverImageComponent::CoverImageComponent (BodyComponent& ownerToUse, const SystemContext& servicesToUse,
                                          const juce::Uuid& collectionToEdit)
    : juce::Button ("CoverImageComponent"), owner (ownerToUse), services (servicesToUse),
      collection (collectionToEdit), uploadButton (std::make_unique<UploadCoverButton>())
{
    // Added hidden; resized() makes it visible while the mouse is over the cover.
    addChildComponent (*uploadButton);

    const auto row = readRow (services, collection);

    if (!row.has_value())
        return;

    // Name and ownership are taken even when no product database is there to draw the cover, so
    // that saving hands back the cover the collection already had instead of clearing it.
    imageName = row->imageUrl.get();
    userImage = row->userImage;

    if (services.productDatabase != nullptr)
        showCover (ProductImages::createCoverImage (AdvancedProductDatabase::Record (*row),
                                                    *services.productDatabase));
}

CoverImageComponent::~CoverImageComponent()
{
    chooser.reset(); // closes a chooser still open; its callback then never comes
    // Menu items and chooser callbacks hold weak references; from here on they find null and do
    // nothing.
    masterReference.clear();
}

void CoverImageComponent::showCover (std::unique_ptr<juce::Component> cover)
{
    // Replacing the pointer deletes the former cover, which removes itself from this component. A
    // null argument therefore leaves nothing shown.
    displayedCover = std::move (cover);

    if (displayedCover != nullptr)
    {
        // The clicks are the cover's, whatever draws it.
        displayedCover->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*displayedCover);
        // The new child would otherwise lie above the upload button and hide it.
        displayedCover->toBack();
    }

    // The new child has no bounds yet, and this component's own size has not changed, so the
    // layout is run by hand.
    resized();
}

void CoverImageComponent::resized()
{
    if (displayedCover != nullptr)
        displayedCover->setBounds (getLocalBounds());

    // At the usual 222 pixels a side the overlay is 222 - 2 * 50 = 122 square. At 100 or less
    // nothing would remain after the inset, so it gets empty bounds.
    if (getWidth() > 2 * uploadButtonInset && getHeight() > 2 * uploadButtonInset)
        uploadButton->setBounds (getLocalBounds().reduced (uploadButtonInset));
    else
        uploadButton->setBounds ({});

    uploadButton->setVisible (hovered);
}

void CoverImageComponent::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    hovered = true;
    resized();
}

void CoverImageComponent::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    hovered = false;
    resized();
}

void CoverImageComponent::clicked()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

juce::PopupMenu CoverImageComponent::createMenu()
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously and may still be open when the dialog goes, so the items
    // must not capture a plain this.
    const juce::WeakReference<CoverImageComponent> weakThis (this);

    menu.addItem ("Upload Image",
                  [weakThis]
                  {
                      if (weakThis != nullptr)
                          weakThis->chooseImageToUpload();
                  });

    // Read when the menu is made: after an upload the next menu offers the deletion, after a
    // deletion it no longer does.
    if (userImage)
        menu.addItem ("Delete Image",
                      [weakThis]
                      {
                          if (weakThis != nullptr)
                              weakThis->deleteImage();
                      });

    return menu;
}

void CoverImageComponent::chooseImageToUpload()
{
    // Held as a member because the chooser must outlive this call: launchAsync() returns while the
    // file dialog is still open.
    chooser =
        std::make_unique<juce::FileChooser> ("Select png or jpg to use", juce::File(), "*.jpg;*.png;*.jpeg");
    const juce::WeakReference<CoverImageComponent> weakThis (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weakThis] (const juce::FileChooser& finished)
                          {
                              if (weakThis == nullptr)
                                  return;

                              // Copied out before the reset below, which destroys the chooser that
                              // the parameter refers to.
                              const auto file = finished.getResult();

                              // The chooser calls nothing after this callback returns.
                              weakThis->chooser.reset();

                              if (file != juce::File()) // an empty result: cancelled, nothing changes
                                  weakThis->uploadFile (file);
                          });
}

// Each check that can fail comes before the first change of a member, so a refused file leaves the
// previous cover, its name and its ownership as they were.
bool CoverImageComponent::uploadFile (const juce::File& file)
{
    if (!file.existsAsFile())
    {
        refuseUpload ("The file " + file.getFileName() + " could not be found.");
        return false;
    }

    // Checked before reading: a picture this large would only be scaled down to a small cover.
    if (file.getSize() > maxUploadBytes)
    {
        refuseUpload ("The file " + file.getFileName() +
                      " is larger than 50 MB. Please choose a smaller image.");
        return false;
    }

    // An unreadable file gives an invalid image, which makeSquareCover() passes through, so one
    // test covers both steps.
    const auto cover = makeSquareCover (readUploadedImage (file));

    if (!cover.isValid())
    {
        refuseUpload ("The file " + file.getFileName() + " could not be read as a png or jpg image.");
        return false;
    }

    if (services.collections == nullptr)
    {
        refuseUpload ("The image could not be stored.");
        return false;
    }

    auto& library = services.collections->getImageLibrary();
    // The picture is stored now, not at save: the collection keeps its old cover if the dialog is
    // cancelled, because only save() hands over the new name.
    const auto name = library.cacheImage (cover);

    if (name.isEmpty())
    {
        refuseUpload ("The image could not be stored.");
        return false;
    }

    // From here nothing can refuse the file any more; name, ownership and display change together
    // so that a save matches what is shown.
    imageName = name;
    userImage = true;
    showCover (std::make_unique<SvDrawableImage> (library.getImageFile (name), coverImageStyle, 0));
    return true;
}

void CoverImageComponent::refuseUpload (const juce::String& reason)
{
    SvNotify::getInstance()->notify (0, SvNotify::kindError, "Could not use this image", reason, 0);
}

// Changes the dialog only. The collection loses its cover when save() hands over the empty name.
void CoverImageComponent::deleteImage()
{
    imageName.clear();
    userImage = false;
    showCover (nullptr);
}

juce::Image CoverImageComponent::makeSquareCover (const juce::Image& image)
{
    if (!image.isValid())
        return {};

    const auto width = image.getWidth(), height = image.getHeight();
    // A 1600 x 1200 picture has side 1200, is cut at x = (1600 - 1200) / 2 = 200, y = 0, and is
    // then scaled to 1000 x 1000. An 800 x 600 one is cut at x = 100 and stays at 600 x 600. With
    // an odd difference the division rounds down, so the extra pixel is lost at the right or
    // bottom.
    const auto side = juce::jmin (width, height);

    if (width == height && side <= maxCoverSide)
        return image;

    // A clipped image shares the original's pixels: the copy stands on its own.
    const auto square = image.getClippedImage ({(width - side) / 2, (height - side) / 2, side, side});

    // Scaling draws into a new image, so this path needs no separate copy.
    if (side > maxCoverSide)
        return square.rescaled (maxCoverSide, maxCoverSide, juce::Graphics::highResamplingQuality);

    return square.createCopy();
}

//==============================================================================
using CollectionInfoComponent = EditCollectionDialogInner::BodyComponent::CollectionInfoComponent;

CollectionInfoComponent::CollectionInfoComponent (BodyComponent& ownerToUse,
                                                  const SystemContext& servicesToUse,
                                                  const juce::Uuid& collectionToEdit, int modeToApply)
    : owner (ownerToUse), services (servicesToUse), collection (collectionToEdit), mode (modeToApply),
      nameLabel ({}, "Name"), tagsLabel ({}, "Tags"), descriptionLabel ({}, "Description"),
      tagSelector (servicesToUse, tagStates)
{
    setInterceptsMouseClicks (false, true);

    for (auto* label : {&nameLabel, &tagsLabel, &descriptionLabel})
    {
        label->setJustificationType (juce::Justification::centredLeft);
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    nameEditor.setName ("Name");
    nameEditor.setMultiLine (false);
    // Return in the name then reaches textEditorReturnKeyPressed(), which saves the dialog.
    nameEditor.setReturnKeyStartsNewLine (false);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    descriptionEditor.setName ("Description");
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.addListener (this);
    addAndMakeVisible (descriptionEditor);

    addAndMakeVisible (tagSelector);
    applyColours();
    // The desktop keeps a plain pointer to this listener, so the destructor has to remove it.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // The handler covers later colour changes; the call above sets the first colours. It is the
    // last member declared and so is destroyed first, before the editors its callback touches.
    if (services.messageManager != nullptr)
        coloursChangedHandler =
            std::make_unique<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> (
                *services.messageManager, [this] { applyColours(); });

    if (const auto row = readRow (services, collection))
    {
        // The false suppresses the change notification, since filling the field is not an edit by
        // the user.
        nameEditor.setText (row->name, false);
        descriptionEditor.setText (row->description, false);

        // The holder tells the tag editor only of states that change.
        for (const auto& tag : row->tags)
            tagStates.setTagState (tag, svsdk::TagStateHolder::includedState);
    }

    // The mode needs the window on screen: focus goes only to a showing component.
    triggerAsyncUpdate();
}

CollectionInfoComponent::~CollectionInfoComponent()
{
    // A retry or the opening step may still be due if the dialog closes quickly; neither may run
    // on a half-destroyed object.
    stopTimer();
    cancelPendingUpdate();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    nameEditor.removeListener (this);
    descriptionEditor.removeListener (this);
}

void CollectionInfoComponent::applyColours()
{
    for (auto* label : {&nameLabel, &tagsLabel, &descriptionLabel})
        label->setColour (juce::Label::textColourId, SvColours::collectionsDialogTextLabel);

    colourEditor (nameEditor);
    colourEditor (descriptionEditor);
    tagSelector.repaint();
}

void CollectionInfoComponent::handleAsyncUpdate()
{
    // Modes other than 0, 1 and 3 open the dialog without any special action.
    switch (mode)
    {
        case 0:
        case 1:
            focusAttemptsLeft = maxFocusAttempts;
            // Called directly so that the first attempt is made at once and the timer starts only
            // if it fails.
            timerCallback();
            break;
        case 3:
            owner.getCover().chooseImageToUpload();
            break;
        default:
            break;
    }
}

void CollectionInfoComponent::timerCallback()
{
    // A success ends the test before the counter is reduced; a failure uses up one attempt.
    if (focusModeField() || --focusAttemptsLeft <= 0)
    {
        stopTimer();
        return;
    }

    // The window system may not give a window the focus yet that has only just been mapped:
    // asked again shortly.
    startTimer (focusRetryMs);
}

bool CollectionInfoComponent::focusModeField()
{
    if (mode != 0 && mode != 1)
        return false;

    // Only 0 and 1 get past the check above, so everything that is not the name is the
    // description.
    auto& editor = mode == 0 ? nameEditor : descriptionEditor;
    editor.grabKeyboardFocus();

    // Asking for the focus reports no result, so the outcome is checked. The false means the
    // editor itself, not one of its children.
    if (!editor.hasKeyboardFocus (false))
        return false;

    if (mode == 0)
        nameEditor.selectAll(); // typing replaces the name

    // Also needed when the window's focusGained() made this call: a later retry would otherwise
    // select the name again while the user is typing.
    stopTimer();
    return true;
}

// Saving closes the window, but its deletion is posted for later, so the editor that is making
// this call still exists when it returns.
void CollectionInfoComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The description takes Return as a new line and never calls here.
    if (&editor == &nameEditor)
        owner.getOwner().save();
}

void CollectionInfoComponent::globalFocusChanged (juce::Component* focusedComponent)
{
    // An editor that the focus has left for another component forgets its selection. The window
    // losing the focus as a whole (nothing focused, or the window itself for a moment) keeps it,
    // so that the name selected for typing stays selected when the window system refocuses.
    if (focusedComponent == nullptr || focusedComponent == getTopLevelComponent())
        return;

    // Moving from the name to the description clears only the name's selection; moving to the tag
    // editor clears both. Focus on a child of an editor counts as focus on that editor.
    for (auto* editor : {&nameEditor, &descriptionEditor})
        if (focusedComponent != editor && !editor->isParentOf (focusedComponent))
            editor->setHighlightedRegion ({});
}

// Each label is 15 high, with 6 below it before its field and 12 between groups: 0 + 15 + 6 = 21,
// 21 + 28 + 12 = 61, and so on. A change to one height moves all the rows below it.
void CollectionInfoComponent::resized()
{
    placeRow (nameLabel, 0, 15);
    placeRow (nameEditor, 21, 28);
    placeRow (tagsLabel, 61, 15);
    placeRow (tagSelector, 82, 56);
    placeRow (descriptionLabel, 150, 15);
    placeRow (descriptionEditor, 171, 112);
}

//==============================================================================
EditCollectionDialogInner::BodyComponent::BodyComponent (EditCollectionDialogInner& ownerToUse,
                                                         const SystemContext& services,
                                                         const juce::Uuid& collection, int mode)
    : owner (ownerToUse), cover (*this, services, collection), info (*this, services, collection, mode)
{
    // Both children were given this body while it was still being built. Their constructors may
    // only keep the reference; the fields first use it in their asynchronous update or on a key
    // press.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (cover);
    addAndMakeVisible (info);
}

EditCollectionDialogInner::BodyComponent::~BodyComponent() = default;

void EditCollectionDialogInner::BodyComponent::resized()
{
    const auto area = getLocalBounds();
    cover.setBounds (juce::Rectangle<int> (sideMargin, bodyTop, coverSide, coverSide).getIntersection (area));
    // At the dialog's width of 696 the fields get 696 - 272 - 25 = 399. The intersection keeps
    // them inside a body smaller than planned.
    info.setBounds (
        juce::Rectangle<int> (infoX, bodyTop, juce::jmax (0, getWidth() - infoX - sideMargin), coverSide)
            .getIntersection (area));
}

//==============================================================================
EditCollectionDialogInner::BottomComponent::BottomComponent (EditCollectionDialogInner& owner)
    : cancelButton ("cancel", SvColours::collectionsDialogBackButtonBg,
                    SvColours::collectionsDialogBackButtonText),
      saveButton ("save", SvColours::collectionsDialogNextButtonBg,
                  SvColours::collectionsDialogNextButtonText)
{
    // Capturing the owner by reference works because this row is a member of it and cannot outlive
    // it.
    cancelButton.onClick = [&owner] { owner.close(); };
    saveButton.onClick = [&owner] { owner.save(); };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (saveButton);
}

void EditCollectionDialogInner::BottomComponent::resized()
{
    // With a row 90 high the buttons get 90 - 21 - 30 = 39.
    const auto height = juce::jmax (0, getHeight() - buttonTop - buttonBottomMargin);
    // At width 696 save starts at 696 - 25 - 99 = 572 and cancel, placed from it, at 572 - 10 - 99
    // = 463.
    saveButton.setBounds (getWidth() - sideMargin - buttonWidth, buttonTop, buttonWidth, height);
    cancelButton.setBounds (saveButton.getX() - buttonGap - buttonWidth, buttonTop, buttonWidth, height);
}

//==============================================================================
EditCollectionDialogInner::EditCollectionDialogInner (const SystemContext& servicesToUse,
                                                      const juce::Uuid& collectionToEdit, int mode)
    : services (servicesToUse), collection (collectionToEdit), title (*this),
      body (*this, servicesToUse, collectionToEdit, mode), bottom (*this)
{
    addAndMakeVisible (title);
    addAndMakeVisible (body);
    addAndMakeVisible (bottom);
}

EditCollectionDialogInner::~EditCollectionDialogInner() = default;

void EditCollectionDialogInner::save()
{
    auto& info = body.getInfo();
    auto& cover = body.getCover();

    // Null when there is no helper to take the edits: they are then dropped, and the dialog closes
    // all the same. The texts are passed as typed, an empty name included.
    if (auto* utils = services.getCollectionsUtils())
        utils->saveCollectionEdits (
            collection, info.getNameEditor().getText(), info.getDescriptionEditor().getText(),
            info.getTagSelector().getShownTags(), cover.getImageName(), cover.isUserImage());

    close();
}

void EditCollectionDialogInner::close()
{
    // A copy: the callback may replace or clear the member while it runs.
    if (const auto callback = onClose)
        callback();
}

void EditCollectionDialogInner::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::collectionsDialogBg);
}

// The three heights add up to 60 + 250 + 90 = 400, the dialog's height, so no strip is left over.
void EditCollectionDialogInner::resized()
{
    auto area = getLocalBounds();
    title.setBounds (area.removeFromTop (titleHeight));
    body.setBounds (area.removeFromTop (bodyHeight));
    bottom.setBounds (area.removeFromTop (bottomHeight));
}

//==============================================================================
EditCollectionDialog::EditCollectionDialog (const SystemContext& servicesToUse, const juce::Uuid& collection,
                                            int mode)
    : juce::TopLevelWindow ("Edit Collection", true), services (servicesToUse), collectionId (collection)
{
    setOpaque (false);
    inner = std::make_unique<EditCollectionDialogInner> (services, collectionId, mode);
    inner->onClose = [this] { closeAndDeleteSoon(); };

    // Only the inner component's own events: a press on the title or an empty part of the body
    // reaches it (those take no clicks themselves) and drags the window.
    inner->addMouseListener (this, false);
    addAndMakeVisible (*inner);

    setBrowserDimmed (true);
    setAlwaysOnTop (true);
    // This leads to resized(), which lays out the inner component and centres the window. It
    // therefore comes after inner is made and before the window is shown.
    setSize (dialogWidth, dialogHeight);
    setVisible (true);
}

EditCollectionDialog::~EditCollectionDialog()
{
    // Whoever deletes the window (its own close, or its owner going first), the browser must
    // not stay dimmed.
    setBrowserDimmed (false);
    inner->removeMouseListener (this);
}

// Does nothing when the browser is already gone or is not of the expected type, since the cast
// then gives null. Repeated calls are expected: closing and destruction both undim.
void EditCollectionDialog::setBrowserDimmed (bool shouldBeDimmed)
{
    // The browser repaints itself when its dimming changes.
    if (auto* browser = dynamic_cast<FirstStepsBrowser*> (services.sampleBrowser.getComponent()))
        browser->setDimmed (shouldBeDimmed);
}

void EditCollectionDialog::closeAndDeleteSoon()
{
    // The window lives on, hidden, until the posted deletion runs; a second close in that time
    // must not start the steps again.
    if (std::exchange (closing, true))
        return;

    // Done here as well as in the destructor, so that the browser brightens at once and not only
    // when the deletion runs.
    setBrowserDimmed (false);
    setVisible (false);

    // Deleted once the close callback (and the click that led to it) has returned. The window
    // owns itself: nobody else deletes it but its safe pointers notice.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<EditCollectionDialog> (this)]
                                     { delete safeThis.getComponent(); });
}

void EditCollectionDialog::resized()
{
    if (inner != nullptr)
        inner->setBounds (getLocalBounds());

    // The window holding the main content is preferred; the browser's own window is used when
    // there is no main content.
    juce::Component* mainWindow = nullptr;

    if (auto* content = services.mainContentComponent.getComponent())
        mainWindow = content->getTopLevelComponent();
    else if (auto* browser = services.sampleBrowser.getComponent())
        mainWindow = browser->getTopLevelComponent();

    // The dialog cannot be centred around itself.
    if (mainWindow == this)
        mainWindow = nullptr;

    // The dialog stays above the main window, being always on top.
    if (mainWindow != nullptr && mainWindow->isOnDesktop())
        mainWindow->toFront (false);

    // With null, JUCE falls back to the active window or the middle of the screen. The size passed
    // is the present one, so this only moves the window and does not lead back here.
    centreAroundComponent (mainWindow, getWidth(), getHeight());
}

void EditCollectionDialog::focusGained (FocusChangeType)
{
    // The window system focusing the window (which can come after the mode has focused its
    // field) hands the focus to the window itself: it goes back to the field that had it, or
    // to the one the mode names.
    if (lastFocusedChild != nullptr && lastFocusedChild->isShowing())
        lastFocusedChild->grabKeyboardFocus();
    else if (inner != nullptr)
        inner->getBody().getInfo().focusModeField();
}

void EditCollectionDialog::focusOfChildComponentChanged (FocusChangeType)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The window itself is left out: it receives the focus for a moment when the system activates
    // it, and recording that would lose the field focusGained() has to return to.
    if (focused != nullptr && focused != this && isParentOf (focused))
        lastFocusedChild = focused;
}

void EditCollectionDialog::mouseDown (const juce::MouseEvent& e)
{
    // Records where the drag starts, which mouseDrag() relies on. Presses on the inner component
    // arrive here through the listener added in the constructor.
    dragger.startDraggingComponent (this, e);
}

void EditCollectionDialog::mouseDrag (const juce::MouseEvent& e)
{
    // No constrainer is given, so the dragger itself puts no limit on where the window can be
    // moved.
    dragger.dragComponent (this, e, nullptr);
}

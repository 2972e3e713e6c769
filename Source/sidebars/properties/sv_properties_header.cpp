/*
 * Builds and lays out the top panel of the properties sidebar: cover, name, waveform and command
 * buttons for a single item, or a centred line of text for none or several. rebuild recreates the
 * child components from the current items, and runs again after a purchase message or a finished
 * cover edit. The children exist only for exactly one item, so the layout code checks each
 * pointer. The non-button children let the mouse through, so that drags reach the header and its
 * dragHandler, while the buttons invoke commands or open the cover menu.
 */
#include "sv_properties_header.h"

#include "sv_properties_header_painting.h"
#include "sv_sidebar_inner.h"

#include <api/product_information_database.h>
#include <audition/sv_item_reference.h>
#include <browser/sv_waveform_component.h>
#include <database/local_sample_database.h>
#include <foundation/sv_app_services.h>
#include <store/sv_product_images.h>

//==============================================================================
RunCommandOnSelectionButton::RunCommandOnSelectionButton (const SystemContext* servicesToUse,
                                                          const juce::String& textToShow, int command,
                                                          juce::Justification justificationToUse)
    : juce::Button (textToShow), services (servicesToUse), text (textToShow), commandId (command),
      justification (justificationToUse)
{
}

void RunCommandOnSelectionButton::clicked()
{
    // The last argument makes the call asynchronous: the command runs after this handler has
    // returned, so a command that leads to a rebuild does not delete the button inside its own
    // click.
    if (services != nullptr && services->commandManager != nullptr)
        services->commandManager->invoke (juce::ApplicationCommandTarget::InvocationInfo (commandId), true);
}

void RunCommandOnSelectionButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Disabled buttons are drawn at half opacity; rebuild disables "Show in Library" for items
    // that cannot be shown there.
    const auto colour = SvColours::sidebarTextButton.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f);

    juce::AttributedString label;
    label.setJustification (justification);
    label.setWordWrap (juce::AttributedString::byWord);
    label.append (text, PropertiesPainting::headingFont ("Semibold", 14.0f), colour);
    label.draw (g, getLocalBounds().toFloat());
}

//==============================================================================
FilanameAndWaveformComponent::FilenameView::FilenameView (const juce::String& textToShow) : text (textToShow)
{
}

void FilanameAndWaveformComponent::FilenameView::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (14.0f));
    g.setColour (SvColours::sidebarHeading);
    // One line is allowed per 14 pixels of height, and at least one. The scale of 1.0 forbids
    // squeezing the letters, so a name that is too long is cut short instead.
    g.drawFittedText (text, getLocalBounds(), juce::Justification::topLeft, juce::jmax (1, getHeight() / 14), 1.0f);
}

void FilanameAndWaveformComponent::Separator::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff586374));
    g.fillRect (getWidth() / 2, 0, 1, getHeight());
}

FilanameAndWaveformComponent::CoverHolder::CoverHolder (std::unique_ptr<juce::Component> imageToHold, int product,
                                                        const juce::Uuid& item)
    : image (std::move (imageToHold)), productId (product), itemUuid (item)
{
    // Neither the holder nor anything inside it takes the mouse, so a drag that starts on the
    // cover goes to the header behind it.
    setInterceptsMouseClicks (false, false);

    if (image != nullptr)
    {
        image->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*image);
    }
}

void FilanameAndWaveformComponent::CoverHolder::resized()
{
    if (image != nullptr)
        image->setBounds (getLocalBounds());
}

//==============================================================================
FilanameAndWaveformComponent::EditButton::EditButton (FilanameAndWaveformComponent& owner)
    : juce::Button ("edit"), header (owner)
{
}

void FilanameAndWaveformComponent::EditButton::clicked()
{
    // Opening the menu returns at once. The rebuild that would delete this button can only come
    // later, from the menu's callback.
    header.showCoverMenu();
}

void FilanameAndWaveformComponent::EditButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setFont (PropertiesPainting::headingFont ("Semibold", 14.0f));
    g.setColour (SvColours::sidebarTextButton);
    g.drawText ("Edit Cover", getLocalBounds(), juce::Justification::centredLeft, true);
}

//==============================================================================
FilanameAndWaveformComponent::FilanameAndWaveformComponent (const SystemContext& servicesToUse,
                                                            PropertiesSidebar::SidebarInner& frame)
    : FilanameAndWaveformComponent (servicesToUse, &frame)
{
}

FilanameAndWaveformComponent::FilanameAndWaveformComponent (const SystemContext& servicesToUse)
    : FilanameAndWaveformComponent (servicesToUse, nullptr)
{
}

FilanameAndWaveformComponent::FilanameAndWaveformComponent (const SystemContext& servicesToUse,
                                                            PropertiesSidebar::SidebarInner* frame)
    : services (&servicesToUse), owner (frame), dragHandler (servicesToUse, this)
{
    // A purchase can change what is shown for the item, so the whole content is built again. The
    // handler is owned by the header, which is why its callback may capture this. Without a
    // message manager there is no such update.
    if (services->messageManager != nullptr)
        purchaseHandler = std::make_unique<SimpleHandler<SvMessage::PurchaseInformationMessage>> (
            *services->messageManager, [this] (const SvMessage::PurchaseInformation&) { rebuild(); });
}

FilanameAndWaveformComponent::~FilanameAndWaveformComponent() = default;

bool FilanameAndWaveformComponent::canShowInLibrary (const CloudItem& item, LocalSampleDatabase* library)
{
    // An item of the main database passes without a library; for others a missing library means
    // no.
    if (item.isInMainDatabase())
        return true;

    return library != nullptr && library->containsItem (item.getUuid());
}

bool FilanameAndWaveformComponent::showsOwnContent() const
{
    // Chooses between the two button rows in resized: "Edit Cover" with the library button for the
    // user's own content, otherwise library, separator and store.
    return items.size() == 1 && items.front().isValid() && items.front().isUserContent();
}

void FilanameAndWaveformComponent::rebuild()
{
    // Replaced together: a rebuild also restarts the cover download and the waveform request.
    filenameView.reset();
    // Deleting a component also takes it out of its parent, so nothing of the former item stays on
    // screen. With none or several items the pointers simply remain null.
    cover.reset();
    waveform.reset();
    editButton.reset();
    libraryButton.reset();
    separator.reset();
    storeButton.reset();

    if (items.size() == 1)
    {
        const auto& item = items.front();

        std::unique_ptr<juce::Component> image;

        // Without a product database no cover is requested, and the empty component created below
        // takes its place.
        if (services->productDatabase != nullptr)
        {
            AppServices appServices;
            appServices.database = services->localDatabase;
            appServices.threadPool = services->threadPool;
            appServices.options = services->appOptions;
            appServices.messageBus = services->messageManager;
            appServices.tagManager = services->tagManager;

            // The user's own folders show their cover pictures, which the frame's page
            // services reach; a preview header without frame shows the default cover.
            if (owner != nullptr)
                appServices.userContentImages = owner->getPageServices().userContentImages;
            image = ProductImages::createCoverImageComponent (*services->productDatabase, appServices,
                                                              ItemReference::forItem (item), coverSizeCode,
                                                              nullptr);
        }

        // Covers both a missing product database and a null result, so the lines that follow can
        // use image without a test.
        if (image == nullptr)
            image = std::make_unique<juce::Component>();

        image->setVisible (true);
        cover = std::make_unique<CoverHolder> (std::move (image), item.getProductId(), item.getUuid());

        // Without a preview cache a plain WaveformComponent fills the place, so the pointer is set
        // either way.
        waveform = services->waveformPreviewCache != nullptr
                       ? createWaveformComponent (*services->waveformPreviewCache, item)
                       : std::make_unique<WaveformComponent>();
        // Drags that start on the waveform export the item like any other drag from the panel.
        waveform->setInterceptsMouseClicks (false, false);

        filenameView = std::make_unique<FilenameView> (item.isValid() ? item.getName() : juce::String());
        filenameView->setInterceptsMouseClicks (false, false);

        editButton = std::make_unique<EditButton> (*this);

        libraryButton = std::make_unique<RunCommandOnSelectionButton> (services, "Show in Library", libraryCommand,
                                                                       juce::Justification::centredRight);
        libraryButton->setEnabled (canShowInLibrary (item, services->localDatabase));

        separator = std::make_unique<Separator>();

        storeButton = std::make_unique<RunCommandOnSelectionButton> (services, "Store", storeCommand,
                                                                     juce::Justification::centredRight);

        // All seven are added whatever the kind of item. The ones that do not belong to it are
        // kept out of sight by resized, which gives them empty bounds.
        for (auto* child : std::initializer_list<juce::Component*>{cover.get(), waveform.get(), filenameView.get(),
                                                                   editButton.get(), libraryButton.get(),
                                                                   separator.get(), storeButton.get()})
            addAndMakeVisible (child);
    }

    // Rebuilding does not change the header's own size, so no layout would follow by itself and
    // the new children would stay at zero size.
    resized();
    repaint();
}

juce::String FilanameAndWaveformComponent::getCentredText() const
{
    if (items.empty())
        return "Click on an item to see properties";

    if (items.size() > 1)
        return juce::String ((int)items.size()) + " items selected";

    return {};
}

void FilanameAndWaveformComponent::paint (juce::Graphics& g)
{
    PropertiesPainting::fillRoundedPanel (g, getLocalBounds(), SvColours::sidebarBg,
                                          SvColours::propertiesSidebarFilenameAndWaveformBg);
    g.setFont (PropertiesPainting::headingFont ("Semibold", 14.0f));
    g.setColour (SvColours::sidebarHeading);

    // With exactly one item no text is drawn, since the child components fill the panel. The last
    // argument allows an ellipsis for the longer hint but not for the count.
    if (items.empty())
        g.drawText (getCentredText(), getLocalBounds(), juce::Justification::centred, true);
    else if (items.size() > 1)
        g.drawText (getCentredText(), getLocalBounds(), juce::Justification::centred, false);
}

void FilanameAndWaveformComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The content width leaves 10 pixels at either side, and falls to 0 instead of below it in a
    // narrow panel.
    const auto d = w >= 21 ? w - 20 : 0;
    const auto clamp0 = [] (int v) { return juce::jmax (0, v); };

    // Heights are given out from the top: name, cover, then the button row, with 8 pixel gaps. For
    // h = 130 the name gets 16, rest is 90, the cover gets 55 and the buttons 27 from y = 95,
    // ending 8 above the bottom. In a lower panel the button row shrinks first, then the cover.
    const auto nameHeight = clamp0 (juce::jmin (h - 16, 16));
    const auto rest = clamp0 (h - 8 - nameHeight - 8 - 8);
    const auto coverHeight = juce::jmin (rest, 55);
    const auto rowHeight = clamp0 (rest - coverHeight - 8);
    const auto rowY = 32 + coverHeight + 8;

    if (filenameView != nullptr)
        filenameView->setBounds (10, 8, d, nameHeight);

    if (cover != nullptr)
        cover->setBounds (10, 32, juce::jmin (d, 55), coverHeight);

    // The x of 73 is the left margin of 10, the cover's 55 and a gap of 8. With w = 300 the width
    // is 217, so the waveform ends at 290, level with the right margin.
    if (waveform != nullptr)
        waveform->setBounds (73, 32, clamp0 (d - 55 - 8), coverHeight);

    if (showsOwnContent())
    {
        if (editButton != nullptr)
            editButton->setBounds (10, rowY, d / 4, rowHeight);

        if (libraryButton != nullptr)
        {
            // With d = 280 the edit button is 70 wide, and the library button gets its full 100
            // and starts at 190. In a narrow panel it is limited to what the edit button leaves
            // over.
            const auto libraryWidth = clamp0 (juce::jmin (d - d / 4, 100));
            libraryButton->setBounds (d + 10 - libraryWidth, rowY, libraryWidth, rowHeight);
        }

        // Empty bounds hide a child of the other layout without touching its visibility, so a
        // later layout can bring it back by size alone.
        if (separator != nullptr)
            separator->setBounds ({});

        if (storeButton != nullptr)
            storeButton->setBounds ({});

        return;
    }

    // The row is filled from the right, and each width is taken from what remains. With d = 280
    // the store button starts at 255, the separator at 235 and the library button at 135. With d =
    // 50 the store button keeps 35, the separator gets 15 and the library button nothing.
    auto right = 10 + d;
    auto remaining = d;

    const auto storeWidth = clamp0 (juce::jmin (remaining, 35));
    right -= storeWidth;
    remaining -= storeWidth;

    const auto separatorWidth = clamp0 (juce::jmin (remaining, 20));
    const auto separatorX = right - separatorWidth;
    remaining -= separatorWidth;

    const auto libraryWidth = clamp0 (juce::jmin (remaining, 100));

    if (storeButton != nullptr)
        storeButton->setBounds (right, rowY, storeWidth, rowHeight);

    if (separator != nullptr)
        separator->setBounds (separatorX, rowY, separatorWidth, rowHeight);

    if (libraryButton != nullptr)
        libraryButton->setBounds (separatorX - libraryWidth, rowY, libraryWidth, rowHeight);

    if (editButton != nullptr)
        editButton->setBounds ({});
}

void FilanameAndWaveformComponent::mouseDrag (const juce::MouseEvent& event)
{
    // A drag that began on a scroll bar is meant to scroll, so it must not start dragging the
    // items out.
    if (dynamic_cast<juce::ScrollBar*> (event.originalComponent) != nullptr)
        return;

    dragHandler.handleDrag (items, event);
}

void FilanameAndWaveformComponent::mouseUp (const juce::MouseEvent& event)
{
    dragHandler.mouseUp (event);
}

void FilanameAndWaveformComponent::showCoverMenu()
{
    // The edit button is needed below to place the menu, and it exists only while a single item is
    // shown.
    if (items.empty() || editButton == nullptr)
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "add cover image");
    menu.addItem (2, "remove cover image");

    // The item is copied into the callback, because the selection can change while the menu is
    // open; the action then still applies to the item it was opened for.
    const auto item = items.front();
    // The menu and the cover action both finish later, when the header may already be gone. The
    // SafePointer turns null in that case, and each callback tests it before use.
    juce::Component::SafePointer<FilanameAndWaveformComponent> safeThis (this);

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withStandardItemHeight (21)
                            .withTargetScreenArea (editButton->getScreenBounds()),
                        [safeThis, item] (int chosen)
                        {
                            // The pointer test has to come first, as coverEditor is reached
                            // through it. A result of 0 means that the menu was dismissed without
                            // a choice.
                            if (safeThis == nullptr || chosen == 0 || safeThis->coverEditor == nullptr)
                                return;

                            // The flag is true for adding and false for removing.
                            safeThis->coverEditor (item, chosen == 1,
                                                   [safeThis]
                                                   {
                                                       // Building again requests the cover anew. It uses
                                                       // the items selected by then, which may differ from
                                                       // the one that was edited.
                                                       if (safeThis != nullptr)
                                                           safeThis->rebuild();
                                                   });
                        });
}

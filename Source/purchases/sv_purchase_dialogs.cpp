/*
 * Builds and paints the two pack purchase dialogs and reports the user's answer to registered
 * listeners; no purchase is made here. Button clicks arrive in each dialog's buttonClicked(),
 * which first updates its own state or posts a message and then calls the listeners through one
 * shared walk. The listener call comes last because a listener may delete the dialog. The progress
 * dialog ignores clicks until setComplete() has been called. Positions are worked out from the
 * content rectangle passed to layoutContent() and paintContent(), so buttons and text must be kept
 * in step by hand.
 */
#include "sv_purchase_dialogs.h"

#include <api/product_information_database.h>
#include <browser/sv_system_context.h>
#include <database/local_sample_database.h>
#include <foundation/sv_message_manager.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>

namespace
{
// Both dialogs step down the page by this height. The points icon is drawn with a fixed size of
// 20, so it fills a line only while the two values agree.
constexpr int purchaseDialogLineHeight = 20;

/** The body text face of the buy dialog: whatever the look and feel gives for the default face
    in the "Light" style with the bold flag.
*/
juce::Font purchaseDialogBodyFont (juce::Component& component, float height)
{
    juce::Font requested (juce::Font::getDefaultSansSerifFontName(), "Light", height);
    requested.setBold (true);

    // A font made from a typeface does not carry the requested height, so it is set again. If the
    // look and feel returns no typeface, the plain request below is used.
    if (auto face = component.getLookAndFeel().getTypefaceForFont (requested))
        return juce::Font (face).withHeight (height);

    return requested;
}

/** The heading face of the progress dialog: "Montserrat" Bold through the look and feel. */
juce::Font purchaseDialogHeadingFont (juce::Component& component, float height)
{
    const juce::Font requested ("Montserrat", "Bold", height);

    if (auto face = component.getLookAndFeel().getTypefaceForFont (requested))
        return juce::Font (face).withHeight (height);

    return requested;
}

// Rounds up, so a text 41.2 pixels wide gets 42. Rounding down could clip the last glyph, since
// the caller draws into exactly this width without an ellipsis.
int purchaseDialogTextWidth (const juce::Font& font, const juce::String& text)
{
    return (int)std::ceil (font.getStringWidthFloat (text));
}

/** From the last listener to the first, the count read again at each step, so that a listener
    may remove itself (or another) during its call. A listener may also delete the dialog: the
    walk then ends without touching it again.
*/
template <typename ListenerType, typename Function>
void callPurchaseDialogListeners (juce::Component& dialog, juce::CriticalSection& lock,
                                  juce::Array<ListenerType*>& listeners, Function&& function)
{
    const juce::Component::SafePointer<juce::Component> alive (&dialog);

    // The dialog is tested before the lock is taken because the lock and the list are its members
    // and go away with it. With an unchanged list of three the indices are 2, 1, 0, and then -1
    // ends the walk.
    for (int i = 0; alive != nullptr; ++i)
    {
        ListenerType* listener = nullptr;
        {
            const juce::ScopedLock sl (lock);
            const int index = listeners.size() - 1 - i;

            if (index < 0)
                return;

            listener = listeners[index];
        }

        // Called after the lock is released, so a slow listener does not block other threads that
        // add or remove listeners.
        function (*listener);
    }
}
} // namespace

//==============================================================================
SvBuyItemDialog::SvBuyItemDialog (const juce::String& dialogName, int pointsToConfirm,
                                  const juce::String& confirmationTextToShow, int packOnlyCountToShow)
    : FullScreenDialog (dialogName, contentWidth, contentHeight),
      acceptButton ("ACCEPT", "PURCHASING", SvColours::buttonPrimaryBg, SvColours::buttonPrimaryFg),
      cancelButton ("CANCEL", SvColours::buttonAlternateBg, SvColours::buttonAlternateFg),
      points (pointsToConfirm), confirmationText (confirmationTextToShow), packOnlyCount (packOnlyCountToShow)
{
    addAndMakeVisible (acceptButton);
    addAndMakeVisible (cancelButton);
    acceptButton.addListener (this);
    cancelButton.addListener (this);
}

SvBuyItemDialog::~SvBuyItemDialog()
{
    acceptButton.removeListener (this);
    cancelButton.removeListener (this);
}

void SvBuyItemDialog::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void SvBuyItemDialog::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

template <typename Function> void SvBuyItemDialog::callListeners (Function&& function)
{
    callPurchaseDialogListeners (*this, listenerLock, listeners, std::forward<Function> (function));
}

// Zero gives an empty string, which paintContent() takes as the sign to draw no paragraph. One
// gives "1 item", three gives "3 items".
juce::String SvBuyItemDialog::makePackOnlyNote (int count)
{
    if (count == 0)
        return {};

    return "Your selection included " + juce::String (count) + " item" + (count == 1 ? "" : "s") +
           " that can't be purchased individually (e.g. synth or sampler patches). " +
           "Buy the full pack to access these.";
}

// Placed up from the bottom edge. In a content area 182 high, ACCEPT covers 108 to 136 and CANCEL
// 142 to 170, leaving 12 pixels below.
void SvBuyItemDialog::layoutContent (const juce::Rectangle<int>& content)
{
    acceptButton.setBounds (content.getX() + 8, content.getBottom() - 74, 265, 28);
    cancelButton.setBounds (content.getX() + 8, acceptButton.getBottom() + 6, 265, 28);
}

void SvBuyItemDialog::paintContent (juce::Graphics& g, const juce::Rectangle<int>& content)
{
    const auto font = purchaseDialogBodyFont (*this, 16.0f);
    g.setFont (font);

    auto line = juce::Rectangle<int> (content.getX(), content.getY() + 25, content.getWidth(),
                                      purchaseDialogLineHeight);

    g.setColour (SvColours::dialogTextBody);
    g.drawText ("Do you want to spend", line, juce::Justification::centred, true);
    line.translate (0, purchaseDialogLineHeight);

    // The price, the points icon and "points on" are centred together as one group.
    const juce::String number (points), pointsOn ("points on");
    const int numberWidth = purchaseDialogTextWidth (font, number);
    // The 30 is the icon's 20 pixels with a gap of 5 on each side. With a number 30 wide and
    // "points on" 70 wide the group is 130; in a width of 281 it starts at 75, the icon at 110 and
    // the words at 135.
    const int groupWidth = numberWidth + purchaseDialogTextWidth (font, pointsOn) + 30;
    const int groupX = line.getX() + (line.getWidth() - groupWidth) / 2;

    g.setColour (SvColours::dialogTextHeading);
    g.drawText (number, groupX, line.getY(), numberWidth, line.getHeight(), juce::Justification::centredRight,
                false);

    const juce::Rectangle<float> icon ((float)(groupX + numberWidth + 5), (float)line.getY(), 20.0f, 20.0f);

    // Without the icon set only the drawing is skipped. The gap stays, so the texts keep their
    // places.
    if (auto* icons = SvCustomIcons::getInstance())
    {
        const auto iconColour = SvColours::dialogTextBody;
        icons->drawIcon (g, SvCustomIcons::getIconIdForName ("point"), icon, &iconColour);
    }

    g.setColour (SvColours::dialogTextBody);
    g.drawText (pointsOn, groupX + numberWidth + 30, line.getY(), groupWidth - numberWidth - 30,
                line.getHeight(), juce::Justification::centredLeft, false);
    line.translate (0, purchaseDialogLineHeight);

    g.drawText (confirmationText, line, juce::Justification::centred, true);

    const auto note = makePackOnlyNote (packOnlyCount);

    if (note.isEmpty())
        return;

    // Wrapped from 25 pixels below the last line down to the panel's bottom.
    line.translate (0, purchaseDialogLineHeight + 25);
    // The maximum keeps the paragraph at least one line high when the content area ends above it.
    const auto paragraph =
        line.withBottom (juce::jmax (line.getBottom(), content.getBottom())).reduced (25, 0);
    // Up to eight lines; the scale of 1.0 forbids squeezing the glyphs to make the text fit.
    g.drawFittedText (note, paragraph, juce::Justification::centredTop, 8, 1.0f);
}

void SvBuyItemDialog::buttonClicked (juce::Button* button)
{
    if (button == &acceptButton)
    {
        // The button has already made itself busy; the name tells the manager which dialog it was.
        const auto name = getName();
        // The name is a local copy, so the reference handed to a listener stays valid even if that
        // listener deletes the dialog.
        callListeners ([&name] (Listener& l) { l.buyItemDialogConfirmed (name); });
    }
    else if (button == &cancelButton)
    {
        // The accept button is restored before the listeners are told, because the dialog may be
        // gone after that call.
        acceptButton.setEnabled (true);
        acceptButton.stopTimer();
        callListeners ([] (Listener& l) { l.buyItemDialogCancelled(); });
    }
}

//==============================================================================
SvPackPurchaseInProgressDialog::SvPackPurchaseInProgressDialog (const SystemContext* servicesToUse,
                                                                int productIdToShow)
    : FullScreenDialog ({}, contentWidth, contentHeight), services (servicesToUse),
      showInLibraryButton ("SHOW IN LIBRARY", SvColours::buttonAlternateBg, SvColours::buttonAlternateFg),
      okButton ("OK", "PURCHASING", SvColours::buttonPrimaryBg, SvColours::buttonPrimaryFg),
      productId (productIdToShow)
{
    // A product id of -1 stands for no product. In that case, or without a product database, the
    // title stays empty.
    if (services != nullptr && services->productDatabase != nullptr && productId != -1)
        productTitle = ProductInfo (productId, *services->productDatabase).getProductString ("title");

    // The name is set here and not through the base constructor because it needs the title just
    // read: "Drums" gives "Purchasing Drums pack". Listeners receive this name when the dialog
    // closes.
    setName ("Purchasing " + productTitle + " pack");

    addAndMakeVisible (showInLibraryButton);
    addAndMakeVisible (okButton);
    showInLibraryButton.addListener (this);
    okButton.addListener (this);

    okButton.setEnabled (false);
    setButtonsUsable (false);
}

SvPackPurchaseInProgressDialog::~SvPackPurchaseInProgressDialog()
{
    showInLibraryButton.removeListener (this);
    okButton.removeListener (this);
}

void SvPackPurchaseInProgressDialog::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void SvPackPurchaseInProgressDialog::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

template <typename Function> void SvPackPurchaseInProgressDialog::callListeners (Function&& function)
{
    callPurchaseDialogListeners (*this, listenerLock, listeners, std::forward<Function> (function));
}

// This blocks the mouse only. A press by keyboard or from code can still reach buttonClicked(),
// which therefore checks the complete flag itself.
void SvPackPurchaseInProgressDialog::setButtonsUsable (bool usable)
{
    showInLibraryButton.setInterceptsMouseClicks (usable, usable);
    okButton.setInterceptsMouseClicks (usable, usable);
    showInLibraryButton.setAlpha (usable ? 1.0f : 0.6f);
}

// Undoes the constructor's blocking and sets the flag that buttonClicked() tests. Nothing in the
// class clears the flag again, and a second call leaves the same state. The repaint is needed
// because the heading is painted text, not a child component.
void SvPackPurchaseInProgressDialog::setComplete()
{
    complete = true;
    heading = "PURCHASE COMPLETE";
    okButton.setEnabled (true);
    okButton.stopTimer();
    setButtonsUsable (true);
    repaint();
}

void SvPackPurchaseInProgressDialog::layoutContent (const juce::Rectangle<int>& content)
{
    // In a content area 205 high, OK covers 120 to 152 and SHOW IN LIBRARY 159 to 191. The
    // separator in paintContent() lies at 112, so moving the buttons means moving it too.
    okButton.setBounds (content.getX() + 31, content.getBottom() - 85, 343, 32);
    showInLibraryButton.setBounds (content.getX() + 31, okButton.getBottom() + 7, 343, 32);
}

void SvPackPurchaseInProgressDialog::paintContent (juce::Graphics& g, const juce::Rectangle<int>& content)
{
    g.setFont (purchaseDialogHeadingFont (*this, 18.0f));
    g.setColour (SvColours::dialogTextHeading);

    auto line = juce::Rectangle<int> (content.getX(), content.getY() + 20, content.getWidth(),
                                      purchaseDialogLineHeight);
    g.drawText (heading, line, juce::Justification::centred, true);

    line.translate (0, purchaseDialogLineHeight + 20);
    g.drawText (productTitle, line, juce::Justification::centred, true);

    const int left = content.getX() + 31;
    const int right = content.getRight() - 30;

    // The line is the content width less 61, which is 343 for a width of 404 and so matches the
    // buttons. A content area of 61 pixels or less gets no line.
    if (right > left)
    {
        g.setColour (SvColours::dialogBorder);
        g.fillRect (left, content.getBottom() - 93, right - left, 1);
    }
}

void SvPackPurchaseInProgressDialog::buttonClicked (juce::Button* button)
{
    // While the pack is being bought neither button does anything, whichever way it was pressed.
    if (!complete || (button != &showInLibraryButton && button != &okButton))
        return;

    if (button == &showInLibraryButton && services != nullptr && services->messageManager != nullptr)
    {
        // Without a local database the message is still posted, carrying a null id.
        const auto item = services->localDatabase != nullptr
                              ? services->localDatabase->findItemByProductId (productId)
                              : juce::Uuid::null();
        services->messageManager->post<SimpleMessageManager::Message<showInLibraryMessageId, juce::Uuid>> (
            item);
    }

    // The listener usually deletes this dialog, so nothing of it is touched afterwards.
    const auto name = getName();
    // Both buttons end here, so SHOW IN LIBRARY closes the dialog as well. If a listener deletes
    // the dialog, the walk stops before the dangling pointer could be passed to the next one.
    callListeners ([this, &name] (Listener& l) { l.packPurchaseDialogClosed (this, name); });
}

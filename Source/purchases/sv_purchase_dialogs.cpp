#include "sv_purchase_dialogs.h"

//==============================================================================
SvBuyItemDialog::SvBuyItemDialog (const juce::String& componentName, int points,
                                  const juce::String& confirmationText, int packOnlyCount)
    : juce::Component (componentName)
{
    auto text = "Do you want to spend " + juce::String (points) + " points on " + confirmationText;

    if (packOnlyCount > 0)
        text << "\n" << packOnlyCount << " of the items are only sold with their pack and are left out.";

    question.setText (text, juce::dontSendNotification);
    question.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (question);
    addAndMakeVisible (buyButton);
    addAndMakeVisible (cancelButton);
    buyButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
}

void SvBuyItemDialog::confirm()
{
    if (listener != nullptr)
        listener->buyItemDialogConfirmed (getName());
}

void SvBuyItemDialog::cancel()
{
    if (listener != nullptr)
        listener->buyItemDialogCancelled();
}

void SvBuyItemDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
    g.setColour (juce::Colour (0xff2b2f33));
    g.fillRect (getLocalBounds().withSizeKeepingCentre (400, 180));
}

void SvBuyItemDialog::resized()
{
    auto box = getLocalBounds().withSizeKeepingCentre (400, 180).reduced (16);
    auto buttons = box.removeFromBottom (32);
    question.setBounds (box);
    cancelButton.setBounds (buttons.removeFromRight (120));
    buttons.removeFromRight (8);
    buyButton.setBounds (buttons.removeFromRight (120));
}

//==============================================================================
SvPackPurchaseInProgressDialog::SvPackPurchaseInProgressDialog (int productIdToShow)
    : juce::Component ("Pack Purchase In Progress"), productId (productIdToShow)
{
    heading.setText ("PURCHASING PACK", juce::dontSendNotification);
    heading.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (heading);
    addAndMakeVisible (okButton);
    okButton.setEnabled (false);
    okButton.onClick = [this] { close(); };
}

void SvPackPurchaseInProgressDialog::setComplete()
{
    completed = true;
    heading.setText ("PURCHASE COMPLETE", juce::dontSendNotification);
    okButton.setEnabled (true);
}

void SvPackPurchaseInProgressDialog::close()
{
    if (completed && listener != nullptr)
        listener->packPurchaseDialogClosed();
}

void SvPackPurchaseInProgressDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
    g.setColour (juce::Colour (0xff2b2f33));
    g.fillRect (getLocalBounds().withSizeKeepingCentre (400, 160));
}

void SvPackPurchaseInProgressDialog::resized()
{
    auto box = getLocalBounds().withSizeKeepingCentre (400, 160).reduced (16);
    okButton.setBounds (box.removeFromBottom (32).withSizeKeepingCentre (120, 32));
    heading.setBounds (box);
}

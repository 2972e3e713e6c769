#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The question before a points purchase of a pack: the price, what is bought, and "BUY" or
    "CANCEL". Shown as the browser's overlay by the purchase action manager, which owns it.
*/
class SvBuyItemDialog : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void buyItemDialogCancelled() = 0;

        /** @param dialogName  the component name of the dialog that was confirmed */
        virtual void buyItemDialogConfirmed (const juce::String& dialogName) = 0;
    };

    SvBuyItemDialog (const juce::String& componentName, int points, const juce::String& confirmationText,
                     int packOnlyCount);

    void setListener (Listener* newListener) { listener = newListener; }

    /** The question as shown: "Do you want to spend 120 points on this pack?". */
    juce::String getQuestion() const { return question.getText(); }

    /** What the two buttons do. */
    void confirm();
    void cancel();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Listener* listener = nullptr;
    juce::Label question;
    juce::TextButton buyButton{"BUY"}, cancelButton{"CANCEL"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvBuyItemDialog)
};

//==============================================================================
/**
    Shown while a pack is being bought: a busy heading until setComplete(), then the heading
    "PURCHASE COMPLETE" and a usable "OK", which closes it.
*/
class SvPackPurchaseInProgressDialog : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void packPurchaseDialogCancelled() = 0;
        virtual void packPurchaseDialogClosed() = 0;
    };

    explicit SvPackPurchaseInProgressDialog (int productId);

    void setListener (Listener* newListener) { listener = newListener; }

    /** The pack has been bought: the heading says so and "OK" becomes usable. */
    void setComplete();

    bool isComplete() const noexcept { return completed; }
    juce::String getHeading() const { return heading.getText(); }
    int getProductId() const noexcept { return productId; }

    /** What "OK" does once usable. */
    void close();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    const int productId;
    Listener* listener = nullptr;
    bool completed = false;
    juce::Label heading;
    juce::TextButton okButton{"OK"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPackPurchaseInProgressDialog)
};

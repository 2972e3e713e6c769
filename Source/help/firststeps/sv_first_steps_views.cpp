#include "sv_first_steps.h"

#include <browser/sv_custom_url_handler.h>
#include <ui/sv_alert_window.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_full_screen_dialog.h>
#include <zel/zel_asset_drawables.h>

#include <cmath>

namespace
{
constexpr float firstStepsParagraphFontHeight = 19.0f;
constexpr float firstStepsLabelFontHeight = 18.0f;
constexpr float firstStepsTitleFontHeight = 29.0f;
constexpr float firstStepsCompletedFontHeight = 14.0f;
constexpr int firstStepsLinkIconWidth = 62;
constexpr int firstStepsLinkLabelTop = 10;
constexpr int firstStepsLinkLabelRight = 16;
constexpr int firstStepsLinkLabelBottom = 13;
constexpr int firstStepsActionLabelHeight = 66;
constexpr int firstStepsActionButtonWidth = 140;
constexpr float firstStepsLinkIconSide = 20.0f;

/** A text wrapped at word boundaries for a width, shrunk to the bounding box of its lines. */
juce::TextLayout layOutFirstStepsText (const juce::String& text, const juce::Font& font, juce::Colour colour,
                                       int width)
{
    juce::AttributedString attributed;
    attributed.append (text, font, colour);
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (0.0f);

    juce::TextLayout layout;
    layout.createLayout (attributed, (float)juce::jmax (0, width), 10000000.0f);
    layout.recalculateSize();
    return layout;
}

/** dialogBg moved a little towards the contrasting side: darker on a light panel, lighter on a
    dark one.
*/
juce::Colour firstStepsContrastingPanel (juce::Colour background)
{
    const auto r = background.getFloatRed(), g = background.getFloatGreen(), b = background.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    const auto overlay = brightness >= 0.5f ? juce::Colours::black : juce::Colours::white;
    return background.overlaidWith (overlay.withAlpha (0.05f));
}
} // namespace

//==============================================================================
juce::Font createFirstStepsBoldFont (float height)
{
    return createDialogBoldFont (height);
}

FirstStepsButton::~FirstStepsButton() = default;

//==============================================================================
void ActionCompletedLabel::setText (const juce::String& newText)
{
    if (text != newText)
    {
        text = newText;
        repaint();
    }
}

void ActionCompletedLabel::paint (juce::Graphics& g)
{
    if (drawBackground)
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }

    g.setColour (textColour);
    g.setFont (createFirstStepsBoldFont (firstStepsCompletedFontHeight));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
juce::TextLayout PageContentView::TopParagraphView::createLayout (int width) const
{
    return layOutFirstStepsText (text, juce::Font (firstStepsParagraphFontHeight), SvColours::dialogTextBody, width);
}

void PageContentView::TopParagraphView::paint (juce::Graphics& g)
{
    createLayout (getWidth()).draw (g, getLocalBounds().toFloat().withHeight (10000000.0f));
}

//==============================================================================
PageContentView::SimpleTextLabel::SimpleTextLabel (const juce::String& labelText, juce::Colour labelColour)
    : text (labelText), colour (labelColour)
{
    // Clicks reach the row beneath, which decides what a click on its text does.
    setInterceptsMouseClicks (false, false);
}

juce::TextLayout PageContentView::SimpleTextLabel::createLayout (int width) const
{
    return layOutFirstStepsText (text, juce::Font (firstStepsLabelFontHeight, styleFlags), colour, width);
}

void PageContentView::SimpleTextLabel::paint (juce::Graphics& g)
{
    createLayout (getWidth()).draw (g, getLocalBounds().toFloat().withHeight (10000000.0f));
}

//==============================================================================
PageContentView::SimpleBulletpointView::SimpleBulletpointView (const TutorialBulletpoint& point)
    : bulletpoint (point), label (point.text, SvColours::dialogTextBody)
{
    addAndMakeVisible (label);
}

void PageContentView::SimpleBulletpointView::resized()
{
    label.setBounds (getLocalBounds());
}

//==============================================================================
PageContentView::LinkBulletpointView::LinkIconComponent::LinkIconComponent()
    : drawable (zel::loadAssetDrawable ("first_steps", "link.svg"))
{
    // The icon takes its clicks itself, so a click on it does not open the link.
    setInterceptsMouseClicks (true, false);

    if (drawable != nullptr)
        addAndMakeVisible (*drawable);
}

void PageContentView::LinkBulletpointView::LinkIconComponent::resized()
{
    if (drawable == nullptr)
        return;

    drawable->replaceColour (juce::Colours::black, SvColours::accent);

    const auto bounds = drawable->getDrawableBounds();
    const auto dw = bounds.getWidth(), dh = bounds.getHeight();

    if (!(dw > 0.0f) || !(dh > 0.0f))
    {
        drawable->setTransform ({});
        return;
    }

    const auto side = firstStepsLinkIconSide;
    const auto scale = juce::jmin (side / dw, side / dh);
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto tx = w / 2.0f - side / 2.0f + (side - dw * scale) / 2.0f - scale * bounds.getX();
    const auto ty = h / 2.0f - side / 2.0f + (side - dh * scale) / 2.0f - scale * bounds.getY();
    drawable->setTransform (juce::AffineTransform::scale (scale).translated (tx, ty));
}

PageContentView::LinkBulletpointView::LinkBulletpointView (PageContentView& owner, const TutorialBulletpoint& point)
    : page (owner), bulletpoint (point), label (point.text, SvColours::accent)
{
    addAndMakeVisible (label);
    addAndMakeVisible (icon);
}

void PageContentView::LinkBulletpointView::mouseDown (const juce::MouseEvent&)
{
    if (auto* bus = page.getContext().messageManager)
        launchCustomUrl (*bus, bulletpoint.link, linkSource);
}

void PageContentView::LinkBulletpointView::paint (juce::Graphics& g)
{
    g.setColour (firstStepsContrastingPanel (SvColours::dialogBg));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void PageContentView::LinkBulletpointView::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto x = juce::jmin (w, firstStepsLinkIconWidth);
    const auto y = juce::jmin (h, firstStepsLinkLabelTop);
    icon.setBounds (0, 0, x, h);
    label.setBounds (x, y, w - x - juce::jmin (w - x, firstStepsLinkLabelRight),
                     h - y - juce::jmin (h - y, firstStepsLinkLabelBottom));
}

//==============================================================================
PageContentView::ActionBulletpointView::ActionBulletpointView (PageContentView& owner, const TutorialBulletpoint& point)
    : page (owner), bulletpoint (point), label (point.text, SvColours::dialogTextBody), button (point.buttonText)
{
    setPrimaryButtonStyle (button);
    button.onClick = [this]
    {
        if (auto* commands = page.getContext().commandManager)
            commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (bulletpoint.commandId), true);
    };

    addAndMakeVisible (label);
    addAndMakeVisible (button);
}

void PageContentView::ActionBulletpointView::resized()
{
    const auto a = juce::jmin (getHeight(), firstStepsActionLabelHeight);
    label.setBounds (0, 0, getWidth(), a);
    button.setBounds (0, a, firstStepsActionButtonWidth, getHeight() - a);
}

//==============================================================================
PageContentView::PageContentView (const SystemContext& services, const TutorialPage& page)
    : context (services), currentPage (page)
{
    rebuildContent();
}

PageContentView::~PageContentView() = default;

void PageContentView::setPage (const TutorialPage& page)
{
    currentPage = page;
    rebuildContent();
}

juce::Component* PageContentView::getRow (int index) const
{
    return juce::isPositiveAndBelow (index, (int)rows.size()) ? rows[(size_t)index].get() : nullptr;
}

void PageContentView::rebuildContent()
{
    auto paragraph = std::make_unique<TopParagraphView> (currentPage.text);
    topParagraph = std::move (paragraph);
    addAndMakeVisible (*topParagraph);

    rows.clear();
    rowHeights.clear();

    for (const auto& point : currentPage.bulletpoints)
    {
        std::unique_ptr<juce::Component> row;

        switch (point.kind)
        {
            case TutorialBulletpoint::plainTextKind: row = std::make_unique<SimpleBulletpointView> (point); break;
            case TutorialBulletpoint::linkKind: row = std::make_unique<LinkBulletpointView> (*this, point); break;
            case TutorialBulletpoint::actionKind: row = std::make_unique<ActionBulletpointView> (*this, point); break;
            default: break;
        }

        if (row == nullptr)
            continue;

        rows.push_back (std::move (row));
        rowHeights.push_back (point.height);
    }

    for (auto& row : rows)
        addAndMakeVisible (*row);

    actionCompleted = false;
    resized();
}

void PageContentView::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto x = juce::jmin (w, sideMargin);
    const auto contentWidth = w - x - juce::jmin (w - x, sideMargin);
    auto remaining = h;
    auto y = 0;

    if (currentPage.text.isNotEmpty())
    {
        const auto textHeight = (int)topParagraph->createLayout (contentWidth).getHeight();
        const auto paragraphHeight = juce::jmin (remaining, juce::jmax (minTopParagraphHeight, textHeight));
        topParagraph->setBounds (x, 0, contentWidth, paragraphHeight);
        const auto gap = juce::jmin (remaining - paragraphHeight, 19);
        remaining -= paragraphHeight + gap;
        y = paragraphHeight + gap;
    }
    else
    {
        topParagraph->setBounds (0, 0, 0, 0);
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto rowHeight = juce::jmin (remaining, rowHeights[i]);
        rows[i]->setBounds (x, y, contentWidth, rowHeight);
        const auto gap = juce::jmin (remaining - rowHeight, 5);
        remaining -= rowHeight + gap;
        y += rowHeight + gap;
    }
}

//==============================================================================
TitleView::TitleView (TutorialView& tutorial, const juce::String& titleText)
    : title (titleText), tutorialView (tutorial)
{
    addAndMakeVisible (closeButton);
}

void TitleView::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void TitleView::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto top = juce::jmin (h, topMargin);
    g.setColour (SvColours::dialogTextBody);
    g.setFont (createFirstStepsBoldFont (firstStepsTitleFontHeight));
    g.drawText (title, juce::Rectangle<int> (juce::jmin (w, sideMargin), top, juce::jmax (0, w - 2 * sideMargin), h - top),
                juce::Justification::topLeft, true);
}

void TitleView::resized()
{
    const auto w = getWidth(), h = getHeight();
    closeButton.setBounds (w - juce::jmin (w - juce::jmin (w, sideMargin), sideMargin) - 17,
                           juce::jmin (h, topMargin) + 6, 17, 17);
}

void TitleView::CloseFirstStepsButton::mouseDown (const juce::MouseEvent&)
{
    // This deletes the window and with it this button: nothing may follow.
    titleView.getTutorialView().abandon();
}

void TitleView::CloseFirstStepsButton::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.setColour (SvColours::dialogTextBody);
    g.drawLine (0.0f, 0.0f, w, h, 2.0f);
    g.drawLine (0.0f, h, w, 0.0f, 2.0f);
}

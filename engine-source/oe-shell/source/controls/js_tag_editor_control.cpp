#include <controls/js_tag_editor_control.h>

#include <algorithm>

//==============================================================================
JSTagEditorControl::JSTagEditorControl (JSTagEditorModel& modelToShow, UiAssets* assetsToUse)
    : ControlComponent (modelToShow, assetsToUse), model (modelToShow)
{
    model.setTagEditorListener (this);
    model.setTagStyleListener (this);

    // With no tag yet this builds them, with the model's tag font of this moment; the font
    // the control then applies (fontChanged) lays them out again.
    tagColoursChanged();
}

JSTagEditorControl::~JSTagEditorControl()
{
    // Nothing may reach the control once it starts to go.
    model.setTagEditorListener (nullptr);
    model.setTagStyleListener (nullptr);
    clearTags (false);
    detachFromModel();
}

//==============================================================================
JSTagEditorControl::Tag* JSTagEditorControl::getTag (int index) const
{
    return TagLists::tagAt (tags, index);
}

int JSTagEditorControl::indexOf (const Tag& tag) const
{
    return TagLists::indexOf (tags, tag);
}

//==============================================================================
void JSTagEditorControl::valueChanged()
{
    TagLists::showValue (tags, model.getValue());
}

void JSTagEditorControl::tagsChanged()
{
    clearTags (true);

    for (const auto& text : model.getTags())
        addTag (text);
}

void JSTagEditorControl::tagToggled (Tag& tag, bool isNowActive)
{
    if (isNowActive)
    {
        for (auto& other : tags)
        {
            if (other.get() != &tag && other->isActive())
            {
                other->setActive (false);
                break;
            }
        }
    }

    // Selected or deselected, the script hears the index alone.
    model.postTagClicked (indexOf (tag));
}

void JSTagEditorControl::tagRemoveClicked (Tag& tag)
{
    // The tag stays until the script sets new tags.
    model.postRemoveClicked (indexOf (tag));
}

void JSTagEditorControl::tagColoursChanged()
{
    if (tags.empty())
        tagsChanged();

    TagLists::updateColours (tags);
}

void JSTagEditorControl::tagSizesChanged()
{
    tagsChanged();
}

void JSTagEditorControl::fontChanged (UiAssets* assetsToUse, const FontValues& values)
{
    ControlComponent::fontChanged (assetsToUse, values);

    model.setTagFont (*font);

    TagLists::setTagFont (tags, *font);

    if (tags.empty())
        return;

    // The tags' widths follow the font, and the control's own bounds may have been set back to
    // the declared ones meanwhile (a new control is given its model's bounds once it is built):
    // the rows are counted again from the declared size.
    const auto declared = model.HasBounds::getBounds();
    setBounds (getX(), getY(), declared.getWidth(), declared.getHeight());
    rowWidth = 0;

    for (auto& tag : tags)
        accountForRow (*tag);

    resized();
}

//==============================================================================
void JSTagEditorControl::paint (juce::Graphics& g)
{
    paintBackground (g, *this);
}

void JSTagEditorControl::resized()
{
    layoutArea = getLocalBounds().toFloat();

    const auto style = model.getTagStyle();
    const auto margin = (float)style.borderSize;

    juce::FlexBox flow;
    flow.flexDirection = juce::FlexBox::Direction::row;
    flow.flexWrap = juce::FlexBox::Wrap::wrap;
    flow.alignContent = juce::FlexBox::AlignContent::stretch;
    flow.alignItems = juce::FlexBox::AlignItems::stretch;
    flow.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    for (auto& tag : tags)
    {
        const auto width = (float)tag->getPreferredWidth();
        const auto height = (float)style.height;
        flow.items.add (juce::FlexItem (*tag)
                            .withMinWidth (width)
                            .withMaxWidth (width)
                            .withMinHeight (height)
                            .withMaxHeight (height)
                            .withMargin (juce::FlexItem::Margin (margin))
                            .withAlignSelf (juce::FlexItem::AlignSelf::flexStart)
                            .withFlex (0.0f, 1.0f, 0.0f)
                            .withOrder (0));
    }

    flow.performLayout (layoutArea);
}

//==============================================================================
void JSTagEditorControl::addTag (const std::string& text)
{
    if (text.empty())
        return;

    tags.push_back (std::make_unique<Tag> (model, text, model.isEditable(), false));
    auto& tag = *tags.back();
    tag.addTagListener (this);
    addAndMakeVisible (tag);

    if (!accountForRow (tag))
        resized();
}

bool JSTagEditorControl::accountForRow (Tag& tag)
{
    const auto style = model.getTagStyle();
    const auto share = TagLists::sum ({tag.getPreferredWidth(), style.borderSize, style.borderSize});
    rowWidth = TagLists::sum ({rowWidth, share});

    if (rowWidth < model.HasBounds::getBounds().getWidth())
        return false;

    // The row is full: one row more. A growth of 0 (no tag height, no border) moves nothing,
    // and JUCE then calls no resized.
    const auto before = getBounds();
    setBounds (getX(), getY(), getWidth(),
               TagLists::sum ({getHeight(), style.height, style.borderSize, style.borderSize}));

    if (getBounds() == before)
        resized();

    rowWidth = share;
    return true;
}

void JSTagEditorControl::clearTags (bool restoreSize)
{
    if (tags.empty())
        return;

    for (auto& tag : tags)
        tag->removeTagListener (this);

    tags.clear();
    rowWidth = 0;

    if (restoreSize)
    {
        const auto declared = model.HasBounds::getBounds();
        setBounds (getX(), getY(), declared.getWidth(), declared.getHeight());
    }
}

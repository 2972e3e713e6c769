#pragma once

#include <controls/control_component.h>
#include <controls/js_tag_control.h>
#include <controls/js_tag_editor_model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The tag editor's component: its tags (JSTagControl) flow left to right over the model's
    background, wrapping onto new rows, each with a margin of the style's border size on every
    side. Adding tags grows the component downwards: each time the summed width of the last row
    (margins included) reaches the model's declared width, the component grows by one row of tag
    height + 2 × border size; a rebuild first restores the declared size.

    The user's clicks keep at most one tag selected; every click on a tag posts its index to the
    model's action (selected or not), a click on "X" posts it to the remove action, and neither
    changes the model. The model's value selects tags (adding to what is selected; an empty value
    clears all), a rebuild selects none.

    Message thread only. Its destructor detaches it from the model before anything else goes.
*/
class JSTagEditorControl : public ControlPattern::ControlComponent<JSTagEditorModel>,
                           public JSTagEditorModel::Listener,
                           public JSTagControl<JSTagEditorModel>::Listener,
                           public JSTagModel<JSTagEditorModel>::Listener
{
public:
    using Tag = JSTagControl<JSTagEditorModel>;

    /** Builds the tags from the model's tags and attaches to the model. */
    JSTagEditorControl (JSTagEditorModel& modelToShow, UiAssets* assetsToUse);
    ~JSTagEditorControl() override;

    //==============================================================================
    void valueChanged() override;
    void tagsChanged() override;
    void tagToggled (Tag& tag, bool isNowActive) override;
    void tagRemoveClicked (Tag& tag) override;
    void tagColoursChanged() override;
    void tagSizesChanged() override;

    /** The font mixin's font becomes the tags' font, and the tags are laid out again from the
        declared size (the component's growth included), keeping their selection. */
    void fontChanged (UiAssets* assetsToUse, const FontValues& values) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    int getNumTags() const noexcept { return (int)tags.size(); }
    Tag* getTag (int index) const;
    /** The tag's index among the tags, -1 for none of them. */
    int indexOf (const Tag& tag) const;

private:
    void addTag (const std::string& text);
    void clearTags (bool restoreSize);
    /** Adds the tag's share to the running row width, growing the component by a row when the
        row is full; whether it grew. */
    bool accountForRow (Tag& tag);

    JSTagEditorModel& model;
    std::vector<std::unique_ptr<Tag>> tags;
    /** The summed widths, margins included, of the tags of the last row. */
    int rowWidth = 0;
    /** The local bounds as of the last layout. */
    juce::Rectangle<float> layoutArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSTagEditorControl)
};

#pragma once

#include <controls/control_component.h>
#include <controls/js_tag_browser_model.h>
#include <controls/js_tag_control.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

//==============================================================================
/**
    The tag browser's component: its tags (JSTagControl) on a grid over the model's background
    that fills columns top to bottom, with height ÷ (tag height + 3) rows of one fraction each
    (none at a tag height of 0), rows 2 pixels apart, each tag at its own width at the start of
    its cell. The last tag of a group that a new header follows takes two rows, so each header
    starts lower than the group above it ends.

    Clicks switch tags on and off in any number: the model's value follows (JSTagBrowserModel::
    toggleTag), and the model's value, re-applied after every rebuild, selects tags. The browser
    never changes its own size.

    Message thread only. Its destructor detaches it from the model before anything else goes.
*/
class JSTagBrowserControl : public ControlPattern::ControlComponent<JSTagBrowserModel>,
                            public JSTagBrowserModel::Listener,
                            public JSTagControl<JSTagBrowserModel>::Listener,
                            public JSTagModel<JSTagBrowserModel>::Listener
{
public:
    using Tag = JSTagControl<JSTagBrowserModel>;

    /** Builds the tags from the model's tags and attaches to the model. */
    JSTagBrowserControl (JSTagBrowserModel& modelToShow, UiAssets* assetsToUse);
    ~JSTagBrowserControl() override;

    //==============================================================================
    void valueChanged() override;
    void tagsChanged() override;
    void tagToggled (Tag& tag, bool isNowActive) override;
    void tagColoursChanged() override;
    void tagSizesChanged() override;

    /** The font mixin's font becomes the tags' font, and the tags are laid out again. */
    void fontChanged (UiAssets* assetsToUse, const FontValues& values) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** The number of template rows of the grid for a component height and tag height. */
    static int numRowsFor (int height, int tagHeight) noexcept;

    int getNumTags() const noexcept { return (int)tags.size(); }
    Tag* getTag (int index) const;
    /** The tag's index among the tags (header tags count), -1 for none of them. */
    int indexOf (const Tag& tag) const;

private:
    void addTag (const std::string& text, bool header);
    void clearTags();

    JSTagBrowserModel& model;
    std::vector<std::unique_ptr<Tag>> tags;
    juce::Rectangle<float> layoutArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSTagBrowserControl)
};

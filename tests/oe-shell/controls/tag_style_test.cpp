// The tag style of the tag models (through the tag editor's model) and the tag button: the style
// from a description, an options object, the script's tag object and bindings, which change
// reaches the control as which notification, and the button's colours, widths and clicks.

#include "tag_test_support.h"

#include <controls/control_model.h>
#include <controls/js_tag_browser_model.h>
#include <controls/js_tag_control.h>
#include <controls/js_tag_editor_model.h>

#include <ui/ui_assets.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
/** Notes what the tag style tells its control. */
class NotedStyle : public JSTagModel<JSTagEditorModel>::Listener
{
public:
    void tagColoursChanged() override { heard += "colours "; }
    void tagSizesChanged() override { heard += "sizes "; }

    std::string heard;
};

/** Notes the clicks of tags. */
class NotedClicks : public JSTagControl<JSTagEditorModel>::Listener
{
public:
    void tagToggled (JSTagControl<JSTagEditorModel>&, bool isNowActive) override
    {
        heard += isNowActive ? "on " : "off ";
    }

    void tagRemoveClicked (JSTagControl<JSTagEditorModel>&) override { heard += "remove "; }

    std::string heard;
};

/** A tag editor whose construction fails after the tag style has made its script objects. */
class RefusingTagEditor : public JSTagEditorModel
{
public:
    RefusingTagEditor (v8::Local<v8::Object> description, v8::Isolate* isolate)
        : JSTagEditorModel (description, isolate)
    {
        throw std::runtime_error ("no tags today");
    }
};

const bool refusingAdded =
    ControlPattern::ControlClass<RefusingTagEditor>::registerClass ({"refusing_tag_editor"}, "RefusingTagEditor");

/** Every style value the script reads, in one line. */
const char* const styleReadBack =
    "(t => [t.height, t.borderSize, t.cornerRadius, t.textColor.normal, t.textColor.active, t.textColor.header,"
    " t.backgroundColor.normal, t.backgroundColor.active, t.backgroundColor.header, t.cancel.x,"
    " t.cancel.width].join())(m.tag)";

struct StyleCase
{
    const char* given;
    const char* expected;
};

using TagStyleTest = tagtest::TagTest;
} // namespace

//==============================================================================
TEST_F (TagStyleTest, TheStyleOfADescription)
{
    ASSERT_TRUE (refusingAdded);

    const StyleCase cases[] = {
        {"{tag_editor: ~}", "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        {"{tag_editor: ~, tag.height: 22, tag.border_size: 2, tag.corner_radius: 4, tag.text_color.normal: red,"
         " tag.text_color.active: '01', tag.text_color.header: '02', tag.background_color.normal: '03',"
         " tag.background_color.active: '04', tag.background_color.header: '112233', tag.cancel.x: 3,"
         " tag.cancel.width: 9}",
         "22,2,4,red,01,02,03,04,112233,3,9"},
        // Beside a "tag" map the flat keys are not read: the height keeps its default.
        {"{tag_editor: ~, tag: {border_size: 1}, tag.height: 22, tag.text_color.normal: red}",
         "0,1,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        // Inside "tag" a "text_color" map wins over the dotted "text_color.normal" …
        {"{tag_editor: ~, tag: {height: 18, text_color: {active: blue}, text_color.normal: red}}",
         "18,0,0,FFFFFF,blue,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        // … which is read without the map, as are the other dotted keys.
        {"{tag_editor: ~, tag: {text_color.normal: red, background_color.active: green, cancel.width: 7}}",
         "0,0,0,red,000000,000000,C0C0C0,green,00FFFFFF,0,7"},
        {"{tag_editor: ~, tag: {cancel: {x: 2, width: 11}, cancel.x: 5, background_color: {header: aa}}}",
         "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,aa,2,11"},
        // No integer, no map: the values stay.
        {"{tag_editor: ~, tag.height: 12.5, tag.border_size: wide, tag.corner_radius: [1]}",
         "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        {"{tag_editor: ~, tag: 5, tag.height: 22}", "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        {"{tag_browser: ~, tag: {height: 20, text_color: {header: ff0000}}}",
         "20,0,0,FFFFFF,000000,ff0000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        const auto id = "s" + std::to_string (index++);
        std::string node = c.given;
        node.insert (node.size() - 1, ", id: " + id);
        ASSERT_EQ (load (node), "true");
        ASSERT_EQ (run ("globalThis.m = ui.getControlById('" + id + "'); typeof m.tag"), "object");
        EXPECT_EQ (run (styleReadBack), c.expected);
    }
}

TEST_F (TagStyleTest, TheStyleOfAnOptionsObjectSkipsWhatIsNoObject)
{
    const StyleCase cases[] = {
        {"{height: 22, borderSize: 2.9, cornerRadius: '3', textColor: {normal: 'red', header: 7},"
         " backgroundColor: {active: 'blue'}, cancel: {width: 4}}",
         "22,2,3,red,000000,7,C0C0C0,blue,00FFFFFF,0,4"},
        {"{textColor: null, backgroundColor: undefined, cancel: null}",
         "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        // Only own properties count, at the top level and inside the colour objects.
        {"Object.create({height: 5})", "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        {"{textColor: Object.create({normal: 'red'})}", "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
        {"{textColor: 'red', cancel: 3}", "0,0,0,FFFFFF,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        ASSERT_EQ (run (std::string ("globalThis.m = ui.TagEditor(") + c.given + "); 'made'"), "made");
        EXPECT_EQ (run (styleReadBack), c.expected);
    }

    // "height" is the control's height as well as the tags'.
    ASSERT_EQ (run ("globalThis.m = ui.TagBrowser({height: 30}); 'made'"), "made");
    EXPECT_EQ (run ("[m.height, m.tag.height].join()"), "30,30");
}

TEST_F (TagStyleTest, ScriptChangesReachTheControlAsSizesOrColours)
{
    ASSERT_EQ (run ("globalThis.m = ui.TagEditor({}); 'made'"), "made");
    auto* model = modelOfGlobalM<JSTagEditorModel>();
    ASSERT_NE (model, nullptr);
    NotedStyle noted;
    model->setTagStyleListener (&noted);

    const StyleCase cases[] = {
        {"m.tag.height = 20.7", "sizes "},
        {"m.tag.borderSize = '3'", "sizes "},
        // The script's corner radius rebuilds the tags as a size does.
        {"m.tag.cornerRadius = 5", "sizes "},
        {"m.tag.cancel.x = 1; m.tag.cancel.width = 6", "sizes sizes "},
        {"m.tag.textColor.normal = 'red'", "colours "},
        {"m.tag.backgroundColor.header = 0x12", "colours "},
        // A conversion that throws stores and tells nothing.
        {"thrown(() => { m.tag.height = {valueOf() { throw new Error('no'); }}; })", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        noted.heard.clear();
        run (c.given);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return noted.heard == c.expected; }, 2000)) << noted.heard;
    }

    EXPECT_EQ (run (styleReadBack), "20,3,5,red,000000,000000,C0C0C0,FFFFFF,18,1,6");

    // The objects are the model's own, the same on every read, and "tag" cannot be replaced.
    EXPECT_EQ (run ("[m.tag === m.tag, m.tag.cancel === m.tag.cancel, m.tag.textColor === m.tag.backgroundColor,"
                    " (m.tag = 5, typeof m.tag)].join()"),
               "true,true,false,object");
    model->setTagStyleListener (nullptr);
}

TEST_F (TagStyleTest, BindingsReadTheirGroupAndTellItsNotification)
{
    ASSERT_EQ (run ("_registerBinding('look', 'h', 18); _registerBinding('look', 'r', 4);"
                    " _registerBinding('look', 'c', 'red'); 'ok'"),
               "ok");
    ASSERT_EQ (load ("{tag_editor: ~, id: b1, tag: {height&: look.h, corner_radius&: look.r,"
                     " text_color: {normal&: look.c}}}"),
               "true");
    auto* model = modelWithId<JSTagEditorModel> ("b1");
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (run (styleReadBack), "18,0,4,red,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0");

    NotedStyle noted;
    model->setTagStyleListener (&noted);

    // The bound corner radius belongs to the colour group.
    const StyleCase cases[] = {
        {"_updateBinding('look', 'h', 24)", "sizes "},
        {"_updateBinding('look', 'r', 6)", "colours "},
        {"_updateBinding('look', 'c', 'blue')", "colours "},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        noted.heard.clear();
        run (c.given);
        EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return noted.heard == c.expected; }, 2000)) << noted.heard;
    }

    EXPECT_EQ (run (styleReadBack), "24,0,6,blue,000000,000000,C0C0C0,FFFFFF,00FFFFFF,0,0");
    model->setTagStyleListener (nullptr);
}

TEST_F (TagStyleTest, StyleObjectsKeptAfterTheirModelWentReachNothing)
{
    ASSERT_EQ (run ("globalThis.m = ui.TagBrowser({height: 20}); globalThis.kept = [m.tag, m.tag.textColor,"
                    " m.tag.backgroundColor, m.tag.cancel]; m = null; 0"),
               "0");
    oeuitest::onScriptThread (*container,
                              [] (v8::Isolate* isolate)
                              {
                                  for (int pass = 0; pass < 4; ++pass)
                                      isolate->LowMemoryNotification();

                                  return true;
                              });

    EXPECT_EQ (run ("kept[0].height = 5; kept[1].normal = 'red'; kept[2].active = 'red'; kept[3].width = 2;"
                    " [kept[0].height, kept[0].textColor, kept[1].normal, kept[2].active, kept[3].width].map(String)"
                    ".join()"),
               "undefined,undefined,undefined,undefined,undefined");
}

//==============================================================================
TEST_F (TagStyleTest, TheTagButtonTakesTheColoursOfItsStateAndKeepsThoseThatAreNone)
{
    ASSERT_EQ (load ("{tag_editor: ~, id: c1, tag: {height: 20, corner_radius: 3, text_color: {normal: '111111',"
                     " active: '222222', header: '333333'}, background_color: {normal: '444444', active: '555555',"
                     " header: '666666'}}}"),
               "true");
    auto* model = modelWithId<JSTagEditorModel> ("c1");
    ASSERT_NE (model, nullptr);

    struct ButtonCase
    {
        bool header;
        juce::uint32 off, on, button, buttonOn;
    };

    // The active colours apply to a selected tag whether it is a header or not.
    const ButtonCase cases[] = {
        {false, 0xff111111, 0xff222222, 0xff444444, 0xff555555},
        {true, 0xff333333, 0xff222222, 0xff666666, 0xff555555},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        JSTagControl<JSTagEditorModel> tag (*model, "Apple", true, c.header);

        for (auto* button : {&tag.getTagButton(), tag.getCancelButton()})
        {
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId).getARGB(), c.off);
            EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId).getARGB(), c.on);
            EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId).getARGB(), c.button);
            EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId).getARGB(), c.buttonOn);
        }

        EXPECT_FLOAT_EQ (tag.getTagLook().cornerRadius, 3.0f);
    }

    // A text that is no colour leaves the colour the button had.
    JSTagControl<JSTagEditorModel> tag (*model, "Pear", false, false);
    EXPECT_EQ (tag.getCancelButton(), nullptr);
    ASSERT_EQ (run ("m.tag.textColor.normal = 'no colour'; m.tag.backgroundColor.active = 'ff00ff'; 'ok'"), "ok");
    tag.updateColours();
    EXPECT_EQ (tag.getTagButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff111111u);
    EXPECT_EQ (tag.getTagButton().findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xffff00ffu);
}

TEST_F (TagStyleTest, TheCancelWidthIsFittedToXAtTheFirstLayoutAndKept)
{
    ASSERT_EQ (run ("globalThis.m = ui.TagEditor({height: 20, cancel: {x: 2}}); 'made'"), "made");
    auto* model = modelOfGlobalM<JSTagEditorModel>();
    ASSERT_NE (model, nullptr);

    // What the tag editor's control keeps in the model: the font the widths are measured in.
    model->setTagFont (sharedDefaultUiFont());
    JSTagControl<JSTagEditorModel> tag (*model, "Apple", true, false);
    const auto fittedX = fittedWidth ("X", 20);
    const auto textWidth = fittedWidth ("Apple", 20);

    // Before the first layout the width counts no "X".
    EXPECT_EQ (tag.getPreferredWidth(), 2 + textWidth);
    tag.setBounds (0, 0, 2 + textWidth, 20);
    EXPECT_EQ (tag.getTagButton().getBounds(), juce::Rectangle<int> (0, 0, textWidth, 20));
    EXPECT_EQ (tag.getCancelButton()->getBounds(), juce::Rectangle<int> (textWidth + 2, 0, fittedX, 20));
    EXPECT_EQ (run ("m.tag.cancel.width"), std::to_string (fittedX));
    EXPECT_EQ (tag.getPreferredWidth(), 2 + fittedX + textWidth);

    // A width the script gives stays the script's.
    ASSERT_EQ (run ("m.tag.cancel.width = 3; 'ok'"), "ok");
    tag.resized();
    EXPECT_EQ (tag.getCancelButton()->getWidth(), 3);
    EXPECT_EQ (run ("m.tag.cancel.width"), "3");
}

TEST_F (TagStyleTest, ClicksToggleTheTagAndStopOnceItIsGone)
{
    ASSERT_EQ (run ("globalThis.m = ui.TagEditor({height: 20}); 'made'"), "made");
    auto* model = modelOfGlobalM<JSTagEditorModel>();
    ASSERT_NE (model, nullptr);

    auto tag = std::make_unique<JSTagControl<JSTagEditorModel>> (*model, "Apple", true, false);
    NotedClicks first, second;
    tag->addTagListener (&first);
    tag->addTagListener (&second);
    tag->addTagListener (&second); // once only
    // As an owner places it: measured first.
    tag->setBounds (0, 0, tag->getPreferredWidth() + 30, 20);
    tag->addToDesktop (0);
    tag->setVisible (true);

    click (tag->getTagButton());
    EXPECT_TRUE (tag->isActive());
    click (tag->getTagButton());
    EXPECT_FALSE (tag->isActive());
    EXPECT_FALSE (tag->getTagButton().getToggleState());
    click (*tag->getCancelButton());
    EXPECT_EQ (first.heard, "on off remove ");
    EXPECT_EQ (second.heard, "on off remove ");

    // The listener added last hears first; one that deletes the tag ends the round.
    class Deleting : public JSTagControl<JSTagEditorModel>::Listener
    {
    public:
        explicit Deleting (std::unique_ptr<JSTagControl<JSTagEditorModel>>& held) : owner (held) {}
        void tagToggled (JSTagControl<JSTagEditorModel>&, bool) override { owner.reset(); }
        std::unique_ptr<JSTagControl<JSTagEditorModel>>& owner;
    } deleting (tag);

    tag->addTagListener (&deleting);
    click (tag->getTagButton());
    EXPECT_EQ (tag, nullptr);
    EXPECT_EQ (first.heard, "on off remove ");
    EXPECT_EQ (second.heard, "on off remove ");
}

TEST_F (TagStyleTest, AConstructorThatThrowsMakesNoModelAndTheScriptGoesOn)
{
    ASSERT_TRUE (refusingAdded);
    EXPECT_EQ (run ("thrown(() => ui.RefusingTagEditor({tags: ['a']}))"), "string: no tags today");
    EXPECT_EQ (load ("{refusing_tag_editor: ~, id: r1}"),
               "string: Failed to create control from YAML Node: {refusing_tag_editor: ~, id: r1}");
    EXPECT_EQ (run ("typeof ui.getControlById('r1')"), "undefined");

    // Collected leftovers harm nothing, and the real classes still work.
    run ("typeof gc === 'function' && gc()");
    ASSERT_EQ (load ("{tag_editor: ~, id: r2, tags: [a, b]}"), "true");
    EXPECT_EQ (run ("ui.getControlById('r2').tags.join()"), "a,b");
}

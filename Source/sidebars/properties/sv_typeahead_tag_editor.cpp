/*
 * Builds the popup for the typed text and acts on the row chosen from it. createTypeaheadPopup()
 * filters the candidates into matches and fills a new or reused menu, whose callback passes the
 * chosen row to handleChosenRow(). That method tells the create row from a candidate by its prefix
 * alone, runs the matching action if one is set and closes the popup.
 */
#include "sv_typeahead_tag_editor.h"

#include <searchbox/sv_tag_look_and_feel.h>

ZTypeaheadEditor::ZTypeaheadEditor (svsdk::TagLookAndFeel& popupStyle) : style (popupStyle)
{
    chooseAction = [this] (const juce::String& row, int, int)
    {
        setText (row, false);
        keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    };
}

ZTypeaheadEditor::~ZTypeaheadEditor() = default;

//==============================================================================
void ZTypeaheadEditor::setCandidates (const juce::StringArray& names)
{
    candidates = names;
}

void ZTypeaheadEditor::setRowPainter (RowPainter painter)
{
    rowPainter = std::move (painter);
}

void ZTypeaheadEditor::setChooseAction (ChooseAction action)
{
    chooseAction = std::move (action);
}

void ZTypeaheadEditor::setCreateAction (CreateAction action)
{
    createAction = std::move (action);
}

void ZTypeaheadEditor::setCanCreate (CanCreate predicate)
{
    canCreate = std::move (predicate);
}

//==============================================================================
std::unique_ptr<juce::Component> ZTypeaheadEditor::createTypeaheadPopup (const juce::String& text,
                                                                         std::unique_ptr<juce::Component> previous)
{
    // Cleared before the early returns, so getMatches() does not keep rows from an earlier text.
    matches.clear();

    if (text.isEmpty())
        return nullptr;

    for (const auto& candidate : candidates)
        if (candidate.containsIgnoreCase (text))
            matches.add (candidate);

    if (canCreate && canCreate (text))
        matches.add (createRowPrefix + text);

    // An empty list would be a window without height: nothing to show, so the popup closes.
    if (matches.isEmpty())
        return nullptr;

    std::unique_ptr<svsdk::TypeaheadPopupMenu> menu;

    // A menu from the previous edit is kept, along with its width. Ownership moves from previous
    // to menu, and release() comes first so that two pointers never own it.
    if (auto* reused = dynamic_cast<svsdk::TypeaheadPopupMenu*> (previous.get()))
    {
        previous.release();
        menu.reset (reused);
    }
    else
    {
        previous.reset();
        menu = std::make_unique<svsdk::TypeaheadPopupMenu> (style);
        menu->setSize (getPopupWidth() < 1 ? getWidth() : getPopupWidth(), menu->getHeight());
    }

    if (rowPainter)
        menu->setRowPainter (rowPainter);

    // The menu holds this callback and may outlive the editor, hence the safe pointer.
    menu->setOnSelect (
        [safeThis = juce::Component::SafePointer<ZTypeaheadEditor> (this)] (const juce::String& row,
                                                                           svsdk::TypeaheadPopupMenu&)
        {
            if (safeThis != nullptr)
                safeThis->handleChosenRow (row, 0, 0);
        });

    menu->setItems ({matches.begin(), matches.end()});
    return menu;
}

void ZTypeaheadEditor::moveFocusIntoPopup()
{
    if (auto* menu = dynamic_cast<svsdk::TypeaheadPopupMenu*> (getPopup()))
    {
        // Raised without taking the focus, which focusFirstItem() then moves into the list.
        menu->toFront (false);
        menu->focusFirstItem();
    }
}

void ZTypeaheadEditor::handleChosenRow (const juce::String& row, int a, int b)
{
    // An action may delete this editor, so hidePopup() is called only if it still exists.
    const juce::Component::SafePointer<ZTypeaheadEditor> safeThis (this);
    const juce::String prefix (createRowPrefix);

    // For "create new tag: kick" the create action gets "kick".
    if (row.startsWith (prefix))
    {
        if (createAction)
            createAction (row.fromFirstOccurrenceOf (prefix, false, false));
    }
    else if (chooseAction)
    {
        chooseAction (row, a, b);
    }

    if (safeThis != nullptr)
        hidePopup();
}

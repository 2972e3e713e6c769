/*
 * Keeps the rows, looks, action names and selected row of a list box, and carries changes between
 * descriptions, script, bound properties and the control. The YAML and script readers fill copies
 * of the values, store them under one lock and register bindings last; from then on the refresh
 * callbacks re-read bound values and notify the control. User input comes in through the on...
 * methods, which post to bindings and script, while the V8 accessors read and write the same
 * guarded members. No lock is held while a value is converted, an event is posted or the control
 * is notified, because those calls may come back into the model.
 */
#include <controls/js_list_box_model.h>

#include <controls/control_component.h>
#include <controls/control_model.h>
#include <controls/js_list_box_control.h>

#include <ui/property_mixin.h>
#include <ui/ui_context.h>

#include <cmath>
#include <limits>

namespace
{
// Holds the scroll bar template of each isolate: initOwnTemplate stores it, the constructor makes
// an object from it and forgetOwnTemplates removes it. The static inside is made at the first
// call.
ObjectTemplateTable& scrollbarTemplates()
{
    static ObjectTemplateTable table;
    return table;
}

// A name added here also needs a branch in getAccessor and setAccessor, directly or through
// lookText or actionText, and an entry in the list readFromJs passes on. Without the branch a read
// gives undefined.
const char* const listBoxAccessors[] = {"items",           "horizontalMargin",       "cellColor",
                                     "cellColorSelected", "textColorSelected",    "rowDoubleClickedAction",
                                     "returnKeyAction", "rowClickedAction",       "scrollbar"};

// These must match the names scrollbarMember knows, since both scroll bar accessors look the
// colour up there.
const char* const scrollbarNames[] = {"background", "track", "thumb"};

void readNodeText (const YAML::Node& node, const char* key, std::string& member)
{
    const auto entry = node[key];

    // A missing key, a map, a sequence or a YAML null leaves the member as it was, so the default
    // or an earlier value survives.
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.Scalar();
}

void readNodeInt (const YAML::Node& node, const char* key, int& member)
{
    const auto entry = node[key];

    // The present value is also the fallback of the conversion: with a margin of 4, the text "abc"
    // leaves 4 instead of throwing.
    if (entry.IsDefined() && entry.IsScalar())
        member = entry.as<int> (member);
}

/** A sequence's texts replace the rows; anything else leaves them. */
void readNodeRows (const YAML::Node& node, const char* key, std::vector<std::string>& rows)
{
    const auto entry = node[key];

    if (!entry.IsDefined() || !entry.IsSequence())
        return;

    std::vector<std::string> read;

    // An item that is no scalar still takes a place as an empty row, so later rows keep their
    // numbers: [a, {b: 1}, c] gives "a", "" and "c", with "c" at row 2.
    for (const auto& item : entry)
        read.push_back (item.IsScalar() ? item.Scalar() : std::string());

    // An empty sequence gets this far too, and so clears the rows.
    rows = std::move (read);
}

/** The scroll bar colour a script name stands for. */
std::string* scrollbarMember (JSListBoxModel::Looks& looks, const std::string& name)
{
    // The pointer leads into the looks passed in. On a copy from getLooks a write stays private
    // until the copy is stored; on the model's own member it needs valuesLock.
    if (name == "background")
        return &looks.scrollbarBackground;

    if (name == "track")
        return &looks.scrollbarTrack;

    if (name == "thumb")
        return &looks.scrollbarThumb;

    return nullptr;
}

/** The own text a script accessor stands for, or null. */
std::string* lookText (JSListBoxModel::Looks& looks, const std::string& name)
{
    if (name == "cellColor")
        return &looks.cellColor;

    if (name == "cellColorSelected")
        return &looks.cellColorSelected;

    if (name == "textColorSelected")
        return &looks.textColorSelected;

    return nullptr;
}

// The counterpart of lookText for the action names. Which name gives null depends on the name
// alone, not on the texts, so a lookup in a copy tells what a lookup in the live member will give.
std::string* actionText (JSListBoxModel::Actions& actions, const std::string& name)
{
    if (name == "rowDoubleClickedAction")
        return &actions.rowDoubleClicked;

    if (name == "returnKeyAction")
        return &actions.returnKey;

    if (name == "rowClickedAction")
        return &actions.rowClicked;

    return nullptr;
}

// Gives null when the model found is of another class, which the accessors answer by doing
// nothing.
JSListBoxModel* listBoxOf (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSListBoxModel*> (UiModelBase::fromJs (holder));
}

// The scroll bar object is no model itself but an instance made for one, so its model is found
// through fromJsInstance instead of fromJs.
JSListBoxModel* listBoxOfScrollbar (v8::Local<v8::Object> holder)
{
    return dynamic_cast<JSListBoxModel*> (UiModelBase::fromJsInstance (holder));
}
} // namespace

//==============================================================================
JSListBoxModel::JSListBoxModel (v8::Local<v8::Object> description, v8::Isolate* isolateToUse)
    : UiModelBase (description, isolateToUse)
{
    // A click gives the list the keyboard, so that the arrow and Return keys reach it.
    wantsKeyboardFocus = true;
    clickGrabsKeyboardFocus = true;

    const auto scrollbar = newJsInstance (isolateToUse, scrollbarTemplates(), *this);

    // If no object could be made the handle stays empty, and getAccessor then leaves "scrollbar"
    // undefined.
    if (!scrollbar.IsEmpty())
        scrollbarObject.Reset (isolateToUse, scrollbar);
}

juce::Component* JSListBoxModel::createControl()
{
    return ControlPattern::createControlFor<JSListBoxControl> (*this);
}

//==============================================================================
void JSListBoxModel::initOwnTemplate (v8::Isolate* isolate, v8::Local<v8::FunctionTemplate> type)
{
    auto instance = type->InstanceTemplate();

    for (const auto* name : listBoxAccessors)
    {
        const auto key = PropertyMixin::scriptString (isolate, name);

        // Script can change the colours inside the scroll bar object but cannot put another object
        // in its place, hence no setter and the read-only attribute.
        if (std::string (name) == "scrollbar")
            instance->SetAccessor (key, &getAccessor, nullptr, {}, v8::DEFAULT, v8::ReadOnly);
        else
            instance->SetAccessor (key, &getAccessor, &setAccessor);
    }

    auto scrollbar = v8::ObjectTemplate::New (isolate);
    // V8 objects have no room for native data unless the template reserves it; this reserves one
    // slot in each scroll bar object.
    scrollbar->SetInternalFieldCount (1);

    for (const auto* name : scrollbarNames)
        scrollbar->SetAccessor (PropertyMixin::scriptString (isolate, name), &getScrollbarAccessor,
                                &setScrollbarAccessor);

    scrollbarTemplates().set (isolate, scrollbar);
}

void JSListBoxModel::forgetOwnTemplates (v8::Isolate* isolate)
{
    // The table is static and outlives an isolate, so the isolate's entry has to be taken out
    // explicitly.
    scrollbarTemplates().erase (isolate);
}

//==============================================================================
bool JSListBoxModel::readFromYaml (const YAML::Node& node)
{
    // A node that is no map leaves the stored values alone, but the steps after this block still
    // run on it.
    if (node.IsDefined() && node.IsMap())
    {
        // Starting from copies of the present values means that a key the node lacks changes
        // nothing, and that the parsing needs no lock.
        auto rows = getItems();
        auto read = getLooks();
        auto names = getActions();

        // "value" is the rows' other name; "items" wins when both are given.
        readNodeRows (node, "value", rows);
        // "items" wins only when it is a sequence: with value: [a, b] and items: 5 the rows stay
        // "a" and "b".
        readNodeRows (node, "items", rows);

        readNodeInt (node, "horizontal_margin", read.horizontalMargin);
        readNodeText (node, "cell_color", read.cellColor);
        readNodeText (node, "cell_color_selected", read.cellColorSelected);
        readNodeText (node, "text_color_selected", read.textColorSelected);
        readNodeText (node, "row_double_clicked_action", names.rowDoubleClicked);
        readNodeText (node, "return_key_action", names.returnKey);
        readNodeText (node, "row_clicked_action", names.rowClicked);

        // The form is chosen by whether the key exists, not by its type. With a "scrollbar" that
        // is a plain text, neither it nor the flat keys are read.
        if (const auto scrollbar = node["scrollbar"]; scrollbar.IsDefined())
        {
            if (scrollbar.IsMap())
            {
                readNodeText (scrollbar, "background", read.scrollbarBackground);
                readNodeText (scrollbar, "track", read.scrollbarTrack);
                readNodeText (scrollbar, "thumb", read.scrollbarThumb);
            }
        }
        else
        {
            // The dot is part of the key here; yaml-cpp does not take it as a path into a nested
            // map.
            readNodeText (node, "scrollbar.background", read.scrollbarBackground);
            readNodeText (node, "scrollbar.track", read.scrollbarTrack);
            readNodeText (node, "scrollbar.thumb", read.scrollbarThumb);
        }

        // One lock for the three moves, so a reader never gets half of a text. A caller that asks
        // for rows and looks in two calls may still see a change in between.
        const std::lock_guard<std::mutex> guard (valuesLock);
        items = std::move (rows);
        looks = std::move (read);
        actions = std::move (names);
    }

    // The bound keys found here steer the steps below. The chain stops at the first false, so a
    // failing mixin leaves this class's bindings unregistered, while the values stored above
    // remain.
    const auto boundKeys = flattenYamlProperties (*this, node);

    return readBaseFromYaml (node, boundKeys) && Clickable::readFromYaml (node, boundKeys) &&
           HasBounds::readFromYaml (node, boundKeys) && HasBackground::readFromYaml (node, boundKeys) &&
           HasFont::readFromYaml (node, boundKeys) && CanMIDILearn::readFromYaml (node, boundKeys) &&
           registerBindings (boundKeys);
}

void JSListBoxModel::readFromJs (v8::Local<v8::Object> options)
{
    // As in the YAML reader, the values are gathered in copies. Converting an option may run
    // script that reads this model, and valuesLock is not recursive, so it must not be held until
    // the conversions are done.
    auto* js = getIsolate();
    auto rows = getItems();
    auto read = getLooks();
    auto names = getActions();

    const auto readText = [js] (v8::Local<v8::Value> value, std::string& member)
    { PropertyMixin::scriptValueText (js, value, member); };

    PropertyMixin::readOwnProperties (
        js, options,
        {"items", "horizontalMargin", "cellColor", "cellColorSelected", "textColorSelected", "rowDoubleClickedAction",
         "returnKeyAction", "rowClickedAction", "scrollbar"},
        [&] (const std::string& name, v8::Local<v8::Value> value)
        {
            if (name == "items")
            {
                // Only an array gives rows here; anything else is passed over without an error.
                if (value->IsArray())
                    ControlPattern::readJsStringArray (js, value, rows);
            }
            else if (name == "horizontalMargin")
            {
                // The conversion follows JavaScript's rules: 3.7 gives 3, "12" gives 12 and "abc"
                // gives 0. Only a conversion that throws keeps the old margin.
                int margin = 0;

                if (value->Int32Value (js->GetCurrentContext()).To (&margin))
                    read.horizontalMargin = margin;
            }
            else if (auto* text = lookText (read, name))
                readText (value, *text);
            else if (auto* action = actionText (names, name))
                readText (value, *action);
            else if (name == "scrollbar")
            {
                v8::Local<v8::Object> scrollbar;

                // Null and undefined are sorted out first because ToObject would throw a TypeError
                // on them; here they just leave the three colours as they are.
                if (value->IsNullOrUndefined() || !value->ToObject (js->GetCurrentContext()).ToLocal (&scrollbar))
                    return;

                PropertyMixin::readOwnProperties (js, scrollbar, {"background", "track", "thumb"},
                                                  [&] (const std::string& colour, v8::Local<v8::Value> given)
                                                  {
                                                      if (auto* member = scrollbarMember (read, colour))
                                                          readText (given, *member);
                                                  });
            }
        });

    {
        // Taken only now that no more script can run in between; from here to the end of the block
        // there are just moves.
        const std::lock_guard<std::mutex> guard (valuesLock);
        items = std::move (rows);
        looks = std::move (read);
        actions = std::move (names);
    }

    // Bindings are registered after the described values are stored, since the refresh callbacks
    // hand those values to the property reads as fallbacks.
    const auto boundKeys = flattenJsProperties (*this, options);
    HasBounds::readFromJs (options, boundKeys);
    HasBackground::readFromJs (options, boundKeys);
    HasFont::readFromJs (options, boundKeys);
    Clickable::readFromJs (options, boundKeys);
    CanMIDILearn::readFromJs (options, boundKeys);
    readBaseFromJs (options, boundKeys);
    registerBindings (boundKeys);
}

//==============================================================================
bool JSListBoxModel::registerBindings (const BoundKeys& boundKeys)
{
    // One bound key registers the whole group. With only "cell_color&" given, a change still runs
    // refreshBoundColours over all seven looks, with the present ones passed as fallbacks.
    if (PropertyMixin::firstBoundKey (boundKeys, {"scrollbar.background&", "scrollbar.track&", "scrollbar.thumb&",
                                                  "horizontal_margin&", "cell_color&", "cell_color_selected&",
                                                  "text_color_selected&"}) != nullptr)
        bindProperties ({"scrollbar.background", "scrollbar.track", "scrollbar.thumb", "horizontal_margin",
                         "cell_color", "cell_color_selected", "text_color_selected"},
                        [] (UiModelBase& model) { static_cast<JSListBoxModel&> (model).refreshBoundColours(); });

    // The action names form a group of their own because the control shows none of them: their
    // refresh stores the names without a notice.
    if (PropertyMixin::firstBoundKey (boundKeys,
                                      {"row_double_clicked_action&", "return_key_action&", "row_clicked_action&"}) !=
        nullptr)
        bindProperties ({"row_double_clicked_action", "return_key_action", "row_clicked_action"},
                        [] (UiModelBase& model) { static_cast<JSListBoxModel&> (model).refreshBoundActions(); });

    if (PropertyMixin::firstBoundKey (boundKeys, {"value&", "items&"}) != nullptr)
    {
        // Only a bound "value" carries a row number: a list bound by "items&" alone has nothing
        // the selection could be written to, nor anything to learn.
        if (auto* property = findBoundProperty ("value"))
        {
            // Atomic because the message thread reads it in onSelectionChanged. While it is null,
            // the user's selection reaches the script event but no property.
            valueProperty = property;
            setLearnProperty (property);
        }

        // Both names share one callback, as rows and selection have to be brought up to date
        // together, whichever of the two changed.
        bindProperties ({"value", "items"},
                        [] (UiModelBase& model) { static_cast<JSListBoxModel&> (model).refreshBoundValue(); });
    }

    return true;
}

void JSListBoxModel::refreshBoundColours()
{
    // Works on a copy, so that the property reads below happen without the lock.
    auto read = getLooks();
    read.scrollbarBackground = getString ("scrollbar.background", read.scrollbarBackground);
    read.scrollbarTrack = getString ("scrollbar.track", read.scrollbarTrack);
    read.scrollbarThumb = getString ("scrollbar.thumb", read.scrollbarThumb);
    read.horizontalMargin = getInt ("horizontal_margin", read.horizontalMargin);
    read.cellColor = getString ("cell_color", read.cellColor);
    read.cellColorSelected = getString ("cell_color_selected", read.cellColorSelected);
    read.textColorSelected = getString ("text_color_selected", read.textColorSelected);
    // Stored before the notice: the control re-reads the looks when it is told, which may be at
    // once.
    setLooks (read);
    updateColours();
}

void JSListBoxModel::refreshBoundActions()
{
    // No notice follows, because the names are looked up afresh at each user event; a new name
    // counts from the next event on.
    auto read = getActions();
    read.rowDoubleClicked = getString ("row_double_clicked_action", read.rowDoubleClicked);
    read.returnKey = getString ("return_key_action", read.returnKey);
    read.rowClicked = getString ("row_clicked_action", read.rowClicked);

    const std::lock_guard<std::mutex> guard (valuesLock);
    actions = std::move (read);
}

void JSListBoxModel::refreshBoundValue()
{
    // The sources are read outside the lock (a source may take locks of its own). A parameter
    // with step names gives its names as rows, a list its texts, a single value one row with its
    // text. The property's reading appends a single value to the list it is given, so it is
    // given none: with the rows it would gain one more row at every change.
    auto rows = getItems();

    // The later name overwrites the earlier one. With "value" bound to 3 and "items" to a list,
    // "value" first gives the single row "3" and then "items" replaces it. With neither property
    // found the present rows stay.
    for (const auto* name : {"value", "items"})
        if (const auto* property = findBoundProperty (name))
            rows = property->getStrings ({});

    setItems (std::move (rows));

    // With nothing bound to "value" the default -1 stays -1: no row.
    const auto row = rowForValue (getDouble ("value", -1.0));

    // This stops the echo of the user's own choice. If row 2 was selected and the user picks 5,
    // onSelectionChanged stores 5 before writing it to the property; when that change arrives here
    // as 5.0, the exchange finds 5 already there and no second event is posted.
    if (exchangeSelection (row))
        postJsCallback ("selectionChanged", row);

    // Needed even when the selection is unchanged, since the rows may be new.
    updateContent();
}

//==============================================================================
int JSListBoxModel::rowForValue (double value) noexcept
{
    // NaN must be caught here: it compares false with both limits below, and casting it to int
    // would be undefined.
    if (!std::isfinite (value))
        return -1;

    // Halves go up below zero as well: -0.5 gives 0 and -2.5 gives -2, where std::round would give
    // -1 and -3.
    const auto nearest = std::floor (value + 0.5);

    // A row number past what an int holds selects no row the list could have.
    if (nearest < (double)std::numeric_limits<int>::min() || nearest > (double)std::numeric_limits<int>::max())
        return -1;

    // The result is not held to the length of the list: 9 stays 9 with three rows, and getItem has
    // no text for it.
    return (int)nearest;
}

//==============================================================================
std::vector<std::string> JSListBoxModel::getItems() const
{
    // The copy is finished before the guard lets go, so the caller can use it without any lock.
    const std::lock_guard<std::mutex> guard (valuesLock);
    return items;
}

int JSListBoxModel::getNumItems() const
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    return (int)items.size();
}

std::optional<std::string> JSListBoxModel::getItem (int row) const
{
    const std::lock_guard<std::mutex> guard (valuesLock);

    // With three rows, 0 to 2 give a text, while -1 and 3 give nothing. The test belongs under the
    // lock, because the list may have shrunk since the caller asked getNumItems.
    if (row < 0 || (size_t)row >= items.size())
        return std::nullopt;

    return items[(size_t)row];
}

JSListBoxModel::Looks JSListBoxModel::getLooks() const
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    return looks;
}

JSListBoxModel::Actions JSListBoxModel::getActions() const
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    return actions;
}

void JSListBoxModel::setItems (std::vector<std::string> newItems)
{
    // Only stores. A caller that wants the rows shown has to call updateContent afterwards, once
    // this lock is released.
    const std::lock_guard<std::mutex> guard (valuesLock);
    items = std::move (newItems);
}

void JSListBoxModel::setLooks (const Looks& newLooks)
{
    const std::lock_guard<std::mutex> guard (valuesLock);
    looks = newLooks;
}

bool JSListBoxModel::exchangeSelection (int row) noexcept
{
    // Compares and stores in one atomic step. Going from 2 to 5 returns true; if two threads bring
    // the same 5, just one of them gets true and posts the event.
    return selectedRow.exchange (row) != row;
}

//==============================================================================
void JSListBoxModel::postAction (const std::string& action, const char* event, int row)
{
    // The binding hears of the row before the script's event does.
    if (auto* context = getUiContext())
        context->postBindingValue (action, (double)row);

    postJsCallback (event, row);
}

void JSListBoxModel::onRowClicked (int row)
{
    // getActions returns a copy, so the name cannot change during the call and no lock is held
    // while posting. A click does not set the selection; that comes through onSelectionChanged.
    postAction (getActions().rowClicked, "rowClicked", row);
}

void JSListBoxModel::onRowDoubleClicked (int row)
{
    postAction (getActions().rowDoubleClicked, "rowDoubleClicked", row);
}

void JSListBoxModel::onReturnPressed (int lastSelectedRow)
{
    postAction (getActions().returnKey, "returnPressed", lastSelectedRow);
}

void JSListBoxModel::onSelectionChanged (int row)
{
    // The selection the list restores after its rows were re-read echoes nothing.
    if (!exchangeSelection (row))
        return;

    // The new row is already stored at this point, which matters because the write may bring
    // refreshBoundValue back. The pointer is loaded once, so the one tested is the one used.
    if (auto* property = valueProperty.load())
        property->setInt (row);

    postJsCallback ("selectionChanged", row);
}

//==============================================================================
void JSListBoxModel::updateContent()
{
    // The callback captures nothing and takes rows and selection from the model when it runs, so
    // callers must store their changes before they call this.
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            auto& listBox = static_cast<JSListBoxModel&> (model);

            // The row as it is when the call runs: a burst replays in order, each call showing
            // the state it finds.
            if (auto* target = listBox.getListBoxListener())
                target->valueChanged (listBox.getSelectedRow());
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

void JSListBoxModel::updateColours()
{
    ControlPattern::notifyControl (
        *this,
        [] (UiModelBase& model)
        {
            // The listener is looked up when the call runs, not when it is posted. With none set
            // nothing happens, and the looks wait in the model until a control reads them.
            if (auto* target = static_cast<JSListBoxModel&> (model).getListBoxListener())
                target->applyColours();
        },
        ControlPattern::Delivery::postedInPlayEdition);
}

//==============================================================================
void JSListBoxModel::getAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = listBoxOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);
                       auto result = info.GetReturnValue();

                       if (accessor == "scrollbar")
                       {
                           // The same object is returned at each read, so script may keep it and
                           // its colours still act on this list.
                           if (!model->scrollbarObject.IsEmpty())
                               result.Set (model->scrollbarObject.Get (isolate));

                           return;
                       }

                       if (accessor == "items")
                       {
                           // A new array each time: changing it changes no row.
                           const auto rows = model->getItems();
                           auto array = v8::Array::New (isolate, (int)rows.size());
                           auto context = isolate->GetCurrentContext();

                           // A failed Set means that a script exception is pending, so the getter
                           // leaves without a result.
                           for (size_t i = 0; i < rows.size(); ++i)
                               if (array->Set (context, (uint32_t)i, PropertyMixin::scriptString (isolate, rows[i]))
                                       .IsNothing())
                                   return;

                           return result.Set (array);
                       }

                       // Copies, because lookText and actionText give pointers into them that are
                       // used after the lock has been released.
                       auto read = model->getLooks();
                       auto names = model->getActions();

                       if (accessor == "horizontalMargin")
                           result.Set (read.horizontalMargin);
                       else if (auto* text = lookText (read, accessor))
                           result.Set (PropertyMixin::scriptString (isolate, *text));
                       else if (auto* action = actionText (names, accessor))
                           result.Set (PropertyMixin::scriptString (isolate, *action));
                   });
}

void JSListBoxModel::setAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                  const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = listBoxOf (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);

                       if (accessor == "items")
                       {
                           // Anything but an array throws "Expected an array" and keeps the rows.
                           std::vector<std::string> rows;

                           if (ControlPattern::readJsStringArray (isolate, value, rows))
                           {
                               // Stored first, since updateContent may run the control's re-read
                               // before it returns.
                               model->setItems (std::move (rows));
                               model->updateContent();
                           }

                           return;
                       }

                       // The conversions may run script (an object's toString), which may read
                       // this model, so each value is converted before the lock is taken.
                       std::string text;

                       // The copy only serves to find out whether the accessor is an action name;
                       // the text goes into the live member further down.
                       if (auto names = model->getActions(); actionText (names, accessor) != nullptr)
                       {
                           if (!PropertyMixin::scriptValueText (isolate, value, text))
                               return;

                           // The second lookup cannot give null, as the same name was just found
                           // in the copy. A failed conversion has already returned above, keeping
                           // the old text.
                           const std::lock_guard<std::mutex> guard (model->valuesLock);
                           *actionText (model->actions, accessor) = text;
                           return;
                       }

                       if (accessor == "horizontalMargin")
                       {
                           int margin = 0;

                           // On a failed conversion the old margin stays; the lock covers just the
                           // assignment.
                           if (value->Int32Value (isolate->GetCurrentContext()).To (&margin))
                           {
                               const std::lock_guard<std::mutex> guard (model->valuesLock);
                               model->looks.horizontalMargin = margin;
                           }
                       }
                       else if (auto read = model->getLooks(); lookText (read, accessor) != nullptr &&
                                                                PropertyMixin::scriptValueText (isolate, value, text))
                       {
                           const std::lock_guard<std::mutex> guard (model->valuesLock);
                           *lookText (model->looks, accessor) = text;
                       }

                       // Must stay outside the locked blocks. On the message thread the control
                       // may be told at once and call getLooks, which would lock the same
                       // non-recursive mutex again on this thread.
                       model->updateColours();
                   });
}

void JSListBoxModel::getScrollbarAccessor (v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = listBoxOfScrollbar (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       auto read = model->getLooks();

                       // The text is read from the copy made above, so V8 builds its string
                       // without valuesLock being held.
                       if (auto* member = scrollbarMember (read, PropertyMixin::accessorName (isolate, name)))
                           info.GetReturnValue().Set (PropertyMixin::scriptString (isolate, *member));
                   });
}

void JSListBoxModel::setScrollbarAccessor (v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                                           const v8::PropertyCallbackInfo<void>& info)
{
    guardCallback (info,
                   [&]
                   {
                       auto* model = listBoxOfScrollbar (info.Holder());

                       if (model == nullptr)
                           return;

                       auto* isolate = info.GetIsolate();
                       const auto accessor = PropertyMixin::accessorName (isolate, name);
                       std::string text;

                       // Converted before the lock, as a toString of the value may itself read a
                       // colour of this list.
                       if (PropertyMixin::scriptValueText (isolate, value, text))
                       {
                           const std::lock_guard<std::mutex> guard (model->valuesLock);

                           if (auto* member = scrollbarMember (model->looks, accessor))
                               *member = text;
                       }

                       // The guard's block has ended here, for the same reason as in setAccessor:
                       // the control may read the looks during this call.
                       model->updateColours();
                   });
}

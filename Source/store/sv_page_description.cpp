/*
 * Turns the service's layout XML into an in-memory page description in a single pass at
 * construction. The root's children become columns or a title, and each column copies its rows'
 * attributes and items out of the XML, so the document need not outlive the constructor. Widgets
 * come later: createWidget picks a row by index and hands it to the factory registered for its
 * type. Malformed or excess rows and items are logged and do not stop the load.
 */
#include "sv_page_description.h"

#include <foundation/sv_log_event.h>

#include <limits>

namespace
{
constexpr const char* pageDescriptionLogSource = "sv_page_description";

/** Leading decimal digits after optional white space and an optional sign; 0 otherwise. */
int readPageInteger (const juce::String& text)
{
    // " -12px" gives -12, while "v3" gives 0. Only one sign is taken, so "--5" also gives 0.
    auto t = text.trimStart();
    auto sign = 1;

    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        sign = t.startsWithChar ('-') ? -1 : 1;
        t = t.substring (1);
    }

    juce::int64 value = 0;

    for (auto c : t)
    {
        if (!juce::CharacterFunctions::isDigit (c))
            break;

        // Capping at every digit keeps the 64-bit sum from overflowing however long the text is:
        // "2147483648" reaches 2147483648 and is held at 2147483647, as is any longer number.
        value = juce::jmin<juce::int64> (value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }

    return (int)(sign * value);
}

juce::XmlElement* firstChildNamedIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

// The caller passes its own __LINE__, so the log points at the place that found the problem and
// not at this helper.
void logPageWarning (const char* source, int line, const juce::String& message, const juce::String& data)
{
    LogEvent ({}, Criticality::warning, message, source, line).withAdditionalData (data).post();
}
} // namespace

//==============================================================================
SvPageDescription::Column::Column (const AppServices& servicesToUse, const juce::XmlElement& element)
    : services (servicesToUse), id (element.getStringAttribute ("id")),
      layoutName (element.getStringAttribute ("layout").trim()),
      version (readPageInteger (element.getStringAttribute ("version")))
{
    registerWidgetTypes();

    for (auto* child : element.getChildIterator())
    {
        // Stray text counts as a child with an empty tag name, so it is logged and skipped here
        // too.
        if (!child->getTagName().equalsIgnoreCase ("row"))
        {
            logPageWarning (pageDescriptionLogSource, __LINE__, "unexpected xml tag", child->getTagName());
            continue;
        }

        if ((int)rows.size() >= maxRowsPerColumn)
        {
            logPageWarning (pageDescriptionLogSource, __LINE__, "too many rows", id);
            break;
        }

        Row row;

        if (auto* widget = firstChildNamedIgnoringCase (*child, "widget"))
        {
            for (int i = 0; i < widget->getNumAttributes(); ++i)
                row.attributes.set (widget->getAttributeName (i), widget->getAttributeValue (i));

            // These two names must match in exact case, unlike keys in the attribute set: a widget
            // with "ID" has an empty type, though getAttribute ("id") finds its value.
            row.type = widget->getStringAttribute ("id");
            row.apiUrl = widget->getStringAttribute ("api_url");

            if (auto* items = firstChildNamedIgnoringCase (*widget, "items"))
                for (auto* item : items->getChildIterator())
                {
                    if ((int)row.items.size() >= maxItemsPerWidget)
                    {
                        logPageWarning (pageDescriptionLogSource, __LINE__, "too many items", row.type);
                        break;
                    }

                    row.items.push_back (SvPageLinkableItem::fromXml (*item, services.products));
                }
        }
        else
        {
            logPageWarning (pageDescriptionLogSource, __LINE__, "row with no widget", {});
        }

        // A row without a widget is still stored, with an empty type, so it takes up an index and
        // counts towards the row limit.
        rows.push_back (std::move (row));
    }
}

std::unique_ptr<juce::Component> SvPageDescription::Column::createWidget (int rowIndex,
                                                                        juce::Viewport* viewport) const
{
    if (rowIndex < 0 || rowIndex >= (int)rows.size())
        return nullptr;

    const auto& row = rows[(size_t)rowIndex];
    const auto factory = widgetTypes.find (row.type);

    if (factory == widgetTypes.end())
    {
        logPageWarning (pageDescriptionLogSource, __LINE__, "widget not found", row.type);
        return nullptr;
    }

    return factory->second (row, viewport);
}

//==============================================================================
SvPageDescription::SvPageDescription (const AppServices& servicesToUse, const juce::XmlElement& root)
    : title (root.getStringAttribute ("title")), services (servicesToUse)
{
    for (auto* child : root.getChildIterator())
    {
        if (child->getTagName() == "column") // exact case, unlike hasTagName()
            columns.add (new Column (services, *child));
        else if (child->getTagName() == "meta" && child->hasAttribute ("title"))
            title = child->getStringAttribute ("title");
    }
}

const SvPageDescription::Column* SvPageDescription::getColumn (const juce::String& name) const
{
    for (auto* column : columns)
        if (column->getId().equalsIgnoreCase (name))
            return column;

    return nullptr;
}

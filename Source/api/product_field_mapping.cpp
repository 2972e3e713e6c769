/*
 * Turns one catalogue record into one row of the products table, driven by a list of fields
 * instead of hand-written binds. The factory fills the list, the insert statement is derived from
 * it once, and each record is then stored by walking the same list and binding one value per
 * field. Column names, element names and kinds sit in parallel arrays, so an index means the same
 * field in all of them and, plus one, its placeholder in the statement. All fields therefore have
 * to be added before the first insert.
 */
#include "product_field_mapping.h"
#include "sv_api_detail.h"

#include <database/z_sqlite.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_file_logger.h>

std::unique_ptr<ProductFieldMapping> ProductFieldMapping::createForProductTable()
{
    auto mapping = std::make_unique<ProductFieldMapping>();
    mapping->addField ("id", "id", integer);
    mapping->addField ("title", "title", text);
    mapping->addField ("techspec", "techspec", text);
    mapping->addField ("coverImageUrl", "cover", text);
    mapping->addField ("coverImageBigUrl", "cover_big", text);
    mapping->addField ("bannerImageUrl", "banner", text);
    mapping->addField ("demosong", "demo_song", text);
    mapping->addField ("description", "description", text);
    mapping->addField ("shortDescription", "short_description", text);
    mapping->addField ("releasedAt", "released_at", text);
    mapping->addField ("labelname", "label_name", text);
    mapping->addField ("maingenre", "main_genre", text);
    mapping->addField ("genres", "genres", xml);
    mapping->addField ("contentTypes", "content_types", xml);
    // The column and element names differ here: the queries that ask for enabled = 1 are really
    // filtering on the record's cloud_shop flag.
    mapping->addField ("enabled", "cloud_shop", boolean);
    mapping->addField ("labelid", "label_id", integer);
    mapping->addField ("free", "free", boolean);
    return mapping;
}

void ProductFieldMapping::addField (const juce::String& column, const juce::String& xmlName, Kind kind)
{
    jassert (insertStatement.isEmpty()); // the statement would miss this field
    columns.add (column);
    xmlNames.add (xmlName);
    kinds.add (kind);
}

const juce::String& ProductFieldMapping::buildInsertStatement()
{
    if (insertStatement.isEmpty())
    {
        juce::String placeholders;

        // Stops one short because the last placeholder is appended without a comma below: 17
        // fields give 16 times "?, " and then the closing "?)".
        for (int i = 0; i < columns.size() - 1; ++i)
            placeholders << "?, ";

        insertStatement = "insert or replace into products (" + columns.joinIntoString (",") + ") values (" +
                          placeholders + "?)";
    }

    return insertStatement;
}

bool ProductFieldMapping::insertRecord (SqliteDB& database, const juce::XmlElement& record, SvLogger& log)
{
    StatementResetter statement (database.prepare (buildInsertStatement()));

    for (int i = 0; i < columns.size(); ++i)
    {
        // SQLite counts placeholders from 1, the field arrays from 0.
        const int placeholder = i + 1;
        const auto* child = sv_api_detail::firstChild (record, xmlNames[i].toRawUTF8());

        switch (kinds[i])
        {
            case boolean:
                // The comparison is exact, so "True" or "1" is stored as 0, just like a missing
                // child.
                statement->bindInt64 (placeholder,
                                      child != nullptr && child->getAllSubText() == "true" ? 1 : 0);
                break;

            case integer:
                statement->bindInt64 (placeholder,
                                      child != nullptr ? child->getAllSubText().getIntValue() : -1);
                break;

            case xml:
                if (child != nullptr)
                {
                    // Kept as XML rather than flattened to text, because the readers of these
                    // columns need the structure: the genre search looks for the element's start
                    // tag and the list getter parses the children again.
                    statement->bindText (
                        placeholder,
                        child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
                }
                else
                {
                    // NULL is bound explicitly so that the column's value never depends on what an
                    // earlier record left in this placeholder.
                    statement->bindNull (placeholder);
                    log.logWarning ("missing xml field: " + xmlNames[i] + " in product " + record.toString());
                }
                break;

            case text:
            default:
                statement->bindText (placeholder, child != nullptr ? child->getAllSubText() : juce::String());
                break;
        }
    }

    // The table's unique id makes "insert or replace" swap out an existing row with the same id,
    // so storing a record twice leaves one row.
    if (statement->step())
        return true;

    SV_LOG_EVENT ({}, Criticality::warning, "error inserting product")
        .withAdditionalData (statement->errorText)
        .post();
    return false;
}

/*
 * Copies the naming fields of audioAttributeTable() into one shared list on first use, and answers
 * row lookups with pointers into that list, which is never changed afterwards.
 */
#include "sv_audio_attribute_columns.h"

namespace
{
std::vector<AudioAttributeColumn> buildAudioAttributeColumns()
{
    std::vector<AudioAttributeColumn> columns;
    columns.reserve ((size_t)numAudioAttributes);

    // Table order is kept, so a row's index is also its position, as findAudioAttributeColumn()
    // needs.
    for (const auto& attribute : audioAttributeTable())
        columns.push_back (
            {attribute.id, attribute.key, attribute.snakeKey, attribute.isReal(), attribute.identifier});

    return columns;
}
} // namespace

const std::vector<AudioAttributeColumn>& audioAttributeColumns()
{
    static const std::vector<AudioAttributeColumn> columns = buildAudioAttributeColumns();
    return columns;
}

const AudioAttributeColumn* findAudioAttributeColumn (int index)
{
    const auto& columns = audioAttributeColumns();

    if (index < 0 || index >= (int)columns.size())
        return nullptr;

    return &columns[(size_t)index];
}

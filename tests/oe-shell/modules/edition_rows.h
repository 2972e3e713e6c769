#pragma once

// Checks of a module's row table as an edition lists it: each row's name, unit, range, default,
// flags, storage type, kind and items, and the rows that value paths lead to.

#include <engine/edition.h>
#include <engine/module.h>
#include <engine/value_path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace edition_rows
{
/** Makes modules of one edition for the life of the object, then goes back to the drum edition. */
struct ScopedEdition
{
    explicit ScopedEdition (OndrelEngine::Edition edition) { OndrelEngine::setEdition (edition); }
    ~ScopedEdition() { OndrelEngine::setEdition (OndrelEngine::Edition::drum); }
    ScopedEdition (const ScopedEdition&) = delete;
    ScopedEdition& operator= (const ScopedEdition&) = delete;
};

/** One row as a table gives it; a null unit or null items mean none. `items` is a list row's
    items, or a text row's default text. */
struct Row
{
    const char* name;
    const char* unit;
    double minimum, maximum, defaultValue;
    int32_t type, kind;
    uint32_t flags = 0u;
    const char* items = nullptr;
    int32_t count = 1;
};

inline std::string text (const char* s)
{
    return s == nullptr ? std::string ("(none)") : std::string (s);
}

/** Every row of `module`'s table, in order and no more, against `rows`. */
inline void expectRows (const OndrelEngine::Module& module, const std::vector<Row>& rows)
{
    ASSERT_EQ (module.parameterCount, static_cast<int32_t> (rows.size()));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& want = rows[i];
        const auto& have = module.parameters[i];
        SCOPED_TRACE ("row " + std::to_string (i) + " " + text (want.name));
        EXPECT_EQ (text (have.name), text (want.name));
        EXPECT_EQ (text (have.unit), text (want.unit));
        EXPECT_DOUBLE_EQ (have.minimum, want.minimum);
        EXPECT_DOUBLE_EQ (have.maximum, want.maximum);
        EXPECT_NEAR (have.defaultValue, want.defaultValue, 1.0e-9);
        EXPECT_EQ (have.type, want.type);
        EXPECT_EQ (have.kind, want.kind);
        EXPECT_EQ (have.flags, want.flags);
        EXPECT_EQ (have.count, want.count);
        EXPECT_EQ (text (have.items), text (want.items));

        // Every row's value path leads to that row of this module, and an array's to its last
        // element. A "/" inside a name would split the path, so there it is written "_".
        std::string path (want.name);
        std::replace (path.begin(), path.end(), '/', '_');
        auto& root = const_cast<OndrelEngine::Module&> (module);
        const auto target = OndrelEngine::findValueAtPath (root, path.c_str());
        EXPECT_TRUE (target.isFound()) << path;
        EXPECT_EQ (target.module, &module);
        EXPECT_EQ (target.row, static_cast<int32_t> (i));

        if (want.count > 1)
        {
            const auto element =
                OndrelEngine::findValueAtPath (root, (path + "/" + std::to_string (want.count - 1)).c_str());
            EXPECT_TRUE (element.isFound());
            EXPECT_EQ (element.row, static_cast<int32_t> (i));
            EXPECT_EQ (element.index, want.count - 1);
        }
    }

    EXPECT_EQ (module.parameters[rows.size()].name, nullptr);
}

/** Each path (a row name) leads to its row; a row of -1 means the path is not found. */
inline void expectPaths (OndrelEngine::Module& module,
                         const std::vector<std::pair<const char*, int32_t>>& paths)
{
    for (const auto& [path, row] : paths)
    {
        SCOPED_TRACE (path);
        const auto target = OndrelEngine::findValueAtPath (module, path);

        if (row < 0)
        {
            EXPECT_FALSE (target.isFound());
            continue;
        }

        ASSERT_TRUE (target.isFound()) << target.getMessage();
        EXPECT_EQ (target.module, &module);
        EXPECT_EQ (target.row, row);
    }
}
} // namespace edition_rows

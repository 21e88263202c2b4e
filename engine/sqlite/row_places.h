#pragma once

// Places of rows in a table's order: counted on the order key's index without reading the rows,
// so that a grid's scroll bar stands for the whole file, and the neighbours of a new row's place.
// Internal to the SQLite driver.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/order_places.h"
#include "engine/sqlite/connection.h"
#include "engine/table_statements.h"

namespace engine::sqlite {

// Counts through the index from whichever known place lies nearest: the first row, the last row
// or the place it found last, which serves again until the file changes.
class RowPlaces {
public:
    // Counts in the table of `file` on `connection` by its order column `orderColumn` (quoted),
    // whose rows are identified by `idColumn` (quoted).
    RowPlaces(Connection& connection, const AttachedFile& file, std::string idColumn,
              std::string orderColumn);

    // Rows before the place of `key` and rows in all.
    RowPlace placeOf(const std::string& key);
    // The identity of the row with `rowsBefore` rows before it, or of the last row when the file
    // holds no more; empty when the file is empty.
    std::optional<std::int64_t> idAtPlace(std::size_t rowsBefore);

    // A number that moves whenever the file changes: another connection commits to it, this
    // connection writes, or the connection is made again.
    std::int64_t fileVersion();

private:
    struct KnownPlace {
        std::string key;
        std::size_t rowsBefore = 0;
        bool present = false;  // a row holds the key
    };

    void forgetIfChanged();
    std::size_t rowCount();
    bool holds(const std::string& key);
    // Rows strictly between the two keys (an absent key is open), counting no more than `limit`.
    std::size_t countBetween(const std::optional<std::string>& low,
                             const std::optional<std::string>& high, std::size_t limit);
    // The row `offset` rows on from `boundary` (exclusive; absent: the first or last row) going
    // up or down the order.
    std::optional<std::pair<std::int64_t, std::string>> rowFrom(
        const std::optional<std::string>& boundary, bool ascending, std::size_t offset);

    Connection& connection_;
    const AttachedFile& file_;
    std::string table_;
    std::string idColumn_;
    std::string orderColumn_;
    std::optional<std::int64_t> version_;
    std::optional<std::size_t> rowCount_;
    std::optional<KnownPlace> known_;
};

// The rows around a new row's place, read and given new keys inside the insert's write.
class KeyNeighbours : public order_key::Neighbours {
public:
    KeyNeighbours(Connection& connection, const AttachedFile& file,
                  const TableStatements& statements);

    std::vector<order_key::KeyedRow> before(const std::optional<std::string>& key,
                                            std::size_t limit) override;
    std::vector<order_key::KeyedRow> after(const std::optional<std::string>& key,
                                           std::size_t limit) override;
    void rekey(const std::vector<order_key::KeyedRow>& rows) override;
    // The order key of row `id`; empty when the row is gone.
    std::optional<std::string> keyOf(std::int64_t id);

private:
    std::vector<order_key::KeyedRow> read(const std::string& sql,
                                          const std::optional<std::string>& key, std::size_t limit);

    Connection& connection_;
    const AttachedFile& file_;
    const TableStatements& statements_;
};

}  // namespace engine::sqlite

#pragma once

// Where a new row's order key comes from: made between its neighbours while a short key is left
// there, and otherwise made room for by giving a small range of neighbouring rows new, evenly
// spread keys in the same transaction. Rows keep their identities and their order; only their
// keys change, so a view that holds a key finds its row again by identity.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::order_key {

// A row as placing keys sees it: its identity and its order key.
struct KeyedRow {
    std::int64_t id = 0;
    std::string key;
};

// The rows of one table around a place, read and given new keys inside the insert's transaction.
class Neighbours {
public:
    virtual ~Neighbours() = default;

    // Up to `limit` rows strictly before `key` (before the end when absent), nearest first.
    virtual std::vector<KeyedRow> before(const std::optional<std::string>& key,
                                         std::size_t limit) = 0;
    // Up to `limit` rows strictly after `key` (from the first row when absent), nearest first.
    virtual std::vector<KeyedRow> after(const std::optional<std::string>& key,
                                        std::size_t limit) = 0;
    // Called before any row is given a new key: a store that other programs write at the same
    // moment keeps them from placing rows in the table until the transaction ends, and returns
    // true when they may have placed rows meanwhile, which are then read again.
    virtual bool holdForRelabelling() { return false; }
    // Gives each row its new key, one after another in the order given: in that order no key is
    // ever held by two rows.
    virtual void rekey(const std::vector<KeyedRow>& rows) = 0;
};

// The neighbours of rows appended one after another after a table's last row by one writer that
// holds the table meanwhile: the last row, once read, is kept, so that each new key is made
// without reading the table; every other question goes to the table's own neighbours.
class AppendNeighbours : public Neighbours {
public:
    explicit AppendNeighbours(Neighbours& rows) : rows_(rows) {}

    // Notes `row`, just appended, as the table's last row.
    void appended(KeyedRow row) { last_ = std::move(row); }

    std::vector<KeyedRow> before(const std::optional<std::string>& key, std::size_t limit) override;
    std::vector<KeyedRow> after(const std::optional<std::string>& key, std::size_t limit) override {
        return rows_.after(key, limit);
    }
    bool holdForRelabelling() override { return rows_.holdForRelabelling(); }
    void rekey(const std::vector<KeyedRow>& rows) override;

private:
    Neighbours& rows_;
    std::optional<KeyedRow> last_;
};

// What placing one key did: the key for the new row and how many rows were given new keys.
struct Placement {
    std::string key;
    std::size_t relabelled = 0;
};

// A key for a new row just before the row of key `upper` (after the last row when absent; a key
// that no row holds now places the row where that row stood), of at most kLongestKey characters
// whenever the table's keys leave any room for that. Throws std::invalid_argument when a
// neighbour's key is malformed.
Placement placeBefore(const std::optional<std::string>& upper, Neighbours& rows);

}  // namespace engine::order_key

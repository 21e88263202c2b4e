#pragma once

// Several views posting as one: every row that they store between the start and commit() is
// stored together, durably, or none is. Used by the saves that store several rows:
//
//     data::UnitOfWork work({&Table8, &Table4, &Table2});
//     Table8.Edit(); Table8.Post(); Table4.Edit(); Table4.Post(); Table2.Edit(); Table2.Post();
//     work.commit();
//
// Leaving the scope without commit (an exception) stores nothing and gives every listed view back
// the state, current row and pending row it had at the start, so the clerk loses nothing and
// saving again stores everything once. The exception that ended the scope says what was refused.

#include <initializer_list>
#include <vector>

#include "data/table.h"

namespace data {

class UnitOfWork {
public:
    // Begins a unit of work on the views' driver and records what each view holds. Throws
    // ViewError when a view is closed or lies on another driver, or the engine's error when the
    // unit cannot begin; nothing is begun then.
    explicit UnitOfWork(std::initializer_list<Table*> views);
    // Stores every write made since the start at once. On a refusal stores none of them, gives
    // the views back what they held at the start and throws the refusal.
    void commit();
    // Unless committed: drops every write made since the start and gives the views back what
    // they held at the start.
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

private:
    void rollBack() noexcept;

    std::vector<Table*> views_;
    engine::Driver* driver_ = nullptr;
    bool open_ = false;
};

}  // namespace data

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
//
// A commit whose connection to the server was lost while the server concluded it may have stored
// everything or nothing (engine::WorkInDoubt). The views are given back what they held at the
// start, as for a refusal, and keep the save's identity; saving again over the same views asks
// the server first. When the save was stored, nothing is stored again: the views show its rows as
// after the commit, storedBefore() tells the save to go on as after its commit, and the clerk is
// told so. When it was not, it is stored now and the clerk is told so once it is.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "data/table.h"

namespace data {

class UnitOfWork {
public:
    // Begins a unit of work on the views' driver and records what each view holds. Throws
    // ViewError when a view is closed or lies on another driver, or the engine's error when the
    // unit cannot begin; nothing is begun then. Over the views of a save in doubt it asks first
    // whether that save was stored: throws the engine's error while that cannot be known yet;
    // when it was, begins nothing, the views showing the save's rows (see storedBefore).
    explicit UnitOfWork(std::initializer_list<Table*> views);
    // True when the views held a save in doubt that proved stored: nothing is to be written, and
    // the save goes on as after its commit.
    bool storedBefore() const { return storedBefore_; }
    // Stores every write made since the start at once. On a refusal stores none of them, gives
    // the views back what they held at the start and throws the refusal. Nothing for a save
    // stored before.
    void commit();
    // Unless committed: drops every write made since the start and gives the views back what
    // they held at the start.
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

    // Tells the clerk what became of a save that was in doubt, once it is stored. The window
    // layer shows it when the handler ends; unset, it goes to standard error.
    static std::function<void(const std::string&)> noticeHandler;

private:
    void rollBack() noexcept;
    // The save in doubt that every view holds; empty unless all hold the same one.
    std::optional<std::string> saveInDoubt() const;

    std::vector<Table*> views_;
    engine::Driver* driver_ = nullptr;
    bool open_ = false;
    bool retriesSaveInDoubt_ = false;  // the save in doubt proved not stored: this stores it
    bool storedBefore_ = false;        // the save in doubt proved stored: nothing to store
};

}  // namespace data

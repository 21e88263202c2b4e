#pragma once

// The stock search: a timer that walks a stock view from its first row to the product's first
// balance row and computes the new balance into the pending stock row. Acquisitions and sales
// each run two of them.

#include <functional>
#include <string>

#include "data/table.h"
#include "ui/timer.h"

namespace stock {

struct Search {
    ui::Timer& timer;           // enabled while the search runs
    data::Table& stockView;     // the view walked
    data::Field& stockProduct;  // its "Produto"
    data::Field& product;       // the product searched for, read afresh at every step
    // The step's opening operations up to the match test (the Edit calls and the provisional
    // balance written into the pending stock row).
    std::function<void()> begin;
    // The balance from the matching row.
    std::function<void()> onMatch;
};

// One tick: runs the search to its end. The outcome (the row found, the balance, the states the
// views end in) is that of examining one row per tick; examining them all at once spares a
// search over a large stock file many minutes, during which a save would store a wrong balance.
void tick(const Search& search);

// Runs the search to its end at once (the save completes a search still running, so that it never
// stores a partial balance).
void complete(const Search& search);

}  // namespace stock

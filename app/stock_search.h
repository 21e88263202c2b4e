#pragma once

// The stock search: a timer that walks a stock view from its first row to the product's first
// balance row and computes the new balance into the pending stock row. Acquisitions and sales
// each run two of them.

#include <functional>
#include <string>

#include "data/table.h"
#include "ui/timer.h"

namespace stock {

struct Search;

// Whether a stock search has run to its end since it was started. A search counts as finished
// only once it has run: never started, given up, or stopped by a failing step (its timer is
// already off, so the failure is reported once), it is unfinished, and the save runs it to its
// end instead of storing a partial balance. One per search, kept with the form.
class Run {
public:
    explicit Run(ui::Timer& timer) : timer_(timer) {}
    // Starts the search, or lets it go on where it stands when it runs: enables its timer and
    // marks it unfinished.
    void start();
    // Gives the search up: disables its timer; it is unfinished until it is started again.
    void stop();
    bool finished() const { return finished_; }
    ui::Timer& timer() const { return timer_; }

private:
    friend void tick(const Search& search);
    friend void complete(const Search& search);
    ui::Timer& timer_;
    bool finished_ = false;
};

struct Search {
    Run& run;                   // its timer is enabled while the search runs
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
// A failure leaves the search unfinished and its timer off.
void tick(const Search& search);

// Runs a search that has not finished to its end, from where it stands (the save completes it,
// so that it never stores a partial balance). Throws, saying that nothing was stored, when the
// search fails again.
void complete(const Search& search);

}  // namespace stock

#pragma once

// The rows a calculation prepares for its save (an acquisition or a sale, its new stock row and
// the product's changed fields) are stored only by that save, all together. Settling never stores
// them: each view holds them out of settling. They stay prepared while the product view stands on
// the product calculated for, and are dropped as a whole (computed fields emptied, the stock row
// emptied, the searches stopped, the product's changes forgotten) when it moves to another row or
// when the pending stock row or movement goes; the clerk's typed fields stay.
//
// A calculation runs in steps (the sale's price, revenue and taxes; the acquisition's one). What
// a save stores together agrees: a figure that a step read (a quantity, a unit cost, a rate)
// changed after the step ran drops that step and every later one, emptying what they wrote, so
// that the save asks for them again. A step counts as run only once it ran to its end.
//
// Used by a calculation and its save, for instance the acquisition's:
//
//     // the calculation:
//     acquisitionRows.begin(0);
//     ... writes its fields and starts its searches ...
//     acquisitionRows.prepare();
//     acquisitionRows.finish(0);
//     // the save:
//     if (!acquisitionRows.done(0)) return;  // dropped since: nothing to store
//     PreparedRows::Saving saving(acquisitionRows);
//     data::UnitOfWork work({&Table8, &Table4, &Table2});
//     ...
//     Table8.Edit();
//     saving.writeProductChanges();
//     Table8.Post();
//     ...
//     work.commit();
//     saving.stored();

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/stock_search.h"
#include "data/table.h"
#include "ui/controls.h"

class PreparedRows {
public:
    // A figure a step reads, as it stands now: a field's value, or the text of a rate box.
    using Figure = std::function<engine::Value()>;
    static Figure figure(const data::Field& field);
    // The box is found through the form's member, which is set once the screen is built.
    static Figure figure(ui::EditBox* const& box);

    // One step of the calculation, in the order the clerk runs them. The first begins the stock
    // row and starts the searches.
    struct Step {
        std::vector<Figure> figures = {};               // what the step reads
        std::vector<data::Field*> results = {};         // the movement's fields it writes
        std::vector<data::Field*> productResults = {};  // the product's fields it writes
    };
    struct Parts {
        data::Table& movement;              // the acquisition or sale being prepared
        data::Table& product;               // the product calculated for
        data::Table& stock;                 // the view of the new stock row
        std::vector<stock::Run*> searches;  // the searches filling the stock row
        std::vector<Step> steps;
    };

    // Nothing prepared yet; watches the three views from now on.
    explicit PreparedRows(Parts parts);
    PreparedRows(const PreparedRows&) = delete;
    PreparedRows& operator=(const PreparedRows&) = delete;

    // Called by the first step before it writes into the stock row (the product view editing the
    // product's stored row): begins the calculation's own new stock row unless an untouched one
    // is pending (settling whatever else the stock view held), holds the rows out of settling and
    // remembers the product. Called again while prepared (the step pressed again), it keeps the
    // stock row.
    void prepare();
    // True while a calculation's rows wait for their save.
    bool prepared() const { return prepared_; }
    // A step starts: it counts as not run until finish(step).
    void begin(std::size_t step);
    // The step ran to its end: remembers what it read and what it wrote into the product, which
    // the save stores. Nothing while nothing is prepared.
    void finish(std::size_t step);
    // True while the step has run for the figures now on the screen.
    bool done(std::size_t step) const;
    // Drops the calculation: empties the computed fields and the stock row, stops the searches and
    // forgets the product's changes; the movement's typed fields stay and are no longer held.
    void drop() noexcept;
    // Drops what no longer holds: the whole calculation when a watched view no longer holds what
    // it prepared, else the first step whose figures changed since it ran, with every later one.
    // Runs at every change of the watched views; a figure kept elsewhere (a rate box) calls it.
    void check() noexcept;
    // After the product view read its row again and still stands on the product: writes back
    // into its row what the steps wrote into it, so that the screen shows what the save stores.
    // Throws what putting the row into edit state throws.
    void keepProductChanges();

    // The save of the prepared rows. While it lives the views are not watched (the save moves
    // them itself); unless stored() is called, they are watched again as the save's unit of work
    // gave them back, and the calculation is dropped if the product view stands elsewhere now.
    class Saving {
    public:
        explicit Saving(PreparedRows& rows);
        ~Saving();
        Saving(const Saving&) = delete;
        Saving& operator=(const Saving&) = delete;
        // Writes into the product view's pending row what the steps wrote into it, which a
        // re-read of the product view may have taken out. The product view must be editing.
        void writeProductChanges();
        // The save stored the rows: nothing is prepared any more.
        void stored();

    private:
        PreparedRows& rows_;
        bool stored_ = false;
    };

private:
    // Tells the rows of every change of row, state or field of one of the three views.
    class Watch : public data::DataLink {
    public:
        explicit Watch(PreparedRows& owner) : owner_(owner) {}
        void dataChanged(const data::Field*) override { owner_.check(); }

    private:
        PreparedRows& owner_;
    };
    // What one step read and what it wrote into the product row.
    struct Run {
        bool done = false;
        std::vector<engine::Value> figures;
        std::vector<std::pair<data::Field*, engine::Value>> productChanges;
    };

    std::vector<engine::Value> figuresNow(std::size_t step) const;
    // Drops the steps from `step` on: empties what they wrote into the movement and forgets what
    // they wrote into the product.
    void dropFrom(std::size_t step) noexcept;
    void writeProductChanges();
    void holdProductChanges();

    Parts parts_;
    bool prepared_ = false;
    bool saving_ = false;
    bool checking_ = false;
    std::optional<std::int64_t> productRow_;
    std::vector<Run> runs_;
    data::DataSource movementSource_;
    data::DataSource productSource_;
    data::DataSource stockSource_;
    Watch movementWatch_{*this};
    Watch productWatch_{*this};
    Watch stockWatch_{*this};
};

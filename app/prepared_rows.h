#pragma once

// The rows a calculation prepares for its save (an acquisition or a sale, its new stock row and
// the product's changed fields) are stored only by that save, all together. Settling never stores
// them: each view holds them out of settling. They stay prepared while the product view stands on
// the product calculated for, and are dropped as a whole (computed fields emptied, the stock row
// emptied, the searches stopped, the product's changes forgotten) when it moves to another row or
// when the pending stock row or movement goes; the clerk's typed fields stay.
//
// Used by a calculation and its save, for instance the acquisition's:
//
//     // the calculation, once it has written its fields and started its searches:
//     acquisitionRows.prepare();
//     // the save:
//     if (!acquisitionRows.prepared()) return;  // dropped since: nothing to store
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
#include <optional>
#include <string>
#include <vector>

#include "app/stock_search.h"
#include "data/table.h"

class PreparedRows {
public:
    struct Parts {
        data::Table& movement;                     // the acquisition or sale being prepared
        std::vector<data::Field*> computed;        // the movement's fields the calculation fills
        data::Table& product;                      // the product calculated for
        std::vector<data::Field*> productChanges;  // the product's fields the calculation writes
        data::Table& stock;                        // the view of the new stock row
        std::vector<stock::Run*> searches;         // the searches filling the stock row
    };

    // Nothing prepared yet; watches the three views from now on.
    explicit PreparedRows(Parts parts);
    PreparedRows(const PreparedRows&) = delete;
    PreparedRows& operator=(const PreparedRows&) = delete;

    // Called by the calculation once it has written its fields (the product view editing the
    // product's stored row): begins the calculation's own new stock row unless an untouched one
    // is pending (settling whatever else the stock view held), holds the rows out of settling and
    // remembers the product and what the calculation wrote into it. Called again while prepared
    // (the calculation pressed again, or a later step of it such as the sale's taxes), it takes
    // the new writes in and keeps the stock row.
    void prepare();
    // True while a calculation waits for its save.
    bool prepared() const { return prepared_; }
    // Drops the calculation: empties the computed fields and the stock row, stops the searches and
    // forgets the product's changes; the movement's typed fields stay and are no longer held.
    void drop() noexcept;

    // The save of the prepared rows. While it lives the views are not watched (the save moves
    // them itself); unless stored() is called, they are watched again as the save's unit of work
    // gave them back, and the calculation is dropped if the product view stands elsewhere now.
    class Saving {
    public:
        explicit Saving(PreparedRows& rows);
        ~Saving();
        Saving(const Saving&) = delete;
        Saving& operator=(const Saving&) = delete;
        // Writes into the product view's pending row what the calculation wrote into it, which a
        // re-read of the product view may have taken out. The product view must be editing.
        void writeProductChanges();
        // The save stored the rows: nothing is prepared any more.
        void stored();

    private:
        PreparedRows& rows_;
        bool stored_ = false;
    };

private:
    // Tells the rows of every change of row or state of one of the three views.
    class Watch : public data::DataLink {
    public:
        explicit Watch(PreparedRows& owner) : owner_(owner) {}
        void dataChanged(const data::Field* field) override;

    private:
        PreparedRows& owner_;
    };
    // A field's value as the calculation left it.
    struct Written {
        data::Field* field;
        std::optional<double> number;  // number and money fields
        std::string text;              // text fields
        bool empty;
    };

    // Drops the calculation when a watched view no longer holds what it prepared.
    void check() noexcept;

    Parts parts_;
    bool prepared_ = false;
    bool saving_ = false;
    std::optional<std::int64_t> productRow_;
    std::vector<Written> productChanges_;
    data::DataSource movementSource_;
    data::DataSource productSource_;
    data::DataSource stockSource_;
    Watch movementWatch_{*this};
    Watch productWatch_{*this};
    Watch stockWatch_{*this};
};

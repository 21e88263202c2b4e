#pragma once

// The balance row that each stock movement adds to the stock file "tabela2.db": the product's
// latest balance as the file holds it at the moment of the save, plus or minus the movement,
// stored where every later stock search meets it first. One computation for every save that moves
// stock: the acquisition and the sale of the window, and the imports.
//
//     data::UnitOfWork work({&Table8, &Table4, &Table2});
//     data::prepareStockRow(Table4, movement);  // first: it takes the product's lock
//     Table8.Post(); Table4.Post(); Table2.Post();
//     work.commit();

#include <optional>
#include <string>
#include <vector>

#include "data/table.h"
#include "engine/driver.h"

namespace data {

// One movement of a product's stock: an acquisition brings units in, a sale takes them out.
struct StockMovement {
    enum class Direction { Entry, Exit };
    Direction direction = Direction::Entry;
    std::string date;     // the movement's "Data"
    std::string product;  // the product's name as the product file holds it ("Produtos")
    double quantity = 0;  // the units bought or sold, as the movement stores them
    double unitCost = 0;  // the stock row's "C.U."
    double total = 0;     // the value bought, or the cost of the units sold
};

// A new stock row: one value per column of the stock file, and the row to store it before.
struct StockRow {
    std::vector<engine::Value> values;
    std::optional<engine::Row> before;  // the file's first row; absent for an empty file
};

// The stock row that `movement` adds, from `stockFile` as it holds it now: "Quantidade" and
// "Total" are the product's latest balance (its first row in the file's order, named as the
// stock file keeps names, cut to its width) plus or minus the movement, or the movement's own
// amounts when the product has no row; the row goes before the file's first row. Takes the
// product's lock first: call it inside the unit of work that stores the movement, before the
// unit's first write, and store the row in that unit. Throws EngineError (Locked while another
// program's save of the product holds the lock past the timeout; Schema for a file without the
// stock fields) and FloatError.
StockRow nextStockRow(engine::TableFile& stockFile, const StockMovement& movement);

// Takes the lock that every save of `product`'s stock holds to the end of its unit of work (the
// one nextStockRow takes), so that a save moving several products takes them all before its first
// write, in one order, and never waits for another save while holding a row it wrote.
void lockStockOf(engine::TableFile& stockFile, const std::string& product);

// Stores the stock row of `movement` as nextStockRow makes it, in the unit of work that stores
// the movement (an import's); returns the row stored.
engine::Row storeStockMovement(engine::TableFile& stockFile, const StockMovement& movement);

// Writes the stock row of `movement`, as nextStockRow makes it, into the pending new row of
// `stockView` and places that row where nextStockRow puts it: the view's Post then stores it.
// The view must be inserting; the same unit-of-work rules as nextStockRow's.
void prepareStockRow(Table& stockView, const StockMovement& movement);

}  // namespace data

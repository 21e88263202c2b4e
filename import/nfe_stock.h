#pragma once

// The stock row of an acquisition. Qt-free.

#include <optional>
#include <string>

#include "engine/driver.h"

namespace nfe {

// The balance a stock row holds.
struct StockBalance {
    double quantity = 0;
    double total = 0;
};

// Stores in `stock` ("tabela2.db") the stock row of an acquisition of `quantity` units costing
// `total` at `unitCost` each, dated `date`, of the product named `product` (as the stock file
// keeps it, cut to its width): the product's latest balance, its first row in the file's order,
// plus this, placed before the file's first row, where every stock search meets it first. Reads
// inside the caller's unit of work; returns the balance stored.
StockBalance storeStockEntry(engine::TableFile& stock, const std::string& product,
                             const std::string& date, double quantity, double unitCost,
                             double total);

}  // namespace nfe

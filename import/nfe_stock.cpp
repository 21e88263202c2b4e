#include "import/nfe_stock.h"

#include "data/stock_balance.h"

namespace nfe {
namespace {

double numberIn(const engine::Row& row, const engine::TableFile& file, const std::string& name) {
    for (std::size_t column = 0; column < file.columns().size(); ++column)
        if (file.columns()[column].name == name) return std::get<double>(row.values[column]);
    throw engine::EngineError(engine::ErrorKind::Schema,
                              "Campo \"" + name + "\" não encontrado na tabela do estoque");
}

}  // namespace

StockBalance storeStockEntry(engine::TableFile& stock, const std::string& product,
                             const std::string& date, double quantity, double unitCost,
                             double total) {
    // The same stock row as the acquisition tab's save stores, the product's saves waiting for
    // each other while the balance is read.
    const engine::Row stored =
        data::storeStockMovement(stock, {.direction = data::StockMovement::Direction::Entry,
                                         .date = date,
                                         .product = product,
                                         .quantity = quantity,
                                         .unitCost = unitCost,
                                         .total = total});
    return {numberIn(stored, stock, "Quantidade"), numberIn(stored, stock, "Total")};
}

}  // namespace nfe

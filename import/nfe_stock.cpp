#include "import/nfe_stock.h"

#include "data/numbers.h"
#include "data/table.h"

namespace nfe {
namespace {

std::size_t columnNamed(const engine::TableFile& file, const std::string& name) {
    for (std::size_t column = 0; column < file.columns().size(); ++column)
        if (file.columns()[column].name == name) return column;
    throw engine::EngineError(engine::ErrorKind::Schema,
                              "Campo \"" + name + "\" não encontrado na tabela do estoque");
}

}  // namespace

StockBalance storeStockEntry(engine::TableFile& stock, const std::string& product,
                             const std::string& date, double quantity, double unitCost,
                             double total) {
    const std::size_t productColumn = columnNamed(stock, "Produto");
    const std::size_t quantityColumn = columnNamed(stock, "Quantidade");
    const std::size_t totalColumn = columnNamed(stock, "Total");
    // The latest balance plus this, the sums formed in extended precision as the stock searches
    // form them.
    StockBalance balance{quantity, total};
    if (const std::optional<engine::Row> latest =
            stock.findForward(std::nullopt, productColumn, product)) {
        balance.quantity = data::toDouble(
            data::add(data::Extended{data::numberOf(latest->values[quantityColumn])}, quantity));
        balance.total = data::toDouble(
            data::add(data::Extended{data::numberOf(latest->values[totalColumn])}, total));
    }
    std::vector<engine::Value> values(stock.columns().size());
    values[columnNamed(stock, "Data")] = date;
    values[productColumn] = product;
    values[quantityColumn] = balance.quantity;
    values[columnNamed(stock, "C.U.")] = unitCost;
    values[totalColumn] = balance.total;
    const std::vector<engine::Row> first = stock.readForward(std::nullopt, 1);
    stock.insert(first.empty() ? std::nullopt : std::optional<std::string>(first[0].orderKey),
                 values);
    return balance;
}

}  // namespace nfe

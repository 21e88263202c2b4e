#include "data/stock_balance.h"

#include "data/numbers.h"
#include "data/schema.h"
#include "data/text.h"

namespace data {
namespace {

const char* const kStockFile = "tabela2.db";

// The stock file's columns as the program declares them, for the widths its texts are cut to.
const engine::TableSchema& stockSchema() {
    for (const engine::TableSchema& schema : tableSchemas())
        if (sameFileName(schema.fileName, kStockFile)) return schema;
    throw std::logic_error("no stock file schema");
}

// Where each stock field lies among the columns of an open stock file.
struct StockColumns {
    std::size_t date, product, quantity, unitCost, total;
};

std::size_t columnNamed(const std::vector<engine::ColumnSpec>& columns, const std::string& name) {
    for (std::size_t column = 0; column < columns.size(); ++column)
        if (columns[column].name == name) return column;
    throw engine::EngineError(engine::ErrorKind::Schema,
                              "Campo \"" + name + "\" não encontrado em " + kStockFile);
}

StockColumns stockColumns(const engine::TableFile& stockFile) {
    const std::vector<engine::ColumnSpec>& columns = stockFile.columns();
    return {columnNamed(columns, "Data"), columnNamed(columns, "Produto"),
            columnNamed(columns, "Quantidade"), columnNamed(columns, "C.U."),
            columnNamed(columns, "Total")};
}

// A text as the stock file's field of that name keeps it: its first characters up to the width.
std::string asStored(const std::string& text, const std::string& fieldName) {
    for (const engine::ColumnSpec& column : stockSchema().columns)
        if (column.name == fieldName)
            return utf8Prefix(text, static_cast<std::size_t>(column.width));
    return text;
}

engine::Value textValue(const std::string& text) {
    if (text.empty()) return engine::Value{};
    return engine::Value{text};
}

// The balance after the movement: the latest balance plus or minus the movement's amount, or the
// movement's own amount when the product has no balance yet.
double balanceAfter(const std::optional<engine::Row>& latest, std::size_t column,
                    StockMovement::Direction direction, double moved) {
    if (!latest) return moved;
    const Extended before = numberOf(latest->values[column]);
    return toDouble(direction == StockMovement::Direction::Entry ? add(before, moved)
                                                                 : subtract(before, moved));
}

}  // namespace

StockRow nextStockRow(engine::TableFile& stockFile, const StockMovement& movement) {
    const StockColumns columns = stockColumns(stockFile);
    const std::string product = asStored(movement.product, "Produto");
    // The product's saves run one after another from here to the end of the unit, so the row read
    // next stays its latest balance until this unit stores the next one.
    lockStockOf(stockFile, movement.product);
    const std::optional<engine::Row> latest =
        stockFile.findForward(std::nullopt, columns.product, product);
    StockRow row;
    row.values.assign(stockFile.columns().size(), engine::Value{});
    row.values[columns.date] = textValue(asStored(movement.date, "Data"));
    row.values[columns.product] = textValue(product);
    row.values[columns.quantity] =
        balanceAfter(latest, columns.quantity, movement.direction, movement.quantity);
    row.values[columns.unitCost] = movement.unitCost;
    row.values[columns.total] =
        balanceAfter(latest, columns.total, movement.direction, movement.total);
    // Before the first row of the file as it stands now: the first row every search meets.
    const std::vector<engine::Row> first = stockFile.readForward(std::nullopt, 1);
    if (!first.empty()) row.before = first.front();
    return row;
}

void lockStockOf(engine::TableFile& stockFile, const std::string& product) {
    stockFile.lockRowsHolding(stockColumns(stockFile).product, asStored(product, "Produto"));
}

engine::Row storeStockMovement(engine::TableFile& stockFile, const StockMovement& movement) {
    const StockRow row = nextStockRow(stockFile, movement);
    // By the first row's id: a key that another clerk's insert gave it since it was read still
    // places the new row first.
    if (!row.before) return stockFile.insert(std::nullopt, row.values);
    return stockFile.insertBefore(row.before->id, row.before->orderKey, row.values);
}

void prepareStockRow(Table& stockView, const StockMovement& movement) {
    engine::TableFile& stockFile = stockView.file();
    const StockRow row = nextStockRow(stockFile, movement);
    for (const std::unique_ptr<Field>& field : stockView.fields()) {
        const engine::Value& value =
            row.values[columnNamed(stockFile.columns(), field->fieldName())];
        if (const auto* text = std::get_if<std::string>(&value))
            field->setAsString(*text);
        else if (const auto* number = std::get_if<double>(&value))
            field->setAsFloat(*number);
        else
            field->clear();
    }
    stockView.placePendingBefore(row.before);
}

}  // namespace data

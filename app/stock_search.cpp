#include "app/stock_search.h"

#include "data/errors.h"
#include "data/text.h"

namespace stock {
namespace {

// The product name as the stock file keeps it: cut to the width of its "Produto", so that a
// long name still finds its own balance rows.
std::string storedName(const Search& search) {
    return data::utf8Prefix(search.product.Text(),
                            static_cast<std::size_t>(search.stockProduct.size()));
}

// One row as one timer tick examines it; true when the search is over.
bool examineRow(const Search& search) {
    search.begin();
    if (search.stockProduct.Text() == storedName(search)) {
        search.onMatch();
        return true;
    }
    search.stockView.Next();
    return search.stockView.Eof();
}

// Walks the search to its end from where the stock view stands.
void walk(const Search& search) {
    // A failing step is reported once: the timer stops before anything that can fail.
    search.run.timer().setEnabled(false);
    if (examineRow(search)) return;
    // The rows that do not match would each take one tick whose only lasting effect is the move
    // to the next row; pass over them in one read and examine the row where that stops (the
    // match, or the last row).
    search.stockView.locateForward(search.stockProduct, storedName(search));
    while (!examineRow(search)) {
    }
}

}  // namespace

void Run::start() {
    finished_ = false;
    timer_.setEnabled(true);
}

void Run::stop() {
    timer_.setEnabled(false);
    finished_ = false;
}

void tick(const Search& search) {
    walk(search);
    search.run.finished_ = true;
}

void complete(const Search& search) {
    if (search.run.finished()) return;
    try {
        walk(search);
    } catch (const std::exception& error) {
        throw data::Error(
            std::string("O saldo do estoque não pôde ser calculado; nada foi gravado. ") +
            error.what());
    }
    search.run.finished_ = true;
}

}  // namespace stock

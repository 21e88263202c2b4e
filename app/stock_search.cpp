#include "app/stock_search.h"

#include "app/steps.h"

namespace stock {
namespace {

// The product name as the stock file keeps it: cut to the width of its "Produto", so that a
// long name still finds its own balance rows.
std::string storedName(const Search& search) {
    return steps::cutToCharacters(search.product.Text(), search.stockProduct.size());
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

}  // namespace

void tick(const Search& search) {
    // A failing step is reported once: the timer stops before anything that can fail.
    search.timer.setEnabled(false);
    if (examineRow(search)) return;
    // The rows that do not match would each take one tick whose only lasting effect is the move
    // to the next row; pass over them in one read and examine the row where that stops (the
    // match, or the last row).
    search.stockView.locateForward(search.stockProduct, storedName(search));
    while (!examineRow(search)) {
    }
}

void complete(const Search& search) {
    if (search.timer.Enabled()) tick(search);
}

}  // namespace stock

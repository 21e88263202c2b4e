// Posts rows in a loop, on the alias in the directory given, until it is told to stop: round N
// stores, in one unit of work through the views, the supplier row, the acquisition, the sale and
// the stock row of product "P000N", one in each of the four files. Prints "posted N" after each
// round. SIGTERM ends it after the round in flight with status 0; a refused save ends it with 1
// and the reason. The backup tests drive it.
//
//     unit_poster ALIAS_DIRECTORY

#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>

#include "data/form_views.h"
#include "data/unit_of_work.h"
#include "engine/alias.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unit_poster ALIAS_DIRECTORY\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, nullptr);
    try {
        auto driver = engine::openAlias(engine::AliasConfig{"contabil", "sqlite", argv[1]});
        data::FormViews views;
        views.openViews(*driver);
        for (long round = 1; !stopRequested; ++round) {
            char product[16];
            std::snprintf(product, sizeof product, "P%06ld", round % 1000000);
            data::UnitOfWork work({&views.Table1, &views.Table2, &views.Table3, &views.Table4});
            views.Table1.Append();
            views.Table1Produtos.setAsString(product);
            views.Table1.Post();
            views.Table2.Append();
            views.Table2Produto.setAsString(product);
            views.Table2Nmero.setAsFloat(static_cast<double>(round));
            views.Table2.Post();
            views.Table3.Append();
            views.Table3Produto.setAsString(product);
            views.Table3Quantidade.setAsFloat(1);
            views.Table3.Post();
            views.Table4.Append();
            views.Table4Produto.setAsString(product);
            views.Table4Quantidade.setAsFloat(static_cast<double>(round));
            views.Table4.Post();
            work.commit();
            std::printf("posted %ld\n", round);
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unit_poster: %s\n", error.what());
        return 1;
    }
}

// Runs acquisition saves one after another through the real window's handlers, on the alias in
// the directory given, until it is killed. Prints "ready" once the window is built and
// "saved N" after each save whose invoice number N is stored. The kill test drives it.
//
//     acquisition_saver ALIAS_DIRECTORY FIRST_INVOICE_NUMBER
//
// The alias holds one product; save N buys one unit of it at the ICMS rate N % 40 + 1, so that
// every save leaves a unit cost of its own in the product row, the stock row and the acquisition.

#include <QApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "app/form.h"
#include "engine/alias.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: acquisition_saver ALIAS_DIRECTORY FIRST_INVOICE_NUMBER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        auto driver = engine::openAlias(engine::AliasConfig{"contabil", "sqlite", argv[1]});
        TForm1 form(*driver);
        form.Label1Click();
        std::printf("ready\n");
        std::fflush(stdout);
        for (long number = std::stol(argv[2]);; ++number) {
            // The clerk's steps: the product, the invoice, the rate, a calculation, the searches
            // and the save, each through its handler.
            form.Table8.First();
            form.Table2Data.setAsString("01/01/2026");
            form.Table2Nmero.setAsFloat(static_cast<double>(number));
            form.Table2Quantidade.setAsFloat(1);
            form.Edit1->setText(std::to_string(number % 40 + 1));
            form.BitBtn13Click();
            form.Timer14Timer();
            form.Timer15Timer();
            form.Image40Click();
            if (!form.Timer5.Enabled()) throw std::runtime_error("the save was not started");
            form.Timer5Timer();
            std::printf("saved %ld\n", number);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "acquisition_saver: %s\n", error.what());
        return 1;
    }
}

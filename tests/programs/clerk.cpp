// The clerk's work through the real window's handlers, in a process of its own, for the tests
// that kill it or hand it damaged files:
//
//     clerk registrations|acquisitions|sales ALIAS_DIRECTORY FIRST_NUMBER
//     clerk browse ALIAS_DIRECTORY
//
// A saving flow prints "ready" once the window is built, then saves one after another until it
// is killed, printing "saved N" after save N is stored (N from FIRST_NUMBER on). Browsing reads
// every row of every view and prints each refusal as "refused: MESSAGE". A window that cannot be
// built prints what the program's start-up shows and ends with exit code 1, as the program does.
//
// Save N of each flow leaves figures of its own, so that the kill test can tell every save:
//   registrations: the supplier "Fornecedor N" with one product, every field typed;
//   acquisitions:  one unit of the alias's one product at the ICMS rate N % 40 + 1;
//   sales:         N units of the alias's one product, from its stock balance.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "app/form.h"
#include "app/startup.h"
#include "engine/alias.h"
#include "ui/application.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// One registration: the supplier and product typed into the "Compras" tab and saved.
void registerSupplier(TForm1& form, long number) {
    const std::string tag = std::to_string(number);
    form.Table1Nome.setAsString("Fornecedor " + tag);
    form.Table1Endereo.setAsString("Rua " + tag);
    form.Table1CNPJ.setAsFloat(static_cast<double>(number));
    form.Table1IE.setAsFloat(static_cast<double>(number) + 0.5);
    form.Table1Produtos.setAsString("Produto " + tag);
    form.Table1Codigo.setAsString("C" + tag);
    form.Table1Valor.setAsFloat(static_cast<double>(number) / 4);
    form.Image42Click();
    if (!form.Timer4.Enabled()) throw std::runtime_error("the registration was not started");
    form.Timer4Timer();
}

// One acquisition: the product, the invoice, the rate, a calculation, the searches, the save.
void acquire(TForm1& form, long number) {
    form.Table8.First();
    form.Table2Data.setAsString("01/01/2026");
    form.Table2Nmero.setAsFloat(static_cast<double>(number));
    form.Table2Quantidade.setAsFloat(1);
    form.Edit1->setText(std::to_string(number % 40 + 1));
    form.BitBtn13Click();
    form.Timer14Timer();
    form.Timer15Timer();
    form.Image40Click();
    if (!form.Timer5.Enabled()) throw std::runtime_error("the acquisition was not started");
    form.Timer5Timer();
}

// One sale: the product, date and quantity, the price with its searches, revenue, taxes, save.
void sell(TForm1& form, long number) {
    form.Table1.First();
    form.Table3Data.setAsString("02/01/2026");
    form.Table3Quantidade.setAsFloat(static_cast<double>(number));
    form.BitBtn6Click();
    form.Timer16Timer();
    form.Timer17Timer();
    form.BitBtn7Click();
    form.BitBtn8Click();
    if (!form.Timer13.Enabled()) throw std::runtime_error("the tax step was not started");
    form.Timer13Timer();
    form.Image38Click();
    if (!form.Timer6.Enabled()) throw std::runtime_error("the sale was not started");
    form.Timer6Timer();
}

struct Flow {
    std::function<void(TForm1&)> openScreen;  // the menu click that starts the flow's screen
    std::function<void(TForm1&, long)> save;
};

const std::map<std::string, Flow>& flows() {
    static const std::map<std::string, Flow> known = {
        {"registrations", {[](TForm1& form) { form.Label1Click(); }, registerSupplier}},
        {"acquisitions", {[](TForm1& form) { form.Label1Click(); }, acquire}},
        {"sales", {[](TForm1& form) { form.Label4Click(); }, sell}},
    };
    return known;
}

// Moves every view over every row, reading each field's texts; says each refusal met.
void browse(TForm1& form) {
    for (data::Table* view : form.views) {
        try {
            for (view->First(); !view->Eof(); view->Next())
                for (const auto& field : view->fields()) field->DisplayText();
        } catch (const std::exception& error) {
            say(std::string("refused: ") + error.what());
        }
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: clerk registrations|acquisitions|sales ALIAS_DIRECTORY FIRST_NUMBER\n"
                 "       clerk browse ALIAS_DIRECTORY\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string work = argv[1];
    const bool browsing = work == "browse";
    const auto flow = flows().find(work);
    if (browsing ? argc != 3 : (flow == flows().end() || argc != 4)) return usage();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<TForm1> form;
    try {
        driver = engine::openAlias(engine::AliasConfig{"contabil", "sqlite", argv[2]});
        form = std::make_unique<TForm1>(*driver);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", startup::applicationErrorText(error).toStdString().c_str());
        return 1;
    }
    if (browsing) {
        browse(*form);
        return 0;
    }
    try {
        flow->second.openScreen(*form);
        say("ready");
        for (long number = std::stol(argv[3]);; ++number) {
            flow->second.save(*form, number);
            say("saved " + std::to_string(number));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clerk: %s\n", error.what());
        return 1;
    }
}

// The clerk's work through the real window's handlers, in a process of its own, for the tests
// that kill it, hand it damaged files or run two clerks on one alias:
//
//     clerk registrations|acquisitions|sales ALIAS FIRST_NUMBER [LAST_NUMBER]
//     clerk browse ALIAS
//
// ALIAS is the alias directory, or postgresql:SCHEMA for an alias on the test server
// (QUORVANE_TEST_POSTGRES). A saving flow prints "ready" once the window is built, then saves one
// after another, printing "saved N" after save N is stored (N from FIRST_NUMBER on): until it is
// killed, or, with LAST_NUMBER, in turns up to that save: it prints "figured N" once save N is
// typed and calculated and saves when it reads a line on its standard input, then ends. A save
// that another program's work refuses (a row changed or held meanwhile) is figured and saved
// again, as a clerk would, printing "refused: MESSAGE". Browsing reads every row of every view
// and prints each refusal as "refused: MESSAGE". A window that cannot be built prints what the
// program's start-up shows and ends with exit code 1, as the program does; a message box the
// window shows ends the clerk with exit code 1, printing "clerk: message: TEXT".
//
// Save N of each flow leaves figures of its own, so that the tests can tell every save:
//   registrations: the supplier "Fornecedor N" with one product, every field typed;
//   acquisitions:  one unit of the alias's one product at the ICMS rate N % 40 + 1, invoice N;
//   sales:         N units of the alias's one product, from its stock balance.

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "app/form.h"
#include "app/startup.h"
#include "engine/alias.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Ends the clerk at any message box: the clerk's flows are typed so that none is shown.
class NoBoxes : public ui::Dialogs {
public:
    void message(const std::string& text) override { throw std::runtime_error("message: " + text); }
    bool confirm(const std::string& text) override { throw std::runtime_error("confirm: " + text); }
    void error(const std::string& text) override { throw std::runtime_error("error: " + text); }
    void applicationError(const std::string& text) override {
        throw std::runtime_error("application error: " + text);
    }
};

// One registration: the supplier and product typed into the "Compras" tab, then saved.
void typeSupplier(TForm1& form, long number) {
    const std::string tag = std::to_string(number);
    form.Table1Nome.setAsString("Fornecedor " + tag);
    form.Table1Endereo.setAsString("Rua " + tag);
    form.Table1CNPJ.setAsFloat(static_cast<double>(number));
    form.Table1IE.setAsFloat(static_cast<double>(number) + 0.5);
    form.Table1Produtos.setAsString("Produto " + tag);
    form.Table1Codigo.setAsString("C" + tag);
    form.Table1Valor.setAsFloat(static_cast<double>(number) / 4);
}

void saveSupplier(TForm1& form) {
    form.Image42Click();
    if (!form.Timer4.Enabled()) throw std::runtime_error("the registration was not started");
    form.Timer4Timer();
}

// One acquisition: the product, the invoice, the rate, a calculation and the searches; then the
// save.
void calculateAcquisition(TForm1& form, long number) {
    form.Table8.First();
    form.Table2Data.setAsString("01/01/2026");
    form.Table2Nmero.setAsFloat(static_cast<double>(number));
    form.Table2Quantidade.setAsFloat(1);
    form.Edit1->setText(std::to_string(number % 40 + 1));
    form.BitBtn13Click();
    form.Timer14Timer();
    form.Timer15Timer();
}

void saveAcquisition(TForm1& form) {
    form.Image40Click();
    if (!form.Timer5.Enabled()) throw std::runtime_error("the acquisition was not started");
    form.Timer5Timer();
}

// One sale: the product, date and quantity, the price with its searches, revenue and taxes;
// then the save.
void figureSale(TForm1& form, long number) {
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
}

void saveSale(TForm1& form) {
    form.Image38Click();
    if (!form.Timer6.Enabled()) throw std::runtime_error("the sale was not started");
    form.Timer6Timer();
}

struct Flow {
    std::function<void(TForm1&)> openScreen;  // the menu click that starts the flow's screen
    std::function<void(TForm1&, long)> figure;
    std::function<void(TForm1&)> save;
};

const std::map<std::string, Flow>& flows() {
    static const std::map<std::string, Flow> known = {
        {"registrations", {[](TForm1& form) { form.Label1Click(); }, typeSupplier, saveSupplier}},
        {"acquisitions",
         {[](TForm1& form) { form.Label1Click(); }, calculateAcquisition, saveAcquisition}},
        {"sales", {[](TForm1& form) { form.Label4Click(); }, figureSale, saveSale}},
    };
    return known;
}

// Saves what is figured; when another program's work refuses it, figures it again and saves
// again, as a clerk would.
void saveUntilStored(const Flow& flow, TForm1& form, long number) {
    for (;;) {
        try {
            flow.save(form);
            return;
        } catch (const engine::EngineError& error) {
            if (error.kind() != engine::ErrorKind::Conflict &&
                error.kind() != engine::ErrorKind::Locked)
                throw;
            say(std::string("refused: ") + error.what());
            flow.figure(form, number);
        }
    }
}

// The alias of the command line: a directory, or a schema on the test server.
engine::AliasConfig aliasOf(const std::string& argument) {
    const std::string server = "postgresql:";
    if (argument.rfind(server, 0) != 0) return {"contabil", "sqlite", argument};
    const char* conninfo = std::getenv("QUORVANE_TEST_POSTGRES");
    return {argument.substr(server.size()), "postgresql", "", conninfo ? conninfo : ""};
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
                 "usage: clerk registrations|acquisitions|sales ALIAS FIRST_NUMBER [LAST_NUMBER]\n"
                 "       clerk browse ALIAS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string work = argv[1];
    const bool browsing = work == "browse";
    const auto flow = flows().find(work);
    if (browsing ? argc != 3 : (flow == flows().end() || argc < 4 || argc > 5)) return usage();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<TForm1> form;
    try {
        driver = engine::openAlias(aliasOf(argv[2]));
        form = std::make_unique<TForm1>(*driver);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", startup::applicationErrorText(error).toStdString().c_str());
        return 1;
    }
    if (browsing) {
        browse(*form);
        return 0;
    }
    NoBoxes noBoxes;
    ui::Dialogs::install(&noBoxes);
    try {
        flow->second.openScreen(*form);
        say("ready");
        const bool inTurns = argc == 5;
        const long last = inTurns ? std::stol(argv[4]) : 0;
        for (long number = std::stol(argv[3]); !inTurns || number <= last; ++number) {
            flow->second.figure(*form, number);
            if (inTurns) {
                say("figured " + std::to_string(number));
                std::string turn;
                if (!std::getline(std::cin, turn)) return 0;
            }
            saveUntilStored(flow->second, *form, number);
            say("saved " + std::to_string(number));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clerk: %s\n", error.what());
        return 1;
    }
}

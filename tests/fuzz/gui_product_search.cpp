// The acquisition tab's product search over the whole window on a temporary alias, offscreen:
// any selector text and any search text. The rows the view then steps through are exactly those
// whose product name contains the search text, the 26 letters a to z compared without regard to
// case, or every row while the selector does not hold "Produtos" exactly.

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "data/regional.h"
#include "data/schema.h"
#include "engine/alias.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/offscreen.h"
#include "gui_support/recording_dialogs.h"
#include "ui/clock.h"

namespace {

const std::vector<std::string> kProducts = {
    "Arroz", "BARRA",          "Feijão",
    "Ração", "ação",           "AÇÃO",
    "",      "arroz integral", "Óleo de soja 900 ml com tampa",
    "x",     "Café",           "café",
};

const char* const kSelectorTexts[] = {"Produtos", "produtos", "PRODUTOS",
                                      "",         "Produto",  "Produtos "};

// The window over an alias holding the products.
struct Program {
    fuzz::AliasDirectory directory;
    ui::VirtualClock clock;
    RecordingDialogs dialogs;
    std::unique_ptr<engine::Driver> driver =
        engine::openAlias({"contabil", "sqlite", directory.string()});
    std::unique_ptr<TForm1> form;

    Program() {
        data::setRegionalSettings(data::RegionalSettings{});
        ui::Clock::install(&clock);
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
        auto file = driver->open("tabela.db");
        for (const std::string& product : kProducts) {
            std::vector<engine::Value> values(file->columns().size());
            for (std::size_t column = 0; column < values.size(); ++column)
                if (file->columns()[column].name == "Produtos" && !product.empty())
                    values[column] = product;
            file->insert(std::nullopt, values);
        }
        form = std::make_unique<TForm1>(*driver);
    }
};

Program* program = nullptr;

std::string upperAscii(std::string text) {
    for (char& character : text)
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 32);
    return text;
}

// The products the search must let through, in the file's order.
std::vector<std::string> expectedProducts(const std::string& selector, bool filtered,
                                          const std::string& search) {
    if (!filtered || selector != "Produtos") return kProducts;
    std::vector<std::string> passing;
    const std::string wanted = upperAscii(search);
    for (const std::string& product : kProducts)
        if (!wanted.empty() && upperAscii(product).find(wanted) != std::string::npos)
            passing.push_back(product);
    return passing;
}

std::string listed(const std::vector<std::string>& products) {
    std::string text;
    for (const std::string& product : products) text += "[" + product + "]";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    program = &fuzz::startOffscreen<Program>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    TForm1& form = *program->form;
    const std::string selector = input.PickValueInArray(kSelectorTexts);
    const bool chosen = input.ConsumeBool();
    const std::string search = input.ConsumeRemainingBytesAsString();

    // 1. The selector's text, chosen from the list or only typed; then the search text.
    form.ComboBox2->setText(selector);
    if (chosen) form.ComboBox2->OnClick();
    form.Edit8->setText(search);
    if (!program->dialogs.errors().empty())
        fuzz::fail("the search showed an error", program->dialogs.errors().front());

    // 2. Every row the view steps through, from its first.
    std::vector<std::string> reached;
    form.Table8.First();
    for (std::size_t step = 0; !form.Table8.Eof(); ++step) {
        if (step > kProducts.size()) fuzz::fail("the view steps through more rows than stored");
        reached.push_back(form.Table8Produtos.AsString());
        form.Table8.Next();
    }
    const std::vector<std::string> expected =
        expectedProducts(form.ComboBox2->Text(), form.Table8.Filtered(), form.Edit8->Text());
    if (reached != expected)
        fuzz::fail("the search lets other rows through",
                   "search [" + form.Edit8->Text() + "] selector [" + form.ComboBox2->Text() +
                       "]: " + listed(reached) + " instead of " + listed(expected));
    return 0;
}

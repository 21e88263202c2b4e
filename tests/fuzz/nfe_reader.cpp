// Any bytes read as a supplier's NF-e and, when they check, imported as a dry run into an alias:
// a clear refusal or a sound outcome, never a crash, a sanitizer report, a hang, an exception of
// another kind or a row left in the alias.

#include <cstdint>
#include <sstream>
#include <string>

#include "data/admin.h"
#include "engine/sqlite/sqlite_driver.h"
#include "fuzz/fuzz_support.h"
#include "import/nfe_import.h"

namespace {

// An alias with its four empty files, made once; a dry run never stores into it.
struct Alias {
    fuzz::AliasDirectory directory;
    std::unique_ptr<engine::Driver> driver = engine::sqlite::openDriver(directory.string());
    std::unique_ptr<nfe::ImportTarget> target;
    Alias() {
        std::ostringstream ignored;
        if (data::createTableFiles(*driver, ignored) != data::AdminOk) fuzz::fail("create");
        target = std::make_unique<nfe::ImportTarget>(*driver, true);
    }
    std::size_t rows() {
        std::size_t count = 0;
        for (const char* name : {"tabela.db", "tabela2.db", "tabela4.db"})
            count += driver->open(name)->readForward(std::nullopt, 10).size();
        return count;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Alias alias;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    nfe::Purchase purchase;
    try {
        purchase = nfe::checkInvoice(nfe::readInvoice(bytes));
    } catch (const nfe::InvoiceError& error) {
        if (std::string(error.what()).empty()) fuzz::fail("a refusal without a reason");
        return 0;
    }
    const nfe::InvoiceOutcome outcome = alias.target->importPurchase(purchase, {true, "agora"});
    if (outcome.status == nfe::InvoiceOutcome::Status::Stored) fuzz::fail("a dry run stored");
    if (outcome.status == nfe::InvoiceOutcome::Status::Refused && outcome.refusal.empty())
        fuzz::fail("a refusal without a reason");
    if (outcome.status == nfe::InvoiceOutcome::Status::WouldBeStored &&
        outcome.items.size() != purchase.items.size())
        fuzz::fail("items lost", std::to_string(outcome.items.size()));
    if (alias.rows() != 0) fuzz::fail("a dry run left rows in the alias");
    return 0;
}

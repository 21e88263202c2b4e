#pragma once

// The import of suppliers' NF-e files into an alias: each invoice's items stored as a clerk would
// have typed them on the purchasing screens (the supplier and product registered when missing,
// the acquisition, the product's new unit cost, the stock row), each invoice one unit of work and
// never twice. Qt-free but for the reading of the XML (nfe_xml.cpp, Qt Core).

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/admin.h"
#include "engine/driver.h"
#include "import/nfe_check.h"
#include "import/nfe_stock.h"

namespace nfe {

struct ImportOptions {
    bool dryRun = false;     // read, check and compute everything, store nothing
    std::string importedAt;  // "dd/mm/aaaa hh:mm:ss" kept with the key; empty: now
};

// One item as it is (or would be) stored.
struct StoredItem {
    PurchaseItem item;
    std::string product;  // "Produtos" of the product row found or registered
    bool newProduct = false;
    double unitCost = 0;   // "C.U." of the acquisition and the product
    double total = 0;      // "Total" of the acquisition
    StockBalance balance;  // the stock row
};

// What became of one invoice file.
struct InvoiceOutcome {
    enum class Status { Stored, WouldBeStored, Refused };
    std::string source;  // the file
    Status status = Status::Refused;
    std::optional<Purchase> purchase;   // once read and checked
    bool newSupplier = false;           // no product row had the issuer's CNPJ before
    std::vector<StoredItem> items;      // in nItem order
    std::vector<std::string> warnings;  // texts cut, no authorisation seen
    std::string refusal;                // why nothing was stored, one reason per line
};

// The alias's files that imports write, open for several invoices one after the other.
class ImportTarget {
public:
    // Opens the product, acquisition and stock files of `driver`, checked against the views, and
    // the table of imported keys, which a file made without it gets unless `dryRun`. Throws
    // EngineError, or data::Error naming a field the views miss.
    ImportTarget(engine::Driver& driver, bool dryRun);
    ~ImportTarget();
    ImportTarget(const ImportTarget&) = delete;
    ImportTarget& operator=(const ImportTarget&) = delete;

    // Imports a checked invoice in one unit of work: every item stored, or on any refusal (the
    // key imported before, an engine's refusal, an arithmetic fault) none, the reason in the
    // outcome. With options.dryRun everything is computed inside the unit and then dropped.
    InvoiceOutcome importPurchase(const Purchase& purchase, const ImportOptions& options);
    // Imports the invoices in order, each as importPurchase does. A dry run computes each after
    // the earlier ones, as they would be stored (a product the first registers is found by the
    // second, its balance follows), and stores none.
    std::vector<InvoiceOutcome> importPurchases(const std::vector<Purchase>& purchases,
                                                const ImportOptions& options);

    engine::Driver& driver() const { return driver_; }

private:
    // Writes the invoice's rows inside the open unit of work; throws why it is refused, `wrote`
    // telling whether a row had been written by then.
    void storeRows(const Purchase& purchase, const ImportOptions& options, InvoiceOutcome& outcome,
                   bool& wrote);

    struct Files;
    engine::Driver& driver_;
    std::unique_ptr<Files> files_;
};

// Reads `path` (a regular file of at most kMaximumFileBytes) and checks it as an NF-e. Throws
// InvoiceError.
Purchase readPurchaseFile(const std::string& path);

// Reads, checks and imports the invoice in `path`; never throws, the outcome says what happened.
InvoiceOutcome importFile(ImportTarget& target, const std::string& path,
                          const ImportOptions& options);

// The files that `paths` name: each path that is no directory as it stands, and each
// directory's ".xml" files (in any case) in name order.
std::vector<std::string> invoiceFiles(const std::vector<std::string>& paths);

// True when `operand` names an invoice file or a folder of them: an existing file or folder, or
// a name ending in ".xml" (in any case).
bool namesInvoiceFile(const std::string& operand);

// The lines that tell what became of an invoice: its key, number and date, its supplier, each
// item as stored, its totals, what was listed and not added to the cost, and its end.
std::vector<std::string> summaryLines(const InvoiceOutcome& outcome);

// Imports every invoice `paths` names, each its own unit of work; a refused one does not stop
// the others. Makes the alias's files when it has none (not in a dry run, which then computes
// against empty files). Prints each invoice's summary and the total to `out`, warnings and
// refusals to `problems`. AdminOk when every invoice was stored (or would be); AdminProblem
// when any was refused.
data::AdminStatus importInvoiceFiles(engine::Driver& driver, const std::vector<std::string>& paths,
                                     const ImportOptions& options, std::ostream& out,
                                     std::ostream& problems);

}  // namespace nfe

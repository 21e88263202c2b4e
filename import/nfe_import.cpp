/*
 * Stores checked invoices in the purchasing tables and reports on them. importInvoiceFiles expands
 * the paths, reads and checks the files, passes the sound purchases to an ImportTarget and prints
 * the outcomes in the order of the files. ImportTarget holds the product, acquisition, stock and
 * key tables open. Its importPurchases wraps storeRows in units of work: one for each invoice when
 * storing, a shared one that is rolled back in a dry run. Both modes run the same storeRows, so a
 * simulation gets its figures from the code that stores them. importFile takes one file to an open
 * target.
 */
#include "import/nfe_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "data/numbers.h"
#include "data/schema.h"
#include "data/stock_balance.h"
#include "data/table.h"
#include "data/text.h"
#include "engine/regular_file.h"
#include "engine/sqlite/sqlite_driver.h"

namespace nfe {
namespace {

namespace fs = std::filesystem;

// Rows read at a time where a file is looked through.
constexpr std::size_t kBatchRows = 256;

// The columns of an open table file by name.
class Columns {
public:
    Columns() = default;
    explicit Columns(const engine::TableFile& file) {
        for (std::size_t column = 0; column < file.columns().size(); ++column) {
            places_[file.columns()[column].name] = column;
            widths_[file.columns()[column].name] = file.columns()[column].width;
        }
        count_ = file.columns().size();
    }
    std::size_t operator[](const std::string& name) const {
        const auto found = places_.find(name);
        if (found == places_.end())
            throw engine::EngineError(engine::ErrorKind::Schema,
                                      "Campo \"" + name + "\" não encontrado");
        return found->second;
    }
    int width(const std::string& name) const { return widths_.at(name); }
    std::size_t count() const { return count_; }

private:
    std::map<std::string, std::size_t> places_;
    std::map<std::string, int> widths_;
    std::size_t count_ = 0;
};

// A column that holds no number gives nullopt, which compares unequal to any double; a row with a
// blank CNPJ therefore does not match a supplier.
std::optional<double> numberIn(const engine::Row& row, std::size_t column) {
    if (const auto* number = std::get_if<double>(&row.values[column])) return *number;
    return std::nullopt;
}

std::string textIn(const engine::Row& row, std::size_t column) {
    if (const auto* text = std::get_if<std::string>(&row.values[column])) return *text;
    return {};
}

std::string cutTo(const std::string& text, int characters) {
    return data::utf8Prefix(text, static_cast<std::size_t>(characters));
}

// Now, as "dd/mm/aaaa hh:mm:ss" on this machine's clock.
std::string now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return text;
}

// A file's own checks against the views that the program declares over it: one line a problem.
void requireDeclaredFields(const engine::TableFile& file, const std::string& fileName) {
    std::string problems;
    for (const data::ViewDeclaration& view : data::viewDeclarations()) {
        if (!data::sameFileName(view.fileName, fileName)) continue;
        for (const data::ViewError& problem :
             data::checkDeclaredFields(view.name, view.fields, file.columns()))
            problems += (problems.empty() ? "" : "\n") + fileName + ": " + problem.what();
    }
    if (!problems.empty()) throw data::Error(problems);
}

// Drops the unit of work of an invoice unless it was ended.
class InvoiceWork {
public:
    // If beginWork throws, the object was never made and its destructor does not run, so no
    // rollback is sent for a unit that did not begin.
    explicit InvoiceWork(engine::Driver& driver) : driver_(driver) { driver_.beginWork(); }
    ~InvoiceWork() {
        if (open_) driver_.rollbackWork();
    }
    InvoiceWork(const InvoiceWork&) = delete;
    InvoiceWork& operator=(const InvoiceWork&) = delete;
    void commit() {
        // Cleared before the call: when commitWork throws, the destructor must not roll back a
        // unit whose end was already asked for.
        open_ = false;
        driver_.commitWork();
    }

private:
    engine::Driver& driver_;
    bool open_ = true;
};

// True when the file name ends in ".xml", in any case.
bool hasXmlExtension(const fs::path& path) {
    // A file called just ".xml" has no extension for std::filesystem and is not matched. The
    // unsigned char in the lambda matters, as tolower is undefined for most negative values, which
    // the bytes of accented names can be.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xml";
}

std::string money(double value) {
    return data::formatCurrency(value);
}

}  // namespace

// Each table has its columns beside it. keys may be null: the constructor then leaves its columns
// empty, and storeRows skips both the search for the access key and the writing of it.
struct ImportTarget::Files {
    std::unique_ptr<engine::TableFile> products, acquisitions, stock, keys;
    Columns product, acquisition, stockRow, key;
};

// dryRun matters here only for how the side table is opened. Whether rows are kept is decided by
// options.dryRun in importPurchases, so a caller has to give both the same value. An exception
// from here means that no target exists and no invoice was touched.
ImportTarget::ImportTarget(engine::Driver& driver, bool dryRun)
    : driver_(driver), files_(std::make_unique<Files>()) {
    // The files are judged against what the program keeps in them, its side table included.
    data::declareTableSchemas(driver);
    const auto open = [&](const std::string& fileName) {
        std::unique_ptr<engine::TableFile> file = driver.open(fileName);
        requireDeclaredFields(*file, fileName);
        return file;
    };
    files_->products = open("tabela.db");
    files_->acquisitions = open("tabela4.db");
    files_->stock = open("tabela2.db");
    files_->keys = driver.openSideTable("tabela4.db", data::importedInvoicesTable(), !dryRun);
    files_->product = Columns(*files_->products);
    files_->acquisition = Columns(*files_->acquisitions);
    files_->stockRow = Columns(*files_->stock);
    if (files_->keys) files_->key = Columns(*files_->keys);
}

ImportTarget::~ImportTarget() = default;

// Writes one invoice into the unit of work the caller has begun; it neither commits nor rolls
// back. An exception may leave part of the rows written, and wrote tells the caller whether that
// can be so: it is set just before a write, so that a write that fails counts too. outcome must be
// fresh, as items and warnings are appended to it.
void ImportTarget::storeRows(const Purchase& purchase, const ImportOptions& options,
                             InvoiceOutcome& outcome, bool& wrote) {
    Files& files = *files_;
    const Columns& product = files.product;
    // A text longer than its field is stored cut, once warned about.
    const auto cut = [&](const std::string& text, const std::string& field,
                         const std::string& where) {
        // The search for an equal warning is there for the supplier's name and address, which are
        // cut again for each new product of the invoice but should be reported once.
        const int width = product.width(field);
        const std::size_t length = data::utf8Length(text);
        if (length <= static_cast<std::size_t>(width)) return text;
        const std::string warning = where + "\"" + field + "\" cortado em " +
                                    std::to_string(width) + " caracteres (tinha " +
                                    std::to_string(length) + "): \"" + text + "\"";
        if (std::find(outcome.warnings.begin(), outcome.warnings.end(), warning) ==
            outcome.warnings.end())
            outcome.warnings.push_back(warning);
        return cutTo(text, width);
    };
    // The supplier's product row: by its CNPJ and the product's name as the file keeps it, or
    // else its code.
    const auto findProduct = [&](const PurchaseItem& item) -> std::optional<engine::Row> {
        // The texts are cut to the width of their fields because that is how they are stored: a
        // longer name would otherwise not be found, and each import would register the product
        // again. The name goes first; the code is tried only when no row of this supplier has the
        // name.
        const std::pair<std::string, std::string> lookups[] = {
            {"Produtos", cutTo(item.name, product.width("Produtos"))},
            {"Codigo", cutTo(item.code, product.width("Codigo"))}};
        for (const auto& [field, text] : lookups) {
            if (text.empty()) continue;
            std::optional<std::string> after;
            while (std::optional<engine::Row> row =
                       files.products->findForward(after, product[field], text)) {
                // Other suppliers may sell a product of the same name, so a row with another CNPJ
                // is passed over and the search goes on after it. Without moving after, the same
                // row would come up again without end. Comparing with == works because a double
                // holds 14 digits exactly.
                if (numberIn(*row, product["CNPJ"]) == purchase.issuerNumber) return row;
                after = row->orderKey;
            }
        }
        return std::nullopt;
    };

    {
        // 1. The same invoice is never imported twice.
        if (files.keys) {
            // This comes before the first write, so the refusal leaves wrote false and a dry run
            // can go on without computing the earlier invoices again.
            if (const std::optional<engine::Row> earlier =
                    files.keys->findForward(std::nullopt, files.key["Chave"], purchase.accessKey))
                throw InvoiceError("esta NF-e já foi importada em " +
                                   textIn(*earlier, files.key["Importada"]) +
                                   "; nada foi gravado de novo");
        }
        // 2. A supplier is new when no product row holds its CNPJ yet.
        outcome.newSupplier = true;
        // Reads the table in batches until a row has this CNPJ or none are left; an empty table
        // makes the supplier new. It must run before step 4, whose inserts carry the same CNPJ and
        // would hide a new supplier.
        std::optional<std::string> after;
        while (outcome.newSupplier) {
            const std::vector<engine::Row> rows = files.products->readForward(after, kBatchRows);
            if (rows.empty()) break;
            for (const engine::Row& row : rows)
                if (numberIn(row, product["CNPJ"]) == purchase.issuerNumber)
                    outcome.newSupplier = false;
            after = rows.back().orderKey;
        }

        // 3. The stock of every product of the invoice is taken before the first write, in the
        //    order of their names, as a screen's save takes its one product: a save of one of
        //    them by another clerk then waits for this invoice, or this invoice for it, and
        //    neither holds a row the other needs.
        std::set<std::string> productNames;
        // The set sorts the names and drops repeats, so two items of one product take its stock
        // once. For a product not yet registered the name is cut as the insert below will cut it.
        for (const PurchaseItem& item : purchase.items) {
            const std::optional<engine::Row> found = findProduct(item);
            productNames.insert(found ? textIn(*found, product["Produtos"])
                                      : cutTo(item.name, product.width("Produtos")));
        }
        for (const std::string& name : productNames) data::lockStockOf(*files.stock, name);

        // 4. Each item as the purchasing screens store it.
        for (const PurchaseItem& item : purchase.items) {
            using data::Extended;
            const std::string where = "item " + std::to_string(item.itemNumber) + ": ";
            StoredItem stored{item, {}, false, 0, 0, {}};
            // 4a. The supplier and product row, registered as the "Compras" tab would.
            std::optional<engine::Row> row = findProduct(item);
            // The search is repeated for each item because an earlier one may have added the row:
            // if items 1 and 2 are the same new product, item 1 inserts it and item 2 finds it,
            // and the invoice counts one new product.
            if (!row) {
                // Columns not set here keep the default value, C.U. among them; step 4c fills that
                // one in. insert hands back the row, so new and known products go on in the same
                // way.
                std::vector<engine::Value> values(product.count());
                values[product["Nome"]] = cut(purchase.issuerName, "Nome", "");
                values[product["Endereço"]] = cut(purchase.issuerAddress, "Endereço", "");
                values[product["CNPJ"]] = purchase.issuerNumber;
                if (purchase.stateRegistration) values[product["IE"]] = *purchase.stateRegistration;
                values[product["Produtos"]] = cut(item.name, "Produtos", where);
                if (!item.code.empty()) values[product["Codigo"]] = cut(item.code, "Codigo", where);
                values[product["Valor"]] = item.unitValue;
                wrote = true;
                row = files.products->insert(std::nullopt, values);
                stored.newProduct = true;
            }
            // The name is taken from the row, not from the invoice. An item found by its code may
            // be described differently this time, and its stock and acquisition must stay under
            // the registered name.
            stored.product = textIn(*row, product["Produtos"]);
            // 4b. The net unit cost, (value - ICMS) / quantity in extended precision, for the
            //     acquisition and again for the product; the cost, quantity times unit cost.
            const auto netUnitCost = [&] {
                return data::toDouble(data::divide(
                    data::subtract(Extended{item.value}, Extended{item.icms}), item.quantity));
            };
            // With a value of 100.00, ICMS of 18.00 and a quantity of 4, the unit cost is 82.00 /
            // 4 = 20.50 and the total 4 * 20.50 = 82.00. The division relies on checkInvoice
            // having refused a quantity of 0.
            stored.unitCost = netUnitCost();
            stored.total = data::toDouble(data::multiply(Extended{item.quantity}, stored.unitCost));
            // 4c. The product row with its new unit cost.
            wrote = true;
            files.products->update(
                row->id, {{product["C.U."], row->values[product["C.U."]], netUnitCost()}});
            // 4d. The stock row.
            stored.balance = storeStockEntry(
                *files.stock, cutTo(stored.product, files.stockRow.width("Produto")), purchase.date,
                item.quantity, stored.unitCost, stored.total);
            // 4e. The acquisition.
            const Columns& acquisition = files.acquisition;
            // Valor keeps the item's gross value, while C.U. and Total are net of ICMS: in the
            // example above, 100.00 against 20.50 and 82.00. The product name is cut to this
            // table's own width, which may differ from that of the product table.
            std::vector<engine::Value> values(acquisition.count());
            values[acquisition["Data"]] = purchase.date;
            values[acquisition["Número"]] = purchase.number;
            values[acquisition["Quantidade"]] = item.quantity;
            values[acquisition["Valor"]] = item.value;
            values[acquisition["C.U."]] = stored.unitCost;
            values[acquisition["Total"]] = stored.total;
            values[acquisition["ICMS"]] = item.icms;
            values[acquisition["Produto"]] = cutTo(stored.product, acquisition.width("Produto"));
            files.acquisitions->insert(std::nullopt, values);
            outcome.items.push_back(std::move(stored));
        }

        // 5. The key, so that the invoice is never imported again.
        if (files.keys) {
            // Written in the same unit of work as the rows above, so the key and the rows are kept
            // or dropped together. A given importedAt replaces the clock.
            std::vector<engine::Value> values(files.key.count());
            values[files.key["Chave"]] = purchase.accessKey;
            values[files.key["Importada"]] =
                options.importedAt.empty() ? now() : options.importedAt;
            files.keys->insert(std::nullopt, values);
        }
    }
}

InvoiceOutcome ImportTarget::importPurchase(const Purchase& purchase,
                                            const ImportOptions& options) {
    return importPurchases({purchase}, options).front();
}

std::vector<InvoiceOutcome> ImportTarget::importPurchases(const std::vector<Purchase>& purchases,
                                                          const ImportOptions& options) {
    std::vector<InvoiceOutcome> outcomes(purchases.size());
    const auto begin = [&](std::size_t index) {
        InvoiceOutcome& outcome = outcomes[index];
        // Starts from a blank outcome because a dry run may compute an invoice more than once;
        // otherwise the items and warnings of the earlier pass would be listed twice.
        outcome = InvoiceOutcome{};
        outcome.purchase = purchases[index];
        if (!purchases[index].authorised)
            outcome.warnings.push_back(
                "o arquivo não traz a autorização da nota (protNFe): ela não foi vista; a nota "
                "foi lida assim mesmo");
        return &outcome;
    };
    // Items and the new-supplier mark describe rows that will not be kept, so they are cleared.
    // Warnings stay and are printed with the refusal.
    const auto refuse = [](InvoiceOutcome& outcome, const std::exception& error) {
        outcome.status = InvoiceOutcome::Status::Refused;
        outcome.refusal = error.what();
        outcome.items.clear();
        outcome.newSupplier = false;
    };
    if (!options.dryRun) {
        // Each invoice its own unit of work, committed before the next begins.
        for (std::size_t index = 0; index < purchases.size(); ++index) {
            InvoiceOutcome& outcome = *begin(index);
            try {
                // Lives inside the try, so that an exception rolls the invoice back before refuse
                // runs and the next invoice begins its own unit. Stored is set only after commit
                // returns; a failed commit counts as a refusal.
                InvoiceWork work(driver_);
                bool wrote = false;
                storeRows(purchases[index], options, outcome, wrote);
                work.commit();
                outcome.status = InvoiceOutcome::Status::Stored;
            } catch (const std::exception& error) {
                refuse(outcome, error);
            }
        }
        return outcomes;
    }
    // A dry run computes each invoice after the earlier ones, as the import would store them, in
    // one unit of work that is dropped at the end. An invoice refused once it had written is
    // taken out by doing the others again without it.
    std::vector<std::size_t> accepted;
    // Suppose three invoices, of which the second fails after writing. The rollback removes the
    // first one's rows as well, so a new unit is begun, the first is computed again, and the third
    // then sees its stock. accepted goes from {0} to {0, 2}.
    std::unique_ptr<InvoiceWork> work;
    for (std::size_t index = 0; index < purchases.size(); ++index) {
        if (!work) work = std::make_unique<InvoiceWork>(driver_);
        InvoiceOutcome& outcome = *begin(index);
        bool wrote = false;
        try {
            storeRows(purchases[index], options, outcome, wrote);
            outcome.status = InvoiceOutcome::Status::WouldBeStored;
            accepted.push_back(index);
        } catch (const std::exception& error) {
            refuse(outcome, error);
            // The program's own refusals come before any write; anything else may have ended
            // the unit on the server.
            if (!wrote && dynamic_cast<const InvoiceError*>(&error)) continue;
            // The old unit has to be closed first. Assigning directly would construct the new
            // InvoiceWork, and so call beginWork, before the old one was rolled back.
            work.reset();
            work = std::make_unique<InvoiceWork>(driver_);
            for (const std::size_t earlier : accepted) {
                bool again = false;
                storeRows(purchases[earlier], options, *begin(earlier), again);
                outcomes[earlier].status = InvoiceOutcome::Status::WouldBeStored;
            }
        }
    }
    return outcomes;
}

Purchase readPurchaseFile(const std::string& path) {
    // Opened without waiting (a FIFO would block) and read only when it is a regular file.
    engine::ReadableFile file(path);
    if (!file.opened()) {
        const int cause = file.error();
        if (!file.kind().empty()) throw InvoiceError("não é um arquivo comum: é " + file.kind());
        if (cause == ENOENT) throw InvoiceError("arquivo não encontrado");
        if (cause == EACCES || cause == EPERM)
            throw InvoiceError("sem permissão de leitura do arquivo");
        throw InvoiceError(std::string("o arquivo não pode ser aberto: ") + std::strerror(cause));
    }
    const int descriptor = file.descriptor();
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw InvoiceError(std::string("o arquivo não pode ser lido: ") + std::strerror(errno));
    if (static_cast<std::uintmax_t>(status.st_size) > kMaximumFileBytes)
        throw InvoiceError("o arquivo tem mais de " + std::to_string(kMaximumFileBytes >> 20) +
                           " MB, mais do que uma NF-e");
    // One byte more than the limit is the most that is read, even if the file grows after fstat.
    // read may return less than was asked for, so the loop adds up the pieces until it gets 0, the
    // end of the file, or the buffer is full, and it tries again when a signal interrupts it.
    std::string bytes(kMaximumFileBytes + 1, '\0');
    std::size_t read = 0;
    while (read < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + read, bytes.size() - read);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw InvoiceError(std::string("o arquivo não pode ser lido: ") + std::strerror(errno));
        if (got == 0) break;
        read += static_cast<std::size_t>(got);
    }
    bytes.resize(read);
    return checkInvoice(readInvoice(bytes));
}

InvoiceOutcome importFile(ImportTarget& target, const std::string& path,
                          const ImportOptions& options) {
    // A std::exception from reading or storing ends up in the outcome and does not reach the
    // caller. For one caught here only the text is set; the status stays as InvoiceOutcome starts.
    InvoiceOutcome outcome;
    try {
        outcome = target.importPurchase(readPurchaseFile(path), options);
    } catch (const std::exception& error) {
        outcome.refusal = error.what();
    }
    outcome.source = path;
    return outcome;
}

std::vector<std::string> invoiceFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        // A path that does not exist is not a directory either and is passed on as it is, so that
        // reading it later reports what is wrong and the name does not vanish here.
        if (!fs::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (fs::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code kind;
            if (hasXmlExtension(entry->path()) && entry->is_regular_file(kind))
                found.push_back(entry->path().string());
        }
        // directory_iterator gives no particular order. Sorting fixes one, and that matters
        // because an invoice changes the unit cost and the stock that the next one starts from.
        // The order of the paths themselves is kept.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

bool namesInvoiceFile(const std::string& operand) {
    std::error_code error;
    // The extension alone is enough, so a mistyped "nota.xml" still counts as an invoice file and
    // can be reported as not found.
    return fs::exists(operand, error) || hasXmlExtension(operand);
}

std::vector<std::string> summaryLines(const InvoiceOutcome& outcome) {
    std::vector<std::string> lines;
    const std::string name = fs::path(outcome.source).filename().string();
    if (!outcome.purchase || outcome.status == InvoiceOutcome::Status::Refused) {
        lines.push_back(name + ": recusada, nada foi gravado");
        return lines;
    }
    const Purchase& purchase = *outcome.purchase;
    lines.push_back(name + ": NF-e " + purchase.accessKey + ", nº " +
                    data::formatGeneral(purchase.number) + " de " + purchase.date);
    lines.push_back("  fornecedor " + purchase.issuerName + " (CNPJ " + purchase.issuerDocument +
                    ")" + (outcome.newSupplier ? ", novo" : ""));
    int newProducts = 0;
    for (const StoredItem& stored : outcome.items) {
        const PurchaseItem& item = stored.item;
        newProducts += stored.newProduct ? 1 : 0;
        lines.push_back("  item " + std::to_string(item.itemNumber) + ": " + stored.product +
                        (stored.newProduct ? " (produto novo)" : "") + ", " +
                        data::formatGeneral(item.quantity) + " por " + money(item.value) +
                        ", ICMS " + money(item.icms) + " (" + item.icmsGroup + "), C.U. " +
                        money(stored.unitCost) + ", custo " + money(stored.total) + "; estoque " +
                        data::formatGeneral(stored.balance.quantity) + " / " +
                        money(stored.balance.total));
    }
    lines.push_back("  " + std::to_string(outcome.items.size()) + " itens, " +
                    std::to_string(newProducts) + " produtos novos; produtos " +
                    money(purchase.productsTotal) + ", ICMS " + money(purchase.icmsTotal) +
                    ", nota " + money(purchase.invoiceTotal));
    const std::pair<const char*, double> listed[] = {{"frete", purchase.freight},
                                                     {"seguro", purchase.insurance},
                                                     {"descontos", purchase.discount},
                                                     {"outras despesas", purchase.otherCosts},
                                                     {"IPI", purchase.ipi},
                                                     {"ICMS-ST", purchase.icmsSt}};
    std::string others;
    for (const auto& [what, value] : listed)
        if (value != 0)
            others += (others.empty() ? "" : ", ") + std::string(what) + " " + money(value);
    if (!others.empty()) lines.push_back("  " + others + ": listados, não somados ao custo");
    lines.push_back(outcome.status == InvoiceOutcome::Status::Stored
                        ? "  gravada"
                        : "  seria gravada (simulação, nada foi gravado)");
    return lines;
}

data::AdminStatus importInvoiceFiles(engine::Driver& driver, const std::vector<std::string>& paths,
                                     const ImportOptions& options, std::ostream& out,
                                     std::ostream& problems) {
    // 1. The alias's files: made when it has none; a dry run then computes against empty files
    //    of its own, in a temporary directory.
    engine::Driver* target = &driver;
    std::optional<fs::path> scratchDirectory;
    std::unique_ptr<engine::Driver> scratch;
    // Closes the scratch driver before deleting its directory, whichever return is taken.
    // importTarget is declared later and so destroyed earlier, which closes the tables before
    // their driver. Moving these declarations would break that order.
    struct Remover {
        std::optional<fs::path>& directory;
        std::unique_ptr<engine::Driver>& driver;
        ~Remover() {
            driver.reset();
            std::error_code ignored;
            if (directory) fs::remove_all(*directory, ignored);
        }
    } remover{scratchDirectory, scratch};
    bool anyExists = false;
    // One existing table is enough to count the alias as in use: nothing is created then, and a
    // table that is lacking is left to ImportTarget, which opens them.
    for (const engine::TableSchema& schema : data::tableSchemas())
        anyExists = anyExists || driver.exists(schema.fileName);
    if (!anyExists && options.dryRun) {
        out << "O alias ainda não tem as tabelas; a importação as criará em " << driver.location()
            << ". A simulação calcula sobre tabelas vazias.\n";
        std::string pattern = (fs::temp_directory_path() / "quorvane-nfe-XXXXXX").string();
        // mkdtemp writes the real name over the six X's in place. The path goes into
        // scratchDirectory straight after, so the directory is removed even if a later step fails.
        if (!mkdtemp(pattern.data())) {
            problems << "Não foi possível criar um diretório temporário para a simulação\n";
            return data::AdminProblem;
        }
        scratchDirectory = pattern;
        scratch = engine::sqlite::openDriver(pattern);
        std::ostringstream ignored;
        if (data::createTableFiles(*scratch, ignored) != data::AdminOk) {
            problems << "Não foi possível criar as tabelas da simulação em " << pattern << '\n';
            return data::AdminProblem;
        }
        target = scratch.get();
    } else if (!anyExists && data::createTableFiles(driver, out) != data::AdminOk) {
        problems << "Não foi possível criar as tabelas em " << driver.location() << '\n';
        return data::AdminProblem;
    }
    std::unique_ptr<ImportTarget> importTarget;
    try {
        importTarget = std::make_unique<ImportTarget>(*target, options.dryRun);
    } catch (const std::exception& error) {
        problems << error.what() << "\nImportação recusada: nada foi gravado.\n";
        return data::AdminProblem;
    }

    // 2. Each invoice its own unit of work; a refused one does not stop the others.
    std::vector<std::string> files;
    std::size_t stored = 0, refused = 0, items = 0, newProducts = 0, newSuppliers = 0;
    for (const std::string& path : paths) {
        // Expanded one path at a time to be able to name the folder that held no invoices. It
        // counts as refused though it adds nothing to files, so a single empty folder ends as 0
        // read and 1 refused, with AdminProblem.
        const std::vector<std::string> named = invoiceFiles({path});
        if (named.empty()) {
            problems << path << ": nenhum arquivo .xml na pasta\n";
            ++refused;
        }
        files.insert(files.end(), named.begin(), named.end());
    }
    // Every file read and checked first; then the sound ones imported in order.
    std::vector<InvoiceOutcome> outcomes(files.size());
    std::vector<Purchase> purchases;
    // Leads from a purchase back to its file. If the second of three files is unreadable,
    // purchases holds the first and the third, places is {0, 2}, and imported[1] goes to
    // outcomes[2].
    std::vector<std::size_t> places;
    for (std::size_t index = 0; index < files.size(); ++index) {
        try {
            purchases.push_back(readPurchaseFile(files[index]));
            places.push_back(index);
        } catch (const std::exception& error) {
            outcomes[index].refusal = error.what();
        }
    }
    // An invoice's own failure is normally kept in its outcome. What arrives here is wider, such
    // as a dry run whose unit of work could not be begun, and the summaries are then not printed.
    try {
        std::vector<InvoiceOutcome> imported = importTarget->importPurchases(purchases, options);
        for (std::size_t index = 0; index < places.size(); ++index)
            outcomes[places[index]] = std::move(imported[index]);
    } catch (const std::exception& error) {
        problems << error.what() << "\nImportação interrompida.\n";
        return data::AdminProblem;
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& file = files[index];
        InvoiceOutcome& outcome = outcomes[index];
        outcome.source = file;
        for (const std::string& line : summaryLines(outcome)) out << line << '\n';
        for (const std::string& warning : outcome.warnings)
            problems << file << ": aviso: " << warning << '\n';
        if (outcome.status == InvoiceOutcome::Status::Refused) {
            ++refused;
            problems << file << ": recusada: " << outcome.refusal << '\n';
            continue;
        }
        ++stored;
        items += outcome.items.size();
        newSuppliers += outcome.newSupplier ? 1 : 0;
        for (const StoredItem& item : outcome.items) newProducts += item.newProduct ? 1 : 0;
    }

    // 3. The whole run.
    out << "NF-e: " << files.size() << " lidas, " << stored
        << (options.dryRun ? " seriam gravadas, " : " gravadas, ") << refused << " recusadas; "
        << items << " itens, " << newProducts << " produtos novos, " << newSuppliers
        << " fornecedores novos\n";
    if (options.dryRun)
        out << "Simulação (--dry-run): nada foi gravado em " << driver.location() << ".\n";
    // Warnings do not change the result; a refused file or an empty folder does, even when other
    // invoices were stored.
    return refused == 0 ? data::AdminOk : data::AdminProblem;
}

}  // namespace nfe

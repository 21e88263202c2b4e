// NF-e files dropped on the acquisition tab: the invoices' items listed as they will be stored,
// new suppliers and products marked, and stored on "Gravar", each invoice one unit of work.

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "app/form.h"
#include "data/numbers.h"
#include "import/nfe_import.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"
#include "ui/review_dialog.h"

namespace {

// The local ".xml" files a drag carries.
std::vector<std::string> invoiceFilesOf(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == "xml")
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

// Takes the drags of NF-e files over the tab; the drop is handled once the drag has ended, so
// that the dialog it opens is not inside the drag.
class InvoiceDropTarget : public QObject {
public:
    InvoiceDropTarget(QWidget* page, std::function<void(std::vector<std::string>)> onDrop)
        : QObject(page), onDrop_(std::move(onDrop)) {
        page->setAcceptDrops(true);
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
            event->type() != QEvent::Drop)
            return false;
        auto* drag = static_cast<QDropEvent*>(event);
        std::vector<std::string> files = invoiceFilesOf(drag->mimeData());
        if (files.empty()) return false;
        drag->acceptProposedAction();
        if (event->type() == QEvent::Drop)
            QMetaObject::invokeMethod(
                this, [this, files] { ui::dispatchEvent([&] { onDrop_(files); }); },
                Qt::QueuedConnection);
        return true;
    }

private:
    std::function<void(std::vector<std::string>)> onDrop_;
};

std::string money(double value) {
    return data::formatCurrency(value);
}

// The review box's list: one row per item of each invoice that would be stored.
ui::Review reviewOf(const std::vector<nfe::InvoiceOutcome>& outcomes) {
    ui::Review review{"Importar NF-e",
                      {},
                      {"Arquivo", "Nota", "Item", "Fornecedor", "Produto", "Quantidade", "Valor",
                       "ICMS", "C.U.", "Custo", "Estoque"},
                      {},
                      "Gravar"};
    std::size_t invoices = 0, items = 0, newProducts = 0, newSuppliers = 0;
    std::string refusals, warnings;
    for (const nfe::InvoiceOutcome& outcome : outcomes) {
        const std::string file =
            QFileInfo(QString::fromStdString(outcome.source)).fileName().toStdString();
        for (const std::string& warning : outcome.warnings)
            warnings += "\n" + file + ": " + warning;
        if (outcome.status == nfe::InvoiceOutcome::Status::Refused) {
            refusals += "\n" + file + ": " + outcome.refusal;
            continue;
        }
        ++invoices;
        newSuppliers += outcome.newSupplier ? 1 : 0;
        const nfe::Purchase& purchase = *outcome.purchase;
        for (std::size_t index = 0; index < outcome.items.size(); ++index) {
            const nfe::StoredItem& stored = outcome.items[index];
            ++items;
            newProducts += stored.newProduct ? 1 : 0;
            review.rows.push_back(
                {file, data::formatGeneral(purchase.number) + " de " + purchase.date,
                 std::to_string(stored.item.itemNumber),
                 purchase.issuerName + (outcome.newSupplier && index == 0 ? " (novo)" : ""),
                 stored.product + (stored.newProduct ? " (novo)" : ""),
                 data::formatGeneral(stored.item.quantity), money(stored.item.value),
                 money(stored.item.icms), money(stored.unitCost), money(stored.total),
                 data::formatGeneral(stored.balance.quantity) + " / " +
                     money(stored.balance.total)});
        }
    }
    review.text = std::to_string(invoices) + " NF-e a gravar: " + std::to_string(items) +
                  " itens, " + std::to_string(newSuppliers) + " fornecedores novos, " +
                  std::to_string(newProducts) +
                  " produtos novos. Frete, seguro, descontos, outras despesas, IPI e ICMS-ST não "
                  "entram no custo.";
    if (!refusals.empty()) review.text += "\n\nRecusadas, não serão gravadas:" + refusals;
    if (!warnings.empty()) review.text += "\n\nAvisos:" + warnings;
    return review;
}

}  // namespace

void TForm1::buildInvoiceDrop() {
    new InvoiceDropTarget(AquisicaoPage,
                          [this](std::vector<std::string> files) { AquisicaoPageDragDrop(files); });
}

void TForm1::AquisicaoPageDragDrop(const std::vector<std::string>& files) {
    // 1. Every file read and checked, then each invoice computed after the earlier ones as it
    //    would be stored, nothing stored yet.
    std::vector<nfe::InvoiceOutcome> outcomes(files.size());
    std::vector<nfe::Purchase> purchases;
    std::vector<std::size_t> places;
    for (std::size_t index = 0; index < files.size(); ++index) {
        outcomes[index].source = files[index];
        try {
            purchases.push_back(nfe::readPurchaseFile(files[index]));
            places.push_back(index);
        } catch (const std::exception& error) {
            outcomes[index].refusal = error.what();
        }
    }
    const auto place = [&](std::vector<nfe::InvoiceOutcome> imported) {
        for (std::size_t index = 0; index < places.size(); ++index) {
            imported[index].source = files[places[index]];
            outcomes[places[index]] = std::move(imported[index]);
        }
    };
    place(
        nfe::ImportTarget(driver_, true).importPurchases(purchases, nfe::ImportOptions{true, {}}));

    // 2. The clerk looks them over; nothing to store says why.
    const ui::Review review = reviewOf(outcomes);
    if (review.rows.empty()) {
        ui::Dialogs::current().message("Nenhuma NF-e pode ser gravada.\n" + review.text);
        return;
    }
    if (!ui::Dialogs::current().review(review)) return;

    // 3. Stored, each invoice once; what another clerk stored meanwhile counts.
    std::vector<nfe::Purchase> chosen;
    std::vector<std::size_t> chosenPlaces;
    for (std::size_t index = 0; index < places.size(); ++index)
        if (outcomes[places[index]].status != nfe::InvoiceOutcome::Status::Refused) {
            chosen.push_back(purchases[index]);
            chosenPlaces.push_back(places[index]);
        }
    purchases = std::move(chosen);
    places = std::move(chosenPlaces);
    place(nfe::ImportTarget(driver_, false).importPurchases(purchases, {}));

    // 4. The grids and searches read again; a view holding a pending row keeps it and shows the
    //    new rows at its next read.
    for (data::Table* view : views)
        if (view->state() == data::DataSetState::Browse && view != &Table14) view->Refresh();
    std::string refused;
    std::size_t stored = 0;
    for (const std::size_t index : places) {
        if (outcomes[index].status == nfe::InvoiceOutcome::Status::Stored) {
            ++stored;
            continue;
        }
        refused += "\n" + QFileInfo(QString::fromStdString(files[index])).fileName().toStdString() +
                   ": " + outcomes[index].refusal;
    }
    if (!refused.empty())
        ui::Dialogs::current().error(std::to_string(stored) +
                                     " NF-e gravadas; não gravadas:" + refused);
}

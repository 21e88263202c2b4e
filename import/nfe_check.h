#pragma once

// An NF-e checked and its figures read: what the import stores from it, or why it is refused.
// Qt-free.

#include <string>
#include <vector>

#include "import/nfe_invoice.h"

namespace nfe {

// The check digit of the first 43 digits of an access key: weights 2 to 9 from the right,
// repeated; 11 less the sum's remainder over 11, and 0 where that is 10 or 11.
int accessKeyCheckDigit(std::string_view first43Digits);

// The ICMS an item carries for the buyer, by its group.
enum class IcmsKind {
    Taxed,        // vICMS: ICMS00, ICMS10, ICMS20, ICMS51, ICMS70, ICMS90, ICMSPart
    None,         // no ICMS of its own: ICMS30, ICMS40, ICMS41, ICMS50, ICMS60, ICMSST
    Credit,       // Simples Nacional with the buyer's credit, vCredICMSSN: ICMSSN101, 201, 900
    SimplesNone,  // Simples Nacional without credit: ICMSSN102, 103, 202, 203, 300, 400, 500
};

// One item as the import stores it.
struct PurchaseItem {
    int itemNumber = 0;     // nItem
    std::string code;       // cProd
    std::string name;       // xProd
    std::string icmsGroup;  // "ICMS00"
    IcmsKind icmsKind = IcmsKind::None;
    double quantity = 0;   // qCom
    double unitValue = 0;  // vUnCom
    double value = 0;      // vProd
    double icms = 0;       // vICMS, vCredICMSSN or 0, as the group says
    // Listed, never added to the cost.
    double discount = 0, freight = 0, insurance = 0, otherCosts = 0, ipi = 0, icmsSt = 0;
};

struct Purchase {
    std::string accessKey;  // 44 digits
    std::string date;       // dd/mm/aaaa, as the invoice writes its issue date
    double number = 0;      // nNF
    std::string model;      // "55" NF-e, "65" NFC-e
    // The supplier as the registration stores it.
    std::string issuerName;
    std::string issuerAddress;                // "xLgr, nro - xBairro"
    std::string issuerDocument;               // the CNPJ's (or CPF's) digits
    double issuerNumber = 0;                  // the same as a number, as "CNPJ" holds it
    std::optional<double> stateRegistration;  // empty for "ISENTO"
    std::vector<PurchaseItem> items;          // in nItem order
    // ICMSTot.
    double productsTotal = 0, icmsTotal = 0, invoiceTotal = 0;
    double discount = 0, freight = 0, insurance = 0, otherCosts = 0, ipi = 0, icmsSt = 0;
    bool authorised = false;  // the file holds the tax authority's authorisation
};

// Checks an invoice and reads its figures as a clerk would type them. Throws InvoiceError with
// every reason it is refused, one per line: an Id whose check digit is wrong or that disagrees
// with ide or emit, an entry the issuer made (tpNF 0), an authorisation of another key or that
// is no authorisation, a figure that is no number of the NF-e, an item of quantity 0 or without
// exactly one ICMS group, items whose sum differs from ICMSTot's vProd by more than a cent.
Purchase checkInvoice(const Invoice& invoice);

}  // namespace nfe

#pragma once

// An NF-e (the electronic invoice a supplier issues, layout 4.00 or 3.10) as its XML file writes
// it: every value the import uses, as the text the file holds, before any check. Qt-free.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nfe {

// Why a file cannot be imported as an NF-e; the message, in Portuguese, says what is wrong.
class InvoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest file read as an NF-e; an invoice of a thousand items stays far below it.
inline constexpr std::size_t kMaximumFileBytes = 5 * 1024 * 1024;

// The namespace of every NF-e element.
inline constexpr std::string_view kNamespace = "http://www.portalfiscal.inf.br/nfe";

// emit: the issuer, who sold the goods.
struct Issuer {
    std::string cnpj;  // CNPJ, or empty when the issuer is a person with a CPF
    std::string cpf;
    std::string name;                                   // xNome
    std::string street, number, district, city, state;  // enderEmit: xLgr, nro, xBairro, xMun, UF
    std::string stateRegistration;                      // IE: digits, or "ISENTO"
};

// det: one item of the invoice.
struct Item {
    std::string itemNumber;                  // the attribute nItem
    std::string code, description, unit;     // prod: cProd, xProd, uCom
    std::string quantity, unitValue, value;  // prod: qCom, vUnCom, vProd
    std::optional<std::string> discount, freight, insurance, otherCosts;  // vDesc, vFrete, ...
    std::vector<std::string> icmsGroups;     // imposto/ICMS: the groups it holds ("ICMS00")
    std::optional<std::string> icmsValue;    // vICMS of the group
    std::optional<std::string> creditValue;  // vCredICMSSN of a Simples Nacional group
    std::optional<std::string> icmsStValue;  // vICMSST of the group
    std::optional<std::string> ipiValue;     // imposto/IPI/IPITrib/vIPI
};

// total/ICMSTot.
struct Totals {
    std::string products, icms, invoice;  // vProd, vICMS, vNF
    std::optional<std::string> freight, insurance, discount, otherCosts, ipi, icmsSt;
};

// protNFe/infProt: the tax authority's answer to the invoice.
struct Authorisation {
    std::string key;     // chNFe
    std::string status;  // cStat: 100 authorised
    std::string reason;  // xMotivo
};

struct Invoice {
    std::string id;  // infNFe's attribute Id: "NFe" and the 44-digit access key
    // ide
    std::string stateCode, randomCode, model, series, number;  // cUF, cNF, mod, serie, nNF
    std::string issuedAt;                  // dhEmi (date, time and offset), or dEmi (3.10)
    std::string operation;                 // tpNF: 1 goods leaving the issuer
    std::string emissionType, checkDigit;  // tpEmis, cDV
    Issuer issuer;
    std::vector<Item> items;  // in the file's order
    Totals totals;
    std::optional<Authorisation> authorisation;  // only in an nfeProc
};

// Reads the XML of an NF-e: an nfeProc (the invoice with its authorisation) or a bare NFe.
// Refuses a document type declaration (and so every entity but the five of XML) before anything
// in it is read, never reads another file or the network, and checks no signature. Throws
// InvoiceError: not XML, XML that is no NF-e, a DTD.
Invoice readInvoice(std::string_view bytes);

}  // namespace nfe

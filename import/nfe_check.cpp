/*
 * Turns a parsed Invoice into a Purchase with numeric figures, or throws one InvoiceError that
 * lists what is wrong with it. checkInvoice creates a Refusals object and hands it to the helpers
 * for the date, the access key and the items. They add a reason and carry on with 0 or an empty
 * value, so one pass reports problems from different parts of the invoice. Those placeholders do
 * not reach a caller, because checkInvoice raises at the end if a reason was added. The item sum
 * is compared with the total last, and only while there are no reasons.
 */
#include "import/nfe_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "data/numbers.h"

namespace nfe {
namespace {

// Where each part of ide and emit lies in the access key.
struct KeyPart {
    std::size_t at, length;
    const char* what;  // as messages name it
};
constexpr KeyPart kStateCode{0, 2, "a UF (cUF)"};
constexpr KeyPart kYearMonth{2, 4, "o ano e mês de emissão"};
constexpr KeyPart kIssuer{6, 14, "o CNPJ do emitente"};
constexpr KeyPart kModel{20, 2, "o modelo (mod)"};
constexpr KeyPart kSeries{22, 3, "a série"};
constexpr KeyPart kNumber{25, 9, "o número (nNF)"};
constexpr KeyPart kEmissionType{34, 1, "o tipo de emissão (tpEmis)"};
constexpr KeyPart kRandomCode{35, 8, "o código numérico (cNF)"};
constexpr KeyPart kCheckDigit{43, 1, "o dígito verificador (cDV)"};

// Empty text does not count as digits, and the callers rely on it: padded, decimal and the issuer
// checks then treat a missing value as a wrong one. Only '0' to '9' pass, so a sign, a blank or a
// point fails.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of `text` with zeros in front up to `length` (a shorter number as the key holds
// it); empty when `text` is not digits or longer.
std::string padded(const std::string& text, std::size_t length) {
    // The number "7" for a part of 3 becomes "007", and an 11-digit CPF gets three zeros in front
    // to fill the 14 places of the issuer. An empty result cannot equal a part of the key, so
    // agree refuses it.
    if (!allDigits(text) || text.size() > length) return {};
    return std::string(length - text.size(), '0') + text;
}

// What the groups of imposto/ICMS carry.
struct GroupRule {
    const char* name;
    IcmsKind kind;
    bool valueRequired;  // vICMS or vCredICMSSN is always there
};
// checkedItem looks a group up here by its exact name and refuses an item whose group is not
// listed. Where valueRequired is false an absent value is stored as 0: ICMS51 without vICMS
// passes, ICMS00 without it is refused.
constexpr GroupRule kGroups[] = {
    {"ICMS00", IcmsKind::Taxed, true},           {"ICMS10", IcmsKind::Taxed, true},
    {"ICMS20", IcmsKind::Taxed, true},           {"ICMS51", IcmsKind::Taxed, false},
    {"ICMS70", IcmsKind::Taxed, true},           {"ICMS90", IcmsKind::Taxed, false},
    {"ICMSPart", IcmsKind::Taxed, true},         {"ICMS30", IcmsKind::None, false},
    {"ICMS40", IcmsKind::None, false},           {"ICMS41", IcmsKind::None, false},
    {"ICMS50", IcmsKind::None, false},           {"ICMS60", IcmsKind::None, false},
    {"ICMSST", IcmsKind::None, false},           {"ICMSSN101", IcmsKind::Credit, true},
    {"ICMSSN201", IcmsKind::Credit, false},      {"ICMSSN900", IcmsKind::Credit, false},
    {"ICMSSN102", IcmsKind::SimplesNone, false}, {"ICMSSN103", IcmsKind::SimplesNone, false},
    {"ICMSSN202", IcmsKind::SimplesNone, false}, {"ICMSSN203", IcmsKind::SimplesNone, false},
    {"ICMSSN300", IcmsKind::SimplesNone, false}, {"ICMSSN400", IcmsKind::SimplesNone, false},
    {"ICMSSN500", IcmsKind::SimplesNone, false},
};

// Collects the reasons an invoice is refused.
class Refusals {
public:
    void add(std::string reason) { reasons_.push_back(std::move(reason)); }
    bool empty() const { return reasons_.empty(); }
    [[noreturn]] void raise() const {
        std::string text;
        for (const std::string& reason : reasons_) text += (text.empty() ? "" : "\n") + reason;
        throw InvoiceError(text);
    }

    // A decimal of the NF-e: digits, at most `integers` of them before a point and `decimals`
    // after it. Read as a clerk's typing of it would be stored; 0 and a refusal otherwise.
    double decimal(const std::string& text, int integers, int decimals, const std::string& what) {
        // With 13 and 2 as limits, "10.5" gives whole "10" and fraction "5" and is accepted. "10."
        // and ".5" fail because each side of a point needs a digit, "10.505" has too many
        // decimals, and a sign or a comma is not a digit. No negative figure gets through.
        const std::size_t point = text.find('.');
        const std::string whole = text.substr(0, point);
        const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
        const bool sound = allDigits(whole) && static_cast<int>(whole.size()) <= integers &&
                           (point == std::string::npos ||
                            (allDigits(fraction) && static_cast<int>(fraction.size()) <= decimals));
        if (!sound) {
            add(what + (text.empty() ? " falta" : " \"" + text + "\" não é um valor da NF-e"));
            return 0;
        }
        return data::toDouble(*data::parseDecimal(text, U'.'));
    }
    double money(const std::string& text, const std::string& what) {
        return decimal(text, 13, 2, what);
    }
    double optionalMoney(const std::optional<std::string>& text, const std::string& what) {
        return text ? money(*text, what) : 0;
    }

private:
    std::vector<std::string> reasons_;
};

// An amount of cents as the NF-e writes it: "1234.05".
std::string centsText(long long cents) {
    // The remainder loses its leading zero as a number: 123405 cents give 1234 and 5, so a "0" is
    // put before a single digit. The cents must not be negative, which holds for a sum of values
    // read by decimal.
    const std::string fraction = std::to_string(cents % 100);
    return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "dd/mm/aaaa" of an issue date "aaaa-mm-dd" (with a time and offset after it in 4.00), as the
// invoice writes it: the issuer's own day, whatever this machine's time zone.
std::string issueDate(const std::string& issuedAt, Refusals& refusals) {
    const auto part = [&](std::size_t at, std::size_t length) {
        const std::string digits = issuedAt.substr(at, length);
        return allDigits(digits) && digits.size() == length ? std::atoi(digits.c_str()) : -1;
    };
    const int year = issuedAt.size() >= 10 ? part(0, 4) : -1;
    const int month = issuedAt.size() >= 10 ? part(5, 2) : -1;
    const int day = issuedAt.size() >= 10 ? part(8, 2) : -1;
    static const int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The order of these tests matters. A text under 10 characters has year -1 and stops before
    // issuedAt[4] is read, and month is known to be 1 to 12 before it indexes daysIn. For
    // 2024-02-29 the limit is 28 + 1, so it passes; 2023-02-29 does not.
    const bool sound = year >= 1900 && issuedAt[4] == '-' && issuedAt[7] == '-' && month >= 1 &&
                       month <= 12 && day >= 1 &&
                       day <= daysIn[month - 1] + (month == 2 && leapYear(year) ? 1 : 0) &&
                       (issuedAt.size() == 10 || issuedAt[10] == 'T');
    if (!sound) {
        refusals.add(issuedAt.empty() ? "falta a data de emissão (dhEmi ou dEmi)"
                                      : "a data de emissão \"" + issuedAt + "\" não é uma data");
        return {};
    }
    return issuedAt.substr(8, 2) + "/" + issuedAt.substr(5, 2) + "/" + issuedAt.substr(0, 4);
}

// The access key of infNFe's Id, checked against its check digit and against what ide and emit
// say; empty when the Id holds none.
std::string checkedAccessKey(const Invoice& invoice, const std::string& issuerDocument,
                             Refusals& refusals) {
    const std::string& id = invoice.id;
    // 47 is the 3 letters of "NFe" plus 44 digits. The code below cuts the key at fixed places, so
    // an Id of another form ends the check here.
    if (id.size() != 47 || id.compare(0, 3, "NFe") != 0 || !allDigits(id.substr(3))) {
        refusals.add("o Id de infNFe \"" + id +
                     "\" não é \"NFe\" seguido dos 44 dígitos da "
                     "chave de acesso");
        return {};
    }
    const std::string key = id.substr(3);
    // The first 43 digits are weighed, and the 44th, at index 43, is what they must give. A wrong
    // digit does not end the function, so disagreements with the invoice are still reported beside
    // it.
    const int digit = accessKeyCheckDigit(std::string_view(key).substr(0, 43));
    if (key[43] - '0' != digit)
        refusals.add("a chave de acesso " + key + " tem o dígito verificador errado: " +
                     key.substr(43) + " onde a conta dá " + std::to_string(digit));
    // Compares one part of the key with what the invoice states, after padding: series "1" agrees
    // with "001" in the key. An empty value is passed over when it is not required; when it is,
    // padded returns an empty string and the mismatch is refused.
    const auto agree = [&](const KeyPart& part, const std::string& stated, bool required) {
        if (stated.empty() && !required) return;
        const std::string inKey = key.substr(part.at, part.length);
        if (padded(stated, part.length) != inKey)
            refusals.add(std::string("a chave de acesso diz ") + part.what + " " + inKey +
                         " e a nota diz \"" + stated + "\"");
    };
    agree(kStateCode, invoice.stateCode, false);
    // An issue date of 2024-03-15 gives "24" and "03", to match "2403" in the key. A shorter text
    // is skipped here because issueDate refuses it.
    if (invoice.issuedAt.size() >= 7)
        agree(kYearMonth, invoice.issuedAt.substr(2, 2) + invoice.issuedAt.substr(5, 2), true);
    agree(kIssuer, issuerDocument, true);
    agree(kModel, invoice.model, true);
    agree(kSeries, invoice.series, false);
    agree(kNumber, invoice.number, true);
    agree(kEmissionType, invoice.emissionType, false);
    agree(kRandomCode, invoice.randomCode, false);
    agree(kCheckDigit, invoice.checkDigit, false);
    return key;
}

PurchaseItem checkedItem(const Item& item, Refusals& refusals) {
    PurchaseItem checked;
    const std::string where = "item " + (item.itemNumber.empty() ? "?" : item.itemNumber) + ": ";
    // At most three digits get through padded, so atoi cannot overflow. Text that is not a number
    // becomes 0, which the range test refuses and checkInvoice leaves out of its search for
    // duplicates.
    const std::string number = padded(item.itemNumber, 3);
    checked.itemNumber = number.empty() ? 0 : std::atoi(number.c_str());
    if (checked.itemNumber < 1 || checked.itemNumber > 990)
        refusals.add(where + "o número do item (nItem) não vai de 1 a 990");
    checked.code = item.code;
    checked.name = item.description;
    if (item.description.empty()) refusals.add(where + "falta a descrição do produto (xProd)");
    checked.quantity = refusals.decimal(item.quantity, 11, 4, where + "a quantidade (qCom)");
    // A quantity of 0 moves no stock and has no unit cost.
    if (checked.quantity == 0 && allDigits(item.quantity.substr(0, item.quantity.find('.'))))
        refusals.add(where + "a quantidade (qCom) é 0");
    checked.unitValue =
        refusals.decimal(item.unitValue, 11, 10, where + "o valor unitário (vUnCom)");
    checked.value = refusals.money(item.value, where + "o valor do produto (vProd)");
    checked.discount = refusals.optionalMoney(item.discount, where + "o desconto (vDesc)");
    checked.freight = refusals.optionalMoney(item.freight, where + "o frete (vFrete)");
    checked.insurance = refusals.optionalMoney(item.insurance, where + "o seguro (vSeg)");
    checked.otherCosts =
        refusals.optionalMoney(item.otherCosts, where + "as outras despesas (vOutro)");
    checked.ipi = refusals.optionalMoney(item.ipiValue, where + "o IPI (vIPI)");
    checked.icmsSt = refusals.optionalMoney(item.icmsStValue, where + "o ICMS-ST (vICMSST)");

    if (item.icmsGroups.size() != 1) {
        refusals.add(where + "imposto/ICMS tem " + std::to_string(item.icmsGroups.size()) +
                     " grupos; deveria ter exatamente um");
        return checked;
    }
    checked.icmsGroup = item.icmsGroups.front();
    const GroupRule* rule = nullptr;
    for (const GroupRule& candidate : kGroups)
        if (checked.icmsGroup == candidate.name) rule = &candidate;
    if (!rule) {
        refusals.add(where + "o grupo de ICMS " + checked.icmsGroup +
                     " não é lido por este programa");
        return checked;
    }
    checked.icmsKind = rule->kind;
    // Taxed groups take vICMS, Credit groups vCredICMSSN and the other kinds nothing, so a value
    // the item holds under a None or SimplesNone group is ignored and icms stays 0. The
    // conditional yields a temporary, which the reference keeps alive to the end of the function.
    const std::optional<std::string>& carried = rule->kind == IcmsKind::Taxed ? item.icmsValue
                                                : rule->kind == IcmsKind::Credit
                                                    ? item.creditValue
                                                    : std::optional<std::string>{};
    const std::string field = rule->kind == IcmsKind::Credit ? "vCredICMSSN" : "vICMS";
    if (carried)
        checked.icms = refusals.money(*carried, where + "o ICMS (" + field + ")");
    else if (rule->valueRequired)
        refusals.add(where + "falta o ICMS (" + field + ") do grupo " + checked.icmsGroup);
    return checked;
}

}  // namespace

int accessKeyCheckDigit(std::string_view first43Digits) {
    int sum = 0;
    int weight = 2;
    // Goes from the last digit to the first: the last is multiplied by 2, the one before it by 3,
    // and after 9 the weight starts again at 2. The caller must pass digits only, since each
    // character is turned into a number without a test.
    for (auto digit = first43Digits.rbegin(); digit != first43Digits.rend(); ++digit) {
        sum += (*digit - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    // A sum of 15 leaves 4 and gives 7. Remainders 0 and 1 give 11 and 10, which do not fit in one
    // digit and become 0.
    const int digit = 11 - sum % 11;
    return digit >= 10 ? 0 : digit;
}

Purchase checkInvoice(const Invoice& invoice) {
    Refusals refusals;
    Purchase purchase;

    // 1. The issuer, and the key that must agree with it and with ide.
    const Issuer& issuer = invoice.issuer;
    purchase.issuerDocument = !issuer.cnpj.empty() ? issuer.cnpj : issuer.cpf;
    if (!allDigits(purchase.issuerDocument) ||
        purchase.issuerDocument.size() != (issuer.cnpj.empty() ? 11u : 14u))
        refusals.add("o emitente não tem CNPJ de 14 dígitos nem CPF de 11");
    else
        purchase.issuerNumber = data::toDouble(*data::parseDecimal(purchase.issuerDocument, U'.'));
    purchase.issuerName = issuer.name;
    if (issuer.name.empty()) refusals.add("falta o nome do emitente (xNome)");
    purchase.issuerAddress = issuer.street + ", " + issuer.number + " - " + issuer.district;
    // There are three results: digits become a number, an empty text or "ISENTO" leaves the
    // optional unset, and other text is refused.
    if (allDigits(issuer.stateRegistration))
        purchase.stateRegistration =
            data::toDouble(*data::parseDecimal(issuer.stateRegistration, U'.'));
    else if (!issuer.stateRegistration.empty() && issuer.stateRegistration != "ISENTO")
        refusals.add("a inscrição estadual (IE) \"" + issuer.stateRegistration +
                     "\" não é um número nem ISENTO");
    purchase.accessKey = checkedAccessKey(invoice, purchase.issuerDocument, refusals);

    // 2. ide: a purchase of ours, its model, number and date.
    if (invoice.operation == "0")
        refusals.add(
            "é uma nota de entrada (tpNF 0), emitida pelo próprio emitente ao receber "
            "mercadorias: não é uma compra");
    else if (invoice.operation != "1")
        refusals.add("o tipo da operação (tpNF) \"" + invoice.operation + "\" não é 1 (saída)");
    purchase.model = invoice.model;
    if (invoice.model != "55" && invoice.model != "65")
        refusals.add("o modelo (mod) \"" + invoice.model + "\" não é 55 (NF-e) nem 65 (NFC-e)");
    purchase.number = refusals.decimal(invoice.number, 9, 0, "o número da nota (nNF)");
    purchase.date = issueDate(invoice.issuedAt, refusals);

    // 3. The authorisation, when the file holds it.
    if (const std::optional<Authorisation>& authorisation = invoice.authorisation) {
        // Without a protNFe the purchase goes on with authorised false, which the import turns
        // into a warning. When the access key could not be read the comparison is skipped, as the
        // Id has already been refused.
        if (!purchase.accessKey.empty() && authorisation->key != purchase.accessKey)
            refusals.add("a autorização (protNFe) é da chave " + authorisation->key +
                         ", não da desta nota");
        if (authorisation->status != "100" && authorisation->status != "150")
            refusals.add("a nota não foi autorizada: protNFe diz " + authorisation->status + " (" +
                         authorisation->reason + ")");
        purchase.authorised = true;
    }

    // 4. The items, in nItem order, and their sum against the total.
    if (invoice.items.empty()) refusals.add("a nota não tem itens (det)");
    std::set<int> numbers;
    // Items of 10.00 and 20.01 add up to 3001 cents. A total of 30.02 is 1 cent away and passes;
    // 30.03 is 2 away and is refused.
    long long itemCents = 0;
    for (const Item& item : invoice.items) {
        PurchaseItem checked = checkedItem(item, refusals);
        // Rounding is needed because a double seldom holds cents exactly: 0.29 * 100 comes out
        // just under 29, and a plain cast would give 28.
        itemCents += std::llround(checked.value * 100);
        if (checked.itemNumber && !numbers.insert(checked.itemNumber).second)
            refusals.add("o item " + std::to_string(checked.itemNumber) + " aparece duas vezes");
        purchase.items.push_back(std::move(checked));
    }
    // The items arrive in the order the invoice lists them, which need not be by number. Equal
    // numbers may end up in either order, but they were refused above.
    std::sort(
        purchase.items.begin(), purchase.items.end(),
        [](const PurchaseItem& a, const PurchaseItem& b) { return a.itemNumber < b.itemNumber; });
    const Totals& totals = invoice.totals;
    purchase.productsTotal = refusals.money(totals.products, "o total dos produtos (vProd)");
    purchase.icmsTotal = refusals.money(totals.icms, "o total do ICMS (vICMS)");
    purchase.invoiceTotal = refusals.money(totals.invoice, "o total da nota (vNF)");
    purchase.freight = refusals.optionalMoney(totals.freight, "o frete (vFrete)");
    purchase.insurance = refusals.optionalMoney(totals.insurance, "o seguro (vSeg)");
    purchase.discount = refusals.optionalMoney(totals.discount, "os descontos (vDesc)");
    purchase.otherCosts = refusals.optionalMoney(totals.otherCosts, "as outras despesas (vOutro)");
    purchase.ipi = refusals.optionalMoney(totals.ipi, "o IPI (vIPI)");
    purchase.icmsSt = refusals.optionalMoney(totals.icmsSt, "o ICMS-ST (vST)");
    // The items' values have cents at most, so their sum in cents is exact.
    if (refusals.empty() && std::llabs(itemCents - std::llround(purchase.productsTotal * 100)) > 1)
        refusals.add("a soma dos itens (vProd) dá " + centsText(itemCents) +
                     " e o total dos produtos da nota diz " + totals.products);

    if (!refusals.empty()) refusals.raise();
    return purchase;
}

}  // namespace nfe

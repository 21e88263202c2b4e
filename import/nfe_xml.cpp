// The NF-e's XML read with Qt's stream reader (Qt Core alone): a pull parser, so a document type
// declaration is refused as the first thing it meets, before any entity it declares is used; it
// never opens another file or the network.

#include <QByteArray>
#include <QXmlStreamReader>
#include <functional>
#include <map>

#include "import/nfe_invoice.h"

namespace nfe {
namespace {

using Leaves = std::map<std::string, std::optional<std::string>*>;
using Groups = std::map<std::string, std::function<void()>>;

// Reads an NF-e in one forward pass over the bytes, filling a single invoice as it goes. read()
// deals with the prolog and the root, then children() walks one level of elements at a time and
// hands each known group to its reader, which calls children() again for the level below. The
// parser's position is shared by all of them, so each reader starts on its element's start tag and
// has to leave the parser on the matching end tag. A reader serves one file, since read() moves
// the invoice out.
class Reader {
public:
    // fromRawData copies nothing, so the memory behind `bytes` has to stay alive and unchanged
    // until read() returns.
    explicit Reader(std::string_view bytes)
        : xml_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))) {}

    Invoice read() {
        // 1. The prolog: a DTD is refused at once; the first element must be an NF-e's.
        while (!xml_.atEnd()) {
            // Taken token by token, because readNextStartElement would pass over a DTD without
            // showing it.
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::DTD)
                throw InvoiceError(
                    "o arquivo declara um tipo de documento (DOCTYPE), que uma NF-e não tem; "
                    "não foi lido");
            if (token == QXmlStreamReader::EntityReference)
                throw InvoiceError("o arquivo usa uma entidade que uma NF-e não tem");
            if (token == QXmlStreamReader::StartElement) break;
        }
        // atEnd() is also true after an error, so the loop may have stopped on broken XML; asking
        // first gives the refusal its line and cause instead of the general one below.
        failOnXmlError();
        if (!xml_.isStartElement()) throw InvoiceError("o arquivo está vazio ou não é XML");
        const std::string root = name();
        if (!inNamespace() || (root != "nfeProc" && root != "NFe"))
            throw InvoiceError("não é uma NF-e: o elemento raiz é <" + root +
                               "> e não <nfeProc> ou <NFe> do portal da NF-e");
        // 2. The invoice, with its authorisation when the file is an nfeProc.
        if (root == "NFe") {
            readNfe();
        } else {
            // The two are matched by name, so their order in the file does not matter.
            children(
                {{"NFe", [this] { readNfe(); }}, {"protNFe", [this] { readAuthorisation(); }}});
        }
        // 3. The rest of the file must be well formed too.
        while (!xml_.atEnd()) xml_.readNext();
        // Catches what follows the invoice, such as a file cut before the root's end tag or text
        // after it: the figures are complete by then, yet the file is refused.
        failOnXmlError();
        // Reached by a well-formed file whose root is right but empty, such as a bare NFe with
        // nothing inside.
        if (!sawInvoice_) throw InvoiceError("não é uma NF-e: falta o elemento <infNFe>");
        return std::move(invoice_);
    }

private:
    std::string name() const { return xml_.name().toString().toStdString(); }
    bool inNamespace() const {
        // Compares the namespace itself, not the prefix, so a file that writes its elements with a
        // prefix reads the same.
        return xml_.namespaceUri() == QLatin1String(kNamespace.data(), kNamespace.size());
    }

    // The stream reader throws nothing: on an error its loops just end, as they do at an end tag.
    // Each loop is therefore followed by this call, without which a broken file would pass as one
    // with fewer elements.
    void failOnXmlError() const {
        if (!xml_.hasError()) return;
        throw InvoiceError("XML inválido na linha " + std::to_string(xml_.lineNumber()) + ": " +
                           xml_.errorString().toStdString());
    }

    // Reads the children of the current element: each group of `groups` by its reader, each
    // leaf of `leaves` as its trimmed text (the first one, when the file repeats it); anything
    // else, or of another namespace (the signature), is passed over.
    void children(const Groups& groups, const Leaves& leaves = {}) {
        // False at the current element's end tag, which leaves the parser where the caller's own
        // loop can go on.
        while (xml_.readNextStartElement()) {
            const std::string element = name();
            if (inNamespace()) {
                if (const auto group = groups.find(element); group != groups.end()) {
                    group->second();
                    // A group reader that consumed nothing leaves the parser on the start tag;
                    // skipping then keeps the group's children from being taken for its siblings.
                    if (xml_.isStartElement()) xml_.skipCurrentElement();
                    continue;
                }
                if (const auto leaf = leaves.find(element); leaf != leaves.end()) {
                    // Read even when the value is already held, since the parser must get past the
                    // element.
                    const std::string text = leafText();
                    // Tests whether a value was read, not whether it has text: an empty first leaf
                    // counts, and a later one does not replace it.
                    if (!*leaf->second) *leaf->second = text;
                    continue;
                }
            }
            xml_.skipCurrentElement();
        }
        failOnXmlError();
    }

    std::string leafText() {
        // An element inside a leaf is an error here, so the file is refused instead of the texts
        // being joined.
        const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        failOnXmlError();
        return text.trimmed().toStdString();
    }

    // Leaves that every invoice has, kept as empty text when the file lacks them.
    static void keep(std::optional<std::string>& read, std::string& target) {
        if (read) target = *read;
    }

    void readNfe() {
        children({{"infNFe", [this] { readInfNfe(); }}});
    }

    void readInfNfe() {
        // Set before the children are read, so an empty infNFe counts as an invoice and its
        // missing values stay empty text.
        sawInvoice_ = true;
        // Attributes belong to the start tag and are gone once the parser moves on, so they are
        // read before children().
        invoice_.id = xml_.attributes().value(QLatin1String("Id")).toString().toStdString();
        children({{"ide", [this] { readIde(); }},
                  {"emit", [this] { readIssuer(); }},
                  {"det", [this] { readItem(); }},
                  {"total", [this] {
                       children({{"ICMSTot", [this] { readTotals(); }}});
                   }}});
    }

    void readIde() {
        std::optional<std::string> stateCode, randomCode, model, series, number, issuedAt, issuedOn,
            operation, emissionType, checkDigit;
        children({}, {{"cUF", &stateCode},
                      {"cNF", &randomCode},
                      {"mod", &model},
                      {"serie", &series},
                      {"nNF", &number},
                      {"dhEmi", &issuedAt},
                      {"dEmi", &issuedOn},
                      {"tpNF", &operation},
                      {"tpEmis", &emissionType},
                      {"cDV", &checkDigit}});
        keep(stateCode, invoice_.stateCode);
        keep(randomCode, invoice_.randomCode);
        keep(model, invoice_.model);
        keep(series, invoice_.series);
        keep(number, invoice_.number);
        // dEmi counts only when dhEmi is absent; a dhEmi that is present but empty still wins.
        keep(issuedAt ? issuedAt : issuedOn, invoice_.issuedAt);
        keep(operation, invoice_.operation);
        keep(emissionType, invoice_.emissionType);
        keep(checkDigit, invoice_.checkDigit);
    }

    void readIssuer() {
        std::optional<std::string> cnpj, cpf, name, stateRegistration, street, number, district,
            city, state;
        // Holds pointers to the locals above, which children() fills before this method returns.
        const Leaves address = {{"xLgr", &street},
                                {"nro", &number},
                                {"xBairro", &district},
                                {"xMun", &city},
                                {"UF", &state}};
        // The address has leaves of its own, so its names count only inside enderEmit and not
        // directly under emit.
        children({{"enderEmit", [&] { children({}, address); }}},
                 {{"CNPJ", &cnpj}, {"CPF", &cpf}, {"xNome", &name}, {"IE", &stateRegistration}});
        Issuer& issuer = invoice_.issuer;
        keep(cnpj, issuer.cnpj);
        keep(cpf, issuer.cpf);
        keep(name, issuer.name);
        keep(stateRegistration, issuer.stateRegistration);
        keep(street, issuer.street);
        keep(number, issuer.number);
        keep(district, issuer.district);
        keep(city, issuer.city);
        keep(state, issuer.state);
    }

    void readItem() {
        Item item;
        item.itemNumber =
            xml_.attributes().value(QLatin1String("nItem")).toString().trimmed().toStdString();
        // These six become plain text, empty when absent; the optional fields of the item are
        // filled directly, so there an absent value stays distinct from an empty one.
        std::optional<std::string> code, description, unit, quantity, unitValue, value;
        const Leaves product = {{"cProd", &code},          {"xProd", &description},
                                {"uCom", &unit},           {"qCom", &quantity},
                                {"vUnCom", &unitValue},    {"vProd", &value},
                                {"vDesc", &item.discount}, {"vFrete", &item.freight},
                                {"vSeg", &item.insurance}, {"vOutro", &item.otherCosts}};
        // Every child of imposto/ICMS is one group; what the import needs of it are its values.
        const auto icmsGroups = [&] {
            // A loop of its own, because the group's name is itself data. An ICMS00 holding a
            // vICMS of 18.00 adds "ICMS00" to the groups and puts "18.00" in icmsValue. With two
            // groups both names are kept, and each value comes from the first group that has it.
            while (xml_.readNextStartElement()) {
                if (!inNamespace()) {
                    xml_.skipCurrentElement();
                    continue;
                }
                item.icmsGroups.push_back(name());
                children({}, {{"vICMS", &item.icmsValue},
                              {"vCredICMSSN", &item.creditValue},
                              {"vICMSST", &item.icmsStValue}});
            }
            failOnXmlError();
        };
        const auto ipi = [&] {
            // vIPI is looked for inside IPITrib alone; an IPI without that group leaves the value
            // absent.
            children({{"IPITrib", [&] { children({}, {{"vIPI", &item.ipiValue}}); }}});
        };
        children({{"prod", [&] { children({}, product); }},
                  {"imposto", [&] {
                       children({{"ICMS", icmsGroups}, {"IPI", ipi}});
                   }}});
        keep(code, item.code);
        keep(description, item.description);
        keep(unit, item.unit);
        keep(quantity, item.quantity);
        keep(unitValue, item.unitValue);
        keep(value, item.value);
        // Each det adds one item, even one without values, so the items keep the file's order and
        // number.
        invoice_.items.push_back(std::move(item));
    }

    void readTotals() {
        Totals& totals = invoice_.totals;
        std::optional<std::string> products, icms, invoice;
        children({}, {{"vProd", &products},
                      {"vICMS", &icms},
                      {"vNF", &invoice},
                      {"vFrete", &totals.freight},
                      {"vSeg", &totals.insurance},
                      {"vDesc", &totals.discount},
                      {"vOutro", &totals.otherCosts},
                      {"vIPI", &totals.ipi},
                      {"vST", &totals.icmsSt}});
        keep(products, totals.products);
        keep(icms, totals.icms);
        keep(invoice, totals.invoice);
    }

    void readAuthorisation() {
        children({{"infProt", [this] {
                       std::optional<std::string> key, status, reason;
                       children({}, {{"chNFe", &key}, {"cStat", &status}, {"xMotivo", &reason}});
                       Authorisation authorisation;
                       keep(key, authorisation.key);
                       keep(status, authorisation.status);
                       keep(reason, authorisation.reason);
                       // Set only once an infProt was read, so a protNFe without one leaves the
                       // invoice with no authorisation, while an empty infProt gives one with
                       // empty texts.
                       invoice_.authorisation = std::move(authorisation);
                   }}});
    }

    QXmlStreamReader xml_;
    Invoice invoice_;
    bool sawInvoice_ = false;
};

}  // namespace

Invoice readInvoice(std::string_view bytes) {
    // Checked before any parsing. A file of exactly 5242880 bytes is still read; the shift by 20
    // turns that limit into the 5 of the message.
    if (bytes.size() > kMaximumFileBytes)
        throw InvoiceError("o arquivo tem mais de " + std::to_string(kMaximumFileBytes >> 20) +
                           " MB, mais do que uma NF-e");
    return Reader(bytes).read();
}

}  // namespace nfe

#pragma once

// NF-e files written for these tests: an invoice described by its parts, written as the XML a
// supplier's system sends (an nfeProc with its authorisation, or a bare NFe; layout 4.00 or 3.10),
// with its access key and check digit computed here, independently of the program.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace nfe_test {

// The mod-11 check digit of a 43-digit key prefix, as the NF-e manual describes it: the digits
// times 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2, 9, ... (the weights 2 to 9 counted from the right).
inline char checkDigitOf(const std::string& digits) {
    int sum = 0;
    for (std::size_t index = 0; index < digits.size(); ++index) {
        const std::size_t fromRight = digits.size() - 1 - index;
        sum += (digits[index] - '0') * static_cast<int>(2 + fromRight % 8);
    }
    const int remainder = sum % 11;
    return remainder < 2 ? '0' : static_cast<char>('0' + 11 - remainder);
}

// The ICMS groups of an item, as its imposto/ICMS holds them.
inline std::string icms00(const char* base, const char* rate, const char* value) {
    return std::string("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>") + base +
           "</vBC><pICMS>" + rate + "</pICMS><vICMS>" + value + "</vICMS></ICMS00>";
}
inline std::string icms20(const char* reduction, const char* base, const char* rate,
                          const char* value) {
    return std::string("<ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>") + reduction +
           "</pRedBC><vBC>" + base + "</vBC><pICMS>" + rate + "</pICMS><vICMS>" + value +
           "</vICMS></ICMS20>";
}
inline std::string icms40() {
    return "<ICMS40><orig>0</orig><CST>40</CST></ICMS40>";
}
inline std::string icmsSn101(const char* rate, const char* credit) {
    return std::string("<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>") + rate +
           "</pCredSN><vCredICMSSN>" + credit + "</vCredICMSSN></ICMSSN101>";
}
inline std::string icmsSn102() {
    return "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>";
}

struct TestItem {
    TestItem(std::string code, std::string name, std::string unit, std::string quantity,
             std::string unitValue, std::string value, std::string icms, std::string moreProd = {})
        : code(std::move(code)),
          name(std::move(name)),
          unit(std::move(unit)),
          quantity(std::move(quantity)),
          unitValue(std::move(unitValue)),
          value(std::move(value)),
          icms(std::move(icms)),
          moreProd(std::move(moreProd)) {}
    std::string code, name, unit, quantity, unitValue, value;
    std::string icms;        // the group, written by icms00() and the others
    std::string moreProd;    // further elements of prod: <vFrete>, <vDesc>
    std::string itemNumber;  // nItem; empty: its place counted from 1
};

struct TestInvoice {
    std::string version = "4.00";
    bool processed = true;  // an nfeProc with protNFe; false: a bare NFe
    std::string status = "100";
    std::optional<std::string> authorisedKey;  // chNFe when it is another key
    std::string stateCode = "35", randomCode = "10203040", model = "55", series = "1";
    std::string number = "1234", emissionType = "1", operation = "1";
    std::string issuedAt = "2024-05-31T22:40:00-03:00";  // 4.00: dhEmi; 3.10: dEmi, the date
    std::string cnpj = "04252011000110", cpf;
    std::string name = "Casa Norte Distribuidora Ltda";
    std::string street = "Rua das Flores", streetNumber = "120", district = "Centro";
    std::string city = "Campinas", state = "SP", stateRegistration = "244123456119";
    std::vector<TestItem> items;
    std::string productsTotal;  // ICMSTot/vProd; empty: the items' values summed here
    std::string icmsTotal = "0.00", invoiceTotal;  // vNF empty: vProd
    std::string moreTotals;                        // further elements of ICMSTot: <vFrete>, <vDesc>
    std::optional<std::string>
        keyOverride;  // the key as Id writes it, when it is not the right one

    // The 44-digit access key of the invoice's parts, its check digit computed here.
    std::string key() const {
        if (keyOverride) return *keyOverride;
        const auto pad = [](const std::string& text, std::size_t length) {
            return std::string(length - std::min(length, text.size()), '0') + text;
        };
        const std::string prefix = stateCode + issuedAt.substr(2, 2) + issuedAt.substr(5, 2) +
                                   pad(cnpj.empty() ? cpf : cnpj, 14) + model + pad(series, 3) +
                                   pad(number, 9) + emissionType + randomCode;
        return prefix + checkDigitOf(prefix);
    }

    // The sum of the items' vProd, in cents, written with two decimals.
    std::string itemsTotal() const {
        long long cents = 0;
        for (const TestItem& item : items) {
            const std::size_t point = item.value.find('.');
            cents += std::stoll(item.value.substr(0, point)) * 100 +
                     (point == std::string::npos ? 0 : std::stoll(item.value.substr(point + 1)));
        }
        const std::string fraction = std::to_string(cents % 100);
        return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
    }

    std::string xml() const {
        const std::string accessKey = key();
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (processed)
            text +=
                "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"" + version + "\">";
        text += "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"" + version +
                "\" Id=\"NFe" + accessKey + "\"><ide><cUF>" + stateCode + "</cUF><cNF>" +
                randomCode + "</cNF><natOp>VENDA</natOp><mod>" + model + "</mod><serie>" + series +
                "</serie><nNF>" + number + "</nNF>";
        text += version == "3.10" ? "<dEmi>" + issuedAt.substr(0, 10) + "</dEmi>"
                                  : "<dhEmi>" + issuedAt + "</dhEmi>";
        text += "<tpNF>" + operation + "</tpNF><idDest>1</idDest><tpImp>1</tpImp><tpEmis>" +
                emissionType + "</tpEmis><cDV>" + accessKey.substr(43) +
                "</cDV><tpAmb>1</tpAmb></ide><emit>";
        text += cnpj.empty() ? "<CPF>" + cpf + "</CPF>" : "<CNPJ>" + cnpj + "</CNPJ>";
        text += "<xNome>" + name + "</xNome><enderEmit><xLgr>" + street + "</xLgr><nro>" +
                streetNumber + "</nro><xBairro>" + district +
                "</xBairro><cMun>3509502</cMun>"
                "<xMun>" +
                city + "</xMun><UF>" + state +
                "</UF><CEP>13010000</CEP></enderEmit>"
                "<IE>" +
                stateRegistration +
                "</IE><CRT>3</CRT></emit>"
                "<dest><CNPJ>11222333000181</CNPJ><xNome>Mercado Zimbralta</xNome></dest>";
        for (std::size_t index = 0; index < items.size(); ++index) {
            const TestItem& item = items[index];
            text += "<det nItem=\"" +
                    (item.itemNumber.empty() ? std::to_string(index + 1) : item.itemNumber) +
                    "\"><prod><cProd>" + item.code + "</cProd><cEAN>SEM GTIN</cEAN><xProd>" +
                    item.name + "</xProd><NCM>10063021</NCM><CFOP>5102</CFOP><uCom>" + item.unit +
                    "</uCom><qCom>" + item.quantity + "</qCom><vUnCom>" + item.unitValue +
                    "</vUnCom><vProd>" + item.value + "</vProd>" + item.moreProd +
                    "<indTot>1</indTot></prod><imposto><ICMS>" + item.icms +
                    "</ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS></imposto></det>";
        }
        const std::string products = productsTotal.empty() ? itemsTotal() : productsTotal;
        text += "<total><ICMSTot><vBC>0.00</vBC><vICMS>" + icmsTotal + "</vICMS><vProd>" +
                products + "</vProd>" + moreTotals + "<vNF>" +
                (invoiceTotal.empty() ? products : invoiceTotal) +
                "</vNF></ICMSTot></total></infNFe>"
                "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/>"
                "<SignatureValue>c2lnbmF0dXJl</SignatureValue></Signature></NFe>";
        if (processed)
            text += "<protNFe versao=\"" + version + "\"><infProt><tpAmb>1</tpAmb><chNFe>" +
                    authorisedKey.value_or(accessKey) +
                    "</chNFe><dhRecbto>2024-05-31T22:41:07-03:00</dhRecbto>"
                    "<nProt>135240000000001</nProt><cStat>" +
                    status +
                    "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
                    "</nfeProc>";
        return text + "\n";
    }

    // Writes the XML into `path`; returns the path.
    std::string writeTo(const std::filesystem::path& path) const {
        std::ofstream(path, std::ios::binary) << xml();
        return path.string();
    }
};

}  // namespace nfe_test

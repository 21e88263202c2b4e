#pragma once

// The fifteen views of the main window with their data sources and field objects, named as the
// window names them. The window class derives from this, so every name is a member of it.

#include "data/table.h"
#include "engine/driver.h"

namespace data {

class FormViews {
public:
    FormViews();
    virtual ~FormViews();
    FormViews(const FormViews&) = delete;
    FormViews& operator=(const FormViews&) = delete;

    // Opens Table1 to Table15 in order, each on its first row in browse state. Throws the first
    // view's or engine's error; views opened before it stay open.
    void openViews(engine::Driver& driver);
    // Closes every view, dropping pending rows unstored.
    void closeViews();
    // All fifteen, in order.
    Table* views[15];

    Table Table1;
    Table Table2;
    Table Table3;
    Table Table4;
    Table Table5;
    Table Table6;
    Table Table7;
    Table Table8;
    Table Table9;
    Table Table10;
    Table Table11;
    Table Table12;
    Table Table13;
    Table Table14;
    Table Table15;

    DataSource DataSource1{&Table1};
    DataSource DataSource2{&Table2};
    DataSource DataSource3{&Table3};
    DataSource DataSource4{&Table4};
    DataSource DataSource5{&Table5};
    DataSource DataSource6{&Table6};
    DataSource DataSource7{&Table7};
    DataSource DataSource8{&Table8};
    DataSource DataSource9{&Table9};
    DataSource DataSource10{&Table10};
    DataSource DataSource11{&Table11};
    DataSource DataSource12{&Table12};
    DataSource DataSource13{&Table13};
    DataSource DataSource14{&Table14};
    DataSource DataSource15{&Table15};

    Field& Table1Nome;
    Field& Table1CNPJ;
    Field& Table1IE;
    Field& Table1Produtos;
    Field& Table1Codigo;
    Field& Table1Valor;
    Field& Table1CU;
    Field& Table1Endereo;
    Field& Table1ICMS;

    Field& Table2Data;
    Field& Table2Quantidade;
    Field& Table2CU;
    Field& Table2Nmero;
    Field& Table2Valor;
    Field& Table2Produto;
    Field& Table2Total;
    Field& Table2ICMS;

    Field& Table3Data;
    Field& Table3CU;
    Field& Table3Quantidade;
    Field& Table3PIS;
    Field& Table3COFINS;
    Field& Table3ICMS;
    Field& Table3Receita;
    Field& Table3Lucro;
    Field& Table3PV;
    Field& Table3Produto;
    Field& Table3Total;
    Field& Table3Impostos;

    Field& Table4Data;
    Field& Table4Produto;
    Field& Table4Quantidade;
    Field& Table4CU;
    Field& Table4Total;

    Field& Table5Nome;
    Field& Table5Endereo;
    Field& Table5CNPJ;
    Field& Table5IE;
    Field& Table5Produtos;

    Field& Table6Produtos;

    Field& Table7PV;
    Field& Table7PIS;
    Field& Table7COFINS;
    Field& Table7ICMS;
    Field& Table7Receita;
    Field& Table7Lucro;

    Field& Table8Produtos;
    Field& Table8Codigo;
    Field& Table8Valor;
    Field& Table8CU;
    Field& Table8ICMS;
    Field& Table8Nome;

    Field& Table9Data;
    Field& Table9Produto;
    Field& Table9Quantidade;
    Field& Table9CU;
    Field& Table9Total;

    Field& Table10Data;
    Field& Table10Produto;
    Field& Table10Quantidade;
    Field& Table10CU;
    Field& Table10Total;

    Field& Table11Produto;
    Field& Table11PV;
    Field& Table11Receita;
    Field& Table11PIS;
    Field& Table11COFINS;
    Field& Table11ICMS;
    Field& Table11Lucro;

    Field& Table12Data;
    Field& Table12Quantidade;
    Field& Table12CU;
    Field& Table12Total;
    Field& Table12ICMS;
    Field& Table12Nmero;
    Field& Table12Valor;
    Field& Table12Produto;

    Field& Table13Data;
    Field& Table13CU;
    Field& Table13Quantidade;
    Field& Table13Total;
    Field& Table13Produto;

    Field& Table14Data;
    Field& Table14CU;
    Field& Table14Quantidade;
    Field& Table14Total;
    Field& Table14Produto;

    Field& Table15Data;
    Field& Table15CU;
    Field& Table15Quantidade;
    Field& Table15Total;
    Field& Table15Produto;

};

}  // namespace data

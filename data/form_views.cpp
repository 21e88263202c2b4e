/*
 * Builds the fifteen views of a form from the declarations in viewDeclarations(), looks up their
 * fields once, and opens or closes the views as a group. The constructor does all the wiring:
 * first the views, then the field members obtained from them, and last the views array of
 * pointers. openViews() and closeViews() go through that array alone, so a view left out of it
 * would be constructed but neither opened nor closed here.
 */
#include "data/form_views.h"

#include "data/schema.h"

namespace data {

namespace {

// Picks a declaration by position, counted from 0, so the order of viewDeclarations() is part of
// the contract with the constructor below: inserting or moving an entry there would give later
// views another name, file and field list.
const ViewDeclaration& declared(std::size_t index) {
    return viewDeclarations()[index];
}

}  // namespace

// Each view takes the declaration one below its number, so Table12 uses declared(11). C++
// initialises members in the order the class declares them, not in the order of this list, so
// every view has to be declared in the class before the field members that call fieldByName() on
// it. The lookup goes by the quoted text and not by the member's name, which can lack characters:
// Table2Nmero asks for "Número" and Table1CU for "C.U.". Renaming a field in the declarations
// therefore means changing the text here as well.
FormViews::FormViews()
    : Table1(declared(0).name, declared(0).fileName, declared(0).fields),
      Table2(declared(1).name, declared(1).fileName, declared(1).fields),
      Table3(declared(2).name, declared(2).fileName, declared(2).fields),
      Table4(declared(3).name, declared(3).fileName, declared(3).fields),
      Table5(declared(4).name, declared(4).fileName, declared(4).fields),
      Table6(declared(5).name, declared(5).fileName, declared(5).fields),
      Table7(declared(6).name, declared(6).fileName, declared(6).fields),
      Table8(declared(7).name, declared(7).fileName, declared(7).fields),
      Table9(declared(8).name, declared(8).fileName, declared(8).fields),
      Table10(declared(9).name, declared(9).fileName, declared(9).fields),
      Table11(declared(10).name, declared(10).fileName, declared(10).fields),
      Table12(declared(11).name, declared(11).fileName, declared(11).fields),
      Table13(declared(12).name, declared(12).fileName, declared(12).fields),
      Table14(declared(13).name, declared(13).fileName, declared(13).fields),
      Table15(declared(14).name, declared(14).fileName, declared(14).fields),
      Table1Nome(Table1.fieldByName("Nome")),
      Table1CNPJ(Table1.fieldByName("CNPJ")),
      Table1IE(Table1.fieldByName("IE")),
      Table1Produtos(Table1.fieldByName("Produtos")),
      Table1Codigo(Table1.fieldByName("Codigo")),
      Table1Valor(Table1.fieldByName("Valor")),
      Table1CU(Table1.fieldByName("C.U.")),
      Table1Endereo(Table1.fieldByName("Endereço")),
      Table1ICMS(Table1.fieldByName("ICMS")),
      Table2Data(Table2.fieldByName("Data")),
      Table2Quantidade(Table2.fieldByName("Quantidade")),
      Table2CU(Table2.fieldByName("C.U.")),
      Table2Nmero(Table2.fieldByName("Número")),
      Table2Valor(Table2.fieldByName("Valor")),
      Table2Produto(Table2.fieldByName("Produto")),
      Table2Total(Table2.fieldByName("Total")),
      Table2ICMS(Table2.fieldByName("ICMS")),
      Table3Data(Table3.fieldByName("Data")),
      Table3CU(Table3.fieldByName("C.U.")),
      Table3Quantidade(Table3.fieldByName("Quantidade")),
      Table3PIS(Table3.fieldByName("PIS")),
      Table3COFINS(Table3.fieldByName("COFINS")),
      Table3ICMS(Table3.fieldByName("ICMS")),
      Table3Receita(Table3.fieldByName("Receita")),
      Table3Lucro(Table3.fieldByName("Lucro")),
      Table3PV(Table3.fieldByName("PV")),
      Table3Produto(Table3.fieldByName("Produto")),
      Table3Total(Table3.fieldByName("Total")),
      Table3Impostos(Table3.fieldByName("Impostos")),
      Table4Data(Table4.fieldByName("Data")),
      Table4Produto(Table4.fieldByName("Produto")),
      Table4Quantidade(Table4.fieldByName("Quantidade")),
      Table4CU(Table4.fieldByName("C.U.")),
      Table4Total(Table4.fieldByName("Total")),
      Table5Nome(Table5.fieldByName("Nome")),
      Table5Endereo(Table5.fieldByName("Endereço")),
      Table5CNPJ(Table5.fieldByName("CNPJ")),
      Table5IE(Table5.fieldByName("IE")),
      Table5Produtos(Table5.fieldByName("Produtos")),
      Table6Produtos(Table6.fieldByName("Produtos")),
      Table7PV(Table7.fieldByName("PV")),
      Table7PIS(Table7.fieldByName("PIS")),
      Table7COFINS(Table7.fieldByName("COFINS")),
      Table7ICMS(Table7.fieldByName("ICMS")),
      Table7Receita(Table7.fieldByName("Receita")),
      Table7Lucro(Table7.fieldByName("Lucro")),
      Table8Produtos(Table8.fieldByName("Produtos")),
      Table8Codigo(Table8.fieldByName("Codigo")),
      Table8Valor(Table8.fieldByName("Valor")),
      Table8CU(Table8.fieldByName("C.U.")),
      Table8ICMS(Table8.fieldByName("ICMS")),
      Table8Nome(Table8.fieldByName("Nome")),
      Table9Data(Table9.fieldByName("Data")),
      Table9Produto(Table9.fieldByName("Produto")),
      Table9Quantidade(Table9.fieldByName("Quantidade")),
      Table9CU(Table9.fieldByName("C.U.")),
      Table9Total(Table9.fieldByName("Total")),
      Table10Data(Table10.fieldByName("Data")),
      Table10Produto(Table10.fieldByName("Produto")),
      Table10Quantidade(Table10.fieldByName("Quantidade")),
      Table10CU(Table10.fieldByName("C.U.")),
      Table10Total(Table10.fieldByName("Total")),
      Table11Produto(Table11.fieldByName("Produto")),
      Table11PV(Table11.fieldByName("PV")),
      Table11Receita(Table11.fieldByName("Receita")),
      Table11PIS(Table11.fieldByName("PIS")),
      Table11COFINS(Table11.fieldByName("COFINS")),
      Table11ICMS(Table11.fieldByName("ICMS")),
      Table11Lucro(Table11.fieldByName("Lucro")),
      Table12Data(Table12.fieldByName("Data")),
      Table12Quantidade(Table12.fieldByName("Quantidade")),
      Table12CU(Table12.fieldByName("C.U.")),
      Table12Total(Table12.fieldByName("Total")),
      Table12ICMS(Table12.fieldByName("ICMS")),
      Table12Nmero(Table12.fieldByName("Número")),
      Table12Valor(Table12.fieldByName("Valor")),
      Table12Produto(Table12.fieldByName("Produto")),
      Table13Data(Table13.fieldByName("Data")),
      Table13CU(Table13.fieldByName("C.U.")),
      Table13Quantidade(Table13.fieldByName("Quantidade")),
      Table13Total(Table13.fieldByName("Total")),
      Table13Produto(Table13.fieldByName("Produto")),
      Table14Data(Table14.fieldByName("Data")),
      Table14CU(Table14.fieldByName("C.U.")),
      Table14Quantidade(Table14.fieldByName("Quantidade")),
      Table14Total(Table14.fieldByName("Total")),
      Table14Produto(Table14.fieldByName("Produto")),
      Table15Data(Table15.fieldByName("Data")),
      Table15CU(Table15.fieldByName("C.U.")),
      Table15Quantidade(Table15.fieldByName("Quantidade")),
      Table15Total(Table15.fieldByName("Total")),
      Table15Produto(Table15.fieldByName("Produto")) {
    // The order of this list is the order in which the views are opened and closed. The pointers
    // refer to members of this very object, so they hold only while it lives and stays where it
    // is. A further view needs an entry here and a higher count in both the array and the loop.
    Table* all[15] = {&Table1, &Table2,  &Table3,  &Table4,  &Table5,  &Table6,  &Table7, &Table8,
                      &Table9, &Table10, &Table11, &Table12, &Table13, &Table14, &Table15};
    for (std::size_t index = 0; index < 15; ++index) views[index] = all[index];
}

// Adds no call to closeViews(). Members are destroyed in the reverse of their declaration order,
// so field members go before the views they came from.
FormViews::~FormViews() = default;

// Opens the views from Table1 to Table15 on one driver. Nothing is caught or undone here: if
// Table4 throws, Table1 to Table3 have already been opened, Table5 and later are not attempted,
// and the caller gets the exception.
void FormViews::openViews(engine::Driver& driver) {
    for (Table* view : views) view->open(driver);
}

// Goes from Table1 to Table15 as well, not in reverse, and calls close() on each view without
// asking whether openViews() got as far as that one.
void FormViews::closeViews() {
    for (Table* view : views) view->close();
}

}  // namespace data

#pragma once

// The main window: every component under its component name and every handler as a member
// named by component and event. Each screen is built by the folder that owns it; the members are
// grouped here by screen.

#include <QWidget>

#include "app/prepared_rows.h"
#include "app/stock_search.h"
#include "data/form_views.h"
#include "engine/driver.h"
#include "ui/controls.h"
#include "ui/dbedit.h"
#include "ui/dbgrid.h"
#include "ui/timer.h"

class TForm1 : public QWidget, public data::FormViews {
public:
    // Builds the window from its stored layout and opens the fifteen views on `driver`. Throws the
    // first view's or engine's error; the window is then never shown.
    explicit TForm1(engine::Driver& driver);
    ~TForm1() override;

    // --- Background, top bar, left column, bottom bar --------------------------------------
    ui::Panel* Panel1 = nullptr;
    ui::Picture* Image1 = nullptr;
    ui::Label* Label1 = nullptr;  // "Cadastro"
    ui::Label* Label3 = nullptr;  // "Estoques"
    ui::Label* Label2 = nullptr;  // "Relatórios"
    ui::Label* Label4 = nullptr;  // "Preço de Vendas"
    ui::Picture* Image2 = nullptr;
    ui::EditBox* Edit2 = nullptr;
    ui::MonthCalendar* MonthCalendar1 = nullptr;
    ui::Picture* Image5 = nullptr;
    ui::Picture* Image4 = nullptr;
    ui::Label* Label5 = nullptr;  // "Calculadora"
    ui::Picture* Image3 = nullptr;
    ui::Label* Label6 = nullptr;  // "Sair"

    // --- Content area: the nine screens ----------------------------------------------------
    ui::Panel* Panel2 = nullptr;   // welcome screen
    ui::Panel* Panel3 = nullptr;   // registration screen
    ui::Panel* Panel4 = nullptr;   // sales-price screen
    ui::Panel* Panel5 = nullptr;   // stock screen
    ui::Panel* Panel10 = nullptr;  // report menu
    ui::Panel* Panel14 = nullptr;  // stock report
    ui::Panel* Panel15 = nullptr;  // suppliers report
    ui::Panel* Panel16 = nullptr;  // products report
    ui::Panel* Panel17 = nullptr;  // management result report
    ui::TabbedNotebook* TabbedNotebook1 = nullptr;
    QWidget* ComprasPage = nullptr;    // tab "Compras"
    QWidget* AquisicaoPage = nullptr;  // tab "Aquisição de Mercadorias"

    // --- Stock screen Panel5 ----------------------------------------------------------------
    ui::Picture* Image17 = nullptr;  // ESTOQUES
    ui::Panel* Panel6 = nullptr;     // "ENTRADA"
    ui::DBNavigator* DBNavigator5 = nullptr;
    ui::DBGrid* DBGrid1 = nullptr;  // acquisitions, Table10
    ui::Panel* Panel7 = nullptr;    // "SAÍDA"
    ui::DBNavigator* DBNavigator6 = nullptr;
    ui::DBGrid* DBGrid2 = nullptr;  // sales, Table9
    ui::Panel* Panel8 = nullptr;    // "SALDO"
    ui::DBNavigator* DBNavigator7 = nullptr;
    ui::DBGrid* DBGrid3 = nullptr;  // stock balance movements, Table4

    // --- Report menu Panel10 ----------------------------------------------------------------
    ui::Picture* Image18 = nullptr;  // RELATÓRIOS
    ui::Picture* Image19 = nullptr;
    ui::BitBtn* BitBtn1 = nullptr;  // " FORNECEDORES"
    ui::BitBtn* BitBtn2 = nullptr;  // "PRODUTOS"
    ui::BitBtn* BitBtn3 = nullptr;  // "ESTOQUES"
    ui::BitBtn* BitBtn4 = nullptr;  // "RESULTADO GERENCIAL"

    // --- Suppliers report Panel15 -----------------------------------------------------------
    ui::Picture* Image26 = nullptr;  // RELATÓRIOS
    ui::Picture* Image25 = nullptr;
    ui::Label* Label46 = nullptr;   // "FORNECEDORES"
    ui::DBGrid* DBGrid6 = nullptr;  // Table5
    ui::DBNavigator* DBNavigator1 = nullptr;

    // --- Products report Panel16 ------------------------------------------------------------
    ui::Picture* Image28 = nullptr;  // RELATÓRIOS
    ui::Picture* Image27 = nullptr;
    ui::Label* Label45 = nullptr;   // "PRODUTOS"
    ui::DBGrid* DBGrid7 = nullptr;  // Table6
    ui::DBNavigator* DBNavigator2 = nullptr;

    // --- Stock report Panel14 ---------------------------------------------------------------
    ui::Picture* Image24 = nullptr;  // RELATÓRIOS
    ui::Picture* Image23 = nullptr;
    ui::Label* Label47 = nullptr;             // "ESTOQUES"
    ui::DBGrid* DBGrid5 = nullptr;            // Table15
    ui::DBNavigator* DBNavigator4 = nullptr;  // Table8, the acquisition tab's product view

    // --- Management result report Panel17 ---------------------------------------------------
    ui::Picture* Image30 = nullptr;  // RELATÓRIOS
    ui::Picture* Image29 = nullptr;
    ui::Label* Label43 = nullptr;   // "RESULTADO"
    ui::Label* Label44 = nullptr;   // "GERENCIAL"
    ui::DBGrid* DBGrid8 = nullptr;  // Table11
    ui::DBNavigator* DBNavigator3 = nullptr;

    // --- Welcome screen: banner and credits ------------------------------------------------
    ui::Picture* Image6 = nullptr;   // rule strip above the banner
    ui::Picture* Image7 = nullptr;   // rule strip below the banner
    ui::Picture* Image8 = nullptr;   // bullet of credit line 1
    ui::Label* Label7 = nullptr;     // "ZIMBRALTA"
    ui::Picture* Image9 = nullptr;   // bullet of credit line 2
    ui::Label* Label8 = nullptr;     // "CONTABILIDADE"
    ui::Picture* Image10 = nullptr;  // bullet of credit line 3
    ui::Label* Label9 = nullptr;     // "TRELMONDO"
    ui::Picture* Image11 = nullptr;  // bullet of credit line 4
    ui::Label* Label10 = nullptr;    // "LINGUAGEM KORVEX "

    // --- Progress box ----------------------------------------------------------------------
    ui::Panel* Panel9 = nullptr;
    ui::Label* Label25 = nullptr;
    ui::GroupBox* GroupBox1 = nullptr;
    ui::Picture* Image35 = nullptr;
    ui::Picture* Image33 = nullptr;
    ui::Picture* Image34 = nullptr;
    ui::Picture* Image36 = nullptr;
    ui::Picture* Image37 = nullptr;
    ui::Picture* Image39 = nullptr;
    ui::Picture* Image41 = nullptr;

    // --- Timers ----------------------------------------------------------------------------
    ui::Timer Timer1{1, true};
    ui::Timer Timer2{1, false};
    ui::Timer Timer3{2, false};
    ui::Timer Timer4{2, false};
    ui::Timer Timer5{2, false};
    ui::Timer Timer6{2, false};
    ui::Timer Timer7{100, false};
    ui::Timer Timer8{300, false};
    ui::Timer Timer9{500, false};
    ui::Timer Timer10{500, false};
    ui::Timer Timer11{500, false};
    ui::Timer Timer12{500, false};
    ui::Timer Timer13{2, false};
    ui::Timer Timer14{1, false};
    ui::Timer Timer15{1, false};
    ui::Timer Timer16{1, false};
    ui::Timer Timer17{1, false};

    // --- What the acquisition's calculation prepares for its save ---------------------------
    stock::Run quantitySearchRun{Timer14};
    stock::Run valueSearchRun{Timer15};
    // One step, the calculation: from the quantity, the product's unit value and the ICMS rate.
    PreparedRows acquisitionRows{
        {.movement = Table2,
         .product = Table8,
         .stock = Table4,
         .searches = {&quantitySearchRun, &valueSearchRun},
         .steps = {{.figures = {PreparedRows::figure(Table2Quantidade),
                                PreparedRows::figure(Table8Valor), PreparedRows::figure(Edit1)},
                    .results = {&Table2Valor, &Table2CU, &Table2Total, &Table2ICMS},
                    .productResults = {&Table8CU}}}}};

    // --- Registration tab "Compras" --------------------------------------------------------
    ui::Picture* Image12 = nullptr;
    ui::Label* Label13 = nullptr;
    ui::DBEdit* DBEdit1 = nullptr;  // "Nome"
    ui::Label* Label14 = nullptr;
    ui::DBEdit* DBEdit4 = nullptr;  // "Endereço"
    ui::Label* Label11 = nullptr;
    ui::DBEdit* DBEdit2 = nullptr;  // "CNPJ"
    ui::Label* Label12 = nullptr;
    ui::DBEdit* DBEdit3 = nullptr;  // "IE"
    ui::Label* Label15 = nullptr;
    ui::DBEdit* DBEdit5 = nullptr;  // "Produtos"
    ui::Label* Label16 = nullptr;
    ui::DBEdit* DBEdit6 = nullptr;  // "Codigo"
    ui::Label* Label17 = nullptr;
    ui::DBEdit* DBEdit36 = nullptr;  // "Valor"
    ui::Picture* Image42 = nullptr;  // GRAVAR
    ui::Picture* Image13 = nullptr;
    ui::Bevel* Bevel13 = nullptr;
    ui::Bevel* Bevel14 = nullptr;
    ui::Bevel* Bevel7 = nullptr;
    ui::Bevel* Bevel8 = nullptr;
    ui::Bevel* Bevel9 = nullptr;
    ui::Bevel* Bevel10 = nullptr;
    ui::Bevel* Bevel11 = nullptr;

    // --- Acquisition tab "Aquisição de Mercadorias" ----------------------------------------
    ui::Picture* Image15 = nullptr;
    ui::DBNavigator* DBNavigator9 = nullptr;
    ui::Label* Label56 = nullptr;
    ui::ComboBox* ComboBox2 = nullptr;
    ui::Label* Label53 = nullptr;
    ui::EditBox* Edit8 = nullptr;
    ui::Label* Label28 = nullptr;
    ui::DBEdit* DBEdit19 = nullptr;  // "Nome" of Table8
    ui::Label* Label48 = nullptr;
    ui::DBEdit* DBEdit7 = nullptr;  // "Produtos" of Table8
    ui::Label* Label35 = nullptr;
    ui::DBEdit* DBEdit37 = nullptr;  // "Valor" of Table8
    ui::Bevel* Bevel12 = nullptr;
    ui::Label* Label18 = nullptr;
    ui::Label* Label20 = nullptr;
    ui::DBEdit* DBEdit8 = nullptr;  // "Data" of Table2
    ui::Label* Label19 = nullptr;
    ui::DBEdit* DBEdit9 = nullptr;  // "Número"
    ui::Label* Label23 = nullptr;
    ui::DBEdit* DBEdit12 = nullptr;  // "Quantidade"
    ui::Bevel* Bevel4 = nullptr;
    ui::Bevel* Bevel5 = nullptr;
    ui::Bevel* Bevel6 = nullptr;
    ui::Bevel* Bevel1 = nullptr;
    ui::Label* Label21 = nullptr;
    ui::DBEdit* DBEdit10 = nullptr;  // "Valor" of Table2
    ui::Label* Label24 = nullptr;
    ui::DBEdit* DBEdit13 = nullptr;  // "C.U." of Table2
    ui::Label* Label22 = nullptr;
    ui::EditBox* Edit1 = nullptr;  // ICMS rate
    ui::Label* Label42 = nullptr;
    ui::BitBtn* BitBtn13 = nullptr;
    ui::BitBtn* BitBtn14 = nullptr;
    ui::Bevel* Bevel15 = nullptr;
    ui::Bevel* Bevel2 = nullptr;
    ui::Label* Label55 = nullptr;
    ui::DBEdit* DBEdit42 = nullptr;  // "ICMS" of Table2
    ui::Label* Label66 = nullptr;
    ui::DBEdit* DBEdit30 = nullptr;  // "Total" of Table2
    ui::Picture* Image40 = nullptr;  // GRAVAR
    ui::Picture* Image14 = nullptr;
    ui::DBEdit* DBEdit20 = nullptr;  // hidden: "C.U." of Table8
    ui::DBEdit* DBEdit11 = nullptr;  // hidden: "Quantidade" of Table4
    ui::DBEdit* DBEdit23 = nullptr;  // hidden: "Total" of Table4
    ui::DBEdit* DBEdit14 = nullptr;  // hidden: "Quantidade" of Table14

    // --- Sales-price screen Panel4 -----------------------------------------------------------
    ui::Picture* Image16 = nullptr;  // PREÇO DE VENDA
    ui::Label* Label57 = nullptr;    // "Ordem:"
    ui::ComboBox* ComboBox1 = nullptr;
    ui::Label* Label50 = nullptr;  // "Consultar:"
    ui::EditBox* Edit7 = nullptr;
    ui::Panel* Panel18 = nullptr;  // supplier band
    ui::Label* Label26 = nullptr;
    ui::DBEdit* DBEdit18 = nullptr;  // "Nome" of Table1
    ui::DBNavigator* DBNavigator8 = nullptr;
    ui::Panel* Panel11 = nullptr;  // product band
    ui::Label* Label51 = nullptr;
    ui::DBEdit* DBEdit15 = nullptr;  // "Produtos" of Table1
    ui::Label* Label52 = nullptr;
    ui::DBEdit* DBEdit17 = nullptr;  // "C.U." of Table1
    ui::Label* Label37 = nullptr;
    ui::DBEdit* DBEdit25 = nullptr;  // "Data" of Table3
    ui::Label* Label27 = nullptr;
    ui::DBEdit* DBEdit16 = nullptr;  // "Quantidade" of Table3
    ui::Panel* Panel13 = nullptr;    // tax panel
    ui::Label* Label30 = nullptr;    // "IMPOSTOS:"
    ui::BitBtn* BitBtn9 = nullptr;   // unlocks Edit3
    ui::BitBtn* BitBtn10 = nullptr;  // unlocks Edit4
    ui::BitBtn* BitBtn11 = nullptr;  // unlocks Edit6
    ui::BitBtn* BitBtn12 = nullptr;  // unlocks Edit5
    ui::Label* Label29 = nullptr;    // "PIS:"
    ui::Label* Label31 = nullptr;    // "COFINS:"
    ui::Label* Label32 = nullptr;    // "ICMS:"
    ui::Label* Label33 = nullptr;    // "ML:"
    ui::EditBox* Edit3 = nullptr;    // PIS rate
    ui::EditBox* Edit4 = nullptr;    // COFINS rate
    ui::EditBox* Edit6 = nullptr;    // ICMS rate
    ui::EditBox* Edit5 = nullptr;    // margin rate
    ui::Label* Label38 = nullptr;
    ui::Label* Label40 = nullptr;
    ui::Label* Label39 = nullptr;
    ui::Label* Label41 = nullptr;
    ui::Label* Label64 = nullptr;
    ui::Label* Label62 = nullptr;
    ui::Label* Label63 = nullptr;
    ui::DBEdit* DBEdit21 = nullptr;  // "PIS" of Table3
    ui::DBEdit* DBEdit39 = nullptr;  // "COFINS" of Table3
    ui::DBEdit* DBEdit40 = nullptr;  // "ICMS" of Table3
    ui::Label* Label65 = nullptr;
    ui::DBEdit* DBEdit41 = nullptr;  // "Impostos" of Table3
    ui::Panel* Panel12 = nullptr;    // result panel
    ui::Label* Label34 = nullptr;
    ui::BitBtn* BitBtn6 = nullptr;   // price step
    ui::DBEdit* DBEdit22 = nullptr;  // "PV" of Table3
    ui::Label* Label36 = nullptr;
    ui::BitBtn* BitBtn7 = nullptr;   // revenue step
    ui::DBEdit* DBEdit24 = nullptr;  // "Receita" of Table3
    ui::Label* Label49 = nullptr;
    ui::BitBtn* BitBtn8 = nullptr;   // tax and profit step
    ui::DBEdit* DBEdit38 = nullptr;  // "Lucro" of Table3
    ui::Label* Label59 = nullptr;
    ui::DBEdit* DBEdit43 = nullptr;  // "Valor" of Table1
    ui::Label* Label60 = nullptr;
    ui::DBEdit* DBEdit44 = nullptr;  // "ICMS" of Table1: the purchase value of the quantity sold
    ui::Picture* Image38 = nullptr;  // GRAVAR
    ui::Picture* Image20 = nullptr;  // money bag

    // --- What the sale's price step prepares for its save -----------------------------------
    stock::Run valueExitSearchRun{Timer16};
    stock::Run quantityExitSearchRun{Timer17};
    // Three steps: the price, the revenue, the taxes and profit (sales::kPriceStep, ...).
    PreparedRows saleRows{
        {.movement = Table3,
         .product = Table1,
         .stock = Table4,
         .searches = {&valueExitSearchRun, &quantityExitSearchRun},
         .steps = {
             {.figures = {PreparedRows::figure(Table3Quantidade), PreparedRows::figure(Table1CU),
                          PreparedRows::figure(Edit3), PreparedRows::figure(Edit4),
                          PreparedRows::figure(Edit5), PreparedRows::figure(Edit6)},
              .results = {&Table3Total, &Table3PV}},
             {.figures = {PreparedRows::figure(Table3PV), PreparedRows::figure(Table3Quantidade)},
              .results = {&Table3Receita}},
             {.figures = {PreparedRows::figure(Edit3), PreparedRows::figure(Edit4),
                          PreparedRows::figure(Edit6), PreparedRows::figure(Table3Receita),
                          PreparedRows::figure(Table1Valor),
                          PreparedRows::figure(Table3Quantidade)},
              .results = {&Table3PIS, &Table3COFINS, &Table3ICMS, &Table3Impostos, &Table3Lucro},
              .productResults = {&Table1ICMS}}}}};

    // --- Handlers: shell --------------------------------------------------------------------
    void Label1Click();
    void Label2Click();
    void Label3Click();
    void Label4Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void Label1MouseMove();
    void Label2MouseMove();
    void Label3MouseMove();
    void Label4MouseMove();
    void Image1MouseMove();
    void Label5Click();
    void Image4Click();
    void Label6Click();
    void Image3Click();

    // --- Handlers: banner and credits -------------------------------------------------------
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    // --- Handlers: progress box -------------------------------------------------------------
    void Timer7Timer();
    void Timer8Timer();
    void Timer9Timer();
    void Timer10Timer();
    void Timer11Timer();
    void Timer12Timer();

    // --- Handlers: purchasing ---------------------------------------------------------------
    void Image42Click();
    void Timer4Timer();
    void ComboBox2Click();
    void Edit8Change();
    void Table8FilterRecord(data::Table& dataSet, bool& accept);
    void ComboBox1Click();
    void Edit7Change();
    void Table1FilterRecord(data::Table& dataSet, bool& accept);
    void BitBtn13Click();
    void BitBtn14Click();
    void Timer14Timer();
    void Timer15Timer();
    void Image40Click();
    void Timer5Timer();
    // NF-e files dropped on the acquisition tab: listed for the clerk, stored on "Gravar".
    void AquisicaoPageDragDrop(const std::vector<std::string>& files);

    // --- Handlers: sales --------------------------------------------------------------------
    void BitBtn6Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void BitBtn12Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void Timer13Timer();
    void Timer16Timer();
    void Timer17Timer();
    void Image38Click();
    void Timer6Timer();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildShell();
    void buildWelcomeScreen();
    void buildProgressBox();
    void buildRegistrationTab();
    void buildAcquisitionTab();
    void buildAcquisitionSearch();
    void buildInvoiceDrop();
    void buildSalesSearch();
    void buildSalesPriceScreen();
    void buildStockScreen();
    void buildReportMenu();
    void buildReportScreens();
    void bindShellHandlers();
    void bindBannerHandlers();
    void bindPurchasingHandlers();
    void bindSalesHandlers();
    // The print and export menu of each report screen.
    void buildReportMenus();

    // Shows `target` and hides the other switchable screens in the given order.
    void switchScreen(ui::Panel* target, std::initializer_list<ui::Panel*> hidden);
    // The banner's counter in the hidden box Edit2, read and written as decimal text.
    int bannerCounter() const;
    void setBannerCounter(int value);
    // The purchase calculation shared by both buttons; `totalFromUnitCost` picks the total.
    void calculateAcquisition(bool totalFromUnitCost);

    // The engine the views read through; the reports read their files through it too.
    engine::Driver& driver_;
};

/*
 * Builds the contact record form from its design, binds each edit to a column of the master
 * binding's dataset, and handles showing, tab changes, the province popup and the close. The first
 * after-show step embeds two events lists and a documents list into tabs. Each showing then
 * refilters both events queries to the contact's ID_CONTACTOS, split on Realizado, and starts a
 * short timer. That timer waits for the events lists' own after-create timers before making their
 * record forms children of this form. Each visit of Mapa replaces any earlier browser with a new
 * one on the address, and freeMap deletes it on the next visit, at the close and in the
 * destructor.
 */
#include "TKelDBFormContactos.h"
#include "EditMode.h"
#include "EmbeddedList.h"

// The tab control of the design keeps a guarded pointer to its image list.
#include "platform/ui/ImageList.h"
#include "ui_TKelDBFormContactos.h"

#include "TKelDBFormList.h"
#include "TKelDBFormListBinarios.h"
#include "TKelDBFormListEventos.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/component/Tags.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/script/RuntimeClasses.h"
#include "platform/ui/Dialogs.h"
#include "platform/util/IniFile.h"
#include "platform/util/WallClock.h"
#include "platform/widgets/BindSourceDB.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/LookupComboEdit.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/Planner.h"
#include "platform/widgets/TabControl.h"
#include "platform/widgets/WebBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QSplitter>

using tarvelo::dataset::DataSet;

// Scripts, and a list that makes its record form by class name, find the form here.
static const tarvelo::script::RuntimeClass registration(&TKelDBFormContactos::staticMetaObject);

namespace {

using tarvelo::forms::kModeInsert;
using tarvelo::forms::kModeDelete;
using tarvelo::forms::kModalResultOk;
using tarvelo::forms::kModalResultCancel;

// Used when neither the environment variable nor the ini file gives an address, and also when the
// given address is not a strict, valid URL with a host.
const QString kDefaultMapService = QStringLiteral("https://maps.google.com");

} // namespace

// Copies the design's widgets into the public members, binds them, wires handlers and timers, and
// ends with FormCreate, so FormCreate sees every member set.
TKelDBFormContactos::TKelDBFormContactos(QObject *owner)
    : TKelDBForm(owner), ui(std::make_unique<Ui::TKelDBFormContactos>())
{
    ui->setupUi(this);
    wwEditCodigo = ui->wwEditCodigo;
    DBEditNombre = ui->DBEditNombre;
    DBEditDireccion = ui->DBEditDireccion;
    DBEditCodigoPostal = ui->DBEditCodigoPostal;
    DBEditCiudad = ui->DBEditCiudad;
    ComboBoxPais = ui->ComboBoxPais;
    ComboBoxProvincia = ui->ComboBoxProvincia;
    DBEditNIF = ui->DBEditNIF;
    DateEditFecha = ui->DateEditFecha;
    wwEditConyuge = ui->wwEditConyuge;
    DBEditNumeroCuenta = ui->DBEditNumeroCuenta;
    DBEditTelefono = ui->DBEditTelefono;
    DBEditMovil = ui->DBEditMovil;
    DBEditFax = ui->DBEditFax;
    DBEditWeb = ui->DBEditWeb;
    DBEditEmail = ui->DBEditEmail;
    wwEditContacto = ui->wwEditContacto;
    wwEditCargo = ui->wwEditCargo;
    TabControl = ui->TabControl;
    TabItemEventosPendientes = ui->TabItemEventosPendientes;
    TabItemEventosRealizados = ui->TabItemEventosRealizados;
    TabItem2 = ui->TabItem2;
    TabItemMapa = ui->TabItemMapa;
    TabItemDocumentos = ui->TabItemDocumentos;
    MemoObservaciones = ui->MemoObservaciones;
    ButtonGuardar = ui->ButtonGuardar;
    ButtonAceptar = ui->ButtonAceptar;
    ButtonCancel = ui->ButtonCancel;

    // Every bound control reads and writes the master dataset through this one data source; each
    // pair names a control and its column.
    tarvelo::dataset::DataSource *source = BindSourceDBMaster->dataSource();
    const std::pair<tarvelo::widgets::FieldBinding *, const char *> bound[] = {
        {wwEditCodigo, "ID_CONTACTOS"},     {DBEditNombre, "Nombre"},        {DBEditDireccion, "Direccion"},
        {DBEditCodigoPostal, "CodigoPostal"}, {DBEditCiudad, "Ciudad"},      {ComboBoxPais, "Pais"},
        {ComboBoxProvincia, "Provincia"},   {DBEditNIF, "NIF"},              {DateEditFecha, "Cumple"},
        {wwEditConyuge, "Conyuge"},         {DBEditNumeroCuenta, "NumeroCuenta"}, {DBEditTelefono, "Telefono"},
        {DBEditMovil, "Movil"},             {DBEditFax, "Fax"},              {DBEditWeb, "Web"},
        {DBEditEmail, "Email"},             {wwEditContacto, "Contacto"},    {wwEditCargo, "Cargo"},
        {MemoObservaciones, "Observaciones"},
    };
    for (const auto &[control, field] : bound) {
        control->setDataSource(source);
        control->setDataField(QString::fromLatin1(field));
    }

    // The country and province combos store the chosen name.
    if (DataModuleMain) {
        // Without the data module the combos get no lookup source, but their lookup field and
        // display column are still set below.
        ComboBoxPais->setLookupSource(DataModuleMain->BindSourceDBPaises);
        ComboBoxProvincia->setLookupSource(DataModuleMain->BindSourceDBProvincias);
    }
    // Both combos list and store the lookup row's Nombre, shown in one column 176 wide.
    for (tarvelo::widgets::LookupComboEdit *combo : {ComboBoxPais, ComboBoxProvincia}) {
        combo->setLookupField(QStringLiteral("Nombre"));
        combo->addDisplayColumn(QStringLiteral("Nombre"), QStringLiteral("Nombre"), 176);
    }
    // The filter is applied just before the list drops down, so it follows the country the buffer
    // holds at that moment.
    ComboBoxProvincia->setOnBeforeDropDown([this](QObject *sender) { ComboBoxProvinciaPopup(sender); });
    // The filter is not left on the shared provinces table, which other forms and the cloud pull
    // read too.
    ComboBoxProvincia->setOnCloseUp([](QObject *) {
        // Clears both the filter and the index order that ComboBoxProvinciaPopup set.
        if (DataModuleMain && DataModuleMain->Provincias) {
            DataModuleMain->Provincias->setFiltered(false);
            DataModuleMain->Provincias->setIndexFieldNames(QString());
        }
    });

    // Stays disabled until TimerAfterShowTimer enables it. It then fires every 10 ms until the
    // embedded lists have finished their own after-create step.
    TimerForceParent = new tarvelo::component::Timer(this);
    TimerForceParent->setObjectName(QStringLiteral("TimerForceParent"));
    TimerForceParent->setEnabled(false);
    TimerForceParent->setInterval(10);
    TimerForceParent->setOnTimer([this] { TimerForceParentTimer(TimerForceParent); });
    // TimerAfterShow comes from the base form; only its handler is set here.
    TimerAfterShow->setOnTimer([this] { TimerAfterShowTimer(TimerAfterShow); });

    connect(TabControl, &QTabWidget::currentChanged, this, [this] { TabControlChange(TabControl); });
    connect(ButtonGuardar, &QPushButton::clicked, this, [this] { ButtonGuardarClick(ButtonGuardar); });
    setButtonModalResult(ButtonAceptar, kModalResultOk);
    setButtonModalResult(ButtonCancel, kModalResultCancel);

    tarvelo::component::ownDesignedChildren(this);
    FormCreate(this);
}

TKelDBFormContactos::~TKelDBFormContactos()
{
    // The embedded lists go first: their panels live in this form's tabs.
    TabControl->disconnect(this);
    // The callbacks capture this, so they are cleared before the members they use are deleted.
    ComboBoxProvincia->setOnBeforeDropDown({});
    ComboBoxProvincia->setOnCloseUp({});
    // The map browser has no owner, so only freeMap frees it.
    freeMap();
    delete pFormListEventosPendientes;
    delete pFormListEventosRealizados;
    delete pFormListBinarios;
}

// The null pointers tell TimerAfterShowTimer and TabControlChange that the lists still have to be
// embedded.
void TKelDBFormContactos::FormCreate(QObject *Sender)
{
    TKelDBForm::FormCreate(Sender);
    pFormListEventosPendientes = nullptr;
    pFormListEventosRealizados = nullptr;
    pFormListBinarios = nullptr;
}

// Returns empty when there is no buffer, the buffer is closed or the field is missing, so callers
// never meet a null field.
QString TKelDBFormContactos::bufferText(const QString &field) const
{
    const DataSet *buffer = BindSourceDBMaster->dataSet();
    const tarvelo::dataset::Field *f = buffer && buffer->Active() ? buffer->FindField(field) : nullptr;
    return f ? f->AsString() : QString();
}

// The new list is owned by this form and deleted in its destructor. Its splitter and planner are
// hidden, which leaves only its grid in the tab.
TKelDBFormListEventos *TKelDBFormContactos::embedEventsList(QWidget *tab)
{
    auto *list = new TKelDBFormListEventos(this);
    tarvelo::forms::embedListInTab(list, tab);
    list->Splitter->hide();
    list->TMSFNCPlanner->hide();
    // No tool bar button is reachable here.
    list->ToolBarNav->setFixedHeight(0);
    return list;
}

// Used both by the first showing and by a visit of Documentos that comes before it.
void TKelDBFormContactos::embedDocumentsList()
{
    pFormListBinarios = new TKelDBFormListBinarios(this);
    tarvelo::forms::embedListInTab(pFormListBinarios, TabItemDocumentos);
}

// The null checks make the embedding happen once, while the filtering below runs at every showing.
void TKelDBFormContactos::TimerAfterShowTimer(QObject *Sender)
{
    TKelDBForm::TimerAfterShowTimer(Sender);
    if (!pFormListEventosPendientes)
        pFormListEventosPendientes = embedEventsList(TabItemEventosPendientes);
    if (!pFormListEventosRealizados)
        pFormListEventosRealizados = embedEventsList(TabItemEventosRealizados);
    if (!pFormListBinarios)
        embedDocumentsList();

    // The form's tag holds its edit mode.
    const int mode = tarvelo::component::tag(this);
    DataSet *buffer = BindSourceDBMaster->dataSet();
    // Only a new contact gets defaults. Its country is taken from Configuracion, or left empty
    // when that dataset is closed or has no Pais, and Cumple gets the fixed date shown.
    if (mode == kModeInsert && buffer && buffer->Active()) {
        // Edit is called only from Browse, so a buffer already in Insert or Edit keeps its state.
        if (buffer->State() == DataSet::DataSetState::Browse)
            buffer->Edit();
        DataSet *configuracion = DataModuleMain ? DataModuleMain->Configuracion : nullptr;
        const tarvelo::dataset::Field *pais =
            configuracion && configuracion->Active() ? configuracion->FindField(QStringLiteral("Pais")) : nullptr;
        buffer->FieldByName(QStringLiteral("Pais"))->setAsString(pais ? pais->AsString() : QString());
        buffer->FieldByName(QStringLiteral("Cumple"))->setAsDateTime(tarvelo::util::wallClock(QDate(2000, 1, 1)));
    }

    // Unset Realizado is NULL, which "= NULL" never matches.
    const QString id = TDataModuleMain::ParseQuery(bufferText(QStringLiteral("ID_CONTACTOS")));
    const std::pair<TKelDBFormListEventos *, QString> filters[] = {
        {pFormListEventosPendientes, QStringLiteral(" AND (Realizado = 0 OR Realizado IS NULL)")},
        {pFormListEventosRealizados, QStringLiteral(" AND Realizado = true")},
    };
    for (const auto &[list, condition] : filters) {
        tarvelo::dataset::Query *query = list->QueryMaster;
        // Each query is closed before its filter changes and opened after, so it fetches the rows
        // of this contact.
        query->Close();
        query->setFilter(QStringLiteral("ID_CONTACTOS = '") + id + QStringLiteral("'") + condition);
        query->setFiltered(true);
        query->Open();
    }
    // Enabled at every showing; TimerForceParentTimer disables it once it has reparented the
    // record forms.
    TimerForceParent->setEnabled(true);
    // Focus goes to the code edit in every mode but delete.
    if (mode != kModeDelete)
        wwEditCodigo->setFocus();
}

// Returns while either list still has TimerAfterCreate running, so this timer keeps firing every
// 10 ms. Once both timers are off, it stops itself and reparents once.
void TKelDBFormContactos::TimerForceParentTimer(QObject *)
{
    // The lists make themselves the parent of their record forms 10 ms after their creation;
    // this form must come after that.
    for (TKelDBFormListEventos *list : {pFormListEventosPendientes, pFormListEventosRealizados}) {
        if (list && list->TimerAfterCreate->isEnabled())
            return;
    }
    TimerForceParent->setEnabled(false);
    for (TKelDBFormListEventos *list : {pFormListEventosPendientes, pFormListEventosRealizados}) {
        if (list && list->pFormEdit && list->pFormEdit->parentWidget() != this)
            list->pFormEdit->setParent(this, list->pFormEdit->windowFlags() | Qt::Window);
    }
}

QUrl TKelDBFormContactos::mapService()
{
    // A blank environment value trims to empty and falls through to the ini file, then to the
    // default. A value with no scheme, such as a bare host name, parses as a path with an empty
    // host, so the default is used as well.
    QString address = qEnvironmentVariable("TARVELO_MAP_URL").trimmed();
    if (address.isEmpty()) {
        const tarvelo::util::IniFile ini(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarvelo.ini")));
        address = ini.value(QStringLiteral("Map"), QStringLiteral("SearchAddress")).trimmed();
    }
    const QUrl url(address.isEmpty() ? kDefaultMapService : address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl(kDefaultMapService);
}

QUrl TKelDBFormContactos::mapAddress(const QString &direccion, const QString &codigoPostal, const QString &ciudad)
{
    QUrl url = mapService();
    // The configured service keeps its scheme, host and port. Its path becomes the root and its
    // query is replaced below.
    url.setPath(QStringLiteral("/"));
    // For the address "Calle Mayor 1", postcode "28001" and city "Madrid" the query is
    // q=Calle%20Mayor%201,28001,Madrid. The commas that join the parts are left literal.
    const QByteArray query = "q=" + QUrl::toPercentEncoding(direccion) + ',' + QUrl::toPercentEncoding(codigoPostal)
                             + ',' + QUrl::toPercentEncoding(ciudad);
    // Percent-encoded text is plain ASCII, so reading it as Latin-1 loses nothing.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Does nothing when there is no browser, so it can run at every visit, at the close and in the
// destructor.
void TKelDBFormContactos::freeMap()
{
    if (!WebBrowser)
        return;
    WebBrowser->setEnabled(false);
    // Unparenting takes the browser out of the tab's layout before it is deleted.
    WebBrowser->setParent(nullptr);
    delete WebBrowser;
    WebBrowser = nullptr;
}

void TKelDBFormContactos::TabControlChange(QObject *)
{
    QWidget *current = TabControl->currentWidget();
    if (current == TabItemMapa) {
        if (DataModuleMain)
            DataModuleMain->kelLoadMask(QString(), true);
        // The earlier browser is freed first, so at most one sits in the tab.
        freeMap();
        const QUrl url = mapAddress(bufferText(QStringLiteral("Direccion")), bufferText(QStringLiteral("CodigoPostal")),
                                    bufferText(QStringLiteral("Ciudad")));
        // No owner: the form frees it; the tab only holds it.
        WebBrowser = new tarvelo::widgets::WebBrowser;
        WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
        // The layout reparents the browser to the tab; freeMap takes that parent away again.
        TabItemMapa->layout()->addWidget(WebBrowser);
        WebBrowser->navigate(url);
        return;
    }
    if (current != TabItemDocumentos)
        return;
    // In insert mode the documents tab is refused. Switching back to the first tab re-enters this
    // handler for that tab before the message is shown.
    if (tarvelo::component::tag(this) == kModeInsert) {
        TabControl->setCurrentIndex(0);
        tarvelo::ui::dialogs().showMessage(QStringLiteral("Debe guardar para poder acceder a documentos"));
        return;
    }
    if (!pFormListBinarios)
        embedDocumentsList();
    // Refiltered at every visit, so the list follows the contact shown now.
    pFormListBinarios->ShowDocumentsOf(QStringLiteral("CONTACTOS"), bufferText(QStringLiteral("ID_CONTACTOS")));
}

// Positions Paises on the buffer's country by case-insensitive name, then filters Provincias to
// that row's ID_PAISES and orders it by Nombre. When Pais is empty, Paises keeps the row it was
// on. When Paises is closed, the filter compares ID_PAISES with ''.
void TKelDBFormContactos::ComboBoxProvinciaPopup(QObject *)
{
    if (!DataModuleMain || !DataModuleMain->Paises || !DataModuleMain->Provincias)
        return;
    DataSet *paises = DataModuleMain->Paises;
    // The country shown is the one whose provinces are wanted, also when it was never chosen
    // through the country combo (a new contact gets the account's country).
    const QString shown = bufferText(QStringLiteral("Pais"));
    if (paises->Active() && !shown.isEmpty())
        paises->Locate(QStringLiteral("Nombre"), shown, DataSet::CaseInsensitive);
    const tarvelo::dataset::Field *pais = paises->Active() ? paises->FindField(QStringLiteral("ID_PAISES")) : nullptr;
    DataSet *provincias = DataModuleMain->Provincias;
    provincias->setFilter(QStringLiteral("ID_PAISES = '") + TDataModuleMain::ParseQuery(pais ? pais->AsString() : QString())
                          + QStringLiteral("'"));
    provincias->setFiltered(true);
    provincias->setIndexFieldNames(QStringLiteral("Nombre"));
}

// The base close step runs first, so closeRefused reports its outcome.
void TKelDBFormContactos::FormClose(QObject *Sender)
{
    TKelDBForm::FormClose(Sender);
    // A refused save keeps the form, and the map with it, open.
    if (!closeRefused())
        freeMap();
}

// Saving is left to the base form.
void TKelDBFormContactos::ButtonGuardarClick(QObject *)
{
    SaveAndKeepEditing();
}

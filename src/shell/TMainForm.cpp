/*
 * The main window: a ribbon of buttons bound to actions sits over a tab control whose tabs hold
 * list forms, and the window runs the login and then watches the pull that follows it. The
 * constructor builds the widgets, the actions and then the ribbon, which it leaves disabled. Each
 * non-spontaneous show starts TimerAfterShow, which runs the login dialog and then enables
 * TimerLogin. TimerLogin polls the backup component's Tag every 500 ms until it reads 1, then
 * makes the hidden events list, the activity shortcut buttons and the configured start tab. Every
 * action's update calls ActionListUpdate, which enables the ribbon once the busy indicator stops.
 * A tab links to its form through its tag object; a release over the tab's icon closes the form,
 * and TimerTabItemDelete deletes the tab later, outside that mouse event.
 */
#include "TMainForm.h"

#include "BusyIndicator.h"
#include "FeatureControl.h"
#include "ShellWindows.h"
#include "TabIconStyle.h"
#include "TFormLogin.h"

#include "data/TDataModuleMain.h"
#include "forms/FormActionList.h"
#include "forms/FormClasses.h"
#include "forms/TKelDBFormList.h"
#include "platform/component/ClassKind.h"
#include "platform/component/Ownership.h"
#include "platform/component/Timer.h"
#include "platform/dataset/DatabaseBackup.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/Query.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTabBar>
#include <QVBoxLayout>

using tarvelo::component::Kind;
using tarvelo::component::Timer;
using tarvelo::forms::FormAction;
using tarvelo::widgets::SpeedButton;
using tarvelo::widgets::TabControl;

TMainForm *MainForm = nullptr;

// The mail address is used as the recipient of ActionBuzonExecute's message; the two pages are
// handed to OpenShellFile by the explorer and remote-support actions.
const QString TMainForm::kSupportEmail = QStringLiteral("soporte@tarvelo.com");
const QString TMainForm::kExplorerUrl = QStringLiteral("https://duckduckgo.com/");
const QString TMainForm::kRemoteSupportUrl = QStringLiteral("https://www.tarvelo.com/soporte-remoto");
#ifdef Q_OS_WIN
// Shown by ActionCalculadoraExecute when StartCalculator returns false. The text differs by
// platform because outside Windows several programs are looked for, and none may be installed.
const QString TMainForm::kNoCalculatorText = QStringLiteral("No se pudo abrir la calculadora de Windows.");
#else
const QString TMainForm::kNoCalculatorText =
    QStringLiteral("No hay ninguna calculadora instalada en este equipo.\n"
                   "Instale una (por ejemplo gnome-calculator, kcalc o xcalc) y vuelva a intentarlo.");
#endif

namespace {

// Stored in each widget's StyleLookup property. The fixed ribbon buttons and the shortcut buttons
// that BuildToolbar makes share kRibbonButtonStyle, so both kinds look alike.
const QString kRibbonButtonStyle = QStringLiteral("RibbonSpeedButton");
const QString kTabItemStyle = QStringLiteral("TabItemContainerStyle");
// Where a tab's icon ends: a release nearer the tab's left edge closes the tab.
constexpr double kTabIconWidth = 20;

// Null while there is no data module; ribbon buttons then get no image list.
tarvelo::ui::ImageList *mainImages()
{
    return DataModuleMain ? DataModuleMain->cxImageListMain32x32 : nullptr;
}

// A tool button does not wrap its text: the caption is broken into lines at blanks so that each
// line fits `width` pixels (a single word longer than that stays whole).
QString wrapCaption(const QString &caption, const QFontMetrics &metrics, int width)
{
    // Greedy fill: each word joins the last line when the joined text still fits, otherwise it
    // starts a new line. For words A, B and C, where "A B" fits and "A B C" does not, the result
    // is "A B\nC".
    QStringList lines;
    // SkipEmptyParts means repeated blanks give no empty words, and a blank or empty caption gives
    // an empty string.
    for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= width)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines.join(QLatin1Char('\n'));
}

// `row` must already have a layout, such as the one ribbonGroup gives or ToolBarAccesos's. The
// button is `width` by 75 px with a 32 px icon taken from the main image list at `image`.
SpeedButton *ribbonButton(QWidget *row, const QString &name, const QString &caption, int image, int width = 80)
{
    auto *button = new SpeedButton(row);
    button->setObjectName(name);
    button->setProperty("StyleLookup", kRibbonButtonStyle);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(width, 75);
    button->setIconSize(QSize(32, 32));
    button->setImages(mainImages());
    button->setImageIndex(image);
    // Measured with the button's own font, 6 px narrower than the button, so that the wrapped
    // lines fit inside it.
    button->setText(wrapCaption(caption, button->fontMetrics(), width - 6));
    row->layout()->addWidget(button);
    return button;
}

// The button's state follows the action, a click executes it; the button keeps its own caption.
void bindRibbonButton(SpeedButton *button, FormAction *action)
{
    // Enabled and visible are copied once now and again on every change of the action, so the
    // button matches the action from the start.
    auto follow = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    // The connection's context is the action, so the connection ends if the action is destroyed
    // first.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->Execute(); });
}

// A group of the ribbon: a row of buttons over its caption. Returns the row.
QWidget *ribbonGroup(QWidget *page, const QString &caption, QWidget *row = nullptr)
{
    // Each group is a row over a caption, followed by a vertical separator. The last group on a
    // page therefore also ends with a separator, which sits before endPage's stretch.
    auto *group = new QWidget(page);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    // A caller-made row, such as LayoutAccesos, is reparented into the group. Otherwise a new row
    // is made, with no spacing so that the buttons touch.
    if (!row) {
        row = new QWidget(group);
        auto *buttons = new QHBoxLayout(row);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(0);
    } else {
        row->setParent(group);
    }
    column->addWidget(row, 1, Qt::AlignLeft);
    auto *label = new QLabel(caption, group);
    label->setAlignment(Qt::AlignHCenter);
    // Disabled, so the caption takes no input and is drawn as disabled text.
    label->setEnabled(false);
    column->addWidget(label);
    page->layout()->addWidget(group);
    auto *separator = new QFrame(page);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    page->layout()->addWidget(separator);
    return row;
}

QWidget *ribbonPage(TabControl *ribbon, const QString &caption)
{
    // Each page gets a horizontal layout; endPage relies on this when it casts the layout.
    auto *page = new QWidget(ribbon);
    auto *groups = new QHBoxLayout(page);
    groups->setContentsMargins(2, 0, 2, 0);
    groups->setSpacing(2);
    ribbon->addTab(page, caption);
    return page;
}

void endPage(QWidget *page)
{
    // Call this only for pages from ribbonPage: the static_cast assumes their layout is a
    // QHBoxLayout. The stretch keeps the groups packed to the left.
    static_cast<QHBoxLayout *>(page->layout())->addStretch();
}

TKelDBFormList *asList(QObject *form)
{
    // Null both for a null object and for a form that is not a TKelDBFormList.
    return qobject_cast<TKelDBFormList *>(form);
}

bool recordFormVisible(QObject *listForm)
{
    TKelDBFormList *list = asList(listForm);
    // True only when the form is a list with an edit form that exists and is shown.
    return list && list->pFormEdit && list->pFormEdit->isVisible();
}

QString configText(const char *field)
{
    // Reads the current row of Configuracion. The data module must exist and the field must be
    // there.
    return DataModuleMain->Configuracion->FieldByName(QString::fromLatin1(field))->AsString();
}

} // namespace

// The page of one tab. InsertFrame moves the form's PanelContainer into this zero-margin layout.
TabItemContainer::TabItemContainer(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setProperty("StyleLookup", kTabItemStyle);
}

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    // Has a fallback title for when the data module does not exist yet; the login replaces it.
    setWindowTitle(DataModuleMain ? DataModuleMain->sSoftware : QStringLiteral("Tarvelo Cloud"));
    resize(1023, 640);
    // The order matters: centring on the primary screen gives the default place, keepOnScreen
    // holds it within the screen, and a saved placement, where there is one, overrides both.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    tarvelo::ui::keepOnScreen(this);
    // Before the first show, so that the window opens where the user left it.
    if (const QString file = placementFile(); !file.isEmpty())
        tarvelo::ui::restoreWindowPlacement(this, file, QStringLiteral("TMainForm"));

    auto *central = new QWidget(this);
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 20, 0, 0);
    grid->setSpacing(0);

    TabControlRibbon = new TabControl(central);
    TabControlRibbon->setObjectName(QStringLiteral("TabControlRibbon"));
    TabControlRibbon->setFixedHeight(140);
    // The ribbon and LayoutStatus share grid cell (0,0); the status line is aligned top-right, so
    // it lies over the right end of the ribbon's tab row.
    grid->addWidget(TabControlRibbon, 0, 0);

    // The status line at the right end of the ribbon's tab row: the pull's progress and its busy
    // indicator.
    LayoutStatus = new QWidget(central);
    LayoutStatus->setObjectName(QStringLiteral("LayoutStatus"));
    LayoutStatus->setFixedHeight(22);
    LayoutStatus->setMinimumWidth(420);
    auto *status = new QHBoxLayout(LayoutStatus);
    status->setContentsMargins(0, 0, 8, 0);
    LabelSync = new QLabel(QString(13, QLatin1Char(' ')), LayoutStatus);
    LabelSync->setObjectName(QStringLiteral("LabelSync"));
    LabelSync->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelSync->setWordWrap(false);
    status->addWidget(LabelSync, 1);
    LabelSoloLectura = new QLabel(QStringLiteral("Cuenta de invitado: sólo lectura"), LayoutStatus);
    LabelSoloLectura->setObjectName(QStringLiteral("LabelSoloLectura"));
    LabelSoloLectura->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    LabelSoloLectura->hide();
    status->addWidget(LabelSoloLectura);
    AniIndicator = new BusyIndicator(LayoutStatus);
    AniIndicator->setObjectName(QStringLiteral("AniIndicator"));
    AniIndicator->setFixedWidth(60);
    // Running from the start but hidden: the window is busy until a login's pull has ended.
    AniIndicator->setRunning(true);
    AniIndicator->hide();
    status->addWidget(AniIndicator);
    grid->addWidget(LayoutStatus, 0, 0, Qt::AlignTop | Qt::AlignRight);

    Line1 = new QFrame(central);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setStyleSheet(QStringLiteral("color: silver;"));
    grid->addWidget(Line1, 1, 0);

    // Too long for the status line beside the ribbon's tabs: the notice wraps in a row of its own.
    LabelSyncNotice = new QLabel(central);
    LabelSyncNotice->setObjectName(QStringLiteral("LabelSyncNotice"));
    LabelSyncNotice->setWordWrap(true);
    LabelSyncNotice->setStyleSheet(QStringLiteral(
        "QLabel#LabelSyncNotice { background: #fff4ce; color: #5c4400; padding: 4px 8px; }"));
    LabelSyncNotice->hide();
    grid->addWidget(LabelSyncNotice, 2, 0);

    // The tab control and ImagenFondo share cell (3,0). ActionListUpdate shows the background
    // image only while there are no tabs.
    TabControlContainer = new TabControl(central);
    TabControlContainer->setObjectName(QStringLiteral("TabControlContainer"));
    TabControlContainer->setDocumentMode(true);
    if (DataModuleMain)
        TabControlContainer->setImages(DataModuleMain->cxImageListButtons16x16);
    grid->addWidget(TabControlContainer, 3, 0);
    ImagenFondo = new QLabel(central);
    ImagenFondo->setObjectName(QStringLiteral("ImagenFondo"));
    ImagenFondo->setAlignment(Qt::AlignCenter);
    ImagenFondo->setAutoFillBackground(true);
    grid->addWidget(ImagenFondo, 3, 0);
    grid->setRowStretch(3, 1);
    setCentralWidget(central);
    // Moves the current-tab icon and resets each list's bEnabledActions whenever the selected tab
    // changes.
    connect(TabControlContainer, &QTabWidget::currentChanged, this, [this] { TabControlContainerChange(); });
    if (auto *bar = TabControlContainer->findChild<QTabBar *>()) {
        // This filter receives the tab bar's mouse releases; eventFilter turns them into tab
        // closes. The style is parented to the bar, so it is freed with the bar.
        bar->installEventFilter(this);
        // The icon is what the user clicks to close a tab: it is drawn where a click closes it.
        auto *style = new TabIconStyle(int(kTabIconWidth));
        style->setParent(bar);
        bar->setStyle(style);
    }

    PopupMenuActividades = new QMenu(this);
    PopupMenuActividades->setObjectName(QStringLiteral("PopupMenuActividades"));

    // The actions must exist before createRibbon, because the ribbon binds its buttons to them.
    createActions();
    createRibbon();

    // TimerAfterShow's 1 ms interval runs the login on the next turn of the event loop, after the
    // show has finished. TimerLogin polls the pull every 500 ms. TimerTabItemDelete deletes a
    // closed tab 50 ms later.
    TimerAfterShow = new Timer(this);
    TimerAfterShow->setObjectName(QStringLiteral("TimerAfterShow"));
    TimerAfterShow->setEnabled(false);
    TimerAfterShow->setInterval(1);
    TimerAfterShow->setOnTimer([this] { TimerAfterShowTimer(); });
    TimerLogin = new Timer(this);
    TimerLogin->setObjectName(QStringLiteral("TimerLogin"));
    TimerLogin->setEnabled(false);
    TimerLogin->setInterval(500);
    TimerLogin->setOnTimer([this] { TimerLoginTimer(); });
    TimerTabItemDelete = new Timer(this);
    TimerTabItemDelete->setObjectName(QStringLiteral("TimerTabItemDelete"));
    TimerTabItemDelete->setEnabled(false);
    TimerTabItemDelete->setInterval(50);
    TimerTabItemDelete->setOnTimer([this] { TimerTabItemDeleteTimer(); });

    tarvelo::component::ownDesignedChildren(this);
    // Runs last, once every child widget and action exists.
    FormCreate();
}

// A tab's form has no owner and is reached only through the tab's tag object, so each one is
// deleted here, the last tab first. The tabs themselves are children of the tab control.
TMainForm::~TMainForm()
{
    // The list forms in tabs belong to nobody; they go with the window at the end.
    for (int i = TabControlContainer->count() - 1; i >= 0; --i)
        delete tarvelo::component::tagObject(TabControlContainer->widget(i));
}

void TMainForm::FormCreate()
{
    featurecontrol::writeValues();
    // A relative path, so it is looked up from the current working directory. The style sheet
    // applies to the whole application, and only when the file exists and opens; otherwise the
    // default look stays.
    QFile style(QStringLiteral("White-win.style"));
    if (style.exists() && style.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
}

void TMainForm::createActions()
{
    using tarvelo::forms::FormActionList;
    ActionList = new FormActionList(this, QStringLiteral("ActionList"));
    ActionList->setOnExecute([](FormAction *) { DataModuleMain->kelLoadMask(QString(), true); });

    // Every action's update runs the window's own step first, and nothing while the poll runs.
    auto make = [this](FormAction *&member, const char *name, const QString &caption,
                       std::function<void()> execute, FormAction::Handler update = {}) {
        // `member` is a reference, so the field is set before the handlers run. This is why a
        // lambda such as the report ones, which names ActionInformeContactos, sees the action. An
        // empty `execute` leaves the action with no execute handler; the inert actions rely on
        // this.
        member = new FormAction(ActionList, QString::fromLatin1(name), caption);
        if (execute)
            member->setOnExecute([execute](FormAction *) { execute(); });
        member->setOnUpdate([this, update](FormAction *action) {
            // Skipped while the pull is polled, so that ActionListUpdate cannot enable the ribbon
            // mid-pull. The null test covers updates that come before the constructor creates
            // TimerLogin.
            if (TimerLogin && TimerLogin->isEnabled())
                return;
            ActionListUpdate();
            if (update)
                update(action);
        });
        return member;
    };
    // Each list action opens, or selects, the tab of the list form with this class name. The
    // literal's pointer is captured, which is valid because it is a string literal.
    auto list = [this](const char *className) {
        return [this, className] { InsertFrame(QString::fromLatin1(className)); };
    };
    // Used by the settings action and the Actividades, Países and Provincias lists: they are
    // enabled only when the data module's bEdit is set.
    auto editPermission = [](FormAction *action) { action->setEnabled(DataModuleMain->bEdit); };

    make(ActionListContactos, "ActionListContactos", QStringLiteral("Contactos"), list("TKelDBFormListContactos"));
    make(ActionListEventos, "ActionListEventos", QStringLiteral("Calendario"), list("TKelDBFormListEventos"));
    make(ActionListTareas, "ActionListTareas", QStringLiteral("Tareas y eventos"), list("TKelDBFormListTareas"));
    make(ActionListBinarios, "ActionListBinarios", QStringLiteral("Documentos"), list("TKelDBFormListBinarios"));
    make(ActionListActividades, "ActionListActividades", QStringLiteral("Actividades"),
         list("TKelDBFormListActividades"), editPermission);
    make(ActionListPaises, "ActionListPaises", QStringLiteral("Países"), list("TKelDBFormListPaises"), editPermission);
    make(ActionListProvincias, "ActionListProvincias", QStringLiteral("Provincias"), list("TKelDBFormListProvincias"),
         editPermission);
    // The Category property groups the actions: the seven lists go under "KelDB" and the three
    // reports, below, under "Informes".
    for (FormAction *action : {ActionListContactos, ActionListEventos, ActionListTareas, ActionListBinarios,
                               ActionListActividades, ActionListPaises, ActionListProvincias})
        action->setProperty("Category", QStringLiteral("KelDB"));

    // Each report action passes its fixed report id and empty values to ShowFormReport. The action
    // itself is the sender, so its text becomes the report window's caption.
    make(ActionInformeContactos, "ActionInformeContactos", QStringLiteral("Lista de contactos"),
         [this] { ShowFormReport(ActionInformeContactos, QStringLiteral("2"), QString()); });
    make(ActionInformeEventos, "ActionInformeEventos", QStringLiteral("Lista de tareas y eventos"),
         [this] { ShowFormReport(ActionInformeEventos, QStringLiteral("1"), QString()); });
    make(ActionInformeGraficoTareas, "ActionInformeGraficoTareas", QStringLiteral("Gráfico de tareas y eventos"),
         [this] { ShowFormReport(ActionInformeGraficoTareas, QStringLiteral("3"), QString()); });
    for (FormAction *action : {ActionInformeContactos, ActionInformeEventos, ActionInformeGraficoTareas})
        action->setProperty("Category", QStringLiteral("Informes"));

    make(ActionEmpresas, "ActionEmpresas", QStringLiteral("Configuración general..."),
         [this] { ActionEmpresasExecute(); }, editPermission);
    ActionEmpresas->setToolTip(QStringLiteral("Configuración general"));
    make(ActionEmail, "ActionEmail", QStringLiteral("Enviar un correo electrónico..."), [this] { ActionEmailExecute(); });
    make(ActionBuzon, "ActionBuzon", QStringLiteral("Buzón de sugerencias"), [this] { ActionBuzonExecute(); });
    ActionBuzon->setToolTip(QStringLiteral("Buzón de sugerencias y errores"));
    make(ActionAyuda, "ActionAyuda", QStringLiteral("Ayuda"), [this] { ActionAyudaExecute(); });
    ActionAyuda->setShortcut(QKeySequence(Qt::Key_F1));
    // Added to the window so that F1 works while the window has the focus. Qt shortcuts fire only
    // for actions added to a shown widget.
    addAction(ActionAyuda);
    make(ActionCalculadora, "ActionCalculadora", QStringLiteral("Calculadora"), [this] { ActionCalculadoraExecute(); });
    ActionCalculadora->setToolTip(QStringLiteral("Calculadora"));
    make(ActionCalendario, "ActionCalendario", QStringLiteral("Calendario"), [this] { ActionCalendarioExecute(); });
    make(ActionKelEplorer, "ActionKelEplorer", QStringLiteral("Explorador de internet"),
         [this] { ActionKelEplorerExecute(); });
    make(ActionSoporteRemoto, "ActionSoporteRemoto", QStringLiteral("Soporte remoto..."),
         [this] { ActionSoporteRemotoExecute(); });
    make(ActionAcercaDe, "ActionAcercaDe", QStringLiteral("Acerca de..."), [this] { ActionAcercaDeExecute(); });
    // Execute passes m_accesoSender, which runRacceso sets only for the length of the call. If the
    // action is executed any other way, the sender is null and no activity name is passed.
    make(ActionAcceso, "ActionAcceso", QStringLiteral("ActionAcceso"), [this] { ActionAccesoExecute(m_accesoSender); },
         [this](FormAction *action) { ActionAccesoUpdate(action); });

    // Kept for the scripts and the design; they do nothing.
    struct Inert {
        const char *name;
        const char *caption;
    };
    static const Inert inert[] = {
        {"ActionCopiar", "Copiar"},
        {"ActionSalir", "Salir"},
        {"ActionCascade", "Cascada"},
        {"ActionHorizontal", "Horizontal"},
        {"ActionVertical", "Vertical"},
        {"ActionCerrarVentanas", "Cerrar todas las ventanas"},
        {"ActionCustomBars", "ActionCustomBars"},
        {"ActionNotas", "Bloc de notas"},
        {"ActionOptimizarBD", "Compactar y reparar"},
        {"ActionCrearCopia", "Crear copia de seguridad"},
        {"ActionRestaurarCopia", "Restaurar copia de seguridad"},
        {"ActionChat", "Chat On-Line"},
        {"ActionImprimirN", "Impresión de documentos "},
        {"ActionActualizarPrecios", "Actualizar precios de productos"},
        {"ActionActualizarIVA", "Actualizar IVA de productos"},
        {"ActionEnviarN", "Envío de documentos"},
    };
    // Each one still goes through make, so it gets the common update step with ActionListUpdate.
    // ActionChat is created hidden.
    for (const Inert &entry : inert) {
        FormAction *action = nullptr;
        make(action, entry.name, QString::fromUtf8(entry.caption), {});
        if (qstrcmp(entry.name, "ActionCopiar") == 0)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
        else if (qstrcmp(entry.name, "ActionCustomBars") == 0)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
        else if (qstrcmp(entry.name, "ActionChat") == 0)
            action->setVisible(false);
    }
}

void TMainForm::createRibbon()
{
    TabControl *ribbon = TabControlRibbon;
    auto bound = [](SpeedButton *button, FormAction *action) {
        bindRibbonButton(button, action);
        return button;
    };

    // Five pages are built. Image numbers index the main image list. Buttons passed to `bound`
    // follow their action, and the click executes it.
    QWidget *page = ribbonPage(ribbon, QStringLiteral("Inicio"));
    QWidget *row = ribbonGroup(page, QStringLiteral("Gestión de contactos"));
    // Kept as a field because BuildToolbar checks this button's image list to choose the size of
    // the activity icons.
    SpeedButtonContactos = bound(ribbonButton(row, QStringLiteral("SpeedButtonContactos"), QStringLiteral("Contactos"), 0),
                                 ActionListContactos);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonEventos"), QStringLiteral("Calendario"), 1), ActionListEventos);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonTareas"), QStringLiteral("Tareas y eventos"), 2), ActionListTareas);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonBinarios"), QStringLiteral("Documentos"), 3), ActionListBinarios);
    // Not bound to an action: its releases reach eventFilter, which opens the activities menu.
    SpeedButtonPlanificar = ribbonButton(row, QStringLiteral("SpeedButtonPlanificar"),
                                         QStringLiteral("Planificar actividad"), 4);
    SpeedButtonPlanificar->installEventFilter(this);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonEmail"), QStringLiteral("Enviar un email..."), 5), ActionEmail);

    LayoutAccesos = new QWidget(page);
    LayoutAccesos->setObjectName(QStringLiteral("LayoutAccesos"));
    auto *accesos = new QHBoxLayout(LayoutAccesos);
    accesos->setContentsMargins(0, 0, 0, 0);
    ToolBarAccesos = new QWidget(LayoutAccesos);
    ToolBarAccesos->setObjectName(QStringLiteral("ToolBarAccesos"));
    auto *tools = new QHBoxLayout(ToolBarAccesos);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    tools->setAlignment(Qt::AlignLeft);
    accesos->addWidget(ToolBarAccesos);
    // Placeholders until the first pull ends. TimerLoginTimer deletes them and BuildToolbar fills
    // the toolbar with one button per shown activity.
    SpeedButtonDummy1 = ribbonButton(ToolBarAccesos, QStringLiteral("SpeedButtonDummy1"), QStringLiteral("Llamada"), 6);
    SpeedButtonDummy2 = ribbonButton(ToolBarAccesos, QStringLiteral("SpeedButtonDummy2"), QStringLiteral("Reunión"), 7);
    SpeedButtonDummy3 = ribbonButton(ToolBarAccesos, QStringLiteral("SpeedButtonDummy3"), QStringLiteral("Tarea"), 8);
    // Three placeholder buttons at 80 px each. BuildToolbar later sets the real width.
    LayoutAccesos->setFixedWidth(3 * 80);
    // Passing LayoutAccesos as the row moves it into the "Acceso directo" group in place of a new
    // row.
    ribbonGroup(page, QStringLiteral("Acceso directo"), LayoutAccesos);
    endPage(page);

    page = ribbonPage(ribbon, QStringLiteral("Informes"));
    row = ribbonGroup(page, QStringLiteral("Gráficos e informes"));
    bound(ribbonButton(row, QStringLiteral("SpeedButtonInformeContactos"), QStringLiteral("Lista de contactos"), 10),
          ActionInformeContactos);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonInformeEventos"), QStringLiteral("Lista de eventos y tareas"), 11),
          ActionInformeEventos);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonInformeGraficoTareas"),
                       QStringLiteral("Gráfico de tareas y eventos"), 12, 96),
          ActionInformeGraficoTareas);
    endPage(page);

    page = ribbonPage(ribbon, QStringLiteral("Sistema"));
    row = ribbonGroup(page, QStringLiteral("Administración"));
    bound(ribbonButton(row, QStringLiteral("SpeedButtonEmpresas"), QStringLiteral("Configuración general..."), 13, 96),
          ActionEmpresas);
    row = ribbonGroup(page, QStringLiteral("Archivos de sistema"));
    bound(ribbonButton(row, QStringLiteral("SpeedButtonActividades"), QStringLiteral("Actividades"), 14),
          ActionListActividades);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonPaises"), QStringLiteral("Países"), 15), ActionListPaises);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonProvincias"), QStringLiteral("Provincias"), 16),
          ActionListProvincias);
    endPage(page);

    page = ribbonPage(ribbon, QStringLiteral("Extras"));
    row = ribbonGroup(page, QStringLiteral("Aplicaciones"));
    bound(ribbonButton(row, QStringLiteral("SpeedButtonCalculadora"), QStringLiteral("Calculadora"), 17),
          ActionCalculadora);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonKelEplorer"), QStringLiteral("Explorador de internet"), 18),
          ActionKelEplorer);
    // A second button for ActionEmail, wider so that its longer caption wraps in fewer lines.
    bound(ribbonButton(row, QStringLiteral("SpeedButtonEmail2"), QStringLiteral("Enviar un correo electrónico..."), 5,
                       112),
          ActionEmail);
    endPage(page);

    page = ribbonPage(ribbon, QStringLiteral("Ayuda"));
    row = ribbonGroup(page, QStringLiteral("Soporte técnico"));
    bound(ribbonButton(row, QStringLiteral("SpeedButtonAyuda"), QStringLiteral("Ayuda"), 19), ActionAyuda);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonBuzon"), QStringLiteral("Buzón de sugerencias"), 20), ActionBuzon);
    bound(ribbonButton(row, QStringLiteral("SpeedButtonSoporteRemoto"), QStringLiteral("Soporte remoto..."), 21),
          ActionSoporteRemoto);
    row = ribbonGroup(page, QStringLiteral("Tarvelo Cloud"));
    bound(ribbonButton(row, QStringLiteral("SpeedButtonAcercaDe"), QStringLiteral("Acerca de..."), 22), ActionAcercaDe);
    endPage(page);

    // Stays disabled until ActionListUpdate finds the busy indicator stopped, that is, after the
    // pull.
    TabControlRibbon->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Show, login and the sync poll

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window restored by the desktop is not a new show.
    if (!event->spontaneous())
        TimerAfterShow->setEnabled(true);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // The placement is saved only when the close was accepted and there is a data path to save it
    // under.
    if (const QString file = placementFile(); event->isAccepted() && !file.isEmpty())
        tarvelo::ui::saveWindowPlacement(this, file, QStringLiteral("TMainForm"));
}

QString TMainForm::placementFile()
{
    // Empty while there is no data module; the constructor and closeEvent then skip restoring and
    // saving.
    return DataModuleMain ? DataModuleMain->sPath + QStringLiteral("window.ini") : QString();
}

void TMainForm::Terminate()
{
    // Leaves the event loop with code 0. The window is not closed here.
    QCoreApplication::exit(0);
}

QWidget *TMainForm::CreateListForm(const QString &Name, QObject *owner)
{
    // Returns null for a class name that is not known. A null owner is used for tab forms, which
    // are then freed by the destructor or by their own close.
    return tarvelo::forms::createFormByClassName(Name, owner);
}

void TMainForm::TimerAfterShowTimer()
{
    // Disabled first: with a 1 ms interval, the modal login's own event loop would otherwise fire
    // the timer again.
    TimerAfterShow->setEnabled(false);
    auto *login = new TFormLogin(this, sProgramFolder);
    // Declining the login ends the program.
    if (login->exec() != QDialog::Accepted) {
        Terminate();
        return;
    }
    // Disabled again because this also runs after the settings dialog clears the cache, when the
    // ribbon was in use.
    TabControlRibbon->setEnabled(false);
    LabelSyncNotice->hide(); // the new login's pull tells its own outcome
    // The guest with its published password may look but not write; the title and the status
    // line say so.
    const bool readOnly = DataModuleMain->isReadOnlyAccount();
    setWindowTitle(DataModuleMain->sSoftware + (readOnly ? QStringLiteral(" (sólo lectura)") : QString()));
    LabelSoloLectura->setVisible(readOnly);
    // The main configuration is applied before the poll starts, and the poll then waits for the
    // pull.
    DataModuleMain->SetMainConfig(this);
    TimerLogin->setEnabled(true);
}

void TMainForm::TimerLoginTimer()
{
    // The backup component's Tag reports the pull: 0 means it is running and 1 means it has ended.
    // Any other value hides the label and stops the indicator, while the poll goes on.
    const int syncDone = DataModuleMain->FDSQLiteBackup->Tag();
    const bool pulling = syncDone == 0;
    LabelSync->setVisible(pulling);
    // The last table's progress would stand still while the backup goes up, as if it hung.
    if (pulling && DataModuleMain->isSavingBackup())
        LabelSync->setText(QStringLiteral("Guardando la copia de seguridad…"));
    else if (pulling)
        LabelSync->setText(QStringLiteral("Sincronizando... ") + QString(DataModuleMain->sTableSync)
                           + QStringLiteral(" (") + QString::number(DataModuleMain->nRowsSync.load())
                           + QStringLiteral(")"));
    AniIndicator->setVisible(pulling);
    // The indicator's running state is what ActionListUpdate checks to enable the ribbon and
    // refresh the notice. The updates resume once TimerLogin is disabled below.
    AniIndicator->setRunning(pulling);
    if (syncDone != 1)
        return;

    TimerLogin->setEnabled(false);
    showIncompleteSync();
    // A new login gets a new hidden events list, made on the data just pulled.
    delete MainFormEvents.data();
    // Owned by the window and never put in a tab. Shortcut activities go to it when no events or
    // tasks tab is active.
    MainFormEvents = CreateListForm(QStringLiteral("TKelDBFormListEventos"), this);
    if (TKelDBFormList *events = asList(MainFormEvents))
        events->setFormStyle(TKelDBFormList::FormStyleKind::StayOnTop);
    // Through guarded pointers, so at a later login, when the placeholders are already gone, these
    // delete null.
    delete SpeedButtonDummy1.data();
    delete SpeedButtonDummy2.data();
    delete SpeedButtonDummy3.data();
    BuildToolbar();

    // Only these three values open a tab; any other value leaves the window empty.
    const QString start = configText("IniciarCon");
    if (start == QLatin1String("Contactos"))
        InsertFrame(QStringLiteral("TKelDBFormListContactos"));
    else if (start == QLatin1String("Calendario"))
        InsertFrame(QStringLiteral("TKelDBFormListEventos"));
    else if (start == QLatin1String("Tareas"))
        InsertFrame(QStringLiteral("TKelDBFormListTareas"));
}

// ---------------------------------------------------------------------------------------------
// Action updates

// A pull that stopped half way must not look finished. The text stays until the tables it names
// have been pulled whole (a list's "Refrescar") or the next login starts.
void TMainForm::showIncompleteSync()
{
    // An empty list hides the notice; otherwise the notice names every table that is still
    // incomplete.
    const QStringList tables = DataModuleMain->incompletePulls();
    LabelSyncNotice->setVisible(!tables.isEmpty());
    if (!tables.isEmpty())
        LabelSyncNotice->setText(QStringLiteral("La sincronización no terminó (%1): se completará en el próximo "
                                                "inicio de sesión o con «Refrescar».")
                                     .arg(tables.join(QStringLiteral(", "))));
}

void TMainForm::ActionListUpdate()
{
    // Refreshed only while the notice is shown and no pull runs, so a Refrescar that completes the
    // tables hides it. A hidden notice stays hidden until the next login's pull ends.
    if (!AniIndicator->isRunning() && !LabelSyncNotice->isHidden())
        showIncompleteSync();
    ImagenFondo->setVisible(TabControlContainer->count() == 0);
    // Every action update ties the ribbon's state to the busy indicator.
    TabControlRibbon->setEnabled(!AniIndicator->isRunning());
    // TabControlContainerChange clears the flag on every list, and this sets it back on the active
    // one only.
    if (TKelDBFormList *list = asList(activeTabForm()))
        list->bEnabledActions = true;
}

void TMainForm::ActionAccesoUpdate(FormAction *action)
{
    // A shortcut creates an event, which a read-only account cannot.
    bool enabled = !DataModuleMain->isReadOnlyAccount();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && tarvelo::component::inheritsClass(window, u"TKelDBFormEventos")) {
            enabled = false;
            break;
        }
    }
    action->setEnabled(enabled);
}

QWidget *TMainForm::activeTabForm() const
{
    QWidget *tab = TabControlContainer->currentWidget();
    // The form is the current tab's tag object. The result is null when there are no tabs, or when
    // the tab's form was unlinked on close.
    return tab ? qobject_cast<QWidget *>(tarvelo::component::tagObject(tab)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tabs

void TMainForm::InsertFrame(const QString &Name)
{
    // HelpKeyword holds the class name, so asking for a list that is already open selects its tab
    // instead of opening it twice.
    for (int i = 0; i < TabControlContainer->count(); ++i) {
        auto *tab = qobject_cast<TabItemContainer *>(TabControlContainer->widget(i));
        if (tab && tab->HelpKeyword == Name) {
            TabControlContainer->setCurrentIndex(i);
            return;
        }
    }

    // A list whose class is not part of this build opens nothing.
    QWidget *form = CreateListForm(Name, nullptr);
    if (!form)
        return;
    FCurrentFrame = form;
    // A list form is set to the normal style; any other form has its stay-on-top flag cleared
    // instead.
    if (TKelDBFormList *list = asList(form))
        list->setFormStyle(TKelDBFormList::FormStyleKind::Normal);
    else
        form->setWindowFlag(Qt::WindowStaysOnTopHint, false);

    // Made without a parent; addTab reparents it into the tab control.
    auto *tab = new TabItemContainer;
    tab->HelpKeyword = Name;
    // The tag object is the only link from the tab to its form. activeTabForm, the destructor and
    // a tab close all use it.
    tarvelo::component::setTagObject(tab, form);
    const int index = TabControlContainer->addTab(tab, form->windowTitle());
    // Icon 1 marks the current tab; TabControlContainerChange moves it to whichever tab is
    // selected.
    TabControlContainer->setTabImageIndex(index, 1);

    // Only the form's PanelContainer is shown, moved into the tab. The form's own window is not
    // shown, and a form without that panel gives an empty tab.
    if (auto *panel = tarvelo::component::findComponent<QWidget>(form, u"PanelContainer")) {
        tab->layout()->addWidget(panel);
        panel->show();
    }
    TabControlContainer->setCurrentWidget(tab);
    DataModuleMain->bLoading = false;
}

void TMainForm::TabControlContainerChange()
{
    const int current = TabControlContainer->currentIndex();
    for (int i = 0; i < TabControlContainer->count(); ++i) {
        // Only the current tab shows icon 1; -1 removes the icon from every other tab.
        TabControlContainer->setTabImageIndex(i, i == current ? 1 : -1);
        if (TKelDBFormList *list = asList(tarvelo::component::tagObject(TabControlContainer->widget(i))))
            list->bEnabledActions = false;
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse releases are handled here. The event is always passed on to the base filter, so
    // the watched widget still receives it.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched == SpeedButtonPlanificar) {
            // After the button's own release handling, so that it is not left pressed.
            QMetaObject::invokeMethod(this, [this] { SpeedButtonPlanificarMouseUp(); }, Qt::QueuedConnection);
        } else if (auto *bar = qobject_cast<QTabBar *>(watched)) {
            // The position is made relative to the tab it falls on. For a tab whose left edge is
            // at x 120, a release at x 130 gives 10, which closes the tab; a release at x 145
            // gives 25, which does nothing.
            const int index = bar->tabAt(mouse->position().toPoint());
            if (index >= 0) {
                const QRect rect = bar->tabRect(index);
                TabItemContainerMouseUp(TabControlContainer->widget(index), mouse->button(),
                                        mouse->position() - QPointF(rect.topLeft()));
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::TabItemContainerMouseUp(QWidget *tab, Qt::MouseButton, const QPointF &pos)
{
    // Any mouse button counts. A container tag of 1 means a close is already pending, so a second
    // release before the timer runs is ignored.
    if (!tab || pos.x() >= kTabIconWidth || tarvelo::component::tag(TabControlContainer) == 1)
        return;
    tarvelo::component::setTag(TabControlContainer, 1);
    // FCurrentFrame is left pointing at the closed form.
    FCurrentFrame = qobject_cast<QWidget *>(tarvelo::component::tagObject(tab));
    // The list form frees itself once closed.
    if (FCurrentFrame)
        FCurrentFrame->close();
    // Unlinked at once, so that activeTabForm and the destructor can no longer reach the form
    // being closed.
    tarvelo::component::setTagObject(tab, nullptr);
    if (TabControlContainer->currentIndex() >= 0)
        tarvelo::component::setTag(tab, TabControlContainer->currentIndex());
    // The tab goes outside its own mouse event.
    tarvelo::component::setTagObject(TimerTabItemDelete, tab);
    TimerTabItemDelete->setEnabled(true);
}

void TMainForm::TimerTabItemDeleteTimer()
{
    TimerTabItemDelete->setEnabled(false);
    QObject *tab = tarvelo::component::tagObject(TimerTabItemDelete);
    // One before the remembered index, and never less than 0, so closing tab 0 selects the new
    // first tab.
    const int index = tab ? std::max(tarvelo::component::tag(tab) - 1, 0) : 0;
    // Deleting the tab removes it from the tab control.
    delete tab;
    tarvelo::component::setTagObject(TimerTabItemDelete, nullptr);
    // Clearing the container's tag lets the next close go ahead.
    tarvelo::component::setTag(TabControlContainer, 0);
    if (TabControlContainer->count() > 0) {
        TabControlContainer->setCurrentIndex(index);
        TabControlContainer->setTabImageIndex(index, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Activity shortcuts

void TMainForm::BuildToolbar()
{
    TDataModuleMain *dm = DataModuleMain;
    ToolBarAccesos->setUpdatesEnabled(false);
    const QObjectList children = ToolBarAccesos->children();
    // Only SpeedButton children are removed, the last first, so the toolbar's layout stays in
    // place to be filled again.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (tarvelo::component::isKind(*it, Kind::SpeedButton))
            delete *it;
    }

    // The 64 px activity icons are used only when the Contactos button uses the 64 px main list;
    // otherwise the 32 px icons are used.
    tarvelo::ui::ImageList *images = SpeedButtonContactos->images() == dm->cxImageListMain64x64
        ? dm->ImageListActividades64
        : dm->ImageListActividades32;
    tarvelo::dataset::TableObject *actividades = dm->Actividades;
    int width = 0;
    // Walks the Actividades table and leaves its cursor at the end. Only rows whose Mostrar is
    // true get a button.
    for (actividades->First(); !actividades->Eof(); actividades->Next()) {
        if (!actividades->FieldByName(QStringLiteral("Mostrar"))->AsBoolean())
            continue;
        auto *button = new SpeedButton(ToolBarAccesos);
        tarvelo::component::addComponent(this, button);
        button->setProperty("StyleLookup", kRibbonButtonStyle);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFixedSize(80, 75);
        button->setIconSize(QSize(32, 32));
        button->setImages(images);
        button->setImageIndex(actividades->FieldByName(QStringLiteral("Imagen"))->AsInteger());
        button->setText(actividades->FieldByName(QStringLiteral("Nombre"))->AsString());
        // Each button follows ActionAcceso's enabled state, now and on every change. Its click
        // passes the button itself, whose text becomes the activity name.
        button->setEnabled(ActionAcceso->isEnabled());
        connect(ActionAcceso, &QAction::changed, button, [this, button] { button->setEnabled(ActionAcceso->isEnabled()); });
        connect(button, &QAbstractButton::clicked, this, [this, button] { runAcceso(button); });
        ToolBarAccesos->layout()->addWidget(button);
        width += button->width();
    }
    ToolBarAccesos->setUpdatesEnabled(true);
    // The group's width is the sum of the buttons' widths: 0 when no activity is shown, so the
    // group collapses to its caption.
    LayoutAccesos->setFixedWidth(width);
}

void TMainForm::SpeedButtonPlanificarMouseUp()
{
    TDataModuleMain *dm = DataModuleMain;
    // The menu is rebuilt on every press and lists every activity, whatever its Mostrar value.
    // Each item's enabled state is taken once, here, unlike the toolbar buttons, which follow the
    // action.
    PopupMenuActividades->clear();
    // The icon size depends on the screen scale: the 32 px icons up to scale 1, and the 64 px
    // icons above it.
    tarvelo::ui::ImageList *images = dm->GetScreenScale() <= 1 ? dm->ImageListActividades32 : dm->ImageListActividades64;
    tarvelo::dataset::TableObject *actividades = dm->Actividades;
    for (actividades->First(); !actividades->Eof(); actividades->Next()) {
        const QString name = actividades->FieldByName(QStringLiteral("Nombre"))->AsString();
        auto *item = new QAction(name, PopupMenuActividades);
        tarvelo::component::addComponent(this, item);
        item->setToolTip(name);
        item->setIcon(images->icon(actividades->FieldByName(QStringLiteral("Imagen"))->AsInteger()));
        item->setEnabled(ActionAcceso->isEnabled());
        connect(item, &QAction::triggered, this, [this, item] { runAcceso(item); });
        PopupMenuActividades->addAction(item);
    }
    // Opened under the button, at its bottom-left corner.
    PopupMenuActividades->popup(SpeedButtonPlanificar->mapToGlobal(SpeedButtonPlanificar->rect().bottomLeft()));
}

void TMainForm::runAcceso(QObject *sender)
{
    // Set only around Execute, so the sender is seen by ActionAccesoExecute and by nothing after
    // it.
    m_accesoSender = sender;
    ActionAcceso->Execute();
    m_accesoSender = nullptr;
}

void TMainForm::ActionAccesoExecute(QObject *Sender)
{
    QWidget *target = nullptr;
    QString contact;
    // The activity goes to the active events or tasks list. From a contacts list, it goes to the
    // hidden events list, with the name of the contact on the current row.
    if (QWidget *form = activeTabForm()) {
        if (tarvelo::component::isClass(form, u"TKelDBFormListEventos")
            || tarvelo::component::isClass(form, u"TKelDBFormListTareas")) {
            target = form;
        } else if (tarvelo::component::isClass(form, u"TKelDBFormListContactos")) {
            if (TKelDBFormList *list = asList(form))
                contact = list->QueryMaster->FieldByName(QStringLiteral("Nombre"))->AsString();
        }
    }
    if (!target)
        target = MainFormEvents;
    // No events list yet (the first pull has not finished) or an event being edited.
    if (!target || recordFormVisible(MainFormEvents) || recordFormVisible(target))
        return;
    QString activity;
    if (auto *button = qobject_cast<QAbstractButton *>(Sender))
        activity = button->text();
    else if (auto *item = qobject_cast<QAction *>(Sender))
        activity = item->text();
    // Called by name: the target must have an invokable CrearActividad that takes two QStrings. If
    // it has none, Qt does nothing and returns false.
    QMetaObject::invokeMethod(target, "CrearActividad", Q_ARG(QString, contact), Q_ARG(QString, activity));
}

// ---------------------------------------------------------------------------------------------
// Mail, settings, reports and the small windows

void TMainForm::ActionEmailExecute()
{
    TDataModuleMain *dm = DataModuleMain;
    QString to;
    // The configured subject and body are the defaults. From an events list, the recipient is the
    // mail of the row's contact, found with Locate, and the row's message comes before the
    // configured body.
    QString subject = configText("EmailAsunto");
    QString body = configText("EmailCuerpo");
    TKelDBFormList *list = asList(activeTabForm());
    if (list && tarvelo::component::inheritsClass(list, u"TKelDBFormListEventos")) {
        tarvelo::dataset::Query *row = list->QueryMaster;
        const QString contact = row->FieldByName(QStringLiteral("ID_CONTACTOS"))->AsString();
        if (dm->Contactos->Locate(QStringLiteral("ID_CONTACTOS"), contact))
            to = dm->Contactos->FieldByName(QStringLiteral("Email"))->AsString();
        subject = row->FieldByName(QStringLiteral("Asunto"))->AsString();
        body = row->FieldByName(QStringLiteral("Mensaje"))->AsString() + body;
    }
    // Any list whose query has an Email field, such as the contacts list, sets the recipient from
    // its current row. This overrides what was found above.
    if (list) {
        if (tarvelo::dataset::Field *email = list->QueryMaster->FindField(QStringLiteral("Email")))
            to = email->AsString();
    }
    dm->SendEmail(to, subject, body, QString());
}

void TMainForm::ActionBuzonExecute()
{
    TDataModuleMain *dm = DataModuleMain;
    // The subject joins the configured name and mail with the software's name and version; the
    // body is an empty HTML paragraph.
    const QString subject = QStringLiteral("%1 - %2 - %3 %4")
                                .arg(configText("Nombre"), configText("Email"), dm->sSoftware, dm->sVersion);
    dm->SendEmail(kSupportEmail, subject, QStringLiteral("<html><body><p>&nbsp;</p></body></html>"), QString());
}

void TMainForm::ActionEmpresasExecute()
{
    const auto &create = shellWindowOpeners().createSettingsDialog;
    if (!create) {
        notAvailable();
        return;
    }
    TDataModuleMain *dm = DataModuleMain;
    // The configuration row is pulled fresh from the cloud, then put into edit so that the dialog
    // edits that row.
    dm->QueryEntities(QStringLiteral("CONFIGURACION"), dm->Configuracion);
    dm->Configuracion->Edit();
    QDialog *dialog = create(this);
    bool accepted = false;
    bool deleteCache = false;
    bool saved = false;
    try {
        accepted = dialog->exec() == QDialog::Accepted;
        if (accepted) {
            // Looked up first as a registered component and then as a child widget. A missing box
            // means no cache delete.
            auto *box = tarvelo::component::findComponent<QCheckBox>(dialog, u"CheckBoxDeleteCache");
            if (!box)
                box = dialog->findChild<QCheckBox *>(QStringLiteral("CheckBoxDeleteCache"));
            deleteCache = box && box->isChecked();
            // Saved to the cloud first. The row is posted locally, and the configuration applied,
            // only when that save succeeded.
            saved = dm->SaveEntities(dm->Configuracion, QStringLiteral("CONFIGURACION"), QStringLiteral("UPDATE"));
            if (saved) {
                dm->Configuracion->Post();
                dm->SetMainConfig(this);
            }
        }
    } catch (...) {
        // On any exception the edit is cancelled and the dialog freed before the exception goes
        // on.
        dm->Configuracion->Cancel();
        delete dialog;
        throw;
    }
    // A failed save leaves the row as it was pulled; the user is told, as the dialog closed as if
    // all went well.
    dm->Configuracion->Cancel();
    delete dialog;
    if (accepted && !saved)
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning,
                                       QStringLiteral("No se ha podido guardar la configuración en la nube. "
                                                      "Los cambios no se han aplicado."),
                                       tarvelo::ui::Button::Ok);

    // Clears the local cache and runs the login sequence directly: the login dialog is shown
    // again, and a new pull follows.
    if (accepted && deleteCache) {
        dm->DeleteCacheLocalSQL();
        TabControlRibbon->setEnabled(false);
        TimerAfterShowTimer();
    }
}

void TMainForm::ShowFormReport(QObject *Sender, const QString &sReport, const QString &sValues)
{
    const auto &show = shellWindowOpeners().showReportForm;
    if (!show) {
        notAvailable();
        return;
    }
    const auto *action = qobject_cast<QAction *>(Sender);
    // The report window is given the sender's text when the sender is an action, and an empty
    // caption otherwise.
    show(this, action ? action->text() : QString(), sReport, sValues);
}

void TMainForm::ActionAyudaExecute()
{
    const QString file = DataModuleMain->sPath + QStringLiteral("Ayuda.pdf");
    // Opening a missing file shows nothing at all, so the user is told where the help belongs.
    if (!QFile::exists(file)) {
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning,
                                       QStringLiteral("No se encuentra el archivo de ayuda:\n%1")
                                           .arg(QDir::toNativeSeparators(file)),
                                       tarvelo::ui::Button::Ok);
        return;
    }
    DataModuleMain->OpenShellFile(file);
}

void TMainForm::ActionCalculadoraExecute()
{
    // A button that starts nothing would look broken: the user is told why nothing opened.
    if (!StartCalculator())
        tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Warning, kNoCalculatorText,
                                       tarvelo::ui::Button::Ok);
}

bool TMainForm::StartCalculator()
{
#ifdef Q_OS_WIN
    // On Windows the system calculator is started by name. The result is whether the process
    // started.
    return QProcess::startDetached(QStringLiteral("calc.exe"), {});
#else
    // The desktop's own calculator, the first one installed that starts.
    for (const char *name : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty() && QProcess::startDetached(program, {}))
            return true;
    }
    return false;
#endif
}

void TMainForm::ActionCalendarioExecute()
{
    // An opener that is not set shows the not-available notice; ActionAcercaDeExecute does the
    // same.
    if (const auto &show = shellWindowOpeners().showCalendar)
        show(this);
    else
        notAvailable();
}

void TMainForm::ActionKelEplorerExecute()
{
    DataModuleMain->OpenShellFile(kExplorerUrl);
}

void TMainForm::ActionSoporteRemotoExecute()
{
    DataModuleMain->OpenShellFile(kRemoteSupportUrl);
}

void TMainForm::ActionAcercaDeExecute()
{
    if (const auto &show = shellWindowOpeners().showAbout)
        show(this);
    else
        notAvailable();
}

void TMainForm::notAvailable()
{
    // The common answer for a window whose opener is not set: an information box with only OK.
    tarvelo::ui::dialogs().message(tarvelo::ui::MessageKind::Information,
                                   QStringLiteral("Esta ventana no está disponible en esta versión."),
                                   tarvelo::ui::Button::Ok);
}

#pragma once

#include "platform/component/Tags.h"

#include <QMainWindow>
#include <QPointer>
#include <QPointF>
#include <QString>

class BusyIndicator;
class QFrame;
class QLabel;
class QMenu;
namespace tarvelo::component { class Timer; }
namespace tarvelo::forms {
class FormAction;
class FormActionList;
}
namespace tarvelo::widgets {
class SpeedButton;
class TabControl;
}

// A page of the main window's tab container: it holds one list form's PanelContainer. Its help
// keyword is the list form's class name; TagObject is the list form (cleared while the tab is
// closed); Tag is, while the tab is being deleted, the index of the tab that was active then.
class TabItemContainer : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString HelpKeyword MEMBER HelpKeyword)
public:
    explicit TabItemContainer(QWidget *parent = nullptr);
    QString HelpKeyword;
};

// The main window. It is reached through the global MainForm.
//
// Once shown it runs the login dialog; any result but Accepted ends the program. After a
// successful login it disables the ribbon and polls the data module's sync-done flag every 500 ms,
// showing the pull's progress in its status line; once the flag is 1 it makes the hidden events
// list behind the activity shortcuts, builds the shortcuts and opens the start list of
// CONFIGURACION IniciarCon. List forms open as tabs of TabControlContainer, one per class.
//
// The periodic update of its actions is skipped while the poll runs, so nothing started from the
// ribbon touches the data module's tables while the pull worker writes them. Main thread only.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Where the login dialog looks for the "cfg.ini" beside the program (the executable's folder
    // when empty).
    QString sProgramFolder;

    // The list form being opened (InsertFrame) or closed (a tab's close).
    QPointer<QWidget> FCurrentFrame;
    // The hidden events list that receives the activity shortcuts when no events, tasks or
    // contacts tab is selected; made when a pull has finished, none until then.
    QPointer<QWidget> MainFormEvents;

    // ---- components, found by these names
    tarvelo::widgets::TabControl *TabControlRibbon = nullptr;
    QFrame *Line1 = nullptr;
    QWidget *LayoutStatus = nullptr;
    QLabel *LabelSync = nullptr;
    QLabel *LabelSoloLectura = nullptr; // shown while a read-only account is open
    // A row of its own under the ribbon, wrapped to the window's width: a pull that did not end.
    QLabel *LabelSyncNotice = nullptr;
    BusyIndicator *AniIndicator = nullptr;
    tarvelo::widgets::TabControl *TabControlContainer = nullptr;
    QLabel *ImagenFondo = nullptr;
    QWidget *LayoutAccesos = nullptr;
    QWidget *ToolBarAccesos = nullptr;
    QPointer<tarvelo::widgets::SpeedButton> SpeedButtonDummy1;
    QPointer<tarvelo::widgets::SpeedButton> SpeedButtonDummy2;
    QPointer<tarvelo::widgets::SpeedButton> SpeedButtonDummy3;
    tarvelo::widgets::SpeedButton *SpeedButtonPlanificar = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonContactos = nullptr;
    QMenu *PopupMenuActividades = nullptr;
    tarvelo::component::Timer *TimerAfterShow = nullptr;
    tarvelo::component::Timer *TimerLogin = nullptr;
    tarvelo::component::Timer *TimerTabItemDelete = nullptr;

    tarvelo::forms::FormActionList *ActionList = nullptr;
    tarvelo::forms::FormAction *ActionListContactos = nullptr;
    tarvelo::forms::FormAction *ActionListEventos = nullptr;
    tarvelo::forms::FormAction *ActionListTareas = nullptr;
    tarvelo::forms::FormAction *ActionListBinarios = nullptr;
    tarvelo::forms::FormAction *ActionListActividades = nullptr;
    tarvelo::forms::FormAction *ActionListPaises = nullptr;
    tarvelo::forms::FormAction *ActionListProvincias = nullptr;
    tarvelo::forms::FormAction *ActionInformeContactos = nullptr;
    tarvelo::forms::FormAction *ActionInformeEventos = nullptr;
    tarvelo::forms::FormAction *ActionInformeGraficoTareas = nullptr;
    tarvelo::forms::FormAction *ActionEmpresas = nullptr;
    tarvelo::forms::FormAction *ActionEmail = nullptr;
    tarvelo::forms::FormAction *ActionBuzon = nullptr;
    tarvelo::forms::FormAction *ActionAyuda = nullptr;
    tarvelo::forms::FormAction *ActionCalculadora = nullptr;
    tarvelo::forms::FormAction *ActionCalendario = nullptr;
    tarvelo::forms::FormAction *ActionKelEplorer = nullptr;
    tarvelo::forms::FormAction *ActionSoporteRemoto = nullptr;
    tarvelo::forms::FormAction *ActionAcercaDe = nullptr;
    tarvelo::forms::FormAction *ActionAcceso = nullptr;

    // ---- public operations
    // Rebuilds the activity shortcut buttons: one per Actividades row whose Mostrar is true, in
    // the table's order; LayoutAccesos gets their total width (0 when none is shown). The
    // activities list, which cannot see this class, calls it by name on
    // tarvelo::widgets::mainForm() after each save or delete.
    Q_INVOKABLE void BuildToolbar();
    // Opens the list form of the registered class `Name` in a tab of its own, or selects its tab
    // when one is open already. A class that is not registered opens nothing.
    Q_INVOKABLE void InsertFrame(const QString &Name);
    // Opens the report parameter form of report `sReport` with the default values `sValues`,
    // captioned with the caption of the action `Sender`.
    void ShowFormReport(QObject *Sender, const QString &sReport, const QString &sValues);

    // ---- handlers
    // Runs the login dialog; a login that succeeded disables the ribbon, dresses the window and
    // starts the poll.
    void TimerAfterShowTimer();
    // One tick of the poll of the sync-done flag.
    void TimerLoginTimer();
    void TabControlContainerChange();
    // A mouse button released on a tab, at `pos` from the tab's top-left corner: within the
    // first 20 units (the icon) it closes the tab.
    void TabItemContainerMouseUp(QWidget *tab, Qt::MouseButton Button, const QPointF &pos);
    void TimerTabItemDeleteTimer();
    void SpeedButtonPlanificarMouseUp();
    // `Sender` is the shortcut button or menu item that fired ActionAcceso (its text names the
    // activity). The target events list is called by name: its class declares
    // Q_INVOKABLE void CrearActividad(const QString &sContacto, const QString &sActividad).
    void ActionAccesoExecute(QObject *Sender);
    void ActionEmailExecute();
    void ActionBuzonExecute();
    void ActionEmpresasExecute();
    void ActionAyudaExecute();
    void ActionCalculadoraExecute();
    void ActionCalendarioExecute();
    void ActionKelEplorerExecute();
    void ActionSoporteRemotoExecute();
    void ActionAcercaDeExecute();

    // The addresses behind the suggestion mail, the web browser and remote-support actions.
    static const QString kSupportEmail;
    static const QString kExplorerUrl;
    static const QString kRemoteSupportUrl;
    // Shown by "Calculadora" when no calculator program could be started.
    static const QString kNoCalculatorText;

protected:
    void showEvent(QShowEvent *event) override;
    // Keeps the window's size, place and maximised state for the next start.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Ends the event loop, and so the program.
    virtual void Terminate();
    // A new list form of the registered class `Name` owned by `owner` (may be null), or null
    // when there is no such class.
    virtual QWidget *CreateListForm(const QString &Name, QObject *owner);
    // Runs the calculator of the desktop; false when none could be started.
    virtual bool StartCalculator();

private:
    void FormCreate();
    void createRibbon();
    void createActions();
    // The step run for every action update before the action's own handler.
    void ActionListUpdate();
    // Shows in the status line which tables the last pulls left unfinished; hides it when none.
    void showIncompleteSync();
    void ActionAccesoUpdate(tarvelo::forms::FormAction *action);
    // The form of the selected tab, or null.
    QWidget *activeTabForm() const;
    // Fires ActionAcceso for `sender` (a shortcut button or a menu item).
    void runAcceso(QObject *sender);
    void notAvailable();
    // The file of this machine's data folder that keeps the window's placement; empty without a
    // data module.
    static QString placementFile();

    QPointer<QObject> m_accesoSender;
};

extern TMainForm *MainForm;

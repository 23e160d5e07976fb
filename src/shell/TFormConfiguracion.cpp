/*
 * A settings dialog built in code, whose tabs hold controls bound through DataSourceConfiguracion
 * to the data module's Configuracion row, plus an extra-fields tab handed to a registered set-up
 * callback. The constructor builds the tabs and wires the buttons. It then runs FormCreate, which
 * loads the pictures, colours, bold flag and opened mail password into controls that are not
 * bound, and only after that connects the signature handlers. Every direct write goes through
 * writeConfigField, which puts the table into edit state when it is browsing. "Aceptar" writes the
 * colours and the sealed password, then closes with mrOk. The signature page switches between the
 * bound memo and an HTML editor laid over it, copying the editor's HTML into the field named by
 * the component tag; handler errors pass through guarded and leave the dialog open.
 */
#include "TFormConfiguracion.h"

#include "UnitFormHTML.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/TableObject.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FailureMessage.h"
#include "platform/util/FailureCause.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/KeepOnScreen.h"
#include "platform/widgets/ComboEdit.h"
#include "platform/widgets/CustomEdit.h"
#include "platform/widgets/DataCheckBox.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/IntegerColor.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/SpeedButton.h"
#include "platform/widgets/TabControl.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

using tarvelo::dataset::Field;
using tarvelo::dataset::FieldKind;
using namespace tarvelo::widgets;

namespace {

// Filter for the picture chooser; the two JPEG entries differ only in extension, and ChangeImage
// still checks that the chosen bytes decode as a picture.
const QString kPictureFilter =
    QStringLiteral("JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;PNG (*.png)");

// Function-local static shared by every dialog; it stays an empty function until
// setFieldEditorSetUp is called, and FormCreate then skips it.
TFormConfiguracion::FieldEditorSetUp &fieldEditorSetUp()
{
    static TFormConfiguracion::FieldEditorSetUp setUp;
    return setUp;
}

// A numeric column read as an integer; null reads as 0.
qint64 integerOf(const Field *field)
{
    // A missing field and a null one both give 0, so callers can pass configField results
    // unchecked.
    if (!field || field->IsNull())
        return 0;
    // Text columns are parsed after trimming: " 42 " gives 42, while "12a" or an empty string fail
    // the parse and give 0 rather than throwing.
    if (field->kind() == FieldKind::String || field->kind() == FieldKind::Memo) {
        bool ok = false;
        const qint64 value = field->AsString().trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
    // Every other kind is read through AsLargeInt.
    return field->AsLargeInt();
}

// Sets the object name and returns the same pointer with its own type, so creating, naming and
// storing a widget fit in one expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TColorBox

TColorBox::TColorBox(QWidget *parent) : QToolButton(parent)
{
    // The icon size fixes the swatch size, since setColor sizes its pixmap from iconSize().
    setIconSize(QSize(48, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setColor(Qt::black);
    connect(this, &QToolButton::clicked, this, &TColorBox::chooseColor);
}

void TColorBox::setColor(const QColor &color)
{
    // Compared before assigning so colorChanged fires only on a real change, while the swatch is
    // redrawn every time.
    const bool same = color == m_color;
    m_color = color;
    QPixmap swatch(iconSize());
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(Qt::gray);
    painter.setBrush(QColor(color.rgb())); // shown opaque, as the colour box has no alpha
    // Inset by one pixel so the right and bottom edges of the outline fall inside the pixmap: a
    // 48x16 swatch gets a rectangle from 0,0 spanning 47 by 15.
    painter.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    // The painter must be finished before the pixmap is turned into an icon.
    painter.end();
    setIcon(QIcon(swatch));
    if (!same)
        emit colorChanged(m_color);
}

void TColorBox::chooseColor()
{
    // A cancelled colour dialog returns no value and the box keeps its colour.
    if (const std::optional<QColor> chosen = tarvelo::ui::dialogs().color(m_color))
        setColor(*chosen);
}

// ---------------------------------------------------------------------------------------------
// Building the dialog

TFormConfiguracion::TFormConfiguracion(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración general"));
    resize(900, 589);
    // Without an owner the dialog is centred on the primary screen; with one, placement is left to
    // Qt relative to the parent.
    if (!owner) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        tarvelo::ui::keepOnScreen(this);
    }
    // Keys reported by the platform's key hook are routed to FormKeyDown, which can rewrite the
    // key and character in place.
    setOnKeyDown([this](QObject *sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift) {
        FormKeyDown(sender, key, keyChar, shift);
    });

    auto *rows = new QVBoxLayout(this);
    TabControl = named(new tarvelo::widgets::TabControl(this), "TabControl");
    rows->addWidget(TabControl, 1);
    // Tab order is Sistema, Firma de correo, Apariencia, then Campos adicionales; buildFirma and
    // buildApariencia add their pages to TabControl, so it must exist first.
    buildSistema();
    buildFirma();
    buildApariencia();
    // PanelCampos is left empty here; FormCreate hands the whole dialog to the registered
    // field-editor set-up.
    TabItemCampos = named(new QWidget, "TabItemCampos");
    auto *campos = new QVBoxLayout(TabItemCampos);
    PanelCampos = named(new QWidget(TabItemCampos), "PanelCampos");
    campos->addWidget(PanelCampos);
    TabControl->addTab(TabItemCampos, QStringLiteral("Campos adicionales"));
    // Selecting Sistema runs no signature step, because currentChanged is connected only at the
    // end of the constructor.
    TabControl->setCurrentWidget(TabItemSistema);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonAceptar = named(new QPushButton(QStringLiteral("Aceptar"), this), "ButtonAceptar");
    ButtonCancel = named(new QPushButton(QStringLiteral("Cancelar"), this), "ButtonCancel");
    // Enter moves between the fields; it must not press a button.
    for (QPushButton *button : {ButtonAceptar, ButtonCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    rows->addLayout(buttons);

    tarvelo::component::ownDesignedChildren(this);
    if (owner)
        tarvelo::component::addComponent(owner, this);

    // "Aceptar" writes to the row and can throw, so it runs under guarded; Cancel only closes.
    connect(ButtonAceptar, &QPushButton::clicked, this, [this] { guarded([this] { ButtonAceptarClick(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });

    // Runs once every widget and button connection exists, as it fills ImageLogo, ImageFondo, the
    // colour boxes and the password edit.
    FormCreate();

    // Connected last: the steps of the creation above must not run the mode step early.
    connect(TabControl, &QTabWidget::currentChanged, this, [this] {
        // Only becoming the current tab as Firma triggers the step, which first saves any visible
        // editor HTML and then chooses the mode.
        if (TabControl->currentWidget() == TabItemFirma)
            guarded([this] { SignatureModeStep(); });
    });
    // The step returns early unless Estándar is the current inner page.
    connect(PageControlEmail, &QTabWidget::currentChanged, this, [this] { guarded([this] { SignatureModeStep(); }); });
    // clicked fires only on user clicks, not on setChecked, so SetHTMLMode and SetTextMode
    // checking their own radio buttons do not call back into themselves.
    connect(RadioButtonHTML, &QRadioButton::clicked, this, [this] { guarded([this] { SetHTMLMode(); }); });
    connect(RadioButtonTexto, &QRadioButton::clicked, this, [this] { SetTextMode(); });
}

TFormConfiguracion::~TFormConfiguracion() = default;

void TFormConfiguracion::setFieldEditorSetUp(FieldEditorSetUp setUp)
{
    // Replaces the shared set-up for dialogs created from now on; a dialog already built ran the
    // old one in its FormCreate.
    fieldEditorSetUp() = std::move(setUp);
}

void TFormConfiguracion::buildSistema()
{
    TabItemSistema = named(new QWidget, "TabItemSistema");
    auto *grid = new QGridLayout(TabItemSistema);
    // Every bound control on this tab uses the data module's configuration source, so
    // DataModuleMain must exist before the dialog is built.
    tarvelo::dataset::DataSource *source = DataModuleMain->DataSourceConfiguracion;

    auto edit = [source](const char *name, const char *field) {
        auto *e = named(new DataEdit, name);
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        return e;
    };
    auto combo = [source](const char *name, const char *field, const QStringList &items) {
        auto *c = named(new ComboEdit, name);
        // The combo's own size hint is far wider than its items need.
        c->setMinimumWidth(120);
        c->addItems(items);
        c->setDataSource(source);
        c->setDataField(QString::fromLatin1(field));
        return c;
    };
    auto check = [source](const char *name, const char *field, const QString &text) {
        auto *c = named(new DataCheckBox(text), name);
        c->setDataSource(source);
        c->setDataField(QString::fromLatin1(field));
        return c;
    };
    auto group = [](const char *name, const QString &title) { return named(new QGroupBox(title), name); };

    // Left column
    auto *nombre = group("GroupBoxNombre", QStringLiteral("Nombre de su agenda"));
    auto *nombreForm = new QFormLayout(nombre);
    EditNombre = edit("EditNombre", "Nombre");
    nombreForm->addRow(QStringLiteral("Nombre:"), EditNombre);

    auto *idioma = group("GroupBoxIdioma", QStringLiteral("Idioma"));
    auto *idiomaForm = new QFormLayout(idioma);
    ComboEditIdioma = combo("ComboEditIdioma", "Idioma",
                            {QStringLiteral("Español"), QStringLiteral("English"), QStringLiteral("Català"),
                             QStringLiteral("Deutsch"), QStringLiteral("Français"), QStringLiteral("中文"),
                             QStringLiteral("日本語")});
    // The language combo stays bound to Idioma but cannot be changed here.
    ComboEditIdioma->setEnabled(false);
    idiomaForm->addRow(QStringLiteral("Idioma:"), ComboEditIdioma);

    auto *decimales = group("GroupBoxDecimales", QStringLiteral("Decimales"));
    auto *decimalesForm = new QFormLayout(decimales);
    EditDecimalesMoneda = edit("EditDecimalesMoneda", "DecimalesMoneda");
    EditDecimalesTotalMoneda = edit("EditDecimalesTotalMoneda", "DecimalesTotalMoneda");
    decimalesForm->addRow(QStringLiteral("Moneda:"), EditDecimalesMoneda);
    decimalesForm->addRow(QStringLiteral("Total moneda:"), EditDecimalesTotalMoneda);

    GroupBoxPDF = group("GroupBoxPDF", QStringLiteral("Opciones PDF"));
    auto *pdfForm = new QFormLayout(GroupBoxPDF);
    MemoFuentesPDF = named(new Memo, "MemoFuentesPDF");
    MemoFuentesPDF->setDataSource(source);
    MemoFuentesPDF->setDataField(QStringLiteral("FuentesPDF"));
    pdfForm->addRow(QStringLiteral("Excluir fuentes:"), MemoFuentesPDF);
    // The PDF memo and its group stay bound but hidden, keeping their row 3 cell in the grid.
    MemoFuentesPDF->hide();
    GroupBoxPDF->hide();

    auto *datos = group("GroupBoxBaseDatos", QStringLiteral("Base de datos"));
    auto *datosForm = new QFormLayout(datos);
    // The empty first item lets IniciarCon hold a blank value.
    ComboEditIniciarCon = combo("ComboEditIniciarCon", "IniciarCon",
                                {QString(), QStringLiteral("Contactos"), QStringLiteral("Calendario"),
                                 QStringLiteral("Tareas")});
    ComboEditCalendarioIntervalo = combo("ComboEditCalendarioIntervalo", "CalendarioIntervalo",
                                         {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("12"),
                                          QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("30"),
                                          QStringLiteral("60")});
    datosForm->addRow(QStringLiteral("Al iniciar la aplicación abrir:"), ComboEditIniciarCon);
    datosForm->addRow(QStringLiteral("Intervalo en el calendario (minutos):"), ComboEditCalendarioIntervalo);
    // Not bound to the row and unticked on every opening; nothing in this file writes its state to
    // the row.
    CheckBoxDeleteCache = named(new QCheckBox(QStringLiteral("Borrar datos en caché")), "CheckBoxDeleteCache");
    CheckBoxDeleteCache->setChecked(false);
    datosForm->addRow(CheckBoxDeleteCache);
    auto *note = named(new QLabel(QStringLiteral("Útil para forzar la descarga de datos del servidor y recrear la "
                                                 "base de datos si hay algún problema.")),
                       "LabelDeleteCache");
    note->setWordWrap(true);
    datosForm->addRow(note);

    // Right column: the mail settings
    auto *email = group("GroupBoxEmail", QStringLiteral("Configuración email"));
    auto *emailForm = new QFormLayout(email);
    EditSMTPNombre = edit("EditSMTPNombre", "SMTPNombre");
    EditSMTPEmail = edit("EditSMTPEmail", "SMTPEmail");
    EditSMTPServidor = edit("EditSMTPServidor", "SMTPServidor");
    EditSMTPPuerto = edit("EditSMTPPuerto", "SMTPPuerto");
    // The port edit is capped at 80 pixels, so the server edit beside it takes the rest of the row
    // through its stretch of 1.
    EditSMTPPuerto->setMaximumWidth(80);
    auto *server = new QHBoxLayout;
    server->addWidget(EditSMTPServidor, 1);
    server->addWidget(EditSMTPPuerto);
    // The empty first item lets SMTPTLS hold a blank value.
    ComboEditSMTPTLS = combo("ComboEditSMTPTLS", "SMTPTLS", {QString(), QStringLiteral("SSL"), QStringLiteral("TLS")});
    emailForm->addRow(QStringLiteral("Su nombre:"), EditSMTPNombre);
    emailForm->addRow(QStringLiteral("Dirección de correo:"), EditSMTPEmail);
    emailForm->addRow(QStringLiteral("Servidor SMTP/Puerto:"), server);
    emailForm->addRow(QStringLiteral("Conexión cifrada:"), ComboEditSMTPTLS);

    auto *auth = group("GroupBoxAutentificacion", QStringLiteral("Mi correo requiere autentificación"));
    auto *authForm = new QFormLayout(auth);
    EditSMTPUsuario = edit("EditSMTPUsuario", "SMTPUsuario");
    // Not bound to the row, which holds the password sealed: FormCreate shows it opened, and
    // "Aceptar" seals what the box then holds.
    EditSMTPPassword = named(new DataEdit, "EditSMTPPassword");
    // The password is never shown in clear, and cannot be copied out of the box.
    EditSMTPPassword->setEchoMode(QLineEdit::Password);
    // These hints keep input methods from predicting or storing what is typed into the password
    // box.
    EditSMTPPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    authForm->addRow(QStringLiteral("Usuario:"), EditSMTPUsuario);
    authForm->addRow(QStringLiteral("Password:"), EditSMTPPassword);
    emailForm->addRow(auth);

    EditSMTPEmailCC = edit("EditSMTPEmailCC", "SMTPEmailCC");
    EditSMTPEmailBCC = edit("EditSMTPEmailBCC", "SMTPEmailBCC");
    emailForm->addRow(QStringLiteral("Enviar copia a:"), EditSMTPEmailCC);
    emailForm->addRow(QStringLiteral("B.C.C.:"), EditSMTPEmailBCC);
    CheckBoxSMTPConfirmacion =
        check("CheckBoxSMTPConfirmacion", "SMTPConfirmacion", QStringLiteral("Solicitar confirmación de lectura"));
    CheckBoxSMTPPrioridadAlta =
        check("CheckBoxSMTPPrioridadAlta", "SMTPPrioridadAlta", QStringLiteral("Enviar con prioridad alta"));
    CheckBoxSMTPNativo =
        check("CheckBoxSMTPNativo", "SMTPNativo", QStringLiteral("Deseo enviar mediante mi gestor de correo,..."));
    // Still bound to SMTPNativo while hidden.
    CheckBoxSMTPNativo->hide();
    emailForm->addRow(CheckBoxSMTPConfirmacion);
    emailForm->addRow(CheckBoxSMTPPrioridadAlta);
    emailForm->addRow(CheckBoxSMTPNativo);

    grid->addWidget(nombre, 0, 0);
    grid->addWidget(idioma, 1, 0);
    grid->addWidget(decimales, 2, 0);
    grid->addWidget(GroupBoxPDF, 3, 0);
    grid->addWidget(datos, 4, 0);
    // The mail group spans rows 0 to 4 of the right column; stretch on row 5 keeps every group at
    // the top.
    grid->addWidget(email, 0, 1, 5, 1);
    grid->setRowStretch(5, 1);
    TabControl->addTab(TabItemSistema, QStringLiteral("Sistema"));
}

void TFormConfiguracion::buildFirma()
{
    TabItemFirma = named(new QWidget, "TabItemFirma");
    auto *rows = new QVBoxLayout(TabItemFirma);
    // Inner tab control holding the single Estándar page; its page changes also run the signature
    // step.
    PageControlEmail = named(new tarvelo::widgets::TabControl, "PageControlEmail");
    rows->addWidget(PageControlEmail);

    TabItemEstandar = named(new QWidget, "TabItemEstandar");
    auto *page = new QVBoxLayout(TabItemEstandar);
    auto *subject = new QFormLayout;
    EditEmailAsunto = named(new DataEdit, "EditEmailAsunto");
    EditEmailAsunto->setDataSource(DataModuleMain->DataSourceConfiguracion);
    EditEmailAsunto->setDataField(QStringLiteral("EmailAsunto"));
    subject->addRow(QStringLiteral("Asunto:"), EditEmailAsunto);
    page->addLayout(subject);

    auto *modes = new QHBoxLayout;
    RadioButtonTexto = named(new QRadioButton(QStringLiteral("Texto")), "RadioButtonTexto");
    RadioButtonHTML = named(new QRadioButton(QStringLiteral("HTML")), "RadioButtonHTML");
    // Starts in text mode; the SignatureModeStep at the end of FormCreate chooses the real mode
    // from the stored body.
    RadioButtonTexto->setChecked(true);
    modes->addWidget(RadioButtonTexto);
    modes->addWidget(RadioButtonHTML);
    modes->addStretch();
    page->addLayout(modes);

    // The editor, once created, lies in the same cell over the memo.
    PanelHTML = named(new QWidget, "PanelHTML");
    auto *cell = new QGridLayout(PanelHTML);
    cell->setContentsMargins(0, 0, 0, 0);
    MemoEmailCuerpo = named(new Memo, "MemoEmailCuerpo");
    MemoEmailCuerpo->setDataSource(DataModuleMain->DataSourceConfiguracion);
    MemoEmailCuerpo->setDataField(QStringLiteral("EmailCuerpo"));
    // Cell 0,0 of PanelHTML's grid; SetHTMLMode puts the editor's panel into the same cell and
    // raises it.
    cell->addWidget(MemoEmailCuerpo, 0, 0);
    page->addWidget(PanelHTML, 1);

    PageControlEmail->addTab(TabItemEstandar, QStringLiteral("Estándar"));
    TabControl->addTab(TabItemFirma, QStringLiteral("Firma de correo"));
}

void TFormConfiguracion::buildApariencia()
{
    TabItemApariencia = named(new QWidget, "TabItemApariencia");
    auto *grid = new QGridLayout(TabItemApariencia);
    tarvelo::dataset::DataSource *source = DataModuleMain->DataSourceConfiguracion;
    auto edit = [source](const char *name, const char *field) {
        auto *e = named(new DataEdit, name);
        e->setDataSource(source);
        e->setDataField(QString::fromLatin1(field));
        // Each edit on this tab is capped at 80 pixels wide.
        e->setMaximumWidth(80);
        return e;
    };

    auto *general = named(new QGroupBox(QStringLiteral("Apariencia general")), "GroupBoxApariencia");
    auto *generalRows = new QVBoxLayout(general);
    CheckBoxAparienciaNativa = named(new DataCheckBox(QStringLiteral("Usar editores nativos")), "CheckBoxAparienciaNativa");
    CheckBoxAparienciaNativa->setDataSource(source);
    CheckBoxAparienciaNativa->setDataField(QStringLiteral("AparienciaNativa"));
    // Bound to AparienciaNativa but shown read-only.
    CheckBoxAparienciaNativa->setEnabled(false);
    generalRows->addWidget(CheckBoxAparienciaNativa);

    auto *images = named(new QGroupBox(QStringLiteral("Imágenes")), "GroupBoxImagenes");
    auto *imagesGrid = new QGridLayout(images);
    // Captures the grid by reference and hands each created widget back through its reference
    // parameters, so the member pointers are set when the call returns.
    auto imageRow = [&](int row, const QString &label, const char *imageName, const char *changeName,
                        const char *deleteName, const QString &field, Image *&image, QPushButton *&change,
                        QPushButton *&remove) {
        image = named(new Image, imageName);
        image->setStretch(true);
        image->setFixedSize(240, 80);
        image->setFrameShape(QFrame::StyledPanel);
        change = named(new QPushButton(QStringLiteral("Cambiar")), changeName);
        remove = named(new QPushButton(QStringLiteral("Eliminar")), deleteName);
        // Like "Aceptar" and "Cancelar", these must not be pressed by Enter.
        change->setAutoDefault(false);
        remove->setAutoDefault(false);
        imagesGrid->addWidget(new QLabel(label), row, 0, Qt::AlignTop);
        imagesGrid->addWidget(image, row, 1);
        auto *actions = new QVBoxLayout;
        actions->addWidget(change);
        actions->addWidget(remove);
        actions->addStretch();
        imagesGrid->addLayout(actions, row, 2);
        // The image is passed on as a QLabel; field and target are copied into the handlers
        // because the lambda's parameters end with the call.
        QLabel *target = image;
        connect(change, &QPushButton::clicked, this, [this, field, target] {
            // ChangeImage can throw on an unreadable or undecodable file, so it runs under
            // guarded; DeleteImage does not.
            guarded([this, field, target] { ChangeImage(field, target); });
        });
        connect(remove, &QPushButton::clicked, this, [this, field, target] { DeleteImage(field, target); });
    };
    imageRow(0, QStringLiteral("Logo:"), "ImageLogo", "ButtonCambiarLogo", "ButtonEliminarLogo",
             QStringLiteral("ImagenCabecera"), ImageLogo, ButtonCambiarLogo, ButtonEliminarLogo);
    imageRow(1, QStringLiteral("Fondo:"), "ImageFondo", "ButtonCambiarFondo", "ButtonEliminarFondo",
             QStringLiteral("ImagenFondo"), ImageFondo, ButtonCambiarFondo, ButtonEliminarFondo);

    auto *headers = named(new QGroupBox(QStringLiteral("Cabeceras")), "GroupBoxCabeceras");
    auto *headersForm = new QFormLayout(headers);
    // Colour boxes are not bound: FormCreate loads them from the row and only ButtonAceptarClick
    // writes them back.
    ColorBoxA = named(new TColorBox, "ColorBoxA");
    ColorBoxB = named(new TColorBox, "ColorBoxB");
    EditImagenFondoHeight = edit("EditImagenFondoHeight", "ImagenFondoHeight");
    headersForm->addRow(QStringLiteral("Color A:"), ColorBoxA);
    headersForm->addRow(QStringLiteral("Color B:"), ColorBoxB);
    headersForm->addRow(QStringLiteral("Altura:"), EditImagenFondoHeight);

    auto *caption = named(new QGroupBox(QStringLiteral("Texto descriptivo")), "GroupBoxTexto");
    auto *captionForm = new QFormLayout(caption);
    EditFuenteCabeceraLeft = edit("EditFuenteCabeceraLeft", "FuenteCabeceraLeft");
    EditFuenteCabeceraTop = edit("EditFuenteCabeceraTop", "FuenteCabeceraTop");
    auto *position = new QHBoxLayout;
    position->addWidget(EditFuenteCabeceraLeft);
    position->addWidget(EditFuenteCabeceraTop);
    position->addStretch();
    ColorBoxFuente = named(new TColorBox, "ColorBoxFuente");
    EditFuenteCabeceraSize = edit("EditFuenteCabeceraSize", "FuenteCabeceraSize");
    // A plain check box: FormCreate sets it from the row, and a user click writes the row at once.
    CheckBoxFuenteCabeceraBold = named(new QCheckBox(QStringLiteral("Negrita")), "CheckBoxFuenteCabeceraBold");
    LabelFuente = named(new QLabel(QStringLiteral("Fuente")), "LabelFuente");
    LabelFuente->setMinimumHeight(48);
    captionForm->addRow(QStringLiteral("Alineación (x, y):"), position);
    captionForm->addRow(QStringLiteral("Color:"), ColorBoxFuente);
    captionForm->addRow(QStringLiteral("Tamaño:"), EditFuenteCabeceraSize);
    captionForm->addRow(CheckBoxFuenteCabeceraBold);
    captionForm->addRow(LabelFuente);
    headersForm->addRow(caption);

    grid->addWidget(general, 0, 0);
    grid->addWidget(images, 1, 0);
    grid->addWidget(headers, 0, 1, 2, 1);
    grid->setRowStretch(2, 1);
    TabControl->addTab(TabItemApariencia, QStringLiteral("Apariencia"));

    // The bold box stands for -1 (ticked) or 0 in the row.
    connect(CheckBoxFuenteCabeceraBold, &QCheckBox::clicked, this, [this](bool on) {
        // Written through writeConfigField so a browsing table enters edit state; FormCreate's
        // setChecked raises no clicked and so writes nothing.
        writeConfigField(QStringLiteral("FuenteCabeceraBold"), [on](Field *f) { f->setAsInteger(on ? -1 : 0); });
    });
    // Connected before FormCreate, so its setColor calls refresh the preview too.
    connect(ColorBoxFuente, &TColorBox::colorChanged, this, [this] { UpdateFontPreview(); });
    // A null field means the whole record changed; field names are compared without case, so a
    // change to FuenteCabeceraSize or FuenteCabeceraBold in any casing refreshes the preview from
    // the row.
    connect(source, &tarvelo::dataset::DataSource::recordChanged, this, [this](Field *field) {
        if (!field || field->FieldName().compare(QLatin1String("FuenteCabeceraSize"), Qt::CaseInsensitive) == 0
            || field->FieldName().compare(QLatin1String("FuenteCabeceraBold"), Qt::CaseInsensitive) == 0)
            UpdateFontPreview();
    });
}

// ---------------------------------------------------------------------------------------------
// Creation

void TFormConfiguracion::FormCreate()
{
    // Called again at the end, so it also runs on the dialog after the field-editor set-up has
    // added its part.
    DataModuleMain->SetMainConfig(this);

    // A picture that cannot be read leaves its box empty here, so that the dialog still opens
    // and the user can replace or remove it.
    for (const auto &[sField, image] : {std::pair{QStringLiteral("ImagenCabecera"), ImageLogo},
                                        std::pair{QStringLiteral("ImagenFondo"), ImageFondo}}) {
        // Only std::runtime_error and types derived from it are caught; any other exception still
        // leaves the constructor.
        try {
            DataModuleMain->kelBlob2Canvas(configField(sField), image);
        } catch (const std::runtime_error &) {
            image->clear();
        }
    }

    // Each colour is stored as an integer and converted back for display; a null or missing field
    // converts from 0.
    ColorBoxFuente->setColor(colorFromIntegerColor(integerOf(configField(QStringLiteral("FuenteCabeceraColor")))));
    ColorBoxA->setColor(colorFromIntegerColor(integerOf(configField(QStringLiteral("ColorCabeceraA")))));
    ColorBoxB->setColor(colorFromIntegerColor(integerOf(configField(QStringLiteral("ColorCabeceraB")))));
    // Any non-zero value ticks the box, so -1 as written by the box and, say, 1 both show bold.
    CheckBoxFuenteCabeceraBold->setChecked(integerOf(configField(QStringLiteral("FuenteCabeceraBold"))) != 0);
    UpdateFontPreview();
    showMailPassword();

    // Loaded before the set-up runs, so Campos holds CAMPOS when the extra-fields tab is built.
    DataModuleMain->QueryEntities(QStringLiteral("CAMPOS"), DataModuleMain->Campos);
    // An empty std::function converts to false and the set-up is skipped.
    if (const FieldEditorSetUp &setUp = fieldEditorSetUp())
        setUp(*this);

    DataModuleMain->SetMainConfig(this);
    // The inner tab shows Estándar here, so the step chooses text or HTML mode from the stored
    // body.
    SignatureModeStep();
}

void TFormConfiguracion::showMailPassword()
{
    // An empty optional means the stored password could not be opened; the box is then left empty
    // with a prompt to type it again, and the flag is set.
    const std::optional<QString> password = DataModuleMain->MailPassword();
    m_mailPasswordLost = !password;
    EditSMTPPassword->setText(password.value_or(QString()));
    if (m_mailPasswordLost)
        EditSMTPPassword->setPlaceholderText(QStringLiteral("Introdúzcala de nuevo"));
}

void TFormConfiguracion::storeMailPassword()
{
    // A password that could not be opened stays as it is until a new one is typed.
    if (m_mailPasswordLost && EditSMTPPassword->text().isEmpty())
        return;
    // When the password opened, an emptied box is still sealed and stored, so clearing it replaces
    // the stored password.
    const QString sealed = DataModuleMain->SealMailPassword(EditSMTPPassword->text());
    writeConfigField(QStringLiteral("SMTPPassword"), [&sealed](Field *f) { f->setAsString(sealed); });
}

Field *TFormConfiguracion::configField(const QString &name) const
{
    return DataModuleMain->Configuracion->FieldByName(name);
}

void TFormConfiguracion::writeConfigField(const QString &name, const std::function<void(Field *)> &write)
{
    // Edit is called only from Browse; in any other state, such as the edit state the caller may
    // already have set, the write goes straight to the field.
    tarvelo::dataset::TableObject *table = DataModuleMain->Configuracion;
    if (table->State() == tarvelo::dataset::DataSet::DataSetState::Browse)
        table->Edit();
    write(table->FieldByName(name));
}

// Errors of a handler are shown as the program shows any unhandled error; the dialog stays.
void TFormConfiguracion::guarded(const std::function<void()> &handler)
{
    // Only std::exception types are caught; fields written before the throw keep their new values,
    // and done() is not reached, so the dialog stays open.
    try {
        handler();
    } catch (const std::exception &error) {
        tarvelo::ui::showFailure(error);
    }
}

// ---------------------------------------------------------------------------------------------
// The signature

void TFormConfiguracion::SignatureModeStep()
{
    // The tag names the field the editor edits; SignatureModeStep sets it to EmailCuerpo, and
    // while it is empty nothing is saved.
    const QString target = componentTagString();
    // The editor's panel is hidden in text mode, so HTML is copied only while the editor is
    // showing; this runs before any mode switch so the edits are not lost.
    if (m_editor && !m_editor->PanelContainer->isHidden() && !target.isEmpty()) {
        const QString html = m_editor->GetHTML();
        writeConfigField(target, [&html](Field *f) { f->setAsString(html); });
    }
    if (PageControlEmail->currentWidget() != TabItemEstandar)
        return;
    // The memo is made visible again; in HTML mode the raised editor panel still covers it.
    MemoEmailCuerpo->setVisible(true);
    const QString text = MemoEmailCuerpo->toPlainText();
    setComponentTagString(QStringLiteral("EmailCuerpo"));
    // Any closing tag chooses HTML: "<p>Hola</p>" opens the editor, while "Saludos" or "a < b"
    // stay in text mode.
    if (text.contains(QLatin1String("</")))
        SetHTMLMode();
    else
        SetTextMode();
}

void TFormConfiguracion::SetHTMLMode()
{
    // Read from the row's field, not from the memo.
    const QString text = DataModuleMain->DataSourceConfiguracion->dataSet()
                             ->FieldByName(QStringLiteral("EmailCuerpo"))
                             ->AsString();
    // The editor is built once and reused; later calls show its panel again and reload the stored
    // body.
    if (m_editor) {
        m_editor->PanelContainer->setVisible(true);
        m_editor->SetHTML(text);
    } else {
        // Parented to the dialog; only its PanelContainer is displayed, taken out of the editor's
        // own layout.
        m_editor = new TFormHTML(this);
        DataModuleMain->SetMainConfig(m_editor);
        QWidget *panel = m_editor->PanelContainer;
        if (QLayout *layout = m_editor->layout())
            layout->removeWidget(panel);
        // The cast relies on PanelHTML's layout being the QGridLayout made in buildFirma; cell 0,0
        // is the memo's cell.
        static_cast<QGridLayout *>(PanelHTML->layout())->addWidget(panel, 0, 0);
        // Opaque, so that no part of the memo below shows through the editor's tab row.
        panel->setAutoFillBackground(true);
        // Raised so the editor sits above the memo in the shared cell.
        panel->raise();
        // The mail, attachment and HTML ribbon parts of the editor are hidden, leaving only body
        // editing.
        m_editor->PanelEmail->hide();
        m_editor->ActionAdjunto->setVisible(false);
        m_editor->SpeedButtonAdjuntar->hide();
        m_editor->TabControlRibbon->setTabVisible(m_editor->TabControlRibbon->indexOf(m_editor->dxRibbon1TabHTML),
                                                  false);
        // An empty body leaves the editor with whatever it starts with.
        if (!text.isEmpty())
            m_editor->SetHTML(text);
        panel->setVisible(true);
    }
    // setChecked raises no clicked, so this does not call SetHTMLMode again.
    RadioButtonHTML->setChecked(true);
}

void TFormConfiguracion::SetTextMode()
{
    // Hiding the panel shows the memo underneath and stops the next SignatureModeStep from copying
    // the editor's HTML; the stored body is not converted to text.
    if (m_editor)
        m_editor->PanelContainer->hide();
    RadioButtonTexto->setChecked(true);
}

// ---------------------------------------------------------------------------------------------
// Images and the caption preview

void TFormConfiguracion::showImage(const QString &sField, QLabel *Img)
{
    // A null field clears the box; otherwise the picture is drawn from the stored bytes, and any
    // error from that call reaches the caller.
    Field *field = configField(sField);
    if (field->IsNull())
        Img->clear();
    else
        DataModuleMain->kelBlob2Canvas(field, Img);
}

void TFormConfiguracion::ChangeImage(const QString &sField, QLabel *Img)
{
    // A cancelled chooser returns an empty name: nothing is written and the box is simply redrawn
    // from the row.
    const QString file = tarvelo::ui::dialogs().openFileName(QString(), QString(), kPictureFilter);
    if (!file.isEmpty()) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly))
            tarvelo::util::throwFileFailure(QStringLiteral("No se puede leer %1.").arg(file), input.errorString());
        const QByteArray bytes = input.readAll();
        // Bytes that are no picture would make every list form's header fail to load later.
        if (QPixmap picture; !picture.loadFromData(bytes))
            throw std::runtime_error(
                QStringLiteral("El archivo %1 no es una imagen que se pueda mostrar.").arg(file).toStdString());
        // The bytes are stored exactly as read from the file, not re-encoded.
        writeConfigField(sField, [&bytes](Field *f) { f->setAsBytes(bytes); });
    }
    // Redrawn from the row in every case, so the box always matches the stored field.
    showImage(sField, Img);
}

void TFormConfiguracion::DeleteImage(const QString &sField, QLabel *Img)
{
    // The field is nulled; the box is cleared directly rather than redrawn.
    writeConfigField(sField, [](Field *f) { f->Clear(); });
    Img->clear();
}

void TFormConfiguracion::UpdateFontPreview()
{
    QPalette palette = LabelFuente->palette();
    // The colour comes from the box, which writes to the row only when "Aceptar" is pressed.
    palette.setColor(QPalette::WindowText, ColorBoxFuente->color());
    LabelFuente->setPalette(palette);
    QFont font = LabelFuente->font();
    // Size and bold are read from the row, so typing in the size edit updates the sample through
    // the recordChanged handler.
    const qint64 size = integerOf(configField(QStringLiteral("FuenteCabeceraSize")));
    // Qt has no font of size 0 (nor of a negative one): the sample keeps its size then.
    if (size > 0 && size <= 500)
        font.setPixelSize(int(size));
    // Non-zero means bold, matching the -1 that the bold box writes.
    font.setBold(integerOf(configField(QStringLiteral("FuenteCabeceraBold"))) != 0);
    LabelFuente->setFont(font);
}

// ---------------------------------------------------------------------------------------------
// Result and keys

void TFormConfiguracion::ButtonAceptarClick()
{
    // An edit still holding the focus writes what was typed when it loses it.
    ButtonAceptar->setFocus(Qt::OtherFocusReason);
    // Saves any visible editor HTML into the body field before closing.
    SignatureModeStep();
    const std::pair<const char *, TColorBox *> colours[] = {
        {"FuenteCabeceraColor", ColorBoxFuente}, {"ColorCabeceraA", ColorBoxA}, {"ColorCabeceraB", ColorBoxB}};
    for (const auto &[name, box] : colours) {
        // Colours are converted back to their integer form only here, so cancelling leaves the
        // stored colours as they were.
        const qint64 stored = integerColorFromColor(box->color());
        writeConfigField(QString::fromLatin1(name), [stored](Field *f) { f->setAsInteger(stored); });
    }
    // Done last; if it or any step above throws, guarded shows the error and the dialog stays open
    // with the earlier writes kept.
    storeMailPassword();
    done(mrOk);
}

void TFormConfiguracion::ButtonCancelClick()
{
    // Nothing written to the row so far is undone here.
    done(mrCancel);
}

void TFormConfiguracion::reject()
{
    // Escape and the window's close button go through here, so the dialog's result is mrCancel
    // rather than QDialog's Rejected.
    done(mrCancel);
}

void TFormConfiguracion::FormKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers)
{
    // A typed '.' becomes ',' in a grid column whose field is Float, or in an edit with a display
    // format of its own or of its field; other places keep '.'.
    if (KeyChar == QLatin1Char('.')) {
        if (auto *grid = qobject_cast<DataGrid *>(Sender)) {
            const DataGridColumn *column = grid->selectedColumn();
            // A grid with no selected column or no data set yields no field, and '.' is left
            // unchanged.
            const Field *field = column && grid->dataSet() ? grid->dataSet()->FindField(column->fieldName()) : nullptr;
            if (field && field->kind() == FieldKind::Float) {
                KeyChar = QLatin1Char(',');
                return;
            }
        } else if (auto *edit = qobject_cast<CustomEdit *>(Sender)) {
            const Field *field = edit->field();
            if (!edit->displayFormat().isEmpty() || (field && !field->DisplayFormat().isEmpty())) {
                KeyChar = QLatin1Char(',');
                return;
            }
        }
    }
    // Return and Enter become Tab with no character, so the key moves focus instead of confirming.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Key = Qt::Key_Tab;
        KeyChar = QChar();
    }
}

void TFormConfiguracion::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the dialog from its plain controls (check boxes, radio and push buttons)
    // go through the same handler; Escape still cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Copied because FormKeyDown rewrites the key and character through references.
        int key = event->key();
        QChar keyChar = event->text().isEmpty() ? QChar() : event->text().at(0);
        FormKeyDown(this, key, keyChar, event->modifiers());
        // FormKeyDown turns every Return or Enter into Tab, so this branch is taken for both;
        // other keys, Escape among them, go to QDialog, which cancels through reject.
        if (key == Qt::Key_Tab) {
            focusNextChild();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

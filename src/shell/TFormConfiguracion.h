#pragma once

#include "platform/component/Tags.h"
#include "platform/widgets/KeyHandling.h"
#include "shell/UnitFormHTML.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QToolButton>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tarvelo::dataset { class Field; }
namespace tarvelo::widgets {
class ComboEdit;
class DataCheckBox;
class DataEdit;
class Image;
class Memo;
class TabControl;
}

// A colour box without alpha: shows its colour and lets the user pick another through the
// dialogs service. The colour it holds keeps whatever alpha it was given; callers that store it
// drop the alpha themselves.
class TColorBox : public QToolButton {
    Q_OBJECT
public:
    explicit TColorBox(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Asks for a colour, starting from the current one; a cancelled dialog changes nothing.
    void chooseColor();

signals:
    void colorChanged(const QColor &color);

private:
    QColor m_color = Qt::black;
};

// The general settings dialog: edits the account's one CONFIGURACION row in place, in the data
// module's table object Configuracion, which the caller has pulled and put into edit state
// beforehand. The dialog never posts, saves or cancels the row.
//
// How the main window runs it:
//     QueryEntities("CONFIGURACION", Configuracion); Configuracion->Edit();
//     auto *form = new TFormConfiguracion(mainWindow);   // owned by the main window
//     const int result = form->exec();                   // 1 "Aceptar", 2 "Cancelar" or closed
//     const bool reset = form->CheckBoxDeleteCache->isChecked();
//     ... on 1 save and post the row; in every case Cancel the edit ...
//     delete form;                                       // frees the embedded editor too
// After "Aceptar" the row holds the edited values with the three colours converted to the
// stored integer form and the HTML signature written into EmailCuerpo.
//
// The tab "Campos adicionales" hosts the field editor in PanelCampos; the editor is set up by
// the function registered with setFieldEditorSetUp (none: the tab stays empty).
//
// Main thread only; needs the data module (DataModuleMain).
class TFormConfiguracion : public QDialog, public tarvelo::widgets::KeyDownHandlerHost {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    // `owner` (the main window) owns the dialog and is its parent window; null centres it on
    // the screen. Creation pulls CAMPOS from the cloud.
    explicit TFormConfiguracion(QWidget *owner = nullptr);
    ~TFormConfiguracion() override;

    // Runs with the dialog after CAMPOS has been pulled at its creation, to build the field
    // editor in PanelCampos. Replaces the previous one; an empty function removes it.
    using FieldEditorSetUp = std::function<void(TFormConfiguracion &form)>;
    static void setFieldEditorSetUp(FieldEditorSetUp setUp);

    // The embedded HTML editor; null until the signature is first shown as HTML.
    TFormHTML *editor() const { return m_editor.data(); }

    // Handlers, public so that the dialog's behaviour can be driven as the user does.
    void ButtonAceptarClick();
    void ButtonCancelClick();
    // The signature-mode step: keeps the editor's HTML, then shows the signature as HTML when
    // EmailCuerpo holds "</", else as plain text.
    void SignatureModeStep();
    void SetHTMLMode();
    void SetTextMode();
    // "Cambiar": a picture file into the column (ImagenCabecera or ImagenFondo); a file that is
    // not a readable picture leaves the column as it was and throws std::runtime_error with a
    // Spanish message. "Eliminar": empties the column.
    void ChangeImage(const QString &sField, QLabel *Img);
    void DeleteImage(const QString &sField, QLabel *Img);
    void UpdateFontPreview();
    // The dialog's key-down handler, also given to its grids and data-aware edits: "." becomes ","
    // in a floating-point grid column or an edit with a display format; otherwise Enter acts as Tab.
    void FormKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);

    // Components, under the names the system knows them by.
    tarvelo::widgets::TabControl *TabControl = nullptr;
    QWidget *TabItemSistema = nullptr;
    QWidget *TabItemFirma = nullptr;
    QWidget *TabItemApariencia = nullptr;
    QWidget *TabItemCampos = nullptr;
    QWidget *PanelCampos = nullptr;
    // "Sistema"
    tarvelo::widgets::DataEdit *EditNombre = nullptr;
    tarvelo::widgets::ComboEdit *ComboEditIdioma = nullptr;
    tarvelo::widgets::DataEdit *EditDecimalesMoneda = nullptr;
    tarvelo::widgets::DataEdit *EditDecimalesTotalMoneda = nullptr;
    QGroupBox *GroupBoxPDF = nullptr;
    tarvelo::widgets::Memo *MemoFuentesPDF = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPNombre = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPEmail = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPServidor = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPPuerto = nullptr;
    tarvelo::widgets::ComboEdit *ComboEditSMTPTLS = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPUsuario = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPPassword = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPEmailCC = nullptr;
    tarvelo::widgets::DataEdit *EditSMTPEmailBCC = nullptr;
    tarvelo::widgets::DataCheckBox *CheckBoxSMTPConfirmacion = nullptr;
    tarvelo::widgets::DataCheckBox *CheckBoxSMTPPrioridadAlta = nullptr;
    tarvelo::widgets::DataCheckBox *CheckBoxSMTPNativo = nullptr;
    tarvelo::widgets::ComboEdit *ComboEditIniciarCon = nullptr;
    tarvelo::widgets::ComboEdit *ComboEditCalendarioIntervalo = nullptr;
    QCheckBox *CheckBoxDeleteCache = nullptr;
    // "Firma de correo"
    tarvelo::widgets::TabControl *PageControlEmail = nullptr;
    QWidget *TabItemEstandar = nullptr;
    tarvelo::widgets::DataEdit *EditEmailAsunto = nullptr;
    QRadioButton *RadioButtonTexto = nullptr;
    QRadioButton *RadioButtonHTML = nullptr;
    QWidget *PanelHTML = nullptr;
    tarvelo::widgets::Memo *MemoEmailCuerpo = nullptr;
    // "Apariencia"
    tarvelo::widgets::DataCheckBox *CheckBoxAparienciaNativa = nullptr;
    tarvelo::widgets::Image *ImageLogo = nullptr;
    QPushButton *ButtonCambiarLogo = nullptr;
    QPushButton *ButtonEliminarLogo = nullptr;
    tarvelo::widgets::Image *ImageFondo = nullptr;
    QPushButton *ButtonCambiarFondo = nullptr;
    QPushButton *ButtonEliminarFondo = nullptr;
    TColorBox *ColorBoxA = nullptr;
    TColorBox *ColorBoxB = nullptr;
    tarvelo::widgets::DataEdit *EditImagenFondoHeight = nullptr;
    tarvelo::widgets::DataEdit *EditFuenteCabeceraLeft = nullptr;
    tarvelo::widgets::DataEdit *EditFuenteCabeceraTop = nullptr;
    TColorBox *ColorBoxFuente = nullptr;
    tarvelo::widgets::DataEdit *EditFuenteCabeceraSize = nullptr;
    QCheckBox *CheckBoxFuenteCabeceraBold = nullptr;
    QLabel *LabelFuente = nullptr;
    // The buttons
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancel = nullptr;

    // Closing the window or Escape ends the run with mrCancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildSistema();
    void buildFirma();
    void buildApariencia();
    void FormCreate();
    void showImage(const QString &sField, QLabel *Img);
    void guarded(const std::function<void()> &handler);
    tarvelo::dataset::Field *configField(const QString &name) const;
    // The mail password box is not bound: the row keeps the password sealed.
    void showMailPassword();
    void storeMailPassword();
    bool m_mailPasswordLost = false;
    void writeConfigField(const QString &name, const std::function<void(tarvelo::dataset::Field *)> &write);

    QPointer<TFormHTML> m_editor;
};

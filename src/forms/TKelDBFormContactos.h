#pragma once

#include "TKelDBForm.h"

#include <QUrl>

#include <memory>

class QPushButton;
class TKelDBFormListBinarios;
class TKelDBFormListEventos;

namespace Ui { class TKelDBFormContactos; }
namespace tarvelo::component { class Timer; }
namespace tarvelo::widgets {
class DataEdit;
class DateEdit;
class LookupComboEdit;
class Memo;
class TabControl;
class WebBrowser;
}

// The record form of a contact: its fields above, and in tabs its pending and done events (two
// embedded events lists), its notes, a map of its address and its documents (an embedded
// documents list). "Guardar" saves through the list's save step and keeps the form open in
// update mode.
//
// The embedded lists are made at the first showing and live as long as the form; each showing
// filters the events lists to the contact shown, each visit of "Documentos" the documents list.
//
// The map: every visit of "Mapa" puts a new web browser (WebBrowser, owned by no form) in the
// tab, on the map search page of the contact's address; the form frees it at the next visit
// and when it closes.
class TKelDBFormContactos : public TKelDBForm {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormContactos(QObject *owner = nullptr);
    ~TKelDBFormContactos() override;

    // Owned by this form; none until the first showing.
    TKelDBFormListEventos *pFormListEventosPendientes = nullptr;
    TKelDBFormListEventos *pFormListEventosRealizados = nullptr;
    TKelDBFormListBinarios *pFormListBinarios = nullptr;
    // The map of "Mapa"; none until the tab is visited and none again after the close.
    tarvelo::widgets::WebBrowser *WebBrowser = nullptr;

    // ---- components, found by these names
    tarvelo::widgets::DataEdit *wwEditCodigo = nullptr;
    tarvelo::widgets::DataEdit *DBEditNombre = nullptr;
    tarvelo::widgets::DataEdit *DBEditDireccion = nullptr;
    tarvelo::widgets::DataEdit *DBEditCodigoPostal = nullptr;
    tarvelo::widgets::DataEdit *DBEditCiudad = nullptr;
    tarvelo::widgets::LookupComboEdit *ComboBoxPais = nullptr;
    tarvelo::widgets::LookupComboEdit *ComboBoxProvincia = nullptr;
    tarvelo::widgets::DataEdit *DBEditNIF = nullptr;
    tarvelo::widgets::DateEdit *DateEditFecha = nullptr;
    tarvelo::widgets::DataEdit *wwEditConyuge = nullptr;
    tarvelo::widgets::DataEdit *DBEditNumeroCuenta = nullptr;
    tarvelo::widgets::DataEdit *DBEditTelefono = nullptr;
    tarvelo::widgets::DataEdit *DBEditMovil = nullptr;
    tarvelo::widgets::DataEdit *DBEditFax = nullptr;
    tarvelo::widgets::DataEdit *DBEditWeb = nullptr;
    tarvelo::widgets::DataEdit *DBEditEmail = nullptr;
    tarvelo::widgets::DataEdit *wwEditContacto = nullptr;
    tarvelo::widgets::DataEdit *wwEditCargo = nullptr;
    tarvelo::widgets::TabControl *TabControl = nullptr;
    QWidget *TabItemEventosPendientes = nullptr;
    QWidget *TabItemEventosRealizados = nullptr;
    QWidget *TabItem2 = nullptr;
    QWidget *TabItemMapa = nullptr;
    QWidget *TabItemDocumentos = nullptr;
    tarvelo::widgets::Memo *MemoObservaciones = nullptr;
    QPushButton *ButtonGuardar = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancel = nullptr;
    tarvelo::component::Timer *TimerForceParent = nullptr;

    // ---- handlers
    void FormCreate(QObject *Sender);
    // The base close step, then the map is freed unless the form stays open on a refused save.
    void FormClose(QObject *Sender) override;
    // The base after-show step; the embedded lists on the first showing; a new contact's country
    // and birthday; the events lists filtered to the contact.
    void TimerAfterShowTimer(QObject *Sender);
    // Saves through the list's save step and goes on editing the saved contact in update mode.
    void ButtonGuardarClick(QObject *Sender);
    // The province list shows the provinces of the country the form shows (else the country last
    // positioned in the country combo), by name.
    void ComboBoxProvinciaPopup(QObject *Sender);
    // "Mapa": a new map browser on the contact's address; "Documentos": refused for an unsaved contact,
    // otherwise the documents list filtered to the contact.
    void TabControlChange(QObject *Sender);
    // The contact form becomes the parent of the embedded events lists' record forms.
    void TimerForceParentTimer(QObject *Sender);

    // The map search page of an address: the service's root path with q = address, postcode and
    // city, each URL-encoded, joined by commas.
    static QUrl mapAddress(const QString &direccion, const QString &codigoPostal, const QString &ciudad);
    // The map service: TARVELO_MAP_URL, else key SearchAddress of section [Map] in "tarvelo.ini"
    // beside the program, else a public default.
    static QUrl mapService();

private:
    TKelDBFormListEventos *embedEventsList(QWidget *tab);
    void embedDocumentsList();
    void freeMap();
    QString bufferText(const QString &field) const;

    std::unique_ptr<Ui::TKelDBFormContactos> ui;
};

#pragma once

#include "TKelDBForm.h"

#include <QDateTime>

#include <memory>
#include <utility>

class QPushButton;
class TKelDBFormListBinarios;

namespace Ui { class TKelDBFormEventos; }
namespace tarvelo::widgets {
class ComboEdit;
class DataCheckBox;
class DataEdit;
class DateEdit;
class FieldDataLink;
class Memo;
class Rectangle;
class SearchEditButton;
class TabControl;
class TimeEdit;
}

// The record form of the events and tasks lists: one event with its contact and activity (chosen
// in lookup combos; the activity's colour shown in a swatch), start and end as a date and a time
// each, subject and text, and a "Documentos" tab that embeds a documents list filtered to the
// event. "Guardar" saves through the list's save step and keeps the form open in update mode.
//
// Its list form makes it (owner: the list form) with TagString "FormEventos". A new event takes
// its start and end from the selected cells of the owning list's planner.
class TKelDBFormEventos : public TKelDBForm {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormEventos(QObject *owner = nullptr);
    ~TKelDBFormEventos() override;

    // The embedded documents list, owned by this form; none until the "Documentos" tab is first
    // opened for a saved event.
    TKelDBFormListBinarios *pFormListBinarios = nullptr;

    // ---- components, found by these names
    tarvelo::widgets::TabControl *TabControl = nullptr;
    QWidget *TabItem1 = nullptr;
    QWidget *TabItemDocumentos = nullptr;
    tarvelo::widgets::ComboEdit *wwComboEditContacto = nullptr;
    tarvelo::widgets::SearchEditButton *SearchEditButton2 = nullptr;
    tarvelo::widgets::SearchEditButton *SearchEditButton4 = nullptr;
    tarvelo::widgets::ComboEdit *wwColorComboEditActividad = nullptr;
    tarvelo::widgets::Rectangle *RectangleActividad = nullptr;
    tarvelo::widgets::DataCheckBox *CheckBoxRealizado = nullptr;
    tarvelo::widgets::DateEdit *DateEditInicio = nullptr;
    tarvelo::widgets::TimeEdit *TimeEditInicio = nullptr;
    tarvelo::widgets::DateEdit *DateEditFin = nullptr;
    tarvelo::widgets::TimeEdit *TimeEditFin = nullptr;
    tarvelo::widgets::DataEdit *wwEditAsunto = nullptr;
    tarvelo::widgets::Memo *MemoTexto = nullptr;
    QPushButton *ButtonGuardar = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancel = nullptr;

    // ---- handlers
    // The lookup texts of the two combos, then the base creation (whose set-up step wires them).
    void FormCreate(QObject *Sender);
    // The base show; a new or copied event gets Recurso "0" and the planner's selected start and
    // end; the combos and the swatch show the event's contact and activity.
    void FormShow(QObject *Sender);
    // Saves through the list's save step and goes on editing the saved event in update mode.
    void ButtonGuardarClick(QObject *Sender);
    // True, after telling the user, when the edited event would end before it starts: it is
    // then neither saved nor closed.
    bool refuseEndBeforeStart();
    // "Documentos": refused for an unsaved event; otherwise the embedded list, made on the first
    // visit, is filtered to the event again.
    void TabControlChange(QObject *Sender);
    // A date edit changed: its time edit takes the new date with its own time of day.
    void DateEditInicioChange(QObject *Sender);
    // A time edit changed: Comienzo (or Fin) := its date edit's date + its time of day.
    void TimeEditInicioChange(QObject *Sender);
    // The chosen activity colours the swatch and becomes the event's ID_ACTIVIDADES; no choice
    // clears the swatch and keeps the key.
    void wwColorComboEditActividadExit(QObject *Sender);
    // The chosen contact becomes the event's ID_CONTACTOS; no choice changes nothing.
    void wwComboEditContactoExit(QObject *Sender);

    // The swatch colour of an activity key: its low 32 bits as ARGB (0, transparent, for none).
    static QColor activityColor(qint64 key);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Start and end for a new event: the selected cells of the owning list's planner.
    std::pair<QDateTime, QDateTime> plannerSelection() const;
    bool editingBuffer() const;
    void showDateTimeOfField(tarvelo::widgets::FieldDataLink *link, tarvelo::widgets::DateEdit *date,
                             tarvelo::widgets::TimeEdit *time);
    void placeSwatch();

    std::unique_ptr<Ui::TKelDBFormEventos> ui;
    tarvelo::widgets::FieldDataLink *m_comienzoLink = nullptr;
    tarvelo::widgets::FieldDataLink *m_finLink = nullptr;
    // Set while the date and time edits are fed from their fields: no field is written back.
    bool m_feeding = false;
};

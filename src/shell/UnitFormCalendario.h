#pragma once

#include "platform/component/Tags.h"

#include <QWidget>

#include <memory>

class QAction;
class QActionGroup;
class QCalendarWidget;

namespace Ui { class FormCalendario; }

// A month calendar in a window of its own, set to today when it opens. Several may be open at
// once; each frees itself when closed (or with its owner).
class TFormCalendario : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    // `owner` (the main window) frees the calendar with itself; the calendar is a top-level
    // window, not a child of it.
    explicit TFormCalendario(QObject *owner = nullptr);
    ~TFormCalendario() override;

    // Creates a calendar owned by `owner` and shows it without waiting. The main window's
    // "Calendario" action calls this.
    static TFormCalendario *ShowNew(QObject *owner);

    QCalendarWidget *Calendar1 = nullptr;
    QActionGroup *ActionListGeneral = nullptr;
    QAction *ActionLayout = nullptr; // F2, does nothing
    QAction *ActionClose = nullptr;  // Esc, does nothing

    void FormCreate();

private:
    std::unique_ptr<Ui::FormCalendario> ui;
};

#pragma once

#include "platform/component/Tags.h"

#include <QWidget>

#include <memory>

namespace Ui { class TKelFormHelpers; }

namespace tarvelo::widgets {
class BindSourceDB;
class SpeedButton;
}
namespace tarvelo::forms {
class FormAction;
class FormActionList;
}

// A never-shown form that lends its navigator tool bar (ToolBarNav) to a nested table of a
// record form: five buttons on the navigator actions of BindSourceDBNav, which the record form
// points at the nested table's client data set. One instance per nested table, owned by the
// record form. Main thread only.
class TKelFormHelpers : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)

public:
    Q_INVOKABLE explicit TKelFormHelpers(QObject *owner = nullptr);
    ~TKelFormHelpers() override;

    // ---- components, found by these names
    QWidget *ToolBarNav = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButton6 = nullptr;  // "Crear"
    tarvelo::widgets::SpeedButton *SpeedButton7 = nullptr;  // "Modificar"
    tarvelo::widgets::SpeedButton *SpeedButton8 = nullptr;  // "Eliminar"
    tarvelo::widgets::SpeedButton *SpeedButton9 = nullptr;  // "Aceptar"
    tarvelo::widgets::SpeedButton *SpeedButton10 = nullptr; // "Cancelar"
    tarvelo::forms::FormActionList *ActionListHelpers = nullptr;
    tarvelo::forms::FormAction *LiveBindingsBindNavigateInsert1 = nullptr;
    tarvelo::forms::FormAction *LiveBindingsBindNavigateEdit1 = nullptr;
    tarvelo::forms::FormAction *LiveBindingsBindNavigateDelete1 = nullptr;
    tarvelo::forms::FormAction *LiveBindingsBindNavigatePost1 = nullptr;
    tarvelo::forms::FormAction *LiveBindingsBindNavigateCancel1 = nullptr;
    tarvelo::widgets::BindSourceDB *BindSourceDBNav = nullptr;

    // Runs the per-form set-up step on the form.
    void FormCreate(QObject *Sender);
    // "Crear": appends a new row at the end of the data set of BindSourceDBNav.
    void LiveBindingsBindNavigateInsert1Execute(QObject *Sender);

private:
    std::unique_ptr<Ui::TKelFormHelpers> ui;
};

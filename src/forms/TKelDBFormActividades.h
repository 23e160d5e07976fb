#pragma once

#include "TKelDBForm.h"

#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class TColorComboBox;

namespace Ui { class TKelDBFormActividades; }
namespace tarvelo::widgets {
class DataCheckBox;
class DataEdit;
class FieldDataLink;
}

// The record form of an activity: its colour (which is also its key), name, icon and whether the
// main window shows it as a shortcut. A new or copied activity starts white.
class TKelDBFormActividades : public TKelDBForm {
    Q_OBJECT

public:
    // The colour, and so the key, a new or copied activity starts with: opaque white.
    static constexpr qint64 kNewActivityColor = 4294967295ll;

    Q_INVOKABLE explicit TKelDBFormActividades(QObject *owner = nullptr);
    ~TKelDBFormActividades() override;

    QLabel *LabelHeader = nullptr;
    QTabWidget *TabControl = nullptr;
    TColorComboBox *ColorComboBox = nullptr;
    tarvelo::widgets::DataEdit *EditNombre = nullptr;
    // The activity icons, item n showing icon n; the selected item is the field `Imagen`.
    QListWidget *ListViewIcono = nullptr;
    tarvelo::widgets::DataCheckBox *CheckBoxMostrar = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

    // The base creation, then the icon grid filled from the activity icons of the screen's size.
    void FormCreate(QObject *Sender);
    // The base show; on an insert or copy, the colour (the key) becomes opaque white.
    void FormShow(QObject *Sender);
    // The clicked icon's position becomes the activity's `Imagen`.
    void ListViewIconoItemClick(QObject *Sender, QListWidgetItem *AItem);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showIconOfField();

    std::unique_ptr<Ui::TKelDBFormActividades> ui;
    tarvelo::widgets::FieldDataLink *m_iconLink = nullptr;
};

#pragma once

#include "TKelDBForm.h"

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;

namespace Ui { class TKelDBFormProvincias; }
namespace tarvelo::widgets {
class DataEdit;
class LookupComboEdit;
}

// The record form of a province: its country (chosen among the account's countries), code and
// name. The country code is not checked against the countries.
class TKelDBFormProvincias : public TKelDBForm {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormProvincias(QObject *owner = nullptr);
    ~TKelDBFormProvincias() override;

    QLabel *LabelHeader = nullptr;
    QTabWidget *TabControl = nullptr;
    tarvelo::widgets::LookupComboEdit *ComboEditPais = nullptr;
    tarvelo::widgets::DataEdit *DBEditCodigo = nullptr;
    tarvelo::widgets::DataEdit *DBEditNombre = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

private:
    std::unique_ptr<Ui::TKelDBFormProvincias> ui;
};

#pragma once

#include "TKelDBForm.h"

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;

namespace Ui { class TKelDBFormPaises; }
namespace tarvelo::widgets { class DataEdit; }

// The record form of a country: its code and name. A new country starts with the language
// code "ES".
class TKelDBFormPaises : public TKelDBForm {
    Q_OBJECT

public:
    Q_INVOKABLE explicit TKelDBFormPaises(QObject *owner = nullptr);
    ~TKelDBFormPaises() override;

    QLabel *LabelHeader = nullptr;
    QTabWidget *TabControl = nullptr;
    tarvelo::widgets::DataEdit *DBEditCodigo = nullptr;
    tarvelo::widgets::DataEdit *DBEditNombre = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

    // The base show; on an insert or copy, `ID_IDIOMAS` becomes "ES".
    void FormShow(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TKelDBFormPaises> ui;
};

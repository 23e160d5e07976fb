#pragma once

#include "platform/component/Tags.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <memory>

class QPushButton;

namespace Ui { class FormAcercaDe; }
namespace tarvelo::widgets {
class Image;
class Label;
class Memo;
class Rectangle;
}

// The About window: the maker, the product, its version with the date of the program file, and
// a notice that the file "eula.es.txt" in the data folder replaces when it exists. A window of
// its own on top of its owner, which frees it with itself; it frees itself when closed.
// Needs the data module (DataModuleMain).
class TFormAcercaDe : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    // The maker's web site, opened by a click on the logo.
    static const QString kMakerSite;

    // `owner` owns the window and is its parent window.
    explicit TFormAcercaDe(QWidget *owner = nullptr);
    ~TFormAcercaDe() override;

    // Creates an About window owned by and on top of `owner` and shows it without waiting. The
    // main window's "Acerca de..." action calls this.
    static TFormAcercaDe *ShowNew(QWidget *owner);

    // "Versión <version> - <date and time>", the time left out when it is exactly midnight, in
    // the locale's short date and long time forms.
    static QString versionText(const QString &sVersion, const QDateTime &programChanged);

    tarvelo::widgets::Rectangle *Rectangle = nullptr;
    tarvelo::widgets::Image *Image1 = nullptr;
    tarvelo::widgets::Label *LabelName = nullptr;
    tarvelo::widgets::Label *LabelVersion = nullptr;
    tarvelo::widgets::Label *LabelSV = nullptr;
    tarvelo::widgets::Label *Label1 = nullptr;
    tarvelo::widgets::Memo *MemoComments = nullptr;
    QPushButton *ButtonAceptar = nullptr;

    void FormCreate();
    void Image1Click();
    void ButtonAceptarClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::FormAcercaDe> ui;
};

#pragma once

#include "platform/component/Tags.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QPushButton;

namespace tarvelo::dataset {
class ClientDataSet;
class DataSource;
class Query;
}
namespace tarvelo::widgets { class BindSourceDB; }

// One item of the record view panel: a caption and the editor of one field of the parameter
// data set (no editor for the invisible design item, nor for a line of an unknown kind).
struct ReportParamItem {
    enum class Kind { None, Text, PickList, Lookup, Date, Check };
    QString field;
    QString title;
    Kind kind = Kind::None;
    bool visible = true;
    QStringList pickItems;                      // PickList
    tarvelo::dataset::Query *lookup = nullptr;  // Lookup: the form's query
    QLabel *label = nullptr;
    QWidget *editor = nullptr;
};

// The report parameter form: built from the report's parameter lines (the INFORMES row named
// after the report number followed by ".txt"), one editor per parameter over the one-row
// ClientDataSetParams; "Ver" hands that data set to the data module's kelPreview, which opens a
// report viewer, and the form stays open for another try. A window of its own over the main
// window that frees itself (with its lookup queries and data set) when closed.
class TKelFormInforme : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    explicit TKelFormInforme(QWidget *parent = nullptr);
    ~TKelFormInforme() override;

    // What the main window's report actions do: a new form over `mainWindow` captioned
    // `caption`, built for report `sReport` (with sDefaultValues, empty from every action) and
    // shown modeless. A report whose parameter lines cannot be used (a bad date default, a
    // lookup the database refuses) shows the error and no form; null then.
    static TKelFormInforme *ShowNew(QWidget *mainWindow, const QString &caption, const QString &sReport,
                                    const QString &sDefaultValues = {});

    QString sFile;   // the report's template row name: the number followed by ".html"
    QString sFilter; // the report number

    // Builds the parameter data set and the panel's items for report sReport. sDefaultValues
    // ("Name=Value,...") overrides the defaults. Throws std::runtime_error (bad date default,
    // unusable line), tarvelo::dataset::DataSetError or DatabaseError.
    void BuildForm(const QString &sReport, const QString &sDefaultValues);
    // "Ver": fills the LABEL fields, posts the row and opens a viewer through kelPreview.
    void ButtonOkClick();
    void Button1Click();
    void ActionCloseExecute();

    tarvelo::dataset::ClientDataSet *ClientDataSetParams = nullptr;
    tarvelo::dataset::DataSource *DataSourceParams = nullptr;
    tarvelo::widgets::BindSourceDB *BindSourceDB = nullptr;
    QWidget *wwRecordViewPanel = nullptr;
    QPushButton *ButtonOk = nullptr;
    QPushButton *Button1 = nullptr;
    QAction *ActionClose = nullptr;

    const QList<ReportParamItem> &items() const { return m_items; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void buildEditors();
    void layOut();
    void setField(const QString &name, const QString &text);

    QList<ReportParamItem> m_items;
};

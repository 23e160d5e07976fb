#pragma once

#include "RecordFormLink.h"

#include "platform/component/Tags.h"
#include "platform/widgets/KeyHandling.h"

#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QCloseEvent;
class QKeyEvent;
class QShowEvent;
class TKelDBFormList;

namespace tarvelo::component { class Timer; }
namespace tarvelo::dataset {
class ClientDataSet;
class DataSet;
class DataSource;
}
namespace tarvelo::widgets {
class BindSourceDB;
class DataGrid;
struct CellAttributes;
}
namespace tarvelo::forms {
class FormAction;
class FormActionList;
}

// The base of every record form: the window in which one row of a list is created, changed,
// copied or viewed before deletion. Its list form (TKelDBFormList) makes it, owns it, ties
// BindSourceDBMaster to the list's one-row edit buffer (SetDataSources) and becomes its parent;
// it writes the edit mode into the form's Tag (1 insert or copy, 2 update, 3 delete shown
// read-only, 0 idle) and shows it modeless.
//
// The form's buttons only set ModalResult (1 OK, 2 cancel; see setButtonModalResult); a 100 ms
// poll closes the form once one is set. Closing (also by Esc or the window's own close, with
// ModalResult 0) runs "FormCloseQuery" of the list's script when asked for, saves the grid
// layout, stores the nested tables into the edit buffer and hands over to the list's save step,
// which saves only when ModalResult is 1. A closed form is hidden, not freed.
//
// Nested tables: a data grid (owned by the form, or at any depth by one of its components) for
// which the form owns a client data set named after the grid plus "CDS". The grid's dynamic
// property "HelpKeyword" names the edit-buffer field that stores the table as the text of an
// XML data packet, and its property "Hint" holds the empty template packet; the client data
// set's master source is the list's DataSourceMaster.
//
// A descendant builds its designed controls in its constructor, names them (objectName = the
// component name), makes the form own them (tarvelo::component::ownDesignedChildren) and calls
// FormCreate(this) last. Main thread only.
class TKelDBForm : public QWidget, public RecordFormLink, public tarvelo::widgets::KeyDownHandlerHost {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString Name READ objectName WRITE setObjectName)
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(QString sTabla MEMBER sTabla)
    Q_PROPERTY(QString sClave MEMBER sClave)
    Q_PROPERTY(QString sSerie MEMBER sSerie)
    Q_PROPERTY(QString sOldKeyValue MEMBER sOldKeyValue)

public:
    // Builds the base components; `owner` (the list form, may be null) frees the form with itself.
    Q_INVOKABLE explicit TKelDBForm(QObject *owner = nullptr);
    ~TKelDBForm() override;

    // Refreshed from the owning list form whenever the form builds a script request.
    QString sTabla;
    QString sOldKeyValue;
    // Kept for scripts; nothing in the system sets or reads them.
    QString sClave;
    QString sSerie;

    // ---- components, found by these names
    tarvelo::forms::FormActionList *ActionListGeneral = nullptr;
    tarvelo::forms::FormAction *ActionLayout = nullptr; // F2; does nothing
    tarvelo::forms::FormAction *ActionClose = nullptr;  // Esc
    tarvelo::widgets::BindSourceDB *BindSourceDBMaster = nullptr;
    QObject *BindingsList = nullptr;
    tarvelo::component::Timer *TimerModalResult = nullptr;
    tarvelo::component::Timer *TimerAfterShow = nullptr;

    int ModalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    Q_INVOKABLE void Show() { show(); }
    Q_INVOKABLE void Hide() { hide(); }
    Q_INVOKABLE bool Close() { return close(); }

    // A click on `button` sets ModalResult to `result` (1 OK, 2 cancel) and nothing more. The
    // value is kept in the button's "ModalResult" property: such buttons stay usable in the
    // read-only view.
    void setButtonModalResult(QAbstractButton *button, int result);

    // ---- handlers
    // Runs the per-form set-up step on the form.
    void FormCreate(QObject *Sender);
    void FormShow(QObject *Sender);
    // The close step; descendants that add to it call this one. The form is hidden afterwards
    // unless closeRefused() says the record was not saved.
    virtual void FormClose(QObject *Sender);
    // "." becomes "," in a floating-point grid column or a data-aware edit with a display format;
    // Enter moves the focus as Tab does.
    void FormKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    // Esc: closes the form (ModalResult 0), after asking "¿Descartar los cambios?" when the
    // record was changed since it was shown; an answer other than Yes keeps the form open. In a
    // grid row or cell being edited it cancels that edit instead.
    void ActionCloseExecute(QObject *Sender);
    void TimerModalResultTimer(QObject *Sender);
    // Sends the "FormShow" request to the list form that is the active window's parent.
    // Descendants that handle TimerAfterShow themselves call this step.
    void TimerAfterShowTimer(QObject *Sender);

    // Lookups: a control, grid column or field whose TagObject is an open query is a lookup; the
    // query's first column is the key and its second the text shown. An XML lookup keeps its list
    // in the client data set the form owns under the query's name plus "CDS".
    // Shows the lookup text of a data cell in a lookup column (not for XML lookups).
    void GridCustomDrawCell(QObject *Sender, tarvelo::widgets::CellAttributes &CellAttributes);
    // Runs kelLookupInitPopup for the grid's selected column when it is a lookup.
    void GridColEnter(QObject *Sender);
    // XML lookups: runs the query again and loads the packet text of its first row into the
    // list, or empties the list when that text is empty.
    void kelLookupInitPopup(QObject *Sender);
    // Text becomes the lookup text of the field's value.
    void DataSetFieldGetText(QObject *Sender, QString &Text, bool DisplayText);
    // The "..." button of an image field (its TagObject a FieldDataLink): asks for a file (the
    // pictures it can show offered first) and writes its name, as a "file://" address unless it
    // holds "://", into the linked field.
    void ButtonImageChange(QObject *Sender);
    // The link edit of an image field changed (its TagObject a web browser): a new browser takes
    // the old one's place and goes to the link, or to "blank.html" of the data folder when the
    // link is empty; a picture of this machine (a "file://" link or an absolute path) is shown as
    // a picture instead; any other link is refused with a message in the browser. Nothing
    // without a browser.
    void UniDBEditImagenChange(QObject *Sender);
    // Signature fields: a capture whose TagObject is a FieldDataLink onto the record field, a
    // hidden image control of that field whose TagObject is the capture, and an "Eliminar"
    // button whose TagObject is the capture.
    // "Eliminar": clears the field.
    void ButtonImageClear(QObject *Sender);
    // The image changed: the capture shows exactly when the field holds no picture, the image
    // otherwise.
    void SignatureChange(QObject *Sender);
    // The mouse left the capture: a drawing, when there is one, goes into the field as a PNG.
    void SignatureLeave(QObject *Sender);

    // Loads (bClose false) or stores (true) the nested tables among the components of
    // ParentControl, depth first.
    void NoDBAwareComponents(QObject *ParentControl, bool bClose);

    // The generated fields of table sTableName, bound through pDSM; built by the generator set
    // with setRelatedComponentsBuilder, none without one.
    void CreateRelatedComponents(const QString &sTableName, tarvelo::dataset::DataSource *pDSM) override;
    // Names come from the labels whose buddy is a control bound through BindSourceDBMaster (their
    // text without the final ":", whole when the label shows it cut) and from the captions of bound
    // check boxes; a field shown under no name keeps its display label.
    void nameFieldsAsShown(tarvelo::dataset::DataSet *buffer) override;
    using RelatedComponentsBuilder =
        std::function<void(TKelDBForm *form, const QString &sTableName, tarvelo::dataset::DataSource *pDSM)>;
    static void setRelatedComponentsBuilder(RelatedComponentsBuilder builder);
    // The generated fields of table sT as columns of one of the form's grids.
    void AddFieldsToGrid(tarvelo::widgets::DataGrid *wwDataGrid, const QString &sT);

    // The list form that owns this form, or null.
    TKelDBFormList *ownerList() const;

    // "Guardar" of a form that stays open: runs the list's save step as an OK would, then keeps
    // the form and its list in update mode with the edit buffer editing the saved row.
    void SaveAndKeepEditing();

protected:
    // True after a close step whose save the cloud refused, or that the list's "FormCloseQuery"
    // routine stopped with an error: the form stays open with the edit, in the mode it had,
    // until a save succeeds or the user cancels.
    virtual bool closeRefused() const;

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void keepEditingAfterRefusedSave();
    // The list form that the active window hangs from, when that parent owns a DataSourceMaster.
    QWidget *activeWindowParentList() const;
    void refreshFromOwner();
    tarvelo::dataset::DataSet *lookupQuery(const QObject *component) const;
    tarvelo::dataset::ClientDataSet *lookupList(const tarvelo::dataset::DataSet *query) const;
    static QString lookupText(const tarvelo::dataset::DataSet *query, const QString &key);
    void enableForMode();
    void centreOnMainWindow();
    QVariantList bufferValues() const;
    // True when the edit buffer differs from the record as shown (typing in the focused control
    // is written first). Never in the read-only view.
    bool hasUnsavedChanges();
    // Hands Escape to the grid whose row or cell is being edited, when the focus is in one; false
    // when there is none.
    bool escapeInEditedGrid();

    int m_modalResult = 0;
    std::optional<QVariantList> m_shownValues;
};

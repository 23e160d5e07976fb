#pragma once

#include "FieldDataLink.h"
#include "KeyHandling.h"

#include "platform/component/Tags.h"

#include <QLineEdit>

namespace tarvelo::widgets {

// The common ancestor of the data-aware edits ("TwwCustomEdit"): a one-line edit bound to one
// field of a data source (DataSource + DataField).
//
// Showing and typing: while the edit does not have the focus it shows the field's value through
// its display format (its own DisplayFormat, else the field's). While it has the focus it shows
// the field's plain text for typing (as AsString gives it), unless EditWithDisplayFormat is on,
// when the formatted text stays. Leaving the edit or pressing Enter writes a changed text into
// the field (the data set goes into edit state first); a number typed with the other decimal
// separator is accepted, any other text the field refuses brings the field's value back and
// emits inputRefused().
//
// Updates can be suspended (beginUpdate/endUpdate nest): meanwhile the edit does not show the
// field again; endUpdate shows it once. Key presses go through the key-down handler first
// (KeyHandling.h). Unbound, it is a plain edit.
class CustomEdit : public QLineEdit, public KeyDownHandlerHost, public FieldBinding {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwCustomEdit")
    TARVELO_COMPONENT_TAGS
    Q_PROPERTY(QString DataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString DisplayFormat READ displayFormat WRITE setDisplayFormat)
    Q_PROPERTY(bool EditWithDisplayFormat READ editWithDisplayFormat WRITE setEditWithDisplayFormat)
    Q_PROPERTY(QString Text READ text WRITE setText)

public:
    explicit CustomEdit(QWidget *parent = nullptr);
    ~CustomEdit() override;

    // The bound field, null when unbound or not available.
    tarvelo::dataset::Field *field() const;

    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format);
    bool editWithDisplayFormat() const { return m_editWithDisplayFormat; }
    void setEditWithDisplayFormat(bool on);

    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    // Shows the field's value again (as the current focus state asks).
    void refreshFromField();

signals:
    void inputRefused(const QString &text);

protected:
    // The text for the field's value; subclasses show other things (a lookup's display value).
    virtual QString shownText(bool editing) const;
    // Writes the typed text into the field. Throws what the field throws.
    virtual void writeText(const QString &text);
    // Writes the text now when the user changed it.
    void commit();

    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // The format the value is shown with: DisplayFormat, else the field's.
    QString effectiveDisplayFormat() const;

private:
    QString m_displayFormat;
    bool m_editWithDisplayFormat = true;
    int m_updateDepth = 0;
    bool m_refreshPending = false;
    bool m_committing = false;
};

// The data-aware edit ("TwwEdit").
class DataEdit : public CustomEdit {
    Q_OBJECT
    Q_CLASSINFO("DelphiClass", "TwwEdit")

public:
    explicit DataEdit(QWidget *parent = nullptr);
};

} // namespace tarvelo::widgets

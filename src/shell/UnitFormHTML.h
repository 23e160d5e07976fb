#pragma once

#include "platform/component/Tags.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSpinBox;
class QTextCharFormat;
class QTextDocument;
class QTextBrowser;
class QTextEdit;
class QToolButton;

namespace Ui { class FormHTML; }
namespace tarvelo::dataset {
class DataSet;
class Query;
}
namespace tarvelo::ui { class ImageList; }
namespace tarvelo::widgets {
class Memo;
class SpeedButton;
class TabControl;
}

// The mail composer: addresses, subject, the attached files and a body that is either formatted
// HTML (HtmlEditor, with the formatting tools of the tab "Inicio") or plain text (MemoHTML).
// It is a window of its own that frees itself when closed, opened by the data module's SendEmail
// (through the shell), whose "Enviar" sends the mail with SendEmailIndy and closes it; the
// settings dialog also embeds one as an HTML editor by moving its PanelContainer.
// The mail lives only in the controls: nothing is stored. Closing a window whose mail was written
// and not sent asks first. Main thread only.
class TFormHTML : public QWidget {
    Q_OBJECT
    TARVELO_COMPONENT_TAGS

public:
    // `owner` (the settings dialog) frees the composer with itself; null for a window of its own.
    explicit TFormHTML(QObject *owner = nullptr);
    ~TFormHTML() override;

    QStringList FontNames;        // sorted names of the fonts the editor can use
    bool bPlainText = false;      // plain-text mode (SetEditorMode)
    bool bMassiveMode = false;    // the mail-merge preview (SetMassiveMode)
    tarvelo::dataset::DataSet *pDSPreview = nullptr;

    // HTML mode (the editor and the tab "Inicio" with its tools) or plain-text mode (the memo,
    // with its tools on the tab "Sólo texto" relabelled "Inicio").
    void SetEditorMode(bool bHTML);
    // The editor's document as HTML: what lies inside its <html> element.
    QString GetHTML() const;
    // Makes sText the editor's HTML; always returns "".
    QString SetHTML(const QString &sText);
    // Appends a file: its name without folder is shown, the full path kept as the item's value
    // ("Stream" + sFile when bStream).
    void AddAttachment(const QString &sFile, bool bStream);
    // The values of the attached files in list order.
    QStringList attachmentValues() const;

    // ---- Mail-merge preview (UnitFormHTMLMassive.cpp) ----
    // The recipient text names a local table or holds one SELECT; the subject and the body hold
    // "[field]" tags. Nothing in this mode sends to the rows: only a test mail to one address.
    enum class PreviewMove { First, Prior, Next, Last };

    // Enters the mode: hides "Sólo texto" (in HTML mode), the send button and the CC/BCC line,
    // shows the campaign panel and "Insertar campo"; the tab "Vista previa" is offered while the
    // recipient text is not empty.
    void SetMassiveMode();
    // Inserts "[fieldName]" at the caret of the subject, the memo or the editor, whichever had
    // the focus last (the body by default).
    void MenuItemFieldClick(const QString &fieldName);
    // Fills the "Insertar campo" menu with the query's fields; false, with the reason shown,
    // when the recipient text is no usable query.
    bool FillFieldsMenu();
    // "Vista previa": opens the query into pDSPreview and shows the first row's mail. False,
    // with the reason shown and the preview left closed, when the query cannot be used.
    bool OpenPreview();
    // Back to editing: the query is closed.
    void ClosePreview();
    // Moves through the rows ("Primero", "Anterior", "Siguiente", "Último").
    void DataSetOpExecute(PreviewMove move);
    // Shows the current row's mail: every "[field]" replaced (HTML-escaped in HTML mode), the
    // row's Email as recipient, and "Posición n de m".
    void PreviewData();
    // "Enviar email de prueba": sends the previewed mail to the address under "Email de
    // prueba" only (no copies). Failures are shown; the window stays as it is.
    void SendTestEmail();

    // The mail of the previewed row as it would be sent.
    QString previewRecipient() const { return m_previewRecipient; }
    QString previewSubject() const { return m_previewSubject; }
    QString previewBody() const { return m_previewBody; }

    // Sends the mail with SendEmailIndy and closes the window. When pictures that the editor
    // shows would not travel, the user is told which first, and may go back instead (nothing is
    // sent then). Sending errors reach the caller (tarvelo::mail::MailError) with the window left
    // open as it was; the button shows them.
    void ButtonEnviarClick();

    // Components the data module and the settings dialog reach.
    QWidget *PanelContainer = nullptr;
    tarvelo::widgets::TabControl *TabControlRibbon = nullptr;
    QWidget *dxRibbonEditor = nullptr;
    QWidget *dxRibbon1TabHTML = nullptr;
    QWidget *TabItemPreview = nullptr;
    QWidget *PanelEmail = nullptr;
    QWidget *PanelButtonSend = nullptr;
    QWidget *PanelFields = nullptr;
    QWidget *PanelCamp = nullptr;
    QWidget *PanelBody = nullptr;
    QWidget *PanelPreview = nullptr;
    QWidget *PanelFieldsPreview = nullptr;
    QPushButton *ButtonEnviar = nullptr;
    QLineEdit *EditPara = nullptr;
    QLineEdit *EditCC = nullptr;
    QLineEdit *EditBCC = nullptr;
    QLineEdit *EditAsunto = nullptr;
    QListWidget *EditAdjunto = nullptr;
    QLabel *LabelAdjuntos = nullptr;
    QTextEdit *HtmlEditor = nullptr;
    tarvelo::widgets::Memo *MemoHTML = nullptr;
    QComboBox *FontCombo = nullptr;
    QComboBox *FontSizeCombo = nullptr;
    QComboBox *ColorCombo = nullptr;
    QComboBox *BGColorCombo = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonAdjuntar = nullptr;
    tarvelo::widgets::SpeedButton *dxBarButtonImportanciaAlta = nullptr;
    tarvelo::widgets::SpeedButton *SpeedButtonImportanciaBaja = nullptr;
    tarvelo::widgets::SpeedButton *dxBarButtonConfirmar = nullptr;
    QToolButton *dxBarSubItemFields = nullptr;
    QAction *ActionAdjunto = nullptr;
    QAction *ActionImagen = nullptr;
    QAction *ActionSeleccionar = nullptr;
    // The mail-merge preview's controls.
    QMenu *MenuFields = nullptr;
    QLineEdit *EditCampana = nullptr;
    QDateEdit *EditFecha = nullptr;
    QLineEdit *EditEnviados = nullptr;
    QPushButton *ButtonComenzar = nullptr;
    QPushButton *ButtonPrimero = nullptr;
    QPushButton *ButtonAnterior = nullptr;
    QPushButton *ButtonSiguiente = nullptr;
    QPushButton *ButtonUltimo = nullptr;
    QLabel *LabelPosicion = nullptr;
    QLineEdit *EditEmailPrueba = nullptr;
    QPushButton *ButtonEnviarPrueba = nullptr;
    QLineEdit *EditPreviewPara = nullptr;
    QLineEdit *EditPreviewAsunto = nullptr;
    QTextBrowser *BrowserPreview = nullptr;

    // Handlers, public so that the window's behaviour can be driven as the user does.
    void TabControlRibbonChange();
    void FontComboChange();
    void FontSizeComboChange();
    void ColorComboChange();
    void BGColorComboChange();
    void HtmlEditorCaretMoved();
    void EditAdjuntoDblClick();
    void ActionAdjuntoExecute();
    void ActionImagenExecute();
    void ActionSeleccionarExecute();

    // The size conversions of the size combo: points to pixels and back, to the nearest
    // integer with a half going to the even neighbour.
    static int pointsToPixels(int points);
    static int pixelsToPoints(double pixels);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void createImageLists();
    void createActions();
    void connectTools();
    void updateFormatButtons();
    void applyCharFormat(const std::function<void(QTextCharFormat &)> &change);
    void toggleList(bool on, int style);
    void changeIndent(int delta);
    void insertLink();
    void openHtmlFile();
    void saveHtmlFile();
    void openTextFile();
    void saveTextFile();
    void sendClicked();
    bool sendWithoutPicturesLeftOut(const QString &body);
    QStringList writtenMail() const;
    void setBodyBackground(const QString &source);
    void createPreviewControls();
    void updatePreviewTab();
    void rememberFieldTarget(QWidget *focused);
    QWidget *editingTab() const;
    QString previewQuery();

    std::unique_ptr<Ui::FormHTML> ui;
    tarvelo::ui::ImageList *ImageListLarge32x32 = nullptr;
    tarvelo::ui::ImageList *ImageListLarge64x64 = nullptr;
    tarvelo::ui::ImageList *ImageListSmall16x16 = nullptr;
    tarvelo::ui::ImageList *ImageListSmall32x32 = nullptr;
    QList<QAction *> m_editorShortcuts; // kept from the editor's own key handling
    bool m_sourceView = false;          // HTML mode with the tab "Sólo texto" showing the source
    tarvelo::dataset::Query *m_previewQuery = nullptr;
    QPointer<QWidget> m_fieldTarget;    // where "Insertar campo" writes
    QString m_previewRecipient;
    QString m_previewSubject;
    QString m_previewBody;
    QString m_bodyBackground;           // the mail's background image ("body"), "" for none
    QMetaObject::Connection m_focusTracking; // the application's focus changes, for m_fieldTarget
    std::optional<QStringList> m_openedWith; // writtenMail() when the window first showed
    bool m_sent = false;
};

// The composer that SendEmail opened last (null once it is closed).
extern QPointer<TFormHTML> FormHTML;

// The HTML editor's image dialog: a file or an address, its placement and size. "OK" puts the
// image at the editor's caret ("Al cursor"), floating at the left or right, or makes it the
// background ("Fondo") of the element chosen in "Elemento:". With "Incrustar imagen en el
// documento" the image travels with the mail: an image tag names a copy kept among the data
// module's ChosenMailImages, which the sender attaches as an inline part (a web image is
// downloaded first), and a background carries the image's data in the document itself; without
// it the document links to the file or the address, and a mail leaves a link to a local file out.
// Width and height apply to an image tag. Modeless; owned by the composer that opened it.
class TFormInsertImage : public QDialog {
    Q_OBJECT
public:
    enum Alignment { AtCaret, Left, Right, Background };

    TFormInsertImage(QWidget *parent, QTextEdit *editor);

    // The tag names of the caret's block and of its ancestors below "html"; the first is selected.
    void setElements(const QStringList &elements);

    QLineEdit *EditFile = nullptr;
    QLineEdit *EditURL = nullptr;
    QComboBox *ComboAlign = nullptr;
    QComboBox *ComboElement = nullptr;
    QCheckBox *CheckEmbed = nullptr;
    QSpinBox *SpinWidth = nullptr;
    QSpinBox *SpinHeight = nullptr;
    QPushButton *ButtonOK = nullptr;

    // Inserts the image described by the fields into the editor. False, with the reason shown,
    // when no file or address is given or the image cannot be read.
    bool insertImage();

    // The editor draws no background image of its own: each table cell that names one shows it
    // as its background brush, which the document does not write into its HTML.
    static void showCellBackgrounds(QTextDocument *document);

signals:
    // The background of the whole mail ("body"), which the composer keeps outside the editor's
    // document.
    void bodyBackgroundChosen(const QString &source);

private:
    void updateControls();
    std::optional<QString> imageSource(bool background);
    std::optional<QString> embedded(const QByteArray &bytes, const QString &name, bool background);
    void insertAtCaret(const QString &source);
    void setElementBackground(const QString &element, const QString &source);

    QPointer<QTextEdit> m_editor;
};

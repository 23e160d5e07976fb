#include "UnitFormAcercaDe.h"
#include "ui_UnitFormAcercaDe.h"

#include "SmallWindows.h"

#include "data/TDataModuleMain.h"
#include "platform/component/Ownership.h"
#include "platform/dataset/FieldKind.h"
#include "platform/dataset/ValueConversion.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/Memo.h"
#include "platform/widgets/Rectangle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringDecoder>

// Resources of a static library are registered by hand; outside any namespace, as the macro needs.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about_resources);
}

namespace {

// The notice file is plain text as an editor leaves it: with a byte-order mark, in UTF-8, or in
// the older 8-bit code page.
QString readNotice(const QString &fileName, bool &ok)
{
    QFile file(fileName);
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return {};
    const QByteArray bytes = file.readAll();
    QString text;
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n')) // the last line's break ends a line, it opens no new one
        text.chop(1);
    return text;
}

} // namespace

const QString TFormAcercaDe::kMakerSite = QStringLiteral("https://www.tarvelo.example/");

TFormAcercaDe::TFormAcercaDe(QWidget *owner) : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::FormAcercaDe>())
{
    initAboutResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormAcercaDe"));
    setAttribute(Qt::WA_DeleteOnClose);

    Rectangle = ui->Rectangle;
    Image1 = ui->Image1;
    LabelName = ui->LabelName;
    LabelVersion = ui->LabelVersion;
    LabelSV = ui->LabelSV;
    Label1 = ui->Label1;
    MemoComments = ui->MemoComments;
    ButtonAceptar = ui->ButtonAceptar;

    Rectangle->setFillColor(Qt::white);
    Rectangle->setStrokeColor(QColor());
    Image1->setPixmap(QIcon(QStringLiteral(":/tarvelo/about/logo.svg")).pixmap(64, 64));
    Image1->installEventFilter(this);
    connect(ButtonAceptar, &QPushButton::clicked, this, &TFormAcercaDe::ButtonAceptarClick);

    tarvelo::component::ownDesignedChildren(this);
    if (owner)
        tarvelo::component::addComponent(owner, this);

    resize(700, 480);
    smallwindows::centreOnScreen(this);
    FormCreate();
}

TFormAcercaDe::~TFormAcercaDe() = default;

TFormAcercaDe *TFormAcercaDe::ShowNew(QWidget *owner)
{
    auto *form = new TFormAcercaDe(owner);
    form->show();
    return form;
}

QString TFormAcercaDe::versionText(const QString &sVersion, const QDateTime &programChanged)
{
    using namespace tarvelo::dataset;
    // The file's time is shown to the second; a fraction must not turn midnight into a time.
    QDateTime changed = programChanged;
    changed.setTime(QTime(changed.time().hour(), changed.time().minute(), changed.time().second()));
    return QStringLiteral("Versión ") + sVersion + QStringLiteral(" - ")
        + values::toText(FieldKind::DateTime, values::normalise(FieldKind::DateTime, changed));
}

void TFormAcercaDe::FormCreate()
{
    DataModuleMain->SetMainConfig(this);

    const QFileInfo program(QCoreApplication::applicationFilePath());
    LabelSV->setText(versionText(DataModuleMain->sVersion, program.lastModified()));

    // A notice that cannot be read leaves the designed one, as a missing file does.
    const QString noticeFile = DataModuleMain->sPath + QStringLiteral("eula.es.txt");
    if (QFileInfo::exists(noticeFile)) {
        bool ok = false;
        const QString notice = readNotice(noticeFile, ok);
        if (ok)
            MemoComments->setPlainText(notice);
    }
}

void TFormAcercaDe::Image1Click()
{
    DataModuleMain->OpenShellFile(kMakerSite);
}

void TFormAcercaDe::ButtonAceptarClick()
{
    close();
}

bool TFormAcercaDe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && Image1->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        Image1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

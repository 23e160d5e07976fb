// The web browser control on its own: HTML text reported as "about:blank" whatever its size,
// local files and pictures, a page of a local web server, the engine's error page for an
// unreachable one, an empty page for a missing file, PDF files in the engine's viewer, a file
// dropped onto the control, and what pages can reach: no local file from any page, nothing at
// all from a confined control.

#include "support/MailFixtures.h"
#include "support/WebFixtures.h"

#include "platform/component/ClassKind.h"
#include "platform/widgets/WebBrowser.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tarvelo;
using namespace tarvelo::test;
using tarvelo::widgets::WebBrowser;

class TestWebBrowser : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    QString makeFile(const QString &name, const QByteArray &content)
    {
        return writeFile(m_files.filePath(name), content);
    }

    static std::unique_ptr<WebBrowser> shownBrowser()
    {
        auto browser = std::make_unique<WebBrowser>();
        browser->resize(640, 480);
        browser->show();
        return browser;
    }

public:
    static void initMain() { WebBrowser::prepareApplication(); }

private slots:
    void kindIsTheBrowser()
    {
        WebBrowser browser;
        QCOMPARE(component::componentClassName(&browser), QStringLiteral("TWebBrowser"));
    }

    // HTML text reads back as "about:blank", small or larger than the engine's data addresses.
    void htmlTextIsAboutBlank_data()
    {
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("small") << 1;
        QTest::newRow("over 2 MB") << 60000;
    }

    void htmlTextIsAboutBlank()
    {
        QFETCH(int, paragraphs);
        auto browser = shownBrowser();
        QSignalSpy complete(browser.get(), &WebBrowser::navigateComplete);
        QString html = QStringLiteral("<html><body>");
        for (int i = 0; i < paragraphs; ++i)
            html += QStringLiteral("<p>línea de relleno número %1</p>").arg(i);
        html += QStringLiteral("<p id='fin'>Fin del informe</p></body></html>");
        browser->loadHtml(html);
        const QString text = pageText(browser.get());
        QVERIFY(text.startsWith(QStringLiteral("línea de relleno número 0")));
        QVERIFY(text.endsWith(QStringLiteral("Fin del informe")));
        QCOMPARE(pageValue(browser.get(), QStringLiteral("document.getElementsByTagName('p').length")).toInt(),
                 paragraphs + 1);
        QCOMPARE(browser->currentAddress(), QStringLiteral("about:blank"));
        QCOMPARE(complete.size(), 1);
        QCOMPARE(complete.first().first().toBool(), false);
    }

    // Local files by plain name or file address; their address reads back as the plain name.
    void localFiles()
    {
        auto browser = shownBrowser();
        const QString page = makeFile(QStringLiteral("página.html"), "<html><body><h1>Hola desde un archivo</h1></body></html>");
        browser->navigate(page);
        QCOMPARE(pageText(browser.get()), QStringLiteral("Hola desde un archivo"));
        QCOMPARE(browser->currentAddress(), page);

        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString png = m_files.filePath(QStringLiteral("foto.png"));
        QVERIFY(picture.save(png));
        browser->navigate(QUrl::fromLocalFile(png).toString());
        QCOMPARE(pageValue(browser.get(), QStringLiteral("document.images[0].naturalWidth")).toInt(), 24);
        QCOMPARE(browser->currentAddress(), png);

        // A missing file: an empty page, not the engine's complaint.
        browser->navigate(m_files.filePath(QStringLiteral("no-existe.html")));
        QCOMPARE(pageText(browser.get()), QString());
        QCOMPARE(browser->currentAddress(), QStringLiteral("about:blank"));
    }

    // A web page: the request reaches the server; an unreachable server shows the engine's
    // error page and still completes.
    void webPagesAndErrors()
    {
        LocalHttpServer server;
        QVERIFY(server.address().isValid());
        auto browser = shownBrowser();
        QSignalSpy complete(browser.get(), &WebBrowser::navigateComplete);
        const QString address = server.address().toString() + QStringLiteral("/buscar?q=uno,dos");
        browser->navigate(address);
        QCOMPARE(pageText(browser.get()), QStringLiteral("mapa local"));
        QCOMPARE(server.firstRequestFor(QStringLiteral("/buscar")).query(), QStringLiteral("q=uno,dos"));
        QCOMPARE(browser->currentAddress(), address);

        // A port that nothing listens on.
        const int port = tarvelo::test::unusedLoopbackPort();
        QVERIFY(port > 0);
        complete.clear();
        browser->navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(waitLoaded(browser.get()));
        QVERIFY(QTest::qWaitFor([&] { return !complete.isEmpty(); }, 10000));
        QVERIFY(!pageText(browser.get()).isEmpty()); // the error page says why
    }

    // A PDF file opens in the engine's viewer, also in a confined control, which runs no page
    // script.
    void pdfInTheViewer_data()
    {
        QTest::addColumn<bool>("confined");
        QTest::newRow("open") << false;
        QTest::newRow("confined") << true;
    }

    void pdfInTheViewer()
    {
        QFETCH(bool, confined);
        const QString pdf = m_files.filePath(QStringLiteral("factura.pdf"));
        {
            QPdfWriter writer(pdf);
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), QStringLiteral("Factura"));
        }
        auto browser = shownBrowser();
        browser->setConfined(confined);
        browser->navigate(pdf);
        QVERIFY(waitLoaded(browser.get()));
        QCOMPARE(browser->currentAddress(), pdf);
        // The viewer is an embedded plug-in page inside the document.
        QVERIFY(QTest::qWaitFor([&] {
            return pageValue(browser.get(), QStringLiteral("document.querySelectorAll('embed').length")).toInt() == 1;
        }, 10000));
        QVERIFY(showsPdfViewer(browser.get()));
    }

    // A page that reads a local file (fetch, XHR, an iframe) and sends it out (WebSocket, image,
    // navigation) reaches nothing from a confined control, whether it is an HTML text, one over
    // 1 MB or the local file the control was sent to, and the page itself still shows; from an
    // open control a local file page cannot read the other local files either.
    void pagesReachNothing_data()
    {
        QTest::addColumn<bool>("confined");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("asFile");
        QTest::newRow("confined HTML text") << true << 0 << false;
        QTest::newRow("confined HTML text over 1 MB") << true << 1200 * 1024 << false;
        QTest::newRow("confined local file") << true << 0 << true;
        QTest::newRow("open local file") << false << 0 << true;
    }

    void pagesReachNothing()
    {
        QFETCH(bool, confined);
        QFETCH(int, padding);
        QFETCH(bool, asFile);
        ListenerTrap trap;
        QVERIFY(trap.port() > 0);
        const QByteArray secret = "clave-privada-del-usuario";
        const QString secretFile = makeFile(QStringLiteral("secreto.txt"), secret);
        const QByteArray page = hostilePage(secretFile, trap.port()) + QByteArray(padding, ' ');
        auto browser = shownBrowser();
        browser->setConfined(confined);
        if (asFile)
            browser->navigate(makeFile(QStringLiteral("hostil página #1.html"), page));
        else
            browser->loadHtml(QString::fromUtf8(page));
        if (!confined) {
            // The open control may go to the web (the page's refresh does); it carries nothing.
            QTest::qWait(3000);
            QVERIFY2(!trap.received().contains(secret), trap.received().constData());
            return;
        }
        QVERIFY2(trap.staysUntouched(), trap.received().constData());
        QCOMPARE(pageText(browser.get()).trimmed(), QStringLiteral("Documento de prueba"));

        // Sent to a web address, the confined control shows an empty page and asks nothing.
        browser->navigate(QStringLiteral("http://127.0.0.1:%1/").arg(trap.port()));
        QCOMPARE(pageText(browser.get()), QString());
        QCOMPARE(browser->currentAddress(), QStringLiteral("about:blank"));
        QVERIFY(trap.staysUntouched(500));
    }

    // A local file dropped onto the control becomes the page, and its completion says so; the
    // control's own loads do not; a confined control shows it too. (Other drags go to the
    // engine, which a test cannot fake.)
    void droppedFileIsShown_data()
    {
        QTest::addColumn<bool>("confined");
        QTest::newRow("open") << false;
        QTest::newRow("confined") << true;
    }

    void droppedFileIsShown()
    {
        QFETCH(bool, confined);
        auto browser = shownBrowser();
        browser->setConfined(confined);
        browser->loadHtml(QStringLiteral("<html><body>Arrastre aquí</body></html>"));
        QVERIFY(waitLoaded(browser.get()));
        QSignalSpy complete(browser.get(), &WebBrowser::navigateComplete);
        const QString file = makeFile(QStringLiteral("nota.txt"), "nota soltada");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        // The drag reaches the widget the engine draws into.
        QWidget *target = browser->dropTarget();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(pageText(browser.get()), QStringLiteral("nota soltada"));
        QCOMPARE(browser->currentAddress(), file);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(complete.first().first().toBool(), true);
    }
};

QTEST_MAIN(TestWebBrowser)
#include "tst_webbrowser.moc"

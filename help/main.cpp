// tarvelo-ayuda GUIA.md AYUDA.pdf: lays the user guide (Markdown) out on A4 pages, numbered, and
// writes it as a PDF. Run by the build; exit code 0 done, 1 the guide cannot be read or the PDF
// cannot be written, 2 wrong command line.

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>

namespace {

int fail(const QString &message, int code)
{
    QTextStream(stderr) << "tarvelo-ayuda: " << message << '\n';
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts need a GUI application; it never shows a window, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(QStringLiteral("uso: tarvelo-ayuda GUIA.md AYUDA.pdf"), 2);

    QFile guide(args.at(1));
    if (!guide.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no se puede leer %1: %2").arg(guide.fileName(), guide.errorString()), 1);
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setMarkdown(QString::fromUtf8(guide.readAll()));

    // Written whole or not at all, so a failed build never leaves half a file behind.
    QSaveFile pdf(args.at(2));
    if (!pdf.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("no se puede escribir %1: %2").arg(pdf.fileName(), pdf.errorString()), 1);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral("Ayuda de Tarvelo Cloud"));
        writer.setCreator(QStringLiteral("Tarvelo Cloud"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        writer.setResolution(300);
        // With no page size of its own, the document is laid out on the writer's pages and
        // numbered.
        document.print(&writer);
    }
    if (!pdf.commit())
        return fail(QStringLiteral("no se puede escribir %1: %2").arg(pdf.fileName(), pdf.errorString()), 1);
    return 0;
}

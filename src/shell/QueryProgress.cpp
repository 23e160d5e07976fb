#include "QueryProgress.h"

#include "platform/dataset/UserSqlGuard.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {

// Quick statements end before anything flashes on the screen.
constexpr int kShowAfterMs = 400;

} // namespace

QueryProgress::QueryProgress(tarvelo::dataset::UserSqlGuard &guard, QWidget *parent)
    : m_guard(guard), m_parent(parent)
{
    m_elapsed.start();
    m_guard.setProgressCallback([this] { tick(); });
}

QueryProgress::~QueryProgress()
{
    m_guard.setProgressCallback({});
    delete m_dialog;
}

void QueryProgress::tick()
{
    if (!m_dialog && m_elapsed.elapsed() >= kShowAfterMs) {
        m_dialog = new QProgressDialog(QStringLiteral("Ejecutando la consulta..."), QStringLiteral("Cancelar"), 0, 0,
                                       m_parent);
        m_dialog->setObjectName(QStringLiteral("QueryProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Consulta"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    // Until the modal box is up, typed input waits: a second click must not start the same
    // query again inside this one.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (m_dialog && m_dialog->wasCanceled())
        m_guard.cancel();
}

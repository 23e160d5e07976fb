/*
 * Keeps a frameless drop-down window beside its anchor edit and reports, through dismissed(), each
 * event that should close it. The constructor watches the anchor, the anchor's window and the
 * whole application. popUp() places and shows the frame. eventFilter() looks at events only while
 * the popup is visible and never consumes one, so the anchor and every other widget still get all
 * their events. Closing is left to whoever listens to dismissed().
 */
#include "DropDownPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tarvelo::widgets {

DropDownPopup::DropDownPopup(QWidget *anchor)
    // A tool-tip window is never activated, on any platform: the edit keeps the focus.
    : QFrame(anchor, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_anchor(anchor)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    anchor->installEventFilter(this);
    if (anchor->window() != anchor)
        anchor->window()->installEventFilter(this);
    // The application-wide filter sees mouse presses anywhere in the program, including other
    // windows; the destructor removes it.
    qApp->installEventFilter(this);
}

DropDownPopup::~DropDownPopup()
{
    qApp->removeEventFilter(this);
}

void DropDownPopup::setContent(QWidget *content)
{
    // Replacing the content deletes the previous widget, which the popup owns; `content` must not
    // be null.
    delete m_content;
    m_content = content;
    content->setParent(this);
    content->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(content);
}

void DropDownPopup::popUp(QSize size)
{
    if (!m_anchor || !m_anchor->isVisible())
        return;
    size.setWidth(std::max(size.width(), m_anchor->width()));
    QPoint at = m_anchor->mapToGlobal(QPoint(0, m_anchor->height()));
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // Example: the anchor's top is at global y 500, it is 24 high, the popup is 300 high and
        // the available bottom is 767. Since 524 + 300 passes 767, the popup goes above the
        // anchor, at y 200.
        if (at.y() + size.height() > available.bottom())
            at.setY(m_anchor->mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner max keeps the clamp's upper bound from falling below its lower one when the
        // popup is wider than the screen; the popup then starts at the left edge.
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - size.width())));
    }
    setGeometry(QRect(at, size));
    show();
    raise();
}

bool DropDownPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // By position: a press the target ignores travels on to its parents.
        if (!watched->isWidgetType())
            break;
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const bool onAnchor = m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(global);
        if (!geometry().contains(global) && !onAnchor)
            emit dismissed();
        break;
    }
    case QEvent::ShortcutOverride:
        // Escape belongs to the open list, which the edit closes, not to the window's shortcuts.
        if (watched == m_anchor && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            event->accept();
        break;
    case QEvent::FocusOut:
        if (watched == m_anchor)
            emit dismissed();
        break;
    case QEvent::Move:
    case QEvent::Hide:
        // The popup is a separate top-level window, so a move of the anchor's window would leave
        // it behind.
        if (m_anchor && watched == m_anchor->window())
            emit dismissed();
        if (watched == m_anchor && event->type() == QEvent::Hide)
            emit dismissed();
        break;
    default:
        break;
    }
    return false;
}

} // namespace tarvelo::widgets

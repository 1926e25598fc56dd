#ifndef KZEMBA_PLATFORM_UI_KQTCOMPAT_H
#define KZEMBA_PLATFORM_UI_KQTCOMPAT_H

// Where Qt 5 and Qt 6 spell the same thing differently, the tree says it once, here, and
// builds against either.
#include <QEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QtGlobal>

namespace kqtcompat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// The argument of QWidget::enterEvent.
using EnterEvent = QEnterEvent;

// A mouse event's position in the receiving widget, in whole pixels.
inline QPoint position(const QMouseEvent* event)
{
    return event->position().toPoint();
}
#else
using EnterEvent = QEvent;

inline QPoint position(const QMouseEvent* event)
{
    return event->localPos().toPoint();
}
#endif

} // namespace kqtcompat

#endif

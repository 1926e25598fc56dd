/*
 * Makes a web widget draggable by a title strip, which is set from the widget's width and title
 * height on each resize, or from a rectangle the page reports, scaled for the screen. A left press
 * in the strip, or the page's dragWidget signal, records the cursor position. Mouse events from
 * the view or the browser then re-anchor that point once the cursor has moved past the platform
 * drag distance, and a button release ends the drag. It also supplies the single-shot load timer
 * that leads to the base's timeout handling.
 */
#include "kzembacommondragablewidget.h"

#include <ui/klitestyle.h>
#include <ui/kqtcompat.h>
#include <vdllite/kxcommonjsapi.h>
#include <vdllite/kxwebviewcontainer.h>

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

namespace {
// The right end of the title strip stays free for the page's buttons.
const int kButtonsWidth = 300;
// From this screen scale on, lengths a page reports are always scaled.
const qreal kAlwaysScaledFrom = 1.5;

int scaled(int value)
{
    return int(KLiteStyle::dpiScaled(value));
}
} // namespace

// Starts with widget type none; titleHeight is in unscaled units and is scaled on each resize.
KZembaCommonDragableWidget::KZembaCommonDragableWidget(QWidget* parent, const QString& name, int titleHeight)
    : KZembaCommonWebWidget(parent, name, zemba::base::KZembaWidgetTypeNone)
    , m_titleHeight(titleHeight)
{
}

KZembaCommonDragableWidget::~KZembaCommonDragableWidget() = default;

void KZembaCommonDragableWidget::setTitleBarRect(const QRect& rect)
{
    m_titleArea = rect;
}

void KZembaCommonDragableWidget::initWebView()
{
    KZembaCommonWebWidget::initWebView();
    connectIfPresent(jsApi(), SIGNAL(dragWidget()), this, SLOT(onDragWidget()));
    connectIfPresent(jsApi(), SIGNAL(setDragArea(const QRect&)), this, SLOT(onSetDragArea(const QRect&)));
    // The view joins the container once the browser exists; the container signals for it.
    if (KxWebViewContainer* view = container()) {
        connectIfPresent(view, SIGNAL(browserMouseMove(QPoint)), this, SLOT(onCefViewMouseMove(QPoint)));
        connectIfPresent(view, SIGNAL(browserLbuttonUp(QPoint)), this, SLOT(onCefViewMouseLButtonUp(QPoint)));
    }
}

void KZembaCommonDragableWidget::startLoadMonitor()
{
    // A timeout of zero or less turns load monitoring off.
    if (loadTimeout() <= 0)
        return;
    // Created once, so its interval keeps the timeout read at that moment; start() on a running
    // timer restarts the countdown.
    if (!m_loadTimer) {
        m_loadTimer = new QTimer(this);
        m_loadTimer->setSingleShot(true);
        m_loadTimer->setInterval(loadTimeout());
        connect(m_loadTimer, &QTimer::timeout, this, &KZembaCommonDragableWidget::onLoadedTimeout);
    }
    m_loadTimer->start();
}

void KZembaCommonDragableWidget::stopLoadMonitor()
{
    if (m_loadTimer)
        m_loadTimer->stop();
}

void KZembaCommonDragableWidget::onDragWidget()
{
    m_dragStart = QCursor::pos();
    m_dragging = true;
}

void KZembaCommonDragableWidget::onCefViewMouseLButtonUp(const QPoint&)
{
    m_dragging = false;
}

void KZembaCommonDragableWidget::onCefViewMouseMove(const QPoint&)
{
    if (m_dragging && cursorLeftDragStart())
        startDragWidget();
}

bool KZembaCommonDragableWidget::cursorLeftDragStart() const
{
    // With a drag distance of 10 pixels, moving 6 right and 5 down gives 11 and counts; 5 and 5
    // gives 10 and does not.
    return (m_dragStart - QCursor::pos()).manhattanLength() > QApplication::startDragDistance();
}

void KZembaCommonDragableWidget::startDragWidget()
{
    // Moves the anchor to the current point, so the next move is measured from here.
    m_dragStart = QCursor::pos();
}

void KZembaCommonDragableWidget::onSetDragArea(const QRect& rect)
{
    const qreal scale = KLiteStyle::scaleFactor();
    const bool browserZooms = container() && container()->browserZoomsForScale(scale) != 0;
    // Below scale 1.5, page lengths are kept as they are unless the browser zooms; at scale 2 the
    // rect (10, 0, 200, 40) becomes (20, 0, 400, 80), with fractions truncated.
    if (scale < kAlwaysScaledFrom && !browserZooms) {
        m_titleArea = rect;
        return;
    }
    m_titleArea = QRect(int(rect.x() * scale), int(rect.y() * scale), int(rect.width() * scale),
                        int(rect.height() * scale));
}

void KZembaCommonDragableWidget::resizeEvent(QResizeEvent* event)
{
    // Unscaled, a width of 800 and a title height of 40 give the strip (0,0)-(499,39); a widget
    // narrower than the button area keeps its previous strip.
    const int right = event->size().width() - scaled(kButtonsWidth) - 1;
    const int bottom = scaled(m_titleHeight) - 1;
    if (right >= 0 && bottom >= 0)
        m_titleArea = QRect(QPoint(0, 0), QPoint(right, bottom));
    KZembaCommonWebWidget::resizeEvent(event);
}

bool KZembaCommonDragableWidget::webViewEventFilter(QObject* watched, QEvent* event)
{
    if (m_dragging) {
        if (event->type() == QEvent::MouseButtonRelease)
            m_dragging = false;
        else if (event->type() == QEvent::MouseMove && cursorLeftDragStart())
            startDragWidget();
    } else if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // A press only records the anchor; m_dragging is set by the page's dragWidget signal.
        if (press->button() == Qt::LeftButton && m_titleArea.contains(kqtcompat::position(press)))
            m_dragStart = QCursor::pos();
    }
    return KZembaCommonWebWidget::webViewEventFilter(watched, event);
}

/*
 * Draws a read-only overlay of the bridge figures in the top right of its parent window. The F12
 * window shortcut toggles it. Showing it reads the source, sizes and places the panel and starts a
 * 500 ms timer; hiding it stops the timer. An event filter on the window moves the panel when the
 * window is resized. Each refresh copies the source's KxBridgeStats into m_stats, which paintEvent
 * draws as a title, three lines of totals and a table of at most kMethodRows methods.
 */
#include "kstorestatspanel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QShortcut>

#include <algorithm>

namespace {
const QColor kBackground(0x17, 0x23, 0x30, 238);
const QColor kTitle(0xff, 0xff, 0xff);
const QColor kText(0xd7, 0xde, 0xe8);
const QColor kDim(0x8d, 0x9b, 0xad);
const QColor kAlert(0xff, 0x9f, 0x8f);
constexpr int kPadding = 10;
constexpr int kLine = 18;
constexpr int kRefreshMs = 500;

QString milliseconds(double ms)
{
    // Values of 100 ms or more get no decimals, values from 10 get one, and smaller values get
    // two: 250.4 gives 250, 12.34 gives 12.3, 3.456 gives 3.46.
    if (ms >= 100)
        return QString::number(ms, 'f', 0);
    return QString::number(ms, 'f', ms >= 10 ? 1 : 2);
}
} // namespace

KStoreStatsPanel::KStoreStatsPanel(QWidget* window)
    : QWidget(window)
{
    // Mouse events pass through to the page underneath, and the panel never takes focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QFont small = font();
    small.setPixelSize(12);
    setFont(small);
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &KStoreStatsPanel::refresh);
    // The key works wherever the focus is in the window, also inside the page's view.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F12), window);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &KStoreStatsPanel::toggle);
    // Watching the window lets the panel follow its resizes. Starting hidden means the timer first
    // runs on the first show.
    window->installEventFilter(this);
    hide();
}

KStoreStatsPanel::~KStoreStatsPanel() = default;

void KStoreStatsPanel::setSource(const Source& source)
{
    m_source = source;
    if (isVisible())
        refresh();
}

void KStoreStatsPanel::toggle()
{
    setVisible(!isVisible());
}

void KStoreStatsPanel::refresh()
{
    // Without a source the figures are empty defaults. The geometry is redone only when the row
    // count changes the height.
    m_stats = m_source ? m_source() : KxBridgeStats();
    const int rows = std::min<int>(kMethodRows, m_stats.methods.size());
    if (height() != heightFor(rows))
        place();
    update();
}

// Five fixed rows plus the method rows, with at least one so "no calls yet" fits. With no methods
// this is 2·10 + 18·6 = 128 px; with eight it is 20 + 18·13 = 254.
int KStoreStatsPanel::heightFor(int methodRows) const
{
    // Title, totals, pending, later answers, the table's head and its rows.
    return 2 * kPadding + kLine * (5 + std::max(1, methodRows));
}

void KStoreStatsPanel::place()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    const int rows = std::min<int>(kMethodRows, m_stats.methods.size());
    // The panel is right-aligned with a 12 px margin, at a fixed 56 px from the top. In a 1120 px
    // window x is 1120 − 430 − 12 = 678. raise() keeps it above the page's view.
    setGeometry(window->width() - kWidth - kMargin, 56, kWidth, heightFor(rows));
    raise();
}

void KStoreStatsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // refresh() places the panel only when the height changes, so place() follows to set the
    // position for the window's current width as well.
    refresh();
    place();
    m_timer.start();
}

void KStoreStatsPanel::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

bool KStoreStatsPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes while hidden are ignored, since showEvent places the panel anyway. The event is
    // passed on, not consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void KStoreStatsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(rect(), 8, 8);

    const int left = kPadding;
    const int right = width() - kPadding;
    int y = kPadding;
    // Draws one row at the current y; a negative w stretches the row to the right padding. Callers
    // advance y after each row.
    const auto line = [&](const QString& text, const QColor& color, int x = kPadding, int w = -1) {
        painter.setPen(color);
        painter.drawText(QRect(x, y, w < 0 ? right - x : w, kLine), Qt::AlignLeft | Qt::AlignVCenter, text);
    };

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    line(QStringLiteral("Page bridge"), kTitle);
    painter.setFont(font());
    painter.setPen(kDim);
    painter.drawText(QRect(left, y, right - left, kLine), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("F12 hides"));
    y += kLine;

    line(QStringLiteral("calls %1 · errors %2 · refusals %3")
             .arg(m_stats.calls)
             .arg(m_stats.errors)
             .arg(m_stats.refusals),
         m_stats.errors + m_stats.refusals > 0 ? kAlert : kText);
    y += kLine;
    line(QStringLiteral("pending: answers %1 · checks %2 · pushes %3 · to page %4")
             .arg(m_stats.pendingAnswers)
             .arg(m_stats.waitingForCheck)
             .arg(m_stats.queuedPushes)
             .arg(m_stats.waitingDeliveries),
         kText);
    y += kLine;
    line(QStringLiteral("requests %1 · streams %2 · later answers %3 · abandoned %4")
             .arg(m_stats.requests)
             .arg(m_stats.streams)
             .arg(m_stats.laterAnswers)
             .arg(m_stats.abandoned),
         kText);
    y += kLine;

    // Columns: method, calls, p50 / p95 / p99 to the answer, p95 to the final answer.
    const int widths[] = {44, 50, 50, 50, 74};
    // The name column takes the width the fixed columns leave: 430 − 20 − 268 = 142 px at the
    // panel's width.
    const int nameWidth = right - left - (44 + 50 + 50 + 50 + 74);
    const auto cell = [&](int index, const QString& text) {
        // A cell's x is the name column's end plus the widths of the columns before it, so index 2
        // starts at left + nameWidth + 94.
        int x = left + nameWidth;
        for (int i = 0; i < index; ++i)
            x += widths[i];
        painter.drawText(QRect(x, y, widths[index], kLine), Qt::AlignRight | Qt::AlignVCenter, text);
    };
    const QStringList head{QStringLiteral("calls"), QStringLiteral("p50"), QStringLiteral("p95"), QStringLiteral("p99"),
                           QStringLiteral("final p95")};
    line(QStringLiteral("method (ms)"), kDim, left, nameWidth);
    for (int i = 0; i < head.size(); ++i)
        cell(i, head.at(i));
    y += kLine;
    // This row uses the one row that heightFor always reserves. y needs no advance, since no
    // method rows follow.
    if (m_stats.methods.isEmpty())
        line(QStringLiteral("no calls yet"), kDim);
    const QFontMetrics metrics(font());
    for (int row = 0; row < std::min<int>(kMethodRows, m_stats.methods.size()); ++row) {
        const KxBridgeStats::Method& method = m_stats.methods.at(row);
        line(metrics.elidedText(method.name, Qt::ElideMiddle, nameWidth - 4), kText, left, nameWidth);
        // The last column shows a dash while no call of the method has had a final answer.
        const QStringList cells{QString::number(method.calls), milliseconds(method.toAnswer.p50Ms),
                                milliseconds(method.toAnswer.p95Ms), milliseconds(method.toAnswer.p99Ms),
                                method.toFinalAnswer.count ? milliseconds(method.toFinalAnswer.p95Ms) : QStringLiteral("–")};
        // The cells of a method with errors or refusals use the alert colour. line() above set its
        // own pen for the name.
        painter.setPen(method.errors + method.refusals > 0 ? kAlert : kText);
        for (int i = 0; i < cells.size(); ++i)
            cell(i, cells.at(i));
        y += kLine;
    }
}

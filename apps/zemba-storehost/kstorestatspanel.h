#ifndef KZEMBA_STOREHOST_KSTORESTATSPANEL_H
#define KZEMBA_STOREHOST_KSTORESTATSPANEL_H

#include <vdllite/kxbridgestats.h>

#include <QTimer>
#include <QWidget>

#include <functional>

/// The demo host's live view of the page's bridge: a small panel laid over the top right
/// corner of its parent window with the figures of KxBridgeStats (calls, errors, refusals,
/// what is pending, and the busiest methods with their answer times). F12 anywhere in the
/// window shows and hides it; while it is shown it reads the figures twice a second, while
/// hidden it reads nothing.
class KStoreStatsPanel : public QWidget
{
    Q_OBJECT
public:
    using Source = std::function<KxBridgeStats()>;
    static constexpr int kWidth = 430;
    static constexpr int kMargin = 12;
    // How many methods the panel lists, busiest first.
    static constexpr int kMethodRows = 8;

    explicit KStoreStatsPanel(QWidget* window);
    ~KStoreStatsPanel() override;

    void setSource(const Source& source);
    // Shows or hides the panel (what F12 does).
    void toggle();
    // Reads the figures now.
    void refresh();
    const KxBridgeStats& shownStats() const { return m_stats; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    int heightFor(int methodRows) const;

    Source m_source;
    KxBridgeStats m_stats;
    QTimer m_timer;
};

#endif

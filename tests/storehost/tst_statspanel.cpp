// The demo host's bridge panel: F12 shows and hides it over the window, and it shows the
// figures of the page it watches. The picture goes to the test output folder.
#include "kstorestatspanel.h"

#include "ktestapplication.h"
#include "ktestpagehost.h"
#include "ktestpicture.h"
#include "ktestruntime.h"
#include "ktestscriptedapi.h"

#include <QPainter>
#include <QtTest>

namespace {
const QColor kWindowColor("#f3f5f9");

// The window the panel lies over: an even light colour, as the store's page mostly is.
class KTestWindow : public QWidget
{
public:
    KTestWindow() { resize(900, 560); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kWindowColor); }
};

// Pixels of the panel's area brighter than its background: its text.
int lightPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) > 150 ? 1 : 0;
    }
    return count;
}
} // namespace

class TstStatsPanel : public QObject
{
    Q_OBJECT

private slots:
    void keyTogglesThePanelWithTheFigures()
    {
        KTestRuntime runtime;
        KTestPageHost host;
        host.installApi<KTestScriptedApi>();
        for (int i = 0; i < 12; ++i)
            host.page()->call("work", {{"us", 100}});
        host.page()->call("fail");
        host.page()->call("later", {{"ms", 1}, {"callback", "cb"}});
        host.page()->call("later", {{"ms", 60000}, {"callback", "slow"}});
        QVERIFY(host.waitForDeliveries("cb"));

        KTestWindow window;
        KStoreStatsPanel panel(&window);
        panel.setSource([&host]() { return host.container()->bridgeStats(); });
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!panel.isVisible());
        const QImage before = window.grab().toImage();

        QTest::keyClick(&window, Qt::Key_F12);
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.shownStats().calls, qint64(15));
        QCOMPARE(panel.shownStats().pendingAnswers, 1);
        QCOMPARE(panel.geometry().right(), window.width() - KStoreStatsPanel::kMargin - 1);
        QCOMPARE(panel.width(), KStoreStatsPanel::kWidth);

        const QImage image = KTestPicture::grab(&window, QStringLiteral("storehost"), QStringLiteral("bridge-panel"));
        const QRect area = panel.geometry();
        // The panel is dark over the light window, with light text on it; left of it the
        // window is as it was.
        const QPoint empty(area.left() + 200, area.top() + 12);
        QVERIFY2(qGray(image.pixel(empty)) < 70, qPrintable(QColor(image.pixel(empty)).name()));
        QVERIFY2(lightPixels(image, area.adjusted(8, 8, -8, -8)) > 400,
                 qPrintable(QString::number(lightPixels(image, area))));
        QCOMPARE(image.pixelColor(area.left() - 20, area.top() + 20), kWindowColor);
        QCOMPARE(before.pixelColor(empty), kWindowColor);

        // It follows the page while shown.
        host.page()->call("work", {{"us", 0}});
        QTRY_COMPARE_WITH_TIMEOUT(panel.shownStats().calls, qint64(16), 3000);

        QTest::keyClick(&window, Qt::Key_F12);
        QVERIFY(!panel.isVisible());
        QTRY_COMPARE(window.grab().toImage().pixelColor(empty), kWindowColor);
    }
};

KZEMBA_TEST_MAIN(TstStatsPanel)
#include "tst_statspanel.moc"

// The loading placeholder: loading, waiting, failed and retry; its timers,
// retry button, error image, button style and animation; and pictures of the
// failed state in both skins.
#include "ktestapplication.h"
#include "ktestpicture.h"
#include "ktestruntime.h"

#include "webwidget/kzembavantaloadingwidget.h"

#include <ui/kiconset.h>
#include <ui/klitestyle.h>
#include <ui/kskin.h>

#include <QPropertyAnimation>
#include <QPushButton>
#include <QSpacerItem>
#include <QtTest>

#include <cmath>

namespace {

// The four texts every probe is built with. The tests compare tips() with them to tell which state
// the widget is in.
const QString kLoading = QStringLiteral("Loading the store");
const QString kWaiting = QStringLiteral("Still loading, please wait");
const QString kFailure = QStringLiteral("The page could not be loaded");
const QString kRetry = QStringLiteral("Retry");

// Opens the protected slots and records what the subclass hooks see.
class KProbeLoadingWidget : public KZembaVantaLoadingWidget
{
public:
    // Passes false for both layout flags, which layoutHooks shows leave out the bottom and title
    // areas, and hands over the wait and time-out periods in seconds. With recordIndex false,
    // setIndex does nothing at all.
    KProbeLoadingWidget(int waitSeconds, int timeoutSeconds, const QString& errorIcon = QString(),
                        bool recordIndex = true)
        : KZembaVantaLoadingWidget(nullptr, kLoading, kWaiting, kFailure, kRetry, errorIcon, false, false,
                                   waitSeconds, timeoutSeconds)
        , m_recordIndex(recordIndex)
    {
    }

    // Calls the virtual onTimeout, so the override below also runs and records the failure text,
    // just as a real time-out would.
    void timeOutNow() { onTimeout(); }
    // Takes the first QPushButton child found, which the tests treat as the retry button. It is
    // null before the widget has made one, and retryShown allows for that.
    QPushButton* retryButton() const { return findChild<QPushButton*>(); }
    QString tips() { return getLoadingTips()->text(); }
    // Uses isHidden rather than isVisible, so the answer does not depend on whether the widget
    // itself has been shown; several tests never show it.
    bool retryShown() const { return retryButton() && !retryButton()->isHidden(); }
    using KZembaVantaLoadingWidget::frameImages;

    // The tips text read right after each wait or time-out handler, in the order they fired. A
    // wait of 1 s and a time-out of 2 s give {kWaiting, kFailure}.
    QStringList shownTexts;
    // Every index the animation sets while recording is on, in order.
    QList<int> indexes;

protected:
    // Records the index without calling the base setIndex, so the tests see what the animation
    // asks for while the base never acts on it. baseWidgetShowsStillImage and the still-image
    // checks rely on the shown pixmap staying put.
    void setIndex(int index) override
    {
        if (m_recordIndex)
            indexes.append(index);
    }
    // The text is read after the base handler has run, so it is the text that handler left.
    void onWaitTimerout() override
    {
        KZembaVantaLoadingWidget::onWaitTimerout();
        shownTexts.append(tips());
    }
    void onTimeout() override
    {
        KZembaVantaLoadingWidget::onTimeout();
        shownTexts.append(tips());
    }

private:
    bool m_recordIndex;
};

// Writes a one-colour PNG into dir and returns its path, or an empty string when saving fails;
// callers check for that.
QString writeImage(const QString& dir, const QString& name, const QColor& color, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir + QLatin1Char('/') + name;
    return image.save(path, "PNG") ? path : QString();
}

// The pixmap now on the loading label, returned by value, so a later setPixmap on the label does
// not change it.
QPixmap shownPixmap(KZembaVantaLoadingWidget& widget)
{
    return widget.getLoadingLabel()->pixmap(Qt::ReturnByValue);
}

// The middle pixel: for the 100 x 50 error image this is (50, 25).
QRgb centre(const QPixmap& pixmap)
{
    return pixmap.toImage().pixel(pixmap.width() / 2, pixmap.height() / 2);
}

// The contrast ratio of two colours, as accessibility guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance: each channel, taken in 0..1, is made linear (values up to 0.03928 are
    // divided by 12.92, the rest raised to the power 2.4), then weighted 0.2126, 0.7152 and
    // 0.0722.
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance goes on top, so the order of a and b does not matter. White on black
    // gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The pixel of `area` that stands out most from `background`: the ink of a text.
QColor ink(const QImage& image, const QRect& area, const QColor& background)
{
    // Starts from the background with most at -1, so the first pixel is always taken; an empty
    // area returns the background itself.
    QColor found = background;
    int most = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // The distance is the sum of the absolute channel differences; #252525 on white gives
            // 3 × (255 − 37) = 654. Ties keep the earlier pixel, since the test is strictly
            // greater.
            const int distance = qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green())
                + qAbs(pixel.blue() - background.blue());
            if (distance > most) {
                most = distance;
                found = pixel;
            }
        }
    return found;
}

} // namespace

class TstLoadingWidget : public QObject
{
    Q_OBJECT

private slots:
    void loadsWaitsFailsAndRetries()
    {
        KTestRuntime runtime;
        // A wait of 1 s and a time-out of 2 s, with the failure image taken from the icon set.
        KProbeLoadingWidget widget(1, 2, KIconSet::iconPath(QStringLiteral("loading_failed")));
        QSignalSpy timeouts(&widget, &KZembaVantaLoadingWidget::signalTimeout);
        QSignalSpy reloads(&widget, &KZembaVantaLoadingWidget::signalReload);
        widget.resize(480, 480);
        widget.show();

        widget.showLoadingPage(true);
        QCOMPARE(widget.tips(), kLoading);
        QVERIFY(!widget.retryShown());
        QCOMPARE(widget.getLoadingAnim()->state(), QAbstractAnimation::Running);
        // The label's pixmap while loading. Because the probe's setIndex does not pass frames on,
        // the same one is expected again after the retry.
        const qint64 stillImage = shownPixmap(widget).cacheKey();

        // 1800 ms gives the 1 s wait room to fire. The second check waits up to 1800 ms more for
        // the 2 s time-out, and only that one emits signalTimeout.
        QTRY_COMPARE_WITH_TIMEOUT(widget.tips(), kWaiting, 1800);
        QCOMPARE(timeouts.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(widget.tips(), kFailure, 1800);
        QCOMPARE(timeouts.count(), 1);
        QCOMPARE(widget.shownTexts, QStringList({kWaiting, kFailure}));
        QVERIFY(widget.retryShown());
        QCOMPARE(widget.retryButton()->text(), kRetry);
        QCOMPARE(widget.retryButton()->size(), QSize(72, 32));
        QCOMPARE(widget.getLoadingAnim()->state(), QAbstractAnimation::Stopped);
        QCOMPARE(shownPixmap(widget).size(), QSize(100, 100));

        QVERIFY(!widget.isReloadClicked());
        // A real click on the retry button emits signalReload once and turns isReloadClicked true.
        QTest::mouseClick(widget.retryButton(), Qt::LeftButton);
        QCOMPARE(reloads.count(), 1);
        QVERIFY(widget.isReloadClicked());

        // The owner starts again: the button goes, the loading image comes back.
        widget.showLoadingPage(true);
        QCOMPARE(widget.tips(), kLoading);
        QVERIFY(!widget.retryShown());
        QCOMPARE(widget.getLoadingAnim()->state(), QAbstractAnimation::Running);
        QCOMPARE(shownPixmap(widget).cacheKey(), stillImage);

        // stopLoading halts the animation and, as the next checks show, the timers. After 1.2 s,
        // longer than the 1 s wait, the text is still the loading one and no second time-out has
        // come.
        widget.stopLoading();
        QCOMPARE(widget.getLoadingAnim()->state(), QAbstractAnimation::Stopped);
        QTest::qWait(1200);
        QCOMPARE(widget.tips(), kLoading);
        QCOMPARE(timeouts.count(), 1);
    }

    // Each row gives both periods and the texts the hooks should record within 1.5 s, which is
    // longer than any positive period here. A period of zero or below never fires.
    void periodsOfZeroNeverFire_data()
    {
        QTest::addColumn<int>("waitSeconds");
        QTest::addColumn<int>("timeoutSeconds");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("wait 0 never shows the waiting text") << 0 << 1 << QStringList({kFailure});
        QTest::newRow("time-out 0 never fails") << 1 << 0 << QStringList({kWaiting});
        QTest::newRow("negative periods do nothing") << -1 << -5 << QStringList();
    }

    void periodsOfZeroNeverFire()
    {
        QFETCH(int, waitSeconds);
        QFETCH(int, timeoutSeconds);
        QFETCH(QStringList, shown);
        KTestRuntime runtime;
        KProbeLoadingWidget widget(waitSeconds, timeoutSeconds);
        QSignalSpy timeouts(&widget, &KZembaVantaLoadingWidget::signalTimeout);
        widget.showLoadingPage(true);
        QTest::qWait(1500);
        QCOMPARE(widget.shownTexts, shown);
        // signalTimeout is expected only in the rows where the failure text was reached.
        QCOMPARE(timeouts.count(), shown.contains(kFailure) ? 1 : 0);
    }

    void reloadButtonSwitch_data()
    {
        QTest::addColumn<bool>("beforeTimeout");
        QTest::addColumn<bool>("shown");
        QTest::newRow("switched off before: stays hidden") << true << false;
        QTest::newRow("switched off after: stays shown") << false << true;
    }

    // The order matters. Turning the button off before the time-out keeps it from appearing, but
    // turning it off afterwards does not hide a button already shown.
    void reloadButtonSwitch()
    {
        QFETCH(bool, beforeTimeout);
        QFETCH(bool, shown);
        KTestRuntime runtime;
        // Periods of 0 keep both timers from firing, so only timeOutNow brings on the failure
        // state and the test does not depend on timing.
        KProbeLoadingWidget widget(0, 0);
        widget.showLoadingPage(false);
        if (beforeTimeout)
            widget.setReloadButtonVisible(false);
        widget.timeOutNow();
        if (!beforeTimeout)
            widget.setReloadButtonVisible(false);
        QCOMPARE(widget.retryShown(), shown);
        QCOMPARE(widget.tips(), kFailure);
    }

    void errorImageIsLoadedOnce()
    {
        KTestRuntime runtime;
        // Two 50 x 25 images written into the runtime's folder.
        const QString red = writeImage(runtime.path(), QStringLiteral("red.png"), Qt::red, QSize(50, 25));
        const QString blue = writeImage(runtime.path(), QStringLiteral("blue.png"), Qt::blue, QSize(50, 25));
        QVERIFY(!red.isEmpty() && !blue.isEmpty());
        KProbeLoadingWidget widget(0, 0, red);
        widget.showLoadingPage(false);
        widget.timeOutNow();
        const QPixmap first = shownPixmap(widget);
        // Scaled into 100 x 100, keeping its shape.
        QCOMPARE(first.size(), QSize(100, 50));
        // The red image fills the scaled pixmap, so its centre is red.
        QCOMPARE(QColor(centre(first)), QColor(Qt::red));

        // Neither a new path nor a changed file replaces the loaded image.
        widget.setErrorIconPixmap(blue);
        // red.png now holds blue pixels, yet the widget shows the first loaded pixmap again, with
        // the same cache key.
        QVERIFY(!writeImage(runtime.path(), QStringLiteral("red.png"), Qt::blue, QSize(50, 25)).isEmpty());
        widget.showLoadingPage(false);
        widget.timeOutNow();
        QCOMPARE(shownPixmap(widget).cacheKey(), first.cacheKey());
    }

    void missingErrorImageIsTriedAgain()
    {
        KTestRuntime runtime;
        const QString later = runtime.path() + QStringLiteral("/later.png");
        // The path names a file not yet written, so the first failure has no image: the label's
        // pixmap is null while the text still changes.
        KProbeLoadingWidget widget(0, 0, later);
        widget.showLoadingPage(false);
        widget.timeOutNow();
        QVERIFY(shownPixmap(widget).isNull());
        QCOMPARE(widget.tips(), kFailure);
        // Once the file exists, the next failure loads it. A load that failed is not kept, unlike
        // the loaded image in errorImageIsLoadedOnce.
        QVERIFY(!writeImage(runtime.path(), QStringLiteral("later.png"), Qt::green, QSize(10, 10)).isEmpty());
        widget.showLoadingPage(false);
        widget.timeOutNow();
        QCOMPARE(QColor(centre(shownPixmap(widget))), QColor(Qt::green));
    }

    void retryButtonStyleSheet()
    {
        // The expected sheet for the arguments below. 31,105,224 gives #1f69e0 for the background,
        // 69,139,250 gives #458bfa for hover, 255,255,255 gives #ffffff for the text, and 5, 13
        // and 0 become border-radius, font-size and border-width.
        const QString expected = QStringLiteral(
            "QPushButton{ background-color:#1f69e0; color:#ffffff; border-radius:5px; font-size:13px;border-width:0px; "
            "border-color:#1e5fc7; border-style:solid;}QPushButton:hover{ background-color:#458bfa; color:#ffffff; "
            "border-radius:5px; font-size:13px }QPushButton:pressed{ background-color:#1e5fc7; color:#ffffff; "
            "border-radius:5px; font-size:13px }");
        QCOMPARE(KZembaVantaLoadingWidget::createButtonStyleSheet(QColor(31, 105, 224), QColor(69, 139, 250),
                                                                  QColor(30, 95, 199), QColor(255, 255, 255),
                                                                  QColor(30, 95, 199), 5, 13, 0),
                 expected);
        // Leading zeros are kept in every channel.
        QVERIFY(KZembaVantaLoadingWidget::createButtonStyleSheet(QColor(1, 2, 3), Qt::black, Qt::black, Qt::black,
                                                                 Qt::black, 1, 1, 1)
                    .startsWith(QStringLiteral("QPushButton{ background-color:#010203; color:#000000;")));

        KTestRuntime runtime;
        KProbeLoadingWidget widget(0, 0);
        widget.showLoadingPage(false);
        // The widget's own retry button carries this same sheet, so it uses the colours given
        // above.
        QCOMPARE(widget.retryButton()->styleSheet(), expected);
    }

    void tipsStyle()
    {
        KTestRuntime runtime;
        KProbeLoadingWidget widget(0, 0);
        widget.showLoadingPage(false);
        QLabel* tips = widget.getLoadingTips();
        // 14 pixels, no wrapping, and 37,37,37 (#252525) in every colour group; this is the light
        // tips colour used in failedStatePicture.
        QCOMPARE(tips->font().pixelSize(), 14);
        QVERIFY(!tips->wordWrap());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(tips->palette().color(group, QPalette::WindowText), QColor(37, 37, 37));
    }

    void animationRunsThroughThirtyFrames()
    {
        KTestRuntime runtime;
        KProbeLoadingWidget widget(0, 0);
        // The animation drives the "index" property from 0 to 29 over 1000 ms and repeats without
        // end (loop count -1), so one pass covers all 30 frames.
        QPropertyAnimation* animation = widget.getLoadingAnim();
        QCOMPARE(animation->propertyName(), QByteArray("index"));
        QCOMPARE(animation->startValue().toInt(), 0);
        QCOMPARE(animation->endValue().toInt(), 29);
        QCOMPARE(animation->duration(), 1000);
        QCOMPARE(animation->loopCount(), -1);

        widget.startLoadingAnim();
        // The frames exist once startLoadingAnim has run, and each one is 72 x 72.
        QCOMPARE(widget.frameImages().size(), 30);
        for (const QPixmap& frame : widget.frameImages())
            QCOMPARE(frame.size(), QSize(72, 72));
        // 1.1 s is just over one pass. Requiring only that the highest index seen reach 27, not
        // 29, allows for timer steps that skip the last frames.
        QTest::qWait(1100);
        widget.stopLoadingAnim();
        QVERIFY(widget.indexes.size() > 5);
        QCOMPARE(widget.indexes.first(), 0);
        int highest = 0;
        for (int i = 0; i < widget.indexes.size(); ++i) {
            QVERIFY(widget.indexes.at(i) >= 0 && widget.indexes.at(i) <= 29);
            highest = qMax(highest, widget.indexes.at(i));
        }
        QVERIFY2(highest >= 27, qPrintable(QString::number(highest)));
        // getIndex reports the last index the animation set.
        QCOMPARE(widget.getIndex(), widget.indexes.last());
        // The frames really differ: the strip turns.
        QVERIFY(widget.frameImages().at(0).toImage() != widget.frameImages().at(15).toImage());
    }

    void baseWidgetShowsStillImage()
    {
        KTestRuntime runtime;
        // With recording off, setIndex does nothing, so the label keeps a non-null image and shows
        // the same one 300 ms later while the animation runs.
        KProbeLoadingWidget widget(0, 0, QString(), false);
        widget.showLoadingPage(false);
        const QPixmap shown = shownPixmap(widget);
        QVERIFY(!shown.isNull());
        const qint64 key = shown.cacheKey();
        QTest::qWait(300);
        QCOMPARE(shownPixmap(widget).cacheKey(), key);
        QCOMPARE(widget.getLoadingAnim()->state(), QAbstractAnimation::Running);
    }

    void layoutHooks_data()
    {
        QTest::addColumn<bool>("withBottom");
        QTest::addColumn<bool>("withTitle");
        QTest::newRow("spacers") << false << false;
        QTest::newRow("title and bottom areas") << true << true;
    }

    void layoutHooks()
    {
        QFETCH(bool, withBottom);
        QFETCH(bool, withTitle);
        KTestRuntime runtime;
        KZembaVantaLoadingWidget widget(nullptr, kLoading, kWaiting, kFailure, kRetry, QString(), withBottom, withTitle,
                                        0, 0);
        QCOMPARE(widget.getBottomLayout() != nullptr, withBottom);
        QCOMPARE(widget.getTitleLayout() != nullptr, withTitle);
        // The up spacer exists only when there is no title area, and it is 155 high.
        QCOMPARE(widget.getUpSpacerItem() != nullptr, !withTitle);
        if (!withTitle)
            QCOMPARE(widget.getUpSpacerItem()->sizeHint().height(), 155);
        // In the normal mode both WA_DontCreateNativeAncestors and WA_NativeWindow are set; the
        // shellless test below expects only the first.
        QVERIFY(widget.testAttribute(Qt::WA_DontCreateNativeAncestors));
        QVERIFY(widget.testAttribute(Qt::WA_NativeWindow));
    }

    void shelllessModeKeepsTheWidgetAlien()
    {
        KTestRuntime runtime;
        // The product setting is made before the widget is built.
        runtime.setValue(QStringLiteral("product/vantaShelllessMode"), true);
        KZembaVantaLoadingWidget widget(nullptr, kLoading, kWaiting, kFailure, kRetry, QString(), false, false, 0, 0);
        QVERIFY(widget.testAttribute(Qt::WA_DontCreateNativeAncestors));
        QVERIFY(!widget.testAttribute(Qt::WA_NativeWindow));
    }

    void failedStatePicture_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("tipsColor");
        // For each skin: the background colour expected at the widget's corner and the expected
        // ink of the tips.
        QTest::newRow("light") << QStringLiteral("default") << QColor(Qt::white) << QColor(0x25, 0x25, 0x25);
        QTest::newRow("dark") << QStringLiteral("dark") << QColor(0x2b, 0x2d, 0x33) << QColor(0xc8, 0xca, 0xd0);
    }

    void failedStatePicture()
    {
        QFETCH(QString, skin);
        QFETCH(QColor, background);
        QFETCH(QColor, tipsColor);
        KTestRuntime runtime;
        runtime.setValue(QStringLiteral("ui/skinName"), skin);
        KProbeLoadingWidget widget(0, 0, KIconSet::iconPath(QStringLiteral("loading_failed")));
        widget.resize(480, 420);
        widget.show();
        widget.showLoadingPage(false);
        // The loading page came after the widget was shown: let its layout settle, as the event loop would.
        QTest::qWait(50);
        const QImage loading =
            KTestPicture::grab(&widget, QStringLiteral("widgets"), QStringLiteral("loading_") + skin);
        // Measured in the loading state for use with the loading grab; the failed state's rect is
        // measured separately below.
        const QRect loadingTips(widget.getLoadingTips()->mapTo(&widget, QPoint(0, 0)), widget.getLoadingTips()->size());
        widget.timeOutNow();
        const QImage failed = KTestPicture::grab(&widget, QStringLiteral("widgets"), QStringLiteral("loading_failed_") + skin);

        // (3, 3) is a corner pixel, checked against the skin's background in both grabs.
        QVERIFY(KTestPicture::near(failed.pixel(3, 3), background));
        QVERIFY(KTestPicture::near(loading.pixel(3, 3), background));
        // The retry button: its blue, left of the text.
        QPushButton* retry = widget.retryButton();
        // A point 5 px inside the retry button's left edge, at mid-height. In the loading grab the
        // button is not there, so the same point shows background.
        const QPoint inButton = retry->mapTo(&widget, QPoint(5, retry->height() / 2));
        QVERIFY(KTestPicture::near(failed.pixel(inButton), QColor(0x1f, 0x69, 0xe0), 3));
        QVERIFY(KTestPicture::near(loading.pixel(inButton), background));
        // While loading, the first frame of the strip stands in the middle: its blue arc at the top.
        QLabel* image = widget.getLoadingLabel();
        const QRect imageRect(image->mapTo(&widget, QPoint(0, 0)), image->size());
        int bluish = 0;
        for (int y = imageRect.top(); y <= imageRect.bottom(); ++y)
            for (int x = imageRect.left(); x <= imageRect.right(); ++x) {
                const QRgb p = loading.pixel(x, y);
                // Counts strongly blue pixels (blue over 200, red under 100); more than 100 in the
                // image area stands for the arc.
                bluish += (qBlue(p) > 200 && qRed(p) < 100) ? 1 : 0;
            }
        QVERIFY2(bluish > 100, qPrintable(QString::number(bluish)));
        // The error image, its red mark in the middle.
        int reddish = 0;
        for (int y = imageRect.top(); y <= imageRect.bottom(); ++y)
            for (int x = imageRect.left(); x <= imageRect.right(); ++x) {
                const QRgb p = failed.pixel(x, y);
                // A pixel with red over 200, green under 130 and blue under 110 counts toward the
                // error mark, and more than 200 are required.
                reddish += (qRed(p) > 200 && qGreen(p) < 130 && qBlue(p) < 110) ? 1 : 0;
            }
        QVERIFY2(reddish > 200, qPrintable(QString::number(reddish)));
        // The texts in the skin's tips colour, readable on its background (4.5:1 at least).
        QLabel* tips = widget.getLoadingTips();
        const QRect failedTips(tips->mapTo(&widget, QPoint(0, 0)), tips->size());
        // Each grab is paired with the tips area measured in that same state.
        for (const auto& [picture, area] : {std::make_pair(loading, loadingTips), std::make_pair(failed, failedTips)}) {
            const QColor text = ink(picture, area, background);
            // The ink must be within 16 of the skin's tips colour and reach 4.5:1 contrast;
            // #252525 on white comes to about 15.3:1.
            QVERIFY2(KTestPicture::near(text.rgba(), tipsColor, 16), qPrintable(text.name()));
            QVERIFY2(contrast(text, background) >= 4.5, qPrintable(QString::number(contrast(text, background))));
        }
    }

    void tipsColourComesFromTheTheme()
    {
        KTestRuntime runtime;
        // A theme entry keyed by class name and property overrides the default tips colour.
        runtime.setValue(QStringLiteral("theme/KZembaVantaLoadingWidget/tips-color"), QStringLiteral("#102030"));
        KProbeLoadingWidget widget(0, 0);
        widget.showLoadingPage(false);
        QCOMPARE(widget.getLoadingTips()->palette().color(QPalette::WindowText), QColor(0x10, 0x20, 0x30));
    }

    // Shown in the light skin, then the application's skin switches: background, tips and
    // loading image follow without a new widget.
    void followsASkinSwitch()
    {
        KTestRuntime runtime;
        // Same pattern as the close-button switch: the skin is parented to the app and deleted
        // after the dark grab.
        auto* skin = new KSkin(qApp);
        KProbeLoadingWidget widget(0, 0);
        widget.resize(480, 420);
        widget.show();
        widget.showLoadingPage(false);
        QTest::qWait(50);
        const QImage light = KTestPicture::grab(&widget, QStringLiteral("widgets"), QStringLiteral("loading_before_switch"));
        // value(0) gives a null pixmap if the strip is empty, and that would make the later
        // inequality hold by itself; the isEmpty check below guards against it.
        const QPixmap lightFrame = widget.frameImages().value(0);
        skin->setCurrentSkin(QStringLiteral("dark"));
        const QImage dark = KTestPicture::grab(&widget, QStringLiteral("widgets"), QStringLiteral("loading_after_switch"));
        delete skin;

        QVERIFY(KTestPicture::near(light.pixel(3, 3), Qt::white));
        QVERIFY(KTestPicture::near(dark.pixel(3, 3), QColor(0x2b, 0x2d, 0x33)));
        QLabel* tips = widget.getLoadingTips();
        const QRect tipsRect(tips->mapTo(&widget, QPoint(0, 0)), tips->size());
        const QColor text = ink(dark, tipsRect, QColor(0x2b, 0x2d, 0x33));
        QVERIFY2(KTestPicture::near(text.rgba(), QColor(0xc8, 0xca, 0xd0), 16), qPrintable(text.name()));
        QVERIFY(contrast(text, QColor(0x2b, 0x2d, 0x33)) >= 4.5);
        // The loading strip was drawn anew from the dark skin's picture.
        QVERIFY(!widget.frameImages().isEmpty());
        QVERIFY(widget.frameImages().value(0).toImage() != lightFrame.toImage());
        // The label shows a pixmap matching frame 0 of the strip rebuilt for the dark skin.
        QCOMPARE(shownPixmap(widget).toImage(), widget.frameImages().value(0).toImage());
    }
};

KZEMBA_TEST_MAIN(TstLoadingWidget)
#include "tst_loadingwidget.moc"

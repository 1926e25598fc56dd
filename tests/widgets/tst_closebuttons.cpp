// The two close buttons: which image each state shows, the images shared by
// every button of the process, and grabs that tell the states apart.
#include "ktestapplication.h"
#include "ktestpicture.h"
#include "ktestruntime.h"

#include "webwidget/kzembadialogclosebutton.h"
#include "webwidget/kzembapluginloadclosebutton.h"

#include <ui/kiconset.h>
#include <ui/klitestyle.h>
#include <ui/kskin.h>

#include <QSet>
#include <QtTest>

namespace {

// The enumerator order sets each grab's place in the list that grabStates returns, so
// grabs.at(Hovered) is the second grab. This is not the image index order checked in
// imageIndexFollowsState, where pressed is 1 and hovered is 2.
enum ButtonState
{
    Normal,
    Hovered,
    Pressed,
    Disabled,
};

// Gives the file-name suffix of a grab, so grabStates writes for example "dialogclose_pressed".
// Normal breaks out of the switch and falls through to the same "normal" as any value outside the
// enum.
const char* stateName(ButtonState state)
{
    switch (state) {
    case Hovered:
        return "hover";
    case Pressed:
        return "pressed";
    case Disabled:
        return "disabled";
    case Normal:
        break;
    }
    return "normal";
}

// Sets all three properties on every call, so no part of the previous state carries over. Moving
// from Hovered to Pressed clears WA_UnderMouse, and Disabled also releases the down flag.
void putInState(QAbstractButton* button, ButtonState state)
{
    button->setEnabled(state != Disabled);
    button->setAttribute(Qt::WA_UnderMouse, state == Hovered);
    button->setDown(state == Pressed);
}

// Grabs of the four states, each written to the output folder.
QList<QImage> grabStates(QAbstractButton* button, const QString& prefix)
{
    QList<QImage> images;
    // States are visited in enumerator order, so the returned list holds four images that can be
    // indexed by ButtonState.
    for (ButtonState state : {Normal, Hovered, Pressed, Disabled}) {
        putInState(button, state);
        images.append(KTestPicture::grab(button, QStringLiteral("widgets"),
                                         prefix + QLatin1Char('_') + QLatin1String(stateName(state))));
    }
    return images;
}

// A black window behind a button, so that light crosses show.
void paintBlack(QWidget& backdrop)
{
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, Qt::black);
    backdrop.setPalette(palette);
}

// Returns the lowest qGray value of any pixel, from 0 for black up to 255 for white; an image with
// no pixels returns 255. The tests compare it between the disabled and normal grabs to measure how
// faint a cross is.
int darkestValue(const QImage& image)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

class TstCloseButtons : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so the doubled scale factor set in imageTableIsBuiltOnce is
    // set back to 0 before the next test creates buttons.
    void cleanup() { KLiteStyle::setScaleFactor(0); }

    // The rows encode the priority among the flags. Down wins over hover and over disabled, and
    // hover wins over disabled. Only a button with neither flag set tells normal (0) apart from
    // disabled (3).
    void imageIndexFollowsState_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("underMouse");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("index");
        QTest::newRow("normal") << false << false << true << 0;
        QTest::newRow("pressed") << true << false << true << 1;
        QTest::newRow("hovered") << false << true << true << 2;
        QTest::newRow("disabled") << false << false << false << 3;
        QTest::newRow("pressed under the mouse") << true << true << true << 1;
        QTest::newRow("pressed while disabled") << true << false << false << 1;
        QTest::newRow("hovered while disabled") << false << true << false << 2;
    }

    void imageIndexFollowsState()
    {
        QFETCH(bool, down);
        QFETCH(bool, underMouse);
        QFETCH(bool, enabled);
        QFETCH(int, index);
        KTestRuntime runtime;
        KZembaPluginLoadCloseButton button;
        button.setEnabled(enabled);
        button.setAttribute(Qt::WA_UnderMouse, underMouse);
        button.setDown(down);
        QCOMPARE(button.getImageIndex(), index);
    }

    void imageTableIsBuiltOnce()
    {
        KTestRuntime runtime;
        KZembaPluginLoadCloseButton first;
        // The first request for an image. Later buttons are compared with it, so it must come
        // before the scale factor changes.
        const QPixmap normal = first.getCloseImage(0);
        QVERIFY(!normal.isNull());
        QCOMPARE(first.size(), KLiteStyle::dpiScaled(QSize(16, 16)));

        // A later button on a screen twice as dense is bigger, but shares the first images.
        KLiteStyle::setScaleFactor(KLiteStyle::scaleFactor() * 2);
        KZembaPluginLoadCloseButton later;
        // The widget size follows the scale in force when the button is made, so the second button
        // is twice as big. The images keep the size they were given for the first button.
        QCOMPARE(later.size(), first.size() * 2);
        for (int i = 0; i < 4; ++i) {
            // Equal cache keys mean both buttons return the same pixmap data, not a second copy
            // drawn at the new scale.
            QCOMPARE(later.getCloseImage(i).cacheKey(), first.getCloseImage(i).cacheKey());
            QCOMPARE(later.getCloseImage(i).size(), normal.size());
        }
        // The four images are four different drawings.
        QSet<qint64> keys;
        for (int i = 0; i < 4; ++i)
            keys.insert(first.getCloseImage(i).cacheKey());
        QCOMPARE(keys.size(), 4);
        // Outside 0..3 the normal image stands in.
        QCOMPARE(first.getCloseImage(-1).cacheKey(), normal.cacheKey());
        QCOMPARE(first.getCloseImage(4).cacheKey(), normal.cacheKey());
    }

    void pluginLoadButtonDrawsItsStateImage()
    {
        KTestRuntime runtime;
        KZembaPluginLoadCloseButton button;
        // Four grabs give six pairs to compare. Any two states that look the same fail, with their
        // enum indexes in the message.
        const QList<QImage> grabs = grabStates(&button, QStringLiteral("pluginloadclose"));
        for (int i = 0; i < grabs.size(); ++i)
            for (int j = i + 1; j < grabs.size(); ++j)
                QVERIFY2(grabs.at(i) != grabs.at(j), qPrintable(QStringLiteral("states %1 and %2").arg(i).arg(j)));
        // The hover drawing has a filled backdrop (light grey) where the normal one shows the window.
        const QPoint side(2, button.height() / 2);
        // The sample point is two pixels from the left edge at mid-height. The hover and pressed
        // fills use the default tolerance of KTestPicture::near. Normal and disabled must match
        // exactly, since both show the window there.
        QVERIFY(KTestPicture::near(grabs.at(Hovered).pixel(side), QColor(0xcd, 0xd1, 0xd8)));
        QVERIFY(KTestPicture::near(grabs.at(Pressed).pixel(side), QColor(0xe3, 0xe6, 0xeb)));
        QCOMPARE(grabs.at(Normal).pixel(side), grabs.at(Disabled).pixel(side));
        // The disabled cross is fainter than the normal one.
        QVERIFY(darkestValue(grabs.at(Disabled)) > darkestValue(grabs.at(Normal)) + 40);
    }

    void dialogButtonDrawsEveryState()
    {
        KTestRuntime runtime;
        KZembaDialogCloseButton button;
        QCOMPARE(button.sizeHint(), KLiteStyle::dpiScaled(QSize(16, 16)));
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        QVERIFY(button.hasMouseTracking());
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        // The dialog button is sized from its hint before grabbing. The plug-in load button above
        // is grabbed at the size it has from construction.
        button.resize(button.sizeHint());
        const QList<QImage> grabs = grabStates(&button, QStringLiteral("dialogclose"));
        for (int i = 0; i < grabs.size(); ++i)
            for (int j = i + 1; j < grabs.size(); ++j)
                QVERIFY2(grabs.at(i) != grabs.at(j), qPrintable(QStringLiteral("states %1 and %2").arg(i).arg(j)));
        const QPoint side(2, button.height() / 2);
        // The dialog button swaps the plug-in load button's fills: hover is the lighter e3e6eb and
        // pressed the darker cdd1d8, each within a tolerance of 3.
        QVERIFY(KTestPicture::near(grabs.at(Hovered).pixel(side), QColor(0xe3, 0xe6, 0xeb), 3));
        QVERIFY(KTestPicture::near(grabs.at(Pressed).pixel(side), QColor(0xcd, 0xd1, 0xd8), 3));
        QVERIFY(darkestValue(grabs.at(Disabled)) > darkestValue(grabs.at(Normal)) + 40);
    }

    // Buttons made in the light skin draw the dark skin's pictures once the skin switches.
    void buttonsFollowASkinSwitch()
    {
        KTestRuntime runtime;
        // The skin object is parented to the application and deleted by hand once the second grab
        // is taken, so the switch does not outlive this test.
        auto* skin = new KSkin(qApp);
        QWidget backdrop;
        paintBlack(backdrop);
        // Both buttons are children of the black backdrop, so one grab of the backdrop holds both,
        // and each button's geometry gives its area in that grab.
        auto* dialogButton = new KZembaDialogCloseButton(&backdrop);
        dialogButton->resize(dialogButton->sizeHint());
        auto* loadButton = new KZembaPluginLoadCloseButton(&backdrop);
        // Placed to the right of the dialog button, so the two areas that lightest reads below do
        // not overlap.
        loadButton->move(dialogButton->width(), 0);
        backdrop.resize(dialogButton->width() + loadButton->width(), dialogButton->height());
        const QImage before = KTestPicture::grab(&backdrop, QStringLiteral("widgets"), QStringLiteral("close_before_switch"));
        // Kept to show that the shared normal image itself changes, not only the painted result.
        const QImage lightNormal = loadButton->getCloseImage(0).toImage();

        // The skin switches after the buttons exist; they are expected to pick up the new pictures
        // without being created again.
        skin->setCurrentSkin(QStringLiteral("dark"));
        const QImage after = KTestPicture::grab(&backdrop, QStringLiteral("widgets"), QStringLiteral("close_after_switch"));
        delete skin;

        QVERIFY(after != before);
        // The shared images are the dark drawings now, at the size of the first ones.
        for (int i = 0; i < 4; ++i) {
            // Index i of getCloseImage maps to these names in order: normal, hover, click,
            // disable. Each is fetched at the size the shared image already has, so the check
            // holds whatever scale the first image was made at.
            const char* names[] = {"dialogbox_close_m_16", "dialogbox_close_m_16_hover", "dialogbox_close_m_16_click",
                                   "dialogbox_close_m_16_disable"};
            QCOMPARE(loadButton->getCloseImage(i).toImage(),
                     KIconSet::pixmap(QLatin1String(names[i]), loadButton->getCloseImage(i).size()).toImage());
        }
        QVERIFY(loadButton->getCloseImage(0).toImage() != lightNormal);
        // On black, the dark skin's crosses are light in both buttons; the light skin's were dark.
        const auto lightest = [](const QImage& image, const QRect& area) {
            int value = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    value = qMax(value, qGray(image.pixel(x, y)));
            return value;
        };
        for (QWidget* button : {static_cast<QWidget*>(dialogButton), static_cast<QWidget*>(loadButton)}) {
            const QRect area = button->geometry();
            // 150 separates light from dark. On black, the dark skin's cross must rise above it,
            // and the light skin's cross must stay below it.
            QVERIFY2(lightest(after, area) > 150, qPrintable(QString::number(lightest(after, area))));
            QVERIFY2(lightest(before, area) < 150, qPrintable(QString::number(lightest(before, area))));
        }
    }

    void darkSkinDrawsLightCross()
    {
        KTestRuntime runtime;
        // The skin is chosen through the runtime setting before the button is made, rather than by
        // a switch as in buttonsFollowASkinSwitch.
        runtime.setValue(QStringLiteral("ui/skinName"), QStringLiteral("dark"));
        QWidget backdrop;
        paintBlack(backdrop);
        auto* button = new KZembaDialogCloseButton(&backdrop);
        button->resize(button->sizeHint());
        backdrop.resize(button->size());
        const QImage image = KTestPicture::grab(&backdrop, QStringLiteral("widgets"), QStringLiteral("dialogclose_dark"));
        int lightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lightest = qMax(lightest, qGray(image.pixel(x, y)));
        QVERIFY2(lightest > 150, qPrintable(QString::number(lightest)));
    }
};

KZEMBA_TEST_MAIN(TstCloseButtons)
#include "tst_closebuttons.moc"

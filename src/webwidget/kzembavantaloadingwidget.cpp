/*
 * Shows a loading placeholder that moves from loading to waiting to failed, driven by two
 * single-shot timers. The constructor builds only the outer layout and the looping animation.
 * showLoadingPage builds the inner page on first use, sets the loading text and image, and starts
 * the animation and, if asked, the timers. The wait timer swaps in the waiting text. The time-out
 * stops everything and shows the error image, the failure text and, if allowed, the retry button.
 * Animation steps write the "index" property for subclasses, and a skin switch rebuilds the tips
 * colour and the frames.
 */
#include "kzembavantaloadingwidget.h"

#include <krt/krt.h>
#include <ui/kdrawhelper.h>
#include <ui/kiconset.h>
#include <ui/klitestyle.h>
#include <ui/kskin.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QStyleOption>
#include <QVBoxLayout>

#include <climits>

namespace {

const int kFrameCount = 30;

int dpi(qreal value)
{
    return int(KLiteStyle::dpiScaled(value));
}

// Seconds from callers become timer milliseconds without overflowing.
int secondsToMs(int seconds)
{
    // Example: 3,000,000 seconds is clamped to INT_MAX / 1000 = 2,147,483, which gives
    // 2,147,483,000 ms; callers start timers only for positive values.
    return qMin(seconds, INT_MAX / 1000) * 1000;
}

QString colorText(const QColor& color)
{
    // Two lowercase hex digits per channel, with alpha dropped: QColor(31, 105, 224) becomes
    // "#1f69e0".
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

} // namespace

KZembaVantaLoadingWidget::KZembaVantaLoadingWidget(QWidget* parent, const QString& loadingText,
                                                   const QString& waitingText, const QString& failureText,
                                                   const QString& retryText, QString errorIconPath, bool withBottom,
                                                   bool withTitle, int waitSeconds, int timeoutSeconds)
    : QWidget(parent)
    , m_withBottom(withBottom)
    , m_withTitle(withTitle)
    , m_timeoutSeconds(timeoutSeconds)
    , m_waitSeconds(waitSeconds)
    , m_retryText(retryText)
    , m_loadingText(loadingText)
    , m_waitingText(waitingText)
    , m_failureText(failureText)
{
    m_waitTimer.setSingleShot(true);
    m_timeoutTimer.setSingleShot(true);
    // The widget may get its own native window below, while its ancestors stay non-native.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    if (!krt::product::isVantaShelllessMode(false))
        setAttribute(Qt::WA_NativeWindow);
    setupUI();
    // Connected before signalTimeout, so onTimeout has already switched to the failed state when
    // outside receivers of signalTimeout run.
    connect(&m_timeoutTimer, &QTimer::timeout, this, &KZembaVantaLoadingWidget::onTimeout);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &KZembaVantaLoadingWidget::signalTimeout);
    connect(&m_waitTimer, &QTimer::timeout, this, &KZembaVantaLoadingWidget::onWaitTimerout);
    if (KSkin* skin = KSkin::applicationSkin())
        connect(skin, &KSkin::skinChanged, this, &KZembaVantaLoadingWidget::onSkinChanged);
    m_errorIconPath = std::move(errorIconPath);
}

void KZembaVantaLoadingWidget::onSkinChanged()
{
    // The tips, the frames and the background are drawn anew in the other skin's colours.
    m_tipsLabel.setPalette(getTipsColor());
    // Frames are rebuilt at once only while they are on show. Otherwise the empty list is refilled
    // by ensureFrameImages on the next showLoadingPage or startLoadingAnim, and a custom loading
    // icon or the error image stays as it is.
    m_frameImages.clear();
    if (m_loadingPage && !m_failed && m_loadingIcon.isNull()) {
        ensureFrameImages();
        m_loadingLabel.setPixmap(m_frameImages.value(0));
    }
    update();
}

KZembaVantaLoadingWidget::~KZembaVantaLoadingWidget()
{
    // The animation is a child that is deleted only after this body, so stopping it first keeps it
    // from writing "index" during teardown.
    m_animation->stop();
}

void KZembaVantaLoadingWidget::setupUI()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // With a title, the title layout sits on top; without one, a fixed gap of 155 scaled pixels
    // does. The bottom mirrors this, and the two stretches centre the stacked pages between them.
    if (m_withTitle) {
        m_titleLayout = new QVBoxLayout;
        mainLayout->addLayout(m_titleLayout);
    } else {
        m_upSpacer = new QSpacerItem(0, dpi(155), QSizePolicy::Minimum, QSizePolicy::Fixed);
        mainLayout->addSpacerItem(m_upSpacer);
    }
    mainLayout->addStretch();
    m_stackedLayout = new QStackedLayout;
    mainLayout->addLayout(m_stackedLayout);
    mainLayout->addStretch();
    if (m_withBottom) {
        m_bottomLayout = new QVBoxLayout;
        mainLayout->addLayout(m_bottomLayout);
    } else {
        mainLayout->addSpacing(dpi(155));
    }

    // Steps "index" from 0 to kFrameCount - 1 once a second and loops forever (loop count -1);
    // each step goes through writeIndex to the virtual setIndex.
    m_animation = new QPropertyAnimation(this, "index", this);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    m_animation->setStartValue(0);
    m_animation->setEndValue(kFrameCount - 1);
}

void KZembaVantaLoadingWidget::ensureLoadingPage()
{
    // Built once, on first use; showLoadingPage relies on it to have m_retryButton set before
    // hiding it.
    if (m_loadingPage)
        return;
    m_loadingPage = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(m_loadingPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addStretch();
    // The member labels are placed into the page, which becomes their parent.
    pageLayout->addWidget(&m_loadingLabel, 0, Qt::AlignCenter);
    pageLayout->addSpacing(dpi(16));

    auto* tipsRow = new QHBoxLayout;
    tipsRow->setContentsMargins(0, 0, 0, 0);
    tipsRow->setSpacing(dpi(7));
    tipsRow->addStretch();
    m_tipsLabel.setPalette(getTipsColor());
    m_tipsLabel.setFont(getTipsFont());
    m_tipsLabel.setWordWrap(false);
    tipsRow->addWidget(&m_tipsLabel, 0, Qt::AlignCenter);
    tipsRow->addStretch();
    pageLayout->addLayout(tipsRow);
    pageLayout->addSpacing(dpi(4));

    // Empty unless a subclass fills it through createLoadFailedTips; createDiagnosticButton below
    // adds to the button row in the same way.
    auto* failedTips = new QVBoxLayout;
    pageLayout->addLayout(failedTips);
    createLoadFailedTips(failedTips);
    pageLayout->addSpacing(dpi(16));

    auto* buttonRow = new QHBoxLayout;
    createDiagnosticButton(buttonRow);
    m_retryButton = new QPushButton(m_retryText, m_loadingPage);
    m_retryButton->setFixedSize(dpi(72), dpi(32));
    // Blue fill, lighter on hover and darker when pressed, white text, a 5 px radius, a 13 px font
    // and no border, all scaled.
    m_retryButton->setStyleSheet(createButtonStyleSheet(QColor(31, 105, 224), QColor(69, 139, 250), QColor(30, 95, 199),
                                                        QColor(255, 255, 255), QColor(30, 95, 199), dpi(5), dpi(13),
                                                        dpi(0)));
    // Shown only by onTimeout, and hidden again by every showLoadingPage.
    m_retryButton->hide();
    connect(m_retryButton, &QPushButton::clicked, this, &KZembaVantaLoadingWidget::onReloadClicked);
    buttonRow->addWidget(m_retryButton, 0, Qt::AlignCenter);
    pageLayout->addLayout(buttonRow);
    pageLayout->addStretch();

    m_stackedLayout->addWidget(m_loadingPage);
}

void KZembaVantaLoadingWidget::ensureFrameImages()
{
    if (!m_frameImages.isEmpty())
        return;
    // One horizontal strip of 30 frames, coloured by the runtime class name so that subclasses can
    // get their own colour. At 100% scale the strip is 2160 by 72, so each frame is 2160 / 30 = 72
    // pixels wide.
    const QPixmap strip = KDrawHelper::colorizeByClass(
        KIconSet::pixmap(QStringLiteral("open_directly"), QSize(dpi(2160), dpi(72))), metaObject()->className());
    // A null strip leaves the list empty, so the next call tries again; until then value(0) yields
    // a null pixmap.
    if (strip.isNull())
        return;
    const int frameWidth = strip.width() / kFrameCount;
    for (int i = 0; i < kFrameCount; ++i)
        m_frameImages.append(strip.copy(i * frameWidth, 0, frameWidth, strip.height()));
}

void KZembaVantaLoadingWidget::showLoadingPage(bool startTimers)
{
    ensureLoadingPage();
    m_failed = false;
    m_tipsLabel.setText(m_loadingText);
    m_loadingLabel.setVisible(true);
    m_retryButton->hide();

    ensureFrameImages();
    // A retry after a failure must not keep showing the error image.
    m_loadingLabel.setPixmap(m_loadingIcon.isNull() ? m_frameImages.value(0) : m_loadingIcon);
    if (m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();

    if (!startTimers)
        return;
    // Timers start only for positive periods. Both are single-shot, so start() restarts a running
    // timer from the full period.
    if (m_timeoutSeconds > 0)
        m_timeoutTimer.start(secondsToMs(m_timeoutSeconds));
    if (m_waitSeconds >= 1)
        m_waitTimer.start(secondsToMs(m_waitSeconds));
}

void KZembaVantaLoadingWidget::startLoadingAnim()
{
    ensureFrameImages();
    if (m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
}

void KZembaVantaLoadingWidget::stopLoadingAnim()
{
    if (m_animation->state() != QAbstractAnimation::Stopped)
        m_animation->stop();
}

void KZembaVantaLoadingWidget::stopLoading()
{
    m_waitTimer.stop();
    m_timeoutTimer.stop();
    stopLoadingAnim();
}

void KZembaVantaLoadingWidget::setLoadingIcon(const QPixmap& pixmap)
{
    m_loadingIcon = pixmap;
    m_loadingLabel.setPixmap(pixmap);
}

void KZembaVantaLoadingWidget::setLoadingTips(const QString& text)
{
    m_failureText = text;
    m_tipsLabel.setText(text);
}

void KZembaVantaLoadingWidget::setReloadButtonVisible(bool visible)
{
    // Read only by onTimeout.
    m_reloadButtonAllowed = visible;
}

void KZembaVantaLoadingWidget::setRetryButtonText(const QString& text)
{
    m_retryText = text;
    if (m_retryButton)
        m_retryButton->setText(text);
}

void KZembaVantaLoadingWidget::setErrorIconPixmap(const QString& path)
{
    m_errorIconPath = path;
}

QString KZembaVantaLoadingWidget::createButtonStyleSheet(const QColor& background, const QColor& hoverBackground,
                                                         const QColor& pressedBackground, const QColor& textColor,
                                                         const QColor& borderColor, int radius, int fontSize,
                                                         int borderWidth)
{
    // Multi-argument arg fills %1 to %8 in argument order: background, text colour, radius, font
    // size, hover, pressed, border width and border colour.
    return QStringLiteral("QPushButton{ background-color:%1; color:%2; border-radius:%3px; font-size:%4px;"
                          "border-width:%7px; border-color:%8; border-style:solid;}"
                          "QPushButton:hover{ background-color:%5; color:%2; border-radius:%3px; font-size:%4px }"
                          "QPushButton:pressed{ background-color:%6; color:%2; border-radius:%3px; font-size:%4px }")
        .arg(colorText(background), colorText(textColor), QString::number(radius), QString::number(fontSize),
             colorText(hoverBackground), colorText(pressedBackground), QString::number(borderWidth),
             colorText(borderColor));
}

void KZembaVantaLoadingWidget::setIndex(int)
{
}

QFont KZembaVantaLoadingWidget::getTipsFont() const
{
    QFont font;
    font.setPixelSize(dpi(14));
    return font;
}

QPalette KZembaVantaLoadingWidget::getTipsColor() const
{
    // Starts from the label's own palette, so roles other than WindowText keep their values.
    QPalette palette = m_tipsLabel.palette();
    const QColor common = KDrawHelper::getColorFromTheme(QStringLiteral("CommonPalette"), QStringLiteral("tips-color"),
                                                         QColor(37, 37, 37));
    palette.setColor(QPalette::WindowText,
                     KDrawHelper::getColorFromTheme(QString::fromLatin1(metaObject()->className()),
                                                    QStringLiteral("tips-color"), common));
    return palette;
}

void KZembaVantaLoadingWidget::createDiagnosticButton(QHBoxLayout*)
{
}

void KZembaVantaLoadingWidget::createLoadFailedTips(QVBoxLayout*)
{
}

void KZembaVantaLoadingWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // The background comes from the theme entry of the runtime class name, so each subclass can
    // have its own.
    KDrawHelper::drawBackGround(&painter, rect(), QString::fromLatin1(metaObject()->className()), &option);
}

void KZembaVantaLoadingWidget::onWaitTimerout()
{
    m_tipsLabel.setText(m_waitingText);
    // The timer is single-shot, so it is already inactive when this runs from its timeout.
    if (m_waitTimer.isActive())
        m_waitTimer.stop();
}

void KZembaVantaLoadingWidget::onTimeout()
{
    stopLoadingAnim();
    m_failed = true;
    // The error image is loaded once, and later path changes no longer matter. If the file cannot
    // be read, the image stays null, the label is cleared, and the next time-out tries again.
    if (m_errorImage.isNull()) {
        const QPixmap loaded(m_errorIconPath);
        // Fitted within 100 by 100 scaled pixels with the aspect ratio kept: a 200 by 100 file
        // becomes 100 by 50.
        if (!loaded.isNull())
            m_errorImage = loaded.scaled(QSize(dpi(100), dpi(100)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_loadingLabel.setPixmap(m_errorImage);
    m_tipsLabel.setText(m_failureText);
    if (m_retryButton && m_reloadButtonAllowed)
        m_retryButton->setVisible(true);
    m_waitTimer.stop();
    m_timeoutTimer.stop();
}

void KZembaVantaLoadingWidget::onReloadClicked()
{
    // The flag is set after the signal, so receivers of signalReload still read the previous value
    // of isReloadClicked.
    emit signalReload();
    m_reloadClicked = true;
}

void KZembaVantaLoadingWidget::writeIndex(int index)
{
    m_index = index;
    // Stored first, so getIndex already returns the new index inside setIndex.
    setIndex(index);
}

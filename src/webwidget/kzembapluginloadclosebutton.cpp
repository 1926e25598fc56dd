/*
 * Draws a fixed-size close button from four pixmaps held in one process-wide cache keyed by skin
 * name. The first caller fixes the cache's pixmap size. Each paintEvent picks a pixmap by the
 * button's state and stretches it over the button's rect. A skin switch only repaints; the next
 * lookup finds no table for the new skin name and renders one, while tables for earlier skins stay
 * cached.
 */
#include "kzembapluginloadclosebutton.h"

#include <ui/kiconset.h>
#include <ui/klitestyle.h>
#include <ui/kskin.h>

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QVector>

namespace {

// The images of each skin the process has drawn, all at the size of the first button.
struct CloseImages
{
    QSize size;
    QHash<QString, QVector<QPixmap>> bySkin;
};

CloseImages& closeImages()
{
    static CloseImages images;
    return images;
}

// Pixmaps must go while the application still exists.
void releaseCloseImages()
{
    closeImages().bySkin.clear();
}

const QVector<QPixmap>& ensureCloseImages(const QSize& size)
{
    CloseImages& images = closeImages();
    // Both conditions hold only on the very first call, so the clean-up routine is registered
    // once; after it has run, the size stays set and it is not registered again.
    if (images.bySkin.isEmpty() && !images.size.isValid())
        qAddPostRoutine(releaseCloseImages);
    // Later sizes are ignored: a button created at another scale still gets pixmaps at the first
    // button's size.
    if (!images.size.isValid())
        images.size = size;
    // The icon set draws the current skin's pictures: a skin switch gets its own table.
    const QString skin = KSkin::currentSkinName();
    QVector<QPixmap>& table = images.bySkin[skin];
    if (table.isEmpty()) {
        for (const char* name : {"dialogbox_close_m_16", "dialogbox_close_m_16_hover", "dialogbox_close_m_16_click",
                                 "dialogbox_close_m_16_disable"})
            table.append(KIconSet::pixmap(QLatin1String(name), images.size));
    }
    return table;
}

} // namespace

KZembaPluginLoadCloseButton::KZembaPluginLoadCloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    ensureCloseImages(sizeHint());
    if (KSkin* skin = KSkin::applicationSkin())
        connect(skin, &KSkin::skinChanged, this, QOverload<>::of(&QWidget::update));
}

QSize KZembaPluginLoadCloseButton::sizeHint() const
{
    return KLiteStyle::dpiScaled(QSize(16, 16));
}

QPixmap KZembaPluginLoadCloseButton::getCloseImage(int index) const
{
    const QVector<QPixmap>& images = ensureCloseImages(sizeHint());
    // A filled table always holds four entries, so an out-of-range index falls back to entry 0.
    return (index >= 0 && index < images.size()) ? images.at(index) : images.value(0);
}

int KZembaPluginLoadCloseButton::getImageIndex() const
{
    // Checked in this order: a pressed button under the mouse gives 1, and a disabled button gives
    // 3 only when it is neither pressed nor under the mouse.
    if (isDown())
        return 1;
    if (underMouse())
        return 2;
    if (!isEnabled())
        return 3;
    return 0;
}

void KZembaPluginLoadCloseButton::enterEvent(kqtcompat::EnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void KZembaPluginLoadCloseButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void KZembaPluginLoadCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), getCloseImage(getImageIndex()));
}

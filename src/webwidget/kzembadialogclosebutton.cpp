/*
 * Draws a small close button from the icon set's close icon, scaled for the screen. The
 * constructor loads the icon and records which skin it came from. A skin switch only triggers a
 * repaint; paintEvent then sees the changed skin name and reloads the icon before drawing. Enter
 * and leave events also repaint, so the drawing follows the pointer.
 */
#include "kzembadialogclosebutton.h"

#include <ui/kdrawhelper.h>
#include <ui/kiconset.h>
#include <ui/klitestyle.h>
#include <ui/kskin.h>

#include <QPainter>
#include <QStyleOption>

KZembaDialogCloseButton::KZembaDialogCloseButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Fixed in both directions, so layouts keep the button at its scaled 16 by 16 size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    loadIcon();
    if (KSkin* skin = KSkin::applicationSkin())
        connect(skin, &KSkin::skinChanged, this, QOverload<>::of(&QWidget::update));
}

void KZembaDialogCloseButton::loadIcon()
{
    m_iconSkin = KSkin::currentSkinName();
    setIcon(KIconSet::icon(
        QStringLiteral("dialogbox_close_m_16;dialogbox_close_m_16_hover;dialogbox_close_m_16_click")));
}

QSize KZembaDialogCloseButton::sizeHint() const
{
    return KLiteStyle::dpiScaled(QSize(16, 16));
}

void KZembaDialogCloseButton::enterEvent(kqtcompat::EnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void KZembaDialogCloseButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void KZembaDialogCloseButton::paintEvent(QPaintEvent*)
{
    // The icon set gives each skin its own drawing.
    if (m_iconSkin != KSkin::currentSkinName())
        loadIcon();
    QPainter painter(this);
    // Almost transparent, so that the whole square takes the mouse on every platform.
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    QStyleOptionButton option;
    option.initFrom(this);
    if (isDown())
        option.state |= QStyle::State_Sunken;
    // The pressed state is added by hand above because initFrom does not set State_Sunken.
    KDrawHelper::drawIcon(&painter, rect(), icon(), option.state, true, QString());
}

/*
 * Resolves theme values and paints widget parts with them. A lookup first asks the runtime
 * configuration under "theme/<group>/<key>". Only when nothing is configured there and the
 * configured skin name is "dark" does it fall back to a built-in table. Otherwise it yields an
 * invalid value, so each caller's own default applies. The colour and hint getters wrap that
 * lookup, and the drawing helpers fetch their colours through the colour getter with layered
 * fallbacks.
 */
#include "kdrawhelper.h"

#include "krt/kruntimeconfig.h"

#include <QHash>
#include <QPainter>
#include <QStyleOption>

namespace {

// A function-local static, built once on first call, so callers compare against one shared string.
const QString& darkSkinName()
{
    static const QString name = QStringLiteral("dark");
    return name;
}

// The dark skin's own values; the default skin has none, so callers' defaults hold there.
const QHash<QString, QVariant>& darkSkinTable()
{
    static const QHash<QString, QVariant> table = {
        {QStringLiteral("CommonPalette/dlg-background-01"), QStringLiteral("#2b2d33")},
        // Secondary text such as the loading tips: 8:1 against the dark dialog background.
        {QStringLiteral("CommonPalette/tips-color"), QStringLiteral("#c8cad0")},
        {QStringLiteral("ZembaBaseConfig/is-dark-skin"), 1},
    };
    return table;
}

// For group "CommonPalette" and key "tips-color" the path is "CommonPalette/tips-color" and the
// configuration key "theme/CommonPalette/tips-color"; a configured value wins even under the dark
// skin, and a path missing from the dark table yields an invalid QVariant.
QVariant themeValue(const QString& group, const QString& key)
{
    const QString path = group + QLatin1Char('/') + key;
    const QVariant configured = krt::KRuntimeConfig::value(QStringLiteral("theme/") + path);
    if (configured.isValid())
        return configured;
    if (KDrawHelper::getCurrentSkinNameFromTheme() == darkSkinName())
        return darkSkinTable().value(path);
    return QVariant();
}

} // namespace

// Reads the same "ui/skinName" key that KSkin::setCurrentSkin writes, giving "default" when it is
// unset.
QString KDrawHelper::getCurrentSkinNameFromTheme()
{
    return krt::KRuntimeConfig::value(QStringLiteral("ui/skinName"), QStringLiteral("default")).toString();
}

// With `useDefault` false a missing or unparsable colour comes back as an invalid QColor, so the
// caller can tell "not themed" apart from any real colour.
QColor KDrawHelper::getColorFromTheme(const QString& group, const QString& key, const QColor& defaultColor,
                                      bool useDefault)
{
    // Colours are written as text ("#rrggbb" or "#aarrggbb"); anything else counts as missing.
    const QColor color(themeValue(group, key).toString());
    if (color.isValid())
        return color;
    return useDefault ? defaultColor : QColor();
}

// An invalid value means neither the configuration nor the dark table had the path.
QVariant KDrawHelper::getHintFromTheme(const QString& group, const QString& key, const QVariant& defaultValue)
{
    const QVariant value = themeValue(group, key);
    return value.isValid() ? value : defaultValue;
}

void KDrawHelper::drawIcon(QPainter* painter, const QRect& rect, const QIcon& icon, QStyle::State state, bool fill,
                           const QString& text)
{
    if (!painter || rect.isEmpty())
        return;
    // Disabled outranks pressed, which outranks hover: Enabled|Sunken|MouseOver gives Selected.
    QIcon::Mode mode = QIcon::Normal;
    if (!(state & QStyle::State_Enabled))
        mode = QIcon::Disabled;
    else if (state & QStyle::State_Sunken)
        mode = QIcon::Selected;
    else if (state & QStyle::State_MouseOver)
        mode = QIcon::Active;
    const QIcon::State iconState = (state & QStyle::State_On) ? QIcon::On : QIcon::Off;

    QRect iconArea = rect;
    // With text the icon takes a square at the left: a 100x20 rect gives a 20x20 icon area, and
    // the text gets the remaining 80 pixels.
    if (!text.isEmpty())
        iconArea.setWidth(qMin(rect.width(), rect.height()));
    // `fill` stretches the icon over its whole area; otherwise the icon's actual size for that
    // mode and state is centred in it.
    const QRect iconRect =
        fill ? iconArea
             : QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, icon.actualSize(iconArea.size(), mode, iconState),
                                   iconArea);
    icon.paint(painter, iconRect, Qt::AlignCenter, mode, iconState);

    if (!text.isEmpty()) {
        const QRect textRect = rect.adjusted(iconArea.width(), 0, 0, 0);
        painter->drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter), text);
    }
}

void KDrawHelper::drawBackGround(QPainter* painter, const QRect& rect, const QString& className,
                                 const QStyleOption* option, int radius, bool withBorder)
{
    if (!painter || rect.isEmpty())
        return;
    // Background falls back in layers: the class's "background", then the common dialog
    // background, then white; a disabled option tries "background-disable" over whatever that
    // resolved to.
    const QColor common = getColorFromTheme(QStringLiteral("CommonPalette"), QStringLiteral("dlg-background-01"),
                                            QColor(Qt::white));
    QColor background = getColorFromTheme(className, QStringLiteral("background"), common);
    if (option && !(option->state & QStyle::State_Enabled))
        background = getColorFromTheme(className, QStringLiteral("background-disable"), background);

    // save()/restore() hand the caller's pen, brush and render hints back unchanged.
    painter->save();
    // Antialiasing only matters for rounded corners; square edges stay crisp.
    painter->setRenderHint(QPainter::Antialiasing, radius > 0);
    painter->setPen(withBorder ? QPen(getColorFromTheme(className, QStringLiteral("border"), QColor(0, 0, 0, 30)), 1)
                               : QPen(Qt::NoPen));
    painter->setBrush(background);
    if (radius > 0)
        painter->drawPath(getBoundPath2(withBorder ? QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect), radius));
    else if (withBorder)
        painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    else
        painter->fillRect(rect, background);
    painter->restore();
}

QPixmap KDrawHelper::colorizeByClass(const QPixmap& pixmap, const QString& className)
{
    // Passing `useDefault` false makes an unthemed class return the pixmap untouched.
    const QColor color = getColorFromTheme(className, QStringLiteral("icon-color"), QColor(), false);
    if (!color.isValid() || pixmap.isNull())
        return pixmap;
    QPixmap tinted = pixmap;
    QPainter painter(&tinted);
    // SourceIn keeps each pixel's alpha and replaces its colour, so the icon's shape survives the
    // tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    return tinted;
}

QPainterPath KDrawHelper::getBoundPath2(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // One radius serves both corner axes.
    path.addRoundedRect(rect, radius, radius);
    return path;
}

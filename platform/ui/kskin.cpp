/*
 * Ties the skin object to the runtime configuration, where the skin name lives, and reports
 * changes through `skinChanged()`.
 */
#include "kskin.h"

#include "kdrawhelper.h"
#include "krt/kruntimeconfig.h"

#include <QCoreApplication>

KSkin::KSkin(QObject* parent)
    : QObject(parent)
{
}

KSkin* KSkin::applicationSkin()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<KSkin*>(QString(), Qt::FindChildrenRecursively) : nullptr;
}

QString KSkin::currentSkinName()
{
    return KDrawHelper::getCurrentSkinNameFromTheme();
}

bool KSkin::isDarkSkin()
{
    return KDrawHelper::getHintFromTheme(QStringLiteral("ZembaBaseConfig"), QStringLiteral("is-dark-skin"), 0).toInt()
        == 1;
}

void KSkin::setCurrentSkin(const QString& name)
{
    // An empty or unchanged name writes nothing and emits no signal.
    if (name.isEmpty() || name == currentSkinName())
        return;
    krt::KRuntimeConfig::setValue(QStringLiteral("ui/skinName"), name);
    emit skinChanged();
}

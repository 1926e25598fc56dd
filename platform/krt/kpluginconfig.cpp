/*
 * Resolves plug-in folders from the runtime configuration, falling back to a folder found beside
 * the library that holds this code. A process-wide atomic flag can switch every plug-in path off.
 */
#include "kpluginconfig.h"

#include "krt.h"
#include "kruntimeconfig.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace kpluginconfig {

namespace {

QAtomicInt& disabledFlag()
{
    // Acquire and release ordering lets getPluginPath on one thread see a flag set on another.
    static QAtomicInt flag(0);
    return flag;
}

} // namespace

QString pluginsRoot()
{
    return krt::KRuntimeConfig::pathValue(QStringLiteral("paths/plugins"), krt::dirs::frameworks() + QStringLiteral("/addons"));
}

QString shippedPluginsRoot()
{
    Dl_info info;
    // dladdr on this function's own address finds the loaded library's file. When it fails, the
    // shipped root is empty and the fallback path becomes "/<name>".
    if (dladdr(reinterpret_cast<const void*>(&shippedPluginsRoot), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/" KZEMBA_PLUGIN_FOLDER);
}

QString getPluginPath(const QString& name, const QString& subPath)
{
    if (name.isEmpty() || disabledFlag().loadAcquire())
        return QString();
    QString path = krt::KRuntimeConfig::pathValue(QStringLiteral("pluginPaths/") + name, QString());
    if (path.isEmpty()) {
        // A suite installation (or a configured root) wins over the plug-ins shipped with the library.
        const QString installed = pluginsRoot() + QLatin1Char('/') + name;
        // Only whether the raw value is set matters: a configured root wins even when the
        // plug-in's folder does not exist there.
        const bool configured = !krt::KRuntimeConfig::value(QStringLiteral("paths/plugins")).toString().isEmpty();
        path = configured || QFileInfo::exists(installed) ? installed : shippedPluginsRoot() + QLatin1Char('/') + name;
    }
    if (!subPath.isEmpty())
        path = QDir::cleanPath(path + QLatin1Char('/') + subPath);
    return path;
}

void setPluginsDisabled(bool disabled)
{
    disabledFlag().storeRelease(disabled ? 1 : 0);
}

} // namespace kpluginconfig

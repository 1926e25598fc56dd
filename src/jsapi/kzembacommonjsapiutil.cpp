// KZembaCommonJsApi: the page's small services of the desktop and the suite.
#include "kzembacommonjsapi.h"

#include "resource/kzembapluginloader.h"
#include "util/kzembajsutilhandler.h"

#include "interfaces/ikzembacorelite.h"
#include "interfaces/ikzembashellthemestylehelper.h"

#include <krt/kdirs.h>
#include <krt/kpluginssettings.h>
#include <krt/krt.h>
#include <vdllite/kxjsapiconstants.h>

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <QStorageInfo>
#include <QUrl>

namespace {

// Key under the module's group in the module's common.ini.
const QString kPreviewIdVisible = QStringLiteral("previewIdVisible");
// Prefix under which findHandler looks up the hover handler.
const QString kHoverHandler = QStringLiteral("common.hoverhandler.");
// Downloads the store checks are never bigger; a bigger file is not the one the page means.
const qint64 kMd5FileLimit = 5 * 1024 * 1024;

// For group "g" this is "<officeData>/g/common.ini".
QString moduleSettingsPath(const QString& group)
{
    return QStringLiteral("%1/%2/%3").arg(krt::dirs::officeData(), group, QStringLiteral("common.ini"));
}

QObject* themeStyleObject()
{
    IKZembaCoreLite* coreLite = kzemba::KZembaPluginLoader::getCoreLite();
    IKZembaShellThemeStyleHelper* theme = coreLite ? coreLite->getThemeStyleHelper() : nullptr;
    // The result is null when there is no helper or the helper is not a QObject, and the callers
    // then do nothing.
    return dynamic_cast<QObject*>(theme);
}

// The lower-case hex MD5 of the whole file, empty when it cannot be read or is too big.
QString fileMd5(const QString& path)
{
    QFile file(path);
    // The size is checked before opening. A missing file has size 0 and passes, then fails to open
    // and yields an empty digest.
    if (file.size() > kMd5FileLimit || !file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the file to its end in one call.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

void KZembaCommonJsApi::writeSetting(const QString& group, const QString& key, const QString& value, bool fileMode)
{
    if (fileMode) {
        const QString path = moduleSettingsPath(group);
        // The group folder is created first. The temporary QSettings writes the value when it is
        // destroyed at the end of the statement.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSettings(path, QSettings::IniFormat).setValue(key, value);
        return;
    }
    // Outside file mode the value goes to the plugin settings, under the group.
    krt::KPluginsSettings settings;
    settings.beginGroup(group);
    settings.setValue(key, value);
    settings.endGroup();
}

QString KZembaCommonJsApi::readSetting(const QString& group, const QString& key, bool fileMode)
{
    // Empty, not null: pages read a missing value as "".
    const QString missing = QStringLiteral("");
    if (fileMode)
        return QSettings(moduleSettingsPath(group), QSettings::IniFormat).value(key, missing).toString();
    krt::KPluginsSettings settings;
    settings.beginGroup(group);
    const QString value = settings.value(key, missing).toString();
    settings.endGroup();
    return value;
}

void KZembaCommonJsApi::setPreviewIdVisible(KxWebViewJSContext& context)
{
    const bool visible = context.getValue(QStringLiteral("visible"), false).toBool();
    // Stored as "1" or "0". The reader compares with "1", so any other stored text reads as false.
    writeSetting(getModuleName(), kPreviewIdVisible, visible ? QStringLiteral("1") : QStringLiteral("0"), true);
    setResult(context, QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}});
}

void KZembaCommonJsApi::getPreviewIdVisible(KxWebViewJSContext& context)
{
    const bool visible = readSetting(getModuleName(), kPreviewIdVisible, true) == QLatin1String("1");
    setResult(context, QVariantMap{{QStringLiteral("visible"), visible}});
}

void KZembaCommonJsApi::isSupportPreviewIdChange(KxWebViewJSContext& context)
{
    // The answer is always true.
    setResult(context, QVariantMap{{QStringLiteral("res"), true}});
}

void KZembaCommonJsApi::getDesktopPath(KxWebViewJSContext& context)
{
    const QString path = krt::dirs::desktop();
    setResult(context, QVariantMap{{QStringLiteral("path"), path},
                                   {QStringLiteral("free"), QStorageInfo(path).bytesAvailable()}});
}

void KZembaCommonJsApi::openLocalPath(KxWebViewJSContext& context)
{
    const QString path = context.getValue(QStringLiteral("path")).toString();
    // An empty path would open the process's working folder, which the page never asked for.
    const bool opened = !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(path).absolutePath()));
    setResult(context, QVariantMap{{QStringLiteral("open"), opened}});
}

void KZembaCommonJsApi::setCommonProperty(KxWebViewJSContext& context)
{
    QObject* theme = themeStyleObject();
    const QVariantMap args = parseContextArgs(context);
    const QByteArray key = args.value(QStringLiteral("key")).toString().toUtf8();
    // A missing helper or key ends the call without setting a result.
    if (!theme || key.isEmpty())
        return;
    // A name the helper does not declare becomes a dynamic property of it.
    theme->setProperty(key.constData(), args.value(QStringLiteral("value")));
}

void KZembaCommonJsApi::getCommonProperty(KxWebViewJSContext& context)
{
    QObject* theme = themeStyleObject();
    const QByteArray key = context.getValue(QStringLiteral("key")).toString().toUtf8();
    if (!theme || key.isEmpty())
        return;
    // An unknown property name yields an invalid QVariant as the result.
    setResult(context, theme->property(key.constData()));
}

void KZembaCommonJsApi::getPluginRegeditValue(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    // The plugin name is lower-cased, so groups are matched regardless of the case the page uses.
    const QString plugin = args.value(QStringLiteral("plugin")).toString().toLower();
    const QString key = args.value(QStringLiteral("key")).toString();
    // The answer starts as an error and is switched to ok only when both plugin and key are
    // present.
    QVariantMap answer{{QString::fromLatin1(g_str_callstatus), QString::fromLatin1(g_str_error)}};
    if (!plugin.isEmpty() && !key.isEmpty()) {
        answer.insert(QStringLiteral("value"), readSetting(plugin, key, false));
        answer.insert(QString::fromLatin1(g_str_callstatus), QString::fromLatin1(g_str_ok));
    }
    setResult(context, answer);
}

void KZembaCommonJsApi::setPluginRegeditValue(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    const QString plugin = args.value(QStringLiteral("plugin")).toString().toLower();
    const QString key = args.value(QStringLiteral("key")).toString();
    // The value is lower-cased too, so "True" is stored as "true".
    const QString value = args.value(QStringLiteral("value")).toString().toLower();
    QVariantMap answer{{QString::fromLatin1(g_str_callstatus), QString::fromLatin1(g_str_error)}};
    if (!plugin.isEmpty() && !key.isEmpty()) {
        writeSetting(plugin, key, value, false);
        answer.insert(QString::fromLatin1(g_str_callstatus), QString::fromLatin1(g_str_ok));
    }
    setResult(context, answer);
}

void KZembaCommonJsApi::fileExistWithMD5(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    const QString path = args.value(QStringLiteral("filePath")).toString();
    const QString md5 = args.value(QStringLiteral("md5")).toString();
    if (path.isEmpty() || md5.isEmpty()) {
        // Answers with an error envelope and no "exist" field.
        context.result()[g_str_callstatus] = g_str_error;
        context.result()[g_str_errormsg] = "input json invalid. no filePath or md5";
        return;
    }
    const QString digest = QFile::exists(path) ? fileMd5(path) : QString();
    // The hex comparison ignores case. A missing, unreadable or over-limit file counts as not
    // existing.
    const bool exist = !digest.isEmpty() && digest.compare(md5, Qt::CaseInsensitive) == 0;
    setResult(context, QVariantMap{{QStringLiteral("exist"), exist}});
}

void KZembaCommonJsApi::forwardToHoverHandler(const QString& method, KxWebViewJSContext& context)
{
    // Without a hover handler the call sets no result.
    if (KxWebViewJSApiHandler* handler = findHandler(kHoverHandler))
        handler->invokeJsMethod(method, context);
}

void KZembaCommonJsApi::showHoverPreview(KxWebViewJSContext& context)
{
    forwardToHoverHandler(QStringLiteral("showHoverPreview"), context);
}

void KZembaCommonJsApi::hideHoverPreview(KxWebViewJSContext& context)
{
    forwardToHoverHandler(QStringLiteral("hideHoverPreview"), context);
}

void KZembaCommonJsApi::getHoverPreviewStatus(KxWebViewJSContext& context)
{
    forwardToHoverHandler(QStringLiteral("getHoverPreviewStatus"), context);
}

void KZembaCommonJsApi::setDropMenuHeight(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context);
    if (args.isEmpty()) {
        context.result()[g_str_callstatus] = g_str_error;
        context.result()[g_str_errormsg] = "contextArgs is empty";
        return;
    }
    const bool normal = args.value(QStringLiteral("bNormal"), true).toBool();
    if (QWidget* host = hostWidget())
        QMetaObject::invokeMethod(host, "setDropMenuHeight", Qt::AutoConnection, Q_ARG(bool, normal));
}

void KZembaCommonJsApi::getDropMenuInfo(KxWebViewJSContext& context)
{
    QVariantMap info;
    if (QWidget* host = hostWidget())
        QMetaObject::invokeMethod(host, "getDropMenuInfo", Qt::AutoConnection, Q_ARG(QVariantMap&, info));
    setResult(context, info);
}

void KZembaCommonJsApi::openVantaPluginPage(KxWebViewJSContext& context)
{
    if (KZembaJsUtilHandler* handler = zembaUtilHandler())
        handler->openVantaPluginPage(context);
}

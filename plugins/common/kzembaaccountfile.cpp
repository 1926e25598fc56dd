/*
 * Reads, writes and removes the account record kept as JSON under the runtime directory. When the
 * file cannot be opened, the record is rebuilt from runtime config values instead. Cookies are
 * held as a name-to-value map and converted to and from "name=value;name=value" text.
 */
#include "kzembaaccountfile.h"

#include <krt/kruntimeconfig.h>
#include <vdllite/jsonhelper.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

namespace kzembaaccountfile {

namespace {
// An account file is small; anything bigger is not ours.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
} // namespace

QString path()
{
    return krt::KRuntimeConfig::runtimeDir() + QStringLiteral("/zemba/account.json");
}

QVariantMap current()
{
    QFile file(path());
    if (file.open(QIODevice::ReadOnly)) {
        // Only the first kMaxFileBytes bytes are read. Once the file opens, its content is the
        // whole answer: the config fallback is not consulted, even when the JSON yields an empty
        // object.
        const QJsonObject object = JsonHelper::convertStringToQJson(QString::fromUtf8(file.read(kMaxFileBytes)));
        return object.toVariantMap();
    }
    QVariantMap account;
    // Only non-empty values are copied, so a missing setting stays absent instead of becoming an
    // empty string.
    for (const char* key : {"userid", "nickname", "avatar"}) {
        const QString value = krt::KRuntimeConfig::value(QStringLiteral("account/") + QLatin1String(key)).toString();
        if (!value.isEmpty())
            account.insert(QLatin1String(key), value);
    }
    const QVariant cookies = krt::KRuntimeConfig::value(QStringLiteral("account/cookies"));
    // An INI value with commas reads back as a list.
    const QString cookieText = cookies.userType() == QMetaType::QStringList ? cookies.toStringList().join(QLatin1Char(','))
                                                                      : cookies.toString();
    if (!cookieText.isEmpty())
        account.insert(QStringLiteral("cookies"), parseCookieString(cookieText));
    return account;
}

bool write(const QVariantMap& account)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write keeps the
    // previous account file intact.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject::fromVariantMap(account)).toJson(QJsonDocument::Indented));
    return file.commit();
}

bool remove()
{
    // A file that does not exist counts as removed, so the result is true when there is nothing to
    // delete.
    return !QFile::exists(path()) || QFile::remove(path());
}

QString cookieString(const QVariantMap& cookies)
{
    QStringList pairs;
    for (auto it = cookies.constBegin(); it != cookies.constEnd(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value().toString());
    // Example: {"a":"1","b":"2"} gives "a=1;b=2", in the map's key order.
    return pairs.join(QLatin1Char(';'));
}

QVariantMap parseCookieString(const QString& text)
{
    QVariantMap cookies;
    const QStringList pairs = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& pair : pairs) {
        // The text is split at the first '=' and both parts are trimmed: " sid = x=1 " gives sid →
        // "x=1". With no '=', equals is -1 and the pair is dropped; "=v" has equals 0 and is
        // dropped too.
        const int equals = pair.indexOf(QLatin1Char('='));
        const QString name = pair.left(equals).trimmed();
        if (equals > 0 && !name.isEmpty())
            cookies.insert(name, pair.mid(equals + 1).trimmed());
    }
    return cookies;
}

} // namespace kzembaaccountfile

/*
 * Adds the store's cookies and headers to requests whose origin matches an entry of the runtime
 * configuration's "domains" group. decorateCookies and decorateHeaders record the names the page
 * set itself, decorateAccount builds a Cookie header from the jar and the account into
 * m_cookieHeader, and decorateRequest applies it with the store headers and clears it, so
 * decorateAccount comes first for each request.
 */
#include "kzembarequestdecorator.h"

#include "kzembaaccount.h"

#include <krt/krt.h>
#include <krt/kruntimeconfig.h>

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QSettings>

#include <algorithm>

KZembaRequestDecorator::KZembaRequestDecorator(KZembaAccount* account)
    : m_account(account)
{
}

IKZembaRequestDecorator* KZembaRequestDecorator::getRequestDecorator()
{
    return this;
}

bool KZembaRequestDecorator::isStoreUrl(const QUrl& url)
{
    // A URL with no host, such as a relative one, never matches.
    if (url.host().isEmpty())
        return false;
    QSettings settings(krt::KRuntimeConfig::configFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("domains"));
    const QStringList services = settings.childKeys();
    for (const QString& service : services) {
        const QUrl domain(settings.value(service).toString());
        // Scheme, host (ignoring case) and port must all agree; a missing port counts as 443 for
        // https and 80 for any other scheme, so an https domain without a port matches a URL with
        // port 443 but not 8443.
        if (!domain.host().isEmpty() && domain.host().compare(url.host(), Qt::CaseInsensitive) == 0
            && domain.port(domain.scheme() == QLatin1String("https") ? 443 : 80)
                == url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
            && domain.scheme() == url.scheme()) {
            return true;
        }
    }
    return false;
}

void KZembaRequestDecorator::decorateCookies(QNetworkCookieJar*, const QVariantMap& pageCookies, const QUrl&)
{
    // Only the names are kept, and each call replaces the previous list.
    m_pageCookies = pageCookies.keys();
}

void KZembaRequestDecorator::decorateHeaders(QNetworkCookieJar*, const QVariantMap& pageHeaders, const QUrl&)
{
    // Lower-cased so that decorateRequest compares header names without regard to case.
    m_pageHeaders.clear();
    for (auto it = pageHeaders.constBegin(); it != pageHeaders.constEnd(); ++it)
        m_pageHeaders.append(it.key().toLower());
}

void KZembaRequestDecorator::decorateAccount(QNetworkCookieJar* jar, const QUrl& url)
{
    // Cleared first, so a request to another origin never inherits the header of an earlier store
    // request.
    m_cookieHeader = QByteArray();
    if (!isStoreUrl(url))
        return;
    // The jar's cookies for the URL (the page's among them), then the account's in place of
    // any of the same name, unless the page named that cookie itself.
    QList<QNetworkCookie> cookies = jar ? jar->cookiesForUrl(url) : QList<QNetworkCookie>();
    const QVariantMap account = m_account->cookies();
    for (auto it = account.constBegin(); it != account.constEnd(); ++it) {
        // A cookie the page named keeps the jar's value.
        if (m_pageCookies.contains(it.key()))
            continue;
        const QByteArray name = it.key().toUtf8();
        // Every jar cookie of that name is removed before the account's is added; for jar sid=a
        // and account sid=b the header carries only sid=b.
        cookies.erase(std::remove_if(cookies.begin(), cookies.end(),
                                     [&name](const QNetworkCookie& cookie) { return cookie.name() == name; }),
                      cookies.end());
        cookies.append(QNetworkCookie(name, it.value().toString().toUtf8()));
    }
    for (const QNetworkCookie& cookie : qAsConst(cookies)) {
        const QByteArray pair = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        // A pair holding a line break or NUL is left out, since it could end or split the header
        // line.
        if (pair.contains('\n') || pair.contains('\r') || pair.contains('\0'))
            continue;
        if (!m_cookieHeader.isEmpty())
            m_cookieHeader += "; ";
        m_cookieHeader += pair;
    }
}

QString KZembaRequestDecorator::operationName(QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return QStringLiteral("HEAD");
    case QNetworkAccessManager::GetOperation:
        return QStringLiteral("GET");
    case QNetworkAccessManager::PutOperation:
        return QStringLiteral("PUT");
    case QNetworkAccessManager::PostOperation:
        return QStringLiteral("POST");
    case QNetworkAccessManager::DeleteOperation:
        return QStringLiteral("DELETE");
    default:
        // Any other operation, such as a custom verb, is reported as CUSTOM rather than by its
        // verb.
        return QStringLiteral("CUSTOM");
    }
}

void KZembaRequestDecorator::decorateRequest(QNetworkRequest& request, const QString& operationName, const QUrl& url)
{
    if (!isStoreUrl(url))
        return;
    if (!m_cookieHeader.isEmpty()) {
        // The header made for this store request takes the place of what the jar would add.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setRawHeader("Cookie", m_cookieHeader);
    }
    // The header is used once; a later request gets its own through decorateAccount.
    m_cookieHeader = QByteArray();
    const auto setUnlessPageDid = [this, &request](const QString& name, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        // A header the page set, in any case, is left alone, and a value with CR or LF is dropped
        // rather than written.
        if (m_pageHeaders.contains(name.toLower()) || bytes.contains('\n') || bytes.contains('\r'))
            return;
        request.setRawHeader(name.toUtf8(), bytes);
    };
    setUnlessPageDid(QStringLiteral("X-Zemba-Client"), krt::appName());
    setUnlessPageDid(QStringLiteral("X-Zemba-Operation"), operationName);
    QSettings settings(krt::KRuntimeConfig::configFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("requestHeaders"));
    const QStringList names = settings.childKeys();
    // setRawHeader replaces a header of the same name, so an entry named X-Zemba-Client or
    // X-Zemba-Operation overrides the two values above.
    for (const QString& name : names)
        setUnlessPageDid(name, settings.value(name).toString());
}

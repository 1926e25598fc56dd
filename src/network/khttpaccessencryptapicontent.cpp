/*
 * Sends an encrypted form post and decrypts the answer to it. Post makes a 32-byte AES key and its
 * RSA-encrypted token the first time it needs them, then reuses both for every later post on the
 * same object. It encrypts the body, cut at its first NUL, in CBC mode with the object's IV, and
 * sends it as form fields alongside the caller's rmsp and format. Parse decrypts with that same
 * key and IV, so it can only read answers to posts made through the same object. It keeps the
 * parsed JSON and the plain text in members, and the pointer it returns points into the object.
 */
#include "khttpaccessencryptapicontent.h"

#include "network/kzembaservicekey.h"

#include <crypto/kaesencrypt.h>
#include <crypto/krsaencrypt.h>
#include <net/khttpreply.h>
#include <vdllite/jsonhelper.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Keeps the bytes before the first NUL; with no NUL the whole array is kept.
QByteArray upToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

KHttpAccessEncryptApiContent::KHttpAccessEncryptApiContent(QObject* parent)
    : QObject(parent)
    , m_iv(zeroIv())
{
}

KHttpAccessEncryptApiContent::~KHttpAccessEncryptApiContent() = default;

QString KHttpAccessEncryptApiContent::keyVersion()
{
    return QStringLiteral("20160113");
}

QByteArray KHttpAccessEncryptApiContent::zeroIv()
{
    return QByteArray(16, '\0');
}

QString KHttpAccessEncryptApiContent::percentEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool KHttpAccessEncryptApiContent::_genAESKey()
{
    return KAesEncrypt::generateAesKey(m_aesKey, 32);
}

bool KHttpAccessEncryptApiContent::_genToken()
{
    return KRsaEncrypt::rsaEncrypt(kzembaServicePublicKey(), m_aesKey, m_token);
}

QNetworkReply* KHttpAccessEncryptApiContent::Post(QNetworkAccessManager* manager, QNetworkRequest& request,
                                                  QByteArray data, QString format, QString rmsp)
{
    if (!manager)
        return nullptr;
    // Made once and then reused. A failed attempt leaves the key empty, so the next Post tries
    // again.
    if (m_aesKey.isEmpty() && !_genAESKey())
        return nullptr;
    if (m_token.isEmpty() && !_genToken())
        return nullptr;
    QString cipherText;
    if (!KAesEncrypt::aesEncryptCBCMode(m_aesKey, m_iv, upToNul(data), cipherText))
        return nullptr;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("rmsp"), rmsp);
    query.addQueryItem(QStringLiteral("tk"), percentEncoded(m_token));
    query.addQueryItem(QStringLiteral("kv"), keyVersion());
    query.addQueryItem(QStringLiteral("data"), percentEncoded(cipherText));
    // An empty, not a null, value: the server expects "sk=".
    query.addQueryItem(QStringLiteral("sk"), QStringLiteral(""));
    query.addQueryItem(QStringLiteral("format"), format);

    // Overrides any Content-Type on the caller's request, since the body is always form-encoded.
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    // Sent once, on a fresh connection: an encrypted request is never repeated behind the caller's back.
    return KHttpReply::post(manager, request, query.query(QUrl::FullyEncoded).toUtf8());
}

const QByteArray* KHttpAccessEncryptApiContent::Parse(const QByteArray& answer)
{
    Json::Value root;
    if (!JsonHelper::parseUntrusted(upToNul(answer), root)) {
        // A failed parse clears the stored JSON, so the answer to an earlier post is not kept.
        m_answerJson = Json::Value();
        return nullptr;
    }
    m_answerJson = root;
    // A root that is not an object is still stored, but nothing is decrypted.
    if (!root.isObject())
        return nullptr;
    const Json::Value data = root["data"];
    const QString cipherText = data.isString() ? QString::fromStdString(data.asString()) : QString();
    // A missing or non-string "data" is passed on as an empty cipher text.
    if (!KAesEncrypt::aesDecryptCBCMode(m_aesKey, m_iv, cipherText, m_plainAnswer))
        return nullptr;
    return &m_plainAnswer;
}

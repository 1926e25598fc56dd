/*
 * Runs one HTTP/1.1 exchange per reply as a QNetworkReply, over a QTcpSocket or QSslSocket it
 * drives itself. send() builds the reply and queues begin(), which takes a turn from the manager's
 * KHttpConnectionPool; the pool later calls startOn() with a kept connection, a spare or none, and
 * the reply wires the socket, starts TLS if needed and writes the request. Each readyRead runs
 * pump(), which feeds socket bytes to KHttpResponseParser; the body goes straight into m_body, or
 * into m_wire when KHttpBodyDecoder must inflate it, and pump() takes more only while the read
 * buffer has room. readData() hands bytes to the reader and schedules another pump. complete() or
 * fail() ends the exchange, and leaveConnection() gives the turn, and a reusable socket, back to
 * the pool; redirects and a single retry restart through begin() or openConnection().
 */
#include "khttpreply.h"

#include "khttpbodydecoder.h"
#include "khttpconnectionpool.h"
#include "khttpresponseparser.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>

namespace {

// How much is taken from the connection at once, and what the socket itself may hold.
constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kSocketBuffer = 64 * 1024;
// Without a read buffer size the reply still stops taking more once it holds this much.
constexpr qint64 kUnboundedRoom = qint64(1) << 30;

// Only these five verbs have a Qt operation; any other is CustomOperation, and the constructor
// then records the verb in CustomVerbAttribute.
QNetworkAccessManager::Operation operationOf(const QByteArray& verb)
{
    if (verb == "GET")
        return QNetworkAccessManager::GetOperation;
    if (verb == "POST")
        return QNetworkAccessManager::PostOperation;
    if (verb == "PUT")
        return QNetworkAccessManager::PutOperation;
    if (verb == "DELETE")
        return QNetworkAccessManager::DeleteOperation;
    if (verb == "HEAD")
        return QNetworkAccessManager::HeadOperation;
    return QNetworkAccessManager::CustomOperation;
}

// Decides whether a request may go on a kept connection (mayReuse()) and whether it may be sent a
// second time after a dropped reused connection (retryOnFreshConnection()).
bool isIdempotent(const QByteArray& verb)
{
    return verb == "GET" || verb == "HEAD" || verb == "DELETE" || verb == "OPTIONS";
}

// A value with CR, LF or NUL could end its header line and start another, so such values are
// dropped rather than written.
bool isWireSafe(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// A request's bytes go out as they are written. With Nagle's algorithm a part written after
// another that is not acknowledged yet waits for the server's delayed acknowledgement (40 ms on
// Linux): a head and a body, or TLS records, that leave in more than one write. The option
// exists once the socket is connected.
void sendAtOnce(QAbstractSocket* socket)
{
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

// Plain HTTP goes to an HTTP proxy as a request for the whole URL, as Qt sends it; TLS and
// SOCKS go through the proxy as a tunnel.
bool forwardsTo(const QString& scheme, const QNetworkProxy& proxy)
{
    return scheme != QLatin1String("https") && proxy.type() == QNetworkProxy::HttpProxy;
}

int defaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

// The code Qt's own HTTP replies give for an error status.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    // Unlisted codes fall to the default: 502 or 504 give UnknownServerError, 429 or 451 give
    // UnknownContentError; 500 itself has its own case.
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// Any socket error not listed here becomes UnknownNetworkError.
QNetworkReply::NetworkError errorOfSocket(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

// The reply is returned before anything happens: begin() runs from the event loop, so the caller
// can connect to its signals first.
KHttpReply* KHttpReply::send(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& verb,
                             const QByteArray& body, Options options)
{
    auto* reply = new KHttpReply(manager, request, verb, body, options);
    QMetaObject::invokeMethod(reply, &KHttpReply::begin, Qt::QueuedConnection);
    return reply;
}

KHttpReply* KHttpReply::get(QNetworkAccessManager* manager, const QNetworkRequest& request, Options options)
{
    return send(manager, request, "GET", QByteArray(), options);
}

KHttpReply* KHttpReply::post(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& body,
                             Options options)
{
    return send(manager, request, "POST", body, options);
}

KHttpReply* KHttpReply::deleteResource(QNetworkAccessManager* manager, const QNetworkRequest& request)
{
    return send(manager, request, "DELETE");
}

KHttpReply::KHttpReply(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& verb,
                       const QByteArray& body, Options options)
    : m_manager(manager)
    , m_request(request)
    , m_verb(verb)
    , m_payload(body)
    , m_options(options)
    , m_ssl(request.sslConfiguration())
{
    // The operation is derived from the verb, not passed in, so redirects that change the verb
    // must call setOperation() themselves.
    const QNetworkAccessManager::Operation operation = operationOf(verb);
    if (operation == QNetworkAccessManager::CustomOperation)
        m_request.setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
    setRequest(m_request);
    setUrl(m_request.url());
    setOperation(operation);
    // Unbuffered: QIODevice keeps no copy of its own; readData() serves straight from m_body and
    // bytesAvailable() adds buffered().
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The timer restarts on every read from the socket and every write to it (noteProgress()), so
    // it fires only after a whole interval with no progress, and then fails the reply as canceled.
    if (m_request.transferTimeout() > 0) {
        m_transferTimer = new QTimer(this);
        m_transferTimer->setSingleShot(true);
        m_transferTimer->setInterval(m_request.transferTimeout());
        connect(m_transferTimer, &QTimer::timeout, this,
                [this]() { fail(OperationCanceledError, QStringLiteral("Operation canceled")); });
        m_transferTimer->start();
    }
}

// Once the reply is done the timer is stopped and stays stopped.
void KHttpReply::noteProgress()
{
    if (m_transferTimer && !m_done)
        m_transferTimer->start();
}

// Called at every begin() (so also after each redirect) and before a retry: a fresh parser, told
// whether the request was HEAD, and no leftover input, wire bytes or decoder from an earlier
// exchange.
void KHttpReply::resetExchange()
{
    m_parser = std::make_unique<KHttpResponseParser>(m_verb == "HEAD");
    m_decoder.reset();
    m_wire.clear();
    m_wirePos = 0;
    m_in.clear();
    m_inPos = 0;
    m_gotBytes = false;
    m_ended = false;
    m_requestSent = false;
}

// Gives back the pool turn or queue place; with reusable false the socket is aborted and never
// handed to the pool.
KHttpReply::~KHttpReply()
{
    m_done = true;
    leaveConnection(false);
}

// The manager's proxy factory wins, then the manager's proxy, then the application default. The
// first usable entry is taken: a factory list of a caching proxy then an HttpProxy yields the
// HttpProxy; a list with none yields NoProxy.
QNetworkProxy KHttpReply::proxyFor(const QUrl& url) const
{
    QList<QNetworkProxy> proxies;
    if (m_manager && m_manager->proxyFactory())
        proxies = m_manager->proxyFactory()->queryProxy(QNetworkProxyQuery(url));
    else if (m_manager)
        proxies = {m_manager->proxy()};
    else
        proxies = {QNetworkProxy(QNetworkProxy::DefaultProxy)};
    // A connection can go through a tunnel or SOCKS only; caching proxies are for Qt's own HTTP.
    for (const QNetworkProxy& proxy : qAsConst(proxies)) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
        case QNetworkProxy::Socks5Proxy:
        case QNetworkProxy::HttpProxy:
            return proxy;
        default:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QString KHttpReply::serverKey() const
{
    const QUrl url = m_request.url();
    const QString scheme = url.scheme().toLower();
    const QNetworkProxy proxy = proxyFor(url);
    QString key = scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(defaultPort(scheme))) + QLatin1Char('|') + QString::number(int(proxy.type()))
        + QLatin1Char(':') + proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    if (scheme == QLatin1String("https")) {
        // Connections made with other checks of the server, or as another client, must not be
        // shared: a connection is trusted as far as the request that opened it trusted it.
        key += QLatin1String("|verify") + QString::number(int(m_ssl.peerVerifyMode())) + QLatin1Char(':')
            + m_request.peerVerifyName() + (m_ignoreAllSsl ? QLatin1String(":ignore") : QLatin1String(""));
        // A hash of the error list, so requests ignoring different errors do not share
        // connections.
        if (!m_ignoredSsl.isEmpty())
            key += QLatin1String(":ignoring") + QString::number(qHash(m_ignoredSsl), 16);
        // Most requests carry the default configuration itself, which compares at once.
        if (!(m_ssl == QSslConfiguration::defaultConfiguration())) {
            key += QLatin1String(":trust") + QString::number(qHash(m_ssl.caCertificates()), 16) + QLatin1Char(':')
                + QString::number(qHash(m_ssl.localCertificate()), 16);
        }
    }
    return key;
}

// POST and other non-idempotent verbs get false, so the pool never gives them a kept connection
// but may give them a spare.
bool KHttpReply::mayReuse() const
{
    return !(m_options & OwnConnection) && isIdempotent(m_verb);
}

// Also the restart point after a redirect. m_done is checked since the reply may have been aborted
// before its queued call ran.
void KHttpReply::begin()
{
    if (m_done)
        return;
    const QUrl url = m_request.url();
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        fail(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
        return;
    }
    resetExchange();
    // Recomputed at each begin() because a redirect can change the scheme and thus whether the
    // proxy forwards.
    m_forwardProxy = forwardsTo(scheme, proxyFor(url));
    // An OwnConnection request bypasses the pool: m_holdsTurn stays false, so leaveConnection()
    // later only aborts its socket.
    if (m_options & OwnConnection) {
        openConnection();
        return;
    }
    m_server = serverKey();
    m_pool = KHttpConnectionPool::forManager(m_manager);
    // Set before acquire() so that an abort while the reply is still queued ends its wait in the
    // pool.
    m_holdsTurn = true;
    m_pool->acquire(this, m_server, mayReuse());
}

// With no socket the reply opens its own; a spare (kept false) still needs TLS and wiring through
// takeConnection(); a kept connection is already connected and encrypted, so only its signals are
// wired and the request is written.
void KHttpReply::startOn(QAbstractSocket* socket, bool kept, bool openSpare)
{
    if (m_done) {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    if (!socket) {
        openConnection();
    } else if (!kept) {
        takeConnection(socket);
    } else {
        socket->setParent(this);
        m_socket = socket;
        // Marks the connection as left open by an earlier exchange, the one case
        // retryOnFreshConnection() accepts.
        m_reused = true;
        wire(socket);
        writeRequest();
    }
    // The spare belongs to the pool and is wired to no reply; TLS on it waits until a reply takes
    // it through takeConnection().
    if (openSpare && m_pool && !m_done) {
        QAbstractSocket* spare = newSocket(m_pool);
        connectSocket(spare);
        m_pool->keepSpare(m_server, spare);
    }
}

QAbstractSocket* KHttpReply::newSocket(QObject* parent) const
{
    // TLS starts once the connection is there, with the configuration of the request that
    // takes it (see onConnected()).
    QAbstractSocket* socket = m_request.url().scheme().toLower() == QLatin1String("https")
        ? static_cast<QAbstractSocket*>(new QSslSocket(parent))
        : new QTcpSocket(parent);
    // The socket holds little; the rest waits in the network until the reply is read.
    socket->setReadBufferSize(kSocketBuffer);
    return socket;
}

void KHttpReply::connectSocket(QAbstractSocket* socket) const
{
    const QUrl url = m_request.url();
    const QString scheme = url.scheme().toLower();
    const QNetworkProxy proxy = proxyFor(url);
    const bool forward = forwardsTo(scheme, proxy);
    socket->setProxy(forward ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
    if (forward)
        socket->connectToHost(proxy.hostName(), proxy.port());
    else
        socket->connectToHost(url.host(), quint16(url.port(defaultPort(scheme))));
}

void KHttpReply::openConnection()
{
    QAbstractSocket* socket = newSocket(this);
    // Wired before it connects: a connection can fail inside connectToHost().
    takeConnection(socket);
    connectSocket(socket);
}

// Used both for a new socket and for a spare from the pool. The TLS configuration and peer verify
// name are set here, before encryption starts in onConnected().
void KHttpReply::takeConnection(QAbstractSocket* socket)
{
    socket->setParent(this);
    m_socket = socket;
    m_reused = false;
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        ssl->setSslConfiguration(m_ssl);
        if (!m_request.peerVerifyName().isEmpty())
            ssl->setPeerVerifyName(m_request.peerVerifyName());
        connect(ssl, &QSslSocket::encrypted, this, [this]() {
            setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
            // A slot on encrypted() may delete or abort the reply, so the request is written only
            // if it still lives and is not done.
            const QPointer<KHttpReply> self(this);
            emit encrypted();
            if (self && !m_done)
                writeRequest();
        });
        connect(ssl, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this, &KHttpReply::onSslErrors);
    }
    connect(socket, &QAbstractSocket::connected, this, &KHttpReply::onConnected);
    wire(socket);
    // A spare may be connected already; its connected() signal has gone by, so onConnected() is
    // called directly.
    if (socket->state() == QAbstractSocket::ConnectedState)
        onConnected();
}

// Low delay is set first, since the option needs a connected socket; for TLS the request waits for
// encrypted() instead of being written here.
void KHttpReply::onConnected()
{
    QAbstractSocket* socket = m_socket.data();
    if (!socket || m_done)
        return;
    sendAtOnce(socket);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        ssl->startClientEncryption();
        return;
    }
    writeRequest();
}

// All four connections are undone together by socket->disconnect(this) in leaveConnection() and
// retryOnFreshConnection().
void KHttpReply::wire(QAbstractSocket* socket)
{
    connect(socket, &QAbstractSocket::readyRead, this, &KHttpReply::pump);
    connect(socket, &QAbstractSocket::bytesWritten, this, &KHttpReply::onBytesWritten);
    connect(socket, &QAbstractSocket::disconnected, this, &KHttpReply::onSocketEnded);
    connect(socket, &QAbstractSocket::errorOccurred, this, &KHttpReply::onSocketError);
}

// The signal goes out first so that a slot can call ignoreSslErrors() on this reply; the flags it
// set are then applied to the socket.
void KHttpReply::onSslErrors(const QList<QSslError>& errors)
{
    const QPointer<KHttpReply> self(this);
    emit sslErrors(errors);
    if (!self || m_done)
        return;
    auto* ssl = qobject_cast<QSslSocket*>(m_socket.data());
    if (!ssl)
        return;
    if (m_ignoreAllSsl)
        ssl->ignoreSslErrors();
    else if (!m_ignoredSsl.isEmpty())
        ssl->ignoreSslErrors(m_ignoredSsl);
}

QByteArray KHttpReply::requestHead() const
{
    const QUrl url = m_request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    if (m_forwardProxy)
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::RemovePath | QUrl::RemoveQuery) + target;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port();
    if (port != -1 && port != defaultPort(url.scheme().toLower()))
        host += ':' + QByteArray::number(port);

    // Jar cookies are sent only with automatic cookie loading; if any of them is unsafe on the
    // wire, all of them are dropped.
    QByteArray cookies;
    QNetworkCookieJar* jar = m_manager ? m_manager->cookieJar() : nullptr;
    if (jar
        && m_request.attribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic).toInt()
            == QNetworkRequest::Automatic) {
        const QList<QNetworkCookie> list = jar->cookiesForUrl(url);
        for (const QNetworkCookie& cookie : list) {
            if (!cookies.isEmpty())
                cookies += "; ";
            cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        }
        if (!isWireSafe(cookies))
            cookies.clear();
    }

    QByteArray head = m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasConnection = false;
    bool hasAgent = false;
    bool hasEncoding = false;
    const QList<QByteArray> names = m_request.rawHeaderList();
    for (const QByteArray& name : names) {
        const QByteArray value = m_request.rawHeader(name);
        // Nothing a caller set can start a header line or a request of its own.
        if (name.isEmpty() || name.contains(':') || name.contains(' ') || !isWireSafe(name) || !isWireSafe(value))
            continue;
        const QByteArray lower = name.toLower();
        // Host and Content-Length always come from this code; the caller's Cookie is dropped only
        // when the jar supplied cookies.
        if (lower == "host" || lower == "content-length" || (lower == "cookie" && !cookies.isEmpty()))
            continue;
        hasConnection = hasConnection || lower == "connection";
        hasAgent = hasAgent || lower == "user-agent";
        hasEncoding = hasEncoding || lower == "accept-encoding";
        head += name + ": " + value + "\r\n";
    }
    // The jar's cookies replace the request's own Cookie header, as with Qt's replies.
    if (!cookies.isEmpty())
        head += "Cookie: " + cookies + "\r\n";
    // POST and PUT always carry a length, "Content-Length: 0" when the body is empty, so the
    // server knows where the request ends.
    if (!m_payload.isEmpty() || m_verb == "POST" || m_verb == "PUT")
        head += "Content-Length: " + QByteArray::number(m_payload.size()) + "\r\n";
    if (!hasConnection)
        head += "Connection: keep-alive\r\n";
    if (!hasAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    // As Qt does: without the caller's own Accept-Encoding, ask for gzip and deflate and decode
    // them here (as they arrive, within the read buffer).
    if (!hasEncoding)
        head += "Accept-Encoding: gzip, deflate\r\n";
    head += "\r\n";
    return head;
}

// m_toWrite counts both parts down in onBytesWritten(): a 300-byte head and 1000-byte body give
// 1300, and writes of 1024 then 276 reach zero and mark the request sent.
void KHttpReply::writeRequest()
{
    if (!m_socket || m_done)
        return;
    const QByteArray head = requestHead();
    m_toWrite = head.size() + m_payload.size();
    m_socket->write(head);
    if (!m_payload.isEmpty())
        m_socket->write(m_payload);
}

// m_requestSent feeds complete(): a connection is reused only if the whole request left it.
void KHttpReply::onBytesWritten(qint64 bytes)
{
    noteProgress();
    if (m_requestSent || m_done)
        return;
    m_toWrite -= bytes;
    if (m_toWrite > 0)
        return;
    m_requestSent = true;
    const QPointer<KHttpReply> self(this);
    if (!m_payload.isEmpty())
        emit uploadProgress(m_payload.size(), m_payload.size());
    if (self)
        emit requestSent();
}

// The read buffer size limits the body held for the reader: a limit of 4096 with 1000 bytes unread
// leaves 3096; a limit of 0 uses kUnboundedRoom instead.
qint64 KHttpReply::bodyRoom() const
{
    const qint64 limit = m_readLimit > 0 ? m_readLimit : kUnboundedRoom;
    return qMax<qint64>(limit - buffered(), 0);
}

// Coalesces requests for a pump into one queued call, so calls from readData(), close() or
// setReadBufferSize() never run pump() inside the reader's own call.
void KHttpReply::schedulePump()
{
    if (m_pumpQueued || m_done)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            m_pumpQueued = false;
            pump();
        },
        Qt::QueuedConnection);
}

// With a decoder the count is of decoded bytes; otherwise of body bytes the parser passed on.
qint64 KHttpReply::deliveredBytes() const
{
    return m_decoder ? m_decoder->decodedBytes() : m_parser->bodyBytes();
}

// With a decoder the parser may fill m_wire until kReadChunk bytes wait undecoded: 40 KiB waiting
// leaves 24 KiB more.
qint64 KHttpReply::parserRoom() const
{
    // An encoded body waits, a little of it, until its decoded bytes have room.
    return m_decoder ? qMax<qint64>(kReadChunk - (m_wire.size() - m_wirePos), 0) : bodyRoom();
}

// Decodes m_wire into m_body while the body has room. A pass that used no input and produced
// nothing ends the loop, so a stalled decoder does not spin. Returns false only after fail().
bool KHttpReply::drainWire()
{
    // Pending output counts too: the decoder may hold decoded bytes from input already taken,
    // which need room but no new input.
    while ((m_wirePos < m_wire.size() || m_decoder->hasPendingOutput()) && bodyRoom() > 0 && !m_decoder->atEnd()) {
        const int before = m_body.size();
        const qsizetype used = m_decoder->decode(m_wire.constData() + m_wirePos, m_wire.size() - m_wirePos, m_body,
                                                 bodyRoom());
        if (used < 0) {
            fail(ProtocolFailure, m_decoder->errorString());
            return false;
        }
        if (used == 0 && m_body.size() == before)
            break;
        m_wirePos += int(used);
    }
    if (m_decoder->atEnd())
        m_wirePos = m_wire.size(); // whatever follows the encoded stream is not body
    if (m_wirePos >= m_wire.size()) {
        m_wire.truncate(0);
        m_wirePos = 0;
    }
    return true;
}

// The parser being done is not enough with a decoder: the encoded stream must have ended, or every
// wire byte been decoded with nothing left inside the decoder.
bool KHttpReply::bodyComplete() const
{
    return m_parser->state() == KHttpResponseParser::State::Done
        && (!m_decoder || m_decoder->atEnd() || (m_wirePos >= m_wire.size() && !m_decoder->hasPendingOutput()));
}

// Loops until no step makes progress: decode waiting wire bytes, refill m_in from the socket once
// consumed, feed the parser. Signals go out once per call, from the change in delivered bytes,
// then completion or the socket's end is checked.
void KHttpReply::pump()
{
    if (m_done || !m_parser)
        return;
    const QPointer<KHttpReply> self(this);
    const qint64 deliveredBefore = deliveredBytes();
    for (;;) {
        // Sum of position and size changes whenever drainWire() consumed wire bytes, so a pass
        // that freed room for the parser keeps the loop going though the parser used nothing.
        const int wireBefore = m_wirePos + m_wire.size();
        if (m_decoder && !drainWire())
            return;
        const bool drained = m_wirePos + m_wire.size() != wireBefore;
        if (m_parser->state() == KHttpResponseParser::State::Done)
            break;
        if (m_inPos >= m_in.size()) {
            m_in.clear();
            m_inPos = 0;
            // A full body buffer waits for the reader; the rest stays in the network.
            if (!m_socket || m_socket->bytesAvailable() <= 0
                || (m_parser->state() == KHttpResponseParser::State::Body && parserRoom() == 0))
                break;
            m_in = m_socket->read(kReadChunk);
            if (m_in.isEmpty())
                break;
            m_gotBytes = true;
            noteProgress();
        }
        const bool hadHead = m_parser->headComplete();
        const qsizetype used = m_parser->feed(m_in.constData() + m_inPos, m_in.size() - m_inPos,
                                              m_decoder ? m_wire : m_body, parserRoom());
        m_inPos += int(used);
        if (m_parser->state() == KHttpResponseParser::State::Failed) {
            fail(ProtocolFailure, m_parser->errorString());
            return;
        }
        // onHead() may create the decoder, so it must run before any body byte is routed; it may
        // also redirect (restarting the exchange) or fail, hence the return.
        if (!hadHead && m_parser->headComplete()) {
            // The head comes alone: no body byte has gone anywhere yet.
            if (!onHead() || !self || m_done)
                return;
        }
        if (used == 0 && !drained)
            break;
    }
    // After close() the body is thrown away but the exchange still runs to its end, so its
    // connection can be reused.
    if (m_discard) {
        m_body.truncate(0);
        m_bodyPos = 0;
    }
    if (deliveredBytes() > deliveredBefore) {
        if (!m_discard)
            emit readyRead();
        if (!self || m_done)
            return;
        // The total is -1 while decoding, since the decoded length is not known in advance.
        emit downloadProgress(deliveredBytes(), m_decoder ? -1 : m_parser->contentLength());
        if (!self || m_done)
            return;
    }
    if (bodyComplete()) {
        complete();
        return;
    }
    // The socket ended: only once every buffered and unread byte has gone through the parser does
    // the reply finish or fail.
    if (m_ended && m_inPos >= m_in.size() && (!m_socket || m_socket->bytesAvailable() <= 0))
        finishAtEnd();
}

// The request's attribute wins over the manager's policy; with neither, redirects are manual.
int KHttpReply::redirectPolicy() const
{
    const QVariant policy = m_request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    if (policy.isValid())
        return policy.toInt();
    return m_manager ? int(m_manager->redirectPolicy()) : int(QNetworkRequest::ManualRedirectPolicy);
}

bool KHttpReply::onHead()
{
    const int status = m_parser->statusCode();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_parser->reasonPhrase());
    for (const auto& header : m_parser->headers()) {
        // Repeated fields are joined as Qt joins them: cookies by line, the rest by comma.
        QByteArray value = rawHeader(header.first);
        // Location is never joined: a repeated field keeps only the last value.
        if (header.first.compare("location", Qt::CaseInsensitive) == 0)
            value.clear();
        if (!value.isEmpty())
            value += header.first.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ";
        value += header.second;
        setRawHeader(header.first, value);
        m_answerHeaders.append(header.first);
    }

    // Decoding happens only when the caller did not ask for its own Accept-Encoding, the same
    // condition under which requestHead() asks for gzip and deflate.
    if (!m_request.hasRawHeader("Accept-Encoding")) {
        m_decoder = KHttpBodyDecoder::forEncoding(m_parser->header("content-encoding"));
        if (m_decoder && m_parser->contentLength() >= 0) {
            // The length is the encoded body's; what the reader gets is longer.
            setAttribute(QNetworkRequest::OriginalContentLengthAttribute, m_parser->contentLength());
            setRawHeader("Content-Length", QByteArray());
        }
    }

    QNetworkCookieJar* jar = m_manager ? m_manager->cookieJar() : nullptr;
    if (jar
        && m_request.attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt()
            == QNetworkRequest::Automatic) {
        // Each Set-Cookie field is parsed on its own and stored against the current URL, before
        // any redirect changes it.
        for (const auto& header : m_parser->headers()) {
            if (header.first.compare("set-cookie", Qt::CaseInsensitive) == 0)
                jar->setCookiesFromUrl(QNetworkCookie::parseCookies(header.second), url());
        }
    }

    const QByteArray location = m_parser->header("location");
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // Under Manual or UserVerified policy, or without a Location, the redirect answer is delivered
    // as an ordinary response with its target in RedirectionTargetAttribute.
    if (redirect && !location.isEmpty()) {
        const QUrl given = QUrl::fromEncoded(location);
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, given);
        const int policy = redirectPolicy();
        if (policy != QNetworkRequest::ManualRedirectPolicy && policy != QNetworkRequest::UserVerifiedRedirectPolicy)
            return followRedirect(url().resolved(given), status);
    }
    const QPointer<KHttpReply> self(this);
    emit metaDataChanged();
    return self && !m_done;
}

// Always returns false so that pump() stops working on the old exchange, whether the redirect
// failed or restarted through begin().
bool KHttpReply::followRedirect(const QUrl& target, int status)
{
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(ProtocolUnknownError, QStringLiteral("Redirect to an unknown protocol: %1").arg(target.toString()));
        return false;
    }
    const QUrl from = url();
    const int policy = redirectPolicy();
    if (policy == QNetworkRequest::NoLessSafeRedirectPolicy && from.scheme().toLower() == QLatin1String("https")
        && scheme == QLatin1String("http")) {
        fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return false;
    }
    if (policy == QNetworkRequest::SameOriginRedirectPolicy
        && (from.scheme().toLower() != scheme || from.host().toLower() != target.host().toLower()
            || from.port(defaultPort(from.scheme().toLower())) != target.port(defaultPort(scheme)))) {
        fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return false;
    }
    if (m_redirects >= m_request.maximumRedirectsAllowed()) {
        fail(TooManyRedirectsError, QStringLiteral("Too many redirects"));
        return false;
    }
    ++m_redirects;
    // The old connection is never kept: the old answer's body was not read to its end.
    leaveConnection(false);
    // 303 always turns into a GET without body; 301 and 302 do so only for POST; 307 and 308 keep
    // verb and body.
    if (status == 303 || ((status == 301 || status == 302) && m_verb == "POST")) {
        m_verb = "GET";
        m_payload.clear();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    for (const QByteArray& name : qAsConst(m_answerHeaders))
        setRawHeader(name, QByteArray());
    m_answerHeaders.clear();
    // Each target gets its own single retry, and its connection is new until startOn() says
    // otherwise.
    m_retried = false;
    m_reused = false;
    m_request.setUrl(target);
    setUrl(target);
    const QPointer<KHttpReply> self(this);
    emit redirected(target);
    if (self && !m_done)
        begin();
    return false;
}

// Marks the reply done before giving up the connection; error statuses still finish normally, with
// the body readable, after errorOccurred(). Each emit is followed by a liveness check since a slot
// may delete the reply.
void KHttpReply::complete()
{
    if (m_done)
        return;
    const bool closeAsked = m_request.rawHeader("Connection").toLower().contains("close");
    // Kept only when the answer ended cleanly where the request ended too: nothing unread,
    // nothing of the request still unsent (a server may answer before the whole body).
    const bool reusable = m_parser->keepAlive() && !closeAsked && !(m_options & OwnConnection) && m_requestSent
        && m_inPos >= m_in.size() && m_socket && m_socket->state() == QAbstractSocket::ConnectedState
        && m_socket->bytesAvailable() == 0 && m_socket->bytesToWrite() == 0;
    m_done = true;
    if (m_transferTimer)
        m_transferTimer->stop();
    leaveConnection(reusable);
    const QPointer<KHttpReply> self(this);
    const int status = m_parser->statusCode();
    if (status >= 400) {
        const NetworkError code = errorOfStatus(status);
        setError(code, QStringLiteral("Error transferring %1 - server replied: %2")
                           .arg(url().toString(), QString::fromLatin1(m_parser->reasonPhrase())));
        emit errorOccurred(code);
        if (!self)
            return;
    }
    setFinished(true);
    emit downloadProgress(deliveredBytes(), deliveredBytes());
    if (!self)
        return;
    emit readChannelFinished();
    if (!self)
        return;
    emit finished();
}

// Sets up one new attempt on a connection of its own, only when no byte of an answer arrived on a
// reused connection.
bool KHttpReply::retryOnFreshConnection()
{
    // Only a connection that an earlier exchange left open may have been closed under the
    // request by the server's idle timer; a request that changes things is never sent twice.
    if (!m_reused || m_gotBytes || m_retried || !isIdempotent(m_verb) || (m_options & OwnConnection))
        return false;
    m_retried = true;
    // The old socket is detached before the new exchange so its late signals cannot reach this
    // reply.
    if (QAbstractSocket* socket = m_socket.data()) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    resetExchange();
    openConnection();
    return true;
}

void KHttpReply::finishAtEnd()
{
    if (m_done)
        return;
    if (retryOnFreshConnection())
        return;
    // The parser decides whether the connection's end also ends the body; if not, the reply fails
    // with the parser's reason.
    m_parser->finish();
    if (m_parser->state() == KHttpResponseParser::State::Done) {
        complete();
        return;
    }
    fail(RemoteHostClosedError, m_parser->errorString());
}

// m_ended makes pump() call finishAtEnd() once the remaining input is processed; the guard keeps
// this to once.
void KHttpReply::onSocketEnded()
{
    if (m_done || m_ended)
        return;
    m_ended = true;
    pump();
}

void KHttpReply::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_done)
        return;
    // A peer close is an end, not an error: the body may be delimited by the close itself.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onSocketEnded();
        return;
    }
    if (retryOnFreshConnection())
        return;
    fail(errorOfSocket(error), m_socket ? m_socket->errorString() : QString());
}

// Once finished has been set, later failures are ignored. The connection is given up before any
// signal, so slots see no socket.
void KHttpReply::fail(NetworkError code, const QString& text)
{
    if (m_done && isFinished())
        return;
    m_done = true;
    if (m_transferTimer)
        m_transferTimer->stop();
    leaveConnection(false);
    setError(code, text);
    const QPointer<KHttpReply> self(this);
    emit errorOccurred(code);
    if (!self)
        return;
    setFinished(true);
    emit readChannelFinished();
    if (!self)
        return;
    emit finished();
}

// Detaches the socket, then ends the pool turn once; the pool takes the socket only when reusable,
// otherwise it is aborted here.
void KHttpReply::leaveConnection(bool reusable)
{
    QAbstractSocket* socket = m_socket.data();
    m_socket = nullptr;
    if (socket)
        socket->disconnect(this);
    if (m_holdsTurn) {
        m_holdsTurn = false;
        if (m_pool) {
            m_pool->release(this, m_server, reusable ? socket : nullptr);
            if (reusable)
                socket = nullptr;
        }
    }
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
}

// Unread data is dropped before fail(), so the reader sees nothing after the cancel.
void KHttpReply::abort()
{
    if (isFinished())
        return;
    QNetworkReply::close();
    m_body.clear();
    m_bodyPos = 0;
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

// Unlike abort(), the reply does not finish here; pump() keeps reading and discarding until the
// answer ends.
void KHttpReply::close()
{
    // Unread data goes; the exchange itself runs on, so that its connection stays sound.
    m_discard = true;
    m_body.clear();
    m_bodyPos = 0;
    QNetworkReply::close();
    schedulePump();
}

// A size of 0 means no limit (bodyRoom() then uses kUnboundedRoom); negatives become 0. A bigger
// limit may let waiting bytes in, hence the pump.
void KHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    m_readLimit = qMax<qint64>(size, 0);
    schedulePump();
}

// Applied at the next sslErrors() and part of serverKey(), so such requests never share
// connections with checked ones.
void KHttpReply::ignoreSslErrors()
{
    m_ignoreAllSsl = true;
}

void KHttpReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    m_ignoredSsl = errors;
}

void KHttpReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    m_ssl = configuration;
}

// Once a TLS socket is there its live configuration is reported, with the peer certificate; before
// that, the one requested.
void KHttpReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    auto* ssl = qobject_cast<QSslSocket*>(m_socket.data());
    configuration = ssl ? ssl->sslConfiguration() : m_ssl;
}

qint64 KHttpReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + buffered();
}

bool KHttpReply::canReadLine() const
{
    return m_body.indexOf('\n', m_bodyPos) >= 0 || QNetworkReply::canReadLine();
}

// Returns -1 once done and empty (end of data), 0 while more may come. When over 64 KiB has been
// read and it is past half the buffer, the read part is cut off: 120 KiB read of 200 KiB is
// removed.
qint64 KHttpReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, buffered());
    if (count <= 0)
        return m_done ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_bodyPos, size_t(count));
    m_bodyPos += int(count);
    if (m_bodyPos == m_body.size()) {
        m_body.truncate(0);
        m_bodyPos = 0;
    } else if (m_bodyPos > 64 * 1024 && m_bodyPos > m_body.size() / 2) {
        m_body.remove(0, m_bodyPos);
        m_bodyPos = 0;
    }
    // Room again: take more from the connection.
    schedulePump();
    return count;
}

// The reply is opened read-only; request bodies go through send(), never through write().
qint64 KHttpReply::writeData(const char*, qint64)
{
    return -1;
}

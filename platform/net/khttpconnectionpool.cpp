#include "khttpconnectionpool.h"

#include "khttpreply.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif

namespace {

// Whether a connection nobody uses is open (or, when `connecting` allows, still being opened)
// and has nothing to say. The peer's close may have arrived without the event loop having
// seen it yet, so the socket itself is asked too.
bool quietAndOpen(QAbstractSocket* socket, bool connecting)
{
    if (!socket || socket->bytesAvailable() > 0)
        return false;
    const QAbstractSocket::SocketState state = socket->state();
    if (state != QAbstractSocket::ConnectedState)
        return connecting && (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState);
#ifdef Q_OS_UNIX
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor != -1) {
        char byte = 0;
        const ssize_t got = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // Bytes or the end: not quiet. EAGAIN: open and quiet.
        if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
#endif
    return true;
}

} // namespace

KHttpConnectionPool::KHttpConnectionPool(QObject* parent)
    : QObject(parent)
{
}

KHttpConnectionPool* KHttpConnectionPool::forManager(QNetworkAccessManager* manager)
{
    QObject* owner = manager ? static_cast<QObject*>(manager) : QCoreApplication::instance();
    if (!owner) {
        // No application: one pool for the process, never destroyed.
        static KHttpConnectionPool* const loose = new KHttpConnectionPool(nullptr);
        return loose;
    }
    auto* pool = owner->findChild<KHttpConnectionPool*>(QString(), Qt::FindDirectChildrenOnly);
    return pool ? pool : new KHttpConnectionPool(owner);
}

void KHttpConnectionPool::acquire(KHttpReply* reply, const QString& server, bool mayReuse)
{
    Server& entry = m_servers[server];
    if (entry.active < kMaxConnectionsPerServer && entry.waiting == 0) {
        ++entry.active;
        grant(reply, server, mayReuse);
        return;
    }
    const quint64 ticket = ++m_lastTicket;
    entry.queue.append({reply, ticket});
    ++entry.waiting;
    m_waiting.insert(reply, {ticket, mayReuse});
}

void KHttpConnectionPool::grant(KHttpReply* reply, const QString& server, bool mayReuse)
{
    QPointer<QAbstractSocket> socket;
    bool kept = false;
    Server& entry = m_servers[server];
    while (mayReuse && !socket && !entry.idle.isEmpty()) {
        const Idle idle = entry.idle.takeLast();
        delete idle.expiry;
        if (!idle.socket)
            continue;
        idle.socket->disconnect(this);
        if (quietAndOpen(idle.socket, false)) {
            socket = idle.socket;
            kept = true;
        } else {
            idle.socket->abort();
            idle.socket->deleteLater();
        }
    }
    if (!socket)
        socket = takeSpare(entry);
    bool openSpare = false;
    if (!mayReuse) {
        // Such requests one after another, or one that found a spare: the next is likely.
        const qint64 now = QDeadlineTimer::current().deadline();
        openSpare = !entry.spare.socket
            && ((socket && !kept) || (entry.lastUnkept >= 0 && now - entry.lastUnkept < kSpareLifetimeMs));
        entry.lastUnkept = now;
    }
    const QPointer<KHttpReply> target(reply);
    // The turn always comes after acquire() has returned, so that no reply starts inside
    // the call that asked for it or inside the end of another.
    QMetaObject::invokeMethod(
        this,
        [target, socket, kept, openSpare]() {
            QAbstractSocket* usable = socket.data();
            // The reply went first and gave its turn back already, or the connection closed
            // on its way here (nothing was sent on it): the reply opens a connection of its own.
            if (usable && (!target || !quietAndOpen(usable, !kept))) {
                usable->abort();
                usable->deleteLater();
                usable = nullptr;
            }
            if (target)
                target->startOn(usable, kept && usable, openSpare);
        },
        Qt::QueuedConnection);
}

QAbstractSocket* KHttpConnectionPool::takeSpare(Server& entry)
{
    const Idle spare = entry.spare;
    entry.spare = Idle();
    delete spare.expiry;
    if (!spare.socket)
        return nullptr;
    spare.socket->disconnect(this);
    if (quietAndOpen(spare.socket, true))
        return spare.socket;
    spare.socket->abort();
    spare.socket->deleteLater();
    return nullptr;
}

void KHttpConnectionPool::keepSpare(const QString& server, QAbstractSocket* socket)
{
    Server& entry = m_servers[server];
    if (entry.spare.socket) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    entry.spare = watchUnused(socket, kSpareLifetimeMs, &KHttpConnectionPool::dropSpare);
}

KHttpConnectionPool::Idle KHttpConnectionPool::watchUnused(QAbstractSocket* socket, int lifetimeMs,
                                                           void (KHttpConnectionPool::*drop)(QAbstractSocket*))
{
    Idle unused;
    unused.socket = socket;
    unused.expiry = new QTimer(this);
    unused.expiry->setSingleShot(true);
    const auto retire = [this, socket, drop]() { (this->*drop)(socket); };
    connect(unused.expiry, &QTimer::timeout, this, retire);
    unused.expiry->start(lifetimeMs);
    // A connection nobody uses has nothing to say; whatever it says, or its end, retires it.
    connect(socket, &QAbstractSocket::readyRead, this, retire);
    connect(socket, &QAbstractSocket::disconnected, this, retire);
    connect(socket, &QAbstractSocket::errorOccurred, this, retire);
    return unused;
}

void KHttpConnectionPool::release(KHttpReply* reply, const QString& server, QAbstractSocket* reusable)
{
    auto it = m_servers.find(server);
    if (it == m_servers.end()) {
        if (reusable)
            reusable->deleteLater();
        return;
    }
    if (m_waiting.remove(reply) > 0) {
        --it->waiting;
        return;
    }
    --it->active;
    if (reusable && reusable->state() == QAbstractSocket::ConnectedState && reusable->bytesAvailable() == 0
        && it->idle.size() < kMaxIdlePerServer) {
        reusable->setParent(this);
        it->idle.append(watchUnused(reusable, kIdleTimeoutMs, &KHttpConnectionPool::dropIdle));
    } else if (reusable) {
        reusable->disconnect(this);
        reusable->abort();
        reusable->deleteLater();
    }
    startNext(server);
}

void KHttpConnectionPool::startNext(const QString& server)
{
    auto it = m_servers.find(server);
    if (it == m_servers.end())
        return;
    while (it->active < kMaxConnectionsPerServer && !it->queue.isEmpty()) {
        const Place next = it->queue.takeFirst();
        const auto waiting = m_waiting.constFind(next.reply.data());
        // A reply that left the queue, or went without leaving it.
        if (waiting == m_waiting.constEnd() || waiting->ticket != next.ticket || !next.reply) {
            if (waiting != m_waiting.constEnd() && waiting->ticket == next.ticket) {
                m_waiting.erase(waiting);
                --it->waiting;
            }
            continue;
        }
        const bool mayReuse = waiting->mayReuse;
        m_waiting.erase(waiting);
        --it->waiting;
        ++it->active;
        grant(next.reply, server, mayReuse);
        it = m_servers.find(server); // grant() may have touched the table
    }
    forgetIfUnused(it);
}

void KHttpConnectionPool::forgetIfUnused(QHash<QString, Server>::iterator it)
{
    if (it->active == 0 && it->waiting == 0 && it->idle.isEmpty() && !it->spare.socket)
        m_servers.erase(it);
}

void KHttpConnectionPool::dropIdle(QAbstractSocket* socket)
{
    for (auto it = m_servers.begin(); it != m_servers.end(); ++it) {
        for (int i = 0; i < it->idle.size(); ++i) {
            if (it->idle.at(i).socket != socket)
                continue;
            const Idle idle = it->idle.takeAt(i);
            delete idle.expiry;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            forgetIfUnused(it);
            return;
        }
    }
}

void KHttpConnectionPool::dropSpare(QAbstractSocket* socket)
{
    for (auto it = m_servers.begin(); it != m_servers.end(); ++it) {
        if (it->spare.socket != socket)
            continue;
        delete it->spare.expiry;
        it->spare = Idle();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        forgetIfUnused(it);
        return;
    }
}

int KHttpConnectionPool::idleCount(const QString& server) const
{
    const auto it = m_servers.constFind(server);
    return it == m_servers.constEnd() ? 0 : it->idle.size();
}

int KHttpConnectionPool::activeCount(const QString& server) const
{
    const auto it = m_servers.constFind(server);
    return it == m_servers.constEnd() ? 0 : it->active;
}

bool KHttpConnectionPool::hasSpare(const QString& server) const
{
    const auto it = m_servers.constFind(server);
    return it != m_servers.constEnd() && quietAndOpen(it->spare.socket, true);
}

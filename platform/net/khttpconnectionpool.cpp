#include "khttpconnectionpool.h"

#include "khttpreply.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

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
    Server& entry = m_servers[server];
    while (mayReuse && !socket && !entry.idle.isEmpty()) {
        const Idle idle = entry.idle.takeLast();
        delete idle.expiry;
        if (idle.socket && idle.socket->state() == QAbstractSocket::ConnectedState
            && idle.socket->bytesAvailable() == 0) {
            socket = idle.socket;
            socket->disconnect(this);
        } else if (idle.socket) {
            idle.socket->disconnect(this);
            idle.socket->deleteLater();
        }
    }
    const QPointer<KHttpReply> target(reply);
    // The turn always comes after acquire() has returned, so that no reply starts inside
    // the call that asked for it or inside the end of another.
    QMetaObject::invokeMethod(
        this,
        [target, socket]() {
            if (target)
                target->startOn(socket);
            else if (socket)
                socket->deleteLater(); // the reply went first and gave its turn back already
        },
        Qt::QueuedConnection);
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
        Idle idle;
        idle.socket = reusable;
        idle.expiry = new QTimer(this);
        idle.expiry->setSingleShot(true);
        connect(idle.expiry, &QTimer::timeout, this, [this, reusable]() { dropIdle(reusable); });
        idle.expiry->start(kIdleTimeoutMs);
        // An idle connection has nothing to say; whatever it says, or its end, retires it.
        connect(reusable, &QAbstractSocket::readyRead, this, [this, reusable]() { dropIdle(reusable); });
        connect(reusable, &QAbstractSocket::disconnected, this, [this, reusable]() { dropIdle(reusable); });
        connect(reusable, &QAbstractSocket::errorOccurred, this, [this, reusable]() { dropIdle(reusable); });
        it->idle.append(idle);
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
    if (it->active == 0 && it->waiting == 0 && it->idle.isEmpty()) {
        it->queue.clear();
        m_servers.erase(it);
    }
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
            if (it->active == 0 && it->waiting == 0 && it->idle.isEmpty())
                m_servers.erase(it);
            return;
        }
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

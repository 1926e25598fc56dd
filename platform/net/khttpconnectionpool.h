#ifndef KZEMBA_NET_KHTTPCONNECTIONPOOL_H
#define KZEMBA_NET_KHTTPCONNECTIONPOOL_H

#include "kzembaplatform_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class KHttpReply;
class QAbstractSocket;
class QNetworkAccessManager;
class QTimer;

/// The HTTP/1.1 connections of one network access manager (or of the
/// application, for requests without one). It keeps connections that finished
/// an answer and may carry another, and it bounds how many connections ordinary
/// requests hold to one server at once (kMaxConnectionsPerServer, as browsers
/// do); requests beyond that wait for a turn, in order. An idle connection
/// that the server closes, or that receives anything while idle, is dropped;
/// one idle for kIdleTimeoutMs is closed. A server that gets requests that may
/// not reuse a connection (POSTs) one after another also gets a spare: one
/// connection opened ahead and never used, which the next such request takes
/// instead of opening its own, and which is closed after kSpareLifetimeMs
/// unused. The pool goes with its manager and closes its connections then.
class KZEMBAPLATFORM_EXPORT KHttpConnectionPool : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxConnectionsPerServer = 6;
    static constexpr int kMaxIdlePerServer = 6;
    static constexpr int kIdleTimeoutMs = 60 * 1000;
    // Well below the time servers give a new connection to send its first request (tens of
    // seconds, commonly), so that a spare is never closed by the server under a request.
    static constexpr int kSpareLifetimeMs = 2000;

    // The pool of `manager`, made on first use as its child; without a manager, the
    // application's.
    static KHttpConnectionPool* forManager(QNetworkAccessManager* manager);

    // Asks for a turn at `server`. The reply's startOn() is called once the turn is there,
    // always after this call has returned, with an idle connection when `mayReuse` and one
    // is kept, else with the spare when there is one, else with none (the reply opens a
    // connection of its own). It is also told whether to open the next spare.
    void acquire(KHttpReply* reply, const QString& server, bool mayReuse);
    // Ends the reply's turn or its wait. A connection still fit for another request goes
    // back into the pool; pass null when it is not.
    void release(KHttpReply* reply, const QString& server, QAbstractSocket* reusable);

    // Takes `socket`, connecting or connected and not used by any exchange, as the server's
    // spare; a spare that is there already stays and `socket` is closed.
    void keepSpare(const QString& server, QAbstractSocket* socket);

    int idleCount(const QString& server) const;
    int activeCount(const QString& server) const;
    // Whether the server has a spare the next request could take now.
    bool hasSpare(const QString& server) const;

private:
    struct Idle
    {
        QPointer<QAbstractSocket> socket;
        QTimer* expiry = nullptr;
    };
    // A place in a server's queue; a reply that leaves the queue keeps its place, which is
    // passed over when its turn comes (its ticket is no longer the reply's).
    struct Place
    {
        QPointer<KHttpReply> reply;
        quint64 ticket = 0;
    };
    struct Server
    {
        int active = 0;
        int waiting = 0;
        QList<Place> queue;
        QList<Idle> idle;
        Idle spare;
        // When a request that may not reuse a connection last got its turn (a monotonic
        // clock's milliseconds), or -1.
        qint64 lastUnkept = -1;
    };
    struct Waiting
    {
        quint64 ticket = 0;
        bool mayReuse = false;
    };

    explicit KHttpConnectionPool(QObject* parent);

    void grant(KHttpReply* reply, const QString& server, bool mayReuse);
    void startNext(const QString& server);
    void dropIdle(QAbstractSocket* socket);
    QAbstractSocket* takeSpare(Server& entry);
    void dropSpare(QAbstractSocket* socket);
    // Watches a connection nobody uses: whatever it says, its end, or `lifetimeMs` going by
    // without it being taken, has `drop` called.
    Idle watchUnused(QAbstractSocket* socket, int lifetimeMs, void (KHttpConnectionPool::*drop)(QAbstractSocket*));
    // Forgets a server that has nothing left: no request, no connection.
    void forgetIfUnused(QHash<QString, Server>::iterator it);

    QHash<QString, Server> m_servers;
    // The replies waiting for a turn: their place in the queue, and whether they may reuse a
    // connection. Leaving the queue is a lookup here, however long the queue is.
    QHash<KHttpReply*, Waiting> m_waiting;
    quint64 m_lastTicket = 0;
};

#endif

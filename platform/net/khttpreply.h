#ifndef KZEMBA_NET_KHTTPREPLY_H
#define KZEMBA_NET_KHTTPREPLY_H

#include "kzembaplatform_export.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

#include <memory>

class KHttpBodyDecoder;
class KHttpConnectionPool;
class KHttpResponseParser;
class QAbstractSocket;
class QTimer;

/// An HTTP/1.1 exchange that reports what happened on the wire, behind the
/// QNetworkReply interface that the callers already speak. Qt 5.15's own HTTP
/// replies can finish without error when the connection ends inside a body (a
/// body shorter than its Content-Length, a chunked body without its last chunk)
/// and send a request again on their own when a kept-alive connection closes
/// under it. This reply reads the framing itself, so such a body always ends
/// with RemoteHostClosedError, and it never sends a request twice unless the
/// method is idempotent (GET, HEAD, DELETE, OPTIONS) and the connection it
/// reused closed before any byte of the answer: a POST always goes out on a
/// fresh connection (one no exchange has used; the pool may have opened it
/// ahead) and at most once.
///
/// The manager given to send() lends its cookie jar (cookies are sent and kept
/// as Qt would), its proxy and its redirect policy, and its connection pool
/// (KHttpConnectionPool) holds the connections; the manager does not own the
/// reply, the caller does. A read buffer size bounds what the reply holds: the
/// connection is read only as fast as the reply is read. As with Qt, a request
/// without Accept-Encoding asks for gzip and deflate and gets the body decoded
/// (as it arrives, within the read buffer, without Content-Length); a request
/// with its own Accept-Encoding gets the body as the server sent it. A request's transfer timeout (QNetworkRequest::setTransferTimeout) ends
/// an exchange that moves no byte for that long with OperationCanceledError, as
/// Qt's does. Signals come only after send() has returned.
class KZEMBAPLATFORM_EXPORT KHttpReply : public QNetworkReply
{
    Q_OBJECT
public:
    enum Option
    {
        NoOption = 0,
        // A connection of its own: not bounded or queued with the server's other requests,
        // never a reused one, closed at the end. For long answers such as event streams.
        OwnConnection = 0x1,
    };
    Q_DECLARE_FLAGS(Options, Option)

    static KHttpReply* send(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& verb,
                            const QByteArray& body = QByteArray(), Options options = NoOption);
    static KHttpReply* get(QNetworkAccessManager* manager, const QNetworkRequest& request, Options options = NoOption);
    static KHttpReply* post(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& body,
                            Options options = NoOption);
    static KHttpReply* deleteResource(QNetworkAccessManager* manager, const QNetworkRequest& request);

    ~KHttpReply() override;

    // Whether the answer came on a connection that an earlier exchange had used.
    bool connectionWasReused() const { return m_reused; }

    void abort() override;
    void close() override;
    void setReadBufferSize(qint64 size) override;
    void ignoreSslErrors() override;
    using QNetworkReply::ignoreSslErrors; // the overload for a list of errors
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool canReadLine() const override;

signals:
    // The whole request, head and body, has been handed to the connection: from here on
    // the server has it.
    void requestSent();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;
    void setSslConfigurationImplementation(const QSslConfiguration& configuration) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;

private:
    friend class KHttpConnectionPool;

    KHttpReply(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& verb,
               const QByteArray& body, Options options);

    void begin();
    // Called by the pool when the turn is there, with a kept connection (`kept`), the server's
    // spare, or null; `openSpare` asks for the server's next spare to be opened.
    void startOn(QAbstractSocket* socket, bool kept, bool openSpare);
    // A socket for the request's server, not connecting yet; connectSocket() starts it, to the
    // server or its proxy.
    QAbstractSocket* newSocket(QObject* parent) const;
    void connectSocket(QAbstractSocket* socket) const;
    void openConnection();
    // Takes a connection no exchange has used yet: new, being opened, or connected.
    void takeConnection(QAbstractSocket* socket);
    void onConnected();
    void wire(QAbstractSocket* socket);
    void writeRequest();
    QByteArray requestHead() const;
    QString serverKey() const;
    bool mayReuse() const;

    void onBytesWritten(qint64 bytes);
    void onSocketEnded();
    void onSocketError(QAbstractSocket::SocketError error);
    void resetExchange();
    qint64 deliveredBytes() const;
    qint64 parserRoom() const;
    // Decodes what waits of an encoded body into the reader's buffer; false when it failed.
    bool drainWire();
    bool bodyComplete() const;
    void schedulePump();
    // Bytes moved: the transfer timeout starts again.
    void noteProgress();
    void pump();
    bool onHead();
    bool followRedirect(const QUrl& target, int status);
    int redirectPolicy() const;
    bool retryOnFreshConnection();
    void onSslErrors(const QList<QSslError>& errors);
    QNetworkProxy proxyFor(const QUrl& url) const;
    void complete();
    void finishAtEnd();
    void fail(NetworkError code, const QString& text);
    // Gives the connection back (kept when `reusable`) and ends the turn.
    void leaveConnection(bool reusable);
    qint64 bodyRoom() const;
    qint64 buffered() const { return m_body.size() - m_bodyPos; }

    QPointer<QNetworkAccessManager> m_manager;
    QNetworkRequest m_request;
    QByteArray m_verb;
    QByteArray m_payload;
    Options m_options;
    QString m_server;
    QPointer<KHttpConnectionPool> m_pool;
    bool m_holdsTurn = false;

    QPointer<QAbstractSocket> m_socket;
    bool m_reused = false;
    bool m_retried = false;
    bool m_forwardProxy = false; // plain HTTP through an HTTP proxy: the request names the whole URL
    bool m_ended = false;
    bool m_gotBytes = false;
    qint64 m_toWrite = 0;
    bool m_requestSent = false;
    int m_redirects = 0;

    std::unique_ptr<KHttpResponseParser> m_parser;
    std::unique_ptr<KHttpBodyDecoder> m_decoder;
    QByteArray m_wire; // encoded body bytes not decoded yet
    int m_wirePos = 0;
    QByteArray m_in;
    int m_inPos = 0;
    QByteArray m_body;
    int m_bodyPos = 0;
    qint64 m_readLimit = 0;
    bool m_pumpQueued = false;
    bool m_discard = false;
    bool m_done = false;
    QList<QByteArray> m_answerHeaders; // names set from the answer, cleared on a redirect

    QTimer* m_transferTimer = nullptr;

    bool m_ignoreAllSsl = false;
    QList<QSslError> m_ignoredSsl;
    QSslConfiguration m_ssl;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KHttpReply::Options)

#endif

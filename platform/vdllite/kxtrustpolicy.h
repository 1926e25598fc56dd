#ifndef KZEMBA_VDLLITE_KXTRUSTPOLICY_H
#define KZEMBA_VDLLITE_KXTRUSTPOLICY_H

#include "kxpageorigin.h"

#include <QList>
#include <QUrl>

#include <functional>

/// What a web view container's documents may use, decided for each document's
/// origin when a navigation commits to it. The host sets it on the container:
/// - origins it pins, and (unless it says otherwise) the origin of every URL it
///   loads itself, get the JS API object the host chose (lite or safe);
/// - any other https origin gets that object too when it passes `hostCheck` (for
///   store pages: the page-host check), else what `untrusted` says;
/// - any other origin (plain http, file, about:blank, data:) gets what `untrusted`
///   says, except that plain http and opaque origins never get more than nothing:
///   anyone on the path can change such a page.
/// `untrusted` is NoApi unless the host opts in to the restricted object for partly
/// trusted pages. A document without an API gets one fixed error for every call.
struct KZEMBAPLATFORM_EXPORT KxTrustPolicy
{
    // HostApi: the JS API object the host set on the container (the lite or the safe one).
    enum Access { NoApi = 0, RestrictedApi = 1, HostApi = 2 };

    // Called once per check with the document's URL; `verdict` may be called at once or later,
    // on the GUI thread. A verdict that comes after `hostCheckTimeoutMs` counts as a failure.
    using HostCheck = std::function<void(const QUrl& url, std::function<void(bool trusted)> verdict)>;

    QList<KxPageOrigin> pinnedOrigins;
    bool trustLoadedOrigins = true;
    HostCheck hostCheck;
    int hostCheckTimeoutMs = 20000;
    Access untrusted = NoApi;

    // Pins the origin of `url`; an opaque one is ignored.
    void pin(const QUrl& url);
    bool isPinned(const KxPageOrigin& origin) const;

    static QString accessName(Access access);
};

#endif

/*
 * Keeps a policy's pinned origins without duplicates or opaque entries, and names each access
 * level.
 */
#include "kxtrustpolicy.h"

void KxTrustPolicy::pin(const QUrl& url)
{
    const KxPageOrigin origin = KxPageOrigin::fromUrl(url);
    // contains() never matches an opaque origin, since it equals nothing, so the opaque test is
    // what keeps it out.
    if (!origin.isOpaque() && !pinnedOrigins.contains(origin))
        pinnedOrigins.append(origin);
}

bool KxTrustPolicy::isPinned(const KxPageOrigin& origin) const
{
    return pinnedOrigins.contains(origin);
}

QString KxTrustPolicy::accessName(Access access)
{
    switch (access) {
    case HostApi:
        return QStringLiteral("the host's API");
    case RestrictedApi:
        return QStringLiteral("restricted API");
    case NoApi:
        break;
    }
    return QStringLiteral("no API");
}

/*
 * Serves the page calls of the util name space: each call's arguments are checked, an empty
 * required one is answered with an error text, and otherwise the handler opens a plug-in page
 * through the subclass, reads or deletes a desktop shortcut, or fetches a plug-in's feature list.
 * Shortcut calls answer at once through the context. The feature-list call may answer later, from
 * the network service's callback, by publishing a saved copy of the context to the page object.
 * Creating a shortcut only shows a hint and writes no files.
 */
#include "kzembajsutilhandler.h"

#include "interfaces/ikzembanetwork.h"
#include "resource/kzembapluginloader.h"

#include <krt/kplugin.h>
#include <krt/kpluginmanager.h>
#include <ui/kdesktopshortcut.h>
#include <vdllite/jsonhelper.h>
#include <vdllite/kxdesktopshortcuttips.h>
#include <vdllite/kxjsapiconstants.h>
#include <vdllite/kxjsapiutilhandler.h>
#include <vdllite/kxwebviewasynjsobject.h>
#include <vdllite/kxwebviewjscontext.h>

#include <QPointer>

namespace {

const QString kShortCutName = QStringLiteral("shortCutName");
const QString kArgument = QStringLiteral("argument");

// Answers the first of `required` that is empty in `args`, in order; true when one was.
bool answerMissing(KxWebViewJSContext& context, const QVariantMap& args, const QStringList& required)
{
    // Stops at the first empty key, so with both icon and argument empty only "icon empty" is
    // reported; an absent key counts as empty too.
    for (const QString& key : required) {
        if (args.value(key).toString().isEmpty()) {
            KxJSApiUtilHandler::setError(context, key + QStringLiteral(" empty"));
            return true;
        }
    }
    return false;
}

} // namespace

KZembaJsUtilHandler::KZembaJsUtilHandler(QObject* parent, KxWebViewAsynJSObject* jsObject)
    : KxWebViewJSApiHandler(parent, jsObject)
{
}

KZembaJsUtilHandler::~KZembaJsUtilHandler() = default;

void KZembaJsUtilHandler::openVantaPluginPage(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context, true);
    const QString pluginName = args.value(QStringLiteral("pluginName")).toString();
    const QString pageType = args.value(QStringLiteral("pageType")).toString();
    // The plug-in name is checked first, so when both are empty only the plug-in name message is
    // sent.
    const QString badInput = pluginName.isEmpty() ? QStringLiteral("plugin name can not be empty.")
                             : pageType.isEmpty() ? QStringLiteral("page type can not be empty.")
                                                  : QString();
    if (!badInput.isEmpty()) {
        // This error goes under the result member rather than at the top level of the context's
        // result.
        context.result()[g_str_result][g_str_callstatus] = g_str_error;
        context.result()[g_str_result][g_str_errormsg] = JsonHelper::variantToJsonValue(badInput);
        return;
    }

    QString query;
    // Every argument, including pluginName, pageType and pageMoveToNext, goes into the query in
    // the map's key order: {pluginName: p, pageType: a} builds "pageType=a&pluginName=p&", and
    // chop drops the last '&'.
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        query += QStringLiteral("%1=%2&").arg(it.key(), it.value().toString());
    query.chop(1);
    doOpenVantaPluginPage(pluginName, pageType, query, args.value(QStringLiteral("pageMoveToNext"), false).toBool());
}

void KZembaJsUtilHandler::creatDesktopShortCut(KxWebViewJSContext& context)
{
    QVariantMap args = parseContextArgs(context, true);
    // The callback is the call's own (what the page named beside its arguments); a page
    // that put it among the arguments is understood too.
    const QString callback =
        context.callback().isEmpty() ? context.getValue(QStringLiteral("callback")).toString() : context.callback();
    // Stored among the arguments so the same empty check covers it; it is checked first, before
    // icon, argument and shortCutName.
    args.insert(QStringLiteral("callback"), callback);
    if (answerMissing(context, args, {QStringLiteral("callback"), QStringLiteral("icon"), kArgument, kShortCutName}))
        return;
    // Pages may not put files on the desktop here; the user is shown how to do it.
    vdllite::showCreateDesktopShortCutTipsOnLinux();
}

void KZembaJsUtilHandler::resolveDesktopShortCut(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context, true);
    if (answerMissing(context, args, {kShortCutName, kArgument}))
        return;

    QString target;
    QString targetArgument;
    QString iconPath;
    int iconIndex = 0;
    QString error;
    const bool resolved = KDesktopShortcut::resolveDesktopShortcut(args.value(kShortCutName).toString(), target,
                                                                   targetArgument, iconPath, iconIndex, error);
    // Filled from whatever the resolver left in its outputs, so it is sent even when resolving
    // failed, with iconIndex 0 unless set.
    const QVariantMap targetInfo{{QStringLiteral("target"), target},
                                 {QStringLiteral("targetArgument"), targetArgument},
                                 {QStringLiteral("iconPath"), iconPath},
                                 {QStringLiteral("iconIndex"), iconIndex}};
    KxJSApiUtilHandler::setOk(context);
    // True only when the shortcut resolved and its stored argument equals the page's argument
    // exactly; a shortcut with the right name but another argument reports false.
    context.result()["success"] = resolved && targetArgument == args.value(kArgument).toString();
    // A text even when empty: pages compare it with "".
    context.result()[g_str_errormsg] = error.toStdString();
    context.result()["targetInfo"] = JsonHelper::variantToJsonValue(JsonHelper::variantMapSerialize(targetInfo));
}

void KZembaJsUtilHandler::deleteDesktopShortCut(KxWebViewJSContext& context)
{
    const QVariantMap args = parseContextArgs(context, true);
    if (answerMissing(context, args, {kShortCutName}))
        return;
    const bool removed = KDesktopShortcut::deleteDesktopShortcut(args.value(kShortCutName).toString());
    // The call counts as ok even when deletion fails; the outcome is in success.
    KxJSApiUtilHandler::setOk(context);
    context.result()["success"] = removed;
    if (!removed)
        context.result()[g_str_errormsg] = "error, remove failed";
}

void KZembaJsUtilHandler::getPluginFeatureList(KxWebViewJSContext& context)
{
    const QString pluginName = context.getValue(QStringLiteral("pluginName")).toString();
    KPluginManager* manager = KPluginManager::getInstance();
    KPlugin* plugin = manager ? manager->getPlugin(pluginName) : nullptr;
    // An unknown plug-in, or no manager, is no error: the page gets ok and an empty feature list
    // at once.
    if (!plugin) {
        KxJSApiUtilHandler::setOk(context);
        context.result()["featureList"] = "";
        return;
    }

    IKZembaNetWork* network = kzemba::KZembaPluginLoader::getZembaNetWork();
    if (!network) {
        // callstatus and message are written at the top level of the result here.
        context.result()[g_str_callstatus] = g_str_error;
        context.result()["message"] = "getZembaNetWork failed";
        return;
    }
    // The service answers whenever it is done; by then the page or the plug-in may be gone.
    const QPointer<KPlugin> guardedPlugin(plugin);
    const QPointer<KxWebViewAsynJSObject> page(jsObject());
    // The context is copied so the callback can answer after this call returns; the reply reaches
    // the page through publishResult on the copy.
    const KxWebViewJSContext saved(context);
    network->preparePlugin(
        pluginName,
        [guardedPlugin, page, saved](bool ready) {
            if (!page)
                return;
            KPluginAttribute attribute;
            // The list is read only when the service reports ready, the plug-in object still
            // exists and its local attributes can be read; otherwise the page gets ok with an
            // empty list.
            const bool known = ready && guardedPlugin && guardedPlugin->getLocalAttr(attribute);
            KxWebViewJSContext answer(saved);
            KxJSApiUtilHandler::setOk(answer);
            answer.result()["featureList"] = (known ? attribute.featureList : QString()).toStdString();
            page->publishResult(answer);
        },
        IKZembaNetWork::PluginProgressHandler());
}

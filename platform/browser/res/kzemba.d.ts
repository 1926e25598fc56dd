// TypeScript declarations of the page API of the store's JS API objects, as a store page in the
// browser page reaches them through `window.kzemba` (kzembabridge.js). Every page method of
// the lite, common and restricted ("safe") objects is here, with its argument object, its final
// answer, how it answers and the events or progress answers that come before the final one;
// the pushed events and the page functions the native side calls by fixed names are at the end.
// docs/page-api.md says the same in prose. tests/docs/tst_pageapidoc checks these tables
// against the objects' own method table (names, with and without the core-lite plug-in, and
// how each answers), and checks real answers of the objects against these types.
//
// In a page's JavaScript with `tsc --checkJs`, the global `kzemba` takes every method of every
// object (answers of a name that differs between objects are their union); a page that knows
// its object says so with a cast:
//     var lite = /** @type {Kzemba.Bridge<Kzemba.LiteMethods>} */ (kzemba);

declare namespace Kzemba {
    /**
     * How a method answers: "now" (the synchronous answer is all; null when it answers
     * nothing), "callback" (later, once, to the arguments' "callback"), "result" (later, once,
     * as the call's own result, unless the synchronous answer says it all), "events" (event
     * after event to the arguments' "callback" until one with "done" or "error"), "progress"
     * (progress answers to the arguments' "callback" until the final one).
     */
    type AnswerMode = "now" | "callback" | "result" | "events" | "progress";

    /** One page method. */
    interface Method<A, R, M extends AnswerMode = AnswerMode, E = never> {
        /** The argument object. */
        args: A;
        /** The final answer: what `request` resolves with (error envelopes reject instead). */
        answer: R;
        answers: M;
        /** What reaches `onEvent` before the final answer (events and progress answers). */
        event: E;
    }
    type Now<A, R> = Method<A, R, "now">;
    type Later<M extends Exclude<AnswerMode, "now">, A, R, E = never> = Method<A, R, M, E>;

    /** The error envelope: `request` rejects with it, refusals included. */
    interface ErrorEnvelope {
        callstatus: "error";
        errormsg?: string;
        [key: string]: unknown;
    }
    /** {"callstatus": "ok", "result": R} */
    interface Ok<R> {
        callstatus: "ok";
        errormsg?: string;
        result: R;
    }
    /** {"callstatus": "ok"} with keys of its own. */
    type OkWith<T> = { callstatus: "ok"; errormsg?: string } & T;
    /** A method that takes no arguments. */
    type NoArgs = Record<string, never>;
    /** A JSON value. */
    type Json = string | number | boolean | null | Json[] | { [key: string]: Json };
    type JsonObject = { [key: string]: Json };
    /** Text fields by name: headers, cookies, form fields. */
    type TextMap = { [name: string]: string };
    /** A page function's name: a dotted path of identifiers on the page's window. */
    type FunctionName = string;

    // ---- Arguments and answers shared by several methods ----

    interface HttpArgs {
        url: string;
        header?: TextMap;
        cookie?: TextMap;
        eraseHisCookie?: boolean;
        /** Default true: the URL is text to encode; false: already encoded. */
        bEncode?: boolean;
        /** "json" (default) or another type, whose answer is the body's text. */
        type?: string;
        /**
         * Milliseconds, 0 to 600000. Without one (0) the request ends as timed out ("8") at the
         * next turn of the host's event loop unless it has finished by then: pass one.
         */
        timeout?: number;
        /** The page function of the answer; `request` names its own. */
        callback?: FunctionName;
    }
    interface HttpPostArgs extends HttpArgs {
        /** A form (maps and lists travel as JSON text), or with bRawData a text sent as it is. */
        data?: JsonObject | string;
        bRawData?: boolean;
    }
    /** "0" ok, "1" not JSON, "7" network error, "8" time-out. */
    type HttpErrorCode = "0" | "1" | "7" | "8";
    interface HttpTimes {
        error_code: HttpErrorCode;
        /** Qt's network error code; 0 when none. */
        network_error_code: number;
        network_start_time: string;
        network_end_time: string;
    }
    /** The answer of a "json" request: the body as JSON, or its text when it is not JSON. */
    interface HttpJsonAnswer {
        result: HttpTimes & { data: Json };
    }
    /** A request of another type: the body's text, or on failure this envelope. */
    type HttpTextAnswer = string | Ok<HttpTimes & { data: string | null }>;
    type HttpAnswer = HttpJsonAnswer | HttpTextAnswer;

    /** The restricted object's requests: the HTTP status and the body's text. */
    interface SafeHttpArgs {
        url: string;
        /** A form map, or a text sent as it is (httpPost). */
        data?: JsonObject | string;
        callback?: FunctionName;
    }
    type SafeHttpAnswer = Ok<{ status: number; response: string }>;

    interface UrlWidgetArgs {
        url: string;
        width?: number;
        height?: number;
        modal?: boolean;
        resizable?: boolean;
    }

    /** A theme name space's request: a group and its keys. */
    interface SkinArgs {
        group: string;
        keys: string[];
    }
    /** Colours by key: "#rrggbb", "#aarrggbb" or "" for an unknown key. */
    type SkinColors = Ok<TextMap>;

    interface ResourceInfo {
        id: string;
        urls?: string[];
        url?: string;
        md5?: string;
        name?: string;
        download_key?: string;
        [key: string]: Json | undefined;
    }

    interface OpenZembaPageArgs {
        openmode?: "popup" | "emedd";
        appId?: string;
        entry?: string;
        pluginName?: string;
        type?: string;
        pageMoveToNext?: boolean;
        [key: string]: Json | undefined;
    }

    interface AppArgs {
        appId: string;
        src?: string;
        urlParams?: string;
        urlQueryParams?: TextMap;
        appParams?: { cmdLine?: string; entrance?: string; [key: string]: Json | undefined };
    }
    type AppAnswer = Ok<{ status: "true" } | { status: "false"; message: string }>;

    interface DownloadArgs {
        url: string;
        /** A file, or a folder that takes the URL's file name. */
        path: string;
        callback?: FunctionName;
    }
    type DownloadProgress = Ok<{ status: "progress"; progress: number }>;
    type DownloadFinished = Ok<{ status: "finished"; progress: 100; path: string }>;

    interface StreamEvent {
        session_id: string;
        event: string;
        id: string;
        data: string;
    }
    interface StreamEnd {
        session_id: string;
        done: true;
    }

    // ---- The common object: what every store JS API object answers ----

    interface CommonObjectMethods {
        // Page life cycle and push
        registPushUIEventHandler: Now<{ handler: FunctionName }, null>;
        notifyWebPageInitialed: Now<NoArgs, null>;
        webLoadFinish: Now<NoArgs, null>;
        onScriptReady: Now<NoArgs, null>;
        notifyWebPerfCollect: Now<NoArgs, null>;
        showWindow: Now<NoArgs, null>;
        showUserInfoTips: Now<JsonObject, null>;
        dispatchMethod: Now<JsonObject, null>;
        localStorageBatchGet: Now<JsonObject, null>;
        localStorageBatchDelete: Now<JsonObject, null>;

        // Environment, account and configuration
        checkNetworkOnline: Now<NoArgs, { online: number }>;
        getCurrentSkinName: Now<NoArgs, { result: string }>;
        getScreenResolution: Now<NoArgs, { dpi: number; width: number; height: number } | Record<string, never>>;
        isHitABTest: Now<NoArgs, { devabtest: boolean }>;
        getUserProfessionNew: Now<NoArgs, { profession: string }>;
        getConfig: Now<{ key: string; defaultValue: string }, { message: "success"; value: string } | { message: "error" }>;
        getMatchParams: Now<JsonObject, never>;
        writeLogInfo: Now<{ text: string; level?: string }, null>;
        getUserAccountInfoState: Later<"callback", { forceUpdate?: boolean; callback?: FunctionName },
                                       Ok<{ state: "login" | "logout" | "error" | string }>>;
        login: Now<JsonObject, null>;
        logout: Now<JsonObject, null>;
        checkUserLogin: Now<NoArgs, Ok<boolean>>;
        getUserInfoCookie: Now<NoArgs, Ok<string>>;
        getUserLoginInfo: Now<NoArgs, Ok<JsonObject>>;
        /** The common and lite objects make no widget: "can not create widget."; a subclass may. */
        navigateOnNewWidget: Now<UrlWidgetArgs, OkWith<{}>>;
        getFpcCombConfig: Now<{ moduleGroupId: number; projectId?: number; addWatch?: boolean },
                              JsonObject | { msg: string }>;
        getInsufficientSorvelConfig: Now<{ channelCode: string; from?: string; extraData?: JsonObject;
                                           noCache?: boolean; timeOut?: number }, null>;

        // HTTP, encrypted content and event streams
        httpGet: Later<"callback", HttpArgs, HttpAnswer>;
        httpPost: Later<"callback", HttpPostArgs, HttpAnswer>;
        httpDelete: Later<"callback", HttpArgs, HttpAnswer>;
        rsaAesEncrypt: Now<{ data: JsonObject; urlEncode?: boolean },
                           { encrypted: "ok"; kv: string; sk: string; len: string; en: string }
                           | { encrypted: "error"; msg: string }>;
        ssePost: Now<{ url: string; header?: TextMap; cookie?: TextMap; data?: JsonObject | string; bRawData?: boolean },
                     { session_id: string } | Record<string, never>>;
        sseRead: Later<"events", { session_id: string; callback?: FunctionName }, StreamEnd, StreamEvent>;
        sseClose: Now<{ session_id: string }, null>;

        // Online resources
        insertOnlineResource: Now<{ resType: string; resInfo: ResourceInfo }, null>;
        downloadAndApplyOnlineRes: Now<JsonObject, { callstatus: "ok"; errormsg: "success" }>;

        // Page utilities
        setPreviewIdVisible: Now<{ visible: boolean }, { status: "ok" }>;
        getPreviewIdVisible: Now<NoArgs, { visible: boolean }>;
        isSupportPreviewIdChange: Now<NoArgs, { res: true }>;
        getDesktopPath: Now<NoArgs, { path: string; free: number }>;
        openLocalPath: Now<{ path: string }, { open: boolean }>;
        setCommonProperty: Now<{ key: string; value: Json }, null>;
        getCommonProperty: Now<{ key: string }, Json>;
        getPluginRegeditValue: Now<{ plugin: string; key: string }, { callstatus: "ok"; value: string }>;
        setPluginRegeditValue: Now<{ plugin: string; key: string; value: string }, { callstatus: "ok" }>;
        fileExistWithMD5: Now<{ filePath: string; md5: string }, { exist: boolean }>;
        showHoverPreview: Now<JsonObject, Json>;
        hideHoverPreview: Now<JsonObject, Json>;
        getHoverPreviewStatus: Now<JsonObject, Json>;
        setDropMenuHeight: Now<{ bNormal: boolean }, null>;
        getDropMenuInfo: Now<NoArgs, JsonObject>;
        openVantaPluginPage: Now<{ pluginName: string; pageType: string; pageMoveToNext?: boolean;
                                   [key: string]: Json | undefined }, null>;

        // Declared by the common object, answered by each object
        getSkinColorConfig: Now<SkinArgs, SkinColors>;
        getSkinHintConfig: Now<SkinArgs, SkinColors>;
        checkFontsExist: Now<{ fontNames: string[] }, { [fontName: string]: boolean }>;
        openZembaUnifyPayDlg: Now<{ url?: string; bReport?: boolean; reportInfo?: {
                                       vip_type?: string; resid?: string; res_type?: string; respid?: string;
                                       reason?: string; win_type?: string } }, null>;

        // "common.skin": theme colours and hints
        "common.skin.getSkinColorConfig": Now<SkinArgs, SkinColors>;
        "common.skin.getSkinHintConfig": Now<SkinArgs, SkinColors>;
    }

    /**
     * The name spaces the core-lite plug-in makes for the common and lite objects.
     * @plugin kzembacorelite
     */
    interface CoreLiteMethods {
        "common.payment.getPayEnv": Now<NoArgs, Ok<{ active: boolean; payUrl: string; source: string }>>;
        "common.event.report": Now<{ event: string; params?: JsonObject }, Ok<{ event: string }>>;
        "common.plugin.isPluginAvailable": Now<{ pluginName: string }, Ok<{ available: boolean }>>;
        "common.plugin.getResourcePath": Now<{ resType: string; id: string },
                                             Ok<{ path: string; files?: string[]; [key: string]: Json | undefined }>>;
        "common.plugin.getPluginInfo": Now<NoArgs, Ok<{ name: string; handlers: string[]; resourceTypes: string[] }>>;
        "zemba.vanta.ai.getAiConfig": Now<NoArgs, Ok<TextMap>>;
        "zemba.vanta.ai.isAiEnabled": Now<NoArgs, Ok<{ enabled: boolean }>>;
    }

    // ---- What the lite object adds ----

    interface LiteObjectMethods {
        getZembaResourceShopInfo: Now<NoArgs, { result: boolean; shop: boolean; taskpane: false }>;
        openZembaResourceShop: Now<{ entry: string; action?: string; apptype?: string; forcePopupMode?: "1"; type?: string },
                                   { result: boolean; message: string }>;
        openZembaPage: Now<OpenZembaPageArgs, { result: boolean; message: string }>;
        getZembaPageEnabled: Now<{ appId: string; pluginName?: string }, { code: boolean; result: string }>;
        notifyComponentMsg: Now<{ targetPage: "textdocument" | "spreadsheet" | "presentation"; data: JsonObject },
                                { result: boolean }>;

        "common.util.canOpenApp": Now<{ appId: string; dependParams?: string[] },
                                      Ok<{ status: "true"; dependParams: TextMap } | { status: "false"; message: string }>>;
        "common.util.openApp": Now<AppArgs, AppAnswer>;
        "common.util.isFileExist": Now<{ path: string }, OkWith<{ bexist: 0 | 1; filePath: string }>>;
        "common.util.openUrl": Now<{ url: string }, OkWith<{}>>;
        "common.util.innerOpenUrl": Now<{ url: string }, OkWith<{}> | null>;
        "common.util.support": Now<{ method: string }, Ok<{ support: boolean }>>;
        "common.util.getPrivilegeSwitch": Now<{ name: string }, Ok<{ name: string; enabled: boolean }>>;
        "common.util.openZembaPage": Now<OpenZembaPageArgs, OkWith<{}>>;
        "common.util.download": Later<"progress", DownloadArgs, DownloadFinished, DownloadProgress>;
        "common.util.reportTaskCenterInfo": Now<JsonObject, OkWith<{}>>;

        "zemba.util.openVantaPluginPage": Now<{ pluginName: string; pageType: string; pageMoveToNext?: boolean;
                                               [key: string]: Json | undefined }, null>;
        "zemba.util.creatDesktopShortCut": Now<{ icon: string; argument: string; shortCutName: string;
                                                callback: FunctionName }, null>;
        "zemba.util.resolveDesktopShortCut": Now<{ shortCutName: string; argument: string },
                                                 OkWith<{ success: boolean; errormsg: string; targetInfo: string }>>;
        "zemba.util.deleteDesktopShortCut": Now<{ shortCutName: string }, OkWith<{ success: boolean; errormsg?: string }>>;
        "zemba.util.getPluginFeatureList": Later<"result", { pluginName: string }, OkWith<{ featureList: string }>>;

        "common.zembaresource.openSplitResourceShop": Now<{ appId: string; [key: string]: Json | undefined },
                                                          { callstatus: "ok"; errormsg: "ok"; result: boolean }>;
        "common.zembaresource.setOpenSplitResourceShopMode": Now<{ appId: string; mode: number }, Ok<true>>;
        "common.zembaresource.getOpenSplitResourceShopMode": Now<{ appId: string }, Ok<number>>;
    }

    // ---- The restricted object ----

    interface SafeObjectMethods {
        registPushUIEventHandler: Now<{ handler: FunctionName }, null>;
        webLoadFinish: Now<NoArgs, null>;
        httpGet: Later<"callback", SafeHttpArgs, SafeHttpAnswer>;
        httpPost: Later<"callback", SafeHttpArgs, SafeHttpAnswer>;
        /** Refused: "empty interface". */
        httpDelete: Now<JsonObject, never>;
        checkNetworkUrl: Now<JsonObject, never>;
        drovOpenVipAutoLoginUrl: Now<JsonObject, never>;
        navigateOnNewCefWidget: Now<JsonObject, never>;
        checkUserLogin: Now<JsonObject, never>;
        getUserInfoCookie: Now<JsonObject, never>;
        getUserLoginInfo: Now<JsonObject, never>;
        /** An allowed URL: "can not create widget."; any other answers nothing. */
        navigateOnNewWidget: Now<UrlWidgetArgs, null>;
        openZembaUnifyPayDlg: Now<UrlWidgetArgs, null>;
        login: Now<JsonObject, null>;
        logout: Now<JsonObject, null>;

        "common.util.canOpenApp": LiteObjectMethods["common.util.canOpenApp"];
        "common.util.openApp": LiteObjectMethods["common.util.openApp"];
        "common.util.isFileExist": LiteObjectMethods["common.util.isFileExist"];
        "common.util.innerOpenUrl": LiteObjectMethods["common.util.innerOpenUrl"];
        "common.util.openUrl": LiteObjectMethods["common.util.openUrl"];
        "common.util.support": LiteObjectMethods["common.util.support"];
        "common.util.getPrivilegeSwitch": LiteObjectMethods["common.util.getPrivilegeSwitch"];
        "common.util.openZembaPage": LiteObjectMethods["common.util.openZembaPage"];
        "common.util.download": Later<"progress", DownloadArgs, DownloadFinished, DownloadProgress>;
        "common.util.reportTaskCenterInfo": LiteObjectMethods["common.util.reportTaskCenterInfo"];
    }

    /**
     * The framework's theme name space on the restricted object, which the core-lite plug-in's
     * restricted handler takes over.
     * @withoutPlugin kzembacorelite
     */
    interface SafeSkinMethods {
        "common.skin.getSkinColorConfig": Now<SkinArgs, SkinColors>;
        "common.skin.getSkinHintConfig": Now<SkinArgs, SkinColors>;
    }

    /**
     * The core-lite plug-in's restricted name spaces, under the common names.
     * @plugin kzembacorelite
     */
    interface SafeCoreLiteMethods {
        "common.payment.getPayEnv": CoreLiteMethods["common.payment.getPayEnv"];
        "common.report.report": Now<{ event: string; params?: JsonObject }, Ok<{ event: string }>>;
        "common.event.report": Now<{ event: string; params?: JsonObject }, Ok<{ event: string }>>;
        "common.account.getAccountState": Now<NoArgs, Ok<{ active: boolean; userid: string; nickname: string }>>;
        "common.skin.getSkinInfo": Now<NoArgs, Ok<{ name: string; colors: TextMap }>>;
        "common.qoxoffice.getAppInfo": Now<NoArgs, Ok<{ appName: string; version: string | null; channel: string | null }>>;
        "common.profile.getProfile": Now<NoArgs, Ok<{ userid: string; nickname: string; avatar: string }>>;
        "common.network.isOnline": Now<NoArgs, Ok<{ online: boolean }>>;
        "common.network.getStoreUrl": Now<{ service: string }, Ok<{ url: string }>>;
    }

    // ---- The objects ----

    /** `KZembaCommonJsApi`: the base of every store JS API object. */
    interface CommonMethods extends CommonObjectMethods, CoreLiteMethods {}
    /** `KZembaJsApiLite`: trusted store pages. */
    interface LiteMethods extends CommonMethods, LiteObjectMethods {}
    /** `KZembaSafeJSAPILite`: partly trusted pages. */
    interface SafeMethods extends SafeObjectMethods, SafeSkinMethods, SafeCoreLiteMethods {}

    /** Every name of any object; a name the objects answer differently has the union. */
    type AnyMethods = {
        [K in keyof LiteMethods | keyof SafeMethods]:
            | (K extends keyof LiteMethods ? LiteMethods[K] : never)
            | (K extends keyof SafeMethods ? SafeMethods[K] : never);
    };

    type ArgsOf<T> = T extends Method<infer A, any, any, any> ? A : never;
    type AnswerOf<T> = T extends Method<any, infer R, any, any> ? R : never;
    type EventOf<T> = T extends Method<any, any, any, infer E> ? E : never;
    type AnswerModeOf<T> = T extends Method<any, any, infer M, any> ? M : never;

    interface RequestOptions<E> {
        /** Milliseconds until the promise rejects with {"callstatus": "error", "errormsg": "no answer ..."}. */
        timeout?: number;
        /** The events (sseRead) or progress answers (download) before the final answer. */
        onEvent?: (value: E) => void;
    }
    // ---- Pushed events ----

    /** What a component pushes: {"action", "params"}. */
    interface PushEvent<P = unknown> {
        action: string;
        params?: P;
        /** The configuration watch's events carry their data here. */
        param?: P;
    }
    /** Pushed events the library itself sends, by action; components push others. */
    interface PushEvents {
        onFpcCombConfigNotify: { params: JsonObject; moduleId: number };
        pluginloadProgress: { name: string; progress: number };
        pluginloadComplete: { name: string };
        pluginloadFailed: { name: string };
    }
    type PushHandler<P> = (params: P, event: PushEvent<P>) => void;

    interface Bridge<M = AnyMethods> {
        /** Resolved once the bridge is connected, with the objects the host publishes. */
        readonly ready: Promise<{ readonly [name: string]: any }>;
        /**
         * Calls `method` and resolves with its final answer, at once or later; rejects with the
         * error envelope (refusals included) or after `options.timeout` milliseconds.
         */
        request<K extends keyof M & string>(method: K, args?: ArgsOf<M[K]>, options?: RequestOptions<EventOf<M[K]>>):
            Promise<AnswerOf<M[K]>>;
        /** The plain call: resolves with the synchronous answer; later answers go to `callback`. */
        call(method: string, args?: object | null, callback?: FunctionName): Promise<unknown>;
        /** Pushed events of `action` ("*": every action). The first handler registers the page's push handler. */
        on<A extends keyof PushEvents>(action: A, handler: PushHandler<PushEvents[A]>): void;
        on(action: string, handler: PushHandler<unknown>): void;
        off<A extends keyof PushEvents>(action: A, handler?: PushHandler<PushEvents[A]>): void;
        off(action: string, handler?: PushHandler<unknown>): void;
    }

    // ---- Page functions the native side calls by fixed names ----

    interface ResourceEvent {
        resType: string;
        id: string;
    }
    interface PageCallbacks {
        onDownloadProgress?: (value: Ok<ResourceEvent & { percent: number }>) => void;
        onDownloadSuccess?: (value: Ok<ResourceEvent>) => void;
        onDownloadError?: (value: Ok<ResourceEvent & { errorCode: number; description: string }>) => void;
        onPublishApplyResult?: (value: Ok<ResourceEvent & { status: boolean; errorCode: number }>) => void;
        onVipInfoChange?: () => void;
        onAllInfoUpdate?: (value: Ok<JsonObject>) => void;
        onSkinChanged?: () => void;
        notifyDisplay?: () => void;
    }
}

declare const kzemba: Kzemba.Bridge;

interface Window extends Kzemba.PageCallbacks {
    readonly kzemba: Kzemba.Bridge;
}

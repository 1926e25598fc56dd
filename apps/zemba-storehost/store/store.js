// The demo store. It talks to the host only through window.kzemba (the browser page's
// bridge): kzemba.request(method, args, options) resolves with the method's final answer,
// whether it comes at once or later, and rejects with the error envelope; kzemba.on(action,
// handler) takes pushed events. Every call is typed by kzemba.d.ts and checked with
// `tsc --noEmit --checkJs` (tsconfig.json beside this file).
// On load it runs its self-check once: every feature below, automatically, then it tells
// the host (the "storeHost" object, when the host publishes one) whether all passed. The
// host also says which JS API the page has: the lite one, or the restricted ("safe") one,
// which refuses the account methods and deletes and does not offer downloads, event
// streams or encryption; under it the self-check expects exactly those refusals. A page
// whose host the host could not vouch for has no API at all ("none"): every call is refused
// with one fixed error, and the self-check expects that. The partner link leads to a page of
// another origin, which never gets the API this page earned.
(function () {
    'use strict';

    // The bridge as the lite object's page and as the restricted object's page sees it.
    var lite = /** @type {Kzemba.Bridge<Kzemba.LiteMethods>} */ (kzemba);
    var safe = /** @type {Kzemba.Bridge<Kzemba.SafeMethods>} */ (kzemba);

    /**
     * @typedef {{ id: string, name: string, type: string, thumbnail: string, url: string, md5: string,
     *             card?: HTMLElement }} Item
     * @typedef {{ pageHostTrusted: boolean, pageHost: string, api: string,
     *             report: (passed: boolean, summary: string) => void }} StoreHost
     * @typedef {[string, () => (Promise<unknown> | void)]} Check
     */

    var origin = location.origin;
    /** @type {Item[]} */
    var items = [];
    /** @type {{ [id: string]: { card: HTMLElement, finish: (error?: Error) => void } }} */
    var downloads = {};
    /** @type {StoreHost | null} */
    var host = null;
    var restricted = false;
    var noApi = false;
    /** @type {{ method: string, message: string }[]} */
    var refusals = [];
    // How long the store waits for any answer before it counts as lost.
    var ANSWER_TIMEOUT = 15000;

    /** @param {string} id @returns {HTMLElement} */
    function $(id) {
        return /** @type {HTMLElement} */ (document.getElementById(id));
    }

    /** @param {HTMLElement} parent @param {string} selector @returns {HTMLElement} */
    function part(parent, selector) {
        return /** @type {HTMLElement} */ (parent.querySelector(selector));
    }

    /** @param {HTMLElement} card @param {number} value */
    function setProgress(card, value) {
        /** @type {HTMLProgressElement} */ (part(card, 'progress')).value = value;
    }

    /** @param {string} text @param {boolean} [error] */
    function setStatus(text, error) {
        $('status').textContent = text;
        $('status').className = error ? 'error' : '';
    }

    // Every failure answer goes to the status line.
    /** @param {string} method @param {unknown} detail @returns {Error} */
    function showFailure(method, detail) {
        var text = typeof detail === 'string' ? detail : JSON.stringify(detail);
        setStatus(method + ' failed: ' + text, true);
        return new Error(method + ': ' + text);
    }

    // The message of a rejection: the error envelope's, or the error's.
    /** @param {unknown} error */
    function messageOf(error) {
        if (error instanceof Error)
            return error.message;
        var envelope = /** @type {Kzemba.ErrorEnvelope} */ (error);
        return envelope && envelope.errormsg !== undefined ? envelope.errormsg : JSON.stringify(error);
    }

    /**
     * A request whose refusal or failure goes to the status line.
     * @template T
     * @param {string} method
     * @param {Promise<T>} answer
     * @returns {Promise<T>}
     */
    function shown(method, answer) {
        return answer.catch(/** @param {unknown} error */ function (error) {
            throw error instanceof Error ? error : showFailure(method, messageOf(error));
        });
    }

    /**
     * A call the API must refuse with exactly `message`; the refusal is recorded for the summary.
     * @template {keyof Kzemba.AnyMethods & string} K
     * @param {K} method
     * @param {Kzemba.ArgsOf<Kzemba.AnyMethods[K]>} args
     * @param {string} message
     */
    function expectRefusal(method, args, message) {
        return kzemba.request(method, args, { timeout: ANSWER_TIMEOUT }).then(function (answer) {
            throw showFailure(method, 'expected the refusal "' + message + '", got ' + JSON.stringify(answer));
        }, function (error) {
            if (messageOf(error) !== message)
                throw showFailure(method, 'expected the refusal "' + message + '", got ' + messageOf(error));
            refusals.push({ method: method, message: message });
            showFailure(method, message);
        });
    }

    // The data of a lite request's JSON answer: {"result": {"error_code": "0", "data": ...}}.
    /** @param {string} method @param {Kzemba.HttpAnswer} answer @returns {Kzemba.Json} */
    function liteData(method, answer) {
        if (typeof answer === 'string' || !('result' in answer) || answer.result.error_code !== '0' || !('data' in answer.result))
            throw showFailure(method, answer);
        return answer.result.data;
    }

    // The body of a restricted request's answer: {"callstatus": "ok", "result": {"status", "response"}},
    // parsed when `json` is set.
    /** @param {string} method @param {Kzemba.SafeHttpAnswer} answer @param {boolean} json @returns {Kzemba.Json} */
    function safeData(method, answer, json) {
        if (answer.result.status !== 200)
            throw showFailure(method, answer);
        if (!json)
            return answer.result.response;
        try {
            return JSON.parse(answer.result.response);
        } catch (e) {
            throw showFailure(method, 'not JSON: ' + answer.result.response);
        }
    }

    // A JSON request with either API; resolves with the body as JSON.
    /** @param {'httpGet' | 'httpPost' | 'httpDelete'} method @param {string} url @param {Kzemba.JsonObject} [data] */
    function requestJson(method, url, data) {
        if (restricted) {
            var options = { timeout: ANSWER_TIMEOUT };
            // The restricted API refuses deletes.
            var sent = method === 'httpPost' ? safe.request('httpPost', { url: url, data: data }, options)
                : method === 'httpGet' ? safe.request('httpGet', { url: url }, options)
                : safe.request('httpDelete', { url: url }, options);
            return shown(method, sent).then(function (answer) { return safeData(method, answer, true); });
        }
        return shown(method, lite.request(method, { url: url, type: 'json', timeout: 10000, data: data },
                                          { timeout: ANSWER_TIMEOUT }))
            .then(function (answer) { return liteData(method, answer); });
    }

    /** @param {Kzemba.Json} value @param {string} key @returns {Kzemba.Json | undefined} */
    function field(value, key) {
        return value !== null && typeof value === 'object' && !Array.isArray(value) ? value[key] : undefined;
    }

    // Catalogue and thumbnails.
    function loadCatalogue() {
        return requestJson('httpGet', origin + '/api/catalogue').then(function (catalogue) {
            items = /** @type {Item[]} */ (/** @type {unknown} */ (field(catalogue, 'items') || []));
            renderCatalogue();
            return Promise.all(items.map(loadThumbnail));
        });
    }

    function renderCatalogue() {
        var grid = $('catalogue');
        grid.textContent = '';
        items.forEach(function (item) {
            var card = document.createElement('article');
            card.className = 'card';
            card.innerHTML = '<img alt=""><h3></h3><div class="type"></div><progress max="100" value="0"></progress>' +
                '<button>Insert</button><div class="path"></div>';
            part(card, 'h3').textContent = item.name;
            part(card, '.type').textContent = item.type;
            part(card, 'button').addEventListener('click', function () {
                insert(item).catch(function () {});
            });
            item.card = card;
            grid.appendChild(card);
        });
    }

    /** @param {Item} item */
    function loadThumbnail(item) {
        var svg = restricted
            ? shown('httpGet', safe.request('httpGet', { url: item.thumbnail }, { timeout: ANSWER_TIMEOUT }))
                .then(function (answer) { return safeData('httpGet', answer, false); })
            // The lite API hands a text answer over as it is.
            : shown('httpGet', lite.request('httpGet', { url: item.thumbnail, type: 'text', timeout: 10000 },
                                            { timeout: ANSWER_TIMEOUT }));
        return svg.then(function (picture) {
            if (typeof picture !== 'string' || picture.indexOf('<svg') < 0)
                throw showFailure('httpGet', 'thumbnail of ' + item.id + ' is not a picture');
            /** @type {HTMLImageElement} */ (part(/** @type {HTMLElement} */ (item.card), 'img')).src =
                'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(picture);
        });
    }

    /** @param {string} text */
    function filterCatalogue(text) {
        var needle = text.trim().toLowerCase();
        var shownItems = 0;
        items.forEach(function (item) {
            var match = !needle || item.name.toLowerCase().indexOf(needle) >= 0 || item.type.indexOf(needle) >= 0;
            /** @type {HTMLElement} */ (item.card).classList.toggle('hidden', !match);
            shownItems += match ? 1 : 0;
        });
        return shownItems;
    }

    // Insert: download and apply through the resource handlers, progress from the page
    // functions the library calls by name.
    /** @param {Item} item */
    function insert(item) {
        var card = /** @type {HTMLElement} */ (item.card);
        var button = /** @type {HTMLButtonElement} */ (part(card, 'button'));
        button.disabled = true;
        setProgress(card, 0);
        return new Promise(function (resolve, reject) {
            var timer = setTimeout(function () { finish(showFailure('insertOnlineResource', item.id + ' did not finish')); }, 30000);
            /** @param {Error} [error] */
            function finish(error) {
                clearTimeout(timer);
                delete downloads[item.id];
                button.disabled = false;
                if (error)
                    reject(error);
                else
                    resolve(undefined);
            }
            downloads[item.id] = { card: card, finish: finish };
            shown('insertOnlineResource', lite.request('insertOnlineResource', {
                resType: item.type,
                resInfo: { id: item.id, name: item.name, urls: [item.url], md5: item.md5 }
            })).catch(finish);
        }).then(function () {
            return shown('common.plugin.getResourcePath',
                         lite.request('common.plugin.getResourcePath', { resType: item.type, id: item.id }));
        }).then(function (answer) {
            var record = answer.result;
            var path = record.path || (record.files && record.files[0]) || '';
            if (!path)
                throw showFailure('common.plugin.getResourcePath', answer);
            part(card, '.path').textContent = path;
            setProgress(card, 100);
            return path;
        });
    }

    window.onDownloadProgress = function (value) {
        var download = downloads[value.result.id];
        if (download)
            setProgress(download.card, Number(value.result.percent) || 0);
    };
    window.onDownloadSuccess = function (value) {
        var download = downloads[value.result.id];
        if (download)
            download.finish();
    };
    window.onDownloadError = function (value) {
        var download = downloads[value.result.id];
        if (download)
            download.finish(showFailure('insertOnlineResource', value.result));
    };

    // Assistant: an event stream through ssePost and sseRead; the events arrive before the
    // stream's end resolves the request.
    /** @param {string} question */
    function ask(question) {
        var panel = $('assistant-text');
        panel.textContent = '';
        return shown('ssePost', lite.request('ssePost', { url: origin + '/api/assistant', data: { question: question } }))
            .then(function (answer) {
                if (!('session_id' in answer))
                    throw showFailure('ssePost', answer);
                var session = answer.session_id;
                var close = function () { return lite.request('sseClose', { session_id: session }); };
                return shown('sseRead', lite.request('sseRead', { session_id: session }, {
                    timeout: ANSWER_TIMEOUT,
                    onEvent: function (event) {
                        if (event.event === 'message')
                            panel.textContent += JSON.parse(event.data).text;
                    }
                })).then(close, function (error) {
                    // A stream that failed or took too long is closed as well.
                    close();
                    throw error;
                });
            }).then(function () {
                var text = panel.textContent || '';
                if (!text)
                    throw showFailure('sseRead', 'no text arrived');
                return text;
            });
    }

    // Account. The restricted API keeps the account from the page.
    function refreshAccount() {
        if (restricted) {
            $('account-state').textContent = 'Account: not shared with this page';
            return Promise.resolve('not shared');
        }
        return shown('getUserAccountInfoState',
                     lite.request('getUserAccountInfoState', { forceUpdate: true }, { timeout: ANSWER_TIMEOUT }))
            .then(function (answer) {
                var state = answer.result.state;
                $('account-state').textContent = 'Account: ' + (state || 'unknown');
                if (!state || state === 'error')
                    throw showFailure('getUserAccountInfoState', answer);
                return state;
            });
    }

    // Feedback: encrypted with the store service's key, then posted. The restricted API offers
    // no encryption; there the form goes as it is.
    /** @param {string} text */
    function sendFeedback(text) {
        if (restricted) {
            return requestJson('httpPost', origin + '/api/feedback', { feedback: text }).then(function (answer) {
                if (!field(answer, 'received'))
                    throw showFailure('httpPost', answer);
                $('feedback-state').textContent = 'Sent, not encrypted (' + new Date().toLocaleTimeString() + ').';
            });
        }
        return shown('rsaAesEncrypt', lite.request('rsaAesEncrypt', { data: { feedback: text } })).then(function (sealed) {
            if (sealed.encrypted !== 'ok')
                throw showFailure('rsaAesEncrypt', sealed);
            return requestJson('httpPost', origin + '/api/feedback', { kv: sealed.kv, sk: sealed.sk, len: sealed.len, en: sealed.en });
        }).then(function (answer) {
            if (!field(answer, 'received'))
                throw showFailure('httpPost', answer);
            $('feedback-state').textContent = 'Sent encrypted (' + new Date().toLocaleTimeString() + ').';
        });
    }

    /** @param {string} id */
    function removeFavourite(id) {
        return requestJson('httpDelete', origin + '/api/favourites?id=' + encodeURIComponent(id)).then(function (answer) {
            if (!field(answer, 'deleted'))
                throw showFailure('httpDelete', answer);
        });
    }

    // Opening: a store page as a popup app, and the demo app. The restricted API opens store
    // pages through its util name space only.
    function openPage() {
        var args = { openmode: /** @type {'popup'} */ ('popup'), appId: 'zembademoapp', entry: origin + '/index.html#page' };
        if (restricted) {
            return shown('common.util.openZembaPage', safe.request('common.util.openZembaPage', args)).then(function () {
                $('open-state').textContent = 'Store page opened.';
            });
        }
        return shown('openZembaPage', lite.request('openZembaPage', args)).then(function (answer) {
            if (answer.result !== true)
                throw showFailure('openZembaPage', answer);
            $('open-state').textContent = 'Store page opened.';
        });
    }

    function openApp() {
        return shown('common.util.openApp', kzemba.request('common.util.openApp', { appId: 'zembademoapp', src: 'zembastore' }))
            .then(function (answer) {
                if (answer.result.status !== 'true')
                    throw showFailure('common.util.openApp', answer);
                $('open-state').textContent = 'Demo app opened.';
            });
    }

    // A request the library must refuse: the refusal reaches the status line.
    function refusedRequest() {
        return expectRefusal('httpGet', { url: 'file:///etc/hostname' },
                             restricted ? "parameter of 'url' is empty or is not legal" : 'only http and https URLs are allowed');
    }

    // The host checked this page's host before it gave the page its API.
    function checkPageHost() {
        if (!host)
            throw showFailure('page host', 'no host to ask');
        if (!host.pageHostTrusted)
            throw showFailure('page host', 'not trusted (' + host.pageHost + ')');
    }

    function search() {
        var box = /** @type {HTMLInputElement} */ ($('search'));
        box.value = 'invoice';
        var found = filterCatalogue('invoice');
        box.value = '';
        filterCatalogue('');
        if (found !== 1)
            throw showFailure('search', found + ' results for "invoice"');
    }

    /**
     * @template {keyof Kzemba.AnyMethods & string} K
     * @param {K} method
     * @param {Kzemba.ArgsOf<Kzemba.AnyMethods[K]>} args
     */
    function notOffered(method, args) {
        return expectRefusal(method, args, 'no such method: ' + method);
    }

    // Without an API, everything the store does is refused with the same error.
    /** @returns {Check[]} */
    function noApiChecks() {
        var message = 'this page may not use the store API';
        return [
            ['catalogue refused', function () {
                return expectRefusal('httpGet', { url: origin + '/api/catalogue' }, message);
            }],
            ['account refused', function () {
                $('account-state').textContent = 'Account: not shared with this page';
                return expectRefusal('getUserAccountInfoState', {}, message);
            }],
            ['local files refused', function () {
                return expectRefusal('common.util.isFileExist', { path: '/etc/passwd' }, message);
            }],
            ['insert refused', function () {
                return expectRefusal('insertOnlineResource', { resType: 'template', resInfo: { id: 'tpl-report' } }, message);
            }],
        ];
    }

    // Every feature once. What the restricted API allows passes as under the lite one; what it
    // keeps from the page must be refused.
    /** @returns {Check[]} */
    function selfChecks() {
        if (noApi)
            return noApiChecks();
        /** @type {Check[]} */
        var features = restricted ? [
            ['insert refused', function () {
                return notOffered('insertOnlineResource', { resType: items[0].type, resInfo: { id: items[0].id } });
            }],
            ['assistant stream refused', function () {
                return notOffered('ssePost', { url: origin + '/api/assistant', data: { question: 'Hello?' } });
            }],
            ['account methods refused', function () {
                $('account-state').textContent = 'Account: not shared with this page';
                return expectRefusal('checkUserLogin', {}, 'empty interface')
                    .then(function () { return expectRefusal('getUserInfoCookie', {}, 'empty interface'); })
                    .then(function () { return expectRefusal('getUserLoginInfo', {}, 'empty interface'); });
            }],
            ['encryption refused', function () { return notOffered('rsaAesEncrypt', { data: { feedback: 'x' } }); }],
            ['feedback form', function () { return sendFeedback(/** @type {HTMLInputElement} */ ($('feedback-text')).value); }],
            ['remove a favourite refused', function () {
                return expectRefusal('httpDelete', { url: origin + '/api/favourites?id=' + encodeURIComponent(items[1].id) },
                                     'empty interface');
            }],
        ] : [
            ['insert a template', function () { return insert(items[0]); }],
            ['insert a picture', function () { return insert(items[2]); }],
            ['assistant stream', function () { return ask('Which template should I use?'); }],
            ['account state', refreshAccount],
            ['encrypted feedback', function () { return sendFeedback(/** @type {HTMLInputElement} */ ($('feedback-text')).value); }],
            ['remove a favourite', function () { return removeFavourite(items[1].id); }],
        ];
        /** @type {Check[]} */
        var first = [['catalogue and thumbnails', loadCatalogue], ['search', search]];
        /** @type {Check[]} */
        var last = [
            ['open a store page', openPage],
            ['open an app', openApp],
            ['refused request shown', refusedRequest],
            ['page host trusted', checkPageHost],
        ];
        return first.concat(features, last);
    }

    // "m1, m2 (message); m3 (other message)", in the order the refusals came.
    function refusalSummary() {
        /** @type {{ reason: string, methods: string[] }[]} */
        var groups = [];
        refusals.forEach(function (refusal) {
            var reason = refusal.message === 'no such method: ' + refusal.method ? 'no such method' : refusal.message;
            var group = groups.filter(function (g) { return g.reason === reason; })[0];
            if (!group)
                groups.push(group = { reason: reason, methods: [] });
            if (group.methods.indexOf(refusal.method) < 0)
                group.methods.push(refusal.method);
        });
        return groups.map(function (g) { return g.methods.join(', ') + ' (' + g.reason + ')'; }).join('; ');
    }

    /** @param {string} name @param {boolean} ok @param {Error} [error] */
    function addCheckLine(name, ok, error) {
        var line = document.createElement('li');
        line.className = ok ? 'ok' : 'fail';
        line.textContent = (ok ? '✓ ' : '✗ ') + name + (error ? ': ' + error.message : '');
        $('checks').appendChild(line);
    }

    function selfCheck() {
        /** @type {string[]} */
        var passed = [];
        /** @type {string[]} */
        var failed = [];
        var checks = selfChecks();
        refusals = [];
        return checks.reduce(function (previous, check) {
            return previous.then(function () {
                return Promise.resolve().then(check[1]).then(function () {
                    passed.push(check[0]);
                    addCheckLine(check[0], true);
                }, function (error) {
                    failed.push(check[0]);
                    addCheckLine(check[0], false, error instanceof Error ? error : new Error(messageOf(error)));
                });
            });
        }, Promise.resolve()).then(function () {
            var ok = failed.length === 0;
            var summary = passed.length + '/' + checks.length + ' passed' +
                (refusals.length ? '; refused as expected: ' + refusalSummary() : '') +
                (ok ? '' : '; failed: ' + failed.join(', '));
            setStatus('Self-check ' + (ok ? 'passed' : 'FAILED') + ': ' + summary, !ok);
            if (host)
                host.report(ok, summary);
        });
    }

    $('search').addEventListener('input', function (event) {
        filterCatalogue(/** @type {HTMLInputElement} */ (event.target).value);
    });
    $('ask').addEventListener('click', function () { ask('What is new in the store?').catch(function () {}); });
    $('feedback').addEventListener('submit', function (event) {
        event.preventDefault();
        sendFeedback(/** @type {HTMLInputElement} */ ($('feedback-text')).value).catch(function () {});
    });
    $('open-page').addEventListener('click', function () { openPage().catch(function () {}); });
    $('open-app').addEventListener('click', function () { openApp().catch(function () {}); });
    $('login').addEventListener('click', function () {
        shown('login', lite.request('login', { userid: '1001' })).then(refreshAccount).catch(function () {});
    });
    $('logout').addEventListener('click', function () {
        shown('logout', lite.request('logout', {})).then(refreshAccount).catch(function () {});
    });

    // The partner page is served by the same server under another name: another origin.
    /** @type {HTMLAnchorElement} */ ($('partner')).href = location.protocol + '//' +
        (location.hostname === 'localhost' ? '127.0.0.1' : 'localhost') + (location.port ? ':' + location.port : '') +
        '/partner.html';

    kzemba.ready.then(function (objects) {
        host = /** @type {StoreHost | null} */ (objects.storeHost || null);
        restricted = !!host && host.api === 'safe';
        noApi = !!host && host.api === 'none';
        if (restricted)
            part($('feedback'), 'button').textContent = 'Send';
        $('host-state').textContent = (noApi ? 'No store API' : restricted ? 'Restricted JS API' : 'Lite JS API') +
            (host ? (host.pageHostTrusted ? ' · trusted host' : ' · untrusted host') : '');
        if (noApi)
            return undefined;
        // Pushed events show in the status line.
        kzemba.on('*', function (params, event) { setStatus('Event: ' + JSON.stringify(event)); });
        // The restricted API's ready report is webLoadFinish.
        return restricted ? safe.request('webLoadFinish') : lite.request('onScriptReady');
    }).then(selfCheck);
})();

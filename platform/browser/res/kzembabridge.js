// The store page's side of the native bridge, injected before any script of the
// page runs. It gives the page `window.kzemba` (typed in kzemba.d.ts):
//   kzemba.ready                         a promise, resolved once the bridge is connected, with
//                                        the objects the host publishes on the page's channel
//   kzemba.request(method, args, options)
//                                        calls a JS API method and resolves with its final answer,
//                                        whether it comes at once or later; rejects with the error
//                                        envelope ({"callstatus": "error", "errormsg": ...}), also
//                                        for every refusal, and after options.timeout ms
//   kzemba.on(action, handler), kzemba.off(action, handler)
//                                        pushed events ({"action", "params"}) by action ("*": all)
//   kzemba.call(method, args, callback)  the plain call: an argument object and an optional
//                                        callback name; resolves to the synchronous answer (which
//                                        may wait while the host checks the page)
// Later answers, callbacks and pushed events call the named function of the page's window
// (a dotted path such as "store.onEvent") with the JSON value. A name is only ever looked
// up as a path of identifiers; nothing received is evaluated as script.
//
// How `request` knows when an answer is final: when the bridge attaches, the host says how each
// of its methods that answer later answers (its method table; every other method answers now):
//   "callback"  once, to the function named by the arguments' "callback"
//   "result"    once, as the result of the call itself (unless its synchronous answer is one)
//   "events"    to the arguments' "callback", event after event, until one with "done" or "error"
//   "progress"  to the arguments' "callback", progress answers until the final one
// For those, `request` names a function of its own for the call (as the arguments' "callback"
// and as the call's own callback name), routes what reaches it to the promise (the events and
// progress answers before the final one to options.onEvent) and forgets the name afterwards.
(function () {
    'use strict';
    if (window.kzemba)
        return;

    var RAW_CALLBACK = 1;
    var ANSWER = 3;
    var identifier = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
    // Names the bridge gives its own callbacks; they never resolve on the page's window.
    var OWN_PREFIX = '__kzemba.';
    var PUSH_NAME = OWN_PREFIX + 'push';

    function resolveFunction(name) {
        if (typeof name !== 'string' || name.length === 0 || name.length > 256)
            return null;
        var parts = name.split('.');
        var owner = null;
        var target = window;
        for (var i = 0; i < parts.length; ++i) {
            if (!identifier.test(parts[i]) || target === null || target === undefined)
                return null;
            owner = target;
            target = target[parts[i]];
        }
        return typeof target === 'function' ? { fn: target, owner: owner } : null;
    }

    function parse(text) {
        if (text === '')
            return undefined;
        try {
            return JSON.parse(text);
        } catch (e) {
            return text;
        }
    }

    function isErrorEnvelope(value) {
        return !!value && typeof value === 'object' && value.callstatus === 'error';
    }

    function errorEnvelope(message) {
        return { callstatus: 'error', errormsg: message };
    }

    // The document's generation: calls name it, so that the host answers no other document.
    var generation = 0;
    // How the host's methods that answer later answer, by method name.
    var answerModes = {};
    // Calls whose answer waits for the host's check of this page, by call id; answers that came
    // before their call's reply wait in `early`.
    var waiting = {};
    var early = {};
    // The callbacks `request` named, by name: each takes (kind, text) of what reached it.
    var ownCallbacks = {};
    var requestCount = 0;
    // Handlers of pushed events by action.
    var pushHandlers = {};
    var pushRegistered = false;

    function deliverOwn(kind, name, text) {
        if (name === PUSH_NAME) {
            dispatchPush(parse(text));
            return;
        }
        var route = ownCallbacks[name];
        // A request that is over has forgotten its name: what comes late is dropped.
        if (route)
            route(kind === RAW_CALLBACK ? text : parse(text));
    }

    function deliver(kind, name, text, id) {
        if (kind === ANSWER) {
            var resolveAnswer = waiting[id];
            if (resolveAnswer) {
                delete waiting[id];
                resolveAnswer(parse(text));
            } else {
                early[id] = parse(text);
            }
            return;
        }
        if (typeof name === 'string' && name.indexOf(OWN_PREFIX) === 0) {
            deliverOwn(kind, name, text);
            return;
        }
        var target = resolveFunction(name);
        if (!target)
            return;
        var value = kind === RAW_CALLBACK ? text : parse(text);
        try {
            target.fn.call(target.owner, value);
        } catch (e) {
            console.error('kzemba: ' + name + ' failed: ' + e);
        }
    }

    function inject(objectName, properties) {
        if (!identifier.test(objectName))
            return;
        var object = window[objectName];
        if (object === null || (typeof object !== 'object' && typeof object !== 'function'))
            object = window[objectName] = {};
        Object.keys(properties).forEach(function (key) { object[key] = properties[key]; });
    }

    var bridge = null;
    var ready = new Promise(function (resolveReady) {
        var tries = 0;
        function connect() {
            if (!window.qt || !window.qt.webChannelTransport) {
                // The transport may come a moment after the document.
                if (++tries < 200)
                    setTimeout(connect, 5);
                return;
            }
            new QWebChannel(window.qt.webChannelTransport, function (channel) {
                bridge = channel.objects.kzembaBridge;
                bridge.delivered.connect(deliver);
                bridge.propertiesInjected.connect(inject);
                bridge.attach(function (attached) {
                    generation = attached && attached.generation || 0;
                    answerModes = attached && attached.answers || {};
                    resolveReady(Object.freeze(Object.assign({}, channel.objects)));
                });
            });
        }
        connect();
    });

    function call(method, args, callback) {
        return ready.then(function () {
            return new Promise(function (resolveCall) {
                var argsText = args === undefined || args === null ? '' : JSON.stringify(args);
                bridge.call(String(method), argsText, callback ? String(callback) : '', generation, function (replyText) {
                    var reply = parse(replyText);
                    if (!reply || !reply.deferred) {
                        resolveCall(reply && reply.answer !== undefined ? reply.answer : null);
                    } else if (Object.prototype.hasOwnProperty.call(early, reply.id)) {
                        var answer = early[reply.id];
                        delete early[reply.id];
                        resolveCall(answer);
                    } else {
                        waiting[reply.id] = resolveCall;
                    }
                });
            });
        });
    }

    // Whether a later answer of a method that answers `mode` ends the call.
    function isFinal(mode, value) {
        if (mode === 'events')
            return !value || typeof value !== 'object' || value.done !== undefined || value.error !== undefined;
        if (mode === 'progress')
            return isErrorEnvelope(value) || !(value && value.result && value.result.status === 'progress');
        return true;
    }

    function isFailure(mode, value) {
        return isErrorEnvelope(value) || (mode === 'events' && !!value && typeof value === 'object' && value.error !== undefined);
    }

    function request(method, args, options) {
        var settings = options || {};
        return new Promise(function (resolveRequest, rejectRequest) {
            var name = null;
            var timer = null;
            var over = false;
            function settle(ok, value) {
                if (over)
                    return;
                over = true;
                if (timer !== null)
                    clearTimeout(timer);
                if (name !== null)
                    delete ownCallbacks[name];
                (ok ? resolveRequest : rejectRequest)(value);
            }

            var callArgs = args === undefined || args === null ? {} : args;
            if (typeof callArgs !== 'object' || Array.isArray(callArgs)) {
                settle(false, errorEnvelope('arguments of ' + method + ' must be an object'));
                return;
            }
            // The time-out counts from the request, also while the bridge connects.
            var timeout = Number(settings.timeout);
            if (timeout > 0) {
                timer = setTimeout(function () {
                    settle(false, errorEnvelope('no answer from ' + method + ' within ' + timeout + ' ms'));
                }, timeout);
            }
            ready.then(function () {
                if (over)
                    return;
                var mode = Object.prototype.hasOwnProperty.call(answerModes, method) ? answerModes[method] : 'now';
                if (mode !== 'now') {
                    name = OWN_PREFIX + 'r' + (++requestCount);
                    ownCallbacks[name] = function (value) {
                        if (isFinal(mode, value)) {
                            settle(!isFailure(mode, value), value);
                        } else if (typeof settings.onEvent === 'function') {
                            try {
                                settings.onEvent(value);
                            } catch (e) {
                                console.error('kzemba: onEvent of ' + method + ' failed: ' + e);
                            }
                        }
                    };
                    if (mode !== 'result')
                        callArgs = Object.assign({}, callArgs, { callback: name });
                }
                return call(method, callArgs, name).then(function (answer) {
                    // A refusal (or any error answer) now is final: nothing follows it.
                    if (isErrorEnvelope(answer))
                        settle(false, answer);
                    else if (mode === 'now' || (mode === 'result' && answer !== null))
                        settle(true, answer);
                });
            });
        });
    }

    function dispatchPush(event) {
        if (!event || typeof event !== 'object' || typeof event.action !== 'string')
            return;
        // Most events carry "params"; the configuration watch's carry "param".
        var params = event.params !== undefined ? event.params : event.param;
        var handlers = (pushHandlers[event.action] || []).concat(pushHandlers['*'] || []);
        handlers.forEach(function (handler) {
            try {
                handler(params, event);
            } catch (e) {
                console.error('kzemba: handler of ' + event.action + ' failed: ' + e);
            }
        });
    }

    // The first handler registers the bridge's own push handler, once the page's script has
    // added the handlers it adds at once; events queued for the page arrive then, in order.
    function on(action, handler) {
        if (typeof action !== 'string' || action.length === 0 || typeof handler !== 'function')
            throw new TypeError('kzemba.on(action, handler): an action name and a function');
        (pushHandlers[action] = pushHandlers[action] || []).push(handler);
        if (!pushRegistered) {
            pushRegistered = true;
            ready.then(function () { return call('registPushUIEventHandler', { handler: PUSH_NAME }); });
        }
    }

    function off(action, handler) {
        var handlers = pushHandlers[action];
        if (!handlers)
            return;
        pushHandlers[action] = handler === undefined ? [] : handlers.filter(function (h) { return h !== handler; });
    }

    Object.defineProperty(window, 'kzemba', {
        value: Object.freeze({ ready: ready, call: call, request: request, on: on, off: off }),
        writable: false,
        configurable: false
    });
})();

// The page side of the bridge (kzembabridge.js) in Node, against a scripted host: how
// kzemba.request settles for each way a method answers, refusals, answers that waited for the
// page-host check, time-outs, what comes after a request is over, and pushed events through
// kzemba.on and kzemba.off. The real browser page runs the same script in tests/browser.
//   node tst_bridgescript.js path/to/kzembabridge.js
'use strict';
const assert = require('assert');
const fs = require('fs');
const vm = require('vm');

const CALLBACK = 0;
const RAW_CALLBACK = 1;
const RESULT = 2;
const ANSWER = 3;
const MODES = {
    httpGet: 'callback',
    sseRead: 'events',
    'common.util.download': 'progress',
    'zemba.util.getPluginFeatureList': 'result',
};
const source = fs.readFileSync(process.argv[2], 'utf8');

function signal() {
    const receivers = [];
    return {
        connect(fn) { receivers.push(fn); },
        emit(...args) { receivers.forEach((fn) => fn(...args)); },
    };
}

// A page with the bridge script; `answer(call)` gives the host's reply to each call
// ({answer} or {deferred: true}); the test delivers later answers through `page.deliver`.
function makePage(answer) {
    const calls = [];
    let nextId = 0;
    const bridge = {
        delivered: signal(),
        propertiesInjected: signal(),
        attach(done) { setTimeout(() => done({ generation: 7, answers: MODES }), 0); },
        call(method, argsText, callback, generation, done) {
            const call = { id: ++nextId, method, args: argsText ? JSON.parse(argsText) : null, callback, generation };
            calls.push(call);
            const reply = Object.assign({ id: call.id }, answer(call) || { answer: null });
            setTimeout(() => done(JSON.stringify(reply)), 0);
        },
    };
    const context = vm.createContext({ setTimeout, clearTimeout, console });
    context.window = context;
    context.qt = { webChannelTransport: {} };
    context.QWebChannel = function (transport, ready) { ready({ objects: { kzembaBridge: bridge, storeHost: {} } }); };
    vm.runInContext(source, context);
    return {
        window: context,
        kzemba: context.kzemba,
        calls,
        deliver(kind, name, value, id) {
            bridge.delivered.emit(kind, name, typeof value === 'string' ? value : JSON.stringify(value), id || 0);
        },
    };
}

// Values of the page's realm compared by their JSON, as the page would send them.
function same(actual, expected) {
    assert.deepStrictEqual(actual === undefined ? undefined : JSON.parse(JSON.stringify(actual)), expected);
}

const turn = () => new Promise((resolve) => setTimeout(resolve, 5));

// Settles `promise` into {ok, value} so that a test can look at a rejection.
function outcome(promise) {
    return promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
}

const tests = {
    async answerNow() {
        const page = makePage((call) => ({ answer: call.method === 'getConfig' ? { message: 'success', value: 'light' } : null }));
        const answer = await page.kzemba.request('getConfig', { key: 'theme', defaultValue: 'Light' });
        same(answer, { message: 'success', value: 'light' });
        // A method that answers now gets no callback of the bridge's.
        assert.strictEqual(page.calls[0].callback, '');
        same(page.calls[0].args, { key: 'theme', defaultValue: 'Light' });
        assert.strictEqual(page.calls[0].generation, 7);
        assert.strictEqual(await page.kzemba.request('showWindow'), null);
    },

    async answerLaterToAFunctionOfItsOwn() {
        const page = makePage(() => ({ answer: null }));
        const pending = page.kzemba.request('httpGet', { url: 'http://127.0.0.1/x', callback: 'page.own' });
        await turn();
        const call = page.calls[0];
        assert.match(call.args.callback, /^__kzemba\.r\d+$/);
        assert.strictEqual(call.callback, call.args.callback);
        assert.strictEqual(call.args.url, 'http://127.0.0.1/x');
        page.deliver(CALLBACK, call.callback, { result: { error_code: '0', data: { n: 1 } } });
        same(await pending, { result: { error_code: '0', data: { n: 1 } } });
        // The name is forgotten: a second answer to it goes nowhere, and no page function of
        // that name is ever looked for.
        page.window.__kzemba = { r1() { throw new Error('reached the page'); } };
        page.deliver(CALLBACK, call.callback, {});
        // Each request has a name of its own.
        page.kzemba.request('httpGet', { url: 'http://127.0.0.1/y' });
        await turn();
        assert.notStrictEqual(page.calls[1].callback, call.callback);
    },

    async rawAnswerIsText() {
        const page = makePage(() => ({ answer: null }));
        const pending = page.kzemba.request('httpGet', { url: 'http://127.0.0.1/t', type: 'text' });
        await turn();
        page.deliver(RAW_CALLBACK, page.calls[0].callback, '<svg/>');
        assert.strictEqual(await pending, '<svg/>');
    },

    async refusalsReject() {
        const refusals = [
            'this page may not use the store API',
            'the page has changed',
            'only http and https URLs are allowed',
        ];
        for (const message of refusals) {
            const page = makePage(() => ({ answer: { callstatus: 'error', errormsg: message } }));
            const result = await outcome(page.kzemba.request('httpGet', { url: 'file:///etc/hostname' }));
            same(result, { ok: false, value: { callstatus: 'error', errormsg: message } });
        }
        // An error that comes later rejects too.
        const page = makePage(() => ({ answer: null }));
        const pending = outcome(page.kzemba.request('httpGet', { url: 'http://127.0.0.1/x' }));
        await turn();
        page.deliver(CALLBACK, page.calls[0].callback, { callstatus: 'error', errormsg: 'Connection refused' });
        same(await pending, { ok: false, value: { callstatus: 'error', errormsg: 'Connection refused' } });
        // Arguments that are no object never reach the host.
        const wrong = await outcome(page.kzemba.request('getConfig', [1, 2]));
        assert.strictEqual(wrong.ok, false);
        assert.strictEqual(page.calls.length, 1);
    },

    async eventsUntilTheStreamEnds() {
        const page = makePage(() => ({ answer: null }));
        const events = [];
        const pending = page.kzemba.request('sseRead', { session_id: 's1' }, { onEvent: (event) => events.push(event.data) });
        await turn();
        const name = page.calls[0].args.callback;
        page.deliver(CALLBACK, name, { session_id: 's1', event: 'message', id: '', data: 'a' });
        page.deliver(CALLBACK, name, { session_id: 's1', event: 'message', id: '', data: 'b' });
        page.deliver(CALLBACK, name, { session_id: 's1', done: true });
        same(await pending, { session_id: 's1', done: true });
        same(events, ['a', 'b']);

        const failing = outcome(page.kzemba.request('sseRead', { session_id: 's2' }));
        await turn();
        page.deliver(CALLBACK, page.calls[1].args.callback, { session_id: 's2', error: 'network', errormsg: 'gone', httpStatusCode: 0 });
        assert.strictEqual((await failing).ok, false);
    },

    async progressUntilTheFinalAnswer() {
        const page = makePage(() => ({ answer: { callstatus: 'ok' } }));
        const progress = [];
        const pending = page.kzemba.request('common.util.download', { url: 'http://127.0.0.1/f', path: '/tmp/f' },
                                            { onEvent: (value) => progress.push(value.result.progress) });
        await turn();
        const name = page.calls[0].args.callback;
        // "ok when started" is not the final answer of a download.
        await turn();
        page.deliver(CALLBACK, name, { callstatus: 'ok', result: { status: 'progress', progress: 40 } });
        page.deliver(CALLBACK, name, { callstatus: 'ok', result: { status: 'finished', progress: 100, path: '/tmp/f' } });
        same((await pending).result, { status: 'finished', progress: 100, path: '/tmp/f' });
        same(progress, [40]);
    },

    async resultOfTheCall() {
        const page = makePage((call) => ({ answer: call.args.pluginName === 'known' ? null : { callstatus: 'ok', featureList: '' } }));
        // Known at once: the synchronous answer is all.
        same(await page.kzemba.request('zemba.util.getPluginFeatureList', { pluginName: 'none' }),
                               { callstatus: 'ok', featureList: '' });
        const pending = page.kzemba.request('zemba.util.getPluginFeatureList', { pluginName: 'known' });
        await turn();
        const call = page.calls[1];
        // The result goes to the call's own callback; the arguments stay as they were.
        same(call.args, { pluginName: 'known' });
        assert.match(call.callback, /^__kzemba\.r\d+$/);
        page.deliver(RESULT, call.callback, { callstatus: 'ok', featureList: 'a,b' }, call.id);
        same(await pending, { callstatus: 'ok', featureList: 'a,b' });
    },

    // While the host checks the page, a call's synchronous answer comes later, by its id; it
    // may even come before the call's reply.
    async answersThatWaitedForTheCheck() {
        const page = makePage(() => ({ deferred: true }));
        const later = page.kzemba.request('getConfig', { key: 'a', defaultValue: 'b' });
        await turn();
        page.deliver(ANSWER, '', { message: 'success', value: 'b' }, page.calls[0].id);
        same(await later, { message: 'success', value: 'b' });

        const refused = outcome(page.kzemba.request('httpGet', { url: 'http://127.0.0.1/x' }));
        await turn();
        page.deliver(ANSWER, '', { callstatus: 'error', errormsg: 'this page may not use the store API' }, page.calls[1].id);
        same(await refused, { ok: false, value: { callstatus: 'error', errormsg: 'this page may not use the store API' } });

        const early = makePage((call) => {
            setTimeout(() => early.deliver(ANSWER, '', { message: 'early' }, call.id), 0);
            return { deferred: true };
        });
        same(await early.kzemba.request('getConfig', {}), { message: 'early' });
    },

    async timeOut() {
        const page = makePage(() => ({ answer: null }));
        const started = Date.now();
        const result = await outcome(page.kzemba.request('httpGet', { url: 'http://127.0.0.1/slow' }, { timeout: 60 }));
        same(result, { ok: false, value: { callstatus: 'error', errormsg: 'no answer from httpGet within 60 ms' } });
        assert.ok(Date.now() - started >= 55);
        // The late answer goes nowhere.
        page.deliver(CALLBACK, page.calls[0].callback, { result: {} });
    },

    async pushedEventsByAction() {
        const page = makePage(() => ({ answer: null }));
        const seen = [];
        const onSkin = (params) => seen.push(['skin', params]);
        page.kzemba.on('skinChanged', onSkin);
        page.kzemba.on('skinChanged', () => { throw new Error('a broken handler'); });
        page.kzemba.on('*', (params, event) => seen.push(['any', event.action]));
        await turn();
        // One registration, with the bridge's own handler, made once the page added its handlers.
        const registrations = page.calls.filter((call) => call.method === 'registPushUIEventHandler');
        assert.strictEqual(registrations.length, 1);
        same(registrations[0].args, { handler: '__kzemba.push' });

        page.deliver(CALLBACK, '__kzemba.push', { action: 'skinChanged', params: { skin: 'dark' } });
        // The configuration watch's events come raw, with "param".
        page.deliver(RAW_CALLBACK, '__kzemba.push', { action: 'onFpcCombConfigNotify', param: { moduleId: 7 } });
        page.kzemba.off('skinChanged', onSkin);
        page.deliver(CALLBACK, '__kzemba.push', { action: 'skinChanged', params: { skin: 'light' } });
        same(seen, [['skin', { skin: 'dark' }], ['any', 'skinChanged'], ['any', 'onFpcCombConfigNotify'],
                                      ['any', 'skinChanged']]);
        page.kzemba.on('later', () => {});
        await turn();
        assert.strictEqual(page.calls.filter((call) => call.method === 'registPushUIEventHandler').length, 1);
        assert.throws(() => page.kzemba.on('x', 'not a function'), { name: 'TypeError' });
    },

    // The plain call and named page functions work as they always did.
    async plainCallAndPageFunctions() {
        const page = makePage(() => ({ answer: { online: 1 } }));
        same(await page.kzemba.call('checkNetworkOnline', {}, 'store.cb'), { online: 1 });
        assert.strictEqual(page.calls[0].callback, 'store.cb');
        const received = [];
        page.window.store = { cb(value) { received.push(value); } };
        page.deliver(CALLBACK, 'store.cb', { n: 1 });
        page.deliver(CALLBACK, 'alert(1);store.cb', { n: 2 });
        same(received, [{ n: 1 }]);
        assert.ok(Object.isFrozen(page.kzemba));
    },
};

(async () => {
    let failed = 0;
    for (const [name, test] of Object.entries(tests)) {
        try {
            await test();
            console.log('PASS   : ' + name);
        } catch (error) {
            failed += 1;
            console.log('FAIL!  : ' + name + '\n' + (error && error.stack || error));
        }
    }
    console.log('Totals: ' + (Object.keys(tests).length - failed) + ' passed, ' + failed + ' failed');
    process.exit(failed ? 1 : 0);
})();

'use strict';
// The host's front door: what it tells a client it turns away before any WebSocket opens
// (over TLS and plain TCP), and the line each such client leaves in its log.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const tls = require('tls');
const { execFile, execFileSync } = require('child_process');
const { startHost, sleep, rawSocket, recordAnswer, closedWithin, helloLess } = require('./host_helpers');

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tulmo-front-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The host's certificate for 127.0.0.1, and another that a client may trust instead.
function certificates() {
  const dir = tempDir();
  const make = (name) => {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', path.join(dir, `${name}.key`), '-out', path.join(dir, `${name}.pem`), '-days', '2', '-subj', `/CN=${name}`,
      '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
    return { cert: path.join(dir, `${name}.pem`), key: path.join(dir, `${name}.key`) };
  };
  return { host: make('host'), other: make('other') };
}

// Resolves once the host's log holds `line`; false when it does not within 30 s.
async function logShows(host, line) {
  for (let i = 0; i < 600; i++) {
    if (host.out().split('\n').includes(line)) return true;
    await sleep(50);
  }
  return false;
}

async function expectLine(host, line, what) {
  assert.ok(await logShows(host, line), `${what}: no line ${JSON.stringify(line)}\n${host.out()}`);
}

const UPGRADE = 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n';

// A TLS connection from `localAddress` that takes any certificate; resolves once secure.
function tlsSocket(port, localAddress, options = {}) {
  return new Promise((resolve, reject) => {
    const s = tls.connect({ port, host: '127.0.0.1', localAddress, rejectUnauthorized: false, ...options }, () => resolve(s));
    s.on('error', reject);
  });
}

// Writes `request` on `s` and resolves with the whole answer once the host closes.
async function answerTo(s, request) {
  recordAnswer(s);
  s.on('error', () => {});
  if (request) s.write(Buffer.from(request, 'latin1'));
  assert.strictEqual(await closedWithin(s, 30000), 'closed', 'the host kept the connection open');
  return s.answer();
}

test('the front door', { concurrency: true }, async (t) => {
  const certs = certificates();
  const runs = [];

  runs.push(t.test('the TLS host logs each client that cannot get in, with why', async () => {
    const host = await startHost(['--cert', certs.host.cert, '--key', certs.host.key]);
    try {
      // ws:// to a wss:// host, and bytes that are neither: closed without a byte, as a TLS
      // server does, and logged.
      const plain = [
        ['a ws:// request', '127.0.0.60', `GET /net/x HTTP/1.1\r\nHost: h\r\n${UPGRADE}\r\n`,
          'refused 127.0.0.60 request: closed a plain HTTP request: this host serves wss://, not ws://'],
        ['no TLS at all', '127.0.0.61', 'hello there, this is no TLS\r\n\r\n',
          'refused 127.0.0.61 request: closed not a TLS handshake: this host serves wss://'],
      ];
      for (const [what, address, request, line] of plain) {
        const answer = await answerTo(await rawSocket(host.port, address), request);
        assert.strictEqual(answer, '', what);
        await expectLine(host, line, what);
      }
      // A client whose trust store lacks the host's certificate: OpenSSL's client ends the
      // handshake with an alert.
      await new Promise((resolve) => {
        const child = execFile('openssl', ['s_client', '-connect', `127.0.0.1:${host.port}`, '-verify_return_error',
          '-CAfile', certs.other.cert], { timeout: 60000 }, () => resolve());
        child.stdin.end();
      });
      await expectLine(host, 'ended 127.0.0.1 connection in the TLS handshake: the client does not trust the host\'s certificate ' +
        '(TLS alert "unknown ca")', 'an untrusted certificate');
      // A client that hangs up in the handshake without saying why (Node's own client checks the
      // certificate only once it has the host's part of the handshake).
      await assert.rejects(tlsSocket(host.port, '127.0.0.62', { rejectUnauthorized: true }), /self[- ]signed/);
      await expectLine(host, 'ended 127.0.0.62 connection in the TLS handshake: the client hung up', 'a client that hangs up');
      // A client that speaks only TLS versions the host does not.
      await assert.rejects(tlsSocket(host.port, '127.0.0.63', { minVersion: 'TLSv1', maxVersion: 'TLSv1.1', ciphers: 'DEFAULT@SECLEVEL=0' }));
      await expectLine(host, 'refused 127.0.0.63 connection: closed the TLS handshake failed: the client offers only ' +
        'TLS versions the host does not take (unsupported protocol)', 'an old TLS version');
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  // Clients that send bytes that are no TLS and reset the connection (SO_LINGER 0) at once or a
  // few milliseconds on, while the host's handshake fails: most have reset it before the host
  // has even accepted it, when Node no longer gives their address. Each has its line, shown
  // or counted, and every line names its client's address; each address has a line shown.
  runs.push(t.test('the TLS host names the address of every client that resets in a handshake that fails', async () => {
    const host = await startHost(['--cert', certs.host.cert, '--key', certs.host.key]);
    try {
      const addresses = Array.from({ length: 10 }, (_, i) => `127.0.1.${i + 1}`);
      const resets = [];
      for (const address of addresses) {
        for (let i = 0; i < 30; i++) {
          resets.push(rawSocket(host.port, address).then((s) => new Promise((resolve) => {
            s.on('error', () => {});
            s.once('close', resolve);
            s.write('hello there, this is no TLS\r\n\r\n');
            if (i % 3 === 0) s.resetAndDestroy();
            else setTimeout(() => s.resetAndDestroy(), i % 3);
          })));
        }
      }
      await Promise.all(resets);
      const about = /^(?:(?:refused|ended|closed) (\S+) .*|\((\d+) more [a-z ]+ from (.+) not shown\))$/;
      const read = () => {
        const lines = host.out().split('\n').filter((l) => l !== '' && !/^(?:limits:|listening on) /.test(l));
        return { lines, told: lines.reduce((n, l) => n + Number(about.exec(l)?.[2] ?? 1), 0) };
      };
      for (let i = 0; i < 600 && read().told < resets.length; i++) await sleep(50);
      const { lines, told } = read();
      const unnamed = lines.filter((l) => !addresses.includes(about.exec(l)?.[1] ?? about.exec(l)?.[3]));
      assert.deepStrictEqual(unnamed, [], host.out());
      assert.strictEqual(told, resets.length, host.out());
      const shown = new Set(lines.map((l) => about.exec(l)[1]));
      assert.deepStrictEqual(addresses.filter((a) => !shown.has(a)), [], host.out());
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a CONNECT request is answered 405 and logged, over TCP and TLS', async () => {
    const [plain, secure] = await Promise.all([startHost(), startHost(['--cert', certs.host.cert, '--key', certs.host.key])]);
    try {
      const reason = 'CONNECT asks for a proxy: this host only opens WebSockets to its rooms';
      const cases = [
        ['over TCP', plain, () => rawSocket(plain.port, '127.0.0.64')],
        ['over TLS', secure, () => tlsSocket(secure.port, '127.0.0.64')],
      ];
      for (const [what, host, open] of cases) {
        const answer = await answerTo(await open(), 'CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n');
        assert.match(answer, /^HTTP\/1\.1 405 Method Not Allowed\r\n/, what);
        assert.match(answer, /\r\nAllow: GET\r\n/, what);
        assert.ok(answer.endsWith(`\r\n\r\n${reason}\n`), `${what}: ${JSON.stringify(answer)}`);
        await expectLine(host, `refused 127.0.0.64 CONNECT example.com:443: 405 ${reason}`, what);
      }
    } finally {
      plain.process.kill('SIGKILL');
      secure.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('a request cut at the upgrade deadline is answered 408 and logged, over TCP and TLS', async () => {
    // A short deadline, so that the test waits little for it; a client held up for half of it
    // between connecting and writing its partial request tries again. After each, a WebSocket
    // that never says Hello: the host's deadline ends the request before the Hello limit of
    // twice as long ends that one, while Node's own check of requests, every 30 s, would not.
    const limit = 3;
    const args = ['--upgrade-timeout', String(limit), '--hello-timeout', String(2 * limit)];
    const [plain, secure] = await Promise.all([startHost(args), startHost([...args, '--cert', certs.host.cert, '--key', certs.host.key])]);
    try {
      const partial = 'GET /net/x HTTP/1.1\r\nHost: h\r\n';
      const cases = [
        ['nothing over TCP', plain, '127.0.0.70', () => rawSocket(plain.port, '127.0.0.70'), '', 'HTTP/1.1 408 ',
          `refused 127.0.0.70 connection: 408 no request within ${limit} s`],
        ['a partial request over TCP', plain, '127.0.0.71', () => rawSocket(plain.port, '127.0.0.71'), partial, 'HTTP/1.1 408 ',
          `refused 127.0.0.71 request: 408 the request was not complete within ${limit} s`],
        ['nothing over TLS', secure, '127.0.0.72', () => tlsSocket(secure.port, '127.0.0.72'), '', 'HTTP/1.1 408 ',
          `refused 127.0.0.72 connection: 408 no request within ${limit} s`],
        ['a partial request over TLS', secure, '127.0.0.73', () => tlsSocket(secure.port, '127.0.0.73'), partial, 'HTTP/1.1 408 ',
          `refused 127.0.0.73 request: 408 the request was not complete within ${limit} s`],
        ['no TLS handshake', secure, '127.0.0.74', () => rawSocket(secure.port, '127.0.0.74'), '', '',
          `refused 127.0.0.74 connection: closed no TLS handshake within ${limit} s`],
        ['a partial TLS handshake', secure, '127.0.0.75', () => rawSocket(secure.port, '127.0.0.75'), '\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03',
          '', `refused 127.0.0.75 connection: closed the TLS handshake was not complete within ${limit} s`],
      ];
      const results = await Promise.allSettled(cases.map(async ([what, host, address, open, request, start, line]) => {
        for (let attempt = 0; ; attempt++) {
          const from = host.out().split('\n').length - 1;
          const began = performance.now();
          // A TLS handshake the deadline cut off fails here: that client was held up too.
          const s = await open().catch((e) => {
            if (attempt >= 5) throw e;
            return null;
          });
          if (!s) continue;
          recordAnswer(s);
          s.on('error', () => {});
          if (request) s.write(Buffer.from(request, 'latin1'));
          const late = performance.now() - began >= (limit * 1000) / 2;
          const afterClosed = helloLess(`${host.url}/net/after${attempt}`, { localAddress: address, rejectUnauthorized: false });
          assert.strictEqual(await closedWithin(s, 30000), 'closed', what);
          assert.strictEqual(await afterClosed, '1008 no hello', what);
          if (late && attempt < 5) continue;
          const answer = s.answer();
          if (start) {
            const reason = line.replace(/^.*: 408 /, '');
            assert.ok(answer.startsWith(start) && answer.endsWith(`\r\n\r\n${reason}\n`), `${what}: ${JSON.stringify(answer)}`);
          } else {
            assert.strictEqual(answer, '', what);
          }
          await expectLine(host, line, what);
          const noHello = `closed ${address} /net/after${attempt}: 1008 no hello`;
          await expectLine(host, noHello, what);
          const lines = host.out().split('\n');
          assert.ok(lines.indexOf(line, from) >= 0 && lines.indexOf(noHello, from) > lines.indexOf(line, from), `${what}\n${host.out()}`);
          return;
        }
      }));
      assert.deepStrictEqual(results.filter((r) => r.status === 'rejected').map((r) => r.reason.message), []);
    } finally {
      plain.process.kill('SIGKILL');
      secure.process.kill('SIGKILL');
    }
  }));

  runs.push(t.test('the host agrees to no WebSocket subprotocol a client offers', async () => {
    const host = await startHost();
    try {
      for (const offered of ['chat.v1', 'mqtt', 'chat.v1, mqtt']) {
        const s = recordAnswer(await rawSocket(host.port));
        s.write(`GET /net/sub HTTP/1.1\r\nHost: h\r\n${UPGRADE}Sec-WebSocket-Protocol: ${offered}\r\n\r\n`);
        for (let i = 0; i < 600 && !s.answer().includes('\r\n\r\n'); i++) await sleep(50);
        const head = s.answer().split('\r\n\r\n')[0];
        assert.match(head, /^HTTP\/1\.1 101 /, offered);
        assert.doesNotMatch(head, /sec-websocket-protocol/i, `${offered}: ${head}`);
        s.destroy();
      }
    } finally {
      host.process.kill('SIGKILL');
    }
  }));

  await Promise.all(runs);
});

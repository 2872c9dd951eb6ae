'use strict';
// A reverse proxy of the tests' own, as an operator puts one in front of the host: it listens
// on 127.0.0.80, opens a connection to the host from that address for each client, passes the
// client's request on with one more X-Forwarded-For header after the client's own (which stay
// as they came), naming the address the client connects from, and then passes the bytes both
// ways as they come.
const net = require('net');

const PROXY_ADDRESS = '127.0.0.80';
const HEAD_END = Buffer.from('\r\n\r\n');

// Resolves with { port, url, close() } once it listens; `hostPort` is the host's on 127.0.0.1.
function startProxy(hostPort, address = PROXY_ADDRESS) {
  const sockets = new Set();
  const track = (s) => {
    sockets.add(s);
    s.on('error', () => {});
    s.once('close', () => sockets.delete(s));
    return s;
  };
  const server = net.createServer((client) => {
    track(client);
    let head = Buffer.alloc(0);
    const read = (d) => {
      head = Buffer.concat([head, d]);
      const end = head.indexOf(HEAD_END);
      if (end < 0) return;
      client.off('data', read);
      client.pause();
      const upstream = track(net.connect({ port: hostPort, host: '127.0.0.1', localAddress: address }));
      const forwarded = `X-Forwarded-For: ${client.remoteAddress}\r\n\r\n`;
      upstream.write(Buffer.concat([head.subarray(0, end + 2), Buffer.from(forwarded, 'latin1'), head.subarray(end + 4)]));
      client.pipe(upstream);
      upstream.pipe(client);
      // What one side still has on its way goes out before the other side's end.
      client.once('close', () => upstream.end());
      upstream.once('close', () => client.end());
      client.resume();
    };
    client.on('data', read);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, address, () => {
      const { port } = server.address();
      resolve({
        port,
        url: `ws://${address}:${port}`,
        close: () => {
          server.close();
          for (const s of sockets) s.destroy();
        },
      });
    });
  });
}

module.exports = { startProxy, PROXY_ADDRESS };

// The SMTP test server of the e-mail alert tests, on the npm package smtp-server, listening on
// 127.0.0.1 only. It writes the dialogue to a log file, one line each: "C: command" for what the
// client sent (the AUTH LOGIN lines too, as received), "S: reply" for the answers,
// "TLS name=<server name>" when a TLS session starts, "MESSAGE <JSON text>" for the DATA received.
//   node smtp-peer.js --mode plain|starttls|implicit [--tls key.pem,cert.pem] --log FILE
//        [--user NAME --pass PASSWORD] [--refuse auth|mail|rcpt|rcpt2|data [--code NNN]]
//        [--scenario split|silent|midclose]
// --refuse answers that step with its usual refusal (535, 550, 550 on every or the second RCPT
// TO, 554 after the data), or with the code NNN. The scenarios are plain-text servers of their
// own, for what smtp-server never does: split sends the greeting and every reply three bytes at a
// time, silent accepts and never says a word, midclose sends half a greeting and closes.
'use strict';
const fs = require('fs');
const net = require('net');
const {SMTPServer} = require('smtp-server');
const {options, tlsOptions, sendInPieces} = require('./common');

const opts = options({mode: 'plain', tls: '', log: '', user: 'alerts', pass: 'secret', refuse: '',
                      code: '', scenario: ''});

function log(line) {
  if (opts.log) fs.appendFileSync(opts.log, line + '\n');
}

// A logger in the form the package expects; only the commands and replies are kept.
const logger = {
  debug(meta, format, ...args) {
    if (meta && (meta.tnx === 'command' || meta.tnx === 'send')) {
      log(format + ' ' + args.join(' '));
    }
  },
  info() {},
  warn() {},
  error() {},
  trace() {},
  fatal() {},
  child() {
    return logger;
  },
};

function refusal(code, text) {
  const err = new Error(text);
  err.responseCode = opts.code ? Number(opts.code) : code;
  return err;
}

const settings = {
  name: 'smtp.test',
  banner: 'zelmo test peer',
  logger,
  authMethods: ['LOGIN'],
  authOptional: true,
  // No reverse lookup of the client: the greeting comes at once, whatever the resolver does.
  disableReverseLookup: true,
  allowInsecureAuth: true,
  secure: opts.mode === 'implicit',
  disabledCommands: opts.mode === 'plain' ? ['STARTTLS'] : [],
  onSecure(socket, session, callback) {
    log('TLS name=' + (socket.servername || ''));
    callback();
  },
  onAuth(auth, session, callback) {
    if (opts.refuse === 'auth' || auth.username !== opts.user || auth.password !== opts.pass) {
      return callback(refusal(535, 'Authentication credentials invalid'));
    }
    callback(null, {user: auth.username});
  },
  onMailFrom(address, session, callback) {
    if (opts.refuse === 'mail') return callback(refusal(550, 'Sender refused'));
    callback();
  },
  onRcptTo(address, session, callback) {
    session.rcptCount = (session.rcptCount || 0) + 1;
    if (opts.refuse === 'rcpt' || (opts.refuse === 'rcpt2' && session.rcptCount === 2)) {
      return callback(refusal(550, 'No such user here'));
    }
    callback();
  },
  onData(stream, session, callback) {
    const chunks = [];
    stream.on('data', (c) => chunks.push(c));
    stream.on('end', () => {
      log('MESSAGE ' + JSON.stringify(Buffer.concat(chunks).toString('latin1')));
      if (opts.refuse === 'data') return callback(refusal(554, 'Message refused'));
      callback(null, 'Queued as 1');
    });
  },
};
if (opts.tls) Object.assign(settings, tlsOptions(opts.tls));

// The plain-text servers of the scenarios: a minimal dialogue that accepts everything.
function scriptedServer() {
  const greeting = Buffer.from('220 smtp.test ESMTP zelmo test peer\r\n', 'latin1');
  const send = (socket, text) => {
    log('S: ' + text.replace(/\r\n$/, ''));
    sendInPieces(socket, Buffer.from(text, 'latin1'), 3, 5, text.startsWith('221'));
  };
  const server = net.createServer((socket) => {
    socket.on('error', () => {});
    if (opts.scenario === 'silent') return;
    if (opts.scenario === 'midclose') {
      sendInPieces(socket, greeting.subarray(0, 11), 0, 0, true);
      return;
    }
    send(socket, greeting.toString('latin1'));
    let inbox = '';
    let inData = false;
    socket.on('data', (bytes) => {
      inbox += bytes.toString('latin1');
      for (;;) {
        if (inData) {
          const end = inbox.indexOf('\r\n.\r\n');
          if (end < 0) return;
          log('MESSAGE ' + JSON.stringify(inbox.slice(0, end + 2)));
          inbox = inbox.slice(end + 5);
          inData = false;
          send(socket, '250 Queued as 1\r\n');
          continue;
        }
        const end = inbox.indexOf('\r\n');
        if (end < 0) return;
        const line = inbox.slice(0, end);
        inbox = inbox.slice(end + 2);
        log('C: ' + line);
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === 'DATA') {
          inData = true;
          send(socket, '354 End data with <CR><LF>.<CR><LF>\r\n');
        } else if (verb === 'QUIT') {
          send(socket, '221 Bye\r\n');
        } else {
          send(socket, '250 OK\r\n');
        }
      }
    });
  });
  server.on('error', () => {});
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write('LISTENING ' + server.address().port + '\n');
  });
}

if (['split', 'silent', 'midclose'].includes(opts.scenario)) {
  scriptedServer();
} else {
  const server = new SMTPServer(settings);
  server.on('error', () => {});
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write('LISTENING ' + server.server.address().port + '\n');
  });
}

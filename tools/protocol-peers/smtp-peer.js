// The SMTP test server of the e-mail alert tests, on the npm package smtp-server, listening on
// 127.0.0.1 only. It writes the dialogue to a log file, one line each: "C: command" for what the
// client sent (the AUTH LOGIN lines too, as received), "S: reply" for the answers,
// "TLS name=<server name>" when a TLS session starts, "MESSAGE <JSON text>" for the DATA received.
//   node smtp-peer.js --mode plain|starttls|implicit [--tls key.pem,cert.pem] --log FILE
//        [--user NAME --pass PASSWORD] [--refuse auth|mail|rcpt2|data]
'use strict';
const fs = require('fs');
const {SMTPServer} = require('smtp-server');
const {options, tlsOptions} = require('./common');

const opts = options({mode: 'plain', tls: '', log: '', user: 'alerts', pass: 'secret', refuse: ''});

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
  err.responseCode = code;
  return err;
}

const settings = {
  name: 'smtp.test',
  banner: 'zelmo test peer',
  logger,
  authMethods: ['LOGIN'],
  authOptional: true,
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
    if (opts.refuse === 'rcpt2' && session.rcptCount === 2) {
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

const server = new SMTPServer(settings);
server.on('error', () => {});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write('LISTENING ' + server.server.address().port + '\n');
});

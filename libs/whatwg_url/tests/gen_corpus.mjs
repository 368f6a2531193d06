// Writes a deterministic corpus of URL inputs and what Node's URL class (a
// WHATWG URL Standard implementation) makes of them.
//
//   node gen_corpus.mjs OUT.tsv
//
// One record per line, tab-separated:
//   base  input  ok  href  protocol  username  password  hostname  port
//   pathname  search  hash
// "ok" is 1 or 0; on 0 the remaining fields are empty. In every field "\" is
// written as "\\" and code points below U+0020 and U+007F as "\xHH".
import { writeFileSync } from 'node:fs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node gen_corpus.mjs OUT.tsv');
  process.exit(2);
}

// mulberry32: small seeded PRNG so the corpus is the same on every run.
let seed = 0x5eed1234;
function rand() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(rand() * n);
const pick = (a) => a[int(a.length)];
const chance = (p) => rand() < p;

const specialSchemes = ['http', 'https', 'ws', 'wss', 'ftp', 'file', 'HTTP', 'hTtPs', 'WSS', 'FILE'];
const otherSchemes = ['sc', 'foo+bar', 'a.b-c', 'data', 'javascript', 'mailto', 'urn', 'git+ssh', 'x1'];
const badSchemes = ['1http', '+a', 'ht tp', 'ht_tp', 'ü'];
const separators = ['://', '://', '://', ':', ':/', ':\\\\', ':///', ':\\/', ':////', ':/\\', '://\\'];

const userinfos = ['', '', '', '', 'user@', 'user:pass@', ':@', 'user:@', ':pass@', 'a@b@', 'a:b@c:d@',
  'us er:p ss@', '%41:%zz@', 'ü:ß@', 'a:b:c@', '@', 'user;x=y@', 'u[]^|\\`{}@', "a'b\"<>:c?@",
  'a/b@', '\u0001:\u007f@', '@@', 'u:p@@', 'x%40y:%3A@'];

const domains = ['example.com', 'EXAMPLE.COM', 'localhost', 'LOCALHOST', 'localhost.', 'a..b', 'sub.domain.example',
  'xn--bcher-kva.example', 'XN--BCHER-KVA.example', 'bücher.example', 'BÜCHER.example', '☃.com', '例え.テスト',
  'ｆｕｌｌｗｉｄｔｈ.com', 'ß.de', 'faß.de', 'ＡＢＣ.com', 'a\u200Db.com', 'a\u200Cb.com', '\u0627\u0644.com',
  '\u05D0\u05D1.example', '\u05D0.1', 'a.\u05D0', '%41%42.com', '%zz.com', 'a%2Eb', 'ex%00.com', 'xn--a.com', 'xn--.com',
  'xn--ls8h.la', '-a-.com', 'a--b.com', 'ab--c.com', 'a_b.com', 'a*b.com', 'a b', 'a<b', 'a^b', 'a|b', 'a%b',
  'a!b$c&d\'e(f)g*h+i,j;k=l', 'a~b', 'ex\u00ADample.com', 'Ｅｘａｍｐｌｅ．ｃｏｍ', 'ex。ample', '\u0301a.com',
  'xn--xn--a-.com', '%E2%98%83.com', '%C3%BC.de', '%FF.com', '\uFFFD.com', 'a.b.c.d.e.f', 'x.0x', 'x.09', 'foo.1',
  'foo.0x1g', 'a\u0000b', 'a%7Fb', 'é.example', 'İ.com', 'ǅ.com', '\u2488.com', 'a\uD800b.com', '日本語.jp',
  'мойдомен.рф', 'ελληνικά.gr', 'straße.de', 'xn--strae-oqa.de', 'a\u0008b', '%25', 'a.%2e'];

function ipv4Part(max) {
  const v = chance(0.2) ? int(4294967297) : int(max + 2);
  const r = rand();
  if (r < 0.6) return String(v);
  if (r < 0.8) return (chance(0.5) ? '0x' : '0X') + v.toString(16)[chance(0.3) ? 'toUpperCase' : 'toString']();
  return '0' + v.toString(8);
}
function randomIpv4() {
  const n = 1 + int(4) + (chance(0.05) ? 1 : 0);
  const parts = [];
  for (let i = 0; i < n; i++) parts.push(i === n - 1 ? ipv4Part(2 ** (8 * (5 - n))) : ipv4Part(255));
  if (chance(0.05)) parts[int(n)] = '';
  if (chance(0.05)) parts[int(n)] += pick(['g', 'x', '8', '9']);
  let s = parts.join('.');
  if (chance(0.1)) s += '.';
  return s;
}
const ipv4s = ['127.0.0.1', '127.1', '0x7f.1', '0177.0.0.1', '0x7f000001', '2130706433', '4294967295', '4294967296',
  '256.0.0.1', '1.256', '1.2.3.256', '1.2.65536', '1.65536', '1.16777216', '0x', '0x.0x', '09.1', '1.2.3.4.',
  '1.2.3.4..', '1.2.3.4.5', '1..2', '.1', '1.2.3.0x', '0xffffffff', '0xfffffffff', '000000000000000000000000000001',
  '1.2.3.0x100', '1.2.3.4x', '0', '0.0.0.0', '00', '0x0', '08', '0.08', '1.2.3.09', '999999999999999999999',
  '0x100000000', '192.0.2.10', '10.0.0.1', '1.2.3', '0xc0.0250.2.10'];

function hexPiece(v) {
  let s = v.toString(16);
  if (chance(0.15)) s = s.padStart(4, '0');
  if (chance(0.2)) s = s.toUpperCase();
  return s;
}
function randomIpv6() {
  const pieces = [];
  for (let i = 0; i < 8; i++) pieces.push(chance(0.5) ? 0 : (chance(0.5) ? int(16) : int(65536)));
  if (chance(0.1)) { pieces.fill(0, 0, 5); pieces[5] = 0xffff; }
  const v4tail = chance(0.25);
  const words = pieces.map(hexPiece);
  if (v4tail) {
    words.splice(6, 2, [pieces[6] >> 8, pieces[6] & 255, pieces[7] >> 8, pieces[7] & 255].join('.'));
  }
  // Optionally compress some run of zero pieces (not necessarily the longest).
  const n = words.length;
  let text = words.join(':');
  if (chance(0.6)) {
    const runs = [];
    for (let i = 0; i < n; i++) {
      for (let j = i; j < n && /^0+$/.test(words[j]); j++) runs.push([i, j + 1]);
    }
    if (runs.length) {
      const [a, b] = pick(runs);
      text = words.slice(0, a).join(':') + '::' + words.slice(b).join(':');
    }
  }
  if (chance(0.08)) { // break it
    const mutations = [(t) => t + ':', (t) => ':' + t, (t) => t + '::', (t) => t.replace(':', ':::'),
      (t) => t + ':1', (t) => t.replace(/[0-9a-f]/i, 'g'), (t) => t + '.1', (t) => t.replace(':', '%3A'),
      (t) => t + '%eth0', (t) => t.replace(':', ' :')];
    text = pick(mutations)(text);
  }
  return '[' + text + ']';
}
const ipv6s = ['[::1]', '[0:0:0:0:0:0:0:1]', '[::]', '[1::]', '[1:0:0:2::3]', '[1:0::0:2]', '[::ffff:127.0.0.1]',
  '[::ffff:7f00:1]', '[::127.0.0.1]', '[1:2:3:4:5:6:7:8]', '[1:2:3:4:5:6:7:8:9]', '[1:2:3:4:5:6:7::]',
  '[::1:2:3:4:5:6:7]', '[1::2::3]', '[:1]', '[1:]', '[12345::]', '[::1.2.3]', '[::1.2.3.4.5]', '[::01.2.3.4]',
  '[::256.0.0.1]', '[1:2:3:4:5:6:1.2.3.4]', '[1:2:3:4:5:6:7:1.2.3.4]', '[2001:DB8::]', '[fe80::1%eth0]',
  '[ ::1]', '[::1]x', '[v1.a]', '[0:0:1:0:0:0:1:0]', '[1:0:0:1:0:0:1:1]', '[0:0:1:0:0:1:0:0]', '[]', '[', ']',
  '[::1', '::1]', '[2001:db8:0:0:1:0:0:1]', '[2001:0db8:0000:0000:0000:0000:0000:0001]', '[::ffff:0.0.0.0]',
  '[::ffff:1.2.3.4:5]', '[1:2:3:4:5:6:7:8.1]', '[::1.]', '[::.1.2.3]', '[1.2.3.4]', '[::0000]', '[::00000]',
  '[::ffff:255.255.255.255]', '[::1:1.2.3.4]', '[0::0:0]'];

function host() {
  const r = rand();
  if (r < 0.35) return pick(domains);
  if (r < 0.45) return pick(ipv4s);
  if (r < 0.6) return randomIpv4();
  if (r < 0.68) return pick(ipv6s);
  if (r < 0.85) return randomIpv6();
  if (r < 0.9) return '';
  return pick(domains) + '.' + pick(domains);
}

const ports = ['', '', '', '', ':', ':80', ':443', ':21', ':8080', ':0', ':65535', ':65536', ':99999999999',
  ':0080', ':8a', ':-1', ':00000000000000000443', ':1:2', ':\t80', ':08'];

const segments = ['a', 'b', 'x y', '.', '..', '%2e', '%2E', '.%2e', '%2e.', '%2E%2e', '...', 'C:', 'C|', 'c:', 'z|',
  'ü', '€', '😀', 'a"b', '<>', '`{}', '^|', '%zz', '%41', '', "it's", 'a;b=c', '\u0000', 'a\u007fb', '\uD83D',
  '?', 'a%2fb', '%2e%2e%2f', '\u00a0', '\uFEFF', 'ab\\cd', '[]', '@:'];
function path() {
  if (chance(0.15)) return '';
  let s = '';
  const n = 1 + int(5);
  for (let i = 0; i < n; i++) s += (chance(0.15) ? '\\' : '/') + pick(segments);
  if (chance(0.2)) s += '/';
  return s;
}
const queries = ['', '', '', '?', '?a=b', '?a b\'c"<>', '?ü', '?%zz', '?a?b', '?`{}^|', '?\u0000\u001f\u007f', '?€=😀',
  '?a\\b', "?'"];
const fragments = ['', '', '', '#', '#a', '#a b`<>"', '#ü', '##', '#%zz', '#a?b#c', '#\u0000', '#{}|^'];

function sprinkle(s) {
  // Tabs and newlines anywhere, C0 controls and spaces at the edges.
  if (chance(0.1)) {
    const i = int(s.length + 1);
    s = s.slice(0, i) + pick(['\t', '\n', '\r', '\r\n']) + s.slice(i);
  }
  if (chance(0.05)) s = pick([' ', '\u0000', '\u001f', '  \t', '\u000c']) + s;
  if (chance(0.05)) s = s + pick([' ', '\u0000', '\u001f', ' \n ', '\u000b']);
  if (chance(0.01)) s = pick(['\u00a0', '\uFEFF']) + s;
  return s;
}

function randomUrl() {
  const r = rand();
  let scheme;
  if (r < 0.65) scheme = pick(specialSchemes);
  else if (r < 0.95) scheme = pick(otherSchemes);
  else scheme = pick(badSchemes);
  const sep = chance(0.8) ? '://' : pick(separators);
  const auth = chance(0.15) ? '' : pick(userinfos) + host() + (chance(0.3) ? pick(ports) : '');
  return sprinkle(scheme + sep + auth + path() + pick(queries) + pick(fragments));
}

const fixed = [
  'HTTPS://192.0.2.10:443/api/', 'http://[0:0:0:0:0:0:0:1]/', 'https://[::ffff:7f00:1]/',
  'https://[2001:DB8:0:0:0:0:0:1]/', 'https://', 'http://localhost./', 'https://a b/', 'https://:@host/',
  'https://localhost/?', 'http://127.1/', 'https://bücher.example/', 'http://LOCALHOST:80/',
  'file:///C:/x/../..', 'file://localhost/etc', 'file://host/C:/x', 'file:C|/x', 'file:/C|/..', 'file://C|/x',
  'file:..', 'file:///', 'file://', 'file:', 'file:\\\\server\\share', 'file:///c:/../../d',
  'sc:', 'sc:/', 'sc://', 'sc:///', 'sc://@/', 'sc://u@', 'sc://:1/', 'sc://h:/', 'sc://[::1]:x', 'sc:/.//x',
  'sc:/..//x', 'sc://h/..//x', 'data:text/plain,a b', 'javascript:alert(1)', 'mailto:a@b.c', 'sc:a b ?q #f',
  'http:', 'http:/', 'http://', 'http:///h', 'http:\\\\h\\p', 'http://h:80@x/', 'http://@h', 'http://a@/',
  'http://user@:80/', 'http://h:0/', 'ws://h:80/', 'wss://h:443/', 'ftp://h:21/', 'ws://h:443/', 'http://h/%2e%2E',
  'http://h/a/%2e./b', 'http://h/a/b/..?', 'http://h/a/.#', 'nonspecial:/.//', 'nonspecial:/..//p', 'http://0x7f.1/',
  'sc:a  ?q', 'sc:a  #f', 'sc:a \t ?q', 'http://h/ a', 'http://[::1]:65535', 'http://%5B::1%5D/', 'http://[::1%5D/',
  'http://ß%2Ede', 'http://a.b.c.d.e.f.g.h.1', 'http://1.2.3.4.5.6', 'http://\u0661.com', 'http://a.\u0661',
  'file://xn--n3h/', 'file://1.2.3.4/x', 'file://[::1]/x', 'file://0x7f.1/x', 'file:///./C:/x', 'file:///C:/../../x',
  'file://h:80/', 'file://localhost', 'file://localhost./x', 'file:/\\/h/x', 'file:c:/x/..', 'file:///C%3A/x',
  'http://h/\uD800', 'http://\uD800.com/', 'sc://a\u0000b/', 'sc://a%00b/', 'sc://ü/', 'sc://%C3%BC/',
  'sc://[::1', 'sc://]/', 'http://h:/', 'http://h:/x', 'sc://h:/x', 'http://[1:2:3:4:5:6:7:8]:080/',
  'https://\u00A0h/', 'https://h\u3002com/', 'https://a\uFF0Eb/', 'https://%E3%80%82/', 'http://1.2.3.4%2E/',
  'http://0..0x300/', 'http://0x100.1/', 'http://1.0x1000000/', 'http://1.2.0x10000/', 'http://255.255.255.255.',
];

const bases = ['http://example.com/a/b?c#d', 'file:///C:/dir/file', 'file://host/x/y', 'sc://host/a/b',
  'sc:opaque?q#f', 'https://u:p@h:8443/x/y/z', 'file:///', 'sc:/p/q'];
const relatives = ['', 'x', './x', '../x', '/x', '//h/x', '?q', '#f', '\\\\x', 'C|/x', 'file:x', 'http:x',
  'http:/x', 'sc:x', '../../../..', '.', '..', '/C:/..', '//', '///x', 'C:', '\\x', 'x?y#z', '%2e%2e/x', 'https:x',
  '//[::1]:80/', 'a:b', '/..//x', '#', '?', 'file:/x', 'file://h/..', 'file:C:/y', '/c|/x', '..\\..\\x'];

const records = [];
for (const input of fixed) records.push(['', input]);
for (const b of bases) for (const r of relatives) records.push([b, r]);
for (let i = 0; i < 10000; i++) records.push(['', randomUrl()]);
for (let i = 0; i < 1000; i++) records.push([pick(bases), sprinkle(pick(relatives) + path() + pick(queries) + pick(fragments))]);

const esc = (s) => s.replace(/[\\\u0000-\u001f\u007f]/g,
  (c) => (c === '\\' ? '\\\\' : '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0')));

const lines = [];
for (const [base, input] of records) {
  let u = null;
  try {
    u = base ? new URL(input, base) : new URL(input);
  } catch {
    u = null;
  }
  const fields = u
    ? [base, input, '1', u.href, u.protocol, u.username, u.password, u.hostname, u.port, u.pathname, u.search, u.hash]
    : [base, input, '0', '', '', '', '', '', '', '', '', ''];
  lines.push(fields.map(esc).join('\t'));
}
writeFileSync(out, lines.join('\n') + '\n');

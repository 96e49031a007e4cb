// Seeded inputs for the number helpers and the answers node itself gives,
// in the request/answer line format of core/src/base/number_batch.h.
// Shared by the differential check and the benchmarks.

// mulberry32: small, fast and the same sequence on every run.
export function makeRandom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (n) => Math.floor(next() * n);
  next.u32 = () => Math.floor(next() * 4294967296) >>> 0;
  next.pick = (list) => list[next.int(list.length)];
  return next;
}

const view = new DataView(new ArrayBuffer(8));

export function hexOfDouble(x) {
  view.setFloat64(0, x);
  return view.getUint32(0).toString(16).padStart(8, '0') + view.getUint32(4).toString(16).padStart(8, '0');
}

function doubleOfBits(hi, lo) {
  view.setUint32(0, hi >>> 0);
  view.setUint32(4, lo >>> 0);
  return view.getFloat64(0);
}

// The neighbour `steps` ulps away (towards +Infinity for steps > 0).
export function ulpStep(x, steps) {
  view.setFloat64(0, x);
  let bits = view.getBigUint64(0);
  const negative = (bits >> 63n) === 1n;
  for (let i = 0; i < Math.abs(steps); i++) {
    const up = (steps > 0) !== negative;
    if (bits === 0n && !up) { bits = (1n << 63n) | 1n; continue; }  // +0 down -> -min
    if (bits === (1n << 63n) && up) { bits = 1n; continue; }        // -0 up -> +min
    bits = up ? bits + 1n : bits - 1n;
  }
  view.setBigUint64(0, bits);
  return view.getFloat64(0);
}

export function hexOfText(t) {
  return Buffer.from(t, 'utf8').toString('hex');
}

function answerDouble(v) {
  return Number.isNaN(v) ? 'NaN' : hexOfDouble(v);
}

// Doubles that stress the helpers; `ties` collects [x, digits] pairs whose
// exact value lies halfway between two results of toFixed(digits).
export function makeDoubles(random, count) {
  const out = [];
  const ties = [];
  const sign = (x) => (random() < 0.5 ? -x : x);
  const push = (x) => out.push(x);
  const around = (x, span) => {
    for (let s = -span; s <= span; s++) push(ulpStep(x, s));
  };

  // Powers of ten and their neighbours over the whole range.
  for (let p = -324; p <= 308; p++) {
    const x = Number(`1e${p}`);
    around(x, 2);
    around(-x, 1);
    around(Number(`5e${p}`), 1);
  }
  // Subnormals, the smallest normals and the largest values.
  for (let i = 1; i <= 600; i++) push(doubleOfBits(0, i));
  for (let i = 0; i < 1500; i++) push(sign(doubleOfBits(random.int(0x100000), random.u32())));
  around(2.2250738585072014e-308, 3);
  around(Number.MAX_VALUE, 3);
  for (let i = 0; i < 1500; i++) push(sign(doubleOfBits(0x7c000000 + random.int(0x3f00000), random.u32())));
  // Integers near 2^53 and halves near 2^52, where adding 0.5 misrounds.
  for (let k = -1500; k <= 1500; k++) push(sign(2 ** 53 + k));
  for (let k = -500; k <= 500; k++) push(sign(2 ** 52 + k + 0.5));
  // toFixed's switch to String(x) at 1e21.
  around(1e21, 40);
  around(-1e21, 5);
  around(999999999999999900000, 5);
  around(1e21 - 65536 * 2, 3);
  // Math.round's halves and their neighbours.
  for (let k = -1500; k <= 1500; k++) around(k + 0.5, 1);
  around(0.49999999999999994, 2);
  // Exact halves of toFixed: k/8 and odd k / 2^n sit on a tie at n - 1 digits.
  for (let i = 0; i < 4000; i++) {
    const x = sign(random.int(8 * 10000) / 8);
    around(x, 1);
    ties.push([x, 2]);
  }
  for (let i = 0; i < 12000; i++) {
    const n = 1 + random.int(40);
    const bits = 1 + random.int(Math.min(52, n + 20));
    const k = 2 * Math.floor(random() * 2 ** (bits - 1)) + 1;  // odd, exact
    const x = sign(k / 2 ** n);
    around(x, 1);
    if (n - 1 <= 20) ties.push([x, n - 1]);
  }
  // Values as G-code writes them: few decimals, and halves of them.
  for (let i = 0; i < 15000; i++) {
    const d = random.int(7);
    push(sign(random.int(10 ** (1 + random.int(8))) / 10 ** d));
    push(sign((random.int(100000) + 0.5) / 10 ** d));
  }
  // Anything at all.
  while (out.length < count) push(doubleOfBits(random.u32(), random.u32()));
  return { doubles: out, ties };
}

const TOKENS = [
  '0', '1', '5', '9', '00', '123', '.', '.', 'e', 'E', '+', '-', ' ', '\t', '\n', '\r', '\v', '\f',
  '\u00a0', '\ufeff', '\u2000', '\u200a', '\u2028', '\u3000', '\u1680', '\u202f', '\u205f',
  '\u200b', '\u0085', '\u180e', 'x', 'X', '0x', '0X', '0b', '0o', 'Infinity', 'Inf', 'NaN',
  'a', 'f', 'F', 'z', 'Z', '_', '\u00e1', 'e400', 'e-400', '9'.repeat(30), '1'.repeat(400),
  '0'.repeat(320), '7fffffffffffffffff',
];

const ODD_TEXTS = [
  '', ' ', '1.2.3', '.5', '-.5', '+.5', '.', '-', '+', '5.', '-0', '+0', '0', '1e', '1e+', '1e-',
  '1e3', '1E3', '1e+3', '1e-3', '1e3.5', '12px', ' 12 ', '\u00a0 \ufeff7\u3000', 'Infinity',
  '-Infinity', '+Infinity', 'Infinityx', 'infinity', 'INFINITY', 'NaN', '0x1F', '0X1f', '-0x1F',
  '0x', '0o17', '0b101', '0b2', '0o8', '007', '08', '1_000', '1,5', '\u0085 1', '\u200b1',
  '9'.repeat(400), '0.' + '0'.repeat(400) + '1', '1'.repeat(400) + 'e-400', '1e-400', '1e400',
  '2.2250738585072011e-308', '4.9e-324', '2.4703282292062327e-324', '2.4703282292062328e-324',
  '1.7976931348623157e308', '1.7976931348623158e308', '1.7976931348623159e308',
  '9007199254740993', '9007199254740993.0000000001', '0x20000000000001', '0x20000000000003',
  '0x' + 'f'.repeat(300), '0b' + '1'.repeat(60), '0o' + '7'.repeat(30), '1e99999999999999999999',
];

// Texts, [radix, text] pairs for parseInt, [allowPlus, text] for scanDecimal.
export function makeTexts(random, count) {
  const texts = [...ODD_TEXTS];
  while (texts.length < count) {
    let t = '';
    const n = 1 + random.int(8);
    for (let i = 0; i < n; i++) t += random.pick(TOKENS);
    texts.push(t);
  }
  return texts;
}

const RADIXES = [0, 10, 10, 16, 2, 8, 36, 7, 3, 32, 1, 37, -1];

// The request lines and node's answers.
export function makeCases(seed = 20261216, doubleCount = 120000, textCount = 20000) {
  const random = makeRandom(seed);
  const { doubles, ties } = makeDoubles(random, doubleCount);
  const texts = makeTexts(random, textCount);
  const req = [];
  const ans = [];
  const ask = (line, answer) => {
    req.push(line);
    ans.push(answer);
  };
  for (const x of doubles) {
    const h = hexOfDouble(x);
    const s = String(x);
    ask(`s ${h}`, s);
    ask(`r ${h}`, answerDouble(Math.round(x)));
    ask(`p ${hexOfText(s)}`, answerDouble(parseFloat(s)));
    const d1 = random.int(21);
    const d2 = random() < 0.02 ? random.int(101) : random.int(7);
    ask(`f ${h} ${d1}`, x.toFixed(d1));
    if (d2 !== d1) ask(`f ${h} ${d2}`, x.toFixed(d2));
  }
  for (const [x, d] of ties) {
    const h = hexOfDouble(x);
    ask(`f ${h} ${d}`, x.toFixed(d));
    if (d > 0) ask(`f ${h} ${d - 1}`, x.toFixed(d - 1));
    ask(`f ${h} ${d + 1}`, x.toFixed(d + 1));
  }
  for (const t of texts) {
    const th = hexOfText(t);
    ask(`p ${th}`, answerDouble(parseFloat(t)));
    ask(`n ${th}`, answerDouble(Number(t)));
    ask(`t ${th}`, hexOfText(t.trim()));
    const radix = random.pick(RADIXES);
    ask(`i ${radix} ${th}`, answerDouble(parseInt(t, radix)));
    if (radix !== 10) ask(`i 10 ${th}`, answerDouble(parseInt(t, 10)));
    for (const plus of [0, 1]) {
      const m = (plus ? /^[-+]?(?:\d+\.?\d*|\.\d+)/ : /^-?(?:\d+\.?\d*|\.\d+)/).exec(t);
      ask(`g ${plus} ${th}`, m ? `${m[0].length}:${answerDouble(Number(m[0]))}` : 'none');
    }
  }
  return { requests: req, answers: ans, doubleCount: doubles.length, textCount: texts.length };
}

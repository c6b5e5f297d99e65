// The game in a browser, measured (docs/performance.md, "The game in a
// browser"). Run through bench/web_page.sh, which pins it and everything it
// starts to a few cores:
//
//   page weight   every file of the page folder by kind (module, script,
//                 data, font, page), raw, gzip -9 and brotli q11
//   to the lobby  navigation start to window.chroma.ready (signed in, the
//                 lobby shown) in a fresh browser context (nothing cached),
//                 on loopback; median of RUNS (after one navigation not
//                 counted, which also starts the browser's processes), beside the same for the
//                 stand-in page (tests/web/browser/standin: the browser, the
//                 server and the sign-in without the game), their ratio
//   frame time    one {"frames":1} driver command of a run (simulate 1/60 s
//                 and render), timed by the page's own clock around
//                 window.chroma.command, and again until one pixel read
//                 back shows the frame drawn; median and 90th percentile
//                 over a run of FRAMES frames (a good step every 9), beside
//                 the stand-in's command
//   page weight   also the files packed in the .data file (fonts, sounds)
//
// Needs the npm packages of tests/web/browser (./dev deps) and the page
// folder (./dev web). Usage: node bench/web_page.mjs [runs] [frames]
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import * as lib from "../tests/web/browser/lib.mjs";

const runs = Number(process.argv[2] || 5);
const frames = Number(process.argv[3] || 600);
const standInFolder = path.join(lib.here, "standin");

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const n = v.length;
  return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
function percentile(values, p) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor(p * v.length))];
}

function kindOf(name) {
  const ext = path.extname(name).toLowerCase();
  if (ext === ".wasm") return "module (.wasm)";
  if (ext === ".js" || ext === ".mjs") return "script (.js)";
  if (ext === ".data") return "data (.data)";
  if ([".ttf", ".otf", ".woff", ".woff2"].includes(ext)) return "font subset";
  if (ext === ".html" || ext === ".css") return "page (.html, .css)";
  return "other";
}

function files(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...files(full));
    else if (entry.isFile()) out.push(full);
  }
  return out;
}

function compressed(bytes) {
  const gz = zlib.gzipSync(bytes, { level: 9 }).length;
  const br = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                                                        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } }).length;
  return { gz, br };
}

// The files packed in a .data file, from the index in the script beside it
// (emscripten's file packager: "filename":"/data/...","start":N,"end":M).
function packedFiles(folder) {
  const out = [];
  for (const js of files(folder).filter((f) => f.endsWith(".js"))) {
    const data = js.replace(/\.js$/, ".data");
    let bytes;
    try { bytes = readFileSync(data); } catch { continue; }
    const text = readFileSync(js, "utf8");
    for (const m of text.matchAll(/"filename":"([^"]+)","start":(\d+),"end":(\d+)/g))
      out.push({ name: m[1], bytes: bytes.subarray(Number(m[2]), Number(m[3])) });
  }
  return out;
}

function packedKind(name) {
  const ext = path.extname(name).toLowerCase();
  if ([".ttf", ".otf", ".woff", ".woff2"].includes(ext)) return "  in .data: font subset";
  if ([".wav", ".ogg", ".mp3"].includes(ext)) return "  in .data: sounds";
  return "  in .data: other";
}

function pageWeight(folder) {
  const kinds = new Map();
  const add = (kind, raw, gz, br) => {
    const k = kinds.get(kind) || { raw: 0, gz: 0, br: 0, files: 0 };
    k.raw += raw; k.gz += gz; k.br += br; k.files += 1;
    kinds.set(kind, k);
  };
  for (const file of files(folder)) {
    // Compressed copies beside a file are that file's other form, not more weight.
    if (/\.(gz|br)$/.test(file)) continue;
    const bytes = readFileSync(file);
    const { gz, br } = compressed(bytes);
    add(kindOf(file), bytes.length, gz, br);
    add("total", bytes.length, gz, br);
  }
  for (const packed of packedFiles(folder)) {
    const { gz, br } = compressed(packed.bytes);
    add(packedKind(packed.name), packed.bytes.length, gz, br);
  }
  return kinds;
}

// Milliseconds from navigation start to ready, in a fresh context.
async function timeToLobby(browser, game) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(120000);
    // Notes the moment ready resolves, whenever the page sets window.chroma.
    await page.evaluateOnNewDocument(() => {
      let held;
      Object.defineProperty(window, "chroma", {
        configurable: true,
        get() { return held; },
        set(v) {
          held = v;
          if (v && v.ready) v.ready.then(() => { window.__readyAt = performance.now(); }, () => {});
        },
      });
    });
    await page.goto(game + "/play/?driver&seed=3", { waitUntil: "load" });
    return await page.evaluate(async () => {
      await window.chroma.ready;
      return window.__readyAt ?? performance.now();
    });
  } finally {
    await context.close();
  }
}

// Each frame command's time in the page over a run of n frames.
async function frameTimes(page, n) {
  await lib.command(page, '{"call":"DisplayNamePopup.Submit","args":["Bench"]}');
  await lib.waitFor(page, "named", (s) => !s.popups.some((p) => p.class === "DisplayNamePopup"));
  await lib.command(page, '{"call":"GameManager.GameStart"}');
  await lib.command(page, '{"advance":2}');
  return page.evaluate(async (n) => {
    // Reading one pixel back waits for the rasteriser (another process) to
    // finish the frame's drawing, which the command only hands over.
    const canvas = document.querySelector("canvas");
    const gl = canvas && (canvas.getContext("webgl2") || canvas.getContext("webgl"));
    const pixel = new Uint8Array(4);
    const issued = [], drawn = [];
    for (let i = 0; i < n; ++i) {
      if (i % 9 === 0) await window.chroma.command('{"key":"F"}');
      const t0 = performance.now();
      await window.chroma.command('{"frames":1}');
      const t1 = performance.now();
      if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      issued.push(t1 - t0);
      drawn.push(performance.now() - t0);
    }
    return { issued, drawn, gl: !!gl };
  }, n);
}

async function measure(folder, label) {
  lib.setPlayFolder(folder);
  const server = await lib.startServer();
  const browser = await lib.launchBrowser(path.join(server.work, "profile"));
  try {
    // The first navigation of a new browser also starts its renderer and
    // network processes: not counted.
    await timeToLobby(browser, server.game);
    const lobby = [];
    for (let i = 0; i < runs; ++i) lobby.push(await timeToLobby(browser, server.game));
    const page = await lib.openGame(browser, server.game);
    const times = await frameTimes(page, frames);
    return { label, lobby, times };
  } finally {
    await browser.close();
    await server.stop();
  }
}

const weight = pageWeight(lib.playFolder);
const kb = (n) => (n / 1024).toFixed(1).padStart(9);
console.log(`page weight of ${lib.playFolder} (KiB)`);
console.log("  kind                    files       raw      gzip    brotli");
const order = (kind) => (kind === "total" ? 2 : kind.startsWith("  in .data") ? 1 : 0);
for (const [kind, k] of [...weight].sort((a, b) => order(a[0]) - order(b[0]) || b[1].raw - a[1].raw))
  console.log(`  ${kind.padEnd(22)} ${String(k.files).padStart(6)} ${kb(k.raw)} ${kb(k.gz)} ${kb(k.br)}`);

const game = await measure(lib.playFolder, "game");
const standIn = await measure(standInFolder, "stand-in");
const ms = (v) => v.toFixed(v < 10 ? 3 : 1).padStart(8);
console.log(`\nnavigation to the lobby, loopback, fresh context (ms; median of ${runs})`);
console.log(`  game ${ms(median(game.lobby))}   stand-in ${ms(median(standIn.lobby))}   ratio ${(median(game.lobby) / median(standIn.lobby)).toFixed(1)}`);
console.log(`  game runs: ${game.lobby.map((v) => v.toFixed(0)).join(" ")}`);
console.log(`\none {"frames":1} command in a run, headless Chromium (ms; over ${frames} frames)`);
const line = (label, t) => console.log(`  ${label.padEnd(34)} median ${ms(median(t))}  p90 ${ms(percentile(t, 0.9))}`);
line("game: command returned", game.times.issued);
if (game.times.gl) line("game: command and pixels read back", game.times.drawn);
line("stand-in (2D canvas): command", standIn.times.issued);

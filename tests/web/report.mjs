// report.mjs - what the report tests of the WebAssembly recorder and of the
// page share: the shipped model with its first vertex broken, and the checks
// of a run-time error report and of its code addresses.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

// Each turns part of the first line of the shipped model (vertex 0,
// "0 8.681171 -23.500000 4.963594") into text of the same length, so the
// page's packed file keeps its size; `error` is the report's number.
export const brokenModels = [
  { name: "a malformed number", from: "0 8.681171", to: "x 8.681171", error: 106 },
  { name: "a projection out of range", from: "0 8.681171", to: "0 1e10    ", error: 216 },
  { name: "a projection through the eye", from: " 4.963594 ", to: " -230.000 ", error: 200 },
];

export function breakModel(model, broken) {
  const at = model.indexOf(broken.from);
  if (at < 0 || at > model.indexOf("\n")) throw new Error(`the model has no "${broken.from}"`);
  const out = Buffer.from(model);
  out.write(broken.to, at, "latin1");
  return out;
}

// Checks the report in `text` for error `error`, every line ending with
// `eol`: the address line with a non-zero address, the same address on the
// first chain line, at least one more chain line, then the empty line at
// the end. Returns the addresses, the site first; throws on anything else.
export function reportAddresses(text, error, eol) {
  const lines = text.split(eol);
  const head = new RegExp(`^Runtime error ${error} at 0x([0-9A-F]{8})$`).exec(lines[0]);
  if (!head) throw new Error("no address line: " + JSON.stringify(lines[0]));
  if (/^0+$/.test(head[1])) throw new Error("the site is address 0");
  const chain = [];
  let i = 1;
  for (; i < lines.length && /^  0x[0-9A-F]{8}$/.test(lines[i]); ++i) chain.push(lines[i].slice(4));
  if (chain[0] !== head[1]) throw new Error("the first chain line is not the site: " + chain[0]);
  if (chain.length < 2) throw new Error("no chain of calls after the site");
  if (lines.slice(i).join(eol) !== eol) {
    throw new Error("no empty line at the end, or text after it: " + JSON.stringify(lines.slice(i)));
  }
  if (eol === "\r\n" && /[^\r]\n|\r[^\n]/.test(text)) throw new Error("a line without CR LF");
  return chain;
}

// Checks what scripts/wasm-address says of the addresses in `module`: each
// is a call inside a function, the site the call of RunTimeError, the last
// and no other the start-up's call of the main routine, VexaMain. With
// `bodies` (an engine whose stack trace names functions without offsets),
// each is instead the start of a function's body: the site that of the
// function which called RunTimeError, the last and no other that of main,
// the start-up's function that calls VexaMain.
export function checkAddresses(module, addresses, bodies = false) {
  const said = spawnSync(path.join(here, "../../scripts/wasm-address"), [module, ...addresses],
                         { encoding: "utf8" }).stdout.trimEnd().split("\n");
  if (bodies) {
    const bad = said.filter((line) => !/ in \[\d+\] .*\+0x0: /.test(line));
    if (bad.length) throw new Error("not the start of a function: " + bad.join("; "));
    if (/ in \[\d+\] (RunTimeError|CodeAddresses|HostBreak)\(/.test(said[0])) {
      throw new Error("the site is in the report's own function: " + said[0]);
    }
    const inMain = said.map((line) => / in \[\d+\] main\+0x0: /.test(line));
    if (!inMain.at(-1) || inMain.indexOf(true) !== said.length - 1) {
      throw new Error("the chain does not end in main, or is in main before its end: " + said.join("; "));
    }
    return said;
  }
  const bad = said.filter((line) => !/ in \[\d+\].*: call /.test(line));
  if (bad.length) throw new Error("not a call inside a function: " + bad.join("; "));
  if (!/: call \[\d+\] RunTimeError\(/.test(said[0])) throw new Error("the site is not a call of RunTimeError: " + said[0]);
  if (!/: call \[\d+\] VexaMain\(\)$/.test(said.at(-1))) {
    throw new Error("the chain does not end with the call of VexaMain: " + said.at(-1));
  }
  const again = said.slice(0, -1).filter((line) => /: call \[\d+\] VexaMain\(\)$/.test(line));
  if (again.length) throw new Error("the call of VexaMain before the chain's end: " + again.join("; "));
  return said;
}

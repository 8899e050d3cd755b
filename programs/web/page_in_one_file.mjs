// page_in_one_file.mjs - makes vexa.html, the page in one file: index.html
// with style.css and the scripts inline, and the module (vexa.wasm) and the
// packed model (vexa.data) inside it in base64, which vexa-page.js hands to
// vexa.js in place of fetching them. It works opened from disk (file://),
// offline, and asks for nothing outside itself.
//
//   node page_in_one_file.mjs PAGE_SOURCE_DIR WEB_DIR OUT.html
import fs from "node:fs";
import path from "node:path";

const [source, web, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: page_in_one_file.mjs PAGE_SOURCE_DIR WEB_DIR OUT.html");
  process.exit(64);
}
const read = (dir, name) => fs.readFileSync(path.join(dir, name));
// Inline text may not close its element early.
const script = (text) => "<script>\n" + text.replace(/<\/(script)/gi, "<\\/$1") + "\n</script>";
const style = (text) => "<style>\n" + text.replace(/<\/(style)/gi, "<\\/$1") + "\n</style>";

let page = read(source, "index.html").toString();
const files = "window.vexaFiles = {\n  wasm: \"" + read(web, "vexa.wasm").toString("base64") +
              "\",\n  data: \"" + read(web, "vexa.data").toString("base64") + "\",\n};";
const parts = [
  ['<link rel="stylesheet" href="style.css">', style(read(source, "style.css").toString())],
  ['<script src="vexa.js"></script>', script(files) + "\n" + script(read(web, "vexa.js").toString())],
  ['<script src="vexa-page.js"></script>', script(read(source, "vexa-page.js").toString())],
];
for (const [from, to] of parts) {
  const at = page.indexOf(from);
  if (at < 0) {
    console.error(`page_in_one_file.mjs: index.html has no ${from}`);
    process.exit(1);
  }
  page = page.slice(0, at) + to + page.slice(at + from.length);
}
fs.writeFileSync(out, page);

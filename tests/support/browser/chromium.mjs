// The Chromium the browser tests drive: CHROMA_BROWSER, else Debian's
// chromium (or chromium-browser) on PATH.
import { accessSync, constants } from "node:fs";
import path from "node:path";

export function findBrowser() {
  if (process.env.CHROMA_BROWSER) return process.env.CHROMA_BROWSER;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error("no chromium on PATH; set CHROMA_BROWSER");
}

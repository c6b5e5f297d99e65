// A chroma-server of a browser test's own: `serve` on free loopback ports
// (the game's API and the operator console), resolved once its log names
// both addresses.
import { spawn } from "node:child_process";

// The child process, the game's address (http://127.0.0.1:PORT) and the
// console's (http://127.0.0.1:PORT/); rejects when the server ends or stays
// silent for 20 s.
export function serveOnLoopback(serverBin, settings, cwd) {
  const child = spawn(serverBin, ["serve", "--port", "0", "--set", "console.port=0", ...settings],
                      { cwd, stdio: ["ignore", "ignore", "pipe"] });
  return new Promise((resolve, reject) => {
    let buffered = "";
    let started = false;
    const timer = setTimeout(() => reject(new Error("chroma-server did not start: " + buffered)), 20000);
    child.on("exit", (code) => reject(new Error("chroma-server exited with " + code + ": " + buffered)));
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      if (started) return;
      buffered += chunk;
      const gameAt = buffered.match(/listening on 127\.0\.0\.1:(\d+) with/);
      const consoleAt = buffered.match(/console listening on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (gameAt && consoleAt) {
        started = true;
        clearTimeout(timer);
        resolve({ child, game: "http://127.0.0.1:" + gameAt[1], console: consoleAt[1] });
      }
    });
  });
}

// The page of the game: loads chroma.js (the game, with chroma.wasm and
// chroma.data beside it) and starts it against the server that serves the
// page, or the one named by ?server=http://host:port.
//
//   ?driver      the game advances only through driver commands, frames of
//                1/60 s, as `chroma --headless` does; rendered after each
//   ?seed=N      the run's random seed (0: from the clock)
//   ?replay=ID   once signed in, plays the server's kept run ID back
//                (&speed=4 at four times the speed)
//
// window.chroma.ready    resolves once the game has signed in and shows the
//                        lobby; rejects with the reason when it cannot
// window.chroma.boxOf(path)
//                        the box of the object at that path on the page, in
//                        CSS pixels of the canvas ({x, y, w, h, shown}), or
//                        null: where to tap it
// window.chroma.picture()
//                        the picture's box on the canvas, in CSS pixels
//                        ({x, y, w, h}); the rest of the canvas is bars
// window.chroma.command(line)
//                        (with ?driver) runs one JSON line of the headless
//                        driver ({"frames":60}, {"call":...}, {"state":true})
//                        and resolves to what the driver prints for it (the
//                        state line without its newline; "" for most
//                        commands), or rejects with the driver's error text.
//                        Before each frame the page waits for the requests
//                        in flight, so a server's answers arrive in the next
//                        frame; a script still runs frames ({"frames":N})
//                        after a call that asks the server, as headless
//                        scripts do. Commands run one after another.
"use strict";
(function () {
  const params = new URLSearchParams(window.location.search);
  const driven = params.has("driver");
  const server = params.get("server") || window.location.origin;
  const seed = Number.parseInt(params.get("seed") || "0", 10) >>> 0;
  const replay = params.get("replay");
  const replaySpeed = params.get("speed") === "4" ? 4 : 1;
  const status = document.getElementById("status");

  let game = null;
  let resolveReady, rejectReady;
  const ready = new Promise((resolve, reject) => {
    resolveReady = resolve;
    rejectReady = reject;
  });
  // Nobody may be waiting for it; a failure still shows on the page.
  ready.catch(() => {});

  function fail(message) {
    status.textContent = "The game could not start: " + message;
    rejectReady(new Error(message));
  }

  function text(pointer) {
    return game.UTF8ToString(pointer);
  }

  // Resolves once no request to the server is in flight.
  function answered() {
    return new Promise((resolve) => {
      const check = () => (game._chroma_pending() === 0 ? resolve() : setTimeout(check, 1));
      check();
    });
  }

  async function frame() {
    if (game._chroma_pending() > 0) await answered();
    game._chroma_frame();
  }

  // A sign-in that failed shows the game's own alert (the player may try
  // again from it); the page only says so to whoever waits for ready.
  function settled(state) {
    if (state !== 1) {
      rejectReady(new Error(text(game._chroma_error())));
      return;
    }
    if (replay && game.ccall("chroma_watch_replay", "number", ["string", "number"], [replay, replaySpeed]) !== 0)
      status.textContent = "The replay " + replay + " could not be asked for.";
    resolveReady();
  }

  async function bootDriven() {
    while (game._chroma_boot_state() === 0) await frame();
    game._chroma_render();
    settled(game._chroma_boot_state());
  }

  function bootRealTime() {
    const check = () => {
      const state = game._chroma_boot_state();
      if (state === 0) setTimeout(check, 50);
      else settled(state);
    };
    check();
  }

  async function run(line) {
    if (!driven) throw new Error("commands need the page opened with ?driver");
    await ready;
    const frames = game.ccall("chroma_frames_in", "number", ["string"], [line]);
    if (frames >= 0) {
      for (let i = 0; i < frames; i++) await frame();
      game._chroma_render();
      return "";
    }
    if (game._chroma_pending() > 0) await answered();
    const failed = game.ccall("chroma_run_line", "number", ["string"], [line]);
    game._chroma_render();
    if (failed) throw new Error(text(game._chroma_line_error()));
    return text(game._chroma_line_output()).replace(/\n$/, "");
  }

  let queue = Promise.resolve();
  window.chroma = {
    ready,
    command(line) {
      const result = queue.then(() => run(String(line)));
      queue = result.catch(() => {});
      return result;
    },
    boxOf(path) {
      if (!game) return null;
      return JSON.parse(text(game.ccall("chroma_box", "number", ["string"], [String(path)])));
    },
    picture() {
      return game ? JSON.parse(text(game._chroma_picture())) : null;
    },
  };
  // Driven, the picture follows a resize at once (in real time the next
  // animation frame draws it anyway).
  window.addEventListener("resize", () => {
    if (driven && game && game._chroma_boot_state() !== 0) game._chroma_render();
  });

  const script = document.createElement("script");
  script.src = "chroma.js";
  script.onerror = () => fail("chroma.js did not load");
  script.onload = () => {
    window
      .createChroma({
        print: (line) => console.log(line),
        printErr: (line) => console.warn(line),
        // The loader's progress, until the game runs.
        setStatus: (s) => {
          if (!game) status.textContent = s || "";
        },
      })
      .then((module) => {
        game = module;
        status.textContent = "";
        if (game.ccall("chroma_start", "number", ["string", "number", "number"], [server, driven ? 1 : 0, seed]) !== 0) {
          fail(text(game._chroma_error()));
          return;
        }
        if (driven) bootDriven();
        else bootRealTime();
      })
      .catch((e) => fail(String(e && e.message ? e.message : e)));
  };
  document.body.appendChild(script);
})();

// The stand-in's game: a guest signs in to the backend, names itself,
// climbs one step per "F" key or GameManager.OnClickUp, earns a coin every
// three steps, and at the game over sends its best score; closing the result
// pays the run's coins through the "RewardCoin" script. Its state line holds
// the parts of the real one the browser test reads.
"use strict";
(() => {
  const query = new URLSearchParams(location.search);
  const server = query.get("server") || location.origin;
  const canvas = document.getElementById("canvas");
  const g = canvas.getContext("2d");
  const game = {
    token: "", name: "", coin: 0, score: 0, best: 0, frame: 0,
    run: null,           // {score, coin, over}
    popups: [],          // "DisplayNamePopup", "ResultPopup"
    pending: 0,          // backend calls in flight
  };

  async function post(path, body) {
    game.pending++;
    try {
      const headers = { "Content-Type": "application/json" };
      if (game.token) headers.Authorization = "Bearer " + game.token;
      const r = await fetch(server + path, { method: "POST", headers, body: JSON.stringify(body) });
      const data = await r.json();
      if (!r.ok) throw new Error(path + ": " + (data.message || r.status));
      return data;
    } finally {
      game.pending--;
    }
  }
  const script = (name, arg) => post("/v1/scripts/run", { FunctionName: name, FunctionParameter: arg });

  function draw() {
    g.fillStyle = game.run ? "#20304a" : "#2a1f3d";
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = "#f2e85e";
    g.font = "48px sans-serif";
    g.textAlign = "center";
    g.fillText(game.run ? String(game.run.score) : "Chroma Climb", canvas.width / 2, 160);
    g.font = "28px sans-serif";
    g.fillText("coins " + game.coin, canvas.width / 2, 240);
    for (const [i, p] of game.popups.entries()) g.fillText(p, canvas.width / 2, 480 + 40 * i);
  }

  function step() {
    if (!game.run || game.run.over) return;
    game.run.score++;
    if (game.run.score % 3 === 0) game.run.coin++;
  }

  function gameOver() {
    if (!game.run || game.run.over) return;
    game.run.over = true;
    game.best = Math.max(game.best, game.run.score);
    script("NewBestScore", { score: game.run.score }).then(() => game.popups.push("ResultPopup"));
  }

  function closeResult() {
    game.popups = game.popups.filter((p) => p !== "ResultPopup");
    const coin = game.run ? game.run.coin : 0;
    game.run = null;
    if (coin > 0) script("RewardCoin", { coin, AD: false }).then(() => { game.coin += coin; });
  }

  const calls = {
    "DisplayNamePopup.Submit": ([name]) => post("/v1/account/display-name", { DisplayName: name }).then(() => {
      game.name = name;
      game.popups = game.popups.filter((p) => p !== "DisplayNamePopup");
    }),
    "GameManager.GameStart": () => { game.run = { score: 0, coin: 0, over: false }; },
    "GameManager.OnClickUp": () => step(),
    "GameManager.GameOver": () => gameOver(),
    "ContinuePopup.Close": () => {},
    "ResultPopup.Close": () => closeResult(),
  };

  function state() {
    return JSON.stringify({
      clock: { frame: game.frame },
      hud: { score: String(game.run ? game.run.score : 0), coin: String(game.run ? game.run.coin : 0),
             shown: !!game.run },
      lobby: { shown: !game.run, coin: String(game.coin) },
      popups: game.popups.map((c) => ({ class: c, shown: true })),
      profile: { coin: game.coin, score: game.best, displayName: game.name, signedIn: !!game.token },
      run: game.run ? { score: game.run.score, coin: game.run.coin,
                        currentGameState: game.run.over ? "GameEnd" : "GameIng" } : null,
    });
  }

  async function command(line) {
    const c = JSON.parse(line);
    let out = "";
    if ("frames" in c) game.frame += c.frames;
    else if ("advance" in c) game.frame += Math.round(c.advance * 60);
    else if ("key" in c) { if (c.key === "F") step(); }
    else if ("state" in c) out = state();
    else if ("call" in c) {
      const call = calls[c.call];
      if (!call) throw new Error("unknown call " + c.call);
      call(c.args || []);
    } else throw new Error("unknown command " + line);
    draw();
    return out;
  }

  const ready = (async () => {
    let id = localStorage.getItem("standin.customId");
    if (!id) {
      id = "standin-" + crypto.getRandomValues(new Uint32Array(2)).join("-");
      localStorage.setItem("standin.customId", id);
    }
    const signIn = await post("/v1/auth/custom-id", { CustomId: id, CreateAccount: true });
    game.token = signIn.SessionToken;
    game.popups.push("DisplayNamePopup");
    draw();
  })().catch((e) => { throw String(e && e.message || e); });

  window.chroma = { ready, command: (line) => command(line).catch((e) => { throw String(e.message || e); }) };
})();

// The operator console's page: one script, no outside code. Pages are
// routes of the address's #fragment; every change goes to the admin API with
// the session's CSRF token. Text from the server is only ever set as text
// (textContent), never parsed as HTML.
"use strict";

const state = { session: null };
const ROLES = ["viewer", "support", "admin"];

// ---------------------------------------------------------------- helpers

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "text") node.textContent = value;
    else if (key === "class") node.className = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else if (key in node && typeof value !== "string") node[key] = value;
    else node.setAttribute(key, value === true ? "" : value);
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

const svgNs = "http://www.w3.org/2000/svg";
function svg(tag, attrs) {
  const node = document.createElementNS(svgNs, tag);
  for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, v);
  return node;
}

class ApiError extends Error {
  constructor(status, body) {
    super(body && body.message ? body.message : "the server answered " + status);
    this.status = status;
    this.code = body && body.code;
    this.name = body && body.error ? body.error : "Error";
  }
}

async function api(method, path, body) {
  const headers = { "Accept": "application/json" };
  if (method !== "GET") {
    headers["Content-Type"] = "application/json";
    if (state.session) headers["X-CSRF-Token"] = state.session.CsrfToken;
  }
  const response = await fetch(path, {
    method, headers, credentials: "same-origin",
    body: method === "GET" ? undefined : JSON.stringify(body || {}),
  });
  let data = null;
  try { data = await response.json(); } catch (e) { data = null; }
  if (!response.ok) {
    const error = new ApiError(response.status, data);
    if (error.code === 1003 || error.code === 1004) {
      state.session = null;
      showSignIn(error.code === 1004 ? "Your session expired: sign in again." : "");
    }
    throw error;
  }
  return data;
}

function qs(params) {
  const parts = [];
  for (const [k, v] of Object.entries(params)) {
    if (v !== undefined && v !== null && v !== "") parts.push(encodeURIComponent(k) + "=" + encodeURIComponent(v));
  }
  return parts.length ? "?" + parts.join("&") : "";
}

let toastTimer = 0;
function toast(message, bad) {
  const box = document.getElementById("toast");
  box.textContent = message;
  box.className = bad ? "toast bad" : "toast";
  box.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { box.hidden = true; }, 4000);
}

function can(role) {
  return state.session && ROLES.indexOf(state.session.Operator.Role) >= ROLES.indexOf(role);
}

function when(iso) {
  if (!iso || iso.startsWith("0001-")) return "never";
  const d = new Date(iso);
  return d.toISOString().replace("T", " ").replace(/\.\d+Z$/, "Z").replace(/:\d\dZ$/, "Z");
}

function compact(value) {
  if (value === null || value === undefined) return "";
  return typeof value === "string" ? value : JSON.stringify(value);
}

function signed(n) { return (n > 0 ? "+" : "") + n; }

function table(columns, rows, id) {
  return el("table", { id },
    el("thead", {}, el("tr", {}, columns.map(c => el("th", { class: c.num ? "num" : "", text: c.title })))),
    el("tbody", {}, rows.length
      ? rows.map(row => el("tr", {}, columns.map(c => {
          const value = c.cell(row);
          return el("td", { class: (c.num ? "num " : "") + (c.cls ? c.cls(row) : "") },
                    value instanceof Node ? value : String(value ?? ""));
        })))
      : el("tr", {}, el("td", { colspan: String(columns.length), class: "muted", text: "Nothing here." }))));
}

function facts(pairs) {
  return el("dl", { class: "facts" }, pairs.flatMap(([k, v]) => [el("dt", { text: k }),
    el("dd", {}, v instanceof Node ? v : String(v ?? ""))]));
}

function card(title, ...body) {
  return el("section", { class: "card" }, title ? el("h2", { text: title }) : null, ...body);
}

function field(label, input) { return el("label", {}, label, input); }

// A form whose submit runs action(values) and reports the outcome.
function actionForm(fields, buttons, id) {
  const form = el("form", { class: "inline", id }, fields, buttons);
  form.addEventListener("submit", (e) => e.preventDefault());
  return form;
}

async function run(button, action, done) {
  button.disabled = true;
  try {
    const result = await action();
    if (done) await done(result);
  } catch (e) {
    if (e instanceof ApiError) toast(e.name + ": " + e.message, true);
    else throw e;
  } finally {
    button.disabled = false;
  }
}

function page(title, sub, ...content) {
  const main = document.getElementById("main");
  main.replaceChildren(el("div", { class: "page-head" }, el("h1", { text: title }),
                          sub ? el("span", { class: "sub" }, sub) : null), ...content.filter(c => c !== null));
}

function playerLink(id, label) { return el("a", { href: "#/players/" + encodeURIComponent(id), text: label || id }); }

// ---------------------------------------------------------------- sign-in

function showSignIn(message) {
  document.getElementById("top").hidden = true;
  const name = el("input", { id: "sign-in-name", autocomplete: "username", required: true });
  const password = el("input", { id: "sign-in-password", type: "password", autocomplete: "current-password", required: true });
  const error = el("p", { class: "error", id: "sign-in-error", text: message || "" });
  const button = el("button", { type: "submit", id: "sign-in-button", text: "Sign in" });
  const form = el("form", {}, field("Operator name", name), field("Password", password), button, error);
  form.addEventListener("submit", async (e) => {
    e.preventDefault();
    button.disabled = true;
    try {
      state.session = await api("POST", "/admin/v1/session/sign-in", { Name: name.value, Password: password.value });
      password.value = "";
      if (!location.hash || location.hash === "#/sign-in") location.hash = "#/players";
      route();
    } catch (err) {
      error.textContent = err.message;
    } finally {
      button.disabled = false;
    }
  });
  document.getElementById("main").replaceChildren(
    el("div", { class: "sign-in card" }, el("h1", { text: "Operator sign-in" }),
       el("p", { class: "muted", text: "Chroma Climb operator console" }), form));
  name.focus();
}

function showChrome() {
  const top = document.getElementById("top");
  top.hidden = false;
  const op = state.session.Operator;
  document.getElementById("who").replaceChildren(op.Name, el("span", { class: "role", text: op.Role }));
  for (const a of document.querySelectorAll("#nav a")) {
    a.hidden = a.dataset.role ? !can(a.dataset.role) : false;
  }
}

// ---------------------------------------------------------------- players

async function playersPage(query) {
  const input = el("input", { id: "search-input", class: "grow", value: query || "",
                              placeholder: "account id, custom id or display name" });
  const button = el("button", { type: "submit", id: "search-button", text: "Search" });
  const form = el("form", { class: "inline" }, input, button);
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    location.hash = "#/players" + qs({ q: input.value.trim() });
  });
  const results = el("div", { id: "search-results" });
  page("Players", "find a player", card(null, form), card("Results", results));
  input.focus();
  if (!query) {
    results.replaceChildren(el("p", { class: "muted", text: "Search by account id, custom id or part of a display name." }));
    return;
  }
  const data = await api("GET", "/admin/v1/players" + qs({ q: query }));
  results.replaceChildren(table([
    { title: "Display name", cell: p => playerLink(p.AccountId, p.DisplayName || "(no name)") },
    { title: "Account id", cell: p => el("code", { text: p.AccountId }) },
    { title: "Custom id", cell: p => p.HasCustomId ? (p.CustomId || "hidden") : "" },
    { title: "Country", cell: p => p.CountryCode },
    { title: "Created", cell: p => when(p.Created) },
    { title: "State", cell: p => p.Deleted ? el("span", { class: "badge warn", text: "deleted" })
                                 : p.Banned ? el("span", { class: "badge bad", text: "banned" }) : "" },
  ], data.Players, "players-table"));
}

async function playerPage(id) {
  const p = await api("GET", "/admin/v1/players/" + encodeURIComponent(id));
  const a = p.Account;
  const badges = [];
  if (p.Deleted) badges.push(el("span", { class: "badge warn", text: "deleted " + when(p.Deleted) }));
  if (p.Ban) badges.push(el("span", { class: "badge bad", text: "banned" }));
  if (!p.Deleted && !p.Ban) badges.push(el("span", { class: "badge ok", text: "active" }));

  const score = p.Score
    ? facts([["Best score", el("span", { class: "big", text: p.Score.Value })],
             ["Rank", p.Score.Position === null ? "" : "#" + (p.Score.Position + 1)],
             ["Reached", when(p.Score.Updated)]])
    : el("p", { class: "muted", text: "No score yet." });

  const daily = p.PlayerData.DailyReward ? p.PlayerData.DailyReward.Value : null;
  const dailyFacts = [];
  if (daily && daily.Day) {
    dailyFacts.push(["Reward days", daily.Day.join(" ")], ["Ad bonuses", (daily.AD || []).join(" ")],
                    ["Last claim day", when(daily.Time)]);
  }
  if (p.DailyMission) {
    dailyFacts.push(["Missions", p.DailyMission.MissionClear.join(" ") + (p.DailyMission.MissionAll ? " · all" : "")],
                    ["Mission day", when(p.DailyMission.Time)]);
  }
  for (const t of p.Timers) dailyFacts.push(["Timer " + t.Name, when(t.Time)]);

  const grid = el("div", { class: "grid" },
    card("Account", facts([["Account id", el("code", { text: a.AccountId })], ["Custom id", customIdCell(a)],
                           ["Google", a.GoogleLinked ? "linked" : "not linked"], ["Country", a.CountryCode],
                           ["Created", when(a.Created)],
                           ["Ban", p.Ban ? p.Ban.Reason + " (" + p.Ban.Actor + ", " + when(p.Ban.Since) + ")" : "none"]])),
    card("Balances", el("div", { class: "balances", id: "balances" },
      el("div", { class: "figure" }, el("span", { class: "label", text: "Coins (CO)" }),
         el("span", { class: "big", id: "balance-CO", text: p.Balances.CO })),
      el("div", { class: "figure" }, el("span", { class: "label", text: "Fever tickets (FT)" }),
         el("span", { class: "big", id: "balance-FT", text: p.Balances.FT })))),
    card("Best score and rank", score),
    card("Daily records", dailyFacts.length ? facts(dailyFacts) : el("p", { class: "muted", text: "No daily records." })));

  const inventory = card("Inventory", table([
    { title: "Item", cell: i => i.ItemId }, { title: "Class", cell: i => i.ItemClass },
    { title: "Name", cell: i => i.DisplayName }, { title: "Version", cell: i => i.CatalogVersion },
    { title: "Price", num: true, cell: i => i.UnitPrice + " " + i.UnitCurrency },
    { title: "Bought", cell: i => when(i.PurchaseDate) }], p.Inventory));
  const sessions = card("Sessions", table([
    { title: "Started", cell: s => when(s.Created) }, { title: "Expires", cell: s => when(s.Expires) },
    { title: "State", cell: s => s.Live ? el("span", { class: "badge ok", text: "live" }) : "expired" }], p.Sessions));

  const ledgerBox = el("div", { id: "ledger" });
  const runsBox = el("div", { id: "runs" });
  const auditBox = el("div", { id: "player-audit" });
  const live = !p.Deleted;
  page(a.DisplayName || "(no name)", badges, grid,
       live && can("support") ? supportActions(a, p) : null,
       el("div", { class: "grid" }, el("div", { class: "wide" }, card("Checked runs", runsBox))),
       el("div", { class: "grid" }, el("div", { class: "wide" }, card("Ledger", ledgerBox))),
       el("div", { class: "grid" }, el("div", {}, inventory), el("div", {}, sessions)),
       card("Audit rows about this player", auditBox));
  await Promise.all([ledgerPage(a.AccountId, ledgerBox, [0]), runsTable(a.AccountId, runsBox),
                     auditTable(auditBox, { target: a.AccountId, count: 20 })]);
}

// The player's runs whose records the server replayed, with what the check gave.
async function runsTable(id, box) {
  const data = await api("GET", "/admin/v1/players/" + encodeURIComponent(id) + "/runs" + qs({ count: 50 }));
  const result = (r) => r.Result === "accepted"
    ? el("span", { class: "badge ok", text: "accepted" })
    : el("span", { class: "badge bad", text: r.Result, title: r.Detail });
  const state = (r) => {
    const parts = [];
    if (r.Best) parts.push("best");
    if (r.Removed) parts.push("removed by " + r.Removed.Actor + ": " + r.Removed.Reason);
    if (!r.RecordKept) parts.push("record dropped");
    return parts.join(" · ");
  };
  box.replaceChildren(table([
    { title: "Checked", cell: r => when(r.Checked) },
    { title: "Run", cell: r => el("code", { text: r.RunId }) },
    { title: "Check", cell: result },
    { title: "Score", num: true, cell: r => r.Score },
    { title: "Coins", num: true, cell: r => r.Coins },
    { title: "Length", num: true, cell: r => r.Seconds.toFixed(1) + " s" },
    { title: "", cell: state }], data.Runs, "runs-table"));
}

// stack: the "before" ids of the pages seen, the last one is shown.
async function ledgerPage(id, box, stack) {
  const before = stack[stack.length - 1];
  const data = await api("GET", "/admin/v1/players/" + encodeURIComponent(id) + "/ledger" + qs({ before: before || "", count: 20 }));
  const newer = el("button", { class: "secondary", type: "button", text: "Newer", disabled: stack.length <= 1,
                               onclick: () => ledgerPage(id, box, stack.slice(0, -1)) });
  const older = el("button", { class: "secondary", type: "button", text: "Older", disabled: data.Next === null,
                               onclick: () => ledgerPage(id, box, stack.concat([data.Next])) });
  box.replaceChildren(table([
    { title: "Time", cell: r => when(r.Time) },
    { title: "Currency", cell: r => r.Currency },
    { title: "Change", num: true, cell: r => signed(r.Delta), cls: r => r.Delta >= 0 ? "plus" : "minus" },
    { title: "Balance after", num: true, cell: r => r.BalanceAfter },
    { title: "Reason", cell: r => r.Reason }], data.Entries, "ledger-table"),
    el("div", { class: "pager" }, newer, older, el("span", { class: "muted", text: data.Total + " rows" })));
}

// Grant or take: two explicit buttons and no default one, so Enter in a field
// does nothing; an amount above the server's ConfirmAbove is sent only after
// the operator confirms the player and the amount; a refusal keeps every
// field as it was and says why under the form.
function moneyForm(a, path, reload) {
  const currency = el("select", { id: "grant-currency" }, el("option", { value: "CO", text: "Coins (CO)" }),
                      el("option", { value: "FT", text: "Fever tickets (FT)" }));
  const amount = el("input", { id: "grant-amount", type: "number", min: "1", step: "1", value: "" });
  const reason = el("input", { id: "grant-reason", class: "grow", placeholder: "why (kept in the ledger)" });
  const outcome = el("p", { id: "grant-outcome", class: "outcome", role: "status" });
  const confirmBox = el("div", { id: "grant-confirm", class: "confirm", hidden: true });
  const buttons = [];
  const who = (a.DisplayName || "(no name)") + " (" + a.AccountId + ")";
  const limit = state.session.ConfirmAbove;

  const send = (what, value, confirmed) => run(buttons[what === "grant" ? 0 : 1], async () => {
    outcome.className = "outcome";
    outcome.textContent = "";
    try {
      const body = { Action: what, Currency: currency.value, Amount: value, Reason: reason.value };
      if (confirmed) body.Confirmed = true;
      const r = await api("POST", path(what), body);
      toast((what === "grant" ? "Granted " : "Took ") + value + " " + r.Currency + "; balance " + r.Balance);
      await reload();
    } catch (e) {
      if (!(e instanceof ApiError)) throw e;
      outcome.className = "outcome error";
      outcome.textContent = (what === "grant" ? "Grant" : "Take") + " of " + value + " " + currency.value +
        " refused, nothing changed: " + e.name + ": " + e.message;
    }
  });

  const ask = (what) => {
    const value = Number(amount.value);
    confirmBox.hidden = true;
    if (!Number.isInteger(value) || value < 1) {
      outcome.className = "outcome error";
      outcome.textContent = "Nothing sent: the amount must be a whole number of 1 or more.";
      return;
    }
    if (value <= limit) return send(what, value, false);
    const verb = what === "grant" ? "Grant" : "Take";
    const yes = el("button", { id: "grant-confirm-yes", type: "button", class: what === "grant" ? "danger" : "",
                               text: verb + " " + value + " " + currency.value,
                               onclick: () => { confirmBox.hidden = true; send(what, value, true); } });
    const no = el("button", { id: "grant-confirm-no", type: "button", class: "secondary", text: "Cancel",
                              onclick: () => { confirmBox.hidden = true; } });
    confirmBox.replaceChildren(
      el("p", { id: "grant-confirm-text" }, verb + " ", el("strong", { text: value + " " + currency.value }),
         (what === "grant" ? " to " : " from ") + who + "? That is more than " + limit + "."),
      el("div", { class: "row" }, yes, no));
    confirmBox.hidden = false;
    yes.focus();
  };
  buttons.push(el("button", { id: "grant-button", type: "button", text: "Grant", onclick: () => ask("grant") }),
               el("button", { id: "take-button", type: "button", class: "secondary", text: "Take", onclick: () => ask("take") }));
  const form = actionForm([field("Currency", currency), field("Amount", amount), field("Reason", reason)], buttons, "grant-form");
  // Enter in a field sends nothing: each change is a click on its own button.
  form.addEventListener("keydown", (e) => { if (e.key === "Enter" && e.target.tagName !== "BUTTON") e.preventDefault(); });
  const box = card("Grant or take", form, confirmBox, outcome,
    el("p", { class: "muted", text: "Enter sends nothing: press Grant or Take. More than " + limit + " asks you to confirm." }));
  box.id = "grant-card";
  return box;
}

// The custom id is a guest's only credential: support sees it masked and
// reads it whole only with a reason, which the audit keeps.
function customIdCell(a) {
  if (!a.HasCustomId) return "none";
  if (!can("support")) return el("span", { class: "muted", id: "custom-id", text: "hidden" });
  const shown = el("code", { id: "custom-id", text: a.CustomId });
  const reason = el("input", { id: "reveal-reason", placeholder: "why (audited)" });
  const button = el("button", { id: "reveal-button", type: "button", class: "secondary", text: "Reveal" });
  button.addEventListener("click", () => run(button,
    () => api("POST", "/admin/v1/players/" + encodeURIComponent(a.AccountId) + "/reveal-custom-id", { Reason: reason.value }),
    (r) => { shown.textContent = r.CustomId; reason.remove(); button.remove(); }));
  return el("span", { class: "reveal" }, shown, " ", reason, " ", button);
}

function supportActions(a, p) {
  const id = a.AccountId;
  const path = (what) => "/admin/v1/players/" + encodeURIComponent(id) + "/" + what;
  const reload = () => playerPage(id);

  const money = moneyForm(a, path, reload);

  const name = el("input", { id: "rename-name", value: a.DisplayName || "", maxlength: "10" });
  const renameReason = el("input", { id: "rename-reason", class: "grow", placeholder: "why" });
  const rename = card("Rename", actionForm([field("Display name", name), field("Reason", renameReason)],
    [el("button", { id: "rename-button", type: "submit", text: "Rename", onclick: (e) => run(e.currentTarget,
      () => api("POST", path("rename"), { DisplayName: name.value, Reason: renameReason.value }),
      (r) => { toast("Renamed to " + r.DisplayName); return reload(); }) })]));

  const banReason = el("input", { id: "ban-reason", class: "grow", placeholder: "why" });
  const ban = card(p.Ban ? "Unban" : "Ban", actionForm([field("Reason", banReason)],
    [el("button", { id: "ban-button", type: "submit", class: p.Ban ? "" : "danger", text: p.Ban ? "Unban" : "Ban",
      onclick: (e) => run(e.currentTarget, () => api("POST", path(p.Ban ? "unban" : "ban"), { Reason: banReason.value }),
        () => { toast(p.Ban ? "Unbanned" : "Banned"); return reload(); }) })]),
    el("p", { class: "muted", text: "A banned player's sign-in and scripts are refused with AccountBanned (1040), and its score leaves the boards until the unban." }));

  const scoreReason = el("input", { id: "remove-score-reason", class: "grow", placeholder: "why" });
  const removeScore = card("Remove the best score", actionForm([field("Reason", scoreReason)],
    [el("button", { id: "remove-score-button", type: "submit", class: "danger", text: "Remove score", disabled: !p.Score,
      onclick: (e) => run(e.currentTarget, () => api("POST", path("remove-score"), { Reason: scoreReason.value }),
        (r) => { toast(r.Score === null ? "Score removed" : "Score removed; best is now " + r.Score); return reload(); }) })]),
    el("p", { class: "muted", text: "The run that holds it is marked removed; the best becomes the player's next accepted run's." }));

  const dataReason = el("input", { id: "data-reason", class: "grow", placeholder: "the player's request (ticket)" });
  const confirmId = el("input", { id: "delete-confirm", placeholder: "type the account id to delete" });
  const data = card("Player's data", actionForm([field("Reason", dataReason)],
    [el("button", { id: "export-button", type: "button", class: "secondary", text: "Export JSON",
      onclick: (e) => run(e.currentTarget, () => api("POST", path("export"), { Reason: dataReason.value }), (doc) => {
        const blob = new Blob([JSON.stringify(doc, null, 2)], { type: "application/json" });
        const link = el("a", { href: URL.createObjectURL(blob), download: "account-" + id + ".json" });
        document.body.append(link);
        link.click();
        link.remove();
        toast("Exported");
      }) })]),
    actionForm([field("Confirm", confirmId)],
      [el("button", { id: "delete-button", type: "button", class: "danger", text: "Delete account",
        onclick: (e) => {
          if (confirmId.value.trim() !== id) { toast("Type the account id to confirm the deletion.", true); return; }
          run(e.currentTarget, () => api("POST", path("delete"), { Reason: dataReason.value, Confirm: true }),
              () => { toast("Account deleted"); return reload(); });
        } })]),
    el("p", { class: "muted", text: "Deleting removes the custom id, Google link, name, country, records and sessions; the ledger stays, anonymised." }));

  return el("div", { class: "actions", id: "actions" }, money, rename, ban, removeScore, data);
}

// ---------------------------------------------------------------- leaderboard

async function leaderboardPage(params) {
  const start = Number(params.start || 0);
  const around = params.around || "";
  const data = await api("GET", "/admin/v1/leaderboard" + qs({ start, count: 50, around }));
  const aroundInput = el("input", { id: "around-input", value: around, placeholder: "account id" });
  const form = el("form", { class: "inline" }, field("Around a player", aroundInput),
                  el("button", { type: "submit", text: "Show" }),
                  el("a", { href: "#/leaderboard", text: "Top" }));
  form.addEventListener("submit", (e) => { e.preventDefault(); location.hash = "#/leaderboard" + qs({ around: aroundInput.value.trim() }); });
  const pager = el("div", { class: "pager" },
    el("button", { class: "secondary", type: "button", text: "Higher", disabled: start === 0 || !!around,
                   onclick: () => { location.hash = "#/leaderboard" + qs({ start: Math.max(0, start - 50) }); } }),
    el("button", { class: "secondary", type: "button", text: "Lower", disabled: !!around || start + 50 >= data.Ranked,
                   onclick: () => { location.hash = "#/leaderboard" + qs({ start: start + 50 }); } }));
  page("Leaderboard", data.Ranked + " ranked players", card(null, form), card(null, table([
    { title: "Rank", num: true, cell: e => "#" + (e.Position + 1) },
    { title: "Player", cell: e => playerLink(e.AccountId, e.DisplayName || "(no name)"),
      cls: e => e.AccountId === around ? "plus" : "" },
    { title: "Country", cell: e => e.CountryCode },
    { title: "Score", num: true, cell: e => e.StatValue }], data.Entries, "leaderboard-table"), pager));
}

// ---------------------------------------------------------------- catalogue

async function catalogPage(params) {
  const data = await api("GET", "/admin/v1/catalog" + qs({ version: params.version }));
  const select = el("select", { id: "version-select", onchange: (e) => { location.hash = "#/catalog" + qs({ version: e.target.value }); } },
    data.Versions.map(v => el("option", { value: v, text: v + (v === data.Live ? " (sold)" : ""), selected: v === data.Version })));
  const priceInputs = {};
  const items = table([
    { title: "Item", cell: i => i.ItemId }, { title: "Class", cell: i => i.ItemClass },
    { title: "Name", cell: i => i.DisplayName }, { title: "Tags", cell: i => (i.Tags || []).join(", ") },
    { title: "Price (CO)", num: true, cell: i => (i.VirtualCurrencyPrices || {}).CO ?? "" },
    ...(can("admin") ? [{ title: "New price", cell: i => (priceInputs[i.ItemId] = el("input", { type: "number", min: "0", class: "price" })) }] : []),
  ], data.Items, "catalog-table");

  let editor = null;
  if (can("admin") && data.Items.length) {
    const version = el("input", { id: "new-version", placeholder: "e.g. 1.01" });
    const reason = el("input", { id: "catalog-reason", class: "grow", placeholder: "why" });
    const addId = el("input", { id: "add-item-id", placeholder: "Face_009" });
    const addClass = el("select", { id: "add-item-class" }, ["Body", "Face", "Effect", "Color"].map(c => el("option", { value: c, text: c })));
    const addName = el("input", { id: "add-item-name", placeholder: "display name" });
    const addPrice = el("input", { id: "add-item-price", type: "number", min: "0" });
    const addData = el("input", { id: "add-item-data", placeholder: '{"index": 9}' });
    const save = el("button", { type: "submit", text: "Write new version" });
    save.addEventListener("click", () => run(save, () => {
      const prices = {};
      for (const [itemId, input] of Object.entries(priceInputs)) if (input.value !== "") prices[itemId] = Number(input.value);
      const add = [];
      if (addId.value.trim()) {
        const item = { ItemId: addId.value.trim(), ItemClass: addClass.value, DisplayName: addName.value,
                       VirtualCurrencyPrices: { CO: Number(addPrice.value || 0) } };
        if (addData.value.trim()) item.CustomData = addData.value.trim();
        add.push(item);
      }
      return api("POST", "/admin/v1/catalog/versions",
                 { From: data.Version, Version: version.value.trim(), Reason: reason.value, Prices: prices, AddItems: add });
    }, (r) => { toast("Wrote catalogue version " + r.Version); location.hash = "#/catalog" + qs({ version: r.Version }); }));
    editor = card("New version from " + data.Version,
      el("p", { class: "muted", text: "Fill in new prices above and/or an item to add. Stored versions never change: purchases keep the version and price they were made at. The servers sell from version " + data.Live + " (put a version on sale above)." }),
      actionForm([field("Add item id", addId), field("Class", addClass), field("Name", addName), field("Price", addPrice),
                  field("Custom data", addData)], []),
      el("div", { class: "row" }, field("New version", version), field("Reason", reason), save));
  }
  let onSale = null;
  if (can("admin") && data.Version !== data.Live && data.Items.length) {
    const reason = el("input", { id: "on-sale-reason", class: "grow", placeholder: "why" });
    const put = el("button", { id: "put-on-sale", type: "submit", text: "Put " + data.Version + " on sale" });
    put.addEventListener("click", () => run(put, () => api("POST", "/admin/v1/catalog/on-sale", { Version: data.Version, Reason: reason.value }),
      (r) => { toast("Version " + r.Live + " is on sale on every server within a second"); location.hash = "#/catalog" + qs({ version: r.Live }); }));
    onSale = card("On sale: " + data.Live,
      el("p", { class: "muted", text: "Every server sells from the version put on sale here within a second, without a restart." }),
      el("div", { class: "row" }, field("Reason", reason), put));
  }
  page("Catalogue", el("span", {}, "version ", select), card(null, items), onSale, editor);
}

// ---------------------------------------------------------------- title data

async function titleDataPage() {
  const data = await api("GET", "/admin/v1/title-data");
  const version = data.TitleData.Version || "";
  const daily = data.DailyReward || [];
  const view = card("Daily-reward table", table([
    { title: "Day", num: true, cell: r => r.Day }, { title: "Coins", num: true, cell: r => r.Value },
    { title: "Ad bonus", cell: r => r.Value2 + " " + (r.Type === "FeverTicket" ? "fever tickets" : "coins") }], daily, "daily-table"));
  let editors = null;
  if (can("admin")) {
    const versionInput = el("input", { id: "title-version", value: version });
    const versionReason = el("input", { id: "title-version-reason", class: "grow", placeholder: "why" });
    const versionSave = el("button", { type: "submit", text: "Save version" });
    versionSave.addEventListener("click", () => run(versionSave,
      () => api("POST", "/admin/v1/title-data", { Key: "Version", Value: versionInput.value, Reason: versionReason.value }),
      () => { toast("Version saved"); return titleDataPage(); }));
    const text = el("textarea", { id: "daily-json" });
    text.value = JSON.stringify(daily, null, 1);
    const dailyReason = el("input", { id: "daily-reason", class: "grow", placeholder: "why" });
    const dailySave = el("button", { type: "submit", text: "Save table" });
    dailySave.addEventListener("click", () => run(dailySave,
      () => api("POST", "/admin/v1/title-data", { Key: "DailyReward", Value: text.value, Reason: dailyReason.value }),
      () => { toast("Daily-reward table saved"); return titleDataPage(); }));
    editors = el("div", { class: "grid" },
      card("Version string", el("p", { class: "muted", text: "A game older than this version is asked to update." }),
           actionForm([field("Version", versionInput), field("Reason", versionReason)], [versionSave])),
      el("div", { class: "card wide" }, el("h2", { text: "Edit the daily-reward table" }), text,
         actionForm([field("Reason", dailyReason)], [dailySave])));
  }
  page("Title data", "version " + version, view, editors);
}

// ---------------------------------------------------------------- live figures

let figuresTimer = 0;
async function figuresPage() {
  const f = await api("GET", "/admin/v1/figures");
  const figure = (label, value, id) => card(null, el("div", { class: "figure" },
    el("span", { class: "label", text: label }), el("span", { class: "big", id, text: value })));
  const chart = svg("svg", { class: "chart", viewBox: "0 0 600 160", preserveAspectRatio: "none" });
  const most = Math.max(1, ...f.PerMinute.map(m => m.Requests));
  f.PerMinute.forEach((m, i) => {
    const h = (m.Requests / most) * 140;
    const e = (m.Errors / most) * 140;
    chart.append(svg("rect", { class: "bar", x: i * 10 + 1, y: 150 - h, width: 8, height: h }));
    if (e > 0) chart.append(svg("rect", { class: "err", x: i * 10 + 1, y: 150 - e, width: 8, height: e }));
  });
  page("Live figures", "at " + when(f.Time) + ", refreshed every 5 s",
    el("div", { class: "grid" },
      figure("Requests per second (last minute)", f.RequestsPerSecond.toFixed(2), "fig-rps"),
      figure("Requests, last hour", f.RequestsLastHour),
      figure("Server errors, last hour", f.ErrorsLastHour, "fig-errors"),
      figure("Refused requests, last hour", f.RefusalsLastHour),
      figure("Sign-ins, last hour", f.SignInsLastHour, "fig-sign-ins"),
      figure("Coins granted, last hour", f.CoinsGrantedLastHour, "fig-coins"),
      figure("Fever tickets granted, last hour", f.TicketsGrantedLastHour),
      figure("Players", f.Players),
      figure("Live sessions", f.LiveSessions)),
    card("Traffic", chart, el("p", { class: "muted", text: "Requests per minute over the last hour, errors in red; the tallest bar is " + most + "." })),
    el("p", { class: "muted", text: "Requests, errors and sign-ins are this server process's own counters; grants come from the ledger." }));
  clearTimeout(figuresTimer);
  figuresTimer = setTimeout(() => { if (location.hash.startsWith("#/figures")) route(); }, 5000);
}

// ---------------------------------------------------------------- audit log

async function auditTable(box, params, stack) {
  stack = stack || [0];
  const before = stack[stack.length - 1];
  const data = await api("GET", "/admin/v1/audit" + qs({ before: before || "", count: params.count || 50, target: params.target }));
  const looksLikeAccount = (t) => /^[0-9A-F]{16}$/.test(t);
  box.replaceChildren(table([
    { title: "Time", cell: r => when(r.Time) },
    { title: "Operator", cell: r => r.Actor },
    { title: "Action", cell: r => el("code", { text: r.Action }) },
    { title: "Target", cell: r => looksLikeAccount(r.Target) ? playerLink(r.Target) : r.Target },
    { title: "Reason", cell: r => r.Reason },
    { title: "Before → after", cell: r => r.Before === null && r.After === null ? "" : compact(r.Before) + " → " + compact(r.After), cls: () => "change" },
  ], data.Entries, "audit-table"),
  el("div", { class: "pager" },
     el("button", { class: "secondary", type: "button", text: "Newer", disabled: stack.length <= 1,
                    onclick: () => auditTable(box, params, stack.slice(0, -1)) }),
     el("button", { class: "secondary", type: "button", text: "Older", disabled: data.Next === null,
                    onclick: () => auditTable(box, params, stack.concat([data.Next])) })));
}

async function auditPage(params) {
  const box = el("div", { id: "audit" });
  const target = el("input", { id: "audit-target", value: params.target || "", placeholder: "account id, operator, item…" });
  const form = el("form", { class: "inline" }, field("Target", target), el("button", { type: "submit", text: "Filter" }));
  form.addEventListener("submit", (e) => { e.preventDefault(); location.hash = "#/audit" + qs({ target: target.value.trim() }); });
  page("Audit log", "every operator action, newest first; no one can edit it", card(null, form), card(null, box));
  await auditTable(box, { target: params.target });
}

// ---------------------------------------------------------------- operators

async function operatorsPage() {
  const data = await api("GET", "/admin/v1/operators");
  const rows = data.Operators.map(op => {
    const role = el("select", {}, ROLES.map(r => el("option", { value: r, text: r, selected: r === op.Role })));
    const disabled = el("input", { type: "checkbox", checked: op.Disabled });
    const reason = el("input", { placeholder: "why" });
    const save = el("button", { type: "button", class: "secondary", text: "Save" });
    save.addEventListener("click", () => run(save,
      () => api("POST", "/admin/v1/operators/" + encodeURIComponent(op.Name), { Role: role.value, Disabled: disabled.checked, Reason: reason.value }),
      () => { toast("Saved " + op.Name); return operatorsPage(); }));
    return { op, role, disabled, reason, save };
  });
  const list = table([
    { title: "Name", cell: r => r.op.Name }, { title: "Created", cell: r => when(r.op.Created) },
    { title: "Role", cell: r => r.role }, { title: "Disabled", cell: r => r.disabled },
    { title: "Reason", cell: r => r.reason }, { title: "", cell: r => r.save }], rows, "operators-table");
  const name = el("input", { id: "new-operator-name", placeholder: "name" });
  const role = el("select", { id: "new-operator-role" }, ROLES.map(r => el("option", { value: r, text: r })));
  const password = el("input", { id: "new-operator-password", type: "password", autocomplete: "new-password", placeholder: "12 or more characters" });
  const add = el("button", { type: "submit", text: "Add operator" });
  add.addEventListener("click", () => run(add,
    () => api("POST", "/admin/v1/operators", { Name: name.value.trim(), Role: role.value, Password: password.value }),
    () => { toast("Added " + name.value); return operatorsPage(); }));
  page("Operators", "roles: viewer reads; support changes players; admin edits content and operators", card(null, list),
       card("Add an operator", actionForm([field("Name", name), field("Role", role), field("Password", password)], [add])));
}

// ---------------------------------------------------------------- routing

const pages = {
  players: (rest, params) => rest.length ? playerPage(decodeURIComponent(rest[0])) : playersPage(params.q),
  leaderboard: (rest, params) => leaderboardPage(params),
  catalog: (rest, params) => catalogPage(params),
  "title-data": () => titleDataPage(),
  figures: () => figuresPage(),
  audit: (rest, params) => auditPage(params),
  operators: () => operatorsPage(),
};

async function route() {
  if (!state.session) {
    try {
      state.session = await api("GET", "/admin/v1/session");
    } catch (e) {
      if (!(e instanceof ApiError)) throw e;
      if (e.code !== 1003 && e.code !== 1004) showSignIn(e.message);
      return;
    }
  }
  showChrome();
  const hash = location.hash.replace(/^#\/?/, "") || "players";
  const [path, query] = hash.split("?");
  const parts = path.split("/").filter(Boolean);
  const params = Object.fromEntries(new URLSearchParams(query || ""));
  const name = pages[parts[0]] ? parts[0] : "players";
  for (const a of document.querySelectorAll("#nav a")) a.classList.toggle("active", a.dataset.page === name);
  try {
    await pages[name](parts.slice(1), params);
  } catch (e) {
    if (!(e instanceof ApiError)) throw e;
    if (e.code !== 1003 && e.code !== 1004) page("Something went wrong", null, card(null, el("p", { class: "error", text: e.name + ": " + e.message })));
  }
}

document.getElementById("sign-out").addEventListener("click", async () => {
  try { await api("POST", "/admin/v1/session/sign-out"); } catch (e) { /* signed out either way */ }
  state.session = null;
  location.hash = "#/players";
  showSignIn("Signed out.");
});
window.addEventListener("hashchange", route);
route();

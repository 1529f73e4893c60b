// The staff-tools stand-in: who may use its endpoints, the fields the staff panel reads, the sample's states, the
// account and in-game actions with their failure messages, and the faults aimed at its eight endpoints.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { useBackendServer } from "./helpers.mjs";

const { request, scenario, tokenFor } = useBackendServer();

const tokens = {};
beforeEach(async () => {
  await scenario("default");
  await request("POST", "/__backend/reset");
  for (const user of ["demo", "gamemaster", "admin", "helfer", "Brummbart"]) tokens[user] = await tokenFor(user);
});

const as = (user) => ({
  get: async (path) => request("GET", `/api${path}`, { token: tokens[user] }),
  post: async (path, body) => request("POST", `/api${path}`, { token: tokens[user], body }),
});
const detailOf = async (id) => (await as("gamemaster").get(`/gm/users/${id}`)).json.data;

// Every staff endpoint with a body it would accept from a gamemaster.
const ENDPOINTS = [
  ["GET", "/gm/users?q=demo"],
  ["GET", "/gm/users?q="],
  ["GET", "/gm/users/1"],
  ["POST", "/gm/users/1/ban", { realm: "mop", reason: "Test", hours: 24 }],
  ["POST", "/gm/users/4/unban", { realm: "mop", reason: null }],
  ["POST", "/gm/users/1/wallet", { realm: "mop", amount: 5, reason: "Test" }],
  ["POST", "/gm/users/1/essence", { realm: "mop", days: 5, reason: "Test" }],
  ["POST", "/gm/soap/teleport", { realm: "nebelgrund", character: "Braumeisterin", location: "sw", reason: "Test" }],
  ["POST", "/gm/soap/mail", { realm: "legion", character: "Illidaria", subject: "Hallo", message: "Text", reason: "Test" }],
];

describe("who may use the staff endpoints", () => {
  for (const player of ["demo", "Brummbart"]) {
    for (const [method, path, body] of ENDPOINTS) {
      it(`${player} (a player) gets 403 from ${method} ${path}`, async () => {
        const res = await request(method, `/api${path}`, { token: tokens[player], body });
        assert.deepEqual([res.status, res.json], [403, { ok: false, message: "Keine Berechtigung." }]);
      });
    }
  }

  it("a player's refused action changes nothing", async () => {
    const before = await detailOf(1);
    for (const [method, path, body] of ENDPOINTS) await request(method, `/api${path}`, { token: tokens.demo, body });
    assert.deepEqual(await detailOf(1), before);
  });

  for (const [method, path, body] of ENDPOINTS) {
    const looks = method === "GET";
    it(`a supporter ${looks ? "may" : "may not"} use ${method} ${path}`, async () => {
      const res = await request(method, `/api${path}`, { token: tokens.helfer, body });
      assert.equal(res.status, looks ? 200 : 403);
      assert.equal(res.json.ok, looks);
    });
  }

  it("without a token every staff endpoint answers 401", async () => {
    for (const [method, path, body] of ENDPOINTS) assert.equal((await request(method, `/api${path}`, { body })).status, 401, path);
  });

  it("an admin and a gamemaster may act", async () => {
    for (const user of ["admin", "gamemaster"]) {
      await request("POST", "/__backend/reset");
      tokens[user] = await tokenFor(user);
      for (const [method, path, body] of ENDPOINTS) {
        const res = await request(method, `/api${path}`, { token: tokens[user], body });
        assert.deepEqual([res.status, res.json.ok], [200, true], `${user}: ${path} ${JSON.stringify(res.json)}`);
      }
    }
  });
});

describe("the player detail", () => {
  const isBoolean = (value) => typeof value === "boolean";

  it("gives every field the staff panel reads, for every player", async () => {
    const users = (await as("gamemaster").get("/gm/users?q=")).json.data;
    assert.ok(users.length >= 7);
    for (const { id } of users) {
      const { user, status, wallet, characters } = await detailOf(id);
      assert.deepEqual([typeof user.id, typeof user.name, typeof user.email], ["number", "string", "string"]);
      for (const flag of ["is_admin", "is_gm", "is_support"]) assert.ok(isBoolean(user[flag]), flag);
      for (const key of ["mop_premium_until", "legion_premium_until"]) assert.equal(typeof user[key], "string", key);
      assert.equal(user.password, undefined, "the password hash never leaves the server");
      for (const game of ["mop", "legion"]) {
        assert.ok(isBoolean(status[game].linked), `${id} ${game}`);
        if (!status[game].linked) continue;
        assert.ok(isBoolean(status[game].online) && isBoolean(status[game].banned));
        if (status[game].banned) {
          const ban = status[game].ban;
          assert.deepEqual([typeof ban.permanent, typeof ban.banreason, typeof ban.bannedby], ["boolean", "string", "string"]);
          assert.ok(Number.isInteger(ban.bandate) && Number.isInteger(ban.unbandate));
        }
      }
      assert.deepEqual([typeof wallet.mop.xts, typeof wallet.legion.bpc], ["number", "number"]);
      for (const list of [characters.mop.nebelgrund, characters.mop.wolkenbruecke, characters.legion]) {
        assert.ok(Array.isArray(list));
        for (const c of list) {
          assert.deepEqual([typeof c.guid, typeof c.name, typeof c.level, typeof c.class, typeof c.online], ["number", "string", "number", "number", "boolean"]);
        }
      }
    }
  });

  it("answers 404 for a player that does not exist", async () => {
    const res = await as("gamemaster").get("/gm/users/999");
    assert.deepEqual([res.status, res.json.ok], [404, false]);
  });
});

describe("the sample shows every state the staff panel meets", () => {
  let details;
  beforeEach(async () => {
    const users = (await as("admin").get("/gm/users?q=")).json.data;
    details = await Promise.all(users.map(({ id }) => detailOf(id)));
  });
  const accounts = () => details.flatMap((d) => ["mop", "legion"].map((game) => d.status[game]));
  const allCharacters = () => details.flatMap((d) => [...d.characters.mop.nebelgrund, ...d.characters.mop.wolkenbruecke, ...d.characters.legion]);

  it("accounts on both games, linked and unlinked, online and offline", () => {
    for (const game of ["mop", "legion"]) {
      assert.ok(details.some((d) => d.status[game].linked), `${game} linked`);
      assert.ok(details.some((d) => !d.status[game].linked), `${game} unlinked`);
    }
    assert.ok(details.some((d) => !d.status.mop.linked && !d.status.legion.linked), "a player without any game account");
    assert.ok(accounts().some((a) => a.linked && a.online) && accounts().some((a) => a.linked && !a.online));
  });

  it("a permanent ban and timed bans that run now, on both games", () => {
    const now = Date.now() / 1000;
    const bans = details.flatMap((d) => ["mop", "legion"].filter((g) => d.status[g].banned).map((g) => [g, d.status[g].ban]));
    assert.ok(bans.some(([, ban]) => ban.permanent), "a permanent ban");
    const timed = bans.filter(([, ban]) => !ban.permanent);
    assert.ok(timed.length > 0, "a timed ban");
    for (const [, ban] of timed) assert.ok(ban.bandate < now && ban.unbandate > now, JSON.stringify(ban));
    assert.deepEqual(new Set(bans.map(([game]) => game)), new Set(["mop", "legion"]));
  });

  it("characters of every class, one outside the table, online and offline, on all three realms", () => {
    const classes = new Set(allCharacters().map((c) => c.class));
    for (let id = 1; id <= 12; id++) assert.ok(classes.has(id), `class ${id}`);
    assert.ok([...classes].some((id) => id < 1 || id > 12), "a class outside the table");
    assert.ok(allCharacters().some((c) => c.online) && allCharacters().some((c) => !c.online));
    for (const list of [(d) => d.characters.mop.nebelgrund, (d) => d.characters.mop.wolkenbruecke, (d) => d.characters.legion]) {
      assert.ok(details.some((d) => list(d).length > 0), "a realm with characters");
      const lists = (d) => [d.characters.mop.nebelgrund, d.characters.mop.wolkenbruecke, d.characters.legion];
      assert.ok(details.some((d) => list(d).length === 0 && lists(d).some((other) => other.length > 0)), "an empty realm beside others");
    }
    for (const d of details) {
      for (const list of [d.characters.mop.nebelgrund, d.characters.mop.wolkenbruecke, d.characters.legion]) {
        assert.equal(new Set(list.map((c) => c.guid)).size, list.length, "guids unique within a list");
      }
    }
  });

  it("staff players of every role, and premium times set and unset", () => {
    for (const flag of ["is_admin", "is_gm", "is_support"]) assert.ok(details.some((d) => d.user[flag] === true), flag);
    assert.ok(details.some((d) => !d.user.is_admin && !d.user.is_gm && !d.user.is_support));
    assert.ok(details.some((d) => d.user.mop_premium_until !== "") && details.some((d) => d.user.legion_premium_until === ""));
  });
});

describe("the search", () => {
  const names = async (q) => (await as("gamemaster").get(`/gm/users?q=${encodeURIComponent(q)}`)).json.data.map((u) => u.name);

  const cases = [
    ["a name, any case", "NACHT", ["Nachtfalke"]],
    ["an e-mail address", "kira@quintara.example", ["kira_92"]],
    ["an id", "5", ["Nachtfalke"]],
    ["a character name", "Todesgriff", ["Nachtfalke"]],
    ["part of character names on two accounts", "schatten", ["demo", "Nachtfalke"]],
    ["blanks around", "  demo  ", ["demo"]],
    ["characters that matter in a URL", "a&b#c?d/e%f+g", []],
    ["non-ASCII letters", "Mönch", []],
  ];
  for (const [name, q, expected] of cases) {
    it(`${name}: ${JSON.stringify(q)}`, async () => {
      assert.deepEqual(await names(q), expected);
    });
  }

  it("the empty text lists every player", async () => {
    assert.equal((await names("")).length, 7);
  });

  it("gives id, name and e-mail of each hit", async () => {
    const { json } = await as("helfer").get("/gm/users?q=demo");
    assert.deepEqual(json, { ok: true, data: [{ id: 1, name: "demo", email: "demo@quintara.example" }] });
  });
});

describe("the account actions", () => {
  const gm = () => as("gamemaster");
  const now = () => Math.floor(Date.now() / 1000);

  // [case, path, body, expected message or (for ok) a check on the detail afterwards]
  const failures = [
    ["a ban without reason", "/gm/users/1/ban", { realm: "mop", reason: "  ", hours: 24 }, "Bitte einen Grund angeben."],
    ["a ban of negative hours", "/gm/users/1/ban", { realm: "mop", reason: "x", hours: -1 }, "Ungültige Anzahl Stunden."],
    ["a ban of fractional hours", "/gm/users/1/ban", { realm: "mop", reason: "x", hours: 1.5 }, "Ungültige Anzahl Stunden."],
    ["a ban with hours as a text", "/gm/users/1/ban", { realm: "mop", reason: "x", hours: "24" }, "Ungültige Anzahl Stunden."],
    ["a ban on a game without account", "/gm/users/2/ban", { realm: "legion", reason: "x", hours: null }, "Kein Account verknüpft."],
    ["a ban on an unknown realm", "/gm/users/1/ban", { realm: "classic", reason: "x", hours: null }, "Unbekannter Realm."],
    ["an unban of an account not banned", "/gm/users/1/unban", { realm: "mop", reason: null }, "Account ist nicht gebannt."],
    ["a wallet change of 0", "/gm/users/1/wallet", { realm: "mop", amount: 0, reason: "x" }, "Ungültiger Betrag."],
    ["a fractional wallet change", "/gm/users/1/wallet", { realm: "mop", amount: 2.5, reason: "x" }, "Ungültiger Betrag."],
    ["a wallet change below 0", "/gm/users/1/wallet", { realm: "legion", amount: -251, reason: "x" }, "Das Guthaben darf nicht unter 0 fallen."],
    ["a wallet change without reason", "/gm/users/1/wallet", { realm: "mop", amount: 5, reason: "" }, "Bitte einen Grund angeben."],
    ["premium days as a text", "/gm/users/1/essence", { realm: "mop", days: "30", reason: "x" }, "Ungültige Anzahl Tage."],
    ["an unknown player", "/gm/users/999/wallet", { realm: "mop", amount: 5, reason: "x" }, "Spieler nicht gefunden."],
  ];
  for (const [name, path, body, message] of failures) {
    it(`${name} fails with its message and changes nothing`, async () => {
      const before = await detailOf(1);
      const res = await gm().post(path, body);
      assert.deepEqual([res.json.ok, res.json.message], [false, message]);
      assert.deepEqual(await detailOf(1), before);
    });
  }

  it("a timed ban shows in the detail with both times, and an unban lifts it", async () => {
    const res = await gm().post("/gm/users/1/ban", { realm: "mop", reason: " Cheat ", hours: 24 });
    assert.deepEqual([res.json.ok, typeof res.json.message], [true, "string"]);
    const { ban, banned } = (await detailOf(1)).status.mop;
    assert.equal(banned, true);
    assert.deepEqual([ban.permanent, ban.banreason, ban.bannedby], [false, " Cheat ", "gamemaster"]);
    assert.ok(Math.abs(ban.bandate - now()) <= 2);
    assert.equal(ban.unbandate - ban.bandate, 24 * 3600);
    assert.equal((await gm().post("/gm/users/1/unban", { realm: "mop", reason: null })).json.ok, true);
    const status = (await detailOf(1)).status.mop;
    assert.deepEqual([status.banned, status.ban, status.linked, status.online], [false, undefined, true, true]);
  });

  for (const hours of [null, 0]) {
    it(`a ban with hours ${hours} is permanent`, async () => {
      assert.equal((await gm().post("/gm/users/1/ban", { realm: "legion", reason: "x", hours })).json.ok, true);
      assert.equal((await detailOf(1)).status.legion.ban.permanent, true);
    });
  }

  it("the MoP realm keys act on the MoP account", async () => {
    assert.equal((await gm().post("/gm/users/4/unban", { realm: "nebelgrund", reason: null })).json.ok, true);
    assert.equal((await detailOf(4)).status.mop.banned, false);
  });

  it("a wallet change moves the game's balance by the signed amount", async () => {
    assert.equal((await gm().post("/gm/users/1/wallet", { realm: "mop", amount: -500, reason: "x" })).json.ok, true);
    assert.equal((await gm().post("/gm/users/1/wallet", { realm: "legion", amount: 50, reason: "x" })).json.ok, true);
    assert.deepEqual((await detailOf(1)).wallet, { mop: { xts: 1000 }, legion: { bpc: 300 } });
    assert.equal((await request("GET", "/api/dashboard", { token: tokens.demo })).json.data.user.wallet_xts_mop, 1000);
  });

  it("premium days extend a running premium time, start one, and end it", async () => {
    const before = Date.parse((await detailOf(2)).user.mop_premium_until);
    assert.equal((await gm().post("/gm/users/2/essence", { realm: "mop", days: 10, reason: "x" })).json.ok, true);
    assert.equal(Date.parse((await detailOf(2)).user.mop_premium_until) - before, 10 * 86_400_000);
    assert.equal((await gm().post("/gm/users/1/essence", { realm: "legion", days: 30, reason: "x" })).json.ok, true);
    const started = Date.parse((await detailOf(1)).user.legion_premium_until) - Date.now();
    assert.ok(Math.abs(started - 30 * 86_400_000) < 5_000, String(started));
    const ended = await gm().post("/gm/users/1/essence", { realm: "legion", days: -31, reason: "x" });
    assert.deepEqual([ended.json.ok, (await detailOf(1)).user.legion_premium_until], [true, ""]);
  });

  it("notes each action in the detail, newest first", async () => {
    await gm().post("/gm/users/1/wallet", { realm: "mop", amount: 5, reason: "Vote" });
    await gm().post("/gm/soap/mail", { realm: "legion", character: "Illidaria", subject: "Hallo", message: "Text", items: "12345:1 67890:5", reason: "Event" });
    const { actions } = await detailOf(1);
    assert.deepEqual(actions.map((a) => [a.action, a.by]), [["mail", "gamemaster"], ["wallet", "gamemaster"]]);
    assert.deepEqual(actions[0].items, [{ id: 12345, count: 1 }, { id: 67890, count: 5 }]);
    assert.equal(actions[1].amount, 5);
  });
});

describe("the in-game actions", () => {
  const teleport = { realm: "nebelgrund", character: "Braumeisterin", location: "dalaran", reason: "steckt fest" };
  const mail = { realm: "wolkenbruecke", character: "Schattenfell", subject: "Hallo", message: "Text", reason: "Info" };
  const cases = [
    ["a teleport to a quick choice", "teleport", teleport, true, "Braumeisterin wurde nach dalaran teleportiert."],
    ["a teleport to another known place, any case", "teleport", { ...teleport, location: "Ironforge" }, true, "Braumeisterin wurde nach Ironforge teleportiert."],
    ["a teleport to an unknown place", "teleport", { ...teleport, location: "Mond" }, false, "Unbekanntes Ziel: Mond"],
    ["a teleport without target", "teleport", { ...teleport, location: " " }, false, "Bitte ein Ziel angeben."],
    ["a teleport without reason", "teleport", { ...teleport, reason: "" }, false, "Bitte einen Grund angeben."],
    ["a character on another realm", "teleport", { ...teleport, realm: "legion" }, false, "Charakter Braumeisterin nicht gefunden."],
    ["an unknown realm", "teleport", { ...teleport, realm: "mop" }, false, "Unbekannter Realm."],
    ["a mail without items", "mail", mail, true, "Post an Schattenfell verschickt."],
    ["a mail with items", "mail", { ...mail, items: "12345:1 67890:5" }, true, "Post mit 6 Items an Schattenfell verschickt."],
    ["a mail with an item that is not id:count", "mail", { ...mail, items: "12345:1 Schwert" }, false, "Ungültiges Item: Schwert"],
    ["a mail with an item count of 0", "mail", { ...mail, items: "12345:0" }, false, "Ungültiges Item: 12345:0"],
    ["a mail without subject", "mail", { ...mail, subject: "" }, false, "Bitte Betreff und Nachricht angeben."],
    ["a mail without reason", "mail", { ...mail, reason: " " }, false, "Bitte einen Grund angeben."],
  ];
  for (const [name, action, body, ok, message] of cases) {
    it(`${name}: ${ok ? "success" : "failure"} with a message`, async () => {
      const res = await as("admin").post(`/gm/soap/${action}`, body);
      assert.deepEqual([res.status, res.json], [200, { ok, message }]);
    });
  }
});

describe("faults aimed at the staff endpoints", () => {
  const TARGETS = {
    "gm-search": ["GET", "/gm/users?q=demo"],
    "gm-user": ["GET", "/gm/users/1"],
    "gm-ban": ["POST", "/gm/users/1/ban", { realm: "mop", reason: "x", hours: 24 }],
    "gm-unban": ["POST", "/gm/users/4/unban", { realm: "mop", reason: null }],
    "gm-wallet": ["POST", "/gm/users/1/wallet", { realm: "mop", amount: 5, reason: "x" }],
    "gm-essence": ["POST", "/gm/users/1/essence", { realm: "mop", days: 5, reason: "x" }],
    "gm-teleport": ["POST", "/gm/soap/teleport", { realm: "nebelgrund", character: "Braumeisterin", location: "sw", reason: "x" }],
    "gm-mail": ["POST", "/gm/soap/mail", { realm: "legion", character: "Illidaria", subject: "a", message: "b", reason: "x" }],
  };
  const KINDS = {
    hang: (r) => assert.equal(r.status, "no answer"),
    drop: (r) => assert.equal(r.status, "error"),
    "not-json": (r) => assert.deepEqual([r.status, r.json], [502, undefined]),
    "error-500": (r) => assert.deepEqual([r.status, r.json.ok], [500, undefined]),
    "wrong-shape": (r) => assert.deepEqual([r.status, r.json.ok], [200, true]),
  };

  for (const [target, [method, path, body]] of Object.entries(TARGETS)) {
    it(`api-<kind>-${target} hits its endpoint alone and changes nothing`, async () => {
      const before = [await detailOf(1), await detailOf(4)];
      for (const [kind, expect] of Object.entries(KINDS)) {
        assert.equal((await scenario(`api-${kind}-${target}`)).status, 200);
        expect(await request(method, `/api${path}`, { token: tokens.admin, body, timeout: 300 }));
        // The other staff endpoints answer as usual.
        const other = target === "gm-search" ? "/gm/users/1" : "/gm/users?q=demo";
        assert.equal((await as("admin").get(other)).json.ok, true, `${kind}: ${other}`);
      }
      await scenario("default");
      assert.deepEqual([await detailOf(1), await detailOf(4)], before);
    });
  }

  it("the wrong-shape detail holds parts of the wrong kind", async () => {
    await scenario("api-wrong-shape-gm-user");
    const { data } = (await as("admin").get("/gm/users/1")).json;
    assert.equal(typeof data.status.mop, "string");
    assert.equal(typeof data.wallet.mop.xts, "string");
    assert.ok(data.characters.mop.nebelgrund.some((c) => c !== null && c.guid === undefined));
  });
});

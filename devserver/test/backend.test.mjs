import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import http from "node:http";
import { after, before, beforeEach, describe, it } from "node:test";
import { createDevServer } from "../lib/app.mjs";
import { timeAgo } from "../lib/backend/forum.mjs";
import { withOrigin } from "../lib/backend/state.mjs";

let server;
let base;

/** One request; resolves with status, headers, the raw body and the body parsed as JSON (or undefined). */
function request(method, path, { body, token, timeout = 2000 } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { accept: "application/json" };
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers["content-type"] = "application/json";
    const req = http.request(`${base}${path}`, { method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
    });
    req.setTimeout(timeout, () => {
      req.destroy();
      resolve({ status: "no answer" });
    });
    req.on("error", (error) => resolve({ status: "error", error: error.code ?? error.message }));
    if (body !== undefined) req.write(typeof body === "string" ? body : JSON.stringify(body));
    req.end();
  });
}

const scenario = (name) => request("POST", "/__scenario", { body: { name } });
const login = async (identifier, password) =>
  (await request("POST", "/api/login", { body: { identifier, password, platform: "launcher" } })).json.data.token;

before(async () => {
  server = createDevServer({ filesDir: "/nonexistent" });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  server.closeAllConnections?.();
  await new Promise((resolve) => server.close(resolve));
});

beforeEach(async () => {
  await scenario("default");
  await request("POST", "/__backend/reset");
});

describe("login", () => {
  const cases = [
    { name: "the demo account by name", identifier: "demo", password: "demo1234", status: 200, user: "demo" },
    { name: "by e-mail, any case", identifier: "DEMO@quintara.example", password: "demo1234", status: 200, user: "demo" },
    { name: "a staff account", identifier: "admin", password: "admin1234", status: 200, user: "admin" },
    { name: "a wrong password", identifier: "demo", password: "demo12345", status: 401, message: "Benutzername oder Passwort ist falsch." },
    { name: "an unknown user", identifier: "niemand", password: "demo1234", status: 401, message: "Benutzername oder Passwort ist falsch." },
    { name: "an empty password", identifier: "demo", password: "", status: 422, message: "Bitte Benutzername oder E-Mail und Passwort angeben." },
    { name: "a password with blanks is not trimmed", identifier: "demo", password: " demo1234", status: 401 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const res = await request("POST", "/api/login", { body: { identifier: c.identifier, password: c.password, platform: "launcher" } });
      assert.equal(res.status, c.status);
      if (c.user) {
        assert.equal(res.json.ok, true);
        assert.match(res.json.data.token, /^[A-Za-z0-9_-]{20,}$/);
        assert.equal(res.json.data.user.name, c.user);
        assert.equal(res.json.data.user.password, undefined, "the password hash never leaves the server");
      } else if (c.message) {
        assert.equal(res.json.message, c.message);
        assert.equal(res.json.data, undefined);
      }
    });
  }

  it("answers a body that is not JSON with 400", async () => {
    const res = await request("POST", "/api/login", { body: "{nope" });
    assert.equal(res.status, 400);
  });
});

describe("register", () => {
  const valid = { username: "neu_1", email: "neu@beispiel.de", password: "geheim12", platform: "launcher" };
  const cases = [
    { name: "a taken name", body: { ...valid, username: "Demo" }, errors: { username: ["Dieser Benutzername ist bereits vergeben."] } },
    {
      name: "characters other than letters, digits and _",
      body: { ...valid, username: "neu user!" },
      errors: { username: ["Der Benutzername darf nur Buchstaben, Zahlen und _ enthalten."] },
    },
    { name: "a taken e-mail", body: { ...valid, email: "demo@quintara.example" }, errors: { email: ["Diese E-Mail-Adresse wird bereits verwendet."] } },
    { name: "a 13-character password", body: { ...valid, password: "abcdefghijklm" }, errors: { password: ["Das Passwort muss 8 bis 12 Zeichen haben."] } },
    {
      name: "several fields, in form order",
      body: { ...valid, username: "", email: "x", password: "1" },
      errors: {
        username: ["Bitte gib einen Benutzernamen an."],
        email: ["Bitte gib eine gültige E-Mail-Adresse an."],
        password: ["Das Passwort muss 8 bis 12 Zeichen haben."],
      },
    },
  ];
  for (const c of cases) {
    it(`refuses ${c.name} with 422 and field errors`, async () => {
      const res = await request("POST", "/api/register", { body: c.body });
      assert.equal(res.status, 422);
      assert.deepEqual(res.json.errors, c.errors);
      assert.deepEqual(Object.keys(res.json.errors), Object.keys(c.errors));
    });
  }

  it("creates the account, signs it in, and lets it log in again", async () => {
    const res = await request("POST", "/api/register", { body: valid });
    assert.equal(res.status, 201);
    const me = await request("GET", "/api/me", { token: res.json.data.token });
    assert.deepEqual([me.json.ok, me.json.user.name, me.json.user.wallet_xts_mop], [true, "neu_1", 0]);
    assert.ok(await login("neu_1", "geheim12"));
  });
});

describe("the token", () => {
  it("GET /me answers the user for a valid token and 401 without ok otherwise", async () => {
    const token = await login("gamemaster", "staff1234");
    const good = await request("GET", "/api/me", { token });
    assert.equal(good.json.ok, true);
    assert.equal(good.json.user.is_gm, true);
    for (const bad of [undefined, "nope"]) {
      const res = await request("GET", "/api/me", { token: bad });
      assert.equal(res.status, 401);
      assert.equal(res.json.ok, undefined);
    }
  });

  it("POST /__backend/token issues a token for a named user; reset forgets every token", async () => {
    const { json } = await request("POST", "/__backend/token", { body: { user: "helfer" } });
    assert.equal((await request("GET", "/api/me", { token: json.token })).json.user.is_support, true);
    await request("POST", "/__backend/reset");
    assert.equal((await request("GET", "/api/me", { token: json.token })).status, 401);
  });
});

describe("every endpoint answers with sample data", () => {
  // [method, path, body, check(reply)] for the demo user.
  const cases = [
    ["GET", "/api/status", undefined, (r) => assert.deepEqual(Object.keys(r.data.realms), ["mop_nebelgrund", "mop_wolkenbruecke", "legion_veltharion"])],
    ["GET", "/api/news", undefined, (r) => {
      assert.equal(r.success, true);
      assert.ok(r.data.length > 7);
      assert.match(r.data[0].img_url, /^http:\/\/127\.0\.0\.1:\d+\/images\/news\/\d+\.svg$/);
    }],
    ["GET", "/api/dashboard", undefined, (r) => assert.deepEqual([r.ok, r.data.user.wallet_xts_mop, r.data.user.wallet_bpc_legion], [true, 1500, 250])],
    ["GET", "/api/forum", undefined, (r) => assert.ok(r.categories[0].sections[0].subsections.length > 0)],
    ["GET", "/api/forum/subsections/100/threads?perPage=20&page=1", undefined, (r) => assert.equal(r.threads.data[0].is_pinned, true)],
    ["GET", "/api/forum/threads/1001?per_page=15&page=1", undefined, (r) => {
      assert.equal(r.thread.id, 1001);
      assert.equal(r.posts.data[0].is_liked, true);
    }],
    ["POST", "/api/forum/threads/1001/posts", { content: "Hallo <b>Welt</b>" }, (r) => assert.ok(r.postId)],
    ["POST", "/api/forum/threads/1000/posts", { content: "geschlossen" }, (r) => assert.equal(r.postId, undefined)],
    ["POST", "/api/forum/subsections/101/threads", { title: "Neu", content: "Text" }, (r) => assert.ok(r.threadId)],
    ["POST", "/api/posts/5002/like", undefined, (r) => assert.deepEqual(r, { liked: true, likes_count: 1 })],
    ["GET", "/api/shoutbox?limit=50", undefined, (r) => assert.equal(r.messages[0].sender_name, "admin")],
    ["POST", "/api/shoutbox", { content: "Hallo" }, (r) => assert.equal(r.message.content, "Hallo")],
    ["DELETE", "/api/shoutbox/3", undefined, (r) => assert.equal(r.ok, false)],
    ["DELETE", "/api/shoutbox/2", undefined, (r) => assert.equal(r.ok, true)],
    ["GET", "/api/vote/overview", undefined, (r) => {
      assert.equal(r.ok, true);
      assert.deepEqual(r.sites.map((s) => s.remain_seconds > 0), [false, true, false, true, false]);
      assert.ok(r.global_streak.days > 0);
    }],
    ["POST", "/api/vote/claim", { site_id: 1, target: "bpc" }, (r) => assert.ok(r.ok && r.amount >= 10 && r.amount <= 25)],
    ["POST", "/api/vote/claim", { site_id: 2, target: "xts" }, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/siteevents/active", undefined, (r) => assert.deepEqual([r.ok, r.event.status, r.event.collectibles.length > 0], [true, "active", true])],
    ["GET", "/api/siteevents/me", undefined, (r) => assert.deepEqual([r.ok, r.stats.found_count, r.items.length], [true, 9, 3])],
    ["POST", "/api/siteevents/redeem", { currency: "xts" }, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/siteevents/leaderboard", undefined, (r) => assert.deepEqual(r.items.map((i) => [i.rank, i.username]), [[1, "admin"], [2, "demo"], [3, "gamemaster"], [4, "helfer"]])],
    ["POST", "/api/siteevents/claim", { collectible_id: 75 }, (r) => assert.equal(r.collectible.xts_reward, 250)],
    ["GET", "/api/achievements", undefined, (r) => assert.deepEqual([r.ok, r.stats.unlocked_count, r.user.active_title_id], [true, 3, 11])],
    ["GET", "/api/achievements/leaderboard", undefined, (r) => assert.equal(r.leaders[0].name, "admin")],
    ["POST", "/api/achievements/goal", { achievement_id: null }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/achievements/select-title", { title_id: 13 }, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/support-chats", undefined, (r) => assert.deepEqual(r.map((c) => c.id), [305, 304, 301, 302])],
    ["GET", "/api/support-chats/301", undefined, (r) => assert.equal(r.messages.length, 4)],
    ["GET", "/api/support-chats/303", undefined, (r) => assert.equal(r.id, undefined)],
    ["POST", "/api/support-chats", { subject: "Hilfe" }, (r) => assert.equal(r.status, "open")],
    ["POST", "/api/support-chats/301/messages", { message: "Danke" }, (r) => assert.equal(r.ok, true)],
    ["PATCH", "/api/support-chats/301/status", { status: "closed" }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/support-chats/303/assign", undefined, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/gm/users?q=de", undefined, (r) => assert.equal(r.ok, false)],
    ["POST", "/api/gm/soap/teleport", { realm: "nebelgrund", character: "x", location: "y", reason: "z" }, (r) => assert.equal(r.ok, false)],
  ];
  for (const [method, path, body, check] of cases) {
    it(`${method} ${path}${body ? ` ${JSON.stringify(body)}` : ""}`, async () => {
      const token = await login("demo", "demo1234");
      const res = await request(method, path, { body, token: path.startsWith("/api/status") || path.startsWith("/api/news") ? undefined : token });
      assert.equal(res.headers["content-type"], "application/json");
      check(res.json);
    });
  }

  const staffCases = [
    ["GET", "/api/gm/users?q=demo", undefined, (r) => assert.deepEqual(r.data, [{ id: 1, name: "demo", email: "demo@quintara.example" }])],
    ["GET", "/api/gm/users/1", undefined, (r) => {
      assert.equal(r.data.wallet.mop.xts, 1500);
      assert.equal(r.data.characters.mop.nebelgrund[0].class, 10);
      assert.equal(r.data.user.password, undefined);
    }],
    ["POST", "/api/gm/users/1/wallet", { realm: "nebelgrund", amount: 100, reason: "Test" }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/gm/users/1/ban", { realm: "legion", reason: "Test", hours: null }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/gm/users/4/unban", { realm: "nebelgrund", reason: null }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/gm/users/1/essence", { realm: "legion", days: 30, reason: "Test" }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/gm/soap/mail", { realm: "legion", character: "Illidaria", subject: "Hallo", message: "Text", reason: "Test" }, (r) => assert.equal(r.ok, true)],
    ["GET", "/api/support-chats", undefined, (r) => assert.equal(r.length, 6)],
  ];
  for (const [method, path, body, check] of staffCases) {
    it(`as admin: ${method} ${path}`, async () => {
      const token = await login("admin", "admin1234");
      check((await request(method, path, { body, token })).json);
    });
  }
});

describe("scenarios", () => {
  const cases = [
    { scenario: "api-hang-me", path: "/api/me", expect: (r) => assert.equal(r.status, "no answer"), timeout: 300 },
    { scenario: "api-hang", path: "/api/status", expect: (r) => assert.equal(r.status, "no answer"), timeout: 300 },
    { scenario: "api-drop-login", method: "POST", path: "/api/login", expect: (r) => assert.equal(r.status, "error") },
    { scenario: "api-not-json-me", path: "/api/me", expect: (r) => assert.deepEqual([r.status, r.json], [502, undefined]) },
    { scenario: "api-not-json", path: "/api/news", expect: (r) => assert.match(r.text, /502 Bad Gateway/) },
    { scenario: "api-error-500-dashboard", path: "/api/dashboard", expect: (r) => assert.deepEqual([r.status, r.json.ok], [500, undefined]) },
    { scenario: "api-reject-token", path: "/api/me", expect: (r) => assert.deepEqual([r.status, r.json], [401, { message: "Unauthenticated." }]) },
    { scenario: "api-hang-me", path: "/api/dashboard", expect: (r) => assert.equal(r.json.ok, true), name: "a fault aimed at one endpoint spares the others" },
    {
      scenario: "login-no-token",
      method: "POST",
      path: "/api/login",
      body: { identifier: "demo", password: "demo1234" },
      expect: (r) => assert.deepEqual([r.status, r.json.data.token, r.json.data.user.name], [200, undefined, "demo"]),
    },
    { scenario: "login-no-message", method: "POST", path: "/api/login", body: { identifier: "demo", password: "x" }, expect: (r) => assert.deepEqual([r.status, r.json], [401, {}]) },
    {
      scenario: "register-message-only",
      method: "POST",
      path: "/api/register",
      body: { username: "a", email: "b", password: "c" },
      expect: (r) => assert.deepEqual([r.status, r.json.errors, r.json.message], [403, undefined, "Registrierungen sind derzeit geschlossen."]),
    },
    { scenario: "siteevent-redeem-only", method: "POST", path: "/api/siteevents/redeem", body: { currency: "xts" }, expect: (r) => assert.equal(r.json.ok, true) },
    { scenario: "no-siteevent", path: "/api/siteevents/active", expect: (r) => assert.deepEqual([r.json.event, r.json.next_event], [null, null]) },
    { scenario: "votes-available", path: "/api/vote/overview", expect: (r) => assert.ok(r.json.sites.every((s) => s.remain_seconds === 0)) },
  ];
  for (const c of cases) {
    it(c.name ?? `${c.scenario}: ${c.method ?? "GET"} ${c.path}`, async () => {
      const token = await login("demo", "demo1234");
      assert.equal((await scenario(c.scenario)).status, 200);
      c.expect(await request(c.method ?? "GET", c.path, { token, body: c.body, timeout: c.timeout }));
    });
  }

  it("lists the backend scenarios with the others", async () => {
    const { json } = await request("GET", "/__scenario");
    const names = json.available.map((s) => s.name);
    for (const name of ["default", "api-hang", "api-not-json-login", "api-error-500-register", "api-reject-token"]) {
      assert.ok(names.includes(name), name);
    }
  });
});

describe("faults aimed at one endpoint", () => {
  // The endpoints the portal's views read, as [target, method, path, body, the endpoint's success test]. A
  // wrong-shape body must pass that test, or it would only be a failure reply and test no shape checking.
  const targets = [
    ["me", "GET", "/api/me", undefined, (r) => r.json.ok === true],
    ["login", "POST", "/api/login", { identifier: "demo", password: "demo1234" }, (r) => r.status === 200],
    ["register", "POST", "/api/register", { username: "neu_2", email: "neu2@beispiel.de", password: "geheim12" }, (r) => r.status === 200],
    ["dashboard", "GET", "/api/dashboard", undefined, (r) => r.json.ok === true],
    ["status", "GET", "/api/status", undefined, (r) => r.json.ok === true],
    ["news", "GET", "/api/news", undefined, (r) => r.json.success === true],
    ["forum", "GET", "/api/forum", undefined, (r) => "categories" in r.json],
    ["forum-threads", "GET", "/api/forum/subsections/100/threads?perPage=20&page=1", undefined, (r) => "threads" in r.json],
    ["forum-thread", "GET", "/api/forum/threads/1001?per_page=15&page=1", undefined, (r) => "posts" in r.json],
    ["forum-reply", "POST", "/api/forum/threads/1001/posts", { content: "Hallo" }, (r) => "postId" in r.json],
    ["forum-create", "POST", "/api/forum/subsections/101/threads", { title: "Neu", content: "Text" }, (r) => "threadId" in r.json],
    ["forum-like", "POST", "/api/posts/5002/like", undefined, () => true],
    ["shoutbox", "GET", "/api/shoutbox?limit=50", undefined, (r) => "messages" in r.json],
    ["shoutbox-send", "POST", "/api/shoutbox", { content: "Hallo" }, (r) => "message" in r.json],
    ["shoutbox-delete", "DELETE", "/api/shoutbox/2", undefined, () => true],
    ["vote", "GET", "/api/vote/overview", undefined, (r) => r.json.ok === true],
    ["vote-claim", "POST", "/api/vote/claim", { site_id: 1, target: "xts" }, (r) => r.json.ok === true],
    ["achievements", "GET", "/api/achievements", undefined, (r) => r.json.ok === true],
    ["achievements-leaderboard", "GET", "/api/achievements/leaderboard", undefined, (r) => r.json.ok === true],
    ["achievements-goal", "POST", "/api/achievements/goal", { achievement_id: 4 }, () => true],
    ["achievements-title", "POST", "/api/achievements/select-title", { title_id: 15 }, () => true],
    ["support-list", "GET", "/api/support-chats", undefined, (r) => Array.isArray(r.json)],
    ["support-detail", "GET", "/api/support-chats/301", undefined, () => true],
    ["support-create", "POST", "/api/support-chats", { subject: "Hilfe" }, () => true],
    ["support-message", "POST", "/api/support-chats/301/messages", { message: "Hallo" }, () => true],
    ["support-assign", "POST", "/api/support-chats/301/assign", undefined, () => true],
    ["support-status", "PATCH", "/api/support-chats/301/status", { status: "closed" }, () => true],
    ["siteevents-active", "GET", "/api/siteevents/active", undefined, (r) => r.json.ok === true],
    ["siteevents-me", "GET", "/api/siteevents/me", undefined, (r) => r.json.ok === true],
    ["siteevents-redeem", "POST", "/api/siteevents/redeem", { currency: "xts" }, (r) => r.json.ok === true],
    ["siteevents-leaderboard", "GET", "/api/siteevents/leaderboard", undefined, (r) => r.json.ok === true],
    ["siteevents-claim", "POST", "/api/siteevents/claim", { collectible_id: 71 }, (r) => r.json.ok === true],
    ["gm-search", "GET", "/api/gm/users?q=demo", undefined, (r) => r.json.ok === true],
    ["gm-user", "GET", "/api/gm/users/1", undefined, (r) => r.json.ok === true],
    ["gm-ban", "POST", "/api/gm/users/1/ban", { realm: "mop", reason: "Test", hours: 24 }, (r) => r.json.ok === true],
    ["gm-unban", "POST", "/api/gm/users/4/unban", { realm: "mop", reason: null }, (r) => r.json.ok === true],
    ["gm-wallet", "POST", "/api/gm/users/1/wallet", { realm: "mop", amount: 5, reason: "Test" }, (r) => r.json.ok === true],
    ["gm-essence", "POST", "/api/gm/users/1/essence", { realm: "mop", days: 5, reason: "Test" }, (r) => r.json.ok === true],
    ["gm-teleport", "POST", "/api/gm/soap/teleport", { realm: "nebelgrund", character: "Braumeisterin", location: "sw", reason: "Test" }, (r) => r.json.ok === true],
    ["gm-mail", "POST", "/api/gm/soap/mail", { realm: "legion", character: "Illidaria", subject: "Hallo", message: "Text", reason: "Test" }, (r) => r.json.ok === true],
  ];
  const byTarget = Object.fromEntries(targets.map(([target, ...rest]) => [target, rest]));

  // What a client sees of each kind of fault.
  const kinds = {
    hang: (r) => assert.equal(r.status, "no answer"),
    drop: (r) => assert.equal(r.status, "error"),
    "not-json": (r) => {
      assert.deepEqual([r.status, r.json], [502, undefined]);
      assert.match(r.headers["content-type"], /^text\/html/);
    },
    "error-500": (r) => assert.deepEqual([r.status, r.json.ok, typeof r.json.message], [500, undefined, "string"]),
    "wrong-shape": (r) => {
      assert.equal(r.status, 200);
      assert.equal(r.headers["content-type"], "application/json");
      assert.notEqual(r.json, undefined, "the body is well-formed JSON");
    },
  };

  it("offers every kind for every target, and no target beyond these", async () => {
    const { json } = await request("GET", "/__scenario");
    const names = json.available.map((s) => s.name);
    const faultNames = names.filter((n) => /^api-(hang|drop|not-json|error-500|wrong-shape)-/.test(n));
    const expected = Object.keys(kinds).flatMap((kind) => targets.map(([target]) => `api-${kind}-${target}`));
    assert.deepEqual(faultNames.sort(), expected.sort());
    for (const kind of ["hang", "drop", "not-json", "error-500"]) assert.ok(names.includes(`api-${kind}`), `api-${kind}`);
  });

  const picked = ["news", "forum-thread", "forum-like", "shoutbox-send", "vote-claim"];
  for (const [kind, expect] of Object.entries(kinds)) {
    for (const target of picked) {
      it(`api-${kind}-${target} hits its endpoint and spares the others`, async () => {
        const [method, path, body] = byTarget[target];
        const token = await login("demo", "demo1234");
        assert.equal((await scenario(`api-${kind}-${target}`)).status, 200);
        expect(await request(method, path, { token, body, timeout: 300 }));
        const other = await request("GET", "/api/dashboard", { token });
        assert.deepEqual([other.status, other.json.ok], [200, true]);
      });
    }
  }

  for (const [target, method, path, body, passesSuccessTest] of targets) {
    it(`api-wrong-shape-${target}: well-formed JSON that passes the success test but is not the usual reply`, async () => {
      const token = await login("demo", "demo1234");
      const usual = await request(method, path, { token, body });
      await request("POST", "/__backend/reset");
      const fresh = await login("demo", "demo1234");
      await scenario(`api-wrong-shape-${target}`);
      const wrong = await request(method, path, { token: fresh, body });
      kinds["wrong-shape"](wrong);
      assert.ok(passesSuccessTest(wrong), JSON.stringify(wrong.json));
      assert.notDeepEqual(wrong.json, usual.json);
    });
  }

  it("a faulted request changes nothing: no message stored, no vote claimed", async () => {
    const token = await login("demo", "demo1234");
    const shout = ["/api/shoutbox", { content: "verloren" }];
    const claim = ["/api/vote/claim", { site_id: 1, target: "xts" }];
    for (const [name, [path, body]] of [
      ["api-error-500-shoutbox-send", shout],
      ["api-wrong-shape-shoutbox-send", shout],
      ["api-wrong-shape-vote-claim", claim],
      ["api-drop-vote-claim", claim],
    ]) {
      await scenario(name);
      await request("POST", path, { token, body });
    }
    await scenario("default");
    const list = await request("GET", "/api/shoutbox?limit=50", { token });
    assert.ok(!list.json.messages.some((m) => m.content === "verloren"));
    const sent = await request("POST", "/api/shoutbox", { token, body: { content: "angekommen" } });
    assert.equal(sent.status, 201, "no fault started the wait between two messages");
    const claimed = await request("POST", claim[0], { token, body: claim[1] });
    assert.equal(claimed.json.ok, true, "no fault stored a vote");
  });
});

describe("the shoutbox wait", () => {
  it("refuses a second message within 5 s with 429, a failure text in message and retry_after", async () => {
    const token = await login("demo", "demo1234");
    assert.equal((await request("POST", "/api/shoutbox", { token, body: { content: "eins" } })).status, 201);
    const second = await request("POST", "/api/shoutbox", { token, body: { content: "zwei" } });
    assert.equal(second.status, 429);
    assert.deepEqual(Object.keys(second.json).sort(), ["message", "retry_after"]);
    assert.equal(second.json.message, "Bitte nicht so schnell.");
    assert.ok(Number.isInteger(second.json.retry_after) && second.json.retry_after >= 1 && second.json.retry_after <= 5, String(second.json.retry_after));
    const list = await request("GET", "/api/shoutbox?limit=50", { token });
    assert.deepEqual(list.json.messages.slice(-1).map((m) => m.content), ["eins"]);
  });

  it("holds each user apart", async () => {
    const demo = await login("demo", "demo1234");
    const gm = await login("gamemaster", "staff1234");
    await request("POST", "/api/shoutbox", { token: demo, body: { content: "eins" } });
    assert.equal((await request("POST", "/api/shoutbox", { token: gm, body: { content: "zwei" } })).status, 201);
  });
});

describe("POST /__backend/shout", () => {
  const cases = [
    { name: "an unknown user", body: { user: "niemand", content: "Hallo" }, status: 404 },
    { name: "no content", body: { user: "demo" }, status: 400 },
    { name: "blank content", body: { user: "demo", content: "   " }, status: 400 },
    { name: "content that is not a text", body: { user: "demo", content: 5 }, status: 400 },
    { name: "a body that is not JSON", body: "{nope", status: 400 },
  ];
  for (const c of cases) {
    it(`refuses ${c.name} with ${c.status}`, async () => {
      assert.equal((await request("POST", "/__backend/shout", { body: c.body })).status, c.status);
    });
  }

  it("adds a message as the user at once, without the wait, and the next poll brings it", async () => {
    const token = await login("demo", "demo1234");
    assert.equal((await request("POST", "/api/shoutbox", { token, body: { content: "eins" } })).status, 201);
    const added = await request("POST", "/__backend/shout", { body: { user: "demo", content: "zwei" } });
    assert.equal(added.status, 200);
    const byGm = await request("POST", "/__backend/shout", { body: { user: "gamemaster", content: "drei" } });
    const list = await request("GET", "/api/shoutbox?limit=50", { token });
    const last = list.json.messages.slice(-3);
    assert.deepEqual(last.map((m) => [m.content, m.sender_name, m.is_gm]), [["eins", "demo", false], ["zwei", "demo", false], ["drei", "gamemaster", true]]);
    assert.deepEqual(last.slice(1), [added.json.message, byGm.json.message]);
    assert.ok(new Set(last.map((m) => m.id)).size === 3);
  });

  it("does not start the user's wait", async () => {
    const token = await login("demo", "demo1234");
    await request("POST", "/__backend/shout", { body: { user: "demo", content: "von außen" } });
    assert.equal((await request("POST", "/api/shoutbox", { token, body: { content: "selbst" } })).status, 201);
  });
});

describe("the sample shows every state the portal's views meet", () => {
  let token;
  beforeEach(async () => {
    token = await login("demo", "demo1234");
  });
  const get = async (path) => (await request("GET", path, { token })).json;

  /** Whether an address or path of this server answers with a picture. */
  async function served(address) {
    const path = address.startsWith(base) ? address.slice(base.length) : address;
    if (/^https?:/.test(path)) return false;
    const res = await request("GET", path);
    return res.status === 200 && res.headers["content-type"] === "image/svg+xml";
  }

  it("news: more items than the view shows, pictures this server serves, one without a picture, zero counts", async () => {
    const { data } = await get("/api/news");
    assert.ok(data.length >= 9);
    const withPicture = data.filter((n) => "img_url" in n && n.img_url !== null);
    for (const item of withPicture) assert.ok(await served(item.img_url), item.img_url);
    assert.ok(data.some((n) => !("img_url" in n)), "an item without img_url");
    assert.ok(data[0].likes_count > 0 && data[0].comments_count > 0, "the top story shows both counts");
    assert.ok(data.some((n) => n.likes_count === 0) && data.some((n) => n.comments_count === 0));
    const lengths = data.map((n) => n.title.length);
    assert.ok(Math.min(...lengths) < 10 && Math.max(...lengths) > 80, String(lengths));
  });

  it("forum index: sections with and without a title, subsections with and without a description, last posts", async () => {
    const { categories } = await get("/api/forum");
    const sections = categories.flatMap((c) => c.sections);
    const subsections = sections.flatMap((s) => s.subsections);
    assert.ok(sections.some((s) => !("title" in s)) && sections.some((s) => typeof s.title === "string"));
    assert.ok(subsections.some((s) => !("description" in s)) && subsections.some((s) => typeof s.description === "string"));
    const withLast = subsections.filter((s) => s.last_post !== undefined);
    assert.ok(withLast.length > 0 && withLast.length < subsections.length, "some subsections have a last post, the empty one none");
    for (const { last_post: last } of withLast) {
      assert.deepEqual(Object.keys(last).sort(), ["threadTitle", "timeAgo", "userName"]);
      assert.match(last.timeAgo, /^(vor \d+ \S+|gerade eben)$/);
    }
  });

  it("forum threads: a full first page, an empty subsection, pinned, closed, and pinned and closed", async () => {
    const { categories } = await get("/api/forum");
    const ids = categories.flatMap((c) => c.sections.flatMap((s) => s.subsections.map((x) => x.id)));
    const pages = await Promise.all(ids.map((id) => get(`/api/forum/subsections/${id}/threads?perPage=20&page=1`)));
    assert.ok(pages.some((p) => p.threads.data.length === 20 && p.threads.total > 20), "a subsection with more than 20 threads");
    assert.ok(pages.some((p) => p.threads.data.length === 0), "an empty subsection");
    const threads = pages.flatMap((p) => p.threads.data);
    for (const [pinned, closed] of [[true, false], [false, true], [true, true], [false, false]]) {
      assert.ok(threads.some((t) => t.is_pinned === pinned && t.is_closed === closed), `pinned ${pinned}, closed ${closed}`);
    }
  });

  it("forum posts: a thread longer than a page, markup of every kind, authors with titles and achievements", async () => {
    const sample = JSON.parse(readFileSync(new URL("../data/backend/forum.json", import.meta.url), "utf8"));
    const threadIds = sample.threads.map((t) => t.id);
    const replies = await Promise.all(threadIds.map((id) => get(`/api/forum/threads/${id}?per_page=15&page=1`)));
    assert.ok(replies.some((r) => r.posts.data.length === 15 && r.posts.total > 15), "a thread with more than 15 posts");
    const posts = replies.flatMap((r) => r.posts.data);
    for (const piece of ["<b>", "<br>", "<p>", "&amp;", "\n", "   "]) {
      assert.ok(posts.some((p) => p.content.includes(piece)), `a post holding ${JSON.stringify(piece)}`);
    }
    const authors = posts.map((p) => p.user);
    const titles = authors.filter((a) => a.active_title).map((a) => a.active_title);
    assert.ok(titles.some((t) => /^#[0-9a-f]{6}$/i.test(t.color)) && titles.some((t) => !("color" in t)), JSON.stringify(titles));
    assert.ok(authors.some((a) => a.achievements?.length === 8), "an author with 8 achievements");
    for (const a of authors.filter((x) => x.achievements)) {
      for (const ach of a.achievements) assert.deepEqual([typeof ach.id, typeof ach.name, typeof ach.icon], ["number", "string", "string"]);
    }
    for (const flag of ["is_admin", "is_gm", "is_support"]) assert.ok(authors.some((a) => a[flag] === true), flag);
    assert.ok(authors.some((a) => !a.is_admin && !a.is_gm && !a.is_support && !a.active_title && !a.achievements), "a plain player");
    // The forum's rule for avatars: a full address as it is, a path from the root on this server, else under /storage/.
    const avatars = new Set(authors.map((a) => a.avatar).filter(Boolean));
    assert.ok(avatars.size >= 3);
    for (const avatar of avatars) {
      const address = avatar.startsWith("http") ? avatar : avatar.startsWith("/") ? avatar : `/storage/${avatar}`;
      assert.ok(await served(address), avatar);
    }
  });

  it("shoutbox: a dozen messages from staff of every kind and players, avatars in every form this server serves", async () => {
    const { messages } = await get("/api/shoutbox?limit=50");
    assert.ok(messages.length >= 12);
    for (const flag of ["is_admin", "is_gm", "is_support"]) assert.ok(messages.some((m) => m[flag]), flag);
    assert.ok(messages.some((m) => !m.is_admin && !m.is_gm && !m.is_support));
    const avatars = [...new Set(messages.map((m) => m.sender_avatar))];
    assert.ok(avatars.includes(null), "a sender without avatar");
    const forms = avatars.filter(Boolean);
    assert.ok(forms.some((a) => a.startsWith(`${base}/`)), "a full address of this server");
    assert.ok(forms.some((a) => a.startsWith("/")), "a path with a leading slash");
    assert.ok(forms.some((a) => !a.startsWith("/") && !a.startsWith("http")), "a path without one");
    for (const avatar of forms) assert.ok(await served(avatar.startsWith("http") ? avatar : `/${avatar.replace(/^\/+/, "")}`), avatar);
  });

  it("vote: sites ready now and waiting minutes or hours, banners this server serves, one without, a streak bonus", async () => {
    const { sites, global_streak: streak } = await get("/api/vote/overview");
    assert.ok(sites.length >= 4);
    const waits = sites.map((s) => s.remain_seconds);
    assert.ok(waits.includes(0), "a site ready now");
    assert.ok(waits.some((w) => w > 0 && w < 3600), "a wait of minutes");
    assert.ok(waits.some((w) => w >= 3600), "a wait of hours");
    assert.ok(sites.some((s) => !("banner_url" in s)), "a site without banner");
    for (const site of sites.filter((s) => s.banner_url)) assert.ok(await served(site.banner_url), site.banner_url);
    assert.ok(streak.bonus_percent > 0);
  });
});

describe("forum times", () => {
  const now = Date.parse("2026-12-16T12:00:00Z");
  const cases = [
    ["2026-12-16T12:00:00Z", "gerade eben"],
    ["2026-12-16T11:59:01Z", "gerade eben"],
    ["2026-12-16T11:59:00Z", "vor 1 Minute"],
    ["2026-12-16T11:01:00Z", "vor 59 Minuten"],
    ["2026-12-16T11:00:00Z", "vor 1 Stunde"],
    ["2026-12-15T12:00:01Z", "vor 23 Stunden"],
    ["2026-12-15T12:00:00Z", "vor 1 Tag"],
    ["2026-12-13T12:00:00Z", "vor 3 Tagen"],
    ["2026-11-01T12:00:00Z", "vor 1 Monat"],
    ["2026-06-01T12:00:00Z", "vor 6 Monaten"],
    ["2026-12-17T12:00:00Z", "gerade eben"],
    ["kein Datum", "gerade eben"],
  ];
  for (const [at, expected] of cases) {
    it(`${at} is "${expected}"`, () => assert.equal(timeAgo(at, now), expected));
  }
});

describe("full addresses in the sample", () => {
  const origin = "http://127.0.0.1:4000";
  const cases = [
    ["a marked text", "{origin}/avatars/a.svg", "http://127.0.0.1:4000/avatars/a.svg"],
    ["texts in lists and records", { a: [{ b: "{origin}/x" }], c: 5, d: null }, { a: [{ b: "http://127.0.0.1:4000/x" }], c: 5, d: null }],
    ["a mark that does not start the text", "siehe {origin}/x", "siehe {origin}/x"],
    ["the mark without a path", "{origin}", "{origin}"],
    ["a path", "/avatars/a.svg", "/avatars/a.svg"],
  ];
  for (const [name, value, expected] of cases) {
    it(name, () => assert.deepEqual(withOrigin(value, origin), expected));
  }
});

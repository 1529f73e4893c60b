import assert from "node:assert/strict";
import http from "node:http";
import { after, before, beforeEach, describe, it } from "node:test";
import { createDevServer } from "../lib/app.mjs";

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
      assert.deepEqual(r.sites.map((s) => s.remain_seconds > 0), [false, true, false]);
      assert.ok(r.global_streak.days > 0);
    }],
    ["POST", "/api/vote/claim", { site_id: 1, target: "bpc" }, (r) => assert.ok(r.ok && r.amount >= 10 && r.amount <= 25)],
    ["POST", "/api/vote/claim", { site_id: 2, target: "xts" }, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/siteevents/active", undefined, (r) => assert.deepEqual([r.ok, r.event.status, r.event.collectibles.length > 0], [true, "active", true])],
    ["GET", "/api/siteevents/me", undefined, (r) => assert.deepEqual([r.ok, r.stats.found_count, r.items.length], [true, 9, 3])],
    ["POST", "/api/siteevents/redeem", { currency: "xts" }, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/siteevents/leaderboard", undefined, (r) => assert.deepEqual(r.items.map((i) => [i.rank, i.username]), [[1, "admin"], [2, "demo"]])],
    ["POST", "/api/siteevents/claim", { collectible_id: 75 }, (r) => assert.equal(r.collectible.xts_reward, 250)],
    ["GET", "/api/achievements", undefined, (r) => assert.deepEqual([r.ok, r.stats.unlocked_count, r.user.active_title_id], [true, 2, 11])],
    ["GET", "/api/achievements/leaderboard", undefined, (r) => assert.equal(r.leaders[0].name, "admin")],
    ["POST", "/api/achievements/goal", { achievement_id: null }, (r) => assert.equal(r.ok, true)],
    ["POST", "/api/achievements/select-title", { title_id: 13 }, (r) => assert.equal(r.ok, false)],
    ["GET", "/api/support-chats", undefined, (r) => assert.deepEqual(r.map((c) => c.id), [301, 302])],
    ["GET", "/api/support-chats/301", undefined, (r) => assert.equal(r.messages.length, 2)],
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
    ["GET", "/api/support-chats", undefined, (r) => assert.equal(r.length, 3)],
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

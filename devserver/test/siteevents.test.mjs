// The site-event stand-in: every field the bell, the events page and the collectible spawner read, the sample's
// states (collecting, redeem only, none, a next event), claiming and redeeming, and the faults aimed at its five
// endpoints.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { createDevServer } from "../lib/app.mjs";
import { useBackendServer } from "./helpers.mjs";

const { request, scenario, tokenFor } = useBackendServer();

const tokens = {};
beforeEach(async () => {
  await scenario("default");
  await request("POST", "/__backend/reset");
  for (const user of ["demo", "admin", "Brummbart"]) tokens[user] = await tokenFor(user);
});

const get = async (path, user = "demo") => (await request("GET", `/api${path}`, { token: tokens[user] })).json;
const post = async (path, body, user = "demo") => (await request("POST", `/api${path}`, { token: tokens[user], body })).json;
const isDate = (value) => typeof value === "string" && Number.isFinite(Date.parse(value));

describe("the shapes the front end reads", () => {
  it("the current event: every field, readable dates, collecting now, and a next event", async () => {
    const { ok, event, next_event } = await get("/siteevents/active");
    assert.equal(ok, true);
    for (const field of ["name", "headline", "description", "status"]) assert.equal(typeof event[field], "string", field);
    assert.equal(event.status, "active");
    for (const field of ["starts_at", "ends_at", "redeem_ends_at"]) assert.ok(isDate(event[field]), field);
    assert.ok(Date.parse(event.starts_at) <= Date.now() && Date.now() <= Date.parse(event.ends_at), "collecting runs now");
    assert.ok(Date.parse(event.ends_at) < Date.parse(event.redeem_ends_at));
    assert.deepEqual(Object.keys(next_event).sort(), ["headline", "name", "starts_at", "title"]);
    assert.ok(Date.parse(next_event.starts_at) > Date.parse(event.ends_at), "the next event comes later");
  });

  it("collectibles of every rarity (and one outside the table), with every field and usable weights", async () => {
    const { event } = await get("/siteevents/active");
    const fields = ["id", "name", "rarity", "icon_emoji", "image_url", "is_active", "spawn_weight", "sort_order", "xts_reward", "bpc_reward"];
    for (const c of event.collectibles) {
      assert.deepEqual(Object.keys(c).sort(), [...fields].sort(), c.name);
      assert.equal(typeof c.id, "number");
      assert.ok(typeof c.xts_reward === "number" && typeof c.bpc_reward === "number");
    }
    const rarities = new Set(event.collectibles.map((c) => c.rarity));
    for (const rarity of ["legendary", "epic", "rare", "uncommon", "common"]) assert.ok(rarities.has(rarity), rarity);
    assert.ok(event.collectibles.some((c) => !["legendary", "epic", "rare", "uncommon", "common"].includes(c.rarity)), "a rarity outside the table");
    const spawnable = event.collectibles.filter((c) => c.is_active && Number(c.spawn_weight) > 0);
    assert.ok(spawnable.length >= 5);
    assert.ok(event.collectibles.some((c) => typeof c.spawn_weight === "string"), "a weight as a numeric text");
    assert.ok(event.collectibles.some((c) => !c.is_active), "an inactive one");
    assert.ok(event.collectibles.some((c) => c.xts_reward === 0 && c.bpc_reward > 0), "a find worth BPC alone");
    const orders = spawnable.map((c) => c.sort_order);
    assert.ok(new Set(orders).size < orders.length, "two with the same sort_order");
  });

  it("the user's record: stats, the event's collectibles, the finds, titles with rank ranges, the count", async () => {
    const me = await get("/siteevents/me");
    assert.equal(me.ok, true);
    assert.equal(me.event.status, "active");
    assert.deepEqual(me.stats, { found_count: 9, total_xts: 75, total_bpc: 9, redeemed: false });
    assert.deepEqual(me.items, [{ id: 71, claim_count: 6 }, { id: 72, claim_count: 2 }, { id: 73, claim_count: 1 }]);
    assert.equal(me.event_meta.total_collectibles, me.collectibles.length);
    assert.deepEqual(me.collectibles.map((c) => c.id), me.event.collectibles.map((c) => c.id));
    assert.deepEqual(me.titles.map((t) => [t.title_name, t.rank_from, t.rank_to]), [["Frostkönig", 1, 1], ["Eisjäger", 2, 3], ["Schneesammler", 4, 10]]);
    assert.ok(me.titles.some((t) => t.description === undefined), "a title without a description");
  });

  it("a player without finds has zeroed stats and no items", async () => {
    const me = await get("/siteevents/me", "Brummbart");
    assert.deepEqual([me.stats, me.items], [{ found_count: 0, total_xts: 0, total_bpc: 0, redeemed: false }, []]);
  });

  it("the leaderboard: one row per finder, by finds, with medals' ranks and a row of 0 XTS", async () => {
    const { ok, items } = await get("/siteevents/leaderboard");
    assert.equal(ok, true);
    assert.deepEqual(items.map((i) => [i.rank, i.username, i.found_count, i.total_xts]), [
      [1, "admin", 15, 130],
      [2, "demo", 9, 75],
      [3, "gamemaster", 3, 70],
      [4, "helfer", 1, 0],
    ]);
    for (const row of items) assert.deepEqual(Object.keys(row).sort(), ["found_count", "rank", "total_xts", "user_id", "username"]);
  });
});

describe("the states of the sample", () => {
  it("siteevent-redeem-only: collecting has ended, redeeming runs; one redeem pays the chosen wallet", async () => {
    await scenario("siteevent-redeem-only");
    const { event } = await get("/siteevents/active");
    assert.equal(event.status, "redeem_only");
    assert.ok(Date.parse(event.ends_at) < Date.now() && Date.now() < Date.parse(event.redeem_ends_at));
    const wallet = async () => (await get("/dashboard")).data.user;
    const before = await wallet();
    assert.deepEqual(await post("/siteevents/redeem", { currency: "bpc" }), { ok: true, message: "Belohnung eingelöst." });
    assert.deepEqual([(await wallet()).wallet_bpc_legion, (await wallet()).wallet_xts_mop], [before.wallet_bpc_legion + 9, before.wallet_xts_mop]);
    assert.equal((await get("/siteevents/me")).stats.redeemed, true);
    assert.deepEqual(await post("/siteevents/redeem", { currency: "xts" }), { ok: false, message: "Belohnung bereits eingelöst." });
    assert.equal((await get("/siteevents/me", "admin")).stats.redeemed, false, "the redeem is the user's own");
  });

  const refusals = [
    ["while collecting still runs", "default", { currency: "xts" }, "demo", "Einlösen ist erst nach dem Sammeln möglich."],
    ["in an unknown currency", "siteevent-redeem-only", { currency: "gold" }, "demo", "Unbekannte Währung."],
    ["without finds", "siteevent-redeem-only", { currency: "xts" }, "Brummbart", "Du hast nichts gefunden."],
    ["without an event", "no-siteevent", { currency: "xts" }, "demo", "Einlösen ist erst nach dem Sammeln möglich."],
  ];
  for (const [name, state, body, user, message] of refusals) {
    it(`refuses a redeem ${name}`, async () => {
      await scenario(state);
      assert.deepEqual(await post("/siteevents/redeem", body, user), { ok: false, message });
    });
  }

  it("no-siteevent: no current and no next event; the record has no event and empty lists", async () => {
    await scenario("no-siteevent");
    assert.deepEqual(await get("/siteevents/active"), { ok: true, event: null, next_event: null });
    const me = await get("/siteevents/me");
    assert.deepEqual([me.ok, me.event, me.collectibles, me.items, me.titles], [true, null, [], [], []]);
  });

  it("a claim while collecting counts the find and answers the collectible with its rewards", async () => {
    const claimed = await post("/siteevents/claim", { collectible_id: 77 });
    assert.deepEqual([claimed.ok, claimed.collectible.name, claimed.collectible.xts_reward, claimed.collectible.bpc_reward], [true, "Glühwein", 0, 3]);
    await post("/siteevents/claim", { collectible_id: 71 });
    const me = await get("/siteevents/me");
    assert.deepEqual(me.items, [{ id: 71, claim_count: 7 }, { id: 72, claim_count: 2 }, { id: 73, claim_count: 1 }, { id: 77, claim_count: 1 }]);
    assert.deepEqual(me.stats, { found_count: 11, total_xts: 80, total_bpc: 12, redeemed: false });
  });

  const claimRefusals = [
    ["an inactive collectible", "default", 76, "Unbekanntes Sammelobjekt."],
    ["an unknown collectible", "default", 9999, "Unbekanntes Sammelobjekt."],
    ["after collecting has ended", "siteevent-redeem-only", 71, "Kein Event aktiv."],
    ["without an event", "no-siteevent", 71, "Kein Event aktiv."],
  ];
  for (const [name, state, id, message] of claimRefusals) {
    it(`refuses a claim of ${name} and counts nothing`, async () => {
      await scenario(state);
      assert.deepEqual(await post("/siteevents/claim", { collectible_id: id }), { ok: false, message });
      await scenario("default");
      assert.equal((await get("/siteevents/me")).stats.found_count, 9);
    });
  }
});

describe("faults aimed at the site-event endpoints", () => {
  const targets = [
    ["siteevents-active", "GET", "/api/siteevents/active", undefined],
    ["siteevents-me", "GET", "/api/siteevents/me", undefined],
    ["siteevents-redeem", "POST", "/api/siteevents/redeem", { currency: "xts" }],
    ["siteevents-leaderboard", "GET", "/api/siteevents/leaderboard", undefined],
    ["siteevents-claim", "POST", "/api/siteevents/claim", { collectible_id: 71 }],
  ];

  for (const [target, method, path, body] of targets) {
    it(`${target}: every kind hits it, spares the other endpoints and stores nothing`, async () => {
      for (const kind of ["hang", "drop", "not-json", "error-500", "wrong-shape"]) {
        assert.equal((await scenario(`api-${kind}-${target}`)).status, 200, kind);
        const res = await request(method, path, { token: tokens.demo, body, timeout: 300 });
        const expected = { hang: "no answer", drop: "error", "not-json": 502, "error-500": 500, "wrong-shape": 200 }[kind];
        assert.equal(res.status, expected, `${target} ${kind}`);
        const others = targets.filter(([t, m]) => t !== target && m === "GET");
        for (const [, , otherPath] of others) {
          assert.equal((await request("GET", otherPath, { token: tokens.demo })).json.ok, true, `${otherPath} under ${kind}`);
        }
      }
      await scenario("default");
      const me = await get("/siteevents/me");
      assert.deepEqual([me.stats.found_count, me.stats.redeemed], [9, false], "nothing was claimed or redeemed");
    });
  }

  it("the wrong current event: no collectible a spawner could show, dates that do not parse, a next event that is a text", async () => {
    await scenario("api-wrong-shape-siteevents-active");
    const { ok, event, next_event } = await get("/siteevents/active");
    assert.equal(ok, true);
    assert.equal(event.status, "active");
    assert.ok(!isDate(event.starts_at) && !isDate(event.ends_at));
    const usable = event.collectibles.filter((c) => c && typeof c.id === "number" && c.is_active === true && Number(c.spawn_weight) > 0);
    assert.deepEqual(usable, []);
    assert.ok(event.collectibles.some((c) => c && typeof c.id === "number" && c.spawn_weight === undefined), "a missing weight");
    assert.ok(event.collectibles.some((c) => c && c.spawn_weight < 0), "a negative weight");
    assert.equal(typeof next_event, "string");
  });

  it("the wrong record: stats fields of the wrong type, lists that are not lists", async () => {
    await scenario("api-wrong-shape-siteevents-me");
    const me = await get("/siteevents/me");
    assert.equal(me.ok, true);
    assert.ok(Object.values(me.stats).every((value) => typeof value === "string" || value === null));
    assert.ok(![me.collectibles, me.items, me.titles].some(Array.isArray));
    assert.ok(Array.isArray(me.event_meta));
  });

  it("the wrong leaderboard, redeem and claim replies", async () => {
    await scenario("api-wrong-shape-siteevents-leaderboard");
    const board = await get("/siteevents/leaderboard");
    assert.ok(board.ok === true && !Array.isArray(board.items));
    await scenario("api-wrong-shape-siteevents-redeem");
    const redeemed = await post("/siteevents/redeem", { currency: "xts" });
    assert.ok(redeemed.ok === true && typeof redeemed.message !== "string");
    await scenario("api-wrong-shape-siteevents-claim");
    const claimed = await post("/siteevents/claim", { collectible_id: 71 });
    assert.ok(claimed.ok === true && typeof claimed.collectible !== "object");
  });
});

describe("a server started with the base flag siteevent.noSpawns (the end-to-end runs)", () => {
  let quiet;
  let quietBase;
  before(async () => {
    quiet = createDevServer({ filesDir: "/nonexistent", baseFlags: ["siteevent.noSpawns"] });
    await new Promise((resolve) => quiet.listen(0, "127.0.0.1", resolve));
    quietBase = `http://127.0.0.1:${quiet.address().port}`;
  });
  after(async () => {
    quiet.closeAllConnections?.();
    await new Promise((resolve) => quiet.close(resolve));
  });

  const call = async (method, path, body, token) => {
    const res = await fetch(`${quietBase}${path}`, {
      method,
      headers: { accept: "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}), ...(body ? { "content-type": "application/json" } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    return res.json();
  };
  const activeCollectibles = async (token) =>
    (await call("GET", "/api/siteevents/active", null, token)).event.collectibles.filter((c) => c.is_active).length;

  it("hands the spawner no active collectible, in every scenario but siteevent-spawns; the page's record is untouched", async () => {
    const { token } = await call("POST", "/__backend/token", { user: "demo" });
    for (const name of ["default", "siteevent-redeem-only"]) {
      await call("POST", "/__scenario", { name });
      assert.equal(await activeCollectibles(token), 0, name);
    }
    const me = await call("GET", "/api/siteevents/me", null, token);
    assert.ok(me.collectibles.some((c) => c.is_active), "the events page still shows the active collectibles");
    await call("POST", "/__scenario", { name: "siteevent-spawns" });
    assert.ok((await activeCollectibles(token)) > 0);
    await call("POST", "/__scenario", { name: "default" });
  });
});
